#include "SystemActions.h"

#include "LinkOpening.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSaveFile>
#include <QSound>
#include <QStandardPaths>

#include <glog/logging.h>

namespace Velmora::Util {

namespace {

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

std::shared_ptr<ISystemActions> Current()
{
    QMutexLocker lock(&Slot().mutex);
    return Slot().actions;
}

bool CallLogin1(const QString& method, const QVariantList& arguments, QVariant* answer = nullptr)
{
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                       "org.freedesktop.login1.Manager", method);
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        LOG(WARNING) << "logind " << method.toStdString()
                     << " failed: " << reply.errorMessage().toStdString();
        return false;
    }
    if (answer && !reply.arguments().isEmpty())
        *answer = reply.arguments().first();
    return true;
}

QString DesktopEntryEscape(const QString& path)
{
    QString escaped = path;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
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
    const QFileInfo info(path);
    if (info.exists()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ErrorMessage)
            return true;
    }
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return OpenFolder(folder);
}

bool DesktopSystemActions::OpenFolder(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
    // A launcher that fails soon after it started (no browser behind it) is reported then; the
    // process is not parented, so a browser it became keeps running after the program quits.
    auto* process = new QProcess;
    process->setProgram(launcher);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer started;
    started.start();
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
                     [process, url, started](int code, QProcess::ExitStatus status) {
                         constexpr qint64 kQuickFailureMs = 15000;
                         if ((status != QProcess::NormalExit || code != 0)
                             && started.elapsed() < kQuickFailureMs) {
                             LOG(WARNING) << "The link opener ended with " << code;
                             ReportLinkNotOpened(url);
                         }
                         process->deleteLater();
                     });
    process->start();
    if (!process->waitForStarted(5000)) {
        LOG(WARNING) << "Cannot start " << launcher.toStdString() << ": "
                     << process->errorString().toStdString();
        process->disconnect();
        delete process;
        return false;
    }
    return true;
}

bool DesktopSystemActions::PowerOff()
{
    return CallLogin1("PowerOff", {true});
}

bool DesktopSystemActions::Hibernate()
{
    return CallLogin1("Hibernate", {true});
}

bool DesktopSystemActions::CanHibernate()
{
    QVariant answer;
    return CallLogin1("CanHibernate", {}, &answer) && answer.toString() == "yes";
}

QString DesktopSystemActions::AutostartEntryPath(const QString& appId)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/autostart/" + appId
        + ".desktop";
}

bool DesktopSystemActions::SetStartAtLogin(const QString& appId, bool enabled)
{
    const QString entry = AutostartEntryPath(appId);
    if (!enabled)
        return !QFile::exists(entry) || QFile::remove(entry);
    if (!QDir().mkpath(QFileInfo(entry).absolutePath()))
        return false;
    QSaveFile file(entry);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QString text = QString("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                 "X-GNOME-Autostart-enabled=true\n")
                             .arg(QCoreApplication::applicationName(),
                                  DesktopEntryEscape(QCoreApplication::applicationFilePath()));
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
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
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

bool ExploreFile(const QString& path)
{
    return SystemActions()->RevealFile(path);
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
