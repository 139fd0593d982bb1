#include "Applications/Reelsmith/WatchFolder.h"

#include "Applications/Reelsmith/MainForm.h"
#include "Applications/Reelsmith/TranscoderModelGuiErrorReporter.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderFile.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderLogViewer.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderPaths.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderSettingsDialog.h"
#include "ConsumerFacade/PresetStorage.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/OutputFile.h"
#include "ProgramShell/ICustomizationManager.h"
#include "ProgramToolbox/AppMutexLocker.h"
#include "SetupFacets/FormatConstants.h"
#include "SetupFacets/FormatInfo.h"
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

constexpr unsigned StatusAnalysing = 0x2;
constexpr unsigned StatusHasReady = 0x4;
constexpr unsigned StatusConverting = 0x8;
const Qt::WindowFlags kAlertFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

// The binding the posted model events belong to; read on the model's threads.
std::atomic<unsigned> g_binding{0};

const QStringList& NameFilters()
{
    static const QStringList filters = [] {
        QStringList list;
        for (const auto& extension : Conf::GetSupportedFormatExtensions(Conf::IFormatFile::GROUP_ALL_VIDEO))
            if (extension != "vob" && extension != "ifo")
                list << "*." + QString::fromStdString(extension);
        for (const char* group : {Conf::IFormatFile::GROUP_ALL_IMAGES, Conf::IFormatFile::GROUP_ALL_AUDIO})
            for (const auto& extension : Conf::GetSupportedFormatExtensions(group))
                list << "*." + QString::fromStdString(extension);
        list << "*.dat";
        return list;
    }();
    return filters;
}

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
    OpenLog();
    LOG(INFO) << "Watch Folder created";
}

WatchFolder::~WatchFolder()
{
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
    connect(mainForm, &MainForm::WatchFolderSettingsClicked, this, &WatchFolder::ShowSettingsDialog);
    connect(mainForm, &MainForm::RestoredFromTray, this, &WatchFolder::OnMainFormRestored);
    connect(mainForm, &MainForm::EnableWatchFolder, this, &WatchFolder::OnEnableWatchFolder);
    connect(mainForm, &MainForm::TrayMessageClicked, this, &WatchFolder::OnTrayMessageClicked,
            Qt::QueuedConnection);
    connect(mainForm, &MainForm::OpenWatchFolder, this, &WatchFolder::OnOpenWatchFolder);
    connect(this, &WatchFolder::StartConvertation, mainForm, &MainForm::OnConvertStartClicked);
    connect(m_settingsDialog, &WatchFolderSettingsDialog::ShowLog, this, &WatchFolder::ShowLogDialog);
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
    m_minimumAgeMs = std::max(minimumAgeMs, 0);
}

void WatchFolder::RefreshOutputs()
{
    if (m_watchFolderPath.isEmpty())
        return;
    QDir().mkpath(m_watchFolderPath);
    QDir().mkpath(m_convertedFolder);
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
    bool state = false;
    if (enabled) {
        const QString problem = m_model ? CheckWatchFolder(m_watchFolderPath, OutputFolders())
                                        : tr("Watch Folder is not ready yet");
        if (!problem.isEmpty()) {
            LOG(WARNING) << "Watch Folder cannot start: " << problem.toStdString();
            Log(tr("Watch Folder cannot start: %1").arg(problem), LogNegative);
            Util::AlertBox::Exec(Util::AlertBox::Error, ApplicationTitle(), problem, QMessageBox::Ok,
                                 m_mainForm && m_mainForm->isVisible() ? m_mainForm : nullptr, kAlertFlags);
            ShowWindowWhenAlone();
        } else if (!m_lock->TryLock()) {
            ShowAlreadyRunningDialog();
            ShowWindowWhenAlone();
        } else {
            state = true;
        }
    }
    if (!state)
        m_lock->Unlock();
    LOG(INFO) << "Switching state of Watch folder to " << (state ? 1 : 0);
    // Asked while the window is still in front (it goes to the tray below).
    if (state)
        DecideOnExistingFiles(m_mainForm && m_mainForm->isVisible());
    m_enabled = state;
    emit WatchFolderEnabled(state);
    if (state) {
        RefreshOutputs();
        HandleModelStatus(m_model->GetStatus());
        Log(tr("Watch Folder started. Path is %1").arg(m_watchFolderPath), LogInfo);
    } else {
        Stop();
        m_recheckTimer.stop();
        RestoreDestination();
        // What was on its way is left as it is: the items stay in the list for the user.
        const QList<WatchFolderFile*> files = m_files;
        for (WatchFolderFile* file : files) {
            const auto s = file->State();
            if (s == WatchFolderFile::Waiting || s == WatchFolderFile::Queued || s == WatchFolderFile::Ready
                || s == WatchFolderFile::Ignored)
                Drop(file);
        }
        Log(tr("Watch Folder stopped"), LogInfo);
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
    QStringList existing;
    for (const QString& path : ParseDirectory(CanonicalPath(m_watchFolderPath), false))
        if (!GetFileByFilename(path))
            existing << path;
    if (existing.isEmpty())
        return;
    bool convert = false;
    if (askUser) {
        Util::AlertBox box(
            Util::AlertBox::Question, ApplicationTitle(),
            tr("%1 media files are already in the watched folder. Convert them too?").arg(existing.size()),
            QMessageBox::Yes | QMessageBox::No, m_mainForm, kAlertFlags);
        box.SetInformativeText(tr("After conversion the original files are moved to \"%1\" or deleted, as "
                                  "the Watch Folder settings say. Files left out stay where they are.")
                                   .arg(SOURCE_DIR));
        box.SetDefaultButton(QMessageBox::No);
        convert = box.Exec() == QMessageBox::Yes;
    }
    if (convert)
        return;
    for (const QString& path : qAsConst(existing)) {
        auto* file = new WatchFolderFile(path, this);
        file->SetState(WatchFolderFile::Ignored);
        m_files.append(file);
    }
    Log(tr("%1 files that were already in the folder are left as they are").arg(existing.size()), LogInfo);
}

void WatchFolder::Start()
{
    if (!m_enabled)
        return;
    LOG(INFO) << "Starting Watch Folder watch process";
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    DirectoryChanged(CanonicalPath(m_watchFolderPath));
}

void WatchFolder::Stop()
{
    LOG(INFO) << "Stopping Watch Folder watch process";
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
}

void WatchFolder::DirectoryChanged(const QString& path)
{
    if (!m_enabled || m_batchRequested)
        return;
    LOG(INFO) << "Watch Folder register that directory changed to " << path.toStdString();
    AddFiles(ParseDirectory(path, true));
}

bool WatchFolder::IsExcludedFolder(const QString& path) const
{
    if (QFileInfo(path).fileName() == "VIDEO_TS")
        return true;
    for (const QString& folder : {m_convertedFolder, m_failedFolder, m_sourceFolder})
        if (IsSameOrInside(path, folder))
            return true;
    for (const QString& folder : OutputFolders())
        if (IsSameOrInside(path, folder))
            return true;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return !data.isEmpty() && IsSameOrInside(path, data);
}

QStringList WatchFolder::ParseDirectory(const QString& path, bool watch)
{
    const QFileInfo info(path);
    if (info.isFile()) {
        if (info.isSymLink() || IsSkippedFileName(info.fileName()))
            return {};
        return {QDir::cleanPath(info.absoluteFilePath())};
    }
    if (!info.isDir() || IsExcludedFolder(path))
        return {};
    if (watch && !m_watcher.directories().contains(path))
        m_watcher.addPath(path);
    QStringList files;
    const QDir dir(path);
    for (const QFileInfo& entry :
         dir.entryInfoList(NameFilters(), QDir::Files | QDir::NoSymLinks, QDir::Name))
        if (!IsSkippedFileName(entry.fileName()))
            files << QDir::cleanPath(entry.absoluteFilePath());
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name))
        files << ParseDirectory(QDir::cleanPath(entry.absoluteFilePath()), watch);
    return files;
}

void WatchFolder::AddFiles(const QStringList& paths)
{
    LOG(INFO) << "Watch Folder starts adding files to convert in paths: ";
    bool added = false;
    for (const QString& path : paths) {
        const QString name = QDir::toNativeSeparators(path);
        if (GetFileByFilename(name))
            continue;
        LOG(INFO) << "Watch Folder adding file" << name.toStdString();
        auto* file = new WatchFolderFile(name, this);
        connect(file, &WatchFolderFile::ForgetMe, this, &WatchFolder::ForgetFile);
        connect(file, &WatchFolderFile::Log, this, &WatchFolder::Log);
        m_files.append(file);
        added = true;
    }
    if (added)
        RecheckFiles();
}

void WatchFolder::RecheckFiles()
{
    if (!m_enabled)
        return;
    const bool converting = m_model && (m_model->GetStatus() & StatusConverting);
    const QList<WatchFolderFile*> files = m_files;
    bool waiting = false;
    // The next examination: one interval away, or sooner when a settled file comes of age.
    qint64 next = m_checkIntervalMs;
    for (WatchFolderFile* file : files) {
        if (!m_files.contains(file) || file->State() != WatchFolderFile::Waiting)
            continue;
        // Found again by the full scan after the batch.
        if (m_batchRequested || converting) {
            Drop(file);
            continue;
        }
        LOG(INFO) << "Watch Folder checking file" << file->FileName().toStdString();
        if (!file->Exists()) {
            LOG(INFO) << "file has been deleted or moved";
            Drop(file);
            continue;
        }
        // Taken once size and time stayed the same from one examination to the next and the
        // last change is old enough: a copy that pauses is not taken half written.
        if (file->HasModifications()) {
            LOG(INFO) << "file has been modified";
            waiting = true;
            continue;
        }
        const qint64 age = file->LastModified().msecsTo(QDateTime::currentDateTime());
        if (age < m_minimumAgeMs) {
            LOG(INFO) << "file has not changed for " << age << " ms only";
            waiting = true;
            next = std::min(next, m_minimumAgeMs - age + 50);
            continue;
        }
        LOG(INFO) << "File ready to open";
        PrepareFile(file);
    }
    if (waiting && (!m_recheckTimer.isActive() || m_recheckTimer.remainingTime() > next))
        m_recheckTimer.start(int(std::max<qint64>(next, 1)));
}

void WatchFolder::PrepareFile(WatchFolderFile* file)
{
    file->SetState(WatchFolderFile::Queued);
    emit ConvertFile(file->FileName());
}

WatchFolderFile* WatchFolder::GetFileByFilename(const QString& name) const
{
    for (WatchFolderFile* file : m_files)
        if (file->CompareFilename(name))
            return file;
    return nullptr;
}

WatchFolderFile* WatchFolder::GetFileByUid(unsigned uid) const
{
    for (WatchFolderFile* file : m_files)
        if (file->CompareUid(uid))
            return file;
    return nullptr;
}

void WatchFolder::Drop(WatchFolderFile* file)
{
    if (m_files.removeAll(file) > 0)
        file->deleteLater();
}

void WatchFolder::ForgetFile()
{
    auto* file = qobject_cast<WatchFolderFile*>(sender());
    if (!file)
        return;
    LOG(INFO) << "Post actions for " << QFileInfo(file->FileName()).fileName().toStdString()
              << " completed. Good bye, silly file.";
    Drop(file);
}

void WatchFolder::ForgetDirectory(const QString& path)
{
    if (m_watcher.directories().contains(path))
        m_watcher.removePath(path);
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

void WatchFolder::HandleModelStatus(unsigned int status)
{
    if (!m_enabled) {
        RestoreDestination();
        return;
    }
    const bool processing = status & (StatusAnalysing | StatusConverting);
    LOG(INFO) << "New model state is: (modelIsProcessingJobs=" << processing
              << ", hasReadyItems=" << bool(status & StatusHasReady) << ") and watch folder has "
              << m_files.size() << " files inside";
    if (!(status & (StatusAnalysing | StatusHasReady | StatusConverting))) {
        m_batchRequested = false;
        emit StartSignal();
        return;
    }
    emit StopSignal();
    if (processing)
        return;
    if (m_batchRequested || !(status & StatusHasReady)) {
        LOG(INFO) << "Model has no items or conversion signal already sent";
        return;
    }
    const QList<WatchFolderFile*> files = m_files;
    for (WatchFolderFile* file : files) {
        if (file->State() == WatchFolderFile::Queued)
            return;
        if (file->State() == WatchFolderFile::Waiting)
            Drop(file);
    }
    LOG(INFO) << "Model is ready to convert. Starting conversion";
    // Each file gives its own output: a joined output would leave every file without an outcome.
    if (m_model->IsJoinModeEnabled())
        m_model->SetJoinModeEnabled(false);
    m_batchRequested = true;
    RefreshOutputs();
    UseConvertedFolder();
    emit StartConvertation();
}

void WatchFolder::HandleItemAdded(unsigned int uid)
{
    if (!m_enabled)
        return;
    const DataItemPtr item = m_model->GetItemByUid(uid);
    if (!item)
        return;
    const QString path = QString::fromStdString(item->GetInputPath());
    WatchFolderFile* file = GetFileByFilename(path);
    if (!file || file->State() != WatchFolderFile::Queued)
        return;
    file->SetUid(uid);
    m_model->SetAutoConvertFlag(uid, true);
    LOG(INFO) << "File " << path.toStdString() << " added to model";
}

void WatchFolder::HandleItemChanged(unsigned int uid)
{
    if (!m_enabled)
        return;
    const DataItemPtr item = m_model->GetItemByUid(uid);
    if (!item)
        return;
    WatchFolderFile* file = GetFileByUid(uid);
    if (!file)
        return;
    const auto state = file->State();
    if (state != WatchFolderFile::Queued && state != WatchFolderFile::Ready)
        return;
    switch (item->GetStatus()) {
    case DIS_READY:
        file->SetState(WatchFolderFile::Ready);
        LOG(INFO) << "File " << file->FileName().toStdString() << " is ready";
        break;
    case DIS_FINISHED:
        OnSuccess(file, item);
        break;
    case DIS_CONVERSION_ERROR:
        OnFailure(file, item, false);
        break;
    case DIS_CANNOT_OPEN:
    case DIS_UNSUPPORTED:
    case DIS_PROTECTED:
        OnFailure(file, item, true);
        break;
    default:
        break;
    }
}

// ---- outcomes ---------------------------------------------------------------------------------

void WatchFolder::OnSuccess(WatchFolderFile* file, const DataItemPtr& item)
{
    const QString name = QFileInfo(file->FileName()).fileName();
    file->SetState(WatchFolderFile::Converted);
    m_lastOutput = item->GetDestinationPath();
    file->SetOutput(QString::fromStdString(m_lastOutput));
    m_lastSucceeded = true;
    if (m_showTrayMessages)
        emit ShowTrayMessage(tr("Conversion success"),
                             tr("%1 conversion is successfully completed").arg(name));
    LOG(INFO) << "Conversion of " << name.toStdString() << " success!";
    Log(tr("Conversion is completed: %1").arg(name), LogPositive);
    LOG(INFO) << "Removing file " << name.toStdString() << "from model";
    RequestRemoval(file, 0);
}

void WatchFolder::OnFailure(WatchFolderFile* file, const DataItemPtr& item, bool analysis)
{
    const QString name = QFileInfo(file->FileName()).fileName();
    if (analysis)
        LOG(INFO) << "File " << file->FileName().toStdString() << " has faild analysis or drm protected";
    file->SetState(WatchFolderFile::Failed);
    m_lastSucceeded = false;
    m_lastError = TranscoderModelGuiErrorReporter::GetErrorMessage(item);
    if (m_showTrayMessages)
        emit ShowTrayMessage(tr("Conversion failed"), tr("%1 conversion is failed").arg(name));
    if (!analysis)
        LOG(INFO) << "Conversion of " << name.toStdString() << " failed.";
    Log(tr("Conversion is failed: %1").arg(name), LogNegative);
    RequestRemoval(file, 0);
}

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
        if ((state == WatchFolderFile::Converted || state == WatchFolderFile::Failed)
            && m_model->GetItemByUid(guarded->Uid())) {
            LOG(INFO) << "Asking again to remove " << guarded->FileName().toStdString();
            RequestRemoval(guarded, attempt + 1);
        }
    });
}

void WatchFolder::Remove(uint32_t uid)
{
    WatchFolderFile* file = GetFileByUid(uid);
    if (!file)
        return;
    const QString name = QFileInfo(file->FileName()).fileName();
    LOG(INFO) << "File " << name.toStdString() << " has been deleted from model. Preform post-action";
    const auto state = file->State();
    if (state != WatchFolderFile::Converted && state != WatchFolderFile::Failed) {
        if (state != WatchFolderFile::Done)
            Drop(file);
        return;
    }
    // Below the destination the source keeps its place below the watched folder.
    QString below = RelativeBelow(file->FileName(), m_watchFolderPath);
    if (below.isEmpty())
        below = name;
    QString target =
        (state == WatchFolderFile::Converted ? m_sourceFolder : m_failedFolder) + QDir::separator() + below;
    if (state == WatchFolderFile::Converted && !m_moveSourceFiles) {
        if (IsReadableMedia(file->Output())) {
            target.clear();
        } else {
            Log(tr("The converted file of %1 could not be read back: the original file is kept").arg(name),
                LogNegative);
        }
    }
    const QString folder = QFileInfo(file->FileName()).absolutePath();
    file->Move(target);
    if (!file->Moved()) {
        OnFailedToMoveFile();
        return;
    }
    RemoveEmptiedFolders(folder, m_watchFolderPath, [this](const QString& path) { ForgetDirectory(path); });
}

void WatchFolder::OnFailedToMoveFile()
{
    if (m_mainForm)
        QTimer::singleShot(0, m_mainForm, &MainForm::OnFailToMoveFile);
}

void WatchFolder::OnTrayMessageClicked()
{
    if (m_lastSucceeded) {
        Util::SystemActions()->RevealFile(QString::fromStdString(m_lastOutput));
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
        Util::SystemActions()->OpenFolder(m_watchFolderPath);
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
    if (m_settingsDialog->exec() != QDialog::Accepted) {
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

void WatchFolder::ShowLogDialog()
{
    LOG(INFO) << "Showing log dialog";
    QWidget* parent = qobject_cast<QWidget*>(sender());
    if (!parent)
        parent = QApplication::activeModalWidget();
    WatchFolderLogViewer viewer(this, parent);
    connect(&viewer, &WatchFolderLogViewer::SaveLog, this, &WatchFolder::OnSaveLog);
    connect(&viewer, &WatchFolderLogViewer::ClearLog, this, &WatchFolder::OnClearLog);
    viewer.exec();
}

void WatchFolder::OnSaveLog(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString log = GetLogFilename();
    QWidget* parent = qobject_cast<QWidget*>(sender());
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
        Media::OutputFile target(path.toUtf8().toStdString(), {log.toUtf8().toStdString()}, true);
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
