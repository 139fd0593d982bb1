/*
 * Compares the formatted text of sizes, bitrates and durations with fixed tables, and checks
 * precision thresholds and UTF-8 conversion. The table tests loop over their rows and trace the
 * input, so a failure names its row.
 */
#include "LoomToolbox/Formatters.h"

#include <gtest/gtest.h>

using namespace Velmora::Util;

namespace {

struct SizeCase
{
    long long bytes;
    // With -1 the formatter picks the digits: 123456789 gives "123 MB", against "123.46 MB" for 2.
    // Trailing zeros are dropped, so 5'000'000'000 with 1 gives "5 GB".
    int precision;
    int unit;
    // The divisor between units: 1536 with 1024 gives 1.5.
    int kilo;
    const char* expected;
};

struct DurationCase
{
    long seconds;
    const char* format;
    const char* expected;
};

} // namespace

TEST(Formatters, FileSizes)
{
    const SizeCase cases[] = {
        {0, -1, Auto, 1000, "0 B"},
        {999, -1, Auto, 1000, "999 B"},
        {1000, -1, Auto, 1000, "1 KB"},
        {1500, -1, Auto, 1000, "1.5 KB"},
        {1536, -1, Auto, 1024, "1.5 KB"},
        {1024, -1, Auto, 1000, "1.02 KB"},
        {123456789, -1, Auto, 1000, "123 MB"},
        {123456789, 2, Auto, 1000, "123.46 MB"},
        {5'000'000'000LL, 1, Auto, 1000, "5 GB"},
        {2'500'000, 3, KiloBytes, 1000, "2500 KB"},
        {-2'000'000, -1, Auto, 1000, "-2 MB"},
        {3'000'000'000'000'000LL, -1, Auto, 1000, "3000 TB"},
        {700, 2, Bytes, 1000, "700 B"},
        {2048, 0, Auto, 0, "2 KB"}, // a bad kilo falls back to 1000
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FormatFileSize(c.bytes, c.precision, c.unit, c.kilo).toStdString(), c.expected);
    }
}

TEST(Formatters, PrecisionFollowsTheSize)
{
    // The steps lie at a million and a billion, and the sign is ignored.
    EXPECT_EQ(PrecisionForFileSize(999'999), 0);
    EXPECT_EQ(PrecisionForFileSize(1'000'000), 1);
    EXPECT_EQ(PrecisionForFileSize(-5'000'000), 1);
    EXPECT_EQ(PrecisionForFileSize(1'000'000'000), 2);
}

TEST(Formatters, Bitrates)
{
    // Zero and negative rates give an empty text.
    const std::pair<long long, const char*> cases[] = {
        {-1, ""},
        {0, ""},
        {999, "999 bps"},
        {1000, "1 kbps"},
        {128'000, "128 kbps"},
        {999'499, "999 kbps"},
        {2'500'000, "2.5 Mbps"},
        {10'000'000, "10 Mbps"},
    };
    for (const auto& [bps, expected] : cases) {
        SCOPED_TRACE(bps);
        EXPECT_EQ(FormatBitrate(bps).toStdString(), expected);
    }
}

TEST(Formatters, Durations)
{
    // 3661 is 3600 + 60 + 1, one of each unit.
    const DurationCase cases[] = {
        {0, "HH:mm:ss", "00:00:00"},    {59, "HH:mm:ss", "00:00:59"},
        {3661, "HH:mm:ss", "01:01:01"}, {3661, "H:mm:ss", "1:01:01"},
        {125, "mm:ss", "02:05"},        {100 * 3600 + 5, "HH:mm:ss", "100:00:05"}, // hours never wrap
        {-61, "HH:mm:ss", "-00:01:01"}, {7, "s", "7"},
    };
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(DurationInSecondsToString(c.seconds, c.format).toStdString(), c.expected);
    }
}

TEST(Formatters, Utf8RoundTrip)
{
    // Holds sequences of two, three and four bytes; the last needs a surrogate pair in a QString.
    const std::string text = "Fil\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x8E\xAC";
    EXPECT_EQ(QStringToUtf8(Utf8ToQString(text)), text);
    // The explicit length keeps the embedded zero, which must not end the conversion.
    EXPECT_EQ(Utf8ToQString(std::string("a\0b", 3)).size(), 3);
}
