// The control panel, its logic and the full-screen switcher.

#include "Applications/Reelsmith/Cut/Details/Timeline.h"
#include "Applications/Reelsmith/Player/ControlPanelLogic.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"

#include "PlayoutPanels/TimeEdit.h"
#include "PlayoutPanels/VolumeControl.h"
#include "Support/TestSupport.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmora;

namespace {
// Runs the player's control panel as real widgets and checks what comes out of it. Tests play the
// engine by emitting the logic's own signals, and play the user by clicking, typing or emitting
// widget signals. State coming from the engine shows up in the widgets, while user actions come
// out as calls on an observer that records them. Tests that need a duration load a clip first. The
// full-screen test works on geometry alone and lets the event loop run so that the slide can
// finish.
constexpr avTime S = 1000000;

// Positions are kept apart from the other calls, so a test can show that no seek was requested
// without caring about buttons. Everything else shares one list, so comparing it also checks the
// order across buttons, volume and mute.
struct RecordingObserver : IControlPanelEventObserver
{
    void OnMouseEnteredPanel() override {}
    void OnMouseLeftPanel() override {}
    void OnStartPositionChange() override {}
    void OnStopPositionChange() override {}
    void OnPositionChanged(avTime position) override { positions.push_back(position); }
    // The code is stored as a plain number. In the expectations below, 1 is play/pause, 4 the next
    // frame and 8 the previous one.
    void OnButtonClicked(BtnCode code) override { calls.push_back("button " + std::to_string(int(code))); }
    void OnCheckboxSwitched(BtnCode code, bool state) override
    {
        calls.push_back("check " + std::to_string(int(code)) + (state ? " on" : " off"));
    }
    void OnAudioVolumeChanged(int volume) override { calls.push_back("volume " + std::to_string(volume)); }
    void OnAudioMuted(bool muted) override { calls.push_back(muted ? "mute" : "unmute"); }
    std::vector<avTime> positions;
    std::vector<std::string> calls;
};

// Member order matters. Destruction runs backwards, so the panel goes before the window that is
// its Qt parent and detaches itself; the other way round, the window would delete a member object.
// The observer is declared first and so outlives the logic that points to it.
struct Panel
{
    Panel()
    {
        logic.m_observer = &observer;
        logic.InitializeWithWidget(&panel);
    }
    // Takes the engine's route: the signal brings the duration, then OnFile reports the file. Can
    // be called repeatedly on one panel, as the table tests do.
    void Load(avTime duration)
    {
        emit logic.SetSourceSignal("clip.mp4", duration);
        logic.OnFile(true, true);
    }
    RecordingObserver observer;
    QWidget window;
    PlayerControlPanel panel{&window};
    ControlPanelSwitcher logic;
};
} // namespace

TEST(ControlPanelLogic, FrameStepButtonsFollowPositionAndDuration)
{
    Panel p;
    // At 0 there is no earlier frame and at 10 s of 10 no later one, so one button goes off. With
    // a zero duration both are off, even though the position is 4 s.
    const struct
    {
        avTime duration, position;
        bool prev, next;
    } cases[] = {{10 * S, 0, false, true},
                 {10 * S, 10 * S, true, false},
                 {10 * S, 4 * S, true, true},
                 {0, 4 * S, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        p.Load(c.duration);
        emit p.logic.SetPositionSignal(c.position + 1); // differs, so the next one applies
        emit p.logic.SetPositionSignal(c.position);
        EXPECT_EQ(p.panel.GetPrevFrameButton()->isEnabled(), c.prev);
        EXPECT_EQ(p.panel.GetNextFrameButton()->isEnabled(), c.next);
    }
}

TEST(ControlPanelLogic, EnginePositionsAreDroppedWhileDraggingAndWhenRepeated)
{
    Panel p;
    p.Load(100 * S);
    emit p.logic.SetPositionSignal(5 * S);
    EXPECT_EQ(p.panel.GetProgressEdit()->time(), QTime(0, 0, 5));
    // The playback marker follows the engine; the slider's own value is the user's.
    EXPECT_EQ(p.panel.GetProgress()->GetMarker(Converter::Adapters::ITimelineMarker::Default)->GetPosition(),
              5 * S);

    // Emitting the slider's signal by hand starts a drag without any mouse. Until the release, the
    // 7 s report is ignored and the position stays at 5 s.
    emit p.panel.GetProgress()->sliderPressed();
    emit p.logic.SetPositionSignal(7 * S);
    EXPECT_EQ(p.logic.GetPosition(), 5 * S);
    emit p.panel.GetProgress()->sliderReleased();
    emit p.logic.SetPositionSignal(8 * S);
    EXPECT_EQ(p.logic.GetPosition(), 8 * S);
    EXPECT_TRUE(p.observer.positions.empty()); // the engine's positions are not user moves
}

TEST(ControlPanelLogic, TypedTimeAndTimelineMovesAskForPositions)
{
    Panel p;
    p.Load(200 * S);
    Gui::TimeEdit* edit = p.panel.GetProgressEdit();
    // Four spellings of 90 seconds. "0130" is read as minutes and seconds, 1 * 60 + 30, while the
    // shorter "90" counts as plain seconds.
    for (const char* typed : {"0:01:30", "1:30", "0130", "90"}) {
        SCOPED_TRACE(typed);
        // Clearing for each spelling makes the size check mean one request per entry, with the
        // keystrokes before Return adding none.
        p.observer.positions.clear();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_EQ(p.observer.positions.size(), 1u);
        EXPECT_EQ(p.observer.positions[0], 90 * S);
    }
    // 9:00 is 540 s, but the clip has only 200 s, so the request is cut to 200 s.
    QTest::keyClicks(edit, "9:00"); // past the end: the end
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(p.observer.positions.back(), 200 * S);
    p.observer.positions.clear();
    EXPECT_EQ(p.logic.GetPosition(), 0); // the engine's next report moves it

    // The slider has its own units, so the time is converted first; the observer must get exactly
    // 12 s back.
    p.panel.GetProgress()->setValue(p.panel.GetProgress()->time2position(12 * S)); // a user move
    ASSERT_EQ(p.observer.positions.size(), 1u);
    EXPECT_EQ(p.observer.positions[0], 12 * S);
    // The count stays at the one request from the user move: a playback position set by code is
    // not reported as a seek.
    p.panel.GetProgress()->SetPlaybackPosition(300 * S); // beyond the bounds
    EXPECT_EQ(p.observer.positions.size(), 1u);
}

TEST(ControlPanelLogic, TheTimeBoxesShowHoursWhenTheClipHasThem)
{
    Panel p;
    // The duration decides the format of both boxes. 3623 s is 3600 + 23, hence 1:00:23. A
    // ten-hour clip needs two hour digits, so 60 s reads 00:01:00 there, while 3599 s stays just
    // below the hour and shows none.
    const struct
    {
        avTime duration, position;
        const char *current, *total;
    } cases[] = {{7200 * S, 3623 * S, "1:00:23", "2:00:00"},
                 {20 * S, 2 * S, "00:02", "00:20"},
                 {36000 * S, 60 * S, "00:01:00", "10:00:00"},
                 {3599 * S, 3599 * S, "59:59", "59:59"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        p.Load(c.duration);
        emit p.logic.SetPositionSignal(c.position + 1);
        emit p.logic.SetPositionSignal(c.position);
        EXPECT_EQ(p.panel.GetProgressEdit()->text(), c.current);
        EXPECT_EQ(p.panel.GetTotalEdit()->text(), c.total);
    }
}

TEST(ControlPanelLogic, EmptySourceResetsThePanel)
{
    Panel p;
    p.Load(10 * S);
    p.logic.OnPlay();
    emit p.logic.SetPositionSignal(3 * S);
    // The property is true while the button offers Play, so it turns false once playback runs.
    EXPECT_FALSE(p.panel.GetPlayPauseButton()->property("isPlay").toBool());

    emit p.logic.SetSourceSignal("", 0);
    EXPECT_EQ(p.logic.GetPosition(), 0);
    // The button offers Play again although OnPause was never called; the source change alone
    // resets it.
    EXPECT_TRUE(p.panel.GetPlayPauseButton()->property("isPlay").toBool());
    // The getters return different widget types, so the list names the common base explicitly. The
    // object name in the message tells which widget failed.
    for (QWidget* w : std::initializer_list<QWidget*>{
             p.panel.GetPlayPauseButton(), p.panel.GetPrevFrameButton(), p.panel.GetNextFrameButton(),
             p.panel.GetProgress(), p.panel.GetFullscreenButton(), p.panel.GetVolumeControl()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

TEST(ControlPanelLogic, ButtonsVolumeAndFullScreenReachTheObserver)
{
    Panel p;
    p.Load(10 * S);
    p.panel.GetPlayPauseButton()->click();
    p.panel.GetFullscreenButton()->click();
    // Moving the slider from code counts as a user change here, unlike the volume signal below,
    // which only updates the display.
    p.panel.GetVolumeControl()->GetSlider()->setValue(40);
    p.panel.GetVolumeControl()->GetMuteButton()->click();
    // Shown values are not echoed back.
    emit p.logic.SetAudioVolumeSignal(70);
    emit p.logic.MuteAudioSignal(false);
    EXPECT_EQ(p.panel.GetVolumeControl()->GetVolume(), 70);
    const std::vector<std::string> expected{"button 1", "check 2048 on", "volume 40", "mute"};
    EXPECT_EQ(p.observer.calls, expected);
    EXPECT_TRUE(p.panel.GetFullscreenButton()->isChecked());

    // Without an observer the click still switches and refreshes.
    p.logic.m_observer = nullptr;
    p.panel.GetFullscreenButton()->click();
    EXPECT_FALSE(p.panel.GetFullscreenButton()->isChecked());
    EXPECT_EQ(p.panel.GetVolumeControl()->GetVolume(), 70); // the refresh keeps the shown volume
}

TEST(ControlPanelSwitcher, FullScreenStripSlidesAlongTheBottom)
{
    Panel p;
    // The height of 107 is kept in full screen and the width of 864 must return at the end.
    p.panel.resize(864, 107);
    p.logic.SetShowHideDuration(0);
    EXPECT_FALSE(p.panel.isWindow());
    EXPECT_TRUE(p.logic.IsCursorOverPanel()); // windowed: always
    p.logic.GoFullscreen(QRect(0, 0, 1920, 1080));
    // The bottom() of a 1080-row QRect is 1079, and 1079 - 107 gives the top of 972.
    EXPECT_EQ(p.panel.geometry(), QRect(0, 972, 1920, 107));
    EXPECT_TRUE(p.panel.GetFullscreenButton()->isChecked());
    EXPECT_TRUE(p.panel.isWindow());

    // Hidden completely: below the screen's edge, and no longer shown at all.
    p.logic.Hide();
    // Even with a zero duration the hiding is waited for, since it may need a turn of the event
    // loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.panel.isVisible(); }, Velmora::Test::kGenerousMs));
    EXPECT_EQ(p.panel.geometry().top(), 1080);
    // Hiding a strip that is already hidden must change nothing.
    p.logic.Hide();
    EXPECT_FALSE(p.logic.IsShown());
    p.logic.Show();
    EXPECT_TRUE(p.panel.isVisible());
    // The panel is visible as soon as Show returns, but its place is only reached later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.panel.geometry().top() == 972; }, Velmora::Test::kGenerousMs));
    // A show that overtakes a running hide keeps the strip in sight.
    p.logic.SetShowHideDuration(200);
    // No events run between the two calls, so the hide is still under way when the show arrives.
    p.logic.Hide();
    p.logic.Show();
    // Every timer due until the hide would have ended (the animation's steps among them) fires:
    // nothing may hide the strip.
    Velmora::Test::RunTimersDueWithin(400);
    // The 400 just run is twice the slide duration of 200, so a leftover finish of the hide would
    // have struck by now.
    EXPECT_TRUE(p.panel.isVisible());
    EXPECT_EQ(p.panel.geometry().top(), 972);

    p.logic.GoWindowed();
    EXPECT_FALSE(p.panel.isWindow());
    EXPECT_FALSE(p.panel.GetFullscreenButton()->isChecked());
    EXPECT_EQ(p.panel.width(), 864);
}

TEST(PlayerControlPanel, EditStepsAndPausing)
{
    Panel p;
    p.Load(10 * S);
    // The spies are created after loading, so they count only what the click causes.
    QSignalSpy modes(&p.panel, &PlayerControlPanel::PlayerViewModeChanged);
    QSignalSpy edit(&p.panel, &PlayerControlPanel::OpenEditorClicked);
    p.panel.GetOpenEditorButton()->click();
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(0).value<PlayerViewMode>(), PVM_OUTPUT);
    EXPECT_EQ(edit.count(), 1);

    // Keyboard steps of the timeline thumb become frame steps: -1 and 0 back, +1 forward.
    emit p.logic.SetPositionSignal(5 * S);
    p.observer.calls.clear();
    for (int step : {-1, 0, 1})
        emit p.panel.GetProgress()->GetPlayThumb()->stepped(step);
    // A step of 0 counts as backwards, which gives two previous-frame calls before the next-frame
    // one.
    EXPECT_EQ(p.observer.calls, (std::vector<std::string>{"button 8", "button 8", "button 4"}));

    // A step while playing pauses first.
    p.logic.OnPlay();
    p.observer.calls.clear();
    p.panel.GetNextFrameButton()->click();
    // Order matters: the pause must reach the observer before the step, so that the step is made
    // on stopped playback.
    EXPECT_EQ(p.observer.calls, (std::vector<std::string>{"button 1", "button 4"}));
    p.logic.OnPause();
    p.observer.calls.clear();
    p.panel.PausePlayback(); // offers Play: nothing to pause
    EXPECT_TRUE(p.observer.calls.empty());

    QSignalSpy apply(&p.panel, &PlayerControlPanel::RequestApply);
    p.panel.OnRemoveInterval();
    // The request is not sent inside the call but from the event loop, so the count is still 0
    // here and the wait below picks it up.
    EXPECT_EQ(apply.count(), 0);
    EXPECT_TRUE(apply.wait(Velmora::Test::kGenerousMs));
}
