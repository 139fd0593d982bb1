// Quality levels, the bitrate slider map and the unit scaler: the worked examples as tables,
// plus the bounds that used to divide by zero or wrap.

#include "Applications/Reelsmith/QualityEditor/Quality.h"
#include "Applications/Reelsmith/QualityEditor/Video/QualitySliderConverter.h"
#include "Applications/Reelsmith/Utils/IntervalScaler.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <string>
#include <vector>

using namespace Velmora;
using namespace Velmora::Converter;

// Both sides of each switch are in the table: 7 is still High and 8 is Normal, 23 is still Normal
// and 24 is Low. The largest 32-bit value has to stay Low too, so however the distance to a level
// is worked out, it must not wrap round at the top of the range.
TEST(QualityLevelTest, VbrQualityTakesTheNearestAnchor)
{
    const struct
    {
        uint32_t vbr;
        Quality level;
    } cases[] = {
        {0, High}, {7, High}, {8, Normal}, {15, Normal},      {23, Normal},
        {24, Low}, {31, Low}, {51, Low},   {UINT32_MAX, Low},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vbr);
        EXPECT_EQ(GetVBRQualityLevel(c.vbr), c.level);
    }
}

TEST(QualityLevelTest, TextsOfTheLevels)
{
    const struct
    {
        int level;
        const char* text;
    } cases[] = {
        {0, "Undefined"}, {1, "Original"}, {2, "Low"}, {3, "Normal"}, {4, "Good"},
        {5, "High"},      {6, "Best"},     {7, ""},    {-1, ""},
    };
    // The cast lets numbers outside the known levels through: 7 and -1 must give an empty text,
    // while 0 has a text of its own, "Undefined".
    for (const auto& c : cases)
        EXPECT_EQ(GetQualityText(Quality(c.level)).toStdString(), c.text) << c.level;
}

namespace {

struct SliderCase
{
    uint64_t min, max, reference;
    // Expected breakpoints on a slider of 0 to 1000, where the scale changes its slope.
    int p0, p1, p2, p3;
    // Positions and the bitrates they map to; each bitrate maps back to its position.
    std::vector<std::pair<int, uint64_t>> points;
};

} // namespace

TEST(QualitySliderConverterTest, WorkedExamples)
{
    // In the first row the breakpoints carry fixed shares of the reference 2000000: a quarter at
    // 166, a half at 332, the whole at 500 and double at 750, with the rest of the slider running
    // up to the maximum. Between breakpoints the map is linear: in the second row position 250
    // lies halfway from 64000 at 0 to 128000 at 500, which gives 96000. Where the minimum is at
    // least half the reference, p0 and p1 both fall to 0.
    const SliderCase cases[] = {
        {100000,
         65000000,
         2000000,
         166,
         332,
         500,
         750,
         {{0, 100000}, {166, 500000}, {332, 1000000}, {500, 2000000}, {750, 4000000}, {1000, 65000000}}},
        // minimum exactly half the reference
        {64000, 320000, 128000, 0, 0, 500, 750, {{250, 96000}}},
        {64000, 320000, 96000, 0, 0, 500, 750, {{250, 80000}}},
        // twice the reference not below the maximum: the last breakpoint is the end
        {200000, 400000, 300000, 0, 0, 500, 1000, {{250, 250000}, {750, 350000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + " ref "
                     + std::to_string(c.reference));
        QualitySliderConverter converter;
        converter.Initialize(0, 1000, c.min, c.max, c.reference);
        EXPECT_EQ(converter.GetP0(), c.p0);
        EXPECT_EQ(converter.GetP1(), c.p1);
        EXPECT_EQ(converter.GetP2(), c.p2);
        EXPECT_EQ(converter.GetP3(), c.p3);
        for (const auto& [position, bitrate] : c.points) {
            EXPECT_EQ(converter.GetBitrate(position), bitrate) << "position " << position;
            // The ends are left out of the way back; the checks after this loop cover bitrates
            // beyond them.
            if (position > 0 && position < 1000) {
                EXPECT_EQ(converter.GetPosition(bitrate), position) << "bitrate " << bitrate;
            }
        }
        // Input out of range is clamped: a position below the slider gives the minimum bitrate,
        // and bitrates under the minimum or over the maximum give the ends of the slider.
        EXPECT_EQ(converter.GetBitrate(-5), c.min);
        EXPECT_EQ(converter.GetPosition(0), 0);
        EXPECT_EQ(converter.GetPosition(c.max + 1), 1000);
        // Back and forth changes a bitrate by at most one slider step.
        for (int p = 0; p <= 1000; ++p) {
            const int back = converter.GetPosition(converter.GetBitrate(p));
            ASSERT_LE(std::abs(back - p), 1) << "position " << p;
        }
    }
}

TEST(QualitySliderConverterTest, BoundsThatUsedToWrapOrDivideByZero)
{
    const struct
    {
        const char* name;
        int low, high;
        uint64_t min, max, reference;
    } cases[] = {
        {"reference above the maximum", 0, 1000, 100000, 65000000, 80000000},
        {"reference below the minimum", 0, 1000, 100000, 65000000, 5000},
        {"zero reference", 0, 1000, 64000, 320000, 0},
        {"all zero", 0, 1000, 0, 0, 0},
        {"minimum equals maximum", 0, 1000, 128000, 128000, 128000},
        {"maximum below minimum", 0, 1000, 320000, 64000, 128000},
        {"no slider range", 0, 0, 64000, 320000, 128000},
        {"slider range of one", 0, 1, 64000, 320000, 128000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QualitySliderConverter converter;
        converter.Initialize(c.low, c.high, c.min, c.max, c.reference);
        // With the maximum below the minimum, 320000 and 64000, top is 320000, so the two range
        // checks together demand 320000 at every position.
        const uint64_t top = std::max(c.min, c.max);
        uint64_t previous = 0;
        // The slider without a range still runs this loop once, at position 0.
        for (int p = c.low; p <= c.high; ++p) {
            const uint64_t bitrate = converter.GetBitrate(p);
            ASSERT_GE(bitrate, c.min) << p;
            ASSERT_LE(bitrate, top) << p;
            ASSERT_GE(bitrate, previous) << p; // never decreasing
            previous = bitrate;
        }
        // Probes below, inside and above the range. Only the slider limits are asserted, as a
        // degenerate range has no single right position.
        for (uint64_t b : {uint64_t(0), c.min, c.reference, (c.min + top) / 2, top, top + 1}) {
            const int position = converter.GetPosition(b);
            ASSERT_GE(position, c.low) << b;
            ASSERT_LE(position, c.high) << b;
        }
    }
}

TEST(IntervalScalerTest, UnitsOfSizesAndBitrates)
{
    using Scaler = IntervalScaler<unsigned long long, double, QString>;
    // Each unit is a threshold with its tag, and a value takes the highest threshold it reaches:
    // 999 stays in B, 999999 is still 999.999 KB, and 1000000000000 is exactly 1 TB.
    const Scaler::Units sizes = {
        {0, "B"}, {1000, "KB"}, {1000000, "MB"}, {1000000000, "GB"}, {1000000000000, "TB"}};
    const Scaler::Units bitrates = {{0, "b/s"}, {1000, "Kb/s"}, {1000000, "Mb/s"}, {1000000000, "Gb/s"}};
    const struct
    {
        const Scaler::Units* units;
        unsigned long long value;
        const char* tag;
        double scaled;
    } cases[] = {
        {&sizes, 4500000, "MB", 4.5},      {&sizes, 999, "B", 999}, {&sizes, 999999, "KB", 999.999},
        {&sizes, 1000000000000, "TB", 1},  {&sizes, 0, "B", 0},     {&bitrates, 850000, "Kb/s", 850},
        {&bitrates, 2500000, "Mb/s", 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Scaler scaler;
        scaler.SetUnits(*c.units);
        // SetValue selects the unit that GetTag and GetScaledValue then answer with, so it has to
        // come first.
        scaler.SetValue(c.value);
        EXPECT_EQ(scaler.GetTag().toStdString(), c.tag);
        EXPECT_DOUBLE_EQ(scaler.GetScaledValue(c.value), c.scaled);
    }

    Scaler scaler(sizes);
    scaler.SetValue(4500000);
    // The way back uses the selected unit as well: 2.25 times 1000000 is 2250000.
    EXPECT_EQ(scaler.GetValue(2.25), 2250000u);
    EXPECT_DOUBLE_EQ(scaler.GetScaledValue(65000000), 65.0); // in the selected unit, MB
    // Setting units drops the earlier value and selects anew for 0, hence "B" although MB was
    // selected before.
    scaler.SetUnits(sizes);
    EXPECT_EQ(scaler.GetLastValue(), 0u);
    EXPECT_EQ(scaler.GetTag().toStdString(), "B");
    const Scaler copy = scaler;
    EXPECT_EQ(copy.GetTag().toStdString(), "B");
}

TEST(IntervalScalerTest, NoUnitSelectedThrows)
{
    using Scaler = IntervalScaler<unsigned long long, double, QString>;
    Scaler empty;
    // The second way to have no unit: the lowest threshold is 1000 and the value 999 does not
    // reach it.
    Scaler aboveZero(Scaler::Units{{1000, "KB"}});
    aboveZero.SetValue(999);
    for (const Scaler* s : {&empty, &aboveZero}) {
        EXPECT_FALSE(s->HasUnit());
        try {
            s->GetTag();
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            // rfind with position 0 tests only the start of the message, so the text after it may
            // vary.
            EXPECT_EQ(std::string(e.what()).rfind("Invalid scaler interval", 0), 0u);
        }
        EXPECT_THROW(s->GetScaledValue(5), std::logic_error);
        EXPECT_THROW(s->GetValue(5), std::logic_error);
    }
    // The missing unit is not a lasting state: the same scaler works once a value reaches its
    // threshold.
    aboveZero.SetValue(1000);
    EXPECT_EQ(aboveZero.GetTag().toStdString(), "KB");
}
