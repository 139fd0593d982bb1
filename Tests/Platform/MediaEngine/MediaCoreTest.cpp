/*
 * Checks turning the FFmpeg core on and off, the log lines kept per thread, and the answers about
 * which codecs, muxers and demuxers are there. The log test lives on real failures: probing a
 * damaged file makes FFmpeg log, and the lines are then read back on the same thread. It
 * initialises the core itself, so it does not depend on the order in which the tests run.
 */
#include "MediaEngine/MediaCore.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/Probe.h"
#include "MediaTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace Velmora::Media;
using Velmora::Test::Fixture;

namespace {

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Makes FFmpeg log an error on the calling thread. The MediaError is dropped because callers look
// at the log lines; an exception of another type still escapes and fails the test.
void ProbeBroken()
{
    try {
        Probe(Fixture("truncated.mp4"), ExpectedInput::Unchecked());
    } catch (const MediaError&) {
    }
}

} // namespace

TEST(MediaCore, InitializeIsIdempotentAndReversible)
{
    InitializeMediaCore();
    InitializeMediaCore();
    EXPECT_TRUE(IsMediaCoreInitialized());
    UninitializeMediaCore();
    UninitializeMediaCore();
    EXPECT_FALSE(IsMediaCoreInitialized());
    InitializeMediaCore();
    EXPECT_TRUE(IsMediaCoreInitialized());
}

TEST(MediaCore, KeepsTheRecentLinesOfTheCallingThread)
{
    InitializeMediaCore();
    ClearRecentLogLines();
    ProbeBroken();
    const auto lines = RecentLogLines();
    EXPECT_TRUE(Contains(lines, "moov atom not found")) << lines.size();
    for (const std::string& line : lines)
        EXPECT_TRUE(line.empty() || line.back() != '\n');

    // Another thread keeps its own lines.
    std::vector<std::string> other;
    // The calling thread still holds its lines here, so an empty answer shows they are not shared.
    // The join comes before `other` is read.
    std::thread([&] { other = RecentLogLines(); }).join();
    EXPECT_TRUE(other.empty());

    // Bounded: many failures keep only the last lines.
    for (int i = 0; i < 3 * kRecentLogLineCount; ++i)
        ProbeBroken();
    EXPECT_EQ(RecentLogLines().size(), size_t(kRecentLogLineCount));
    ClearRecentLogLines();
    EXPECT_TRUE(RecentLogLines().empty());
}

TEST(MediaCore, AnswersWhatThisBuildCanDo)
{
    EXPECT_TRUE(EncoderExists("aac"));
    EXPECT_TRUE(EncoderExists("libx264"));
    EXPECT_TRUE(DecoderExists("h264"));
    // libx264 is an encoder by name and h264 a decoder, so this catches a lookup that mixes the
    // two lists.
    EXPECT_FALSE(DecoderExists("libx264"));
    EXPECT_TRUE(MuxerExists("mp4"));
    EXPECT_TRUE(MuxerExists("matroska"));
    EXPECT_TRUE(DemuxerExists("matroska"));
    for (const char* bad : {"", "no-such-codec", "mp4,mkv"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(EncoderExists(bad));
        EXPECT_FALSE(DecoderExists(bad));
        EXPECT_FALSE(MuxerExists(bad));
        EXPECT_FALSE(DemuxerExists(bad));
    }

    const auto extensions = DemuxableExtensions();
    EXPECT_TRUE(std::is_sorted(extensions.begin(), extensions.end()));
    // On a sorted list equal entries are neighbours, so finding no equal pair means no duplicates.
    // The binary searches below need the sorting too.
    EXPECT_EQ(std::adjacent_find(extensions.begin(), extensions.end()), extensions.end());
    for (const char* ext : {"mp4", "mkv", "mp3", "wav", "ac3", "vob", "png", "jpg", "y4m"})
        EXPECT_TRUE(std::binary_search(extensions.begin(), extensions.end(), ext)) << ext;
    for (const std::string& ext : extensions) {
        EXPECT_FALSE(ext.empty());
        // FFmpeg lists extensions as comma-separated text, so an entry left unsplit, such as
        // "mp4,mkv", fails here.
        EXPECT_EQ(ext.find_first_of(" .,ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << ext;
    }

    const std::string version = FFmpegVersionText();
    EXPECT_NE(version.find("libavformat 59."), std::string::npos) << version;
    EXPECT_NE(version.find("libavcodec"), std::string::npos) << version;
}
