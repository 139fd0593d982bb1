// The cut module's widgets: the timeline with its markers, the timeline presenter, the player's
// cut buttons, the trim page's cut settings panel, and the module as the player's control panel
// builds it.

#include "CutTestSupport.h"
#include "PlayerTestSupport.h"
#include "Support/TestSupport.h"

#include "Applications/Reelsmith/Cut/Adapters/StatisticsHandler.h"
#include "Applications/Reelsmith/Cut/Adapters/TimelinePresenter.h"
#include "Applications/Reelsmith/Cut/Details/CutSettingsPanel.h"
#include "Applications/Reelsmith/Cut/Details/PlayerCutControls.h"
#include "Applications/Reelsmith/Cut/Details/Timeline.h"
#include "Applications/Reelsmith/Cut/Details/TimelineMarker.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/TrimSettingsWidget.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Widgets/CustomStepTimeEdit.h"

#include "LoomToolbox/MediaTime.h"
#include "RecordingTracker.h"
#include "ShortcutSteward/HotkeyManager.h"
#include "TranscodeBase/ItemEffects.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Velmora;
using Converter::Adapters::ICutSettingsView;
using Converter::Adapters::ITimelineMarker;
using Converter::Details::Timeline;
using Converter::Details::TimelineMarker;
using Velmora::Test::S;

namespace {

// Records each callback as a short string in call order, so a test can compare a whole sequence at
// once, including calls that should not have come. Times are written in microseconds: 3 * S
// appears as "end 3000000".
struct ViewEvents : Converter::Adapters::ICutSettingsViewEventObserver
{
    void OnCutBeginTimeChanged(avTime t) override { calls.push_back("begin " + std::to_string(t)); }
    void OnCutEndTimeChanged(avTime t) override { calls.push_back("end " + std::to_string(t)); }
    void OnCutRequested() override { calls.push_back("cut"); }
    void OnUndoRequested() override { calls.push_back("undo"); }
    void OnRedoRequested() override { calls.push_back("redo"); }
    void OnBeginTimeEditingFinished() override { calls.push_back("begin done"); }
    void OnEndTimeEditingFinished() override { calls.push_back("end done"); }
    std::vector<std::string> calls;
};

// Moves the mouse with the left button held, as a drag does.
void DragMove(QWidget* widget, QPoint local)
{
    // A move event has no button that caused it, hence NoButton; the held button goes in the next
    // argument. sendEvent delivers at once, so the widget has handled the drag when this function
    // returns.
    QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

// Checks that marker times are the lasting data and thumb positions are derived from them.
// Whenever the width or the time bounds change, the positions must be computed again from the
// times.
TEST(TimelineTest, ANewTimelineAndItsMappingAfterAResize)
{
    Timeline timeline;
    EXPECT_EQ(timeline.minimum(), 0);
    EXPECT_EQ(timeline.maximum(), 1000000);
    ASSERT_EQ(timeline.GetMarkers().size(), 1u);
    EXPECT_EQ(timeline.GetMarkers()[0]->GetType(), ITimelineMarker::Default);
    EXPECT_EQ(timeline.GetMarkers()[0]->GetPosition(), 0);
    EXPECT_EQ(timeline.GetMarker(ITimelineMarker::CutBegin), nullptr);

    // The timeline is never shown, and Qt holds back the resize event of a hidden widget until it
    // is shown. The event is therefore sent by hand after each resize.
    timeline.resize(400, 30);
    QResizeEvent resize(QSize(400, 30), QSize());
    QApplication::sendEvent(&timeline, &resize);
    // The last pixel of a 400 pixel widget is 399, and the groove margin is taken off at both
    // ends. With a margin of 8 the last position is 383.
    const int max = 399 - 2 * timeline.GrooveMargin();
    EXPECT_EQ(timeline.maximum(), max);

    timeline.SetTimeBounds(0, 10 * S);
    auto* begin = dynamic_cast<TimelineMarker*>(timeline.AddMarker(ITimelineMarker::CutBegin, 5 * S));
    ASSERT_NE(begin, nullptr);
    // 5 s is the middle of 10 s, and an odd maximum has its middle between two positions, so the
    // result is rounded up: 383 / 2 = 191.5 gives 192.
    EXPECT_EQ(begin->GetSliderThumb()->value(), (max + 1) / 2);
    timeline.resize(600, 30);
    QResizeEvent wider(QSize(600, 30), QSize(400, 30));
    QApplication::sendEvent(&timeline, &wider);
    EXPECT_EQ(begin->GetSliderThumb()->value(), (599 - 2 * timeline.GrooveMargin() + 1) / 2);

    // New bounds re-place the thumbs, the playback thumb and the slider's value at their times.
    timeline.SetPlaybackPosition(2 * S);
    // The spy starts after SetPlaybackPosition, which emits this signal itself. The count of 0 at
    // the end therefore covers just the new bounds and the resize.
    QSignalSpy moved(&timeline, &Timeline::PlaybackTimeChanged);
    timeline.SetTimeBounds(0, 20 * S);
    EXPECT_EQ(timeline.GetPlaybackPosition(), 2 * S);
    // With a margin of 8 the maximum is 583 here. Position 117 stood for 2 s while the bounds were
    // 10 s; with 20 s it is 58, so a slider value left alone would show about 4 s.
    EXPECT_EQ(timeline.value(), timeline.time2position(2 * S));
    EXPECT_EQ(timeline.GetMarkerThumb(ITimelineMarker::Default)->value(), timeline.time2position(2 * S));
    EXPECT_EQ(begin->GetSliderThumb()->value(), timeline.time2position(5 * S));
    // So does a resize, and neither is a move of the user's.
    timeline.resize(300, 30);
    QResizeEvent narrower(QSize(300, 30), QSize(600, 30));
    QApplication::sendEvent(&timeline, &narrower);
    // The time must come back exactly, which rules out reading it from the slider. With a maximum
    // of 283, 2 s lies at position 28, and 28 / 283 of 20 s is just 1.979 s.
    EXPECT_EQ(timeline.GetPlaybackPosition(), 2 * S);
    EXPECT_EQ(timeline.value(), timeline.time2position(2 * S));
    EXPECT_EQ(timeline.GetMarkerThumb(ITimelineMarker::Default)->value(), timeline.time2position(2 * S));
    EXPECT_EQ(moved.count(), 0);
}

// PlaybackTimeChanged follows the time, not the slider value: a change too small to move the
// slider is still reported, while setting the same time again is not.
TEST(TimelineTest, PlaybackPositionAndUserMoves)
{
    Timeline timeline;
    timeline.SetTimeBounds(0, 1000 * S); // one slider position per millisecond
    QSignalSpy changed(&timeline, &Timeline::PlaybackTimeChanged);
    timeline.SetPlaybackPosition(5 * S);
    EXPECT_EQ(timeline.value(), 5000);
    EXPECT_EQ(changed.count(), 1);
    // The playback marker follows SetPlaybackPosition ...
    EXPECT_EQ(timeline.GetMarker(ITimelineMarker::Default)->GetPosition(), 5 * S);
    EXPECT_EQ(timeline.GetMarkerThumb(ITimelineMarker::Default)->value(), 5000);
    // 100 microseconds is a tenth of one slider position, so the value stays at 5000 and QSlider
    // alone would see no change.
    timeline.SetPlaybackPosition(5 * S + 100); // the same slider value, another time
    EXPECT_EQ(changed.count(), 2);
    timeline.SetPlaybackPosition(5 * S + 100);
    EXPECT_EQ(changed.count(), 2);
    // ... and a user move.
    timeline.setValue(7000);
    EXPECT_EQ(changed.count(), 3);
    // A move through the slider has just its position to go by: 7000 positions of one millisecond
    // each make 7 s.
    EXPECT_EQ(timeline.GetPlaybackPosition(), 7 * S);
    EXPECT_EQ(timeline.GetMarker(ITimelineMarker::Default)->GetPosition(), 7 * S);
}

TEST(TimelineTest, CutMarkersStayTwoPositionsApart)
{
    QWidget window;
    auto* timeline = new Timeline(&window);
    timeline->setGeometry(0, 0, 1016, 30); // positions 0..999
    window.resize(1100, 100);
    // Showing the window delivers the pending resize event, so the slider's range already fits the
    // geometry when the maximum is checked. The ASSERT is there because each position below
    // depends on that range.
    window.show();
    ASSERT_EQ(timeline->maximum(), 1015 - 2 * timeline->GrooveMargin());
    // The upper bound is the maximum in milliseconds, written in microseconds. Marker times thus
    // read directly as positions: 100000 is position 100.
    timeline->SetTimeBounds(0, avTime(timeline->maximum()) * 1000); // one position per millisecond
    auto* begin = dynamic_cast<TimelineMarker*>(timeline->AddMarker(ITimelineMarker::CutBegin, 100000));
    auto* end = dynamic_cast<TimelineMarker*>(timeline->AddMarker(ITimelineMarker::CutEnd, 200000));
    Gui::AdvancedSliderThumb* b = begin->GetSliderThumb();
    Gui::AdvancedSliderThumb* e = end->GetSliderThumb();
    ASSERT_EQ(b->value(), 100);
    ASSERT_EQ(e->value(), 200);

    // The user drags the begin marker to within two positions of the end: the end is pushed.
    std::vector<avTime> moves;
    // Logs the reported time and the end of a drag into one list, so that their order can be
    // checked too.
    struct Recorder : Converter::Adapters::ITimelineMarkerEventObserver
    {
        std::vector<std::string>* log;
        void OnPositionChanged(avTime p, ITimelineMarker::Type) override
        {
            log->push_back(std::to_string(p));
        }
        void OnDragged(ITimelineMarker::Type) override { log->push_back("dragged"); }
    };
    std::vector<std::string> log;
    Recorder recorder;
    recorder.log = &log;
    begin->RegisterEventHandler(&recorder);
    const QPoint grip(b->width() / 2, b->height() / 2);
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, grip);
    // PixelOf answers in the timeline's coordinates, but the events go to the thumb, so the point
    // has to be mapped into the thumb first.
    const int target = timeline->PixelOf(199);
    DragMove(b, b->mapFrom(timeline, QPoint(target, grip.y())));
    EXPECT_TRUE(begin->IsDragged());
    EXPECT_EQ(b->value(), 199);
    // The begin thumb now stands at 199 and the end thumb stood at 200. The gap of two positions
    // moves the end to 199 + 2 = 201.
    EXPECT_EQ(e->value(), 201);
    EXPECT_EQ(end->GetPosition(), 200000); // thumbs only: the time stays
    // The point is mapped again because the thumb has moved since the drag event. The same place
    // on the timeline now has other coordinates inside the thumb.
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, b->mapFrom(timeline, QPoint(target, grip.y())));
    EXPECT_FALSE(begin->IsDragged());
    // Press, move and release together give a single position report, with the final time, and it
    // comes before the drag notice.
    EXPECT_EQ(log, (std::vector<std::string>{"199000", "dragged"}));

    // A click without a move reports the unchanged position and no drag.
    log.clear();
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(b->width() / 2, b->height() / 2));
    EXPECT_EQ(log, std::vector<std::string>{"199000"});
    // The recorder and its log are locals that are destroyed before the window with the timeline.
    // The marker must not keep a pointer to them, and the SetPosition calls below should not be
    // logged.
    begin->UnregisterEventHandler(&recorder);

    // Set by code that close, the begin is pulled back instead.
    end->SetPosition(300000);
    begin->SetPosition(299000);
    // The wanted position 299 is one short of the end at 300, so the begin goes to 300 - 2 = 298.
    // Unlike in a drag, the other marker keeps its place.
    EXPECT_EQ(b->value(), 298);
    EXPECT_EQ(e->value(), 300);
    ASSERT_EQ(timeline->ranges().size(), 3);
    // The two cut markers split the groove into three ranges, and the middle one, which is the
    // selection, carries the flag. It starts at the corrected thumb position 298, not at the
    // requested 299.
    EXPECT_TRUE(timeline->ranges()[1].flag);
    EXPECT_EQ(timeline->ranges()[1].start, 298);

    // Removing a marker clears the ranges; a gap marker's tag holds its time.
    auto* gap = timeline->AddMarker(ITimelineMarker::CutGap, 1500000);
    // The tag is built from the type and the time in microseconds, and it is also the key under
    // which the timeline finds the thumb. The time used here lies past the upper bound and still
    // appears in full.
    EXPECT_EQ(TimelineMarker::MarkerStyleTag(gap), "CutGap_1500000");
    EXPECT_NE(timeline->thumb("CutGap_1500000"), nullptr);
    timeline->RemoveMarker(gap);
    // The ranges are gone although the begin and end markers were not removed.
    EXPECT_TRUE(timeline->ranges().isEmpty());
    EXPECT_EQ(timeline->thumb("CutGap_1500000"), nullptr);
}

TEST(TimelineTest, HoverTextPicksTheFirstExactFormat)
{
    Timeline timeline;
    timeline.resize(216, 30); // w = 200 with the default margin
    timeline.SetTimeBounds(0, 200 * S);
    const double x = timeline.GrooveMargin() + 95.0; // 95 s
    EXPECT_EQ(timeline.HoverText(x), "00:01:35");
    // Both formats can show 95 s without loss, so the order of the list decides: the result is
    // "01:35" and not "0:01:35".
    timeline.setDisplayFormatList({"mm:ss", "h:mm:ss"});
    EXPECT_EQ(timeline.HoverText(x), "01:35");
}

TEST(TimelineTest, TheToolTipAndAClickAtTheStartKeepToTheTimeUnderTheMouse)
{
    QWidget window;
    auto* timeline = new Timeline(&window);
    // A fixed tooltip is set so that the check below proves the time is shown in its place.
    timeline->setToolTip("Playback position");
    timeline->setGeometry(0, 0, 216, 30); // w = 200 with the default margin
    window.resize(300, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, Velmora::Test::kGenerousMs));
    timeline->SetTimeBounds(0, 200 * S);
    const QPoint at(timeline->GrooveMargin() + 95, 15); // 95 s
    QHelpEvent help(QEvent::ToolTip, at, timeline->mapToGlobal(at));
    QApplication::sendEvent(timeline, &help);
    EXPECT_EQ(QToolTip::text(), "00:01:35");
    QToolTip::hideText();

    // Pixels 0 and 1 lie left of the groove and the third is its first pixel. One pixel stands for
    // one second here, so without a limit a click at pixel 0 would give a time before the start,
    // -8 s with a margin of 8.
    for (const int x : {0, 1, timeline->GrooveMargin()}) {
        SCOPED_TRACE(x);
        // Each round starts away from 0, otherwise the second and third clicks would pass without
        // doing anything.
        timeline->SetPlaybackPosition(50 * S);
        QTest::mousePress(timeline, Qt::LeftButton, Qt::NoModifier, QPoint(x, 15));
        QTest::mouseRelease(timeline, Qt::LeftButton, Qt::NoModifier, QPoint(x, 15));
        EXPECT_EQ(timeline->GetPlaybackPosition(), 0);
        EXPECT_EQ(timeline->GetMarkerThumb(ITimelineMarker::Default)->value(), 0);
    }
}

// Intervals passed while the mode is off are dropped, while those passed when it is on survive
// switching it off and on again, until OnReset clears them.
TEST(TimelinePresenterTest, CutModeAddsMarkersAndGapsOnlyWhileOn)
{
    auto timeline = std::make_shared<Timeline>();
    timeline->SetTimeBounds(0, 10 * S);
    auto controls = std::make_shared<Converter::Details::PlayerCutControls>();
    Converter::Adapters::TimelinePresenter presenter(timeline, controls);
    Velmora::Test::CutModule m(10 * S);
    presenter.SetCutPresenter(m.presenter);
    auto count = [&](ITimelineMarker::Type type) {
        int n = 0;
        for (auto* marker : timeline->GetMarkers())
            n += marker->GetType() == type;
        return n;
    };
    const std::vector<Converter::UseCases::ICutController::Interval> gaps{
        {S, 2 * S, AV_TIME_NONE}, {3 * S, 4 * S, AV_TIME_NONE}, {5 * S, 6 * S, AV_TIME_NONE}};
    presenter.SetDeletedIntervals(gaps); // ignored while off
    presenter.SetCutModeEnabled(true);
    // Enabling twice must not add a second pair of markers, which the counts of 1 below check.
    presenter.SetCutModeEnabled(true);
    EXPECT_EQ(count(ITimelineMarker::CutBegin), 1);
    EXPECT_EQ(count(ITimelineMarker::CutEnd), 1);
    EXPECT_EQ(count(ITimelineMarker::CutGap), 0);

    // The limits are set on the cut presenter, not on the timeline. That the timeline's maximum
    // becomes 8 s shows that they are passed on through the timeline presenter.
    m.presenter->SetMinTime(0);
    m.presenter->SetMaxTime(8 * S);
    presenter.SetDeletedIntervals(gaps);
    EXPECT_EQ(count(ITimelineMarker::CutGap), 3);
    EXPECT_EQ(timeline->GetMaxTime(), 8 * S);
    for (auto* marker : timeline->GetMarkers())
        if (marker->GetType() == ITimelineMarker::CutGap)
            EXPECT_FALSE(dynamic_cast<TimelineMarker*>(marker)->GetSliderThumb()->IsMovable());

    // The cut presenter places both markers: the playback position ends at the end time.
    presenter.SetCutBeginTime(2 * S);
    presenter.SetCutEndTime(5 * S);
    EXPECT_EQ(timeline->GetMarker(ITimelineMarker::CutBegin)->GetPosition(), 2 * S);
    EXPECT_EQ(timeline->GetPlaybackPosition(), 5 * S);

    presenter.SetCutModeEnabled(false);
    // Of the six markers, one for playback, two for the cut and three for gaps, just the playback
    // marker remains.
    EXPECT_EQ(timeline->GetMarkers().size(), 1u);
    presenter.SetCutModeEnabled(true); // the gaps come back
    EXPECT_EQ(count(ITimelineMarker::CutGap), 3);
    presenter.OnReset();
    EXPECT_EQ(count(ITimelineMarker::CutGap), 0);
    // The cut module is declared after the timeline presenter and so destroyed before it. The link
    // is dropped while both still exist.
    presenter.SetCutPresenter(nullptr);
}

TEST(PlayerCutControlsTest, ShortcutsReportThePlaybackTimeWhenShown)
{
    QWidget window;
    auto* controls = new Converter::Details::PlayerCutControls(&window);
    (new QVBoxLayout(&window))->addWidget(controls);
    App::HotkeyManager hotkeys; // as the player's mediator gives the panel's buttons their keys
    // This call comes after the controls were put into the window, so that their buttons are there
    // to be found.
    hotkeys.InitHotkeysFromQWidget(&window);
    hotkeys.Enable(true);
    ViewEvents events;
    controls->RegisterEventHandler(&events);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, Velmora::Test::kGenerousMs));

    QTest::keyClick(&window, Qt::Key_BracketLeft); // before any playback time: 0
    controls->SetPlaybackTime(3 * S);
    QTest::keyClick(&window, Qt::Key_BracketRight);
    QTest::keyClick(&window, Qt::Key_Delete);
    // With Cut disabled the second Delete must do nothing, which is why "cut" appears once in the
    // expected calls.
    controls->SetControlEnabled(ICutSettingsView::Cut, false);
    QTest::keyClick(&window, Qt::Key_Delete);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"begin 0", "end 3000000", "cut"}));
    EXPECT_FALSE(controls->IsControlEnabled(ICutSettingsView::Cut));
    controls->SetControlEnabled(ICutSettingsView::Undo, true);
    // Enabling Undo has no effect on these controls: the query still answers false.
    EXPECT_FALSE(controls->IsControlEnabled(ICutSettingsView::Undo));
    for (int c : {ICutSettingsView::Begin, ICutSettingsView::End, ICutSettingsView::Cut})
        EXPECT_FALSE(controls->GetButton(c)->toolTip().isEmpty());
    controls->UnregisterEventHandler(&events);
}

TEST(CutSettingsPanelTest, TimesStepBy100MsAndEditsReportOnlyChanges)
{
    Converter::Details::CutSettingsPanel panel;
    ViewEvents events;
    panel.RegisterEventHandler(&events);
    panel.SetCutBeginTime(S);
    EXPECT_TRUE(events.calls.empty()); // set by the presenter: no event
    EXPECT_EQ(panel.GetBeginEdit()->time(), QTime(0, 0, 1));

    panel.show();
    panel.GetBeginEdit()->setFocus();
    // The arrow keys change the current section, and in the milliseconds one press adds 100: 1.000
    // s becomes 1.100 s and then 1.200 s. Each press is reported at once, before the editing is
    // finished.
    panel.GetBeginEdit()->setCurrentSection(QDateTimeEdit::MSecSection);
    QTest::keyClick(panel.GetBeginEdit(), Qt::Key_Up);
    QTest::keyClick(panel.GetBeginEdit(), Qt::Key_Up);
    EXPECT_EQ(panel.GetBeginEdit()->time(), QTime(0, 0, 1, 200));
    emit panel.GetBeginEdit()->editingFinished();
    emit panel.GetBeginEdit()->editingFinished(); // nothing changed since
    EXPECT_EQ(events.calls, (std::vector<std::string>{"begin 1100000", "begin 1200000", "begin done"}));

    events.calls.clear();
    panel.SetCutBeginTime(5 * S); // the presenter moved it since the last editing
    // The time differs from the 1.2 s of the last finished editing, so the end of editing is
    // reported although the user typed nothing. No "begin" call comes with it, because the new
    // time was set by the presenter.
    emit panel.GetBeginEdit()->editingFinished();
    EXPECT_EQ(events.calls, std::vector<std::string>{"begin done"});

    panel.SetControlEnabled(ICutSettingsView::Begin, false);
    EXPECT_FALSE(panel.GetBeginEdit()->isEnabled());
    // The label is looked up by its object name. If that is renamed, findChild returns null and
    // this line crashes instead of failing.
    EXPECT_FALSE(panel.findChild<QLabel*>("beginIntervalLabel")->isEnabled());
    panel.SetControlEnabled(ICutSettingsView::Cut, false);
    EXPECT_FALSE(panel.GetControl(ICutSettingsView::Cut)->isEnabled());
    EXPECT_TRUE(panel.GetEndEdit()->isEnabled());
    EXPECT_FALSE(panel.IsControlEnabled(9));
    panel.UnregisterEventHandler(&events);
}

// The white playback thumb stands at the playback time after every change of the time bounds.
TEST(PlayerCutModuleTest, ThePlaybackThumbFollowsEveryCutUndoRedoResetAndReopening)
{
    // The source and the page are declared before the window, so the panel, a child of the window,
    // is destroyed first.
    Velmora::Test::FakeItemSource source;
    source.Add(1, {}, 20 * S);
    // Nothing below hands the page to the panel, yet edits in the page move the panel's timeline.
    // The page is created first here too.
    TrimSettingsWidget page;
    QWidget window;
    auto* panel = new PlayerControlPanel(&window);
    panel->SetItemSource(&source);
    Timeline* timeline = panel->GetProgress();
    Converter::Details::CutSettingsPanel* settings = page.GetCutSettingsPanel();
    // The playback time is held in three places that must agree: the marker's time, its thumb and
    // the slider's value. The thumb is allowed to be two positions off, the other two must match
    // exactly.
    const auto expectThumbAtPlayback = [&](const char* step) {
        SCOPED_TRACE(step);
        const avTime position = timeline->GetPlaybackPosition();
        EXPECT_EQ(timeline->GetMarker(ITimelineMarker::Default)->GetPosition(), position);
        EXPECT_NEAR(timeline->GetMarkerThumb(ITimelineMarker::Default)->value(),
                    timeline->time2position(position), 2);
        EXPECT_EQ(timeline->value(), timeline->time2position(position));
    };
    const auto open = [&] {
        panel->OnActiveItemChanged(1);
        panel->ShowCutMarkers();
    };
    open();
    settings->GetBeginEdit()->setTime(QTime(0, 0, 5));
    settings->GetEndEdit()->setTime(QTime(0, 0, 12));
    EXPECT_EQ(timeline->GetPlaybackPosition(), 12 * S);
    expectThumbAtPlayback("selection");
    panel->GetPlayerCutControls()->GetButton(ICutSettingsView::Cut)->click();
    // The selection from 5 s to 12 s removes 7 s, so 13 s of the 20 s remain. Undo brings back 20
    // s and redo 13 s.
    EXPECT_EQ(timeline->GetMaxTime(), 13 * S);
    expectThumbAtPlayback("cut");
    static_cast<Converter::IconButton*>(settings->GetControl(ICutSettingsView::Undo))->click();
    EXPECT_EQ(timeline->GetMaxTime(), 20 * S);
    expectThumbAtPlayback("undo");
    static_cast<Converter::IconButton*>(settings->GetControl(ICutSettingsView::Redo))->click();
    EXPECT_EQ(timeline->GetMaxTime(), 13 * S);
    expectThumbAtPlayback("redo");
    panel->HideCutMarkers();
    panel->SetEditorInactive();
    open();
    expectThumbAtPlayback("reopened");
    panel->ResetEffects("");
    EXPECT_EQ(timeline->GetMaxTime(), 20 * S);
    expectThumbAtPlayback("reset");

    // A start typed past the end is pulled back, and the edit shows where.
    QLineEdit* line = settings->GetBeginEdit()->findChild<QLineEdit*>();
    settings->GetBeginEdit()->selectAll();
    // 99 s is far past the 20 s clip. The begin must end up strictly before the clip's end, not on
    // it.
    QTest::keyClicks(settings->GetBeginEdit(), "99");
    QTest::keyClick(settings->GetBeginEdit(), Qt::Key_Return);
    const avTime begin = timeline->GetMarker(ITimelineMarker::CutBegin)->GetPosition();
    EXPECT_LT(begin, 20 * S);
    EXPECT_EQ(settings->GetBeginEdit()->time(), Util::AvTimeToQTime(begin));
    // The text is compared as well as the time, because a line edit can still show what was typed
    // after its time was corrected.
    EXPECT_EQ(line->text(), Util::AvTimeToQTime(begin).toString("hh : mm : ss. zzz"));
    expectThumbAtPlayback("typed");
    panel->HideCutMarkers();
}

TEST(TrimPageTest, TheLosslessPlanSaysWhichCutsShrinkOrVanish)
{
    // Key frames every 2 s, three cuts of a 20 s clip.
    const Media::LosslessTrimPlan plan =
        Media::PlanLosslessTrim({{0, 3 * S}, {5 * S, 9 * S}, {9500000, 13500000}, {15500000, 20 * S}}, 20 * S,
                                [](int64_t t) { return t / (2 * S) * (2 * S); });
    // Each kept part starts at the key frame at or before its wanted start: 5 s goes back to 4 s
    // and 15.5 s to 14 s, which shortens the cuts before them. The part from 9.5 s would start at
    // 8 s, before the previous part ends at 9 s, so the two merge into 4 s to 13.5 s and the cut
    // between them vanishes.
    const QStringList lines = TrimSettingsWidget::DescribeLosslessPlan(plan).split('\n');
    EXPECT_EQ(
        lines,
        (QStringList{"The file is cut at key frames. These parts will be saved:", "0:00:00.000 – 0:00:03.000",
                     "0:00:04.000 – 0:00:13.500", "0:00:14.000 – 0:00:20.000", "",
                     "The cut 0:00:03.000 – 0:00:05.000 shrinks to 0:00:03.000 – 0:00:04.000.",
                     "The cut 0:00:09.000 – 0:00:09.500 vanishes: no key frame falls inside it.",
                     "The cut 0:00:13.500 – 0:00:15.500 shrinks to 0:00:13.500 – 0:00:14.000."}));

    // Sixty cuts: the list stays readable.
    std::vector<Media::KeepInterval> keep;
    for (int i = 0; i < 61; ++i)
        keep.push_back({i * 300000, i * 300000 + 150000});
    // Here each time counts as a key frame, so no cut shrinks and just the length of the list is
    // tested. Of the 61 parts 12 are listed and the other 49 are summed up in one line.
    const QString many = TrimSettingsWidget::DescribeLosslessPlan(
        Media::PlanLosslessTrim(keep, 20 * S, [](int64_t t) { return t; }));
    EXPECT_LE(many.count('\n'), 20);
    EXPECT_TRUE(many.contains("and 49 more parts")) << many.toStdString();
}

TEST(PlayerCutModuleTest, ThePanelCutsTheItemUndoesAndReportsTheSession)
{
    Testing::ScopedConsent consent(true);
    boost::intrusive_ptr<Testing::RecordingTracker> tracker(new Testing::RecordingTracker);
    Converter::Adapters::StatisticsHandler::AddTracker(tracker);
    Velmora::Test::FakeItemSource source;
    const DataItemPtr item = source.Add(1, {}, 10 * S);
    TrimSettingsWidget page; // built before the player's panel, as the editing window does
    QWidget window;
    auto* panel = new PlayerControlPanel(&window);
    panel->SetItemSource(&source);
    panel->OnActiveItemChanged(1);
    panel->ShowCutMarkers();

    Converter::Details::CutSettingsPanel* settings = page.GetCutSettingsPanel();
    Timeline* timeline = panel->GetProgress();
    ASSERT_NE(timeline->GetMarker(ITimelineMarker::CutBegin), nullptr);
    // The first selection covers about the middle third of the 10 s clip, and the trim page's edit
    // shows the same start.
    EXPECT_EQ(timeline->GetMarker(ITimelineMarker::CutBegin)->GetPosition(), 3300000);
    EXPECT_EQ(timeline->GetMarker(ITimelineMarker::CutEnd)->GetPosition(), 6700000);
    EXPECT_EQ(settings->GetBeginEdit()->time(), QTime(0, 0, 3, 300));
    // A selection alone does not count as a changed setting; that needs a cut, as the check after
    // the click shows.
    EXPECT_TRUE(panel->HasDefaultSettings());
    EXPECT_TRUE(panel->IsValidInterval());

    // The start typed in the trim page moves the timeline's marker.
    settings->GetBeginEdit()->setTime(QTime(0, 0, 2));
    EXPECT_EQ(timeline->GetMarker(ITimelineMarker::CutBegin)->GetPosition(), 2 * S);
    QSignalSpy apply(panel, &PlayerControlPanel::RequestApply);
    panel->GetPlayerCutControls()->GetButton(ICutSettingsView::Cut)->click();
    EXPECT_EQ(apply.count(), 1);
    const auto cut = ItemEffects::GetCut(*item);
    ASSERT_TRUE(cut && cut->IsEnabled());
    EXPECT_EQ(cut->GetIntervals().front().start, 2 * S);
    // The stored intervals are the removed parts, not the kept ones: 2 s to 6.7 s is 4.7 s, which
    // leaves 5.3 s of output.
    EXPECT_EQ(cut->GetIntervals().front().end, 6700000);
    EXPECT_EQ(ItemEffects::OutputDuration(*item), 10 * S - 4700000);
    EXPECT_EQ(timeline->GetMaxTime(), 10 * S - 4700000);
    EXPECT_TRUE(settings->IsControlEnabled(ICutSettingsView::Undo));
    EXPECT_FALSE(panel->HasDefaultSettings());

    static_cast<Converter::IconButton*>(settings->GetControl(ICutSettingsView::Undo))->click();
    // After undo the item may have no cut at all or a disabled one; both are accepted.
    EXPECT_FALSE(ItemEffects::GetCut(*item) && ItemEffects::GetCut(*item)->IsEnabled());
    EXPECT_TRUE(settings->IsControlEnabled(ICutSettingsView::Redo));

    panel->HideCutMarkers();
    EXPECT_EQ(timeline->GetMarkers().size(), 1u);
    // Hiding the markers ends the session and sends its single event. The ASSERT protects the
    // access to the first event below.
    ASSERT_EQ(tracker->Names(), std::vector<std::string>{"CUT_CLOSE"});
    // The cut was undone and is still counted, so this is the number of cuts made, not of parts
    // missing at the end.
    EXPECT_EQ(tracker->events[0].params.at("DELETED_FRAGMENTS"), "1");
    EXPECT_EQ(tracker->events[0].params.at("UNDO_CLICK"), "1");
    EXPECT_EQ(tracker->events[0].params.at("FILE_DURATION"), "10");
    Converter::Adapters::StatisticsHandler::AddTracker(nullptr);
}
