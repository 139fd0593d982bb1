#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"

#include "Applications/Reelsmith/FileList/TranscoderModelGuiErrorReporter.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderFile.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderFs.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderLogViewer.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderPaths.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderRecord.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderSettingsDialog.h"
#include "ConsumerFacade/PresetStorage.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/DialogService.h"
#include "LoomToolbox/SystemActions.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/OutputFile.h"
#include "ProgramShell/ICustomizationManager.h"
#include "ProgramToolbox/AppMutexLocker.h"
#include "TranscodeBase/Settings.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <glog/logging.h>

#include <algorithm>
#include <atomic>

namespace Velmora {

const QString CONVERTED_DIR = "Converted";
const QString FAILED_DIR = "Failed";
const QString SOURCE_DIR = "Original files";
const QString LOGFILE = "Log.txt";

} // namespace Velmora

namespace Velmora::WatchFolder {

const std::string WatchFolderMutex = "{ec384fbc-4034-499f-adc6-6b15ccb2d0c8}";

const QString WatchFolder::LogInfo = "Info";
const QString WatchFolder::LogPositive = "Success";
const QString WatchFolder::LogNegative = "Error";

namespace {

constexpr unsigned StatusConverting = 0x8;
const Qt::WindowFlags kAlertFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

// The binding the posted model events belong to; read on the model's threads.
std::atomic<unsigned> g_binding{0};

QString ApplicationTitle()
{
    if (const auto customization = Mediators::Customization())
        return QString::fromStdString(customization->GetApplicationTitle());
    return QCoreApplication::applicationName();
}

} // namespace

WatchFolder& WatchFolder::GetInstance()
{
    static WatchFolder instance;
    return instance;
}

WatchFolder::WatchFolder()
    : QObject(nullptr)
    , m_lock(std::make_unique<Util::AppMutexLocker>(QStringList{QString::fromStdString(WatchFolderMutex)}))
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &WatchFolder::DirectoryChanged);
    connect(this, &WatchFolder::StartSignal, this, &WatchFolder::Start);
    connect(this, &WatchFolder::StopSignal, this, &WatchFolder::Stop);
    m_recheckTimer.setSingleShot(true);
    connect(&m_recheckTimer, &QTimer::timeout, this, &WatchFolder::RecheckFiles);
    connect(&m_monitor, &FolderMonitor::Seen, this, &WatchFolder::OnFolderSeen);
    OpenLog();
    IWatchFolderState::SetCurrent(this);
    LOG(INFO) << "Watch Folder created";
}

WatchFolder::~WatchFolder()
{
    if (IWatchFolderState::Current() == this)
        IWatchFolderState::SetCurrent(nullptr);
    Enable(false);
    LOG(INFO) << "Watch Folder destroyed";
}

QString WatchFolder::GetLogFilename()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QDir::separator()
        + LOGFILE;
}

void WatchFolder::ShowAlreadyRunningDialog()
{
    Util::AlertBox::Exec(Util::AlertBox::Error, ApplicationTitle(), tr("Watch Folder is already running"),
                         QMessageBox::Ok, nullptr, kAlertFlags);
}

void WatchFolder::Initialize(MainForm* mainForm, TranscoderModel* model)
{
    Initialize(mainForm, model, nullptr);
}

void WatchFolder::Initialize(MainForm* mainForm, TranscoderModel* model,
                             const boost::intrusive_ptr<ClientAPI::PresetStorage>& presets)
{
    LOG(INFO) << "Watch Folder initialization";
    if (!mainForm || !model) {
        Enable(false);
        RestoreDestination();
        m_destinationSet = false;
    }
    if (m_mainForm) {
        disconnect(m_mainForm, nullptr, this, nullptr);
        disconnect(this, nullptr, m_mainForm, nullptr);
    }
    delete m_settingsDialog;
    m_settingsDialog = nullptr;
    // Events of the model bound so far are dropped from now on.
    ++g_binding;
    m_recheckTimer.stop();
    for (WatchFolderFile* file : qAsConst(m_files))
        file->deleteLater();
    m_files.clear();
    m_byName.clear();
    m_batchRequested = false;
    m_mainForm = mainForm;
    m_model = model;
    m_presets = presets;
    if (!mainForm || !model) {
        m_mainForm = nullptr;
        m_model = nullptr;
        m_presets.reset();
        return;
    }

    m_settingsDialog = new WatchFolderSettingsDialog(mainForm);
    m_settingsDialog->Initialize(m_presets, this, mainForm);
    connect(m_settingsDialog, &QObject::destroyed, this, [this] { m_settingsDialog = nullptr; });
    connect(mainForm, &QObject::destroyed, this, [this] {
        m_mainForm = nullptr;
        m_settingsDialog = nullptr;
    });

    connect(this, &WatchFolder::WatchFolderEnabled, mainForm, &MainForm::OnWatchFolderEnabled);
    connect(this, &WatchFolder::WatchStateChanged, mainForm, &MainForm::OnWatchStateChanged);
    connect(mainForm, &MainForm::WatchFolderSettingsClicked, this, &WatchFolder::ShowSettingsDialog);
    connect(mainForm, &MainForm::RestoredFromTray, this, &WatchFolder::OnMainFormRestored);
    connect(mainForm, &MainForm::EnableWatchFolder, this, &WatchFolder::OnEnableWatchFolder);
    connect(mainForm, &MainForm::TrayMessageClicked, this, &WatchFolder::OnTrayMessageClicked,
            Qt::QueuedConnection);
    connect(mainForm, &MainForm::OpenWatchFolder, this, &WatchFolder::OnOpenWatchFolder);
    connect(mainForm, &MainForm::StopWatchingClicked, this, &WatchFolder::StopWatching);
    connect(mainForm, &MainForm::ViewWatchFolderLogClicked, this,
            [this, mainForm] { ShowLogDialog(mainForm); });
    connect(this, &WatchFolder::StartConvertation, mainForm, &MainForm::OnConvertStartClicked);
    connect(m_settingsDialog, &WatchFolderSettingsDialog::ShowLog, this,
            [this, dialog = m_settingsDialog] { ShowLogDialog(dialog); });
    connect(m_settingsDialog, &WatchFolderSettingsDialog::OpenWatchFolder, this,
            &WatchFolder::OnOpenWatchFolder);
    mainForm->SetWindowAvailable(MainForm::DeferredWindow::WatchFolderSettings, true);

    emit WatchFolderEnabled(false);
    LOG(INFO) << "Watch Folder initialization complete";
    InitSettings();
}

void WatchFolder::InitSettings()
{
    LOG(INFO) << "Loading settings from registry";
    auto& settings = Mediators::ApplicationSettings();
    const QString folder = QString::fromStdString(
        settings.ReadString(Settings::watchFolderDirectory, Settings::watchFolderDirectoryDefault));
    const bool move =
        settings.ReadBool(Settings::watchFolderMoveOriginals, Settings::watchFolderMoveOriginalsDefault);
    m_showTrayMessages = settings.ReadBool(Settings::watchFolderShowTrayMessages,
                                           Settings::watchFolderShowTrayMessagesDefault);
    if (!folder.isEmpty()) {
        SetWatchFolder(folder);
    } else {
        m_watchFolderPath.clear();
        Enable(false);
    }
    m_moveSourceFiles = move;
}

void WatchFolder::SetWatchFolder(const QString& path)
{
    LOG(INFO) << "Settings watch folder path to: " << path.toStdString();
    m_watchFolderPath = path.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(path));
    const auto below = [this](const QString& name) {
        return QDir::toNativeSeparators(m_watchFolderPath + QDir::separator() + name);
    };
    m_convertedFolder = below(CONVERTED_DIR);
    m_failedFolder = below(FAILED_DIR);
    m_sourceFolder = below(SOURCE_DIR);
}

void WatchFolder::SetMoveOriginals(bool move)
{
    m_moveSourceFiles = move;
}

void WatchFolder::SetTimings(int checkIntervalMs, int minimumAgeMs)
{
    m_checkIntervalMs = std::max(checkIntervalMs, 1);
    m_minimumAgeMs = std::max(minimumAgeMs, 2 * m_checkIntervalMs);
    if (!m_monitor.Path().isEmpty())
        m_monitor.Follow(m_monitor.Path(), m_checkIntervalMs);
}

void WatchFolder::RefreshOutputs()
{
    if (m_watchFolderPath.isEmpty())
        return;
    // While watching, the folder is the one taken: a folder gone is not made again. What lies in
    // it is made only through its descriptor, never by a path a link could divert.
    if (HoldsFolder()) {
        QString reason;
        OpenConverted(&reason);
        return;
    }
    if (!m_enabled || m_createFolder)
        QDir().mkpath(m_watchFolderPath);
}

Descriptor WatchFolder::OpenConverted(QString* reason)
{
    const Descriptor root = OpenRoot();
    return root.IsOpen() ? OpenBelow(root.Get(), {CONVERTED_DIR}, true, reason) : Descriptor();
}

void WatchFolder::ReportProblem(const QString& text)
{
    LOG(WARNING) << "Watch Folder: " << text.toStdString();
    Log(text, LogNegative);
    m_outcomeShown = false;
    emit ShowTrayMessage(tr("Watch Folder"), text);
}

void WatchFolder::StopWatching()
{
    Enable(false);
}

bool WatchFolder::IsWatchFolderAvailable()
{
    if (m_lock->IsLocked())
        return true;
    if (!m_lock->TryLock())
        return false;
    m_lock->Unlock();
    return true;
}

QStringList WatchFolder::OutputFolders() const
{
    QStringList folders;
    if (!m_model)
        return folders;
    const bool same = m_destinationSet ? m_savedSameAsSource : m_model->IsDestinationTheSameAsSource();
    const QString destination = QString::fromStdString(
        m_destinationSet ? m_savedDestination : m_model->GetDestinationDirectoryPath());
    if (!same && !destination.isEmpty())
        folders << destination;
    return folders;
}

void WatchFolder::UseConvertedFolder()
{
    if (!m_destinationSet) {
        m_savedDestination = m_model->GetDestinationDirectoryPath();
        m_savedSameAsSource = m_model->IsDestinationTheSameAsSource();
        m_destinationSet = true;
    }
    m_model->SetDestinationDirectoryPath(QDir::fromNativeSeparators(m_convertedFolder).toStdString(), true);
}

void WatchFolder::RestoreDestination()
{
    // Items being converted keep the destination they started with.
    if (!m_destinationSet || !m_model || (m_model->GetStatus() & StatusConverting))
        return;
    m_destinationSet = false;
    m_model->SetDestinationTheSameAsSource(m_savedSameAsSource);
    m_model->SetDestinationDirectoryPath(m_savedDestination, false);
}

void WatchFolder::ShowWindowWhenAlone()
{
    // Started for watching alone (no window shown): with nothing watched, the program would go on
    // running unseen.
    if (m_mainForm && !m_mainForm->isVisible() && !m_mainForm->IsWatchFolderMode())
        m_mainForm->show();
}

void WatchFolder::Enable(bool enabled)
{
    if (enabled == m_enabled)
        return;
    const bool wasWaiting = m_waiting;
    bool state = false;
    // The folder cannot be taken yet: watching waits for it in the tray.
    QString waitReason;
    FolderProblem waitProblem = FolderProblem::None;
    // Asked while the window is still in front (it goes to the tray below).
    const bool userThere = m_mainForm && m_mainForm->isVisible();
    if (enabled) {
        const QString problem = m_model ? CheckWatchFolder(m_watchFolderPath, OutputFolders())
                                        : tr("Watch Folder is not ready yet");
        // Nothing another look could mend.
        const bool hopeless =
            !m_model || m_watchFolderPath.trimmed().isEmpty() || QFileInfo(m_watchFolderPath).isRelative();
        FolderProblem folderProblem = FolderProblem::None;
        if (!problem.isEmpty() && (userThere || hopeless)) {
            LOG(WARNING) << "Watch Folder cannot start: " << problem.toStdString();
            if (userThere) {
                Log(tr("Watch Folder cannot start: %1").arg(problem), LogNegative);
                Util::AlertBox::Exec(Util::AlertBox::Error, ApplicationTitle(), problem, QMessageBox::Ok,
                                     m_mainForm, kAlertFlags);
            } else {
                // Nobody in front of the window: no box waits for a click.
                ReportProblem(tr("Watch Folder cannot start: %1").arg(problem));
            }
            ShowWindowWhenAlone();
        } else if (!m_lock->TryLock()) {
            ShowAlreadyRunningDialog();
            ShowWindowWhenAlone();
        } else if (!problem.isEmpty()) {
            // Started with nobody in front of the window, the path leading to a folder that may
            // not be watched: where it leads may change (a link, a drive mounted there).
            waitReason = RefusedReason(CanonicalPath(m_watchFolderPath), problem);
            waitProblem = FolderProblem::Refused;
            state = true;
        } else {
            QString reason;
            m_createFolder = true;
            if (TakeFolder(&reason, &folderProblem)) {
                state = true;
            } else if (folderProblem != FolderProblem::Other) {
                // A folder on a disk not mounted yet at login, not made yet, held by any
                // program that may open it, or leading where it may not: no box waits for a
                // click, the log and the tray say why, and the folder is taken once it can be.
                waitReason = reason;
                waitProblem = folderProblem;
                state = true;
            } else {
                Log(tr("Watch Folder cannot start: %1").arg(reason), LogNegative);
                Util::AlertBox::Exec(Util::AlertBox::Error, ApplicationTitle(), reason, QMessageBox::Ok,
                                     userThere ? m_mainForm : nullptr, kAlertFlags);
                ShowWindowWhenAlone();
            }
        }
    }
    if (!state) {
        ReleaseFolder();
        m_lock->Unlock();
        m_createFolder = false;
    }
    LOG(INFO) << "Switching state of Watch folder to " << (state ? 1 : 0);
    m_reportedNames.clear();
    m_reportedProblem.clear();
    const bool waiting = waitProblem != FolderProblem::None;
    if (state && !waiting)
        DecideOnExistingFiles(userThere);
    m_enabled = state;
    // Set before the window hears of the switch: its tray menu says "Waiting for".
    m_waiting = waiting;
    m_waitReason.clear();
    m_waitProblem = FolderProblem::None;
    emit WatchFolderEnabled(state);
    if (state) {
        m_stopLogged = false;
        m_monitor.Follow(m_watchFolderPath, m_checkIntervalMs);
        if (waiting)
            WaitForFolder(waitReason, waitProblem);
        else
            BeginWatching();
    } else {
        m_monitor.Stop();
        Stop();
        m_recheckTimer.stop();
        if (wasWaiting)
            emit WatchStateChanged();
        m_batchRequested = false;
        RestoreDestination();
        // What was on its way is left as it is: the items stay in the list for the user.
        const QList<WatchFolderFile*> files = m_files;
        for (WatchFolderFile* file : files) {
            const auto s = file->State();
            if (s == WatchFolderFile::Waiting || s == WatchFolderFile::Queued || s == WatchFolderFile::Ready
                || s == WatchFolderFile::Ignored || s == WatchFolderFile::Done)
                Drop(file);
        }
        ReleaseFolder();
        if (!m_stopLogged)
            Log(tr("Watch Folder stopped"), LogInfo);
        m_stopLogged = false;
    }
}

void WatchFolder::OnEnableWatchFolder()
{
    Enable(true);
}

void WatchFolder::OnMainFormRestored()
{
    if (!m_enabled)
        return;
    LOG(INFO) << "\u0421onverter shows up! Stop watching.";
    Enable(false);
}

void WatchFolder::DecideOnExistingFiles(bool askUser)
{
    // Only what was here when this folder was first watched, known by identity (a rename, a move
    // into a subfolder or a change of its permissions leave it so); what arrived later (while
    // the program was not running, or was interrupted) is converted like any new file.
    const QList<FoundFile> found = Scan(false);
    // Files that have left the folder since need not be remembered.
    QSet<QString> present;
    QList<FileIdentity> identities;
    for (const FoundFile& entry : found) {
        present.insert(WatchFolderRecord::Key(entry.identity));
        identities << entry.identity;
    }
    m_record->KeepOnly(present);
    m_record->NoteFilesOfFirstStart(identities);
    QList<FileIdentity> existing;
    for (const FoundFile& entry : found) {
        if (m_record->WasThereAtFirstStart(entry.identity) && !m_record->IsHandled(entry.identity)
            && !GetFileByFilename(m_rootPath + '/' + entry.relative))
            existing << entry.identity;
    }
    if (existing.isEmpty())
        return;
    if (!askUser) {
        // Nobody to ask: they stay as they are until the user answers at a start with the window.
        Log(tr("%1 files that were already in the folder are left as they are").arg(existing.size()),
            LogInfo);
        return;
    }
    Util::AlertBox box(
        Util::AlertBox::Question, ApplicationTitle(),
        tr("%1 media files are already in the watched folder. Convert them too?").arg(existing.size()),
        QMessageBox::Yes | QMessageBox::No, m_mainForm, kAlertFlags);
    box.SetInformativeText(tr("After conversion the original files are moved to \"%1\" or deleted, as "
                              "the Watch Folder settings say. Files left out stay where they are.")
                               .arg(SOURCE_DIR));
    box.SetDefaultButton(QMessageBox::No);
    if (box.Exec() == QMessageBox::Yes) {
        m_record->ConvertOldFiles(existing);
        Log(tr("%1 files that were already in the folder are converted").arg(existing.size()), LogInfo);
        return;
    }
    // Remembered: left where they are at this start and every later one.
    m_record->LeaveOldFiles(existing);
    Log(tr("%1 files that were already in the folder are left as they are").arg(existing.size()), LogInfo);
}

// ---- model events -----------------------------------------------------------------------------

void WatchFolder::Post(std::function<void()> handler)
{
    const unsigned binding = g_binding;
    QMetaObject::invokeMethod(
        this,
        [this, binding, handler = std::move(handler)] {
            if (binding == g_binding && m_model)
                handler();
        },
        Qt::QueuedConnection);
}

void WatchFolder::OnModelStatusChanged(unsigned int status)
{
    Post([this, status] { HandleModelStatus(status); });
}

void WatchFolder::OnItemAdded(unsigned int uid)
{
    Post([this, uid] { HandleItemAdded(uid); });
}

void WatchFolder::OnItemListAdded(const std::vector<unsigned int>&) {}

void WatchFolder::OnItemChanged(unsigned int uid)
{
    Post([this, uid] { HandleItemChanged(uid); });
}

void WatchFolder::OnItemRemoved(unsigned int uid)
{
    Post([this, uid] { Remove(uid); });
}

void WatchFolder::OnAllTranscodingCompleted(bool, const std::vector<Velmora::ioPath>&) {}

void WatchFolder::OnAllTranscodingAborted(const std::vector<Velmora::ioPath>&) {}

void WatchFolder::RequestRemoval(WatchFolderFile* file, int attempt)
{
    emit RemoveItemFromModel(file->Uid());
    // A file that fails at once may be reported before the list has its row, and the list only
    // removes what it shows: asked again until the item is gone.
    constexpr int kAttempts = 100;
    if (attempt >= kAttempts)
        return;
    const unsigned binding = g_binding;
    const QPointer<WatchFolderFile> guarded(file);
    QTimer::singleShot(100, this, [this, guarded, binding, attempt] {
        if (!guarded || binding != g_binding || !m_model || !m_files.contains(guarded))
            return;
        const auto state = guarded->State();
        if ((state == WatchFolderFile::Converted || state == WatchFolderFile::Failed
             || state == WatchFolderFile::Again)
            && m_model->GetItemState(guarded->Uid())) {
            LOG(INFO) << "Asking again to remove " << guarded->FileName().toStdString();
            RequestRemoval(guarded, attempt + 1);
        }
    });
}

void WatchFolder::OnFailedToMoveFile()
{
    // Told again when the user brings the window back; nothing waits for a click meanwhile.
    if (m_mainForm)
        QTimer::singleShot(0, m_mainForm, &MainForm::OnFailToMoveFile);
}

void WatchFolder::OnTrayMessageClicked()
{
    // A message about the folder or a problem says all there is: the output or the error of an
    // earlier conversion is not what it was about.
    if (!m_outcomeShown)
        return;
    if (m_lastSucceeded) {
        Util::RevealOrReport(QString::fromStdString(m_lastOutput));
        return;
    }
    if (m_lastError.isEmpty())
        return;
    Util::AlertBox::Exec(Util::AlertBox::Error, QString(), m_lastError, QMessageBox::Ok, nullptr,
                         kAlertFlags);
}

void WatchFolder::OnOpenWatchFolder()
{
    if (IsWatchFolderConfigured())
        Util::RevealOrReport(m_watchFolderPath, true);
}

// ---- settings dialog --------------------------------------------------------------------------

void WatchFolder::ShowSettingsDialog()
{
    LOG(INFO) << "Showing settings dialog";
    if (!m_settingsDialog)
        return;
    const bool held = m_lock->IsLocked();
    if (!m_lock->TryLock()) {
        ShowAlreadyRunningDialog();
        return;
    }
    if (Util::ExecDialog(*m_settingsDialog) != QDialog::Accepted) {
        if (!held && !m_enabled)
            m_lock->Unlock();
        return;
    }
    LOG(INFO) << "Update settings and start watch folder";
    InitSettings();
    // The lock stays held from here into watching: nobody can take it in between.
    Enable(true);
}

// ---- log --------------------------------------------------------------------------------------

void WatchFolder::OpenLog()
{
    const QString name = GetLogFilename();
    QDir().mkpath(QFileInfo(name).absolutePath());
    if (m_logFile.isOpen())
        m_logFile.close();
    m_logFile.setFileName(name);
    if (!m_logFile.open(QIODevice::Append))
        LOG(WARNING) << "Cannot open the watch-folder log " << name.toStdString();
}

void WatchFolder::Log(const QString& data, const QString& level)
{
    // Opened again when it could not be opened before, or was deleted or moved away meanwhile.
    if (!m_logFile.isOpen() || !QFileInfo::exists(m_logFile.fileName()))
        OpenLog();
    if (!m_logFile.isOpen())
        return;
    const QString line = LogSafeText(level) + '\t'
        + QDateTime::currentDateTime().toString("dd-MM-yyyy hh:mm:ss") + '\t' + LogSafeText(data) + "\r\n";
    const QByteArray bytes = line.toUtf8();
    if (m_logFile.write(bytes) != bytes.size() || !m_logFile.flush()) {
        LOG(WARNING) << "Cannot write the watch-folder log: " << m_logFile.errorString().toStdString();
        m_logFile.close();
        return;
    }
    emit LogUpdated();
}

void WatchFolder::ShowLogDialog(QWidget* parent)
{
    LOG(INFO) << "Showing log dialog";
    if (!parent)
        parent = QApplication::activeModalWidget();
    WatchFolderLogViewer viewer(this, parent);
    connect(&viewer, &WatchFolderLogViewer::SaveLog, this,
            [this, &viewer](const QString& path) { OnSaveLog(path, &viewer); });
    connect(&viewer, &WatchFolderLogViewer::ClearLog, this, &WatchFolder::OnClearLog);
    Util::ExecDialog(viewer);
}

void WatchFolder::OnSaveLog(const QString& path, QWidget* parent)
{
    if (path.isEmpty())
        return;
    const QString log = GetLogFilename();
    if (CanonicalPath(path) == CanonicalPath(log)) {
        Util::AlertBox::Exec(Util::AlertBox::Error, QString(),
                             tr("The log cannot be saved onto itself. Please, choose another file."),
                             QMessageBox::Ok, parent, kAlertFlags);
        return;
    }
    if (m_logFile.isOpen())
        m_logFile.flush();
    QByteArray data;
    QFile source(log);
    if (source.open(QIODevice::ReadOnly))
        data = source.readAll();
    // Written beside the target, through the descriptor that made the temporary file, and
    // renamed over it: a failed save leaves the old file whole.
    bool saved = false;
    try {
        Media::OutputFile target(path.toUtf8().toStdString(), {log.toUtf8().toStdString()}, true,
                                 Media::PermissionsOf(source.handle()));
        target.Write(data.constData(), size_t(data.size()));
        target.Commit();
        saved = true;
    } catch (const Media::MediaError& e) {
        LOG(WARNING) << "Cannot save the watch-folder log to " << path.toStdString() << ": " << e.what();
    }
    if (!saved) {
        Util::AlertBox::Exec(Util::AlertBox::Error, QString(),
                             tr("The log could not be saved to %1").arg(QDir::toNativeSeparators(path)),
                             QMessageBox::Ok, parent, kAlertFlags);
    }
}

void WatchFolder::OnClearLog()
{
    if (!m_logFile.isOpen())
        OpenLog();
    if (m_logFile.isOpen() && !m_logFile.resize(0))
        LOG(WARNING) << "Cannot clear the watch-folder log";
}

} // namespace Velmora::WatchFolder
