// Who may read what the transcoder writes: an output is never more readable than its source,
// also when the user's list names the source through another account's link in a shared folder.

#include "Tests/Platform/TranscodeBase/TranscoderTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Velmora;
using namespace Velmora::TranscoderTests;

namespace {

enum class Job {
    Reencode,
    StreamCopy,
    Mp3,
    Join, // the source joined with a file everybody may read
    Subtitles,
};

struct PermissionCase
{
    const char* name;
    Job job;
    unsigned sourceMode;
    unsigned expected; // with the umask 022
};

void PrintTo(const PermissionCase& c, std::ostream* os)
{
    *os << c.name;
}

unsigned ModeOf(const std::string& path)
{
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

class OutputPermissionsTest : public TranscoderTest, public ::testing::WithParamInterface<PermissionCase>
{
protected:
    void SetUp() override
    {
        TranscoderTest::SetUp();
        m_umask = ::umask(022);
    }
    void TearDown() override { ::umask(m_umask); }

    // The user's file `fixture` as `name` in a folder of their own, with `mode`, and another
    // account's link to it in the shared folder: the path the user's list holds.
    std::string Planted(const char* fixture, const std::string& name, unsigned mode)
    {
        const fs::path own = fs::path(OutDir()) / "own";
        fs::create_directories(own);
        fs::create_directories(Shared());
        ::chmod(own.c_str(), 0700);
        ::chmod(Shared().c_str(), 0777);
        fs::copy_file(Fixture(fixture), own / name, fs::copy_options::overwrite_existing);
        EXPECT_EQ(::chmod((own / name).c_str(), mode), 0);
        const fs::path link = fs::path(Shared()) / ("bait-" + name);
        fs::create_symlink(own / name, link);
        return link.string();
    }

    std::string Shared() const { return OutDir() + "/shared"; }

    mode_t m_umask = 022;
};

TEST_P(OutputPermissionsTest, OutputIsNoMoreReadableThanItsSource)
{
    const PermissionCase& c = GetParam();
    const bool subtitles = c.job == Job::Subtitles;
    const std::string source = Planted(subtitles ? "two_audio_subs.mkv" : "video_tone.mp4",
                                       subtitles ? "secret.mkv" : "secret.mp4", c.sourceMode);
    // The output "same as input": beside the link, where the other account reads.
    m_model.SetDestinationDirectoryPath(Shared(), true);
    m_model.SetLosslessConversionEnabled(c.job == Job::StreamCopy);
    const std::string preset = c.job == Job::Mp3 ? "mp3_128" : subtitles ? "mkv_h264_same" : "mp4_h264_same";
    DataItemPtr item = Add(source, preset);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->GetStatus(), DIS_READY) << item->GetProcessingError().GetErrorDescription();

    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    if (c.job == Job::Subtitles) {
        const auto streams = item->GetSubtitleStreamsInfo();
        ASSERT_FALSE(streams.empty());
        rec.Install(t, {item});
        t.ExtractSubtitles(item, streams.front().streamId, ioPath(Shared() + "/bait_English.srt"), "srt");
    } else if (c.job == Job::Join) {
        const std::string everybodys = CopyFixture("video_tone.mp4", "public.mp4");
        ASSERT_EQ(::chmod(everybodys.c_str(), 0644), 0);
        Add(everybodys, preset);
        m_model.SetJoinModeEnabled(true);
        m_model.UpdateDestFilePathForItems();
        m_model.WaitForOwnChanges(); // as a conversion start
        const auto selected = m_model.CopySelectedItemsForConversion();
        ASSERT_EQ(selected.size(), 1u);
        rec.Install(t, selected);
        t.Start(selected);
    } else {
        rec.Install(t, {item});
        t.Start({item});
    }
    ASSERT_TRUE(rec.WaitResult());
    ASSERT_TRUE(rec.result->success) << item->GetProcessingError().GetErrorDescription();
    ASSERT_EQ(rec.result->paths.size(), 1u);
    const std::string output = rec.result->paths.front().utf8();
    EXPECT_EQ(fs::path(output).parent_path(), fs::path(Shared()));
    if (c.job == Job::StreamCopy)
        EXPECT_EQ(item->GetTranscodingFeatures(), TF_SWIFTPASS);
    EXPECT_EQ(ModeOf(output), c.expected)
        << std::oct << "0" << ModeOf(output) << " for a source of 0" << c.sourceMode;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, OutputPermissionsTest,
    ::testing::Values(PermissionCase{"PrivateReencodedToMp4", Job::Reencode, 0600, 0600},
                      PermissionCase{"PrivateCopiedToMp4", Job::StreamCopy, 0600, 0600},
                      PermissionCase{"PrivateToMp3", Job::Mp3, 0600, 0600},
                      PermissionCase{"PrivateJoinedWithAPublicFile", Job::Join, 0600, 0600},
                      PermissionCase{"PrivateSubtitlesSaved", Job::Subtitles, 0600, 0600},
                      // Its group keeps reading it; nobody gets to run it.
                      PermissionCase{"GroupReadableExecutable", Job::Reencode, 0750, 0640}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
