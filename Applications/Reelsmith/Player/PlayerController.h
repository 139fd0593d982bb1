#pragma once
// Drives the playback engine for the one item the player window shows: as its input file (view
// Input) or as the expected output with the item's preset, effects and cut (view Output). It
// builds the engine's streams for the view, starts, pauses, stops, seeks and steps frames, keeps
// the last picture while the streams are rebuilt, mirrors the engine's status and position into
// the control panel, applies volume and mute from the settings, hides the panel and the cursor
// after inactivity in full screen and turns clicks on the picture into play and pause.
//
// Threads: HandleStatusChange and HandlePosChange arrive on engine threads; they take the state
// and stream locks, and queue the signals they emit and every engine command they cause (the
// seek to the start at the end, the pause at the range end) to the GUI thread: no receiver of
// the controller's signals, however connected, runs on an engine thread.
// Everything else runs on the GUI thread. Lock order: the graph lock, then the state or the
// stream lock.

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Player/IControlPanel.h"
#include "Applications/Reelsmith/Player/PlaybackEngine.h"
#include "Applications/Reelsmith/Player/PlayerTypes.h"

#include "PlayoutMotor/PlayerCore.h"
#include "TranscodeBase/TranscoderModel.h"
#include "TranscodeBase/ViewStreams.h"
#include "TuningSets/AvTime.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QStackedWidget;
class QWidget;

namespace Velmora {

class ControlPanelSwitcher;
class PlayerControlPanel;
class PlayerEffectCoordinator;
namespace Player {
class VideoPlaybackOpenglWindow;
} // namespace Player
namespace App {
class ISettingsManager;
} // namespace App

// Stands between the engine and the playback window: while locked it drops empty frames, so the
// window keeps its last picture while the streams are rebuilt.
class VideoRendererProxyLockable : public RefCounted<Player::IVideoRenderer>
{
public:
    explicit VideoRendererProxyLockable(Player::VideoRendererPtr target)
        : m_target(std::move(target))
    {
    }
    void SetLocked(bool locked) { m_locked = locked; }
    bool IsLocked() const { return m_locked; }

    void DisplayImage(Proc::DataVideoPtr frame) override;
    void DisplayOverlayImage(Proc::DataVideoPtr frame, AlignmentFlag alignment) override;
    void PrepareForRender(unsigned int width, unsigned int height) override;

private:
    std::atomic<bool> m_locked{false};
    Player::VideoRendererPtr m_target;
};

class PlayerController : public QObject,
                         public IControlPanelEventObserver,
                         public Player::IPlayerEventObserver
{
    Q_OBJECT

public:
    using Statuses = Player::IPlayerControl::Statuses;
    using ViewBuilder = std::function<Proc::ViewStreams(const DataItem&, Proc::PlayMode, const std::string&)>;

    // Playback states (GetStatus).
    enum State {
        Idle = 1,
        Preparing = 2,
        PreparingPlaying = 3,
        Playing = 4,
        Paused = 5,
        Stopped = 6,
        Failed = 7
    };

    // The longest the GUI waits for the engine to confirm new streams.
    static constexpr std::chrono::milliseconds kStreamsConfirmTimeout{1000};
    // A duration that stands for "no end".
    static constexpr avTime kUnbounded = AV_TIME_UNBOUNDED_END;

    // `engine` and `views` default to the real engine and the item's own view streams.
    explicit PlayerController(IDataItemSource& source, std::unique_ptr<IPlaybackEngine> engine = nullptr,
                              ViewBuilder views = {});
    ~PlayerController() override;

    void SetPlayerStackedWidget(QStackedWidget* stack);
    void SetPlaybackControlPanel(IControlPanel* panel);
    // The player's overlay: told of every new video stream so that it is laid out again for
    // the picture's size (from the engine's thread; it only sets a flag).
    void SetEffectCoordinator(PlayerEffectCoordinator* coordinator);
    // Creates the playback window (unless `withoutWindow`, for tests) and reads volume and mute.
    void Initialize(bool withoutWindow = false);

    void SetFileForPlayback(unsigned int uid);
    void UpdateFileForPlayback(unsigned int uid, bool rebuild);
    void PrepareFile(unsigned int uid, bool fromStart, bool rebuild);
    void Clear();

    int GetStatus() const;
    PlayerViewMode GetPlayerViewMode() const { return m_viewMode; }
    void SetPlayerViewMode(PlayerViewMode mode);
    void ToggleFullScreen(bool on);
    void AudioVolumeSet(int volume);
    void AudioMute(bool mute);
    void EnablePlayback() { m_playbackEnabled = true; }

    bool CheckVideoIsSupported() const;
    bool CheckAudioIsSupported() const;
    bool NeedToRebuildPlaybackNet() const;
    avTime GetDuration(const std::shared_ptr<DataItem>& item) const;
    static std::string StatusToString(Statuses status);
    unsigned int GetCurrentUid() const { return m_currentUid; }
    avTime GetPosition() const;
    bool IsFullScreen() const { return m_fullScreen; }
    ControlPanelSwitcher* GetSwitcher() const { return m_switcher; }
    Player::VideoPlaybackOpenglWindow* GetPlaybackWindow() const { return m_window; }

    // IControlPanelEventObserver
    void OnMouseEnteredPanel() override;
    void OnMouseLeftPanel() override {}
    void OnStartPositionChange() override {}
    void OnStopPositionChange() override {}
    void OnPositionChanged(avTime position) override;
    void OnButtonClicked(BtnCode code) override;
    void OnCheckboxSwitched(BtnCode code, bool state) override;
    void OnAudioVolumeChanged(int volume) override { AudioVolumeSet(volume); }
    void OnAudioMuted(bool muted) override { AudioMute(muted); }

    // Player::IPlayerEventObserver (engine threads)
    void HandlePosChange(long long position) override;
    void HandleStatusChange(Statuses status) override;
    void HandleStreamFailed(const Player::StreamPtr& stream, bool replaced) override;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void StartPlayback();
    void StopPlayback();
    void PausePlayback();
    void OnVisibleEffectChange(uint32_t itemUid);
    void OnNeedRebuildNet();
    void OnPresetChangedForItem(uint32_t itemUid);
    void changeTranscodingRange(Velmora::avTime left, Velmora::avTime right);
    void OnEffectPageActivated(const Velmora::GUIEffectId& effectId);
    void OnEffectPanelDeactivated();
    void OnFullscreenInactivityTimerElapsed();
    void HandleStopClick();
    void HandlePlayPauseClick();
    void OnGoWindowed();

signals:
    void EffectPanelUpdate();
    void PlayPlbck();
    void PausePlbck();
    void StopPlbck();
    void RequestEffectSettings();
    void PlayingFileChanged(const std::string& fileName, bool hasVideo);
    void FullscreenStateChanged(bool fullScreen);
    void InputFileIOError();
    // The item's file is not the one added (it was replaced since): nothing of it is shown.
    void InputReplaced();
    void PlaybackError();
    void FullscreenInactivityTimerElapsed();
    void UserActivity();

private:
    void InitializeAudioRenderer();
    void InitializeControlPanel();
    void InitializePlaybackNet();
    // Empty streams for the engine; false when it did not confirm them in time.
    bool ResetPlayerStreams();
    void UpdatePanelDuration();
    void OnUserActivity();
    void PauseStep();
    PlayerControlPanel* Panel() const;
    void SetState(State state);
    // A stream given to the engine whose file could not be opened (GUI thread).
    void OnStreamFailed(const Player::StreamPtr& stream, bool replaced);
    // Emits `signal` on the controller's thread, posted there when called from another thread.
    void EmitOnOwnThread(void (PlayerController::*signal)());
    int ReadVolume() const;

    IDataItemSource& m_source;
    std::unique_ptr<IPlaybackEngine> m_engine;
    ViewBuilder m_views;
    mutable std::mutex m_stateMutex;
    Statuses m_lastStatus = Player::IPlayerControl::psPlaybackStopped;
    avTime m_position = 0;
    bool m_muted = false;
    bool m_cursorHidden = false;
    State m_state = Idle;
    std::atomic<unsigned int> m_currentUid{0};
    std::string m_excludedEffect;
    Player::VideoPlaybackOpenglWindow* m_window = nullptr;
    QWidget* m_windowContainer = nullptr;
    App::ISettingsManager& m_settings;
    QStackedWidget* m_stack = nullptr;
    ControlPanelSwitcher* m_switcher = nullptr;
    QPointer<QWidget> m_clickTarget;
    QTimer m_inactivityTimer;
    std::atomic<PlayerViewMode> m_viewMode{PVM_NONE};
    boost::intrusive_ptr<VideoRendererProxyLockable> m_proxy;
    std::shared_ptr<Proc::ViewControl> m_viewControl;
    // The streams given to the engine last (GUI thread only).
    Player::StreamPtr m_shownVideo;
    Player::StreamPtr m_shownAudio;
    avTime m_viewDuration = 0;
    bool m_hasAudio = false;
    bool m_hasVideo = false;
    std::atomic<bool> m_playbackEnabled{false};
    bool m_fullScreen = false;
    int m_pressedButtons = 0;
    std::atomic<avTime> m_rangeEnd{-1};
    bool m_audioStreamSet = false;
    bool m_videoStreamSet = false;
    // The engine confirmed empty streams and was given none since (GUI thread only).
    bool m_streamsEmpty = false;
    std::mutex m_streamMutex;
    std::condition_variable m_streamCondition;
    std::mutex m_graphMutex;
    QTimer m_clickTimer;
    QPointer<PlayerEffectCoordinator> m_coordinator;
    // Positions from the engine reach the panel coalesced: the latest one, with at most one
    // delivery queued to the GUI thread at a time.
    std::atomic<long long> m_pendingPosition{0};
    std::atomic<bool> m_positionQueued{false};
};

} // namespace Velmora
