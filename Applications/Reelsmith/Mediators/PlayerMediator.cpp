/*
 * Ties the list's current item to one window that serves both as player and as effect editor. List
 * and menu events name an item by uid; WithCopy asks for a copy of it, and the callback hands that
 * copy to the effect mediator and the playback controller. Three members carry the state between
 * these steps: m_currentItemUid says which item is wanted, m_copy holds the copy that has arrived,
 * and m_copyRequest lets late answers be recognised and dropped. View modes are set on the
 * controller before the rebuild signal is sent. Snapshots run one at a time on a worker thread and
 * report back through a queued call.
 */
#include "PlayerMediator.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/Snapshot.h"
#include "Applications/Reelsmith/Player/ControlPanelLogic.h"
#include "Applications/Reelsmith/Player/EffectController.h"
#include "Applications/Reelsmith/Player/PlaybackEngine.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Player/PlayerWidget.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"

#include "BaseFacets/ThreadName.h"
#include "FramePainterPanels/VideoPlaybackOpenglWindow.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/DialogService.h"
#include "LoomToolbox/FileSystem.h"
#include "MediaEngine/JobControl.h"
#include "ShortcutSteward/HotkeyManager.h"
#include "TranscodeBase/PlayerSettingsKeys.h"
#include "TranscodeBase/Settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QToolButton>

#include <boost/exception/diagnostic_information.hpp>
#include <glog/logging.h>

namespace Velmora {

namespace {

// The context name is part of the lookup key, so translations have to be filed under it. Qt
// returns the source text when it finds none.
QString Tr(const char* text)
{
    return QCoreApplication::translate("PlayerMediator", text);
}

// The item being edited (the effect controller's working copy) before the played copy.
class PreviewSource : public IDataItemSource
{
public:
    PreviewSource(const EffectController& effects, const DataItemPtr& played)
        : m_effects(effects)
        , m_played(played)
    {
    }
    // A uid that belongs to neither copy gives null: with item 5 played and nothing edited, asking
    // for 7 finds nothing.
    DataItemPtr GetItemByUid(unsigned int uid) const override
    {
        if (DataItemPtr copy = m_effects.GetItemByUid(uid))
            return copy;
        return m_played && m_played->GetUid() == uid ? m_played : nullptr;
    }

private:
    const EffectController& m_effects;
    // Refers to the mediator's own pointer, not to the item, so each new copy stored in m_copy is
    // seen here at once. The mediator's member must therefore outlive this object.
    const DataItemPtr& m_played;
};

} // namespace

// m_player is fetched through m_effectMediator, so that member has to be initialised first. C++
// follows the order of declaration in the class, not the order of this list.
PlayerMediator::PlayerMediator(MainForm& mainForm, IItemAccess& source,
                               const std::shared_ptr<App::HotkeyManager>& hotkeys,
                               std::unique_ptr<IPlaybackEngine> engine, PlayerController::ViewBuilder views,
                               bool withoutWindow)
    : m_mainForm(mainForm)
    , m_effectMediator(std::make_shared<EffectMediator>(source))
    , m_player(m_effectMediator->GetEffectController()->GetPlayerWidget())
    , m_settings(Mediators::ApplicationSettings())
    , m_source(source)
    , m_hotkeys(hotkeys)
{
    PlayerControlPanel* panel = m_player->GetPlayerPlaybackControlPanelFromPlayer();
    connect(&m_mainForm, &MainForm::WidgetModelItemAboutToRemove, this, &PlayerMediator::OnItemAboutToRemove);
    connect(&m_mainForm, &MainForm::BlockInterfaceSignal, this, &PlayerMediator::OnBlockInterface);
    connect(panel, &PlayerControlPanel::PlayerViewModeChanged, this,
            &PlayerMediator::OnPlayerViewModeChanged);
    connect(&m_mainForm, &MainForm::ItemPlayPauseAction, this, &PlayerMediator::OnItemPlayPauseAction);
    connect(&m_mainForm, &MainForm::ShowPlayer, this, &PlayerMediator::OnShowPlayer);
    connect(&m_mainForm, &MainForm::ShowEditor, this, &PlayerMediator::OnShowEditor);
    connect(&m_mainForm, &MainForm::OpenAudioEditor, this, &PlayerMediator::OnOpenAudioEditor);

    // Built before the controller, which receives a reference to it and looks items up by uid
    // through it.
    m_previewSource = std::make_unique<PreviewSource>(*m_effectMediator->GetEffectController(), m_copy);
    m_controller = std::make_shared<PlayerController>(*m_previewSource, std::move(engine), std::move(views));
    m_controller->SetPlayerStackedWidget(m_player->GetPlayerStackedWidgetFromPlayer());
    m_controller->SetPlaybackControlPanel(panel);

    connect(panel->GetSnapshotButton(), &QToolButton::clicked, this, &PlayerMediator::OnSaveSnapshot);
    connect(panel, &PlayerControlPanel::OpenEditorClicked, this, &PlayerMediator::OnOpenEditorClicked);

    m_controller->Initialize(withoutWindow);
    if (m_hotkeys) {
        // The playback window is asked for after Initialize and may be null, for instance when the
        // mediator is set up without a window; the other filters are installed all the same.
        if (QWindow* window = m_controller->GetPlaybackWindow())
            window->installEventFilter(m_hotkeys.get());
        m_player->installEventFilter(m_hotkeys.get());
        m_effectMediator->GetEffectController()->installEventFilter(m_hotkeys.get());
        m_hotkeys->InitHotkeysFromQWidget(panel);
        m_exitFullScreen = new App::HotkeyListener(this);
        m_hotkeys->RegisterHotkey("ExitFullscreen", m_exitFullScreen, Tr("Exit fullscreen"));
        // Esc stays registered in windowed mode too; OnGoWindowed ignores it unless the player is
        // in full screen.
        m_hotkeys->SetHotkey("ExitFullscreen", QKeySequence("Esc"));
        connect(m_exitFullScreen, &App::HotkeyListener::triggered, this, &PlayerMediator::OnGoWindowed);
    }

    PlayerController* controller = m_controller.get();
    connect(&m_mainForm, &MainForm::PausePlayback, controller, &PlayerController::PausePlayback);
    connect(&m_mainForm, &MainForm::StartPlayback, controller, &PlayerController::StartPlayback);
    connect(controller, &PlayerController::FullscreenStateChanged, this,
            &PlayerMediator::OnToggleFullScreenMode);
    connect(controller, &PlayerController::PlayingFileChanged, this, &PlayerMediator::OnPlayingFileChanged);
    connect(controller, &PlayerController::FullscreenInactivityTimerElapsed, this,
            [this] { emit m_player->PlayerVisibleViewMode(PVM_BOTH, false); });
    connect(controller, &PlayerController::UserActivity, this,
            [this] { emit m_player->PlayerVisibleViewMode(PVM_BOTH, true); });
    // The three error signals share one handler, and the enum value picks the message the user
    // sees.
    connect(controller, &PlayerController::InputFileIOError, this,
            [this] { OnPlaybackFailed(PlaybackFailure::Unreadable); });
    connect(controller, &PlayerController::InputReplaced, this,
            [this] { OnPlaybackFailed(PlaybackFailure::Replaced); });
    connect(controller, &PlayerController::PlaybackError, this,
            [this] { OnPlaybackFailed(PlaybackFailure::Unplayable); });
    EffectMediator* effects = m_effectMediator.get();
    EffectController* effectController = effects->GetEffectController().get();
    connect(effects, &EffectMediator::TranscodingRangeChanged, controller,
            &PlayerController::changeTranscodingRange);
    connect(effects, &EffectMediator::PausePlayback, controller, &PlayerController::PausePlayback);
    connect(effects, &EffectMediator::NeedRebuildNet, controller, &PlayerController::OnNeedRebuildNet);
    // The controller is the receiver as well as the captured pointer, so the connection ends with
    // it and the lambda never runs on a deleted controller. The applied flag is dropped here.
    connect(effects, &EffectMediator::VisibleChangesApplied, controller,
            [controller](uint32_t uid, bool) { controller->OnVisibleEffectChange(uid); });
    connect(effects, &EffectMediator::EffectActivated, controller, &PlayerController::OnEffectPageActivated);
    connect(effects, &EffectMediator::ShowCutMarkers, m_player, &PlayerWidget::ShowCutMarkers);
    connect(effects, &EffectMediator::HideCutMarkers, m_player, &PlayerWidget::HideCutMarkers);
    connect(effects, &EffectMediator::DoneClicked, m_player, &QWidget::close);
    connect(effectController, &EffectController::ResetActiveChanged, this,
            &PlayerMediator::OnResetActiveChanged);
    connect(effects, &EffectMediator::ItemChanged, this, &PlayerMediator::OnEffectItemChanged);
    // Queued, so the view mode is chosen from the event loop after the emitter has returned; the
    // controller's page handler connected above has run by then. When two pages are activated in
    // quick succession, both calls run in order and the last one decides.
    connect(effects, &EffectMediator::EffectActivated, this, &PlayerMediator::OnEffectActivatedViewMode,
            Qt::QueuedConnection);
    connect(controller, &PlayerController::RequestEffectSettings, effects,
            &EffectMediator::ResendActiveEffectSettings);

    connect(m_player, &PlayerWidget::PlayerCloseRequest, controller, &PlayerController::PausePlayback);
    connect(m_player, &PlayerWidget::PlayerCloseRequest, panel, &PlayerControlPanel::OnClosePlayer);
    // OnToggleFullScreenMode ignores a hidden player, so full screen is left here, while the close
    // request is handled, and not after the window has gone.
    connect(m_player, &PlayerWidget::PlayerCloseRequest, this, [this] {
        if (m_fullScreen)
            OnToggleFullScreenMode(false);
    });
    // A requested switch needs both calls: the first rebuilds the picture, the second updates the
    // title and stores the mode in the settings. The effect handlers further down call only the
    // first, so the modes they choose are not stored.
    connect(m_player, &PlayerWidget::PlayerChangeViewModeRequest, this, [this](PlayerViewMode mode) {
        OnChangedPlayerViewMode(mode);
        OnPlayerViewModeChanged(mode);
    });
    WireEffectOverlay();

    m_mainForm.SetWindowAvailable(MainForm::DeferredWindow::Player, true);
}

// The worker is stopped and joined first. A result it had already queued finds its QPointer null
// later and is ignored. The playback controller goes before the effect mediator because it reads
// items through m_previewSource, which refers to the effect controller.
PlayerMediator::~PlayerMediator()
{
    if (m_snapshotControl)
        m_snapshotControl->Stop(); // the worker leaves its read at once
    JoinSnapshot();
    m_controller.reset();
    m_player = nullptr;
    m_effectMediator.reset();
}

// ---- the list's current item ----------------------------------------------------------------

void PlayerMediator::WithCopy(uint32_t uid, std::function<void(const DataItemPtr&)> then)
{
    // Each call takes a new number, and the callback compares it with the latest. If calls 4 and 5
    // follow each other, the answer to 4 finds 5 in m_copyRequest and is dropped: m_copy stays as
    // it was and the continuation is not run. Callers get no notice of a dropped answer.
    const uint64_t request = ++m_copyRequest;
    DeliverCopy(m_source, uid, this, [this, uid, request, then = std::move(then)](DataItemPtr copy) {
        if (request != m_copyRequest || !copy || !m_source.GetItemState(uid))
            return; // asked for again since, or no longer listed
        m_copy = copy;
        if (then)
            then(m_copy);
    });
}

void PlayerMediator::OnCurrentItemChanged(uint32_t itemUid)
{
    // Uid 0 and a uid that is no longer listed are treated alike: playback stops and the player is
    // emptied.
    const ItemStatePtr state = itemUid ? m_source.GetItemState(itemUid) : nullptr;
    if (!state) {
        m_controller->StopPlayback();
        PlayerRemoveFile();
        return;
    }
    // An item still being analysed does not become current yet, and the previous one stays.
    // OnItemChange calls this method again when the row changes, and the item is accepted once its
    // status has moved on.
    if (state->status == DIS_ANALYSING || itemUid == m_currentItemUid)
        return;
    // Set before the copy has arrived, so a repeated notice for the same uid returns above instead
    // of asking for a second copy.
    m_currentItemUid = itemUid;
    m_controller->StopPlayback();
    WithCopy(itemUid, [this](const DataItemPtr& copy) {
        if (copy->GetUid() == m_currentItemUid)
            m_effectMediator->GetEffectController()->SetCurrentCopy(copy);
    });
}

void PlayerMediator::OnItemClicked(uint32_t itemUid)
{
    // A click on the item that is already current ends at the uid check and leaves playback
    // untouched.
    OnCurrentItemChanged(itemUid);
}

void PlayerMediator::OnItemChange(uint32_t itemUid)
{
    // Only a change of the list's current row can make its item current (once it is analysed).
    // Any other row's change leaves the current item alone: while a long list is analysed every
    // row changes, and each one made its item current (away from the list's current row),
    // stopped the player and had the effect controller copy it.
    if (!m_player->isVisible() && itemUid == m_mainForm.m_currentItemUid && itemUid != m_currentItemUid) {
        OnCurrentItemChanged(itemUid);
        return;
    }
    if (itemUid != m_currentItemUid || !m_copy || m_copy->GetUid() != itemUid)
        return;
    // The played copy follows the list's item; a request on its way is left to bring it.
    const uint64_t pending = m_copyRequest;
    // Does not use WithCopy, because raising the counter would cancel a request on its way
    // together with its continuation. The number is only compared: if a WithCopy call comes in
    // between, this answer is the one that gets dropped.
    DeliverCopy(m_source, itemUid, this, [this, itemUid, pending](DataItemPtr copy) {
        if (pending == m_copyRequest && copy && itemUid == m_currentItemUid && m_source.GetItemState(itemUid))
            m_copy = copy;
    });
}

void PlayerMediator::OnItemAboutToRemove(uint32_t itemUid)
{
    // Done even when the player is hidden, since a copy may be on its way then too.
    // m_currentItemUid keeps the removed uid here; WithCopy drops answers for items the source no
    // longer lists.
    if (itemUid == m_currentItemUid)
        ForgetRequests();
    if (itemUid == m_currentItemUid && m_player->isVisible()) {
        // The shown file leaves the list: nothing is left to play.
        m_player->close();
    }
}

void PlayerMediator::OnPresetConfigured()
{
    if (!m_currentItemUid)
        return;
    // The controller is given only the uid, and its item source asks the effect controller first.
    // The fresh copy must therefore be set there before the preset change is announced, or the old
    // preset could be read.
    WithCopy(m_currentItemUid, [this](const DataItemPtr& copy) {
        m_effectMediator->GetEffectController()->SetCurrentCopy(copy);
        m_controller->OnPresetChangedForItem(copy->GetUid());
    });
}

// Everything that can resolve the uid is updated before SetFileForPlayback, which passes on the
// uid alone. The copy must not be null; it may be m_copy itself, as WithCopy hands that over, and
// the assignment is then harmless.
void PlayerMediator::PlayerSetDataItem(const DataItemPtr& copy)
{
    m_currentItemUid = copy->GetUid();
    m_copy = copy;
    m_player->GetPlayerPlaybackControlPanelFromPlayer()->UncheckCutMarkers();
    m_effectMediator->SetPlayingItem(copy);
    m_controller->SetFileForPlayback(m_currentItemUid);
}

// Uid 0 stands for "no item" throughout this class. The effect side is told so before the
// controller is cleared.
void PlayerMediator::PlayerRemoveFile()
{
    ForgetRequests();
    m_copy.reset();
    m_effectMediator->SetPlayingItemUid(0);
    m_controller->Clear();
    m_currentItemUid = 0;
}

void PlayerMediator::PlayerPlay()
{
    m_controller->StartPlayback();
}
void PlayerMediator::PlayerPause()
{
    m_controller->PausePlayback();
}
void PlayerMediator::PlayerStop()
{
    m_controller->StopPlayback();
}

void PlayerMediator::Update()
{
    if (m_currentItemUid)
        m_controller->UpdateFileForPlayback(m_currentItemUid, true);
}

void PlayerMediator::UpdatePlayerWindowTitle()
{
    m_player->setWindowTitle(m_title);
}

// ---- showing the player ---------------------------------------------------------------------

bool PlayerMediator::CheckFileAvailable(const std::shared_ptr<DataItem>& item)
{
    // A DVD item passes without its path being looked up. For other items a missing file brings up
    // an alert, and after the user has closed it the item is reported for removal from the list.
    // Callers must stop on false.
    if (item->IsDVD())
        return true;
    const std::string& path = item->GetInputPath();
    if (QFileInfo::exists(QString::fromStdString(path)))
        return true;
    LOG(ERROR) << "The file: " << path
               << " of added item has been deleted or removed. Remove the item, uid: " << item->GetUid()
               << "\n";
    Util::AlertBox::Exec(Util::AlertBox::Error, Tr("File access error"),
                         Tr("The file has been moved or deleted"), QMessageBox::Ok, nullptr,
                         Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    emit RemoveItemFromModel(item->GetUid());
    return false;
}

void PlayerMediator::OnShowPlayer()
{
    if (!m_currentItemUid || !m_controller)
        return;
    // A fresh copy is requested instead of using m_copy, so changes made to the list's item in the
    // meantime are included. Nothing is shown until it arrives.
    WithCopy(m_currentItemUid, [this](const DataItemPtr& copy) { ShowPlayer(copy); });
}

void PlayerMediator::ShowPlayer(const DataItemPtr& copy)
{
    if (!CheckFileAvailable(copy))
        return;
    // Input mode is set and the effect panel deactivated before the file is loaded, so the player
    // does not start with the settings of an editor page used earlier.
    m_controller->SetPlayerViewMode(PVM_INPUT);
    m_controller->OnEffectPanelDeactivated();
    PlayerSetDataItem(copy);
    m_player->GetPlayerPlaybackControlPanelFromPlayer()->SwitchControlIndex(
        PlayerControlPanel::EditButtonPage);
    m_controller->EnablePlayback();
    m_controller->StartPlayback();
    emit NeedToTrackShowPlayer(false);
    m_player->ShowPlayerWindow(PS_PLAYER);
    // The window is shared with the editor, where the trim and stabilizer pages disable one of the
    // two modes; both are made available again here.
    emit m_player->PlayerEnabledViewMode(PVM_BOTH, true);
    emit m_player->PlayerCheckedViewMode(PVM_INPUT);
    UpdatePlayerWindowTitle();
}

void PlayerMediator::OnShowEditor()
{
    if (!m_currentItemUid || !m_controller)
        return;
    WithCopy(m_currentItemUid, [this](const DataItemPtr& copy) { ShowEditor(copy); });
}

// Unlike the player, the editor opens paused. The first effect page is activated after
// PlayerSetDataItem because the choice is read from m_copy. The view mode set here is provisional:
// the page's queued handler may replace it.
void PlayerMediator::ShowEditor(const DataItemPtr& copy)
{
    if (!CheckFileAvailable(copy))
        return;
    m_controller->SetPlayerViewMode(PVM_OUTPUT);
    PlayerSetDataItem(copy);
    m_player->GetPlayerPlaybackControlPanelFromPlayer()->SwitchToOutputMode();
    m_controller->EnablePlayback();
    m_controller->PausePlayback();
    ActivateInitialEffect();
    emit NeedToTrackShowPlayer(true);
    m_player->ShowPlayerWindow(PS_EDITOR);
    UpdatePlayerWindowTitle();
}

void PlayerMediator::OnOpenAudioEditor()
{
    if (!m_currentItemUid || !m_controller || !m_source.GetItemState(m_currentItemUid))
        return;
    // The copy the editor asks for next comes after this change.
    m_source.UpdateItem(m_currentItemUid,
                        [](DataItem& item) { item.SetInitialEffectId(GUI_EFFECT_ADJUST_AUDIO); }, {});
    // The start page was written to the list's item, not to m_copy, so it reaches the editor with
    // the next copy. If the item has no sound, InitialEffectFor rejects that page and picks
    // another.
    m_effectMediator->GetEffectController()->SetNormalizeVolumeMode();
    OnShowEditor();
}

// Keeps the page stored in the item if the item can use it, otherwise falls back to a default; an
// empty id means no choice. With the stabilizer stored and a "gif" preset, the id is cleared and
// an ordinary video opens on trim.
GUIEffectId PlayerMediator::InitialEffectFor(const DataItem& item)
{
    const DataItem::EffectsAvailability a = item.GetEffectsAvailabilitySettings();
    const bool hasVideo = a.hasVideo, hasAudio = a.hasAudio, picturePreset = a.picturePreset,
               isImage = a.image;
    const bool gif = item.GetTrimmedPreset().GetExtension() == "gif";
    GUIEffectId id = item.GetInitialEffectId();
    const bool videoPage = id == GUI_EFFECT_ROTATE || id == GUI_EFFECT_ADJUST_COLORS
        || id == GUI_EFFECT_STABILIZER || id == GUI_EFFECT_SUBTITLES || id == GUI_EFFECT_CAPTIONS
        || id == GUI_EFFECT_WATERMARK || id == GUI_EFFECT_CROP || id == GUI_EFFECT_EFFECTS;
    // The stabilizer is tested twice: as a video page it needs video, and it is also refused for
    // pictures and gif output.
    if ((videoPage && !hasVideo) || (id == GUI_EFFECT_ADJUST_AUDIO && !hasAudio)
        || (id == GUI_EFFECT_TRIM && picturePreset)
        || (id == GUI_EFFECT_STABILIZER && (picturePreset || isImage || gif)))
        id.clear();
    if (!id.empty())
        return id;
    // Sound alone is enough for trimming, so an audio file with the rotate page stored ends up
    // here. A still image with no stored page goes on to rotate.
    if (!picturePreset && !isImage && (hasVideo || hasAudio))
        return GUI_EFFECT_TRIM;
    if (hasVideo)
        return GUI_EFFECT_ROTATE;
    // Last resort, also reached by an item with neither video nor sound.
    return GUI_EFFECT_ADJUST_AUDIO;
}

void PlayerMediator::ActivateInitialEffect()
{
    // If the played copy belongs to another item, no page is activated.
    if (m_copy && m_copy->GetUid() == m_currentItemUid)
        m_effectMediator->ActivateEffect(InitialEffectFor(*m_copy));
}

void PlayerMediator::OnOpenEditorClicked()
{
    // Player and editor are the same window, so it is closed in its first role and shown again in
    // the second once the copy has arrived.
    m_player->close();
    OnShowEditor();
}

void PlayerMediator::OnItemPlayPauseAction(uint32_t itemUid)
{
    if (!m_source.GetItemState(itemUid))
        return;
    // Another item, or one whose copy has not arrived yet, is loaded first and then started.
    // Pressing again while waiting comes back here and replaces the request, so playback starts
    // once and is not toggled to pause.
    if (m_currentItemUid != itemUid || !m_copy || m_copy->GetUid() != itemUid) {
        m_currentItemUid = itemUid;
        m_controller->StopPlayback();
        WithCopy(itemUid, [this](const DataItemPtr& copy) {
            PlayerSetDataItem(copy);
            m_controller->StartPlayback();
        });
        return;
    }
    if (m_controller->GetStatus() == PlayerController::Playing)
        m_controller->PausePlayback();
    else
        m_controller->StartPlayback();
}

void PlayerMediator::OnPlayingFileChanged(const std::string& title, bool hasVideo)
{
    // Kept in a member so that the title can be applied again later, such as after a change of
    // locale.
    m_title = QString::fromStdString(title);
    m_player->GetPlayerPlaybackControlPanelFromPlayer()->GetSnapshotButton()->setEnabled(hasVideo);
    UpdatePlayerWindowTitle();
}

void PlayerMediator::OnBlockInterface(bool block)
{
    // Only blocking has an effect. Unblocking does not bring the removed file back; an item has to
    // be chosen again.
    if (!block)
        return;
    m_controller->StopPlayback();
    PlayerRemoveFile();
}

void PlayerMediator::OnPlaybackFailed(PlaybackFailure failure)
{
    const DataItemPtr item = m_copy && m_copy->GetUid() == m_currentItemUid ? m_copy : nullptr;
    // CheckFileAvailable shows its own alert for a missing file, so the method returns without a
    // second one. If the copy does not match the current uid, this test is skipped and the general
    // message is shown.
    if (item && !CheckFileAvailable(item)) {
        m_player->close();
        return;
    }
    const QString why = failure == PlaybackFailure::Replaced
        ? Tr("The file was replaced since it was added: add it again.")
        : failure == PlaybackFailure::Unreadable ? Tr("The file cannot be read.")
                                                 : Tr("The file cannot be played.");
    // A hidden player is not used as the parent; the box then has none.
    Util::AlertBox::Exec(Util::AlertBox::Error, Tr("Playback error"), why, QMessageBox::Ok,
                         m_player->isVisible() ? m_player : nullptr);
}

// ---- view modes and full screen -------------------------------------------------------------

void PlayerMediator::OnPlayerViewModeChanged(const Velmora::PlayerViewMode& mode)
{
    m_controller->SetPlayerViewMode(mode);
    UpdatePlayerWindowTitle();
    // Stored as a number, so renumbering PlayerViewMode would change the meaning of settings
    // already saved.
    m_settings.Write(Settings::playerViewMode, int(mode));
}

void PlayerMediator::OnResetActiveChanged(bool state)
{
    // Only the change to inactive matters here: with no changes left to reset, the view returns to
    // the input, or stays on the output in lossless mode.
    if (state)
        return;
    const PlayerViewMode mode =
        m_effectMediator->GetEffectController()->IsLosslessMode() ? PVM_OUTPUT : PVM_INPUT;
    emit m_player->PlayerCheckedViewMode(mode);
    OnChangedPlayerViewMode(mode);
}

void PlayerMediator::OnEffectItemChanged()
{
    const GUIEffectId active = m_effectMediator->GetEffectController()->GetActivatedEditorId();
    // The stabilizer page keeps its mode. Elsewhere an edit switches to the output so that its
    // result can be seen, except for crop, which is edited on the input picture.
    if (active == GUI_EFFECT_STABILIZER)
        return;
    const PlayerViewMode mode = active == GUI_EFFECT_CROP ? PVM_INPUT : PVM_OUTPUT;
    // Avoids a rebuild for each further edit once the right mode is set.
    if (mode == m_controller->GetPlayerViewMode())
        return;
    emit m_player->PlayerCheckedViewMode(mode);
    OnChangedPlayerViewMode(mode);
}

void PlayerMediator::OnEffectActivatedViewMode(const GUIEffectId& id)
{
    // The mode is set before the rebuild signal, which leads back to the same controller, so the
    // rebuild already uses the new mode.
    const auto setMode = [this](PlayerViewMode mode, bool inputEnabled, bool outputEnabled) {
        emit m_player->PlayerEnabledViewMode(PVM_INPUT, inputEnabled);
        emit m_player->PlayerEnabledViewMode(PVM_OUTPUT, outputEnabled);
        emit m_player->PlayerCheckedViewMode(mode);
        m_controller->SetPlayerViewMode(mode);
        emit m_effectMediator->NeedRebuildNet();
    };
    if (id == GUI_EFFECT_TRIM) {
        setMode(PVM_OUTPUT, false, true);
    } else if (id == GUI_EFFECT_STABILIZER) {
        setMode(PVM_INPUT, true, false);
    } else if (id == GUI_EFFECT_CROP) {
        setMode(PVM_INPUT, true, true);
    } else {
        emit m_player->PlayerEnabledViewMode(PVM_BOTH, true);
        // These pages allow both modes and start on the output only if their effect is already
        // applied to the item; otherwise the untouched input is shown.
        const PlayerViewMode mode =
            m_effectMediator->GetEffectController()->IsAppliedEffect(id) ? PVM_OUTPUT : PVM_INPUT;
        emit m_player->PlayerCheckedViewMode(mode);
        OnChangedPlayerViewMode(mode);
    }
}

void PlayerMediator::OnApplyDialogShown(bool, bool) {}

void PlayerMediator::OnChangedPlayerViewMode(PlayerViewMode mode)
{
    if (mode == PVM_NONE)
        LOG(WARNING) << "Not valid PlayerViewMode";
    m_controller->SetPlayerViewMode(mode);
    emit m_effectMediator->NeedRebuildNet();
}

void PlayerMediator::OnToggleFullScreenMode(bool state)
{
    // Repeated notices of the same state stop here, so window and controller are not toggled
    // twice.
    if (!m_player->isVisible() || state == m_fullScreen)
        return;
    m_player->ToggleFullScreen(state);
    m_controller->ToggleFullScreen(state);
    m_fullScreen = state;
    if (!state)
        emit m_player->PlayerVisibleViewMode(PVM_BOTH, true); // hidden while the strip was
}

void PlayerMediator::OnGoWindowed()
{
    if (m_fullScreen)
        OnToggleFullScreenMode(false);
}

void PlayerMediator::OnGoFullscreen()
{
    if (!m_fullScreen)
        OnToggleFullScreenMode(true);
}

// ---- snapshots ------------------------------------------------------------------------------

void PlayerMediator::OnSaveSnapshot()
{
    const ItemStatePtr item = m_currentItemUid ? m_source.GetItemState(m_currentItemUid) : nullptr;
    // One snapshot at a time: a further click while one is being saved is ignored.
    if (!item || IsSavingSnapshot())
        return;
    try {
        const QString input = QString::fromStdString(item->inputPath);
        // baseName stops at the first dot, so "clip.final.mp4" proposes a name built on "clip".
        const QString baseName = QFileInfo(input).baseName();
        // Read before the file dialog opens, so the picture is the one shown at the click even if
        // playback moves on while the user picks a name.
        const avTime time = m_player->GetPlayerPlaybackControlPanelFromPlayer()->m_currentProgressTime;
        const QString format =
            m_settings.ReadQString(Settings::snapshotFormat, Settings::snapshotFormatDefault);
        const QString filter = Snapshot::GetExtFilter(format);
        const QString library = Util::GetVelmoraLibraryPath(
            m_settings.ReadQString(Settings::velmoraLibrary, Settings::velmoraLibraryDefault));
        QString folder = m_settings.ReadQString(Settings::snapshotDestinationPath, library);
        // If the remembered folder has gone, the library folder takes its place and is created
        // when needed.
        if (!QDir(folder).exists()) {
            folder = library;
            QDir().mkpath(folder);
        }
        const QString proposal = Snapshot::ProposeFileName(folder, baseName, format);
        const QString caption = Tr("Save Snapshot");
        const QString chosen = Util::AskSaveFile(m_player, caption, proposal, filter);
        if (chosen.isEmpty())
            return;
        const QFileInfo info(chosen);
        // Folder and format are remembered as soon as a name is chosen, whether or not the
        // snapshot succeeds. A name such as "shot.v2.PNG" stores "png"; one without a suffix
        // leaves the stored format alone.
        m_settings.Write(Settings::snapshotDestinationPath, info.absolutePath());
        if (!info.suffix().isEmpty())
            m_settings.Write(Settings::snapshotFormat, info.suffix().toLower());
        JoinSnapshot(); // the last one handed its result over long ago
        // Each snapshot gets its own control, shared with the worker, so stopping one cannot
        // affect a later one.
        m_snapshotControl = std::make_shared<Media::JobControl>();
        m_snapshotDone = false;
        m_player->GetPlayerPlaybackControlPanelFromPlayer()->GetSnapshotButton()->setEnabled(false);
        m_player->setCursor(Qt::BusyCursor);
        // The worker only carries this pointer along; it is tested and used on the GUI thread. The
        // worker otherwise uses captured copies and touches no members.
        QPointer<PlayerMediator> self(this);
        auto control = m_snapshotControl;
        // Asked for by the user, who waits for it: normal priority, as the GUI thread (lowered,
        // a 4K picture took ten times as long on a busy machine).
        const Media::ExpectedInput expected = item->inputToRead;
        m_snapshotThread = Core::WorkThread("snapshot", [self, control, input, time, chosen, expected] {
            QString error;
            try {
                error = Snapshot::SaveSnapshot(input, time, chosen, control.get(), expected);
            } catch (const std::exception& e) {
                LOG(ERROR) << "The snapshot failed: " << e.what();
                error = Tr("The snapshot could not be made.");
            }
            // Once stopped, the worker posts nothing: the destructor is waiting for it and nobody
            // is left to take the result.
            if (control->IsStopped())
                return;
            // Posted to the application object, which lives on the GUI thread, so the call can be
            // delivered even if the mediator has been destroyed meanwhile.
            QMetaObject::invokeMethod(
                qApp,
                [self, chosen, error] {
                    if (self)
                        self->OnSnapshotSaved(chosen, error);
                },
                Qt::QueuedConnection);
        });
    } catch (const std::exception& e) {
        // Covers the preparation up to the start of the thread. The worker needs its own handler,
        // since an exception cannot pass from one thread to another.
        LOG(ERROR) << "The snapshot failed: " << boost::diagnostic_information(e);
        Util::AlertBox::Exec(Util::AlertBox::Error, Tr("Save Snapshot"),
                             Tr("The snapshot could not be made."), QMessageBox::Ok, m_player);
    }
}

void PlayerMediator::JoinSnapshot()
{
    // Does nothing if no snapshot was started or the last one is already joined; otherwise it
    // blocks until the worker has ended.
    if (m_snapshotThread.Joinable())
        m_snapshotThread.Join();
}

void PlayerMediator::OnSnapshotSaved(const QString& file, const QString& error)
{
    // Not joined here: the worker may wait for a processor to end after handing over its result;
    // the next snapshot or the destructor joins it.
    m_snapshotDone = true;
    m_player->unsetCursor();
    // The player may have moved to another file during the save, so the button follows what is
    // loaded now instead of simply being switched on.
    m_player->GetPlayerPlaybackControlPanelFromPlayer()->GetSnapshotButton()->setEnabled(
        m_controller->CheckVideoIsSupported());
    if (!error.isEmpty())
        Util::AlertBox::Exec(
            Util::AlertBox::Error, Tr("Save Snapshot"),
            Tr("The snapshot could not be saved to %1.\n%2").arg(QDir::toNativeSeparators(file), error),
            QMessageBox::Ok, m_player);
    // On failure this is sent after the user has closed the alert, with false.
    emit SnapshotFinished(error.isEmpty());
}

} // namespace Velmora
