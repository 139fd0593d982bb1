/*
 * Checks the still pictures made from videos, images and cover art, and their encoding as JPEG.
 * Pictures are compared pixel by pixel with a reference: Qt's own reading of an image, a turned
 * copy, the slower way of decoding, or the same work done on a new thread. The new threads matter
 * because a thread keeps state between calls, and a result must not depend on what that thread did
 * before. Other tests cover the size of the result, the kinds of failure, stopping and the time
 * limit.
 */
#include "MediaEngine/PreviewFrame.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/MediaInput.h"
#include "MediaTestFiles.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTransform>

#include <cstdlib>
#include <thread>
#include <utility>

using namespace Velmora::Media;
using Velmora::Test::Fixture;
using Velmora::Test::FreshFolder;
namespace fs = std::filesystem;

namespace {

// Tells a real picture from a blank one: a frame that was not decoded or is flat gives one colour
// or a few, while the callers ask for more than 8.
int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// Largest channel difference between two images of the same size.
int MaxDifference(const QImage& a, const QImage& b)
{
    // The loops run over the size of `a`, so `b` must be at least as large. Alpha counts like the
    // colours, and 0 means the pictures are identical.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// Gives the kind of the MediaError a preview throws. Unknown stands for a preview that succeeded,
// so a missing failure shows up as a mismatch with the expected kind.
MediaErrorKind KindOfPreview(const std::string& path, JobControl* control = nullptr,
                             PreviewOptions options = {})
{
    try {
        PreviewFrame(path, ExpectedInput::Unchecked(), QSize(64, 64), control, options);
    } catch (const MediaError& e) {
        return e.Kind();
    }
    return MediaErrorKind::Unknown;
}

} // namespace

TEST(PreviewFrame, FitsTheBoxKeepingTheDisplayAspect)
{
    struct Case
    {
        const char* file;
        QSize box;
        QSize expected;
    };
    // The smaller of the two ratios of box to picture sets the scale, with 1 as its limit. A 64x48
    // picture in a 32x32 box is halved to 32x24; turned to 48x64 in a 24x24 box it is scaled by
    // 24/64 to 18x24.
    const Case cases[] = {
        {"video_tone.mp4", {32, 32}, {32, 24}},
        {"video_tone.mp4", {640, 480}, {64, 48}}, // never enlarged
        {"video_2s.mp4", {16, 100}, {16, 12}},
        {"rotated.mp4", {640, 480}, {48, 64}}, // turned upright
        {"rotated.mp4", {24, 24}, {18, 24}},
        {"anamorphic.mkv", {64, 64}, {64, 24}}, // 2:1 pixels shown at 8:3
        {"odd_63x47.mkv", {640, 480}, {62, 46}},
        {"vfr.mkv", {64, 48}, {64, 48}},
        {"two_audio_subs.mkv", {64, 48}, {64, 48}},
        {"image.png", {640, 480}, {64, 48}},
        {"image.jpg", {32, 32}, {32, 24}},
        {"audio_cover.mp3", {32, 32}, {32, 24}}, // the cover picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SCOPED_TRACE(std::to_string(c.box.width()) + "x" + std::to_string(c.box.height()));
        const QImage image = PreviewFrame(Fixture(c.file), ExpectedInput::Unchecked(), c.box);
        EXPECT_EQ(image.size(), c.expected);
        EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
        EXPECT_GT(image.bytesPerLine(), 0);
        EXPECT_GT(DistinctColours(image), 8) << "a test pattern is not one colour";
    }
}

TEST(PreviewFrame, StillImageIsTheImageItself)
{
    // Qt reads the file on its own here, so the reference does not pass through the code under
    // test. It is brought to the preview's pixel format, and a difference of one step per channel
    // is left for rounding.
    const QImage reference =
        QImage(QString::fromStdString(Fixture("image.png"))).convertToFormat(QImage::Format_RGBA8888);
    const QImage preview = PreviewFrame(Fixture("image.png"), ExpectedInput::Unchecked(), QSize(64, 48));
    ASSERT_EQ(preview.size(), reference.size());
    EXPECT_LE(MaxDifference(preview, reference), 1);
}

TEST(PreviewFrame, RotationTurnsThePictureCounterClockwise)
{
    // rotated.mp4 is video_tone.mp4 with a display matrix, so the frames are the same.
    const QImage upright = PreviewFrame(Fixture("video_tone.mp4"), ExpectedInput::Unchecked(), QSize(64, 64));
    // The 64x64 box holds both 64x48 and 48x64 unscaled. That is why the pictures can be compared
    // exactly: scaling before or after the turn could round differently.
    const QImage turned = PreviewFrame(Fixture("rotated.mp4"), ExpectedInput::Unchecked(), QSize(64, 64));
    QTransform ccw;
    // Qt's y axis points down, so positive angles turn clockwise and -90 turns counter-clockwise.
    ccw.rotate(-90);
    const QImage expected = upright.transformed(ccw).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(turned.size(), expected.size());
    EXPECT_EQ(MaxDifference(turned, expected), 0);
}

TEST(PreviewFrame, SeeksIntoTheFileAndFallsBackToTheStart)
{
    // The position is a share of the clip's length, not a time: 0.5 is the middle, and the 5.0
    // further down lies four lengths past the end.
    const QImage first = PreviewFrame(Fixture("video_2s.mp4"), ExpectedInput::Unchecked(), QSize(64, 48),
                                      nullptr, PreviewOptions{0.0});
    const QImage middle = PreviewFrame(Fixture("video_2s.mp4"), ExpectedInput::Unchecked(), QSize(64, 48),
                                       nullptr, PreviewOptions{0.5});
    // The margin of 32 is far above what rounding could cause, so two decodings of one frame
    // cannot pass as different pictures.
    EXPECT_GT(MaxDifference(first, middle), 32) << "the moving pattern differs a second in";
    // Past the end: nothing to decode there, so the first frame.
    const QImage past = PreviewFrame(Fixture("video_2s.mp4"), ExpectedInput::Unchecked(), QSize(64, 48),
                                     nullptr, PreviewOptions{5.0});
    EXPECT_EQ(past.size(), QSize(64, 48));
    EXPECT_GT(DistinctColours(past), 8);
}

TEST(PreviewFrame, OddSizeMadeAtTestTime)
{
    const fs::path file = FreshFolder() / "odd.y4m";
    // The generated video is 4:4:4, with colour planes as large as the brightness plane, so an odd
    // size needs no rounding. The box is larger than the picture, which therefore keeps its 63x47.
    Velmora::Test::WriteBytes(file, Velmora::Test::Y4m(63, 47, 2));
    const QImage image = PreviewFrame(file.string(), ExpectedInput::Unchecked(), QSize(100, 100));
    EXPECT_EQ(image.size(), QSize(63, 47));
    EXPECT_GT(DistinctColours(image), 8);
}

TEST(PreviewFrame, ImageIsADeepCopy)
{
    QImage image;
    {
        // The inner block ends the life of the input before the pixels are looked at. An image
        // that merely pointed into a decoder's buffer would be left with freed memory.
        const fs::path file = FreshFolder() / "gone.mp4";
        fs::copy_file(Fixture("video_tone.mp4"), file);
        MediaInput input(InputFile::OpenUnchecked(file.string()));
        fs::remove(file); // deleted after opening: the open handle still reads
        image = PreviewFrame(input, QSize(64, 48));
    }
    // The input and decoder are gone; the pixels must still be ours to read and change.
    EXPECT_GT(DistinctColours(image), 8);
    image.setPixel(0, 0, qRgba(1, 2, 3, 4));
    // RGBA8888 is not premultiplied, so these small colour values survive an alpha of 4; a
    // premultiplied format would round them away.
    EXPECT_EQ(image.pixel(0, 0), qRgba(1, 2, 3, 4));
}

TEST(PreviewFrame, FailuresThrowWithKind)
{
    struct Case
    {
        const char* file;
        MediaErrorKind kind;
    };
    const Case cases[] = {
        {"audio_mono.mp3", MediaErrorKind::Unsupported}, // no picture at all
        {"audio_51.ac3", MediaErrorKind::Unsupported},      {"missing.mp4", MediaErrorKind::CannotOpen},
        {"empty.mp4", MediaErrorKind::InvalidData},         {"truncated.mp4", MediaErrorKind::InvalidData},
        {"zeroed_header.mp4", MediaErrorKind::InvalidData}, {"text.mp4", MediaErrorKind::InvalidData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(KindOfPreview(Fixture(c.file)), c.kind);
    }
    // The header promises a frame of 3 x 60000 x 60000 bytes, about 10.8 GB, in a file of some
    // fifty bytes. Its pixel count, 3.6 billion, does not fit a signed 32-bit integer either. The
    // size has to be refused as bad data rather than end in a failed allocation.
    const fs::path hostile = FreshFolder() / "huge.y4m";
    Velmora::Test::WriteBytes(hostile, Velmora::Test::Y4m(60000, 60000, 0) + "FRAME\n");
    EXPECT_EQ(KindOfPreview(hostile.string()), MediaErrorKind::InvalidData);
}

TEST(PreviewFrame, StopAndDeadline)
{
    JobControl stopped;
    stopped.Stop();
    EXPECT_EQ(KindOfPreview(Fixture("video_2s.mp4"), &stopped), MediaErrorKind::Stopped);

    PreviewOptions noTime;
    // With a limit of zero the time is up at once, so the test does not depend on how fast the
    // machine is.
    noTime.timeout = std::chrono::milliseconds(0);
    EXPECT_EQ(KindOfPreview(Fixture("video_2s.mp4"), nullptr, noTime), MediaErrorKind::TimedOut);

    // Stopped after opening: the decoding loop notices too.
    JobControl control;
    // Opened outside the try block and before the stop, so an error in opening is not mistaken for
    // the expected one.
    MediaInput input(InputFile::OpenUnchecked(Fixture("video_2s.mp4")), &control);
    control.Stop();
    try {
        PreviewFrame(input, QSize(64, 48), &control);
        ADD_FAILURE() << "not stopped";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.Kind(), MediaErrorKind::Stopped) << e.what();
    }
}

TEST(PreviewFrame, TheKeyFrameAloneIsThePictureDecodingOnGives)
{
    // Streams with reordered frames, seeking to a keyframe at the start or inside the file.
    struct Case
    {
        const char* file;
        double position;
    };
    const Case cases[] = {
        {"video_2s.mp4", 0.1},       {"video_2s.mp4", 0.5},
        {"video_2s.mp4", 0.9},       {"vfr.mkv", 0.1},
        {"anamorphic.mkv", 0.1},     {"rotated.mp4", 0.1},
        {"two_audio_subs.mkv", 0.3}, {"dvd/VIDEO_TS/VTS_01_1.VOB", 0.5},
    };
    for (const Case& c : cases) {
        // The inner parentheses make a std::string first; without them two C strings would be
        // added, which does not compile.
        SCOPED_TRACE(c.file + (" at " + std::to_string(c.position)));
        PreviewOptions alone{c.position};
        PreviewOptions decodingOn{c.position};
        // With reordered frames a decoder may hold a picture back until later packets arrive. This
        // option turns the key frame shortcut off and gives the reference; both ways must agree to
        // the last bit.
        decodingOn.keyFrameAlone = false;
        const QImage fast =
            PreviewFrame(Fixture(c.file), ExpectedInput::Unchecked(), QSize(160, 120), nullptr, alone);
        const QImage full =
            PreviewFrame(Fixture(c.file), ExpectedInput::Unchecked(), QSize(160, 120), nullptr, decodingOn);
        ASSERT_EQ(fast.size(), full.size());
        EXPECT_EQ(MaxDifference(fast, full), 0);
    }
}

// A thread keeps its scaler for the next preview: the pictures are those a thread that made no
// preview before gives, whatever came before them.
TEST(PreviewFrame, APictureDoesNotDependOnThePicturesTheThreadMadeBefore)
{
    struct Case
    {
        const char* file;
        double position;
    };
    // The order is part of the test. This thread works through the list from top to bottom, and
    // changes of file, shape and rotation between neighbours make it meet a scaler left over from
    // a different picture.
    const Case cases[] = {
        {"video_2s.mp4", 0.9},   {"video_2s.mp4", 0.1}, {"video_2s.mp4", 0.0},       {"video_tone.mp4", 0.0},
        {"rotated.mp4", 0.0},    {"rotated.mp4", 0.5},  {"anamorphic.mkv", 0.1},     {"image.png", 0.1},
        {"anamorphic.mkv", 0.0}, {"vfr.mkv", 0.1},      {"two_audio_subs.mkv", 0.3}, {"video_2s.mp4", 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (" at " + std::to_string(c.position)));
        const QImage after = PreviewFrame(Fixture(c.file), ExpectedInput::Unchecked(), QSize(160, 120),
                                          nullptr, PreviewOptions{c.position});
        QImage fresh;
        // A new thread for each case starts without a kept scaler. It is joined at once, so
        // `fresh` is complete before it is compared.
        std::thread([&] {
            fresh = PreviewFrame(Fixture(c.file), ExpectedInput::Unchecked(), QSize(160, 120), nullptr,
                                 PreviewOptions{c.position});
        }).join();
        ASSERT_EQ(after.size(), fresh.size());
        EXPECT_EQ(MaxDifference(after, fresh), 0);
    }
}

// The standard tables cost one pass over the picture; tables made for each picture, two.
TEST(PreviewFrame, JpegIsWrittenWithTheStandardHuffmanTables)
{
    const QImage picture = PreviewFrame(Fixture("video_2s.mp4"), ExpectedInput::Unchecked(), QSize(160, 120));
    const QByteArray jpeg = EncodeJpeg(picture);
    ASSERT_FALSE(jpeg.isEmpty());
    // The luminance DC table: class and id 0, the count of codes of each length, the values.
    const char luminanceDc[] = {0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0,  0, 0,
                                0,    0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The length is passed along because the table starts with a zero byte, where a C string would
    // end.
    EXPECT_TRUE(jpeg.contains(QByteArray(luminanceDc, sizeof luminanceDc)));
}

TEST(PreviewFrame, JpegBytesDoNotDependOnWhatTheThreadEncodedBefore)
{
    const QImage first = PreviewFrame(Fixture("video_2s.mp4"), ExpectedInput::Unchecked(), QSize(160, 120),
                                      nullptr, PreviewOptions{0.1});
    const QImage later = PreviewFrame(Fixture("video_2s.mp4"), ExpectedInput::Unchecked(), QSize(160, 120),
                                      nullptr, PreviewOptions{0.9});
    const QImage wide = PreviewFrame(Fixture("anamorphic.mkv"), ExpectedInput::Unchecked(), QSize(64, 64));
    QByteArray fresh;
    std::thread([&] { fresh = EncodeJpeg(first); }).join(); // a thread that encoded nothing before
    ASSERT_FALSE(fresh.isEmpty());
    EXPECT_EQ(QImage::fromData(fresh, "JPG").size(), first.size());
    // The list varies one thing at a time: another picture of the clip, another shape, the same
    // picture, then the same picture at another quality. Whatever the encoder keeps from these
    // must not leak into the next result.
    const std::pair<QImage, int> before[] = {{later, 3}, {wide, 3}, {first, 3}, {first, 12}, {later, 3}};
    for (const auto& [picture, qscale] : before) {
        SCOPED_TRACE(qscale);
        ASSERT_FALSE(EncodeJpeg(picture, qscale).isEmpty());
        // Encoded right after the other picture on the same thread, and compared byte for byte
        // with what the new thread wrote.
        EXPECT_EQ(EncodeJpeg(first), fresh);
    }
    // Shows that the comparison above can fail: another picture or another quality does give other
    // bytes.
    EXPECT_NE(EncodeJpeg(later), fresh);
    EXPECT_NE(EncodeJpeg(first, 12), fresh);
}

// Flat blocks of colour, the primaries at full strength among them, come back from the JPEG
// file as they went in, give or take the rounding of the colour conversion.
TEST(PreviewFrame, JpegKeepsTheColoursOfFlatBlocks)
{
    const QRgb colours[] = {qRgb(255, 0, 0),     qRgb(0, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 255, 0),
                            qRgb(0, 255, 255),   qRgb(255, 0, 255), qRgb(255, 255, 255), qRgb(0, 0, 0),
                            qRgb(128, 128, 128), qRgb(200, 30, 90), qRgb(20, 60, 230),   qRgb(250, 240, 5)};
    // JPEG works in blocks of 8x8, or 16x16 where colour is stored at half size. With 16 pixels to
    // a side, neighbouring colours do not share a block in either case.
    constexpr int kBlock = 16;
    const int count = int(std::size(colours));
    QImage picture(count * kBlock, kBlock, QImage::Format_RGBA8888);
    for (int i = 0; i < count; ++i)
        for (int y = 0; y < kBlock; ++y)
            for (int x = 0; x < kBlock; ++x)
                picture.setPixel(i * kBlock + x, y, colours[i]);
    const QImage back = QImage::fromData(EncodeJpeg(picture), "JPG");
    ASSERT_EQ(back.size(), picture.size());
    for (int i = 0; i < count; ++i) {
        const QRgb want = colours[i];
        // Reads the middle of the block, away from its neighbours: for the second colour that is x
        // = 16 + 8 = 24, y = 8.
        const QRgb got = back.pixel(i * kBlock + kBlock / 2, kBlock / 2);
        SCOPED_TRACE(QString::number(want, 16).toStdString());
        EXPECT_NEAR(qRed(got), qRed(want), 4);
        EXPECT_NEAR(qGreen(got), qGreen(want), 4);
        EXPECT_NEAR(qBlue(got), qBlue(want), 4);
    }
}
