/*
 * Wires the main window, the file list, the presets, the statistics, the watch folder and two
 * transcoders together, mostly through signal connections made once in the constructor. User
 * requests arrive as signals of the window or the item delegate and go to the list model or to
 * slots of this class, and model changes travel back to the window the same way. The batch
 * transcoder passes its item changes to the model through a callback. The constructor relies on
 * its order of steps, and the destructor silences callbacks before the objects they use go away.
 */
#include "TranscoderMediator.h"

#include "Applications/Reelsmith/Common/TranscoderFeaturesAdapter.h"
#include "Applications/Reelsmith/FileList/DataItemDelegate.h"
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/FilePreloadingWidget.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/FileList/TranscoderModelGuiErrorReporter.h"
#include "Applications/Reelsmith/MainWindow/Application.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Mediators/PlayerMediator.h"
#include "Applications/Reelsmith/Mediators/SingleItemJob.h"
#include "Applications/Reelsmith/Mediators/StatisticsHandler.h"
#include "Applications/Reelsmith/Mediators/SubtitleFileName.h"
#include "Applications/Reelsmith/Presets/AccelerationCapabilitiesHandler.h"
#include "Applications/Reelsmith/Presets/PresetsController.h"
#include "Applications/Reelsmith/Presets/PresetsWidget.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"
#include "BaseFacets/FileUtils.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/Formatters.h"
#include "LoomToolbox/SystemActions.h"
#include "SetupFacets/FormatConstants.h"
#include "TranscodeBase/MediaInfoExtractorQueue.h"
#include "TranscodeBase/Settings.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWheelEvent>

#include <boost/exception/diagnostic_information.hpp>

#include <glog/logging.h>

#include <algorithm>

namespace Velmora {

namespace {

// Ignores the mouse wheel over a widget while a spin box has the keyboard focus.
class WheelEventFilter : public QObject
{
public:
    explicit WheelEventFilter(QObject* parent)
        : QObject(parent)
    {
    }

    // Returning true keeps the wheel event from the watched widget, and ignore() leaves it
    // unaccepted, so Qt may offer it to the parent widget. With no focused widget the cast gives
    // null and the event passes as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel
            && dynamic_cast<QAbstractSpinBox*>(QApplication::focusWidget()) != nullptr) {
            event->ignore();
            return true;
        }
        return false;
    }
};

// An empty QModelIndex has row and column -1 and no model, so it fails here. Lookups by uid are
// checked with this before their row is used.
bool IsValidIndex(const QModelIndex& index)
{
    return index.row() >= 0 && index.column() >= 0 && index.model() != nullptr;
}

} // namespace

// Builds the collaborators in order of dependency. The presets controller comes early because its
// preset storage is handed to the statistics, the list model, the main window, the feature manager
// and the watch folder. A step moved up must not use a member that is created further down.
TranscoderMediator::TranscoderMediator(QObject* parent, MainForm& mainForm, TranscoderModel& model)
    : QObject(parent)
    , m_mainForm(mainForm)
    , m_settings(&Mediators::ApplicationSettings())
    , m_transcoder(std::make_shared<Transcoder>())
    , m_singleItemTranscoder(std::make_shared<Transcoder>())
    , m_model(model)
    , m_exportManager(model, nullptr)
    , m_watchFolder(&WatchFolder::WatchFolder::GetInstance())
{
    // Qt needs the type registered under this name before a queued connection can carry a Progress
    // value between threads.
    qRegisterMetaType<Velmora::Progress>("Velmora::Progress");
    RegisterPathMetaTypes();
    m_statistics = std::make_shared<StatisticsHandler>(m_model);

    m_presetsController = std::make_shared<PresetsController>(m_mainForm.GetPresetsWidget());
    if (auto* app = ConverterApplication::Instance())
        app->SetPresetsController(m_presetsController);
    const auto storage = m_presetsController->GetPresetStorage();
    m_statistics->SetPresetStorage(storage);

    const QString temporary =
        QStandardPaths::writableLocation(QStandardPaths::DataLocation) + "/TranscoderTemp/";
    m_transcoder->SetTemporaryDir(ioPath(temporary.toUtf8().toStdString()));
    // The batch's jobs hand their changes of the items to the model's thread, which owns the
    // items (single-item jobs work on private copies of theirs).
    m_startAnswers->forwarder = &m_forwarder;
    // Captures the model and not this mediator, so a call needs only the model to be alive. Both
    // functions are moved on, as each is handed over once.
    m_transcoder->SetItemUpdater([&model = m_model](unsigned int uid, std::function<void(DataItem&)> apply,
                                                    std::function<void()> then) {
        model.UpdateItem(uid, std::move(apply), std::move(then));
    });

    // A QObject child of this mediator, which deletes it. The loading bar's callback below
    // therefore holds a QPointer: once the list model is gone it answers false instead of reaching
    // a deleted object.
    m_listModel = new MediaFileListModel(m_model, storage, this);
    // The loading bar counts a long list as one, across the parts it reaches the model in.
    m_mainForm.GetFileLoadingController().SetMoreItemsComing(
        [list = QPointer<MediaFileListModel>(m_listModel)] { return list && list->HasPendingAdds(); });
    // May be null, so each use of the view in this constructor is guarded, including the one
    // inside the ItemSelected handler.
    DragDropListView* listView = m_mainForm.GetListView();
    // Parented to the mediator because setItemDelegate does not take ownership.
    auto* delegate = new DataItemDelegate(this);
    if (listView)
        listView->setItemDelegate(delegate);

    // The list model and the list view.
    connect(m_listModel, &QAbstractItemModel::rowsInserted, this, &TranscoderMediator::OnItemsAdded);
    connect(m_listModel, &QAbstractItemModel::rowsRemoved, this, &TranscoderMediator::OnItemsRemoved);
    connect(m_listModel, &QAbstractItemModel::dataChanged, this, &TranscoderMediator::OnDataChanged);
    // A move changes the order of the items but not their number, so neither the insert nor the
    // remove handler runs for it. The join state is worked out again here.
    connect(m_listModel, &QAbstractItemModel::rowsMoved, this, [this] {
        KickSelectionStatusTimer();
        UpdateJoinState();
        ScrollItemsIfNeeded();
    });
    if (auto* mediator = qobject_cast<Mediator*>(parent))
        connect(this, &TranscoderMediator::WidgetModelItemChanged, mediator,
                &Mediator::WidgetModelItemChanged);
    // An invalid index has row -1, which would turn into a huge number as size_t. It is raised to
    // 0 first, so the lookup then asks for the first row.
    connect(&m_mainForm, &MainForm::ItemClicked, this, [this](const QModelIndex& index) {
        emit ItemClicked(m_listModel->GetUidByIndex(size_t(std::max(index.row(), 0))));
    });
    // The current preset is read when the signal arrives, not when the connection is made, so each
    // added item gets the preset chosen at that time. The two connections below do the same.
    connect(&m_mainForm, &MainForm::AddDVD, this, [this](const ioPath& path) {
        m_listModel->AddDVD(path, m_presetsController->GetCurrentPreset());
    });
    connect(&m_mainForm, &MainForm::AddItem, this, [this](const ioPath& path) {
        m_listModel->AddItem(path, m_presetsController->GetCurrentPreset());
    });
    connect(&m_mainForm, &MainForm::AddListItems, this,
            [this](const PathList& paths, const QString& commonPath) {
                m_listModel->AddListItems(paths, m_presetsController->GetCurrentPreset(), commonPath);
            });
    connect(&m_mainForm, &MainForm::JoinToggled, this,
            [this](bool join) { m_listModel->SetJoinModeEnabled(join); });
    connect(m_listModel, &MediaFileListModel::TranscoderModelStatusChanged, &m_mainForm,
            &MainForm::OnTranscoderModelStatusChanged);
    // Three connections to one signal, run in the order they are made. The last one passes the
    // event on as the window's own AllTranscodingCompleted, which triggers
    // OnAllTranscodingCompleted of this class, so that slot runs after the first two.
    connect(m_listModel, &MediaFileListModel::AllTranscodingCompleted, &m_mainForm,
            &MainForm::OnAllTranscodingCompleted);
    connect(m_listModel, &MediaFileListModel::AllTranscodingCompleted, &m_mainForm,
            &MainForm::StopRamainingTimer);
    connect(m_listModel, &MediaFileListModel::AllTranscodingCompleted, &m_mainForm,
            &MainForm::AllTranscodingCompleted);
    connect(m_listModel, &MediaFileListModel::AllTranscodingAborted, &m_mainForm,
            &MainForm::AllTranscodingAborted);
    connect(m_listModel, &MediaFileListModel::ItemAboutToRemove, &m_mainForm,
            &MainForm::WidgetModelItemAboutToRemove);
    connect(m_listModel, &MediaFileListModel::StartPlayback, &m_mainForm, &MainForm::OnStartPlayback);
    connect(m_listModel, &MediaFileListModel::ShowPlayer, &m_mainForm, &MainForm::ShowPlayer);
    connect(m_listModel, &MediaFileListModel::ShowEditor, &m_mainForm, &MainForm::ShowEditor);
    connect(m_listModel, &MediaFileListModel::PausePlayback, &m_mainForm, &MainForm::PausePlayback);
    connect(m_listModel, &MediaFileListModel::OpenAudioEditor, &m_mainForm, &MainForm::OpenAudioEditor);
    connect(delegate, &DataItemDelegate::OpenAccelerationSettingsRequested, &m_mainForm,
            &MainForm::OnAccelerationSettingsRequested);
    // The item tutorial points at a row's controls: it follows them as they come and go.
    connect(delegate, &DataItemDelegate::AccelerationAvailableChanged, &m_mainForm,
            &MainForm::OnRowControlsChanged);
    connect(delegate, &DataItemDelegate::RowMainPageShown, &m_mainForm, &MainForm::OnRowControlsChanged);
    connect(delegate, &DataItemDelegate::ItemQualityEditorRequested, &m_mainForm,
            &MainForm::OnItemQualityEditorRequested);
    connect(delegate, &DataItemDelegate::OutputPathEditorRequested, &m_mainForm,
            &MainForm::OnOutputPathEditorRequested);
    connect(delegate, &DataItemDelegate::ShowPlayer, &m_mainForm, &MainForm::OnStartPlayback);
    // Turns a uid from the delegate into a selected row. The uid may no longer have a row, in
    // which case nothing changes. The selection is always made on column 0, whichever column the
    // index came from.
    connect(delegate, &DataItemDelegate::ItemSelected, this, [this, listView](uint32_t uid) {
        const QModelIndex index = m_listModel->GetIndexByUid(uid);
        if (!IsValidIndex(index) || !listView || !listView->selectionModel())
            return;
        listView->selectionModel()->clearSelection();
        listView->selectionModel()->select(m_listModel->index(index.row(), 0), QItemSelectionModel::Select);
        const unsigned int selected = m_listModel->GetUidByIndex(size_t(index.row()));
        // Set before the signal, so a directly connected listener of CurrentItemChanged already
        // finds the new uid in the main window.
        SetCurrentItemUid(selected);
        emit CurrentItemChanged(selected);
    });
    connect(m_listModel, &MediaFileListModel::Error, &m_mainForm, &MainForm::ShowErrorBox);
    if (listView) {
        connect(m_listModel, &MediaFileListModel::ElementDropped, listView,
                &DragDropListView::OnElementDropped);
        connect(listView, &DragDropListView::currentRowChanged, this,
                &TranscoderMediator::OnCurrentRowChanged);
    }
    connect(&m_mainForm, &MainForm::BlockInterfaceSignal, delegate,
            &DataItemDelegate::BlockingInterfaceSignal);
    // The flag is inverted: blocking the interface with true disables the items, and false enables
    // them again.
    connect(&m_mainForm, &MainForm::BlockInterfaceSignal, this,
            [this](bool block) { m_listModel->SetItemsEnabled(!block); });
    connect(this, &TranscoderMediator::NeedToUpdateItem, delegate, &DataItemDelegate::NeedToUpdateItem);
    // Queued, unlike the connection after it: the window handles the status from its event loop,
    // once the code that emitted it has gone on.
    connect(this, &TranscoderMediator::TranscoderModelStatusChanged, &m_mainForm,
            &MainForm::OnTranscoderModelStatusChanged, Qt::QueuedConnection);
    connect(this, &TranscoderMediator::ChangeTotalProgress, &m_mainForm, &MainForm::OnChangeTotalProgress);

    // setModel gives the view a new selection model, so a pointer taken before this line would be
    // out of date. The ItemSelected handler fetches selectionModel() on each call for the same
    // reason.
    if (listView)
        listView->setModel(m_listModel);

    // The main window's requests, and what they report to the statistics.
    connect(&m_mainForm, &MainForm::NotifyOnQuit, this, &TranscoderMediator::OnQuit);
    connect(&m_mainForm, &MainForm::WhenCompleteModeChanged, this,
            &TranscoderMediator::OnWhenCompleteModeChanged);
    connect(&m_mainForm, &MainForm::ConvertStartClicked, this, &TranscoderMediator::OnConvertStartClicked);
    connect(&m_mainForm, &MainForm::ConvertStopClicked, this, &TranscoderMediator::OnConvertStopClicked);
    connect(&m_mainForm, &MainForm::ConvertPauseClicked, this, &TranscoderMediator::OnConvertPauseClicked);
    connect(&m_mainForm, &MainForm::ConvertResumeClicked, this, &TranscoderMediator::OnConvertResumeClicked);
    connect(&m_mainForm, &MainForm::SettingsChanged, this, &TranscoderMediator::OnSettingsChanged);
    connect(&m_mainForm, &MainForm::DuplicateRowsTriggered, this,
            &TranscoderMediator::OnDuplicateSelectedFiles);
    connect(&m_mainForm, &MainForm::RemoveSelectedFilesClicked, this,
            &TranscoderMediator::OnRemoveSelectedFiles);
    connect(&m_mainForm, &MainForm::RemoveAllFilesClicked, this, &TranscoderMediator::OnRemoveAllFiles);
    connect(&m_mainForm, &MainForm::FileInfoClickedInMenu, this, &TranscoderMediator::ShowFileInfo);
    connect(&m_mainForm, &MainForm::ConfigurePresetClicked, m_presetsController.get(),
            &PresetsController::OnConfigurePresetClicked);
    connect(&m_mainForm, &MainForm::NeedToDetectDevice, m_presetsController.get(),
            &PresetsController::DetectDevicePreset);
    PresetsController* presets = m_presetsController.get();
    // This handler and the ones like it below use m_statistics without a null check. The
    // destructor resets that pointer, so none of their signals may arrive after that.
    connect(presets, &PresetsController::NeedToTrackDeviceDetectClicked, this,
            [this] { m_statistics->TrackDeviceDetectClicked(); });
    connect(presets, &PresetsController::NeedToTrackDeviceDetected, this,
            [this](bool found) { m_statistics->TrackDeviceDetected(found); });
    connect(presets, &PresetsController::OnDevicesTabClicked, this,
            [this](int tab) { m_statistics->TrackPresetsTabClicked(tab); });
    // The model takes the new preset first. The join state, the export manager and the listeners
    // of PresetConfigured come after it and so work with a model that is already up to date.
    connect(presets, &PresetsController::PresetConfigured, this,
            [this](const boost::intrusive_ptr<const Conf::IPreset>& preset) {
                m_model.UpdateGeneralPreset(preset);
                UpdateJoinState();
                ScrollItemsIfNeeded();
                m_exportManager.OnPresetChanged(preset);
                emit PresetConfigured();
            });
    connect(m_listModel, &MediaFileListModel::ItemChanged, this,
            [this](uint32_t uid, bool joinMode, bool isJoinItem) {
                m_statistics->TrackItemChanged(uid, joinMode, isJoinItem);
            });
    connect(m_listModel, &MediaFileListModel::JoinStateChanged, this, [this] { UpdateJoinState(); });
    connect(delegate, &DataItemDelegate::RemoveEffects, this,
            [this](uint32_t uid, std::set<std::string> effectIds) {
                emit RemoveEffectsRequested(uid, std::move(effectIds));
            });
    connect(delegate, &DataItemDelegate::NeedToTrackRemoveEffect, this,
            [this](const std::string& name) { m_statistics->TrackEffectRemoved(name); });
    connect(delegate, &DataItemDelegate::NeedToTrackEffectsClicked, this,
            [this] { m_statistics->TrackAppliedEffectsClicked(); });
    connect(m_listModel, &MediaFileListModel::NeedToTrackFolderAdded, this,
            [this](int count, bool subdir) { m_statistics->TrackFolderAdded(count, subdir); });
    // Only reports the click. The delegate is connected to the same signal near the end of the
    // constructor, so it acts after this report.
    connect(&m_mainForm, &MainForm::ApplyBitrateToAll, this,
            [this](unsigned int uid) { m_statistics->TrackAppliedBitrateToAll(uid); });
    connect(m_listModel, &MediaFileListModel::AppliedAudioToAll, this,
            [this] { m_statistics->TrackAppliedAudioToAll(); });
    connect(m_listModel, &MediaFileListModel::AppliedSubtitlesToAll, this,
            [this] { m_statistics->TrackAppliedSubtitlesToAll(); });
    // The window's own handler for this request was connected earlier and runs first; this one
    // only counts the event.
    connect(delegate, &DataItemDelegate::ItemQualityEditorRequested, this,
            [this](uint32_t uid, QWidget*) { m_statistics->TrackQualityEditorOpened(uid); });
    connect(m_listModel, &MediaFileListModel::AudiosIndexesChanged, this,
            [this](uint32_t uid) { emit NeedToUpdateItem(uid); });

    // The queue and the model refer to each other: the queue is created from the model and then
    // handed back to it, so the model exists without a queue up to this point.
    m_mediaInfoQueue = MediaInfoExtractorQueue::Create(m_model);
    m_model.SetMediaInfoExtractionQueue(m_mediaInfoQueue);

    m_mainForm.Initialize(storage);

    // The end of a batch.
    connect(&m_mainForm, &MainForm::AllTranscodingCompleted, this,
            &TranscoderMediator::OnAllTranscodingCompleted);
    connect(&m_mainForm, &MainForm::AllTranscodingAborted, this,
            &TranscoderMediator::OnAllTranscodingAborted);

    // Collects the id of each stored preset, but a codec only for those with video settings. A
    // preset without them is in presetIds and has no entry in videoCodecs, so a lookup there must
    // allow for a missing key. Without a storage both stay empty.
    std::vector<std::string> presetIds;
    std::map<std::string, std::string> videoCodecs;
    if (storage)
        for (const auto& preset : storage->GetPresets())
            if (preset) {
                presetIds.push_back(preset->GetId());
                if (preset->GetVideoSettings())
                    videoCodecs[preset->GetId()] = preset->GetVideoSettings()->codecId;
            }
    m_featuresManager =
        TranscoderFeaturesManager::Create(m_model, std::move(presetIds), std::move(videoCodecs));
    // The model gets a plain pointer while the mediator keeps ownership, so the destructor must
    // unregister the manager before deleting it.
    m_model.RegisterEventHandler(m_featuresManager.get());
    // The presets panel's badges first, through its handler's GUI-thread adapter; then the
    // mediator's own item capabilities.
    if (PresetsWidget* panel = m_mainForm.GetPresetsWidget()) {
        if (const auto acceleration = panel->GetAccelerationHandler()) {
            // The lists are set before the handler is registered, so its first report already has
            // lists to update.
            acceleration->SetUpdateList(panel->GetListsToUpdate());
            m_featuresManager->RegisterHandler(acceleration->GetFeaturesAdapter());
        }
    }
    m_featuresAdapter = std::make_unique<TranscoderFeaturesAdapter>(this);
    // The target captures the model alone, and the adapter is owned by the mediator. The
    // destructor takes the adapter out of the manager before either is destroyed.
    m_featuresAdapter->SetItemCapabilitiesTarget(
        [&model = m_model](unsigned int uid, TranscodingFeatures features, bool flag) {
            model.SetTranscodingFeaturesCapabilitiesForItem(uid, features, flag);
        });
    m_featuresManager->RegisterHandler(m_featuresAdapter.get());
    // Called once both handlers are registered. Placed earlier, it would run before they could
    // hear of the result.
    m_featuresManager->UpdateCapabilities();

    // OnSettingsChanged reads the same two settings with the same defaults. A setting added to one
    // place belongs in the other too, or it takes effect only at startup or only after a change.
    m_model.SetLosslessConversionEnabled(
        m_settings->ReadBool(Settings::losslessConversion, Settings::losslessConversionDefault));
    m_model.SetLowVolumeDetection(
        m_settings->ReadBool(Settings::detectLowVolume, Settings::detectLowVolumeDefault));

    m_destination = new DestinationDirectoryMediator(m_mainForm, this);
    connect(&m_mainForm, &MainForm::DestinationBrowseClicked, m_destination,
            &DestinationDirectoryMediator::OnDestinationBrowseClicked);
    connect(&m_mainForm, &MainForm::DestinationOpenClicked, m_destination,
            &DestinationDirectoryMediator::OnDestinationOpenClicked);

    // The watch folder is a single shared instance that can outlive this mediator, and it now
    // holds pointers to the window and the model. The destructor takes them back with a second
    // Initialize call.
    m_watchFolder->Initialize(&m_mainForm, &m_model, storage);
    // Directly: the service re-posts every event to its own thread itself.
    m_model.RegisterEventHandler(m_watchFolder);
    connect(m_watchFolder, &WatchFolder::WatchFolder::ConvertFile, &m_mainForm, &MainForm::AddFile);
    connect(m_watchFolder, &WatchFolder::WatchFolder::RemoveItemFromModel, this,
            &TranscoderMediator::RemoveItemFromModel);
    connect(m_watchFolder, &WatchFolder::WatchFolder::ShowTrayMessage, &m_mainForm,
            &MainForm::ShowTrayMessage);

    // Must come before the window asks for the exporter widgets on the next line.
    m_exportManager.Initialize();
    m_mainForm.InstallExportWidgets(m_exportManager.GetExporterWidgets());
    connect(&m_exportManager, &ExportManager::Exported, this,
            [this](const std::string& name, bool success, const std::map<std::string, std::string>& p) {
                OnExported(name, success, p);
            });

    // The PresetConfigured handler and the export manager are in place by now, so they can react
    // to the preset loaded here. The connection from PresetChanged to the player is made only
    // afterwards and does not see this load.
    m_presetsController->LoadLastUsedPreset();

    // Covers the widgets that exist now, the export widgets included because they were installed
    // above. Widgets created later get no filter. Each filter is a child of the widget it watches
    // and is deleted with it.
    for (QWidget* widget : m_mainForm.findChildren<QWidget*>())
        widget->installEventFilter(new WheelEventFilter(widget));
    // StrongFocus accepts focus by Tab and click but not by the wheel, so scrolling over a combo
    // box does not give it the keyboard focus.
    for (QComboBox* combo : m_mainForm.findChildren<QComboBox*>())
        combo->setFocusPolicy(Qt::StrongFocus);

    // Player, single-item jobs, join mode, and the list's bulk changes.
    if (auto* mediator = qobject_cast<Mediator*>(parent))
        connect(presets, &PresetsController::PresetChanged, mediator, &Mediator::UpdatePlayer);
    connect(&m_mainForm, &MainForm::PreviewClipRequested, this, &TranscoderMediator::MakePreviewClip);
    connect(&m_mainForm, &MainForm::LosslessSaveRequested, this, &TranscoderMediator::MakeLosslessSave);
    // Both abort signals lead to the same slot, which takes no hint of which kind of job was
    // meant.
    connect(&m_mainForm, &MainForm::PreviewClipAborted, this, &TranscoderMediator::AbortSingleItemJob);
    connect(&m_mainForm, &MainForm::LosslessSaveAborted, this, &TranscoderMediator::AbortSingleItemJob);
    connect(delegate, &DataItemDelegate::ExtractSubtitles, this, &TranscoderMediator::ExtractSubtitles);
    connect(this, &TranscoderMediator::StartExtractSubtitles, &m_mainForm,
            &MainForm::OnStartExtractSubtitles);
    // The list model was connected to JoinToggled earlier, so it has already switched its join
    // mode when the destination hears of it.
    connect(&m_mainForm, &MainForm::JoinToggled, m_destination, &DirectoryMediator::SetJoin);
    connect(&m_mainForm, &MainForm::ApplyBitrateToAll, delegate,
            &DataItemDelegate::ApplyBitrateToAllRequested);
    connect(&m_mainForm, &MainForm::FilesLoadingCanceled, this, &TranscoderMediator::OnFilesLoadingCanceled);
}

// Takes things down in the reverse sense of the constructor: first the transcoders stop, then
// signals and event handlers are cut, and only then is the feature manager destroyed. Swapping
// these steps could let a callback reach a member that is already gone.
TranscoderMediator::~TranscoderMediator()
{
    {
        // Cleared under the mutex, so code that takes the same lock finds either a live forwarder
        // or null, and not one that is being destroyed.
        const std::lock_guard<std::mutex> lock(m_startAnswers->mutex);
        m_startAnswers->forwarder = nullptr;
    }
    // No transcoder callback may run once the members below start going away.
    m_transcoder->Abort();
    m_singleItemTranscoder->Abort();

    m_statistics.reset();
    // Must precede RemoveAllItems below. Removing rows makes the list model emit signals, and the
    // handlers here would use m_statistics, which is already null.
    if (m_listModel)
        disconnect(m_listModel, nullptr, this, nullptr);
    // Unregistered before the list is emptied, so the watch folder does not take this cleanup for
    // items removed during normal work.
    m_model.UnregisterEventHandler(m_watchFolder);
    m_model.RemoveAllItems();
    // Drops the window and model pointers that the shared instance received in the constructor.
    m_watchFolder->Initialize(nullptr, nullptr);
    if (m_mediaInfoQueue)
        m_mediaInfoQueue->RemoveAll();
    if (m_featuresManager) {
        // Both handlers leave the manager first, then the manager leaves the model, and only then
        // is it deleted. The panel's handler is looked up again in the same way as in the
        // constructor, as no pointer to it was kept.
        m_featuresManager->UnregisterHandler(m_featuresAdapter.get());
        if (PresetsWidget* panel = m_mainForm.GetPresetsWidget())
            if (const auto acceleration = panel->GetAccelerationHandler())
                m_featuresManager->UnregisterHandler(acceleration->GetFeaturesAdapter());
        m_model.UnregisterEventHandler(m_featuresManager.get());
        m_featuresManager.reset();
    }
}

// Stores the mediator and connects it to the list; null only clears the stored pointer. Call it
// once per mediator, since a second call with the same one would make both connections twice and
// handle each signal twice.
void TranscoderMediator::SetEffectMediator(const std::shared_ptr<EffectMediator>& effectMediator)
{
    m_effectMediator = effectMediator;
    if (!m_effectMediator)
        return;
    // Connects a signal to a signal: the uid goes out again as NeedToUpdateItem, to which the item
    // delegate is already connected.
    connect(m_effectMediator.get(), &EffectMediator::SubtitlesIndexChanged, this,
            &TranscoderMediator::NeedToUpdateItem);
    connect(m_effectMediator.get(), &EffectMediator::ApplyEffectToAll, m_listModel,
            &MediaFileListModel::ApplyEffectToAllItems);
}

void TranscoderMediator::UpdateDestinationList()
{
    // The constructor creates m_destination only after the main window is initialized, so a call
    // made while it is still null is skipped.
    if (m_destination)
        m_destination->SetDirectoriesList();
}

void TranscoderMediator::SetPresetsCapabilities(std::map<std::string, TranscodingFeatures>)
{
    // Preset capabilities reach the presets panel through its own acceleration handler.
}

void TranscoderMediator::SetItemCapabilities(unsigned int uid, TranscodingFeatures features, bool flag)
{
    // A result can refer to an item that has since left the list. A uid without a state is dropped
    // here instead of being passed to the model.
    if (m_model.GetItemState(uid))
        m_model.SetTranscodingFeaturesCapabilitiesForItem(uid, features, flag);
}

// Applies changed settings without a restart. The feature manager rereads its own settings, while
// the two model switches are read here and pushed in.
void TranscoderMediator::OnSettingsChanged()
{
    if (m_featuresManager)
        m_featuresManager->RereadSettings();
    m_model.SetLosslessConversionEnabled(
        m_settings->ReadBool(Settings::losslessConversion, Settings::losslessConversionDefault));
    m_model.SetLowVolumeDetection(
        m_settings->ReadBool(Settings::detectLowVolume, Settings::detectLowVolumeDefault));
}

bool TranscoderMediator::IsWatchFolderMode() const
{
    return m_watchFolder && m_watchFolder->IsEnabled();
}

// Builds the message in two stages. The escaped address goes in twice, as the link's target and as
// its visible text, while "%1" stays open for the style until the last line. Without a
// customization the address is empty and the text is still returned.
QString TranscoderMediator::StartFailureText() const
{
    std::string support;
    if (const auto customization = Mediators::Customization())
        support = customization->GetSupportEmailAddress();
    const QString address = QString::fromStdString(support).toHtmlEscaped();
    const QString link = "<a href='mailto:" + address + "' style=\"%1\">" + address + "</a>";
    const QString text =
        tr("Could not start conversion: unknown error occured. Contact ") + link + tr(", please.");
    // The style comes from a property of the application object. If there is no application or the
    // property is not set, "%1" is replaced by an empty style.
    const QString style = qApp ? qApp->property("linkStyle").toString() : QString();
    return text.arg(style);
}

void TranscoderMediator::ShowErrorBox(const QString& text) const
{
    m_mainForm.ShowErrorBox(QString(), text);
}

void TranscoderMediator::RevealFiles(const PathList& paths) const
{
    for (const ioPath& file : Core::FirstFileInEachFolder(paths))
        Util::RevealOrReport(QString::fromStdString(file.utf8()));
}

void TranscoderMediator::KickSelectionStatusTimer()
{
    m_mainForm.KickSelectionStatusTimer();
}

// Merges bursts of changes into one update. If ten rows change in one pass, the first call starts
// a zero timer and the other nine return at the flag, so the window is told once, after control is
// back in the event loop. The flag has no lock, so call this on the mediator's thread only.
void TranscoderMediator::UpdateJoinState()
{
    if (m_joinStateQueued)
        return;
    m_joinStateQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so a change caused by the update itself can queue another
        // pass instead of being lost. The timer is bound to this object and does not fire after
        // its destruction.
        m_joinStateQueued = false;
        m_mainForm.OnUpdateJoinState(m_listModel->IsJoinPossible(), m_listModel->IsLosslessJoinPossible());
    });
}

void TranscoderMediator::SetCurrentItemUid(uint32_t uid)
{
    // Only stores the uid and emits nothing. A caller that wants others to know must emit
    // CurrentItemChanged itself, as the ItemSelected handler does.
    m_mainForm.m_currentItemUid = uid;
}

} // namespace Velmora
