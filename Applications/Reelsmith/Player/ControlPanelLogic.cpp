/*
 * Keeps a player's control panel in step with the player, in both directions. Values from the
 * player arrive through signals or direct calls, are stored in members and then written to the
 * panel's widgets; what the user does is stored where needed and passed to m_observer if there is
 * one. The stored members let UpdateAll rebuild the panel's look at any time. SetWidget has to
 * come before input from the player, because the slots write to the panel directly.
 * ControlPanelSwitcher adds the full-screen form, in which the same panel becomes a strip at the
 * bottom of the screen that slides in and out.
 */
#include "Applications/Reelsmith/Player/ControlPanelLogic.h"

#include "Applications/Reelsmith/Cut/Adapters/StatisticsHandler.h"
#include "Applications/Reelsmith/Cut/Details/PlayerCutControls.h"
#include "Applications/Reelsmith/Cut/Details/Timeline.h"

#include "LoomToolbox/MediaTime.h"
#include "PlayoutPanels/TimeEdit.h"
#include "PlayoutPanels/VolumeControl.h"

#include <QApplication>
#include <QCursor>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace Velmora {

// The object's signals are connected to its own slots so that a value emitted on another thread is
// handled on this object's thread. Qt can queue such arguments only if their types are registered,
// hence the two registrations.
ControlPanelLogic::ControlPanelLogic(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<Velmora::avTime>("Velmora::avTime");
    qRegisterMetaType<std::string>("std::string");
    connect(this, &ControlPanelLogic::SetPositionSignal, this, &ControlPanelLogic::OnSetPosition);
    connect(this, &ControlPanelLogic::SetSourceSignal, this, &ControlPanelLogic::OnSetSource);
    connect(this, &ControlPanelLogic::SetDurationSignal, this, &ControlPanelLogic::OnSetDuration);
    connect(this, &ControlPanelLogic::SetAudioVolumeSignal, this, &ControlPanelLogic::OnSetAudioVolume);
    connect(this, &ControlPanelLogic::MuteAudioSignal, this, &ControlPanelLogic::OnMuteAudio);
}

ControlPanelLogic::~ControlPanelLogic() = default;

// Shows the stored state on the panel and wires its controls. The panel must not be null. Each
// call adds connections, so a second call with the same panel would make one click count twice.
void ControlPanelLogic::SetWidget(IControlPanel* panel)
{
    m_panel = panel;
    UpdateAll();

    QPushButton* playPause = panel->GetPlayPauseButton();
    connect(playPause, &QPushButton::clicked, this, &ControlPanelLogic::OnPlayPauseClicked);
    playPause->setEnabled(m_playPauseEnabled);
    connect(panel->GetFullscreenButton(), &QToolButton::clicked, this,
            &ControlPanelLogic::OnFullscreenSwitched);
    connect(panel->GetNextFrameButton(), &QPushButton::clicked, this, &ControlPanelLogic::OnNextFrameClicked);
    panel->GetNextFrameButton()->setEnabled(m_nextFrameEnabled);
    connect(panel->GetPrevFrameButton(), &QPushButton::clicked, this, &ControlPanelLogic::OnPrevFrameClicked);
    panel->GetPrevFrameButton()->setEnabled(m_prevFrameEnabled);

    Converter::Details::Timeline* timeline = panel->GetProgress();
    connect(timeline, &Converter::Details::Timeline::PlaybackTimeChanged, this,
            &ControlPanelLogic::OnPositionChanged);
    connect(timeline, &QSlider::sliderPressed, this, &ControlPanelLogic::OnStartDragProgress);
    connect(timeline, &QSlider::sliderReleased, this, &ControlPanelLogic::OnStopDragProgress);

    Gui::VolumeControl* volume = panel->GetVolumeControl();
    connect(volume, &Gui::VolumeControl::VolumeChanged, this,
            &ControlPanelLogic::OnVolumeControlValueChanged);
    connect(volume, &Gui::VolumeControl::Muted, this, &ControlPanelLogic::OnVolumeControlMuted);
    // Stored volume and mute values travel to the control through these signals, so it follows
    // them only from here on.
    connect(this, &ControlPanelLogic::SetVolumeSignal, volume, &Gui::VolumeControl::SetVolume);
    connect(this, &ControlPanelLogic::SetMutedSignal, volume, &Gui::VolumeControl::Mute);

    connect(panel->GetProgressEdit(), &Gui::TimeEdit::EnterPressed, this,
            &ControlPanelLogic::OnProgressEditFinished);
}

// ---- refresh --------------------------------------------------------------------------------

void ControlPanelLogic::UpdateAll()
{
    UpdatePlayPauseState();
    UpdateDurationState();
    UpdatePositionState();
    UpdateCheckboxesState();
    UpdateVolumeState();
}

// m_playLook true means that the button offers "play", so the player is not playing. The button is
// polished again because style rules on isPlay are not re-evaluated by themselves.
void ControlPanelLogic::UpdatePlayPauseState()
{
    QPushButton* button = m_panel->GetPlayPauseButton();
    button->setProperty("isPlay", m_playLook);
    button->setIcon(QIcon::fromTheme(m_playLook ? "media-playback-start" : "media-playback-pause"));
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// The duration sets three things together: the upper limit of both time fields, the total shown
// and the bounds of the timeline.
void ControlPanelLogic::UpdateDurationState()
{
    const QTime max = Util::AvTimeToQTime(m_duration);
    for (Gui::TimeEdit* edit : {m_panel->GetProgressEdit(), m_panel->GetTotalEdit()})
        edit->SetMaximumTime(max);
    m_panel->GetTotalEdit()->setTime(max);
    m_panel->GetProgress()->SetTimeBounds(0, m_duration);
}

// Moves the marker, the cut controls and the time field to m_position and sets the frame buttons
// to match. Without a source it does nothing.
void ControlPanelLogic::UpdatePositionState()
{
    if (m_sourceName.empty())
        return;
    if (auto* marker = m_panel->GetProgress()->GetMarker(Converter::Adapters::ITimelineMarker::Default))
        marker->SetPosition(m_position);
    if (auto* cut = m_panel->GetPlayerCutControls())
        cut->SetPlaybackTime(m_position);
    Gui::TimeEdit* progress = m_panel->GetProgressEdit();
    // A field that has the focus may be in the middle of typing, and writing the position would
    // overwrite it.
    if (!progress->hasFocus())
        progress->setTime(Util::AvTimeToQTime(m_position));
    // A step is offered only where there is room for one. With a duration of 10000000, position 0
    // allows only the next frame, 4000000 both, and 10000000 only the previous one.
    if (m_duration == 0) {
        m_prevFrameEnabled = m_nextFrameEnabled = false;
    } else {
        m_prevFrameEnabled = m_position > 0;
        m_nextFrameEnabled = m_position < m_duration;
    }
    m_panel->GetPrevFrameButton()->setEnabled(m_prevFrameEnabled);
    m_panel->GetNextFrameButton()->setEnabled(m_nextFrameEnabled);
}

void ControlPanelLogic::UpdateCheckboxesState()
{
    m_panel->GetFullscreenButton()->setChecked(m_fullscreenChecked);
}

void ControlPanelLogic::UpdateVolumeState()
{
    m_panel->GetVolumeControl()->setEnabled(m_volumeEnabled);
    emit SetVolumeSignal(m_volume);
    emit SetMutedSignal(m_muted);
}

// ---- input from the player ------------------------------------------------------------------

void ControlPanelLogic::OnSetPosition(Velmora::avTime position)
{
    // While the user drags the slider, the player's reports would pull the marker back, so they
    // are dropped. A repeated position needs no refresh.
    if (m_dragging || position == m_position)
        return;
    m_position = position;
    UpdatePositionState();
}

// An empty name means that the source was closed: position and duration go to 0 and OnEmpty
// switches the controls off.
void ControlPanelLogic::OnSetSource(const std::string& fileName, Velmora::avTime duration)
{
    m_sourceName = fileName;
    if (!fileName.empty()) {
        OnSetDuration(duration);
        return;
    }
    // The name is already empty here, so UpdatePositionState returns early and only m_position is
    // reset.
    emit SetPositionSignal(0);
    OnSetDuration(0);
    OnEmpty();
}

// A duration of 0 switches off play and both frame buttons. Any other value enables them all for
// now; the next UpdatePositionState narrows the frame buttons to what the position allows.
void ControlPanelLogic::OnSetDuration(Velmora::avTime duration)
{
    m_duration = duration;
    m_playPauseEnabled = m_nextFrameEnabled = m_prevFrameEnabled = duration != 0;
    m_panel->GetPlayPauseButton()->setEnabled(m_playPauseEnabled);
    m_panel->GetNextFrameButton()->setEnabled(m_nextFrameEnabled);
    m_panel->GetPrevFrameButton()->setEnabled(m_prevFrameEnabled);
    UpdateDurationState();
}

// The shown values are kept too: a later refresh (a full-screen click) shows them again instead
// of the initial zero.
void ControlPanelLogic::OnSetAudioVolume(int volume)
{
    m_volume = volume;
    emit SetVolumeSignal(volume);
}

void ControlPanelLogic::OnMuteAudio(bool mute)
{
    m_muted = mute;
    emit SetMutedSignal(mute);
}

// While playing, the button offers "pause", hence false.
void ControlPanelLogic::OnPlay()
{
    m_playLook = false;
    UpdatePlayPauseState();
}

void ControlPanelLogic::OnPause()
{
    m_playLook = true;
    UpdatePlayPauseState();
}

// A stopped player looks like a paused one: the button offers "play" again.
void ControlPanelLogic::OnStop()
{
    OnPause();
}

// Sets up the controls for a newly opened file. The timeline is enabled here and not in
// OnSetDuration, so the duration must be known before this call; with 0 the timeline stays off.
void ControlPanelLogic::OnFile(bool hasVideo, bool hasAudio)
{
    UpdatePlayPauseState();
    m_nextFrameEnabled = true;
    m_prevFrameEnabled = false;
    m_panel->GetPrevFrameButton()->setEnabled(false);
    m_panel->GetNextFrameButton()->setEnabled(m_duration != 0);
    m_panel->GetProgress()->setEnabled(m_duration != 0);
    m_panel->GetFullscreenButton()->setEnabled(hasVideo);
    // Kept as well as applied, so that a later UpdateAll does not enable the volume of a file
    // without sound.
    m_volumeEnabled = hasAudio;
    m_panel->GetVolumeControl()->setEnabled(hasAudio);
}

void ControlPanelLogic::OnEmpty()
{
    m_sourceName.clear();
    OnSetDuration(0);
    m_playLook = true;
    m_nextFrameEnabled = m_prevFrameEnabled = false;
    UpdatePlayPauseState();
    m_panel->GetPrevFrameButton()->setEnabled(false);
    m_panel->GetNextFrameButton()->setEnabled(false);
    m_panel->GetProgress()->setEnabled(false);
    m_panel->GetFullscreenButton()->setEnabled(false);
    m_panel->GetVolumeControl()->setEnabled(false);
}

// May be called before a panel is set; the stored value is then shown by SetWidget. setChecked
// does not emit clicked, so this does not come back through OnFullscreenSwitched.
void ControlPanelLogic::SetFullscreenChecked(bool checked)
{
    m_fullscreenChecked = checked;
    if (m_panel)
        m_panel->GetFullscreenButton()->setChecked(checked);
}

// ---- the user's input -----------------------------------------------------------------------

void ControlPanelLogic::NotifyOnButtonClick(BtnCode code)
{
    // Without an observer the click is dropped.
    if (m_observer)
        m_observer->OnButtonClicked(code);
}

void ControlPanelLogic::NotifyOnCheckboxSwitch(BtnCode code, bool state)
{
    if (m_observer)
        m_observer->OnCheckboxSwitched(code, state);
}

// The button's look is not changed here. It follows when the player reports through OnPlay or
// OnPause, so it shows what really happened.
void ControlPanelLogic::OnPlayPauseClicked()
{
    NotifyOnButtonClick(BTN_PLAY_PAUSE);
}

void ControlPanelLogic::OnNextFrameClicked()
{
    NotifyOnButtonClick(BTN_NEXT_FRAME);
}

void ControlPanelLogic::OnPrevFrameClicked()
{
    NotifyOnButtonClick(BTN_PREV_FRAME);
}

// The stored flag is switched, not read from the button. UpdateAll runs after the observer was
// told, so the button ends up showing the flag as the observer left it.
void ControlPanelLogic::OnFullscreenSwitched()
{
    m_fullscreenChecked = !m_fullscreenChecked;
    NotifyOnCheckboxSwitch(BTN_FULLSCREEN, m_fullscreenChecked);
    UpdateAll();
    Converter::Adapters::StatisticsHandler::OnFullScreenChanged(m_fullscreenChecked);
}

// Passes a position chosen on the timeline to the player. One outside the timeline's bounds, or
// chosen without a source, is ignored.
void ControlPanelLogic::OnPositionChanged()
{
    if (!m_observer)
        return;
    Converter::Details::Timeline* timeline = m_panel->GetProgress();
    const avTime position = timeline->GetPlaybackPosition();
    if (m_sourceName.empty() || position < timeline->GetMinTime() || position > timeline->GetMaxTime())
        return;
    // Stored before the observer is told: when the player reports the same position back,
    // OnSetPosition finds it unchanged and stops there.
    m_position = position;
    if (auto* cut = m_panel->GetPlayerCutControls())
        cut->SetPlaybackTime(position);
    m_observer->OnPositionChanged(position);
}

// Makes OnSetPosition ignore the player until the slider is released. Without an observer a drag
// reaches no player, so its reports are not held back.
void ControlPanelLogic::OnStartDragProgress()
{
    if (m_observer)
        m_dragging = true;
}

void ControlPanelLogic::OnStopDragProgress()
{
    if (m_observer)
        m_dragging = false;
}

void ControlPanelLogic::OnProgressEditFinished()
{
    if (!m_observer)
        return;
    const QTime time = m_panel->GetProgressEdit()->time();
    // Milliseconds since midnight become microseconds: 00:01:30.500 is 90500 ms and gives
    // 90500000. The cast comes before the multiplication because an int would overflow at times
    // under an hour. m_position is left alone, so the player's own report moves the marker.
    m_observer->OnPositionChanged(avTime(QTime(0, 0).msecsTo(time)) * 1000);
}

// Keeps the value for later refreshes and tells the observer. It does not emit SetVolumeSignal,
// which would send the value back to the control it came from.
void ControlPanelLogic::OnVolumeControlValueChanged(int volume)
{
    m_volume = volume;
    if (m_observer)
        m_observer->OnAudioVolumeChanged(volume);
}

void ControlPanelLogic::OnVolumeControlMuted(bool muted)
{
    m_muted = muted;
    if (m_observer)
        m_observer->OnAudioMuted(muted);
}

// ---- full screen ----------------------------------------------------------------------------

ControlPanelSwitcher::ControlPanelSwitcher(QObject* parent)
    : ControlPanelLogic(parent)
{
}

// Stores the panel for the moves below and lets SetWidget wire it, so it takes the place of a
// direct SetWidget call.
void ControlPanelSwitcher::InitializeWithWidget(IControlPanel* panel)
{
    m_panelWidget = panel;
    SetWidget(panel);
}

// Turns the panel into a separate strip along the bottom of the given screen. With a 1920x1080
// screen at 0,0 and a panel 60 high, bottom() is 1079, so the strip starts at y 1019 and is 1920
// wide.
void ControlPanelSwitcher::GoFullscreen(const QRect& screen)
{
    QWidget* panel = m_panelWidget;
    // Taken before anything changes, because GoWindowed needs the old width.
    m_windowedGeometry = panel->geometry();
    m_screen = screen;
    // A strip of its own over the full-screen window: out of the window's layout, on top.
    panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_fullscreen = true;
    SetFullscreenChecked(true);
    const int height = panel->height();
    panel->resize(screen.width(), height);
    panel->move(screen.left(), screen.bottom() - height);
    // The resting place of the strip: Show slides back to it and Hide works out the hidden place
    // from it.
    m_shownGeometry = QRect(screen.left(), screen.bottom() - height, screen.width(), height);
    m_shown = true;
    // Changing the window flags hides a widget, so it must be shown again.
    panel->show();
    panel->raise();
}

// Undoes GoFullscreen. A running slide is stopped first, or it would go on moving the panel after
// its return.
void ControlPanelSwitcher::GoWindowed()
{
    QWidget* panel = m_panelWidget;
    if (m_animation)
        m_animation->stop();
    m_fullscreen = false;
    SetFullscreenChecked(false);
    panel->setWindowFlags(panel->windowFlags()
                          & ~(Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Only the width is restored; the height stays as it is now.
    panel->resize(m_windowedGeometry.width(), panel->height());
    panel->setEnabled(true);
    panel->show();
}

void ControlPanelSwitcher::Show()
{
    if (m_shown)
        return;
    // The flag tells where the panel is heading, not whether it has arrived, so repeated calls do
    // not restart the slide and a Hide under way is reversed.
    m_shown = true;
    // A finished Hide leaves the panel hidden, and a slide of a hidden widget would not be seen.
    if (m_fullscreen && !m_panelWidget->isVisible()) {
        m_panelWidget->show();
        m_panelWidget->raise();
    }
    AnimateWidgetGeometry(m_panelWidget, m_shownGeometry);
}

void ControlPanelSwitcher::Hide()
{
    if (!m_shown)
        return;
    m_shown = false;
    // Slides below the screen's bottom edge, then is hidden: a window manager that keeps
    // windows on the screen would otherwise leave a band of it in sight.
    QRect hidden = m_shownGeometry;
    // The first row below the screen: a screen at top 0 with height 1080 gives 1080.
    hidden.moveTop(m_screen.top() + m_screen.height());
    QWidget* panel = m_panelWidget;
    AnimateWidgetGeometry(panel, hidden, [this, panel] {
        // Checked again at the end, since Show or GoWindowed may have been called during the
        // slide.
        if (!m_shown && m_fullscreen)
            panel->hide();
    });
}

// Slides a widget from wherever it is now to endGeometry, so a reversed move continues without a
// jump. The optional callback runs when the end is reached.
void ControlPanelSwitcher::AnimateWidgetGeometry(QWidget* widget, const QVariant& endGeometry,
                                                 std::function<void()> finished)
{
    if (m_animation)
        m_animation->stop(); // the newer move wins
    auto* animation = new QPropertyAnimation(widget, "geometry");
    m_animation = animation;
    animation->setDuration(m_duration);
    animation->setStartValue(widget->geometry());
    animation->setEndValue(endGeometry);
    // The widget is the context of the connection, so the callback is not run after the widget is
    // destroyed.
    if (finished)
        connect(animation, &QAbstractAnimation::finished, widget, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// In a window the panel counts as under the cursor at all times. In full screen the widget under
// the cursor is usually a button inside the panel, so its parents are searched as well; over
// another program's window there is no widget and the answer is false.
bool ControlPanelSwitcher::IsCursorOverPanel() const
{
    if (!m_fullscreen)
        return true;
    for (QWidget* w = QApplication::widgetAt(QCursor::pos()); w; w = w->parentWidget())
        if (w == m_panelWidget)
            return true;
    return false;
}

} // namespace Velmora
