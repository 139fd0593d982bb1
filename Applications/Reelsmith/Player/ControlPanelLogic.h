#pragma once
// Between the player controller and the control-panel widget. ControlPanelLogic mirrors the
// player's state into the panel (play/pause look, enabled buttons, times, timeline, volume) and
// turns the user's clicks, drags and typed times into calls of one observer. The five input
// signals may be emitted on any thread: each is connected to its handler with the automatic
// type, so an emission on an engine thread is carried to the GUI thread by Qt.
//
// ControlPanelSwitcher adds full screen: the panel becomes a frameless strip along the bottom of
// the screen that slides in and out.

#include "Applications/Reelsmith/Player/IControlPanel.h"

#include <QAbstractAnimation>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariant>

#include <functional>
#include <string>

class QWidget;

namespace Velmora {

class ControlPanelLogic : public QObject
{
    Q_OBJECT

public:
    explicit ControlPanelLogic(QObject* parent = nullptr);
    ~ControlPanelLogic() override;

    // Not owned; null silences every notification.
    IControlPanelEventObserver* m_observer = nullptr;

    // Binds the logic to a panel (once).
    void SetWidget(IControlPanel* panel);

    void OnPlay();
    void OnPause();
    void OnStop();
    // A file was set: the first flag enables full screen, the second the volume control.
    void OnFile(bool hasVideo, bool hasAudio);
    void OnEmpty();
    void SetFullscreenChecked(bool checked);

    // State, for tests and the owner.
    bool IsPlayLook() const { return m_playLook; }
    avTime GetPosition() const { return m_position; }
    avTime GetDuration() const { return m_duration; }
    bool IsDragging() const { return m_dragging; }

public slots:
    void OnProgressEditFinished();

signals:
    void SetPositionSignal(Velmora::avTime position);
    void SetSourceSignal(const std::string& fileName, Velmora::avTime duration);
    void SetDurationSignal(Velmora::avTime duration);
    void SetAudioVolumeSignal(int volume);
    void MuteAudioSignal(bool mute);

    void SetVolumeSignal(int volume);
    void SetMutedSignal(bool mute);

protected:
    void OnPlayPauseClicked();
    void OnFullscreenSwitched();
    void OnNextFrameClicked();
    void OnPrevFrameClicked();
    void OnPositionChanged();
    void OnStartDragProgress();
    void OnStopDragProgress();
    void OnVolumeControlValueChanged(int volume);
    void OnVolumeControlMuted(bool muted);

    void OnSetPosition(Velmora::avTime position);
    void OnSetSource(const std::string& fileName, Velmora::avTime duration);
    void OnSetDuration(Velmora::avTime duration);
    void OnSetAudioVolume(int volume);
    void OnMuteAudio(bool mute);

    void UpdatePlayPauseState();
    void UpdateDurationState();
    void UpdatePositionState();
    void UpdateCheckboxesState();
    void UpdateVolumeState();
    void UpdateAll();

    void NotifyOnButtonClick(BtnCode code);
    void NotifyOnCheckboxSwitch(BtnCode code, bool state);

    bool m_fullscreenChecked = false;
    bool m_playLook = true;
    avTime m_position = 0;
    int m_volume = 0;
    bool m_muted = false;
    bool m_dragging = false;
    IControlPanel* m_panel = nullptr;
    avTime m_duration = 0;
    std::string m_sourceName;
    bool m_playPauseEnabled = false;
    bool m_nextFrameEnabled = false;
    bool m_prevFrameEnabled = false;
    bool m_volumeEnabled = false;
};

class ControlPanelSwitcher : public ControlPanelLogic
{
public:
    explicit ControlPanelSwitcher(QObject* parent = nullptr);

    void InitializeWithWidget(IControlPanel* panel);
    IControlPanel* GetPlaybackControlPanel() const { return m_panelWidget; }

    // Full screen on the screen at `screenGeometry` (device-independent pixels).
    void GoFullscreen(const QRect& screenGeometry);
    void GoWindowed();
    void Show();
    void Hide();
    bool IsCursorOverPanel() const;
    void SetShowHideDuration(int ms) { m_duration = ms; }
    // Moves `widget` to `endGeometry` in the show/hide time; `finished` runs when it got there.
    void AnimateWidgetGeometry(QWidget* widget, const QVariant& endGeometry,
                               std::function<void()> finished = {});

    bool IsFullscreen() const { return m_fullscreen; }
    bool IsShown() const { return m_shown; }
    QRect GetShownGeometry() const { return m_shownGeometry; }

private:
    bool m_fullscreen = false;
    IControlPanel* m_panelWidget = nullptr;
    bool m_shown = false;
    int m_duration = 0;
    QRect m_shownGeometry;
    QRect m_windowedGeometry;
    QRect m_screen;
    QPointer<QAbstractAnimation> m_animation; // the strip's running move
};

} // namespace Velmora
