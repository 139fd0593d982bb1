#include "MediaEngine/EncoderQuality.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Velmora::Media::CommonQuality;
using Velmora::Media::QualityLevels;

TEST(EncoderQuality, EachEncodersOwnValueLandsOnTheCommonScale)
{
    struct Case {
        const char* encoder;
        double own;
        double common;
    };
    const Case cases[] = {
        {"libx264", 23, 23},
        {"libx265", 24.5, 21.5},   // between levels, in proportion
        {"libtheora", 10, 17},     // Theora's best is everyone's best ...
        {"libtheora", 2, 35},      // ... and its smallest everyone's smallest
        {"libtheora", 6, 23},
        {"libtheora", 0, 39},      // beyond the levels, in proportion
        {"libwebp", 100, 17},
        {"libwebp", 75, 25},
        {"mpeg4", 2, 17},
        {"libvpx", 30, 25},
        {"libvpx", 0, 13.25},
        {"h264_nvenc", 24, 23},
        {"mpeg2video", 200, 51},   // never off the scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + std::to_string(c.own));
        const auto common = CommonQuality(c.encoder, c.own);
        ASSERT_TRUE(common);
        EXPECT_NEAR(*common, c.common, 1e-9);
    }
    for (const char* none : {"png", "flac", "libmp3lame", ""})
        EXPECT_FALSE(CommonQuality(none, 5)) << none;
}

TEST(EncoderQuality, EveryLevelMeansTheSameQualityForEveryEncoder)
{
    const auto reference = QualityLevels("libx264");
    ASSERT_TRUE(reference);
    for (const char* encoder : {"libx265", "libvpx", "libvpx-vp9", "libaom-av1", "libtheora",
                                "libwebp", "mjpeg", "mpeg4", "hevc_qsv"}) {
        SCOPED_TRACE(encoder);
        const auto levels = QualityLevels(encoder);
        ASSERT_TRUE(levels);
        for (size_t i = 0; i < levels->size(); ++i)
            EXPECT_NEAR(*CommonQuality(encoder, (*levels)[i]), (*reference)[i], 1e-9);
    }
}

} // namespace
