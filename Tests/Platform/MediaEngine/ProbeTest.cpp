/*
 * Probes media files and checks what comes back: the container's facts, each stream's details, or
 * the kind of error thrown for input that must be refused. The files are either prepared fixtures
 * or ones written into a fresh folder by the test itself. A successful Probe returns a MediaInfo
 * whose streams are compared with known values, while KindOfProbe turns a thrown MediaError into a
 * value that can be compared. Pointers from MainVideo, MainAudio and StreamsOf lead into that
 * MediaInfo, so each test keeps it in a variable while it uses them.
 */
#include "MediaEngine/Probe.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/MediaInput.h"
#include "MediaTestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <future>

using namespace Velmora::Media;
using Velmora::Test::Fixture;
using Velmora::Test::FreshFolder;
using Velmora::Test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Serves as the tolerance for durations, which containers round differently: an expected 1000000
// accepts 960000 to 1040000.
constexpr int64_t kFrameUs = 40000; // one frame at 25 fps

// Returns the kind of the MediaError that Probe throws. Other exceptions pass through to the test
// and fail it there.
MediaErrorKind KindOfProbe(const std::string& path, JobControl* control = nullptr, ProbeOptions options = {})
{
    try {
        Probe(path, ExpectedInput::Unchecked(), control, options);
    } catch (const MediaError& e) {
        return e.Kind();
    }
    // Reached only when Probe did not throw, so a test that expects a specific kind also fails
    // when the file was accepted.
    return MediaErrorKind::Unknown;
}

} // namespace

TEST(Probe, VideoWithTone)
{
    const MediaInfo info = Probe(Fixture("video_tone.mp4"), ExpectedInput::Unchecked());
    EXPECT_NE(info.formatName.find("mp4"), std::string::npos);
    EXPECT_FALSE(info.formatLongName.empty());
    EXPECT_NEAR(info.durationUs, 1000000, kFrameUs);
    // file_size returns an unsigned type; the cast keeps the comparison with the signed field free
    // of mixed signs.
    EXPECT_EQ(info.fileSize, int64_t(fs::file_size(Fixture("video_tone.mp4"))));
    EXPECT_GT(info.bitRate, 0);
    ASSERT_TRUE(info.startTimeUs.has_value());
    EXPECT_EQ(info.title, "Test clip");
    EXPECT_FALSE(info.stillImage);
    // Fatal, because the references below index streams 0 and 1.
    ASSERT_EQ(info.streams.size(), 2u);

    const StreamInfo& v = info.streams[0];
    EXPECT_EQ(v.kind, StreamKind::Video);
    EXPECT_EQ(v.codecName, "h264");
    EXPECT_FALSE(v.codecLongName.empty());
    EXPECT_FALSE(v.profile.empty());
    EXPECT_EQ(v.width, 64);
    EXPECT_EQ(v.height, 48);
    EXPECT_EQ(v.avgFrameRate, (Rational{25, 1}));
    EXPECT_EQ(v.realFrameRate, (Rational{25, 1}));
    // 64x48 with square pixels: both sides divided by 16 give 4:3.
    EXPECT_EQ(v.displayAspectRatio, (Rational{4, 3}));
    EXPECT_EQ(v.pixelFormat, "yuv420p");
    EXPECT_EQ(v.rotation, 0);
    // One second at 25 pictures per second.
    EXPECT_EQ(v.frameCount, 25);
    EXPECT_NEAR(v.durationUs, 1000000, kFrameUs);
    EXPECT_TRUE(v.language.empty()) << "\"und\" reads as no language";

    const StreamInfo& a = info.streams[1];
    EXPECT_EQ(a.kind, StreamKind::Audio);
    EXPECT_EQ(a.codecName, "aac");
    EXPECT_EQ(a.profile, "LC");
    EXPECT_EQ(a.sampleRate, 44100);
    EXPECT_EQ(a.channels, 1);
    EXPECT_EQ(a.channelLayout, "mono");
    EXPECT_FALSE(a.channelLayoutGuessed);
    EXPECT_EQ(a.channelMask, 0x4u); // front centre
    EXPECT_EQ(a.sampleFormat, "fltp");
    EXPECT_GT(a.bitRate, 0);
    // Compares addresses, not contents: the main stream is an element of info.streams, not a copy.
    EXPECT_EQ(info.MainVideo(), &info.streams[0]);
    EXPECT_EQ(info.MainAudio(), &info.streams[1]);
}

// The facts make_fixtures.sh gave each file.
TEST(Probe, FixtureFacts)
{
    struct Case
    {
        const char* file;
        const char* format;     // a demuxer name in the format name
        int64_t durationUs;     // -1: unknown
        const char* videoCodec; // nullptr: no video
        // Zeros in rows without video are fillers; the size is compared only when a video stream
        // exists.
        int width, height;
        const char* audioCodec; // nullptr: no audio
        int sampleRate, channels;
        // Null only in rows without audio, where it is not compared: a std::string must not be
        // compared with a null pointer.
        const char* layout;
    };
    // Durations follow from whole codec frames: the MP3 holds 40 frames of 1152 samples, 46080 /
    // 44100 = 1.044898 s, and the AC-3 file 32 frames of 1536 samples, 49152 / 48000 = 1.024 s.
    // The odd_63x47.mkv row expects 62x46; a truly odd size is covered by OddSizeMadeAtTestTime.
    const Case cases[] = {
        {"video_2s.mp4", "mp4", 2000000, "h264", 64, 48, "aac", 48000, 1, "mono"},
        {"odd_63x47.mkv", "matroska", 1000000, "ffv1", 62, 46, nullptr, 0, 0, nullptr},
        {"audio_mono.mp3", "mp3", 1044898, nullptr, 0, 0, "mp3", 44100, 1, "mono"},
        {"audio_stereo.wav", "wav", 1000000, nullptr, 0, 0, "pcm_s16le", 48000, 2, "stereo"},
        {"audio_quiet.wav", "wav", 1000000, nullptr, 0, 0, "pcm_s16le", 44100, 2, "stereo"},
        {"audio_51.ac3", "ac3", 1024000, nullptr, 0, 0, "ac3", 48000, 6, "5.1(side)"},
        {"vfr.mkv", "matroska", 1000000, "h264", 64, 48, nullptr, 0, 0, nullptr},
        {"image.png", "png_pipe", -1, "png", 64, 48, nullptr, 0, 0, nullptr},
        {"image.jpg", "jpeg_pipe", -1, "mjpeg", 64, 48, nullptr, 0, 0, nullptr},
        // An MP3 named .avi: the content decides, not the extension.
        {"wrong_extension.avi", "mp3", 1044898, nullptr, 0, 0, "mp3", 44100, 1, "mono"},
        {"anamorphic.mkv", "matroska", 1000000, "h264", 64, 48, nullptr, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const MediaInfo info = Probe(Fixture(c.file), ExpectedInput::Unchecked());
        EXPECT_NE(info.formatName.find(c.format), std::string::npos) << info.formatName;
        // The unknown duration is compared exactly: within a tolerance of 40000, a reported 0
        // would pass for -1.
        if (c.durationUs < 0)
            EXPECT_EQ(info.durationUs, -1);
        else
            EXPECT_NEAR(info.durationUs, c.durationUs, kFrameUs);
        const StreamInfo* v = info.MainVideo();
        // Presence must match in both directions, so an unexpected video stream fails as well as
        // an absent one. A failure here ends the whole test, including the rows still to come.
        ASSERT_EQ(v != nullptr, c.videoCodec != nullptr);
        if (v) {
            EXPECT_EQ(v->codecName, c.videoCodec);
            EXPECT_EQ(v->width, c.width);
            EXPECT_EQ(v->height, c.height);
        }
        const StreamInfo* a = info.MainAudio();
        ASSERT_EQ(a != nullptr, c.audioCodec != nullptr);
        if (a) {
            EXPECT_EQ(a->codecName, c.audioCodec);
            EXPECT_EQ(a->sampleRate, c.sampleRate);
            EXPECT_EQ(a->channels, c.channels);
            EXPECT_EQ(a->channelLayout, c.layout);
        }
        // In this table the rows without a duration are exactly the two pictures, so the same
        // field tells which files must be reported as still images.
        EXPECT_EQ(info.stillImage, c.durationUs < 0);
    }
}

TEST(Probe, LayoutsGuessedOnlyWhenTheFileGivesACount)
{
    // This WAV file states two channels without naming their positions, so "stereo" is an
    // assumption and must be marked as one. AC-3 names its layout in the stream itself.
    const MediaInfo stereo = Probe(Fixture("audio_stereo.wav"), ExpectedInput::Unchecked());
    ASSERT_NE(stereo.MainAudio(), nullptr);
    EXPECT_TRUE(stereo.MainAudio()->channelLayoutGuessed);
    const MediaInfo ac3Info = Probe(Fixture("audio_51.ac3"), ExpectedInput::Unchecked());
    // Points into ac3Info, which must therefore be a named variable: calling MainAudio on a
    // temporary would leave the pointer dangling.
    const StreamInfo* ac3 = ac3Info.MainAudio();
    ASSERT_NE(ac3, nullptr);
    EXPECT_FALSE(ac3->channelLayoutGuessed);
    EXPECT_EQ(ac3->bitRate, 192000);
    // Six bits for six channels: 0x1 + 0x2 + 0x4 + 0x8 = 0xF for the front and LFE, plus 0x200 +
    // 0x400 = 0x600 for the sides.
    EXPECT_EQ(ac3->channelMask, 0x60Fu); // FL FR FC LFE SL SR
}

TEST(Probe, LanguagesTitlesAndSubtitles)
{
    const MediaInfo info = Probe(Fixture("two_audio_subs.mkv"), ExpectedInput::Unchecked());
    ASSERT_EQ(info.streams.size(), 4u);
    const auto audio = info.StreamsOf(StreamKind::Audio);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0]->language, "eng");
    EXPECT_EQ(audio[1]->language, "fre");
    // The index counts all streams of the file, not the position in the filtered list: the first
    // audio stream is number 1.
    EXPECT_EQ(audio[0]->index, 1);
    EXPECT_EQ(audio[1]->index, 2);
    EXPECT_TRUE(audio[0]->isDefault);

    const auto subs = info.StreamsOf(StreamKind::Subtitle);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0]->codecName, "subrip");
    EXPECT_EQ(subs[0]->language, "eng");
    EXPECT_EQ(subs[0]->title, "English/../cues"); // a title is text, never a path
    EXPECT_TRUE(subs[0]->textSubtitle);
    EXPECT_FALSE(subs[0]->bitmapSubtitle);
    EXPECT_STREQ(StreamKindName(subs[0]->kind), "subtitle");
}

TEST(Probe, RotationSampleAspectAndCoverArt)
{
    const MediaInfo rotated = Probe(Fixture("rotated.mp4"), ExpectedInput::Unchecked());
    ASSERT_NE(rotated.MainVideo(), nullptr);
    EXPECT_EQ(rotated.MainVideo()->rotation, 90);

    const MediaInfo wideInfo = Probe(Fixture("anamorphic.mkv"), ExpectedInput::Unchecked());
    const StreamInfo* wide = wideInfo.MainVideo();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->sampleAspectRatio, (Rational{2, 1}));
    // The stored picture is 64x48, and pixels twice as wide as high show it as 128x48, which
    // reduces to 8:3.
    EXPECT_EQ(wide->displayAspectRatio, (Rational{8, 3}));

    const MediaInfo cover = Probe(Fixture("audio_cover.mp3"), ExpectedInput::Unchecked());
    EXPECT_FALSE(cover.HasVideo()) << "a cover picture is not a video";
    EXPECT_TRUE(cover.HasAudio());
    // StreamsOf still lists the cover among the video streams, although HasVideo does not count
    // it. Code that needs moving pictures has to look at attachedPicture.
    const auto pictures = cover.StreamsOf(StreamKind::Video);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(pictures[0]->attachedPicture);
    EXPECT_EQ(pictures[0]->codecName, "png");
}

TEST(Probe, OddSizeMadeAtTestTime)
{
    // 4:4:4 video has a colour sample for every pixel, so odd sizes need no rounding to even ones.
    const fs::path file = FreshFolder() / "odd.y4m";
    WriteBytes(file, Velmora::Test::Y4m(63, 47, 3));
    const MediaInfo info = Probe(file.string(), ExpectedInput::Unchecked());
    ASSERT_TRUE(info.HasVideo());
    EXPECT_EQ(info.MainVideo()->width, 63);
    EXPECT_EQ(info.MainVideo()->height, 47);
    EXPECT_EQ(info.MainVideo()->pixelFormat, "yuv444p");
    // 63 and 47 share no factor, so the ratio cannot be reduced.
    EXPECT_EQ(info.MainVideo()->displayAspectRatio, (Rational{63, 47}));
}

TEST(Probe, BrokenFilesThrowWithKind)
{
    const fs::path folder = FreshFolder();
    struct Case
    {
        std::string path;
        MediaErrorKind kind;
    };
    // A path that is absent or names a folder fails at opening; a file that opens but makes no
    // sense as media fails as invalid data.
    const Case cases[] = {
        {(folder / "missing.mp4").string(), MediaErrorKind::CannotOpen},
        {folder.string(), MediaErrorKind::CannotOpen},
        {Fixture("empty.mp4"), MediaErrorKind::InvalidData},
        {Fixture("truncated.mp4"), MediaErrorKind::InvalidData},
        {Fixture("zeroed_header.mp4"), MediaErrorKind::InvalidData},
        {Fixture("text.mp4"), MediaErrorKind::InvalidData},
        // Opens fine but holds nothing to convert.
        {Fixture("subtitles.srt"), MediaErrorKind::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Written out instead of using KindOfProbe because the error's step is checked too.
        try {
            Probe(c.path, ExpectedInput::Unchecked());
            // Records the failure without leaving the loop, so the remaining files are still
            // tried.
            ADD_FAILURE() << "probed";
        } catch (const MediaError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.what();
            EXPECT_FALSE(e.Step().empty());
        }
    }
    // Asked not to refuse them, files without audio or video still describe their streams.
    ProbeOptions lenient;
    // The same subtitle file was refused as Unsupported in the table above; only this option
    // differs.
    lenient.requireAudioOrVideo = false;
    EXPECT_EQ(Probe(Fixture("subtitles.srt"), ExpectedInput::Unchecked(), nullptr, lenient).streams.size(),
              1u);
}

TEST(Probe, HostileHeadersAreRefusedBeforeAllocating)
{
    const fs::path folder = FreshFolder();
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // 60000 x 60000 is 3.6 billion pixels, more than a signed 32-bit number holds. 60000 x 16 is
    // only 960000, so a limit on the area alone would let it through. The Y4M files end right
    // after the frame marker, with no picture bytes behind it.
    const Case cases[] = {
        {"huge.y4m", Velmora::Test::Y4m(60000, 60000, 0) + "FRAME\n"},
        {"wide.y4m", Velmora::Test::Y4m(60000, 16, 0) + "FRAME\n"},
        {"rate.wav", Velmora::Test::Wav(0x7fffffffu, 2)},
        {"channels.wav", Velmora::Test::Wav(48000, 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(folder / c.name, c.bytes);
        EXPECT_EQ(KindOfProbe((folder / c.name).string()), MediaErrorKind::InvalidData);
    }
}

TEST(Probe, StopAndDeadline)
{
    JobControl stopped;
    // Stopped before the probe begins: a request that is already set must be noticed, not only one
    // that arrives midway.
    stopped.Stop();
    EXPECT_EQ(KindOfProbe(Fixture("video_tone.mp4"), &stopped), MediaErrorKind::Stopped);

    ProbeOptions noTime;
    // A zero limit has run out as soon as the probe starts, so the result does not depend on the
    // speed of the machine. No JobControl is passed: the limit works without one.
    noTime.timeout = std::chrono::milliseconds(0);
    EXPECT_EQ(KindOfProbe(Fixture("video_tone.mp4"), nullptr, noTime), MediaErrorKind::TimedOut);
}

TEST(Probe, FifoIsRefusedWithoutBlocking)
{
    // The name ends like a video's, so the refusal must come from the kind of file and not from
    // its extension.
    const fs::path fifo = FreshFolder() / "pipe.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO without a writer would block forever; run it aside so a fault fails, not hangs.
    auto result = std::async(std::launch::async, [&] { return KindOfProbe(fifo.string()); });
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready);
    EXPECT_EQ(result.get(), MediaErrorKind::CannotOpen);
}

TEST(Probe, UnusualFileNames)
{
    const fs::path folder = FreshFolder();
    // Deep path of long components (each near the 255-byte limit).
    fs::path deep = folder;
    // Five components of 200 bytes and their separators add 1005 bytes to the folder's path.
    for (int i = 0; i < 5; ++i)
        deep /= std::string(200, char('a' + i));
    fs::create_directories(deep);

    // Some names look like URL or protocol prefixes, others like format patterns; all must be
    // taken literally. The last is 254 bytes long, one below the usual limit of 255.
    const std::string names[] = {
        "\xff\xfe not utf-8 \x80.mp4",                                           // raw bytes, not UTF-8
        "\xd0\xb2\xd0\xb8\xd0\xb4\xd0\xb5\xd0\xbe \xe6\x97\xa5\xe6\x9c\xac.mp4", // UTF-8
        "http:not-a-url.mp4",
        "concat:a.mp4|b.mp4",
        "50%d %s.mp4",
        std::string(250, 'x') + ".mp4",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        for (const fs::path& dir : {folder, deep}) {
            const fs::path target = dir / name;
            fs::copy_file(Fixture("video_tone.mp4"), target);
            const MediaInfo info = Probe(target.string(), ExpectedInput::Unchecked());
            // The path must come back byte for byte, including names that are not valid UTF-8.
            EXPECT_EQ(info.path, target.string());
            EXPECT_NEAR(info.durationUs, 1000000, kFrameUs);
            EXPECT_EQ(info.streams.size(), 2u);
        }
    }
    EXPECT_GT(deep.string().size(), 1000u);
    // A relative name with a colon is still a local file.
    struct RestoreFolder
    {
        // Remembered when the object is created, so it has to be declared before the folder is
        // changed. The destructor puts the folder back even when Probe throws; the current folder
        // belongs to the whole process and would otherwise affect later tests.
        fs::path previous = fs::current_path();
        ~RestoreFolder() { fs::current_path(previous); }
    } restore;
    // In the loop a folder stood before each name. Only from inside the folder does the path
    // itself begin with "http:".
    fs::current_path(folder);
    EXPECT_EQ(Probe("http:not-a-url.mp4", ExpectedInput::Unchecked()).streams.size(), 2u);
}

TEST(Probe, FileDeletedAfterBeingOpened)
{
    const fs::path file = FreshFolder() / "gone.mp4";
    fs::copy_file(Fixture("video_2s.mp4"), file);
    // Holds the file open while its name is removed. On POSIX systems the data lives on until the
    // last descriptor is closed, so DescribeInput can still read it.
    MediaInput input(InputFile::OpenUnchecked(file.string()));
    fs::remove(file);
    const MediaInfo info = DescribeInput(input);
    // Compared with the fixture, since the copy no longer has a name to ask for its size.
    EXPECT_EQ(info.fileSize, int64_t(fs::file_size(Fixture("video_2s.mp4"))));
    EXPECT_NEAR(info.durationUs, 2000000, kFrameUs);
    // Probing by path fails now, which shows that the facts above came through the open input.
    EXPECT_EQ(KindOfProbe(file.string()), MediaErrorKind::CannotOpen);
}

TEST(Probe, ConcurrentProbesAgree)
{
    // Taken before any thread starts, as the reference for the parallel runs.
    const MediaInfo expected = Probe(Fixture("two_audio_subs.mkv"), ExpectedInput::Unchecked());
    std::vector<std::future<MediaInfo>> runs;
    // The explicit launch policy gives each probe its own thread; the default one may defer the
    // calls and run them one after another in get().
    for (int i = 0; i < 8; ++i)
        runs.push_back(std::async(std::launch::async, [] {
            return Probe(Fixture("two_audio_subs.mkv"), ExpectedInput::Unchecked());
        }));
    for (auto& run : runs) {
        // get() rethrows what the probe threw in its thread, so a failure there fails this test.
        const MediaInfo info = run.get();
        EXPECT_EQ(info.durationUs, expected.durationUs);
        ASSERT_EQ(info.streams.size(), expected.streams.size());
        for (size_t i = 0; i < info.streams.size(); ++i)
            EXPECT_EQ(info.streams[i].codecName, expected.streams[i].codecName);
    }
}
