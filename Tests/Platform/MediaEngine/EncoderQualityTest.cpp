/*
 * Checks the conversion between an encoder's own quality number and a common scale on which lower
 * is better. CommonQuality goes one way and OwnQuality the other, both in proportion between the
 * points given by QualityLevels and with limits at the ends. Some pairs appear in both directions,
 * so a change to an encoder's levels touches the tables of both tests.
 */
#include "MediaEngine/EncoderQuality.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Velmora::Media::CommonQuality;
using Velmora::Media::OwnQuality;
using Velmora::Media::QualityLevels;
using Velmora::Media::QualityRises;

TEST(EncoderQuality, EachEncodersOwnValueLandsOnTheCommonScale)
{
    struct Case
    {
        const char* encoder;
        double own;
        double common;
    };
    // Below level 2 libtheora goes on at 2 common steps for each of its own, so 0 gives 35 + 2 x 2
    // = 39. The result is held at 51 however large the own value is.
    const Case cases[] = {
        {"libx264", 23, 23},   {"libx265", 24.5, 21.5}, // between levels, in proportion
        {"libtheora", 10, 17},                          // Theora's best is everyone's best ...
        {"libtheora", 2, 35},                           // ... and its smallest everyone's smallest
        {"libtheora", 6, 23},  {"libtheora", 0, 39},    // beyond the levels, in proportion
        {"libwebp", 100, 17},  {"libwebp", 75, 25},     {"mpeg4", 2, 17},        {"libvpx", 30, 25},
        {"libvpx", 0, 13.25},  {"h264_nvenc", 24, 23},  {"mpeg2video", 200, 51}, // never off the scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + std::to_string(c.own));
        const auto common = CommonQuality(c.encoder, c.own);
        ASSERT_TRUE(common);
        EXPECT_NEAR(*common, c.common, 1e-9);
    }
    // Encoders without such a scale give an empty result, not a number.
    for (const char* none : {"png", "flac", "libmp3lame", ""})
        EXPECT_FALSE(CommonQuality(none, 5)) << none;
}

TEST(EncoderQuality, EveryLevelMeansTheSameQualityForEveryEncoder)
{
    // libx264 serves as the reference because its own values are the common ones: 23 stays 23.
    const auto reference = QualityLevels("libx264");
    ASSERT_TRUE(reference);
    for (const char* encoder : {"libx265", "libvpx", "libvpx-vp9", "libaom-av1", "libtheora", "libwebp",
                                "mjpeg", "mpeg4", "hevc_qsv"}) {
        SCOPED_TRACE(encoder);
        const auto levels = QualityLevels(encoder);
        ASSERT_TRUE(levels);
        // The index stands for the same level in both lists, so an encoder's list may not be
        // longer than the reference.
        for (size_t i = 0; i < levels->size(); ++i)
            EXPECT_NEAR(*CommonQuality(encoder, (*levels)[i]), (*reference)[i], 1e-9);
    }
}

TEST(EncoderQuality, ACommonValueInEachEncodersOwnTerms)
{
    struct Case
    {
        const char* encoder;
        double common;
        double own;
    };
    // The inverse is held at the encoder's own limits, so it does not always lead back: libtheora
    // gives 10 for a common 10, yet its 10 means 17.
    const Case cases[] = {
        {"libx264", 5, 5},       {"libx265", 21.5, 24.5}, {"libtheora", 23, 6},
        {"libtheora", 28, 4.75}, {"libtheora", 10, 10}, // nothing better than Theora's best to ask for
        {"libtheora", 51, 0},                           // nor below its lowest value
        {"libwebp", 25, 75},     {"libwebp", 0, 100},     {"mpeg4", 17, 2},
        {"mpeg4", 0, 0}, // a quantiser never below 0
        {"libvpx", 13.25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoder) + " " + std::to_string(c.common));
        const auto own = OwnQuality(c.encoder, c.common);
        ASSERT_TRUE(own);
        EXPECT_NEAR(*own, c.own, 1e-9);
    }
    // False from QualityRises does not prove that a lower number is better; it is also the answer
    // for encoders without a scale.
    for (const char* none : {"png", "flac", "libmp3lame", ""}) {
        EXPECT_FALSE(OwnQuality(none, 5)) << none;
        EXPECT_FALSE(QualityRises(none)) << none;
    }
    // Rising means that a larger own number is better: libtheora's 10 lands on 17 and its 2 on 35.
    for (const char* rising : {"libtheora", "libwebp", "libwebp_anim"})
        EXPECT_TRUE(QualityRises(rising)) << rising;
    for (const char* falling : {"libx264", "libvpx", "mpeg4", "mjpeg", "h264_nvenc"})
        EXPECT_FALSE(QualityRises(falling)) << falling;
}

} // namespace
