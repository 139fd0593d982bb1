/*
 * Checks that the clocks count in microseconds, then replaces them with manual ones through nested
 * scoped overrides, which also reach clock objects built beforehand.
 */
#include "BaseClock/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

using namespace Velmora::Time;

TEST(Clock, RealClocksCountMicroseconds)
{
    const SteadyClock steady;
    const std::int64_t a = steady.Now();
    const std::int64_t b = steady.Now();
    EXPECT_LE(a, b);

    const std::int64_t wall = SystemClock().Now();
    const std::int64_t seconds = std::int64_t(std::time(nullptr));
    // Compared in whole seconds, with slack for the time between the two readings.
    EXPECT_NEAR(double(wall / 1000000), double(seconds), 5.0);
}

TEST(Clock, OverridesNestAndRestore)
{
    ManualClock outer(1000), inner(5), wall(1700000000000000);
    const SteadyClock steady;
    const SystemClock system;
    {
        ScopedClockOverride first(&outer, &wall);
        EXPECT_EQ(steady.Now(), 1000);
        outer.Advance(2500000);
        EXPECT_EQ(steady.Now(), 2501000);
        EXPECT_EQ(system.Now(), 1700000000000000);
        {
            ScopedClockOverride second(&inner); // system clock stays on `wall`
            EXPECT_EQ(steady.Now(), 5);
            EXPECT_EQ(system.Now(), 1700000000000000);
        }
        // Leaving the inner scope brings back the outer clock with its advance kept: 1000 +
        // 2500000 = 2501000.
        EXPECT_EQ(steady.Now(), 2501000);
        outer.Set(7);
        EXPECT_EQ(steady.Now(), 7);
    }
    // With no override left, real time answers, which must be later than the manual wall value.
    EXPECT_GT(system.Now(), 1700000000000000);
    EXPECT_NE(steady.Now(), 7);
}

} // namespace
