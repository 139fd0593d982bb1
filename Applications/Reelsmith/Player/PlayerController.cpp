/*
 * Ties one current item to the playback engine, the picture page and the control panel. Preparing
 * an item takes the old streams back from the engine, waits for its confirmation, builds new
 * streams for the view mode and hands them over. Commands from the panel run towards the engine,
 * while status and position come back through callbacks that may arrive on engine threads. Those
 * callbacks share state and position with the commands under m_stateMutex and pass panel signals
 * to the controller's own thread. The widget stack has to be set before Initialize, unless that is
 * called without a window.
 */
#include "Applications/Reelsmith/Player/PlayerController.h"

#include "Applications/Reelsmith/Effect/Overlay/PlayerEffectCoordinator.h"
#include "Applications/Reelsmith/Player/ControlPanelLogic.h"
#include "Applications/Reelsmith/Player/PlaybackEngine.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"

#include "FramePainterPanels/VideoPlaybackOpenglWindow.h"
#include "LoomToolbox/MediaTime.h"
#include "PipelineFacets/TimeFormat.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/PlayerSettingsKeys.h"
#include "Velmora/Core/Interfaces/Exceptions.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleHints>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <boost/exception/diagnostic_information.hpp>
#include <glog/logging.h>

#include <climits>

namespace Velmora {

namespace {

// Keeps only the last part of the input path, so titles carry no folder: /a/b/clip.mov gives
// clip.mov.
std::string FileNameOf(const DataItem& item)
{
    return QFileInfo(QString::fromStdString(item.GetInputPath())).fileName().toStdString();
}

} // namespace

// ---- renderer proxy -------------------------------------------------------------------------

void VideoRendererProxyLockable::DisplayImage(Proc::DataVideoPtr frame)
{
    // While locked, an empty frame is dropped so the last picture stays up during a change of
    // streams. Real frames pass even then, so the first new picture replaces the old one directly.
    if (!frame && m_locked)
        return;
    m_target->DisplayImage(std::move(frame));
}

void VideoRendererProxyLockable::DisplayOverlayImage(Proc::DataVideoPtr frame, AlignmentFlag alignment)
{
    // The lock has no say here: an empty overlay reaches the target even during a change of
    // streams.
    m_target->DisplayOverlayImage(std::move(frame), alignment);
}

void VideoRendererProxyLockable::PrepareForRender(unsigned int width, unsigned int height)
{
    m_target->PrepareForRender(width, height);
}

// ---- construction ---------------------------------------------------------------------------

PlayerController::PlayerController(IDataItemSource& source, std::unique_ptr<IPlaybackEngine> engine,
                                   ViewBuilder views)
    : m_source(source)
    , m_engine(engine ? std::move(engine) : CreatePlaybackEngine())
    , m_views(views ? std::move(views) : ViewBuilder(&Velmora::GetViewStreams))
    , m_settings(Mediators::ApplicationSettings())
{
    m_switcher = new ControlPanelSwitcher(this);
    m_switcher->SetShowHideDuration(m_settings.ReadInt(Settings::CONTROL_PANEL_SHOWHIDE_DURATION,
                                                       Settings::CONTROL_PANEL_SHOWHIDE_DURATION_DEFAULT));
    m_inactivityTimer.setSingleShot(true);
    connect(&m_inactivityTimer, &QTimer::timeout, this,
            &PlayerController::OnFullscreenInactivityTimerElapsed);
    // A click on the video window toggles playback only when this timer runs out, which gives a
    // double click time to cancel it. The panel is looked up at that moment, as it may be missing
    // or replaced.
    m_clickTimer.setSingleShot(true);
    connect(&m_clickTimer, &QTimer::timeout, this, [this] {
        if (PlayerControlPanel* panel = Panel())
            panel->ClickPlayPause();
    });
    // Registered last, so a callback that comes at once finds the switcher and timers in place.
    m_engine->RegisterObserver(this);
}

PlayerController::~PlayerController()
{
    // Unregistering comes first so that no callback reaches a controller being taken apart. The
    // engine is then released here, while the mutexes and the condition its callbacks use still
    // exist.
    m_engine->UnregisterObserver(this);
    m_inactivityTimer.stop();
    m_clickTimer.stop();
    m_engine.reset();
    // Override cursors are stacked for the whole application, so one left behind would keep the
    // pointer blank after the player is gone.
    if (m_cursorHidden)
        QApplication::restoreOverrideCursor();
}

void PlayerController::SetPlayerStackedWidget(QStackedWidget* stack)
{
    m_stack = stack;
    // Page 0 is what is shown without video, and a left press on it toggles playback. Page 1
    // receives the video window in Initialize.
    m_clickTarget = stack->widget(0);
    if (m_clickTarget)
        m_clickTarget->installEventFilter(this);
}

void PlayerController::SetPlaybackControlPanel(IControlPanel* panel)
{
    m_switcher->InitializeWithWidget(panel);
    emit m_switcher->SetSourceSignal(std::string(), 0);
}

void PlayerController::Initialize(bool withoutWindow)
{
    // The window is built once; a later call keeps it. Without a window m_window and m_proxy stay
    // unset, which is why the other methods test them before use.
    if (!m_window && !withoutWindow) {
        if (!m_stack || m_stack->count() < 2)
            throw std::logic_error("Parent frame has not been created");
        QWidget* page = m_stack->widget(1);
        auto* layout = new QVBoxLayout(page);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        m_window = new Player::VideoPlaybackOpenglWindow();
        m_window->installEventFilter(this);
        // The container takes ownership of the window and the page owns the container, so the
        // controller doesn't delete either.
        m_windowContainer = QWidget::createWindowContainer(m_window, page);
        m_windowContainer->setObjectName("playbackWindowContainer");
        layout->addWidget(m_windowContainer);
        m_window->SetResizeMode(0);
        m_window->SetBackgroundColor(QColor(28, 32, 42));
        m_proxy = new VideoRendererProxyLockable(m_window->GetRenderer());
        m_engine->SetVideoRenderer(m_proxy);
        // Stays hidden until PrepareFile shows it with a page chosen for the item.
        m_stack->hide();
    }
    InitializeAudioRenderer();
    InitializeControlPanel();
}

int PlayerController::ReadVolume() const
{
    return m_settings.ReadInt(Settings::audioVolume, Settings::audioVolumeDefault);
}

void PlayerController::InitializeAudioRenderer()
{
    const int volume = ReadVolume();
    m_muted = m_settings.ReadBool(Settings::audioIsMuted, Settings::audioIsMutedDefault);
    // Muting only sends 0 to the engine. The stored volume is untouched, so unmuting can bring it
    // back.
    m_engine->SetVolume(m_muted ? 0 : volume);
}

void PlayerController::InitializeControlPanel()
{
    m_switcher->m_observer = this;
    connect(this, &PlayerController::PlayPlbck, m_switcher, &ControlPanelLogic::OnPlay);
    connect(this, &PlayerController::PausePlbck, m_switcher, &ControlPanelLogic::OnPause);
    connect(this, &PlayerController::StopPlbck, m_switcher, &ControlPanelLogic::OnStop);
    // Sent once at the start so that the panel begins with the stored volume and mute state.
    emit m_switcher->SetAudioVolumeSignal(ReadVolume());
    emit m_switcher->MuteAudioSignal(m_muted);
}

// ---- state ----------------------------------------------------------------------------------

int PlayerController::GetStatus() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

void PlayerController::SetState(State state)
{
    // Takes m_stateMutex itself, so the caller must not hold it: the mutex is not recursive. Code
    // that has to test and change the state in one step locks and writes m_state directly.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = state;
}

avTime PlayerController::GetPosition() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_position;
}

PlayerControlPanel* PlayerController::Panel() const
{
    // Null when no panel is set or when it is another kind of IControlPanel, so callers have to
    // test the result.
    return dynamic_cast<PlayerControlPanel*>(m_switcher->GetPlaybackControlPanel());
}

std::string PlayerController::StatusToString(Statuses status)
{
    switch (status) {
    case Player::IPlayerControl::psPlaybackStopped:
        return "psPlaybackStopped";
    case Player::IPlayerControl::psPlaybackBeingStopped:
        return "psPlaybackBeingStopped";
    case Player::IPlayerControl::psPlaybackStarted:
        return "psPlaybackStarted";
    case Player::IPlayerControl::psPlaybackBeingStarted:
        return "psPlaybackBeingStarted";
    case Player::IPlayerControl::psStreamVideoHasBeenSet:
        return "psStreamVideoHasBeenSet";
    case Player::IPlayerControl::psStreamAudioHasBeenSet:
        return "psStreamAudioHasBeenSet";
    case Player::IPlayerControl::psPlaybackStoppedOnEOS:
        return "psPlaybackStoppedOnEOS";
    }
    return "unknown";
}

bool PlayerController::CheckVideoIsSupported() const
{
    return m_hasVideo && (m_viewMode == PVM_INPUT || m_viewMode == PVM_OUTPUT);
}

bool PlayerController::CheckAudioIsSupported() const
{
    return m_hasAudio && (m_viewMode == PVM_INPUT || m_viewMode == PVM_OUTPUT);
}

bool PlayerController::NeedToRebuildPlaybackNet() const
{
    return m_source.GetItemByUid(m_currentUid) != nullptr;
}

avTime PlayerController::GetDuration(const std::shared_ptr<DataItem>& item) const
{
    if (!item)
        return 0;
    // The input view uses the item's own length, with a negative one counted as 0. The output view
    // prefers the length that came with its streams: 5,000,000 µs is returned as it is, while 0
    // falls back to the length worked out from the item's effects.
    if (m_viewMode == PVM_INPUT)
        return std::max<int64_t>(0, item->GetDuration());
    return m_viewDuration > 0 ? m_viewDuration : ItemEffects::OutputDuration(*item);
}

// ---- preparing an item ----------------------------------------------------------------------

void PlayerController::PrepareFile(unsigned int uid, bool fromStart, bool rebuild)
{
    if (uid == 0)
        return;
    bool wasPlaying = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Remembered in a local because ResetPlayerStreams may overwrite the state with Paused
        // during the rebuild. PreparingPlaying counts as playing, so a second preparation that
        // interrupts the first still resumes.
        wasPlaying = m_state == PreparingPlaying || m_state == Playing;
        m_state = wasPlaying ? PreparingPlaying : Preparing;
    }
    try {
        const std::shared_ptr<DataItem> item = m_source.GetItemByUid(uid);
        if (!item)
            return;
        // Stored before the build, since InitializePlaybackNet finds its item through
        // m_currentUid.
        m_currentUid = uid;
        if (rebuild || NeedToRebuildPlaybackNet()) {
            try {
                InitializePlaybackNet();
            } catch (const Core::IOException& e) {
                LOG(ERROR) << boost::diagnostic_information(e);
                // Failed has to be set before Clear: ResetPlayerStreams leaves that state alone,
                // and Clear keeps the stack visible only when it finds it.
                SetState(Failed);
                emit InputFileIOError();
                Clear();
                return;
            } catch (const std::exception& e) {
                LOG(ERROR) << boost::diagnostic_information(e);
                SetState(Failed);
                emit PlaybackError();
                Clear();
                return;
            }
            // A rebuild of the same item goes on from the current position. HandlePosChange then
            // reports the target to the panel directly, without waiting for the engine to do so.
            const avTime target = fromStart ? 0 : GetPosition();
            m_engine->Seek(target);
            HandlePosChange(target);
        }
        // Comes after the seek, so playback resumes from the target and not from wherever the new
        // streams begin.
        if (wasPlaying)
            m_engine->Start();
        if (m_stack) {
            m_stack->setCurrentIndex(CheckVideoIsSupported() ? 1 : 0);
            m_stack->show();
        }
        UpdatePanelDuration();
        emit PlayingFileChanged(FileNameOf(*item), CheckVideoIsSupported());
    } catch (const std::exception& e) {
        LOG(ERROR) << boost::diagnostic_information(e);
    }
}

void PlayerController::InitializePlaybackNet()
{
    if (m_currentUid == 0)
        return;
    const std::shared_ptr<DataItem> item = m_source.GetItemByUid(m_currentUid);
    if (!item)
        throw std::invalid_argument("item is empty");

    // Held for the whole exchange, so two rebuilds cannot mix their streams. Keep is declared
    // after it and so unlocks the proxy first, on every way out, exceptions included.
    std::lock_guard<std::mutex> graph(m_graphMutex);
    struct Keep
    {
        VideoRendererProxyLockable* proxy;
        explicit Keep(VideoRendererProxyLockable* p)
            : proxy(p)
        {
            if (proxy)
                proxy->SetLocked(true);
        }
        ~Keep()
        {
            if (proxy)
                proxy->SetLocked(false);
        }
    } keepPicture(m_proxy.get());

    if (!ResetPlayerStreams())
        throw std::runtime_error("The player did not confirm its new streams within a second");

    const Proc::PlayMode mode = m_viewMode == PVM_INPUT ? Proc::PM_INPUT : Proc::PM_OUTPUT;
    Proc::ViewStreams view = m_views(*item, mode, m_excludedEffect);
    m_viewControl = view.control;
    const Player::StreamPtr video = view.video;
    // Only the first audio stream is played. A view without audio gives null here, which the
    // engine receives as no audio.
    const Player::StreamPtr audio = view.audio.empty() ? nullptr : view.audio.front();
    m_hasVideo = video != nullptr;
    m_hasAudio = audio != nullptr;
    m_viewDuration = view.durationUs;
    // The set names the kinds this player takes no stream of; a kind in use is replaced by
    // MT_NONE. With video but no audio it holds MT_NONE, MT_AUDIO, MT_SUBTITLE and MT_DATA.
    if (m_viewControl)
        m_viewControl->SetMediaTypes(
            {video ? MT_NONE : MT_VIDEO, audio ? MT_NONE : MT_AUDIO, MT_SUBTITLE, MT_DATA});
    // Not an error: both flags are false, the engine stays empty and the callers switch to page 0.
    if (!video && !audio)
        return;
    try {
        emit m_switcher->SetSourceSignal(FileNameOf(*item), GetDuration(item));
        // Cleared before SetStreams, so if that throws halfway the next reset still takes the
        // streams back instead of returning early.
        m_streamsEmpty = false;
        m_shownVideo = video;
        m_shownAudio = audio;
        m_engine->SetStreams(video, audio);
        emit EffectPanelUpdate();
    } catch (const std::exception& e) {
        LOG(ERROR) << "Failed to  initialize playback net, reason: " << boost::diagnostic_information(e);
        // Passed on because the callers decide what a failure means: PrepareFile marks the item as
        // failed and clears it, while OnEffectPageActivated only reports it.
        throw;
    }
}

bool PlayerController::ResetPlayerStreams()
{
    m_hasAudio = m_hasVideo = false;
    // A failed preparation stays visible as such until the next one.
    const int state = GetStatus();
    if (m_playbackEnabled && state != Paused && state != Failed) {
        m_engine->Pause();
        emit PausePlbck();
        SetState(Paused);
    }
    // The engine gave its streams back at the last reset and has had none since: nothing to take
    // back or wait for (the list calls this at every change of an item while the player is
    // hidden, thousands of times while a folder is analysed).
    if (m_streamsEmpty)
        return true;
    {
        // Lowered before the request goes out. Done later, this could wipe a confirmation that
        // came at once; not done at all, the confirmations of an earlier change would end the wait
        // too soon.
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_audioStreamSet = m_videoStreamSet = false;
    }
    // Outside the lock: an engine may confirm at once, on this very thread.
    m_shownVideo.reset();
    m_shownAudio.reset();
    m_engine->SetStreams(nullptr, nullptr);
    std::unique_lock<std::mutex> lock(m_streamMutex);
    // The condition is tested before sleeping, so confirmations that have already arrived end the
    // wait immediately. Both kinds must be confirmed, even if only one had a stream.
    const bool confirmed = m_streamCondition.wait_for(
        lock, kStreamsConfirmTimeout, [this] { return m_audioStreamSet && m_videoStreamSet; });
    if (!confirmed)
        LOG(ERROR) << "The player did not confirm its new streams within " << kStreamsConfirmTimeout.count()
                   << " ms";
    // After a timeout the engine may still hold its streams, so the next reset has to ask again.
    m_streamsEmpty = confirmed;
    return confirmed;
}

void PlayerController::SetFileForPlayback(unsigned int uid)
{
    PrepareFile(uid, true, true);
    // A failed preparation ends in Clear, which sets m_currentUid to 0, so nothing below touches
    // an engine without an item.
    if (m_currentUid == 0 || !m_source.GetItemByUid(m_currentUid))
        return;
    const avTime position = GetPosition();
    if (CheckVideoIsSupported()) {
        if (m_window)
            m_window->SetResizeMode(m_viewMode == PVM_INPUT ? 0 : 2);
        m_engine->Seek(position);
        const int state = GetStatus();
        // A player that is running or about to run brings its own frames; one at rest has to be
        // asked to draw the picture at the new position.
        if (state != PreparingPlaying && state != Playing)
            m_engine->Refresh();
    }
    if (CheckAudioIsSupported())
        m_engine->Seek(position);
    if (m_stack)
        m_stack->setCurrentIndex(CheckVideoIsSupported() ? 1 : 0);
    m_switcher->OnFile(CheckVideoIsSupported(), CheckAudioIsSupported());
}

void PlayerController::UpdateFileForPlayback(unsigned int uid, bool rebuild)
{
    PrepareFile(uid, false, rebuild);
}

void PlayerController::UpdatePanelDuration()
{
    const std::shared_ptr<DataItem> item = m_source.GetItemByUid(m_currentUid);
    // kUnbounded marks a kind that sets no limit, so the shorter of the others wins. Video of 10 s
    // without audio gives 10 s, and neither kind gives 0. A still image in the input view has no
    // length of its own, so only audio can limit it.
    avTime video = kUnbounded;
    if (CheckVideoIsSupported() && !(item && item->IsStillImage() && m_viewMode == PVM_INPUT))
        video = GetDuration(item);
    const avTime audio = CheckAudioIsSupported() ? GetDuration(item) : kUnbounded;
    const avTime duration = video == kUnbounded && audio == kUnbounded ? 0 : std::min(video, audio);
    // The length can shrink below the position: at 8 s in an item cut from 10 s to 6 s, the panel
    // is told that playback has stopped.
    if (GetPosition() >= duration)
        emit StopPlbck();
    emit m_switcher->SetDurationSignal(duration);
}

void PlayerController::Clear()
{
    m_switcher->OnFile(true, true);
    emit m_switcher->SetSourceSignal(std::string(), 0);
    // A missing confirmation is reported, but the clearing goes on, so the controller still ends
    // without an item.
    if (!ResetPlayerStreams())
        emit PlaybackError();
    m_engine->SetSource(nullptr);
    // With 0 here, volume and mute requests are ignored and PrepareFile returns at once when
    // called for the current item.
    m_currentUid = 0;
    m_engine->Seek(0);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_position = 0;
        // After a failure the stack stays on screen; in any other state a player without an item
        // is hidden.
        if (m_stack)
            m_stack->setVisible(m_state == Failed);
    }
    OnUserActivity();
    emit PlayingFileChanged(std::string(), false);
}

void PlayerController::SetEffectCoordinator(PlayerEffectCoordinator* coordinator)
{
    m_coordinator = coordinator;
}

// ---- engine callbacks (engine threads) ------------------------------------------------------

void PlayerController::HandleStatusChange(Statuses status)
{
    LOG(INFO) << "The player status is now [" << StatusToString(status) << "].";
    switch (status) {
    case Player::IPlayerControl::psPlaybackStopped: {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // A stop that arrives in PreparingPlaying belongs to the rebuild and not to the user, so
        // the state moves on to Playing. Any other stop counts as a pause.
        m_state = m_state == PreparingPlaying ? Playing : Paused;
        break;
    }
    case Player::IPlayerControl::psPlaybackStarted:
        EmitOnOwnThread(&PlayerController::PlayPlbck);
        SetState(Playing);
        break;
    case Player::IPlayerControl::psStreamVideoHasBeenSet: {
        // Told before the flag is raised and outside m_streamMutex, so the coordinator has
        // finished when ResetPlayerStreams wakes. It must not wait for the thread that called the
        // reset, which is blocked until the flag is up.
        if (PlayerEffectCoordinator* coordinator = m_coordinator.data())
            coordinator->OnPlayerVideoStreamChanged();
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_videoStreamSet = true;
        m_streamCondition.notify_all();
        break;
    }
    case Player::IPlayerControl::psStreamAudioHasBeenSet: {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_audioStreamSet = true;
        m_streamCondition.notify_all();
        break;
    }
    case Player::IPlayerControl::psPlaybackStoppedOnEOS:
        EmitOnOwnThread(&PlayerController::StopPlbck);
        SetState(Stopped);
        // Back to the start, from the GUI thread.
        QMetaObject::invokeMethod(
            this, [this] { m_engine->Seek(0); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    // The cases above have released their locks by now, so taking m_stateMutex again is possible.
    // This keeps the engine's raw status, stream confirmations included, for HandlePlayPauseClick
    // and the frame steps.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_lastStatus = status;
}

void PlayerController::HandleStreamFailed(const Player::StreamPtr& stream, bool replaced)
{
    // Queued even on the controller's own thread, so the engine's callback returns before Clear
    // starts to wait for that same engine. The captured pointer keeps the stream alive, so a new
    // stream cannot appear at its address and be mistaken for it.
    QMetaObject::invokeMethod(
        this, [this, stream, replaced] { OnStreamFailed(stream, replaced); }, Qt::QueuedConnection);
}

void PlayerController::OnStreamFailed(const Player::StreamPtr& stream, bool replaced)
{
    if (!stream || (stream != m_shownVideo && stream != m_shownAudio))
        return; // of streams given before
    // Both are forgotten at once: if the other stream of the same file fails too, its report
    // matches nothing and the user is told only once.
    m_shownVideo.reset();
    m_shownAudio.reset();
    SetState(Failed);
    // Nothing of the file is shown: no picture of the one played before, no title, no time.
    if (m_proxy)
        m_proxy->DisplayImage(nullptr);
    Clear();
    if (replaced)
        emit InputReplaced();
    else
        emit InputFileIOError();
}

void PlayerController::EmitOnOwnThread(void (PlayerController::*signal)())
{
    // On the controller's own thread the signal goes out before this returns; from an engine
    // thread it is queued, because its receivers work with widgets.
    if (QThread::currentThread() == thread()) {
        emit(this->*signal)();
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, signal] { emit(this->*signal)(); }, Qt::QueuedConnection);
}

void PlayerController::HandlePosChange(long long position)
{
    // The lowest possible value stands for no position and is shown as the start.
    if (position == LLONG_MIN)
        position = 0;
    if (QThread::currentThread() == thread()) {
        emit m_switcher->SetPositionSignal(position);
    } else {
        // Positions are merged so that a fast engine cannot flood the event queue. If 40, 80 and
        // 120 ms arrive before the queued call runs, the panel gets one signal, with 120 ms.
        m_pendingPosition = position;
        if (!m_positionQueued.exchange(true)) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Lowered before the value is read. In the other order, a position stored
                    // between the two steps would queue no call and the panel would miss it.
                    m_positionQueued = false;
                    emit m_switcher->SetPositionSignal(m_pendingPosition.load());
                },
                Qt::QueuedConnection);
        }
    }
    bool crossedRangeEnd = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        const avTime rangeEnd = m_rangeEnd;
        // True only for the step that passes the end. With the end at 5 s, going from 4.96 to 5.00
        // s pauses, but going from 5.00 to 5.04 s does not, so the user can play on beyond it.
        crossedRangeEnd = m_position < rangeEnd && position >= rangeEnd;
        m_position = position;
    }
    if (crossedRangeEnd && m_viewMode == PVM_OUTPUT && m_playbackEnabled) {
        // The pause at the end of the range, from the GUI thread.
        QMetaObject::invokeMethod(
            this, [this] { PauseStep(); }, Qt::QueuedConnection);
    }
}

// ---- commands -------------------------------------------------------------------------------

void PlayerController::StartPlayback()
{
    if (!m_playbackEnabled)
        return;
    {
        // Test and change happen under one lock, so two callers cannot both start the engine. The
        // lock is released before Start, because an engine that answers on this thread would need
        // the same mutex.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_state == Failed || m_state == Playing)
            return;
        m_state = Playing;
    }
    m_engine->Start();
    emit PlayPlbck();
}

void PlayerController::PauseStep()
{
    if (!m_playbackEnabled)
        return;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // A second pause request ends here, so the engine and the panel hear of a pause only once.
        if (m_state == Paused)
            return;
        m_state = Paused;
    }
    m_engine->Pause();
    emit PausePlbck();
}

void PlayerController::PausePlayback()
{
    PauseStep();
}

void PlayerController::StopPlayback()
{
    PauseStep();
    if (!ResetPlayerStreams())
        emit PlaybackError();
    // Released after the reset, so the view's control outlives the request to give its streams
    // back.
    m_viewControl.reset();
}

void PlayerController::HandlePlayPauseClick()
{
    Statuses last;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        last = m_lastStatus;
    }
    // Decided by what the engine last reported and not by m_state, which changes as soon as a
    // command is given. After new streams are confirmed the last status is no longer
    // psPlaybackStarted, so a click asks for a start.
    if (last != Player::IPlayerControl::psPlaybackStarted)
        StartPlayback();
    else
        PauseStep();
}

void PlayerController::HandleStopClick()
{
    m_engine->Pause();
    m_engine->Seek(0);
    emit StopPlbck();
    SetState(Stopped);
}

void PlayerController::OnButtonClicked(BtnCode code)
{
    LOG(INFO) << "Handling the click for button " << int(code) << ".";
    switch (code) {
    case BTN_PLAY_PAUSE:
        HandlePlayPauseClick();
        break;
    case BTN_STOP:
        HandleStopClick();
        break;
    case BTN_NEXT_FRAME:
    case BTN_PREV_FRAME: {
        bool canStep = false;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            // A pause just asked for counts too: the engine runs commands in order.
            canStep = m_lastStatus == Player::IPlayerControl::psPlaybackStopped
                || m_lastStatus == Player::IPlayerControl::psStreamVideoHasBeenSet
                || m_lastStatus == Player::IPlayerControl::psStreamAudioHasBeenSet || m_state == Paused;
        }
        if (canStep)
            code == BTN_NEXT_FRAME ? m_engine->NextFrame() : m_engine->PreviousFrame();
        break;
    }
    default:
        break;
    }
}

void PlayerController::OnPositionChanged(avTime position)
{
    LOG(INFO) << "Setting the playback position to " << Proc::T2S(position);
    {
        // Stored before the seek, so that a jump over the range end is not taken for playback
        // reaching it. With the end at 5 s, a jump from 2 to 8 s makes the engine's later report
        // compare 8 with 8, and nothing is paused.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_position = position;
    }
    m_engine->Seek(position);
}

void PlayerController::OnCheckboxSwitched(BtnCode code, bool state)
{
    LOG(INFO) << "Checkbox " << int(code) << " is now " << (state ? "ON." : "OFF.");
    // Only announces the wish; the change itself is made by ToggleFullScreen.
    if (code == BTN_FULLSCREEN)
        emit FullscreenStateChanged(state);
}

void PlayerController::OnMouseEnteredPanel()
{
    // The panel must not vanish under the pointer. The next OnUserActivity in full screen starts
    // the countdown again.
    if (m_fullScreen)
        m_inactivityTimer.stop();
}

// ---- effects --------------------------------------------------------------------------------

void PlayerController::OnVisibleEffectChange(uint32_t itemUid)
{
    if (itemUid == m_currentUid)
        PrepareFile(itemUid, false, false);
}

void PlayerController::OnNeedRebuildNet()
{
    PrepareFile(m_currentUid, false, true);
}

void PlayerController::OnPresetChangedForItem(uint32_t itemUid)
{
    if (itemUid == 0 || itemUid != m_currentUid)
        return;
    const std::shared_ptr<DataItem> item = m_source.GetItemByUid(itemUid);
    if (!item)
        return;
    // An output without a video codec has no picture, so page 0 comes up before the rebuild, which
    // then sets the page again from the streams it really got.
    if (m_stack)
        m_stack->setCurrentIndex(item->GetTrimmedPreset().GetVideoCodecId().empty() ? 0 : 1);
    PrepareFile(itemUid, false, true);
}

void PlayerController::changeTranscodingRange(Velmora::avTime, Velmora::avTime right)
{
    // Only the right end matters here: HandlePosChange pauses the output view when playback
    // crosses it.
    m_rangeEnd = right;
}

void PlayerController::OnEffectPageActivated(const Velmora::GUIEffectId& effectId)
{
    // While an effect page is open, clicks on page 0 must not toggle playback.
    // OnEffectPanelDeactivated makes that page the click target again.
    m_clickTarget = nullptr;
    // Set before the build below, which passes it to the view builder.
    m_excludedEffect =
        effectId == GUI_EFFECT_WATERMARK || effectId == GUI_EFFECT_CAPTIONS ? effectId : std::string();
    try {
        InitializePlaybackNet();
        m_engine->Seek(GetPosition());
        const int state = GetStatus();
        if (state != PreparingPlaying && state != Playing)
            m_engine->Refresh();
    } catch (const std::exception& e) {
        LOG(ERROR) << "The effect page could not be shown: " << boost::diagnostic_information(e);
        emit PlaybackError();
    }
}

void PlayerController::OnEffectPanelDeactivated()
{
    m_clickTarget = m_stack ? m_stack->widget(0) : nullptr;
}

void PlayerController::SetPlayerViewMode(PlayerViewMode mode)
{
    // Only stores the mode: the streams on show remain those of the old mode until the next
    // preparation.
    m_viewMode = mode;
}

// ---- volume ---------------------------------------------------------------------------------

void PlayerController::AudioVolumeSet(int volume)
{
    // An unchanged volume ends here, so a panel that reports back the value it was just sent
    // cannot start a loop.
    if (m_currentUid == 0 || ReadVolume() == volume)
        return;
    m_settings.Write(Settings::audioVolume, volume);
    m_engine->SetVolume(m_muted ? 0 : volume); // a muted player stays silent
    emit m_switcher->SetAudioVolumeSignal(volume);
}

void PlayerController::AudioMute(bool mute)
{
    if (m_currentUid == 0 || mute == m_muted)
        return;
    m_muted = mute;
    m_settings.Write(Settings::audioIsMuted, mute);
    // With 70 stored, muting sends 0 and unmuting sends 70 again.
    m_engine->SetVolume(mute ? 0 : ReadVolume());
    emit m_switcher->MuteAudioSignal(mute);
}

// ---- full screen ----------------------------------------------------------------------------

void PlayerController::ToggleFullScreen(bool on)
{
    if (on) {
        QScreen* screen = nullptr;
        // Full screen opens on the screen that holds the player, then falls back to the primary
        // one, and to a fixed rectangle if there is none.
        if (m_stack && m_stack->window()->windowHandle())
            screen = m_stack->window()->windowHandle()->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        m_switcher->GoFullscreen(screen ? screen->geometry() : QRect(0, 0, 1280, 720));
        // Set before OnUserActivity, which otherwise returns early and never starts the inactivity
        // countdown.
        m_fullScreen = true;
        OnUserActivity();
    } else {
        // The order matters: this call still sees full screen, so it brings back the cursor and
        // the panel, but it also starts the countdown and a delayed show. Lowering the flag and
        // stopping the timer afterwards makes both harmless.
        OnUserActivity();
        m_fullScreen = false;
        m_inactivityTimer.stop();
        m_switcher->GoWindowed();
    }
    if (PlayerControlPanel* panel = Panel())
        panel->SetPlayerViewMode(m_viewMode);
}

void PlayerController::OnUserActivity()
{
    // The flag pairs each override with exactly one restore, as Qt stacks them. This comes before
    // the full-screen test so that the cursor also returns when Clear calls this in a window.
    if (m_cursorHidden) {
        QApplication::restoreOverrideCursor();
        m_cursorHidden = false;
    }
    if (!m_fullScreen)
        return;
    m_switcher->Show();
    // Full screen may be left within this half second, hence the second test. With the controller
    // as context, the call is dropped if it is destroyed first.
    QTimer::singleShot(500, this, [this] {
        if (!m_fullScreen)
            return;
        if (IControlPanel* panel = m_switcher->GetPlaybackControlPanel())
            panel->show();
        emit UserActivity();
    });
    m_inactivityTimer.start(m_settings.ReadInt(Settings::FULLSCREEN_INACTIVITY_TIMEOUT,
                                               Settings::FULLSCREEN_INACTIVITY_TIMEOUT_DEFAULT));
}

void PlayerController::OnFullscreenInactivityTimerElapsed()
{
    if (!m_fullScreen)
        return;
    // Hiding is put off while a menu bar is open, no picture is on view or the pointer rests on
    // the panel. Treating this as activity restarts the single-shot timer, which would otherwise
    // not fire again.
    if (Util::GlobalMenuBarVisible() || !m_stack || !m_stack->isVisible() || m_stack->currentIndex() != 1
        || m_switcher->IsCursorOverPanel()) {
        OnUserActivity();
        return;
    }
    m_switcher->Hide();
    if (!m_cursorHidden) {
        QApplication::setOverrideCursor(Qt::BlankCursor);
        m_cursorHidden = true;
    }
    emit FullscreenInactivityTimerElapsed();
}

void PlayerController::OnGoWindowed()
{
    emit FullscreenStateChanged(false);
}

// ---- clicks on the picture ------------------------------------------------------------------

bool PlayerController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_clickTarget && m_clickTarget && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (PlayerControlPanel* panel = Panel())
            panel->ClickPlayPause();
        return true;
    }
    if (m_window && watched == m_window) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Kept for the release event, whose own buttons() no longer contains the button just
            // let go.
            m_pressedButtons = int(static_cast<QMouseEvent*>(event)->buttons());
            break;
        case QEvent::MouseButtonRelease:
            if (m_pressedButtons & Qt::LeftButton) {
                m_pressedButtons = 0;
                // Waits half the double-click interval: with 400 ms the toggle comes after 200 ms,
                // unless a double click stops it first.
                m_clickTimer.start(QGuiApplication::styleHints()->mouseDoubleClickInterval() / 2);
                return true;
            }
            break;
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->buttons() == Qt::LeftButton) {
                // Qt sends a release after the double click as well. Clearing the pressed buttons
                // keeps that release from starting the timer again and toggling playback.
                m_clickTimer.stop();
                m_pressedButtons = 0;
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_fullScreen) {
                OnUserActivity();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Velmora
