// The cut statistics: one CUT_CLOSE event per session through the usage tracker, only with a
// tracker and the user's consent.

#include "CutTestSupport.h"

#include "Applications/Reelsmith/Cut/Adapters/StatisticsHandler.h"

#include "BaseClock/Clock.h"
#include "RecordingTracker.h"

#include <gtest/gtest.h>

using namespace Velmora;
using Converter::Adapters::StatisticsHandler;
using Velmora::Test::S;

namespace {

// One statistics handler over a complete cut module. The tracker is held statically by the handler
// class and not per object, so the constructor sets it and the destructor clears it; otherwise it
// would carry over into the next test.
struct Session
{
    Session() { StatisticsHandler::AddTracker(tracker); }
    ~Session() { StatisticsHandler::AddTracker(nullptr); }

    // Goes straight to the controller, past the presenter and its clamping, so a test can cut at
    // exact times without moving the selection first.
    void Cut(avTime begin, avTime end) { m.controller->IntervalErased({begin, end, AV_TIME_NONE}); }

    // This clock moves only when a test advances it, which makes the session's duration exact. It
    // is declared before its override and therefore outlives it.
    Time::ManualClock clock{1000 * S};
    Time::ScopedClockOverride overrideClock{&clock};
    boost::intrusive_ptr<Testing::RecordingTracker> tracker{new Testing::RecordingTracker};
    Velmora::Test::CutModule m{100 * S};
    // A third view beside the panel and the timeline. The handler counts a bound moved here as a
    // click on a marker button, not as a dragged marker or a changed spin box.
    std::shared_ptr<Velmora::Test::RecordingView> controls = std::make_shared<Velmora::Test::RecordingView>();
    // Stays the last member because it is built from the ones above; it is also the first to be
    // destroyed.
    StatisticsHandler handler{m.panel, m.timeline, controls, m.controller, m.item, m.editor};
};

} // namespace

TEST(CutStatisticsTest, ASessionSendsItsCountsAndFragments)
{
    Testing::ScopedConsent consent(true);
    Session s;
    s.handler.OnCutSessionStart();
    // Times are reported in whole seconds with the rest cut off: 2.5 s and 5.9 s become "2" and
    // "5", and the next cut, 1.0 s to 1.2 s, starts and ends at "1".
    s.Cut(2500000, 5900000);
    s.Cut(1000000, 1200000);
    // Undoing raises the click count but does not take a fragment out of the report: two cuts were
    // made, so DELETED_FRAGMENTS stays at 2.
    s.m.panel->Undo();
    s.m.panel->Undo();
    s.m.panel->Redo();
    s.controls->MoveBegin(S); // the player's Begin button
    s.m.editor->Reset();
    // One microsecond short of 76 s, to show that the duration is cut down to 75 and not rounded.
    s.clock.Advance(75 * S + 999999);
    s.handler.OnCutSessionEnd();

    ASSERT_EQ(s.tracker->Names(), std::vector<std::string>{"CUT_CLOSE"});
    const Tracking::EventParams& p = s.tracker->events[0].params;
    const std::map<std::string, std::string> expected{
        {"FILE_DURATION", "100"},
        {"DELETED_FRAGMENTS", "2"},
        {"FRAGMENT_START_1", "2"},
        {"FRAGMENT_END_1", "5"},
        {"FRAGMENT_START_2", "1"},
        {"FRAGMENT_END_2", "1"},
        {"UNDO_CLICK", "2"},
        {"REDO_CLICK", "1"},
        {"CLICK_MARKER_BUTTON_LEFT", "1"},
        {"CLICK_MARKER_BUTTON_RIGHT", "0"},
        {"CHANGE_MARKER_LEFT", "0"},
        {"CHANGE_SPINBOX_START", "0"},
        {"RESET_CLICK", "1"},
        {"SESSION_DURATION", "75"},
    };
    for (const auto& [key, value] : expected) {
        SCOPED_TRACE(key);
        ASSERT_EQ(p.count(key), 1u);
        EXPECT_EQ(p.at(key), value);
    }
    // These two keys appear only once the matching static call has been made, whereas the click
    // counters are sent even when they are 0.
    EXPECT_EQ(p.count("FULL_SCREEN"), 0u);
    EXPECT_EQ(p.count("CUT_APPLIED_DIALOG"), 0u);
    EXPECT_EQ(p.count("FRAGMENT_START_3"), 0u);
    EXPECT_TRUE(s.handler.GetFillerParams().empty());

    // A second end without a new start: zero counts, no file duration.
    StatisticsHandler::OnFullScreenChanged(true);
    // The later call wins, so the event says NO although full screen had been on.
    StatisticsHandler::OnFullScreenChanged(false);
    StatisticsHandler::OnAppliedDialog(true);
    s.handler.OnCutSessionEnd();
    ASSERT_EQ(s.tracker->events.size(), 2u);
    const Tracking::EventParams& second = s.tracker->events[1].params;
    EXPECT_EQ(second.at("DELETED_FRAGMENTS"), "0");
    EXPECT_EQ(second.at("UNDO_CLICK"), "0");
    EXPECT_EQ(second.count("FILE_DURATION"), 0u);
    EXPECT_EQ(second.at("FULL_SCREEN"), "NO");
    EXPECT_EQ(second.at("CUT_APPLIED_DIALOG"), "APPLY");
}

TEST(CutStatisticsTest, SixtyCutsReportTheFirstFiftyFragments)
{
    Testing::ScopedConsent consent(true);
    Session s;
    s.handler.OnCutSessionStart();
    // Each cut removes 0.25 s, 15 s in all, so the last one at 29.5 s still lies well inside the
    // 100 s item.
    for (int n = 0; n < 60; ++n)
        s.Cut(avTime(n) * S / 2, avTime(n) * S / 2 + S / 4);
    s.handler.OnCutSessionEnd();
    ASSERT_EQ(s.tracker->events.size(), 1u);
    const Tracking::EventParams& p = s.tracker->events[0].params;
    EXPECT_EQ(p.at("DELETED_FRAGMENTS"), "60");
    EXPECT_EQ(p.count("FRAGMENT_START_50"), 1u);
    // The time is the one given to the controller, in output time. In source time the 49 earlier
    // cuts would add 12.25 s and make it 36.75 s.
    EXPECT_EQ(p.at("FRAGMENT_START_50"), "24"); // 49 × 0.5 s
    EXPECT_EQ(p.count("FRAGMENT_END_51"), 0u);
    EXPECT_EQ(p.count("FRAGMENT_START_51"), 0u);
}

TEST(CutStatisticsTest, NothingIsRecordedWithoutTrackerOrConsent)
{
    {
        // The inner block ends this consent and its session before the second part sets up its
        // own, so the two do not overlap.
        Testing::ScopedConsent consent(false);
        Session s;
        s.handler.OnCutSessionStart();
        s.Cut(S, 2 * S);
        s.handler.OnCutSessionEnd();
        EXPECT_TRUE(s.tracker->events.empty());
    }
    Testing::ScopedConsent consent(true);
    Session s;
    // The session has just set its tracker; removing it leaves consent as the only condition that
    // is met.
    StatisticsHandler::AddTracker(nullptr);
    s.handler.OnCutSessionStart();
    s.Cut(S, 2 * S);
    s.handler.OnCutSessionEnd(); // counted, not sent, cleared
    EXPECT_TRUE(s.tracker->events.empty());
    EXPECT_TRUE(s.handler.GetFillerParams().empty());
    StatisticsHandler::AddTracker(s.tracker);
    s.handler.OnCutSessionStart();
    s.handler.OnCutSessionEnd();
    ASSERT_EQ(s.tracker->events.size(), 1u);
    // The cut made while there was no tracker must not turn up in this later session.
    EXPECT_EQ(s.tracker->events[0].params.at("DELETED_FRAGMENTS"), "0");
}
