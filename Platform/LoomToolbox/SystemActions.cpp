#include "SystemActions.h"

#include "ChildProcess.h"
#include "DesktopBus.h"
#include "DialogService.h"
#include "LinkOpening.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QSound>
#include <QStandardPaths>

#include <glog/logging.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Util {

namespace {

constexpr char kFileManagerService[] = "org.freedesktop.FileManager1";
// How long the bus and a running file manager may take to answer before the folder goes to
// xdg-open: each answers in milliseconds when it answers at all.
constexpr int kBusAnswerMs = 500;
constexpr int kFileManagerAnswerMs = 1500;
// How long logind may take to power off or hibernate: it answers once the user authorized it,
// where it asks.
constexpr int kLogindAnswerMs = 120000;

struct Installed
{
    QMutex mutex;
    std::shared_ptr<ISystemActions> actions = std::make_shared<DesktopSystemActions>();
};

Installed& Slot()
{
    static Installed installed;
    return installed;
}

// The notice that tells where a file is when no file manager could show it, and the folders it
// names while it is open (GUI thread).
const QString kOpenFolderNotice = QStringLiteral("openFolderNotice");
const QString kPowerNotice = QStringLiteral("powerNotice");

QStringList& NoticeFolders()
{
    static QStringList folders;
    return folders;
}

// The program's main window, else the active window.
QWidget* NoticeParent()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    return QApplication::activeWindow();
}

std::shared_ptr<ISystemActions> Current()
{
    QMutexLocker lock(&Slot().mutex);
    return Slot().actions;
}

// On the session bus's thread: asks the file manager on the session bus to show `file`; whether
// it did.
bool ShowOnBus(const QString& file)
{
    // The bus answers at once whether a file manager is running; a call to a name nobody owns may
    // start one through the bus, or wait for it, for many seconds.
    BusCall ask;
    ask.service = "org.freedesktop.DBus";
    ask.path = "/org/freedesktop/DBus";
    ask.interface = "org.freedesktop.DBus";
    ask.method = "NameHasOwner";
    ask.arguments = {QString::fromLatin1(kFileManagerService)};
    ask.timeoutMs = kBusAnswerMs;
    const BusReply owned = CallOnBus(ask);
    if (!owned.answered || !owned.value.toBool()) {
        LOG(INFO) << "No file manager on the session bus"
                  << (owned.answered ? std::string() : ": " + owned.error.toStdString());
        return false;
    }
    BusCall show;
    show.service = kFileManagerService;
    show.path = "/org/freedesktop/FileManager1";
    show.interface = kFileManagerService;
    show.method = "ShowItems";
    show.arguments = {QStringList{QUrl::fromLocalFile(file).toString()}, QString()};
    show.timeoutMs = kFileManagerAnswerMs;
    const BusReply shown = CallOnBus(show);
    if (!shown.answered)
        LOG(INFO) << "The file manager did not show the file: " << shown.error.toStdString();
    return shown.answered;
}

// Asks logind on the system bus, on the system bus's thread, for `method` (PowerOff, Hibernate);
// the answer is logged there, and a refusal (or no answer) is also told in a notice, for the
// user who comes back to a machine still running.
void AskLogind(const QString& method)
{
    auto why = std::make_shared<QString>();
    RunOnBusThread(
        DesktopBus::System,
        [method, why] {
            BusCall call;
            call.bus = DesktopBus::System;
            call.service = "org.freedesktop.login1";
            call.path = "/org/freedesktop/login1";
            call.interface = "org.freedesktop.login1.Manager";
            call.method = method;
            call.arguments = {true}; // the user may be asked to authorize it
            call.timeoutMs = kLogindAnswerMs;
            const BusReply reply = CallOnBus(call);
            if (reply.answered)
                LOG(INFO) << "logind took " << method.toStdString();
            else
                LOG(WARNING) << "logind " << method.toStdString() << " failed: " << reply.error.toStdString();
            *why = reply.error;
            return reply.answered;
        },
        [method, why](bool taken) {
            if (taken || !qobject_cast<QApplication*>(QCoreApplication::instance()))
                return;
            const bool off = method == "PowerOff";
            ShowNotice(NoticeParent(), kPowerNotice,
                       off ? QCoreApplication::translate("SystemActions", "The computer was not shut down")
                           : QCoreApplication::translate("SystemActions", "The computer was not hibernated"),
                       off ? QCoreApplication::translate("SystemActions",
                                                         "The system did not shut the computer down.")
                           : QCoreApplication::translate("SystemActions",
                                                         "The system did not hibernate the computer."),
                       *why);
        });
}

// One argument of an Exec key: always quoted, with the characters that the quoting reserves
// escaped, then escaped again as a string value, and '%' doubled (it starts field codes).
QString ExecArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted = '"' + quoted + '"';
    quoted.replace('\\', "\\\\");
    quoted.replace('%', "%%");
    return quoted;
}

} // namespace

std::shared_ptr<ISystemActions> SystemActions()
{
    return Current();
}

void SetSystemActions(std::shared_ptr<ISystemActions> actions)
{
    QMutexLocker lock(&Slot().mutex);
    Slot().actions = actions ? std::move(actions) : std::make_shared<DesktopSystemActions>();
}

bool DesktopSystemActions::RevealFile(const QString& path)
{
    // Never waits for the bus: the file manager, then xdg-open, answer later, and a failure is
    // told to the user then.
    RevealOrReport(path, false);
    return true;
}

bool DesktopSystemActions::OpenFolder(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DesktopSystemActions::OpenWithOpener(const QString& folder, std::function<void(bool)> done)
{
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    QString error;
    const bool started = SpawnProgram(
        "xdg-open", {QUrl::fromLocalFile(folder).toString()},
        [finish](int code) {
            if (code != 0)
                LOG(WARNING) << "xdg-open could not open the folder (exit code " << code << ")";
            (*finish)(code == 0);
        },
        &error);
    if (!started) {
        LOG(WARNING) << "Cannot start xdg-open: " << error.toStdString();
        (*finish)(false);
    }
}

void DesktopSystemActions::ShowInFileManager(const QString& file, std::function<void(bool)> done)
{
    // Where no session bus is known none is joined (nor started): the next step comes at once.
    if (SessionBusAddress().isEmpty()) {
        LOG(INFO) << "No D-Bus session bus to ask for a file manager";
        done(false);
        return;
    }
    RunOnBusThread(
        DesktopBus::Session, [file] { return ShowOnBus(file); }, std::move(done));
}

void DesktopSystemActions::RevealThen(const QString& path, bool folder, std::function<void(bool)> done)
{
    const QFileInfo info(path);
    const QString where = folder || info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (folder || !info.exists()) {
        OpenWithOpener(where, std::move(done));
        return;
    }
    // The answer may come after this implementation was replaced (tests): then nothing showed it.
    std::weak_ptr<DesktopSystemActions> self = weak_from_this();
    ShowInFileManager(info.absoluteFilePath(), [self, where, done = std::move(done)](bool shown) mutable {
        const auto alive = self.lock();
        if (shown)
            done(true);
        else if (alive)
            alive->OpenWithOpener(where, std::move(done));
        else
            done(false);
    });
}

// The program that opens web links here: the desktop's opener, else the user's BROWSER, else
// Debian's browser alternatives. Empty when there is none.
static QString BrowserLauncher()
{
    QStringList candidates{"xdg-open"};
    const QString fromEnvironment = qEnvironmentVariable("BROWSER").section(':', 0, 0).trimmed();
    if (!fromEnvironment.isEmpty())
        candidates << fromEnvironment;
    candidates << "sensible-browser"
               << "x-www-browser";
    for (const QString& candidate : candidates) {
        const QString found = QStandardPaths::findExecutable(candidate);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Whether anything here can show a web page: the user's BROWSER, a browser the openers try by
// name, or a desktop entry that handles web links. Without one, the openers only fail (after
// trying every name they know, which took up to 10 s on a loaded machine).
static bool WebBrowserInstalled()
{
    if (!qEnvironmentVariable("BROWSER").trimmed().isEmpty())
        return true;
    for (const char* name : {"x-www-browser",
                             "gnome-www-browser",
                             "www-browser",
                             "firefox",
                             "firefox-esr",
                             "chromium",
                             "chromium-browser",
                             "google-chrome",
                             "microsoft-edge",
                             "brave-browser",
                             "epiphany",
                             "konqueror",
                             "falkon",
                             "qutebrowser",
                             "midori",
                             "seamonkey",
                             "iceweasel",
                             "links2",
                             "elinks",
                             "links",
                             "lynx",
                             "w3m"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty())
            return true;
    QStringList lists;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        lists << dir + "/applications/mimeinfo.cache" << dir + "/applications/mimeapps.list";
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        lists << dir + "/mimeapps.list";
    for (const QString& list : lists) {
        QFile file(list);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if ((line.startsWith("x-scheme-handler/http=") || line.startsWith("x-scheme-handler/https="))
                && line.indexOf('=') + 1 < line.size())
                return true;
        }
    }
    return false;
}

bool DesktopSystemActions::OpenUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (url.isLocalFile())
        return QDesktopServices::openUrl(url);
    const QString launcher = BrowserLauncher();
    if (launcher.isEmpty()) {
        LOG(WARNING) << "No program to open web links with was found";
        return false;
    }
    if (!WebBrowserInstalled()) {
        LOG(WARNING) << "No web browser is installed";
        return false;
    }
    // A launcher that fails soon after it started (no browser behind it) is reported then; a
    // browser it became keeps running after the program quits.
    QElapsedTimer started;
    started.start();
    QString error;
    const bool running = SpawnProgram(
        launcher, {url.toString(QUrl::FullyEncoded)},
        [url, started](int code) {
            constexpr qint64 kQuickFailureMs = 15000;
            if (code != 0 && started.elapsed() < kQuickFailureMs) {
                LOG(WARNING) << "The link opener ended with " << code;
                ReportLinkNotOpened(url);
            }
        },
        &error);
    if (!running) {
        LOG(WARNING) << "Cannot start " << launcher.toStdString() << ": " << error.toStdString();
        return false;
    }
    return true;
}

bool DesktopSystemActions::PowerOff()
{
    AskLogind("PowerOff");
    return true;
}

bool DesktopSystemActions::Hibernate()
{
    AskLogind("Hibernate");
    return true;
}

QString DesktopSystemActions::AutostartEntryPath(const QString& appId)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/" + appId
        + ".desktop";
}

QString DesktopSystemActions::AutostartEntryText(const QString& name, const QString& program,
                                                 const QStringList& arguments)
{
    QStringList exec;
    for (const QString& part : QStringList{program} + arguments) {
        for (const QChar c : part)
            if (c.category() == QChar::Other_Control)
                return QString();
        exec << ExecArgument(part);
    }
    QString shownName;
    for (const QChar c : name)
        shownName += c.category() == QChar::Other_Control ? QChar(' ') : c;
    return QString("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                   "X-GNOME-Autostart-enabled=true\n")
        .arg(shownName, exec.join(' '));
}

bool DesktopSystemActions::SetStartAtLogin(const QString& appId, bool enabled, const QStringList& arguments)
{
    const QString entry = AutostartEntryPath(appId);
    if (!enabled)
        return !QFile::exists(entry) || QFile::remove(entry);
    const QString text = AutostartEntryText(QCoreApplication::applicationName(),
                                            QCoreApplication::applicationFilePath(), arguments);
    if (text.isEmpty() || !QDir().mkpath(QFileInfo(entry).absolutePath()))
        return false;
    QSaveFile file(entry);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(text.toUtf8());
    return file.commit();
}

bool DesktopSystemActions::IsStartAtLogin(const QString& appId)
{
    return QFile::exists(AutostartEntryPath(appId));
}

void DesktopSystemActions::PlaySound(const QString& file)
{
    QSound::play(file);
}

bool DesktopSystemActions::Restart(const QStringList& arguments)
{
    // The new copy decides about the session bus anew, from the environment this one was given.
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(arguments);
    process.setProcessEnvironment(StartUpEnvironment());
    return process.startDetached();
}

ScopedSystemActions::ScopedSystemActions()
    : m_fake(std::make_shared<RecordingSystemActions>())
    , m_previous(Current())
{
    SetSystemActions(m_fake);
}

ScopedSystemActions::~ScopedSystemActions()
{
    SetSystemActions(m_previous);
}

void RevealOrReport(const QString& path, bool folder)
{
    SystemActions()->RevealThen(path, folder, [path, folder](bool shown) {
        if (shown)
            return;
        const QString where = folder ? path : QFileInfo(path).absolutePath();
        LOG(WARNING) << "No file manager could show " << path.toStdString();
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        // One notice names every folder that could not be shown while it is open (a batch
        // reveals each of its output folders).
        QWidget* parent = NoticeParent();
        QStringList& folders = NoticeFolders();
        if (!IsNoticeOpen(parent, kOpenFolderNotice))
            folders.clear();
        if (!folders.contains(where))
            folders << where;
        QString text;
        if (folders.size() > 1)
            text = QCoreApplication::translate("SystemActions",
                                               "No file manager could be started. The folders are:");
        else if (folder)
            text = QCoreApplication::translate("SystemActions",
                                               "No file manager could be started. The folder is:");
        else
            text = QCoreApplication::translate("SystemActions",
                                               "No file manager could be started. The file is in:");
        ShowNotice(parent, kOpenFolderNotice,
                   QCoreApplication::translate("SystemActions", "Cannot open the folder"), text,
                   folders.join('\n'));
    });
}

bool TurnOffSystem()
{
    return SystemActions()->PowerOff();
}

bool HibernateSystem()
{
    return SystemActions()->Hibernate();
}

} // namespace Velmora::Util
