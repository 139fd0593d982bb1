/*
 * Checks the events that the help statistics handler sends to a recording tracker as the help
 * window, its areas and its hints change. Time comes from a manual clock, so a duration is exactly
 * what the test advanced, and a consent switch decides whether events get through. The tests call
 * the handler in sequence, then look at what was recorded.
 */
#include "Applications/Reelsmith/Statistics/HelpStatistics.h"
#include "BaseClock/Clock.h"
#include "Tests/Support/RecordingTracker.h"

#include <gtest/gtest.h>

using namespace Velmora;
using Converter::HelpStatisticsHandler;
using Testing::RecordingTracker;
using Testing::ScopedConsent;

namespace {

// The clock counts in microseconds, so durations are written as multiples of this.
constexpr std::int64_t SECOND = 1000000;

class HelpStatisticsTest : public ::testing::Test
{
protected:
    Time::ManualClock m_clock{1000 * SECOND};
    // Declared after the clock it points to, so it is destroyed before it.
    Time::ScopedClockOverride m_override{&m_clock};
    boost::intrusive_ptr<RecordingTracker> m_tracker{new RecordingTracker};
    ScopedConsent m_consent{true};
    HelpStatisticsHandler m_help{m_tracker};

    const Tracking::EventParams& Last() const { return m_tracker->events.back().params; }
};

} // namespace

TEST_F(HelpStatisticsTest, WindowOpenedByWhichControlAndForHowLong)
{
    struct Case
    {
        const char* control;
        const char* button;
    };
    // Names match by exact case: "HelpButton" still sends the event, but with an empty BUTTON, as
    // the empty name does.
    for (const Case& c : {Case{"helpButton", "HINT_BUTTON"}, Case{"startTutorialButton", "START_BUTTON"},
                          Case{"HelpButton", ""}, Case{"", ""}}) {
        SCOPED_TRACE(c.control);
        m_help.HelpWindowOpened(c.control);
        ASSERT_EQ(m_tracker->events.back().name, "HELP_WINDOW_OPENED");
        EXPECT_EQ(Last().at("BUTTON"), c.button);
    }
    // 75.5 seconds: the half second is cut, not rounded, which gives 00:01:15.
    m_clock.Advance(75 * SECOND + SECOND / 2);
    m_help.HelpWindowClosed();
    ASSERT_EQ(m_tracker->events.back().name, "HELP_WINDOW_CLOSED");
    EXPECT_EQ(Last().at("DURATION"), "00:01:15");
}

TEST_F(HelpStatisticsTest, AreasCountTheHintsViewedInThem)
{
    m_help.AreaOpened("BottomPanel");
    ASSERT_EQ(m_tracker->events.back().name, "HELP_AREA_OPENED");
    EXPECT_EQ(Last().at("NAME"), "BottomPanel");
    // Only a change of hint counts: A, A again (skipped), B, then A makes 3.
    for (const char* hint : {"A", "A", "B", "A"})
        m_help.HintChanged(hint);
    m_clock.Advance(3723 * SECOND);
    m_help.AreaClosed("BottomPanel");
    ASSERT_EQ(m_tracker->events.back().name, "HELP_AREA_CLOSED");
    EXPECT_EQ(Last().at("NAME"), "BottomPanel");
    EXPECT_EQ(Last().at("HINTS_VIEWED_COUNT"), "3");
    EXPECT_EQ(Last().at("DURATION"), "01:02:03");

    // The next area starts from 0, and its first hint counts even when it repeats the last one.
    m_help.AreaOpened("Item");
    m_help.HintChanged("A");
    m_help.AreaClosed("Item");
    EXPECT_EQ(Last().at("HINTS_VIEWED_COUNT"), "1");
    EXPECT_EQ(Last().at("DURATION"), "00:00:00");
    // Closing with no area open still sends an event, with the count back at 0.
    m_help.AreaClosed("Item");
    EXPECT_EQ(Last().at("HINTS_VIEWED_COUNT"), "0");
    EXPECT_EQ(m_tracker->Names(),
              (std::vector<std::string>{"HELP_AREA_OPENED", "HELP_AREA_CLOSED", "HELP_AREA_OPENED",
                                        "HELP_AREA_CLOSED", "HELP_AREA_CLOSED"}));
}

TEST_F(HelpStatisticsTest, NothingIsRecordedWithoutConsent)
{
    m_consent.Set(false);
    m_help.HelpWindowOpened("helpButton");
    m_help.AreaOpened("Item");
    m_help.HintChanged("Item.Preview");
    m_help.AreaClosed("Item");
    m_help.HelpWindowClosed();
    EXPECT_TRUE(m_tracker->events.empty());
    // Calls made without consent are dropped, not kept for later, so only the new opening is
    // recorded.
    m_consent.Set(true);
    m_help.HelpWindowOpened("helpButton");
    EXPECT_EQ(m_tracker->events.size(), 1u);
}
