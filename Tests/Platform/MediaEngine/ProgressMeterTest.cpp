#include "MediaEngine/ProgressMeter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RemainingTime, EstimatesFromTheDonePartAndNeverSaysZeroOnceEstimating)
{
    struct Case
    {
        double fraction;
        double elapsed;
        int expected;
    };
    const Case cases[] = {
        {0.0, 10.0, 0}, // still estimating
        {0.02, 10.0, 0},   {0.5, 10.0, 10}, {0.25, 30.0, 90},
        {0.999, 100.0, 1}, // a tenth of a second left still shows as 1 s, not "estimating"
        {1.0, 50.0, 1},    {0.5, NAN, 0},   {0.5, 1e12, 1000000000}, // capped, no overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fraction) + " after " + std::to_string(c.elapsed) + " s");
        EXPECT_EQ(Velmora::Media::Transcoding::EstimateRemainingSeconds(c.fraction, c.elapsed), c.expected);
    }
}

} // namespace
