// Adding files to the main window: dialogs, folder scans, DVD folders, drops.
#include "Applications/Reelsmith/MainWindow/MainForm.h"

#include "Applications/Reelsmith/MainWindow/AddedFilesNote.h"
#include "Applications/Reelsmith/MainWindow/MainWindowHints.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "BaseTranslation/LocalizationManager.h"
#include "LoomToolbox/DialogService.h"
#include "LoomToolbox/EventLoopTurn.h"
#include "ProgramShell/ISettingsManager.h"
#include "SetupFacets/FormatConstants.h"
#include "SetupFacets/FormatInfo.h"
#include "TranscodeBase/Settings.h"
#include "Velmora/Exception.h"

#include <QApplication>
#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <glog/logging.h>

#include <unistd.h>

namespace Velmora {

namespace {

// Turns what the user picks, drops or opens from outside into signals that add items to the list.
// The paths, apart from chosen DVD folders, meet in AddFiles, which queues one request per call;
// RunAddRequests expands requests in order, on a scan thread when folders are involved, and
// FinishAddRequest announces the result on the GUI thread. The queue, the scan thread and the held
// and dropped lists belong to the window and are touched on its thread, while the scan fills in
// its own request. A running conversion refuses additions, except that files from outside are held
// until AddHeldFiles can pass them on.
bool IsDvdStreamFile(const QString& path)
{
    return path.endsWith(".vob", Qt::CaseInsensitive) || path.endsWith(".ifo", Qt::CaseInsensitive);
}

// A folder counts as a DVD by its name in either case or by holding an .ifo file, so a DVD copied
// into a folder of another name, say "holiday" with VTS_01_0.IFO in it, is recognised too.
bool IsDvdFolder(const QDir& folder)
{
    if (folder.dirName().toUpper() == "VIDEO_TS")
        return true;
    return !folder.entryList({"*.ifo", "*.IFO"}, QDir::Files).isEmpty();
}

QString GroupDisplayName(const std::string& group)
{
    // The lookup is taken to have failed when it gives back the key itself. Groups other than the
    // three below then show their raw key.
    const std::string translated = Core::LocalizationManager::Instance().Translate(MESSAGE_DOMAIN, group, "");
    if (translated != group)
        return QString::fromStdString(translated);
    // No translation of the group key is registered: use our own names.
    if (group == Conf::IFormatFile::GROUP_ALL_VIDEO)
        return QCoreApplication::translate("MainFormClass", "Video files");
    if (group == Conf::IFormatFile::GROUP_ALL_AUDIO)
        return QCoreApplication::translate("MainFormClass", "Audio files");
    if (group == Conf::IFormatFile::GROUP_ALL_IMAGES)
        return QCoreApplication::translate("MainFormClass", "Image files");
    return QString::fromStdString(group);
}

} // namespace

QString MainForm::CannotReadReason(const QString& path, bool folder)
{
    // A folder is read by listing it and entering it.
    if (::access(QFile::encodeName(path).constData(), folder ? R_OK | X_OK : R_OK) == 0)
        return {};
    // Copied at once, because the translation calls below may change errno before it is used.
    const int error = errno;
    switch (error) {
    case EACCES:
    case EPERM:
        return tr("cannot read: permission denied");
    case ENOENT:
    // ENOTDIR means that a part of the path before the last is not a folder, so to the user the
    // file simply does not exist.
    case ENOTDIR:
        return tr("cannot read: no such file or folder");
    default:
        return tr("cannot read: %1").arg(QString::fromLocal8Bit(std::strerror(error)).toLower());
    }
}

void FormatExtensionList(const std::string& group, QString& out)
{
    for (const std::string& extension : Conf::GetSupportedFormatExtensions(group))
        out += "*." + QString::fromStdString(extension) + " ";
}

QStringList MainForm::AskForFiles(const QString& title, const QString& folder, const QString& filter,
                                  QString* selectedFilter)
{
    return Util::AskOpenFiles(this, title, folder, filter, selectedFilter,
                              QFileDialog::HideNameFilterDetails);
}

QString MainForm::AskForFolder(const QString& title, const QString& folder)
{
    return Util::AskFolder(this, title, folder);
}

QStringList MainForm::GetGroupFilterAsList(const std::string& group) const
{
    QStringList patterns;
    for (const std::string& extension : Conf::GetSupportedFormatExtensions(group))
        patterns << "*." + QString::fromStdString(extension);
    return patterns;
}

QString MainForm::GetGroupExtFilter(const std::string& group) const
{
    // Builds "Name (hint) (*.a *.b )". The patterns stand in the last parentheses, the ones a Qt
    // file dialog reads as the filter; the hint has its own pair before them and is left out when
    // empty.
    QString entry = GroupDisplayName(group) + " (";
    const QString hint = QString::fromLatin1(Conf::GetFormatExtentionTip(group).c_str());
    if (!hint.isEmpty())
        entry += hint + ") (";
    FormatExtensionList(group, entry);
    return entry + ")";
}

QString MainForm::GetExtFilterForDialog(const std::vector<std::string>& groups) const
{
    QString filter = tr("All Media Files (*.mp4;*.avi;*.mp3;...)") + " (";
    for (const std::string& group : groups)
        FormatExtensionList(group, filter);
    filter += ");;";
    for (const std::string& group : groups)
        filter += GetGroupExtFilter(group) + ";;";
    filter += tr("All Files") + " (*.*);;";
    // Removes the final ";;". It separates entries, and at the end it would announce one more,
    // empty entry.
    filter.chop(2);
    return filter;
}

void MainForm::OpenFiles(const std::vector<std::string>& groups, QString* selectedFilter,
                         const std::string& settingsKey, const QString& defaultFolder)
{
    const auto settings = Settings();
    // The folder this dialog used last, else the one another add dialog used last, else the
    // user's folder for such files.
    QString folder = settings ? settings->ReadQString(settingsKey, QString()) : QString();
    // Goes on only while nothing is found. With no image folder and no video folder stored but an
    // audio folder known, the image dialog opens in the audio folder and not in the default one.
    for (const char* other :
         {Settings::lastVideoDirectory, Settings::lastAudioDirectory, Settings::lastImageDirectory}) {
        if (folder.isEmpty() && settings)
            folder = settings->ReadQString(other, QString());
    }
    folder = ExistingFolderFor(folder.isEmpty() ? defaultFolder : folder);
    const QStringList chosen =
        AskForFiles(tr("Open File"), folder, GetExtFilterForDialog(groups), selectedFilter);
    if (chosen.isEmpty())
        return;
    AddFiles(chosen);
    // Reached only when files were chosen, so cancelling leaves the remembered folder as it was.
    // The folder of the first chosen file is the one stored.
    if (settings)
        settings->Write(settingsKey, QFileInfo(chosen.first()).dir().path());
}

void MainForm::OnAddVideoClicked()
{
    // Preselects the video entry of the dialog. The text must equal an entry of
    // GetExtFilterForDialog exactly, which holds because both come from GetGroupExtFilter.
    QString filter = GetGroupExtFilter(Conf::IFormatFile::GROUP_ALL_VIDEO);
    OpenFiles({Conf::IFormatFile::GROUP_ALL_VIDEO, Conf::IFormatFile::GROUP_ALL_AUDIO,
               Conf::IFormatFile::GROUP_ALL_IMAGES},
              &filter, Settings::lastVideoDirectory,
              QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

void MainForm::OnAddAudioClicked()
{
    QString filter = GetGroupExtFilter(Conf::IFormatFile::GROUP_ALL_AUDIO);
    OpenFiles({Conf::IFormatFile::GROUP_ALL_VIDEO, Conf::IFormatFile::GROUP_ALL_AUDIO,
               Conf::IFormatFile::GROUP_ALL_IMAGES},
              &filter, Settings::lastAudioDirectory,
              QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
}

void MainForm::OnAddImageClicked()
{
    QString filter = GetGroupExtFilter(Conf::IFormatFile::GROUP_ALL_IMAGES);
    // Unlike the audio and video dialogs, this one offers the image group alone, so its "All Media
    // Files" entry covers images only.
    OpenFiles({Conf::IFormatFile::GROUP_ALL_IMAGES}, &filter, Settings::lastImageDirectory,
              QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}

void MainForm::OnAddFolderClicked()
{
    const auto settings = Settings();
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    const QString folder = ExistingFolderFor(
        settings ? settings->ReadQString(Settings::lastAddFolderDirectory, movies) : movies);
    const bool visible = isVisible();
    const Qt::WindowFlags flags = windowFlags();
    // A window that stays on top could cover the folder dialog, so the flag is taken off while the
    // dialog is open. Changing window flags hides a Qt window, hence the show() after each change.
    if (visible && (flags & Qt::WindowStaysOnTopHint)) {
        setWindowFlags(flags & ~Qt::WindowStaysOnTopHint);
        show();
    }
    const QString chosen = AskForFolder(tr("Add Folder"), folder);
    // Compares with the flags saved before the dialog, so that a window whose flags were not
    // touched is not hidden and shown again.
    if (visible && windowFlags() != flags) {
        setWindowFlags(flags);
        show();
    }
    if (chosen.isNull() || chosen.isEmpty())
        return;
    // Stores the parent of the chosen folder, so the next dialog opens beside it: after adding
    // /media/trip/day1 it starts in /media/trip, where day2 can be picked.
    if (settings)
        settings->Write(Settings::lastAddFolderDirectory, QFileInfo(chosen).dir().path());
    AddFiles({chosen});
}

void MainForm::OnAddDVDClicked()
{
    const auto settings = Settings();
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    const QString folder =
        ExistingFolderFor(settings ? settings->ReadQString(Settings::lastDVDDirectory, movies) : movies);
    const QString chosen = AskForFolder(tr("Open DVD"), folder);
    if (!chosen.isEmpty())
        OnAddDVD(chosen);
}

void MainForm::OnAddDVDDriveClicked(const QString& dvdDrivePath)
{
    if (!dvdDrivePath.isEmpty())
        OnAddDVD(dvdDrivePath);
}

void MainForm::OnAddDVD(const QString& path)
{
    // FinishAddRequest calls this for each DVD folder a scan found, possibly long after the
    // request was made, so the quit and conversion states are checked here again.
    if (path.isEmpty() || m_quitApproved)
        return;
    if (IsConvertingNow()) {
        VLOG(30) << "Cannot add files during converting";
        return;
    }
    emit AddDVD(ioPath::FromQString(path));
}

// One call of AddFiles: its paths, and what expanding them found.
struct MainForm::AddRequest
{
    QStringList paths;
    // Holds a folder (or so many paths that looking at them would hold the window): expanded
    // on the scan thread.
    bool scan = false;
    // Set by the GUI thread in StopAddRequests while the scan thread polls it in Expand and
    // ParseDirectory. The plain fields need no lock, since the GUI thread reads them only after it
    // joined the scan.
    std::atomic<bool> stop{false};
    // Found by Expand, in the order they are to be announced.
    QStringList dvdFolders;
    PathList files;
    // The last folder of the request, without a closing slash ("/" itself is kept). It stays empty
    // when the request names no folder.
    QString commonPath;
    // What was not added: each path with the reason, as shown to the user.
    QVector<QPair<QString, QString>> unreadable;

    // Expands folders into their media files, sends DVD folders and the loose stream files of
    // DVD folders to dvdFolders, and notes what cannot be read or does not exist.
    void Expand(const QStringList& patterns)
    {
        QStringList work;
        for (const QString& entry : paths) {
            if (stop)
                return;
            if (entry.isEmpty())
                continue;
            const QFileInfo info(entry);
            if (info.isDir()) {
                work << ParseDirectory(entry, patterns, dvdFolders, stop, &unreadable);
                commonPath = entry.endsWith('/') && entry.size() > 1 ? entry.left(entry.size() - 1) : entry;
                continue;
            }
            QString reason = CannotReadReason(entry, false);
            // Something that exists and is readable may still be no regular file, such as a pipe
            // or a device. The read check goes first, so that a missing path gets its own reason.
            if (reason.isEmpty() && !info.isFile())
                reason = tr("cannot read: not a file or folder");
            if (reason.isEmpty())
                work << entry;
            else
                unreadable.append({entry, reason});
        }
        // Stream files are taken out of the work list first, because whether they are ordinary
        // files depends on their folder.
        QStringList candidates;
        for (auto it = work.begin(); it != work.end();) {
            if (IsDvdStreamFile(*it)) {
                candidates << *it;
                it = work.erase(it);
            } else {
                ++it;
            }
        }
        // Each round removes at least the first candidate, so the loop ends. Take /a/1.vob,
        // /a/2.vob and /b/3.vob with an .ifo in /a only: the first round sends /a to dvdFolders
        // once and drops both of its files, the second moves 3.vob to the end of the work list.
        while (!candidates.isEmpty()) {
            const QDir folder = QFileInfo(candidates.first()).dir();
            if (IsDvdFolder(folder)) {
                const QString absolute = folder.absolutePath();
                candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                                [&](const QString& path) {
                                                    return QFileInfo(path).dir().absolutePath() == absolute;
                                                }),
                                 candidates.end());
                dvdFolders << absolute;
            } else {
                work << candidates.takeFirst();
            }
        }
        files.reserve(size_t(work.size()));
        for (const QString& file : work)
            files.push_back(ioPath::FromQString(file));
    }
};

QStringList MainForm::ParseDirectory(const QString& folder, const QStringList& patterns,
                                     QStringList& dvdFolders, const std::atomic<bool>& stop,
                                     QVector<QPair<QString, QString>>* unreadable)
{
    if (stop)
        return {};
    // Tested before the folder is read, so the streams inside a DVD folder do not turn up as
    // separate files.
    if (QFileInfo(folder).fileName() == "VIDEO_TS") {
        dvdFolders << folder;
        return {};
    }
    if (const QString reason = CannotReadReason(folder, true); !reason.isEmpty()) {
        if (unreadable)
            unreadable->append({folder, reason});
        return {};
    }
    // By name as a person reads it ("clip_2" before "clip_10"), not in the file system's order.
    // The C locale compares code points only, numbers too: English rules stand in for it.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QDir dir(folder);
    const QString prefix = folder.endsWith('/') ? folder : folder + '/';
    // Lists the entries of one kind and returns them as full paths in reading order. Symbolic
    // links are left out, as a link to a parent folder would make the recursion below go round in
    // circles.
    const auto byName = [&](QDir::Filters filters, const QStringList& names) {
        QStringList entries = dir.entryList(names, filters | QDir::NoSymLinks, QDir::NoSort);
        std::vector<std::pair<QCollatorSortKey, QString>> keyed;
        keyed.reserve(size_t(entries.size()));
        // The sort key is computed once per name instead of in each comparison. The key is made
        // before the pair takes over the string, as std::move alone moves nothing.
        for (QString& entry : entries)
            keyed.emplace_back(collator.sortKey(entry), std::move(entry));
        // Names that differ only in case have equal keys; the stable sort leaves those in the
        // order the directory listing gave.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        QStringList paths;
        paths.reserve(int(keyed.size()));
        for (const auto& [key, name] : keyed)
            paths << prefix + name;
        return paths;
    };
    QStringList found = byName(QDir::Files, patterns);
    if (unreadable) {
        found.erase(std::remove_if(found.begin(), found.end(),
                                   [&](const QString& file) {
                                       const QString reason = CannotReadReason(file, false);
                                       if (!reason.isEmpty())
                                           unreadable->append({file, reason});
                                       return !reason.isEmpty();
                                   }),
                    found.end());
    }
    // A stopped scan returns what it has so far. StopAddRequests, which sets the flag, discards
    // the request afterwards.
    if (stop)
        return found;
    for (const QString& subfolder : byName(QDir::Dirs | QDir::NoDotAndDotDot, {})) {
        if (stop)
            break;
        // Goes depth first: for b.mp4 and a folder a holding 1.mp4 the result is b.mp4, then
        // a/1.mp4.
        found << ParseDirectory(subfolder, patterns, dvdFolders, stop, unreadable);
    }
    return found;
}

namespace {
// A list this long is looked at on the scan thread even without a folder in it.
constexpr int kPathsLookedAtHere = 64;
} // namespace

void MainForm::AddFiles(const QStringList& paths)
{
    if (IsConvertingNow()) {
        VLOG(30) << "Cannot add files during converting";
        return;
    }
    if (paths.isEmpty())
        VELMORA_THROW(std::logic_error("Add list files is empty."));
    auto request = std::make_shared<AddRequest>();
    request->paths = paths;
    // The length is tested first, so a long list is not looked up on disk here. 64 plain files are
    // expanded at once on the GUI thread, 65 go to the scan thread.
    request->scan = paths.size() > kPathsLookedAtHere
        || std::any_of(paths.begin(), paths.end(),
                       [](const QString& path) { return QFileInfo(path).isDir(); });
    m_addRequests.push_back(std::move(request));
    RunAddRequests();
}

void MainForm::RunAddRequests()
{
    // Built on the first request and only read afterwards, so the scan thread uses the list
    // without a lock. Being static, it needs no capture in the thread's function.
    static const QStringList patterns = [this] {
        QStringList all = GetGroupFilterAsList(Conf::IFormatFile::GROUP_ALL_VIDEO);
        all << GetGroupFilterAsList(Conf::IFormatFile::GROUP_ALL_AUDIO);
        all << GetGroupFilterAsList(Conf::IFormatFile::GROUP_ALL_IMAGES);
        return all;
    }();
    // Later requests wait for a running scan, so that files are added in the order they came.
    while (!m_addRequests.empty() && !m_scanThread.Joinable()) {
        const std::shared_ptr<AddRequest> request = m_addRequests.front();
        // A request being scanned stays at the front until OnScanEnded removes it. That keeps
        // IsAddingFiles() true and makes later requests wait.
        if (request->scan) {
            m_scanThread = Core::WorkThread(
                "rs-folder-scan",
                [this, request] {
                    request->Expand(patterns);
                    // Delivered by the window's event loop; the window waits for this thread
                    // before it goes away.
                    QMetaObject::invokeMethod(
                        this, [this] { OnScanEnded(false); }, Qt::QueuedConnection);
                },
                Core::ThreadPriority::Background);
            return;
        }
        // Removed before it is handed over: the signals sent by FinishAddRequest may lead back
        // into AddFiles, and a nested run must not find this request again.
        m_addRequests.pop_front();
        request->Expand(patterns);
        FinishAddRequest(*request);
    }
}

void MainForm::OnScanEnded(bool waitedOnce)
{
    // Taking thousands of files over costs a few milliseconds: a turn that other work already
    // made long is left to it, once.
    if (!waitedOnce && !EventLoopTurn::HasTimeForDeferrableWork()) {
        // Until this second call the thread remains joinable, so RunAddRequests starts nothing in
        // between and the front request is still the scanned one.
        QTimer::singleShot(0, this, [this] { OnScanEnded(true); });
        return;
    }
    // Joining comes first: it makes the request's results readable here and frees m_scanThread,
    // without which the RunAddRequests call below would not enter its loop.
    m_scanThread.Join();
    const std::shared_ptr<AddRequest> done = m_addRequests.front();
    m_addRequests.pop_front();
    FinishAddRequest(*done);
    RunAddRequests();
}

void MainForm::StopAddRequests()
{
    // The flags are set before the join, so that the scan leaves its loops early and the GUI
    // thread does not wait for a whole folder tree.
    for (const auto& request : m_addRequests)
        request->stop = true;
    m_scanThread.Join();
    m_addRequests.clear();
}

void MainForm::FinishAddRequest(const AddRequest& request)
{
    // The user quit while the folders were scanned: nothing more is added.
    if (m_quitApproved)
        return;
    if (!request.unreadable.isEmpty())
        ReportNotAdded(request.unreadable);
    for (const QString& folder : request.dvdFolders)
        OnAddDVD(folder);
    if (request.files.empty())
        return;
    // A conversion may have started while the folders were scanned.
    if (IsConvertingNow()) {
        VLOG(30) << "Cannot add files during converting";
        return;
    }
    // The list holds the tutorial's items, which are removed without a question before the user's
    // own files arrive. The mode is switched off first, so handlers of the signal already see
    // normal operation.
    if (m_tutorialMode) {
        m_tutorialMode = false;
        emit RemoveAllFilesClicked(false);
    }
    LOG(INFO) << "Adding " << request.files.size() << " file(s) to the list";
    if (request.files.size() == 1)
        emit AddItem(request.files.front());
    else
        emit AddListItems(request.files, request.commonPath);
    if (m_helpTooltipPending && isVisible())
        ShowHelpButtonTooltip();
}

void MainForm::ReportNotAdded(const QVector<QPair<QString, QString>>& notAdded)
{
    for (const auto& [path, reason] : notAdded)
        LOG(WARNING) << "Not added: " << path.toStdString() << ": " << reason.toStdString();
    // One notice at a time, without holding the window: what comes while it is open joins it.
    if (!Util::IsNoticeOpen(this, kNotAddedBoxName))
        m_notAdded.clear();
    QStringList& lines = m_notAdded;
    for (const auto& [path, reason] : notAdded)
        lines << PathForMessage(QDir::toNativeSeparators(path)) + " \u2014 " + reason;
    // With 23 lines the notice shows 20 and "and 3 more"; with exactly 20 there is no extra line.
    // The count includes lines from earlier requests while the notice stays open.
    constexpr int shown = 20;
    QString details = QStringList(lines.mid(0, shown)).join('\n');
    if (lines.size() > shown)
        details += '\n' + tr("\u2026and %n more (all are named in the log).", "", int(lines.size() - shown));
    Util::ShowNotice(this, kNotAddedBoxName, tr("Add Files"),
                     lines.size() == 1 ? tr("This was not added to the list:")
                                       : tr("These were not added to the list:"),
                     details);
}

void MainForm::AddFile(const QString& path)
{
    AddFiles(QStringList{path});
}

namespace {

// Calls its function once, on the next turn of the event loop after its widget was hidden.
class HiddenWatcher : public QObject
{
public:
    // The watcher is a child of the watched widget, so it goes away with it even when no hide
    // event comes.
    HiddenWatcher(QWidget* widget, QObject* context, std::function<void()> then)
        : QObject(widget)
        , m_context(context)
        , m_then(std::move(then))
    {
        setObjectName(kName);
        widget->installEventFilter(this);
    }

    static void Watch(QWidget* widget, QObject* context, std::function<void()> then)
    {
        // One watcher per widget is enough: a second call for the same question is ignored, and
        // its function is never called. This suits the callers here, which all pass AddHeldFiles.
        if (!widget->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
            new HiddenWatcher(widget, context, std::move(then));
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            if (m_context)
                QTimer::singleShot(0, m_context, m_then);
            // Deleted later because the object is still running its own event filter. The pending
            // timer has its own copy of the function and is tied to the context, not to the
            // watcher.
            deleteLater();
        }
        return false;
    }

private:
    static constexpr const char* kName = "heldFilesWatcher";
    QPointer<QObject> m_context;
    std::function<void()> m_then;
};

} // namespace

void MainForm::OpenFromOutside(const QString& path)
{
    OpenFromOutside(QStringList{path});
}

void MainForm::OpenFromOutside(QStringList paths)
{
    paths.removeAll(QString());
    if (paths.isEmpty())
        return;
    QWidget* question = QApplication::activeModalWidget();
    // Files still held from before make new ones wait too, otherwise the later files would
    // overtake them in the list.
    if (!IsConvertingNow() && !question && m_heldFiles.isEmpty()) {
        // Told before AddFiles, as a request without folders can be handed over within that very
        // call.
        if (m_addedNote)
            m_addedNote->Expect(paths.size());
        AddFiles(paths);
        return;
    }
    // A question the user is answering (remove all files, quit) decides what the list holds:
    // files offered meanwhile are added once it is answered, as after a conversion.
    if (question) {
        LOG(INFO) << "A file opened from outside waits for the open question to be answered";
        HiddenWatcher::Watch(question, this, [this] { AddHeldFiles(); });
    } else {
        LOG(INFO) << "A file opened from outside waits for the conversion to end";
    }
    m_heldFiles << paths;
}

void MainForm::AddHeldFiles()
{
    if (IsConvertingNow() || m_heldFiles.isEmpty())
        return;
    // Another question may have opened by the time the first was hidden. The files then stay held
    // and the wait moves on to the new one.
    if (QWidget* question = QApplication::activeModalWidget()) {
        HiddenWatcher::Watch(question, this, [this] { AddHeldFiles(); });
        return;
    }
    const QStringList held = std::move(m_heldFiles);
    // A moved-from list has no guaranteed content, so it is cleared explicitly. This happens
    // before AddFiles, so that files opened during that call are not taken for late arrivals
    // behind held ones.
    m_heldFiles.clear();
    AddFiles(held);
}

void MainForm::BringToFront()
{
    if (!isVisible()) {
        RestoreFromTray();
        return;
    }
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    // An open question stays in front of the window it belongs to.
    if (QWidget* question = QApplication::activeModalWidget()) {
        question->raise();
        question->activateWindow();
    }
}

bool MainForm::HandleFileDrag(const std::string&)
{
    return true;
}

bool MainForm::HandleFileDrop(const std::string& path)
{
    // Dropped files arrive here one path per call. The first starts a zero timer and the others
    // only join the list, so three files dropped together become one request and not three.
    if (!m_dropPending) {
        m_dropPending = true;
        QTimer::singleShot(0, this, &MainForm::OnFilesDropped);
    }
    m_droppedFiles << QString::fromUtf8(path.c_str(), int(path.size()));
    return true;
}

void MainForm::OnFilesDropped()
{
    // Reset before the files are added, so that a drop arriving during AddFiles starts a timer of
    // its own.
    m_dropPending = false;
    const QStringList dropped = std::move(m_droppedFiles);
    m_droppedFiles.clear();
    if (!dropped.isEmpty())
        AddFiles(dropped);
}

} // namespace Velmora
