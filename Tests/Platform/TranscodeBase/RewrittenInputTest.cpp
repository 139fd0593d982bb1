// A file rewritten in place since the list analysed it is analysed again before it converts: only
// when it is still that file. What its path names is changed between the look that finds it
// rewritten and the second analysis, at the point the transcoder lets a test act, not by a race.

#include "Tests/Platform/TranscodeBase/TranscoderTestSupport.h"

#include "MediaEngine/InputFile.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>

using namespace Velmora;
using namespace Velmora::TranscoderTests;

namespace {

// What takes the rewritten file's place.
enum class Swap {
    LinkToAPrivateFile, // a link to a file of the user's that the one who swaps may not read
    Fifo,               // a FIFO nobody writes
};

struct SwapCase
{
    const char* name;
    Swap swap;
};

class RewrittenInputTest : public TranscoderTest, public ::testing::WithParamInterface<SwapCase>
{};

} // namespace

// The swapped file is not read: the item fails as replaced, shows what was analysed, nothing is
// written for it, no thread waits on a FIFO, and the rest of the batch converts.
TEST_P(RewrittenInputTest, AFileSwappedBeforeItIsAnalysedAgainIsNotRead)
{
    const SwapCase& c = GetParam();
    QTemporaryDir privateFolder;
    ASSERT_TRUE(privateFolder.isValid());
    const std::string secret = privateFolder.filePath("secret.mp4").toStdString();
    fs::copy_file(Fixture("video_2s.mp4"), secret);
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);

    const std::string clip = CopyFixture("video_tone.mp4", "clip.mp4");
    const std::string other = CopyFixture("audio_stereo.wav", "other.wav");
    const DataItemPtr item = Add(clip, "mp4_h264_480p");
    const DataItemPtr rest = Add(other, "mp3_128");
    ASSERT_EQ(item->GetStatus(), DIS_READY);
    ASSERT_EQ(rest->GetStatus(), DIS_READY);
    const int64_t analysedUs = item->GetDuration();
    ASSERT_NEAR(double(analysedUs), 1e6, 0.2e6);

    // Rewritten in place: a few bytes appended, as an account that owns the file may do.
    std::ofstream(clip, std::ios::binary | std::ios::app) << "more";
    ASSERT_EQ(Media::StandingOf(clip, item->GetInputToRead()), Media::InputStanding::Rewritten);

    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    std::optional<Velmora::Test::FifoInPlace> fifo; // goes before the transcoder: a reader it holds is let go
    std::atomic<int> swaps{0};
    t.SetRewrittenInputHook([&](const std::string& path) {
        if (path != clip)
            return;
        if (c.swap == Swap::Fifo) {
            fifo.emplace(QString::fromStdString(path));
        } else {
            const std::string aside = path + ".link";
            fs::create_symlink(secret, aside);
            fs::rename(aside, path);
        }
        ++swaps;
    });
    rec.Install(t, {item, rest});
    t.Start({item, rest});
    ASSERT_TRUE(rec.WaitResult());

    EXPECT_EQ(swaps.load(), 1);
    if (fifo) {
        ASSERT_TRUE(fifo->Made());
        EXPECT_FALSE(fifo->HasReader()) << "a thread waits on the FIFO";
    }
    EXPECT_FALSE(rec.result->success);
    EXPECT_EQ(item->GetStatus(), DIS_CONVERSION_ERROR);
    EXPECT_EQ(item->GetProcessingError().GetErrorCode(), Proc::INPUT_REPLACED)
        << item->GetProcessingError().GetErrorDescription();
    EXPECT_EQ(item->GetDuration(), analysedUs) << "the item shows nothing of another file";
    EXPECT_EQ(rest->GetStatus(), DIS_FINISHED);
    ASSERT_EQ(rec.result->paths.size(), 1u);
    EXPECT_EQ(fs::path(rec.result->paths.front().utf8()).filename(), "other.mp3");
    EXPECT_EQ(FilesIn(OutDir()), (std::set<std::string>{"other.mp3", "src"})) << "nothing written for it";
}

INSTANTIATE_TEST_SUITE_P(Swaps, RewrittenInputTest,
                         ::testing::Values(SwapCase{"LinkToAPrivateFile", Swap::LinkToAPrivateFile},
                                           SwapCase{"Fifo", Swap::Fifo}),
                         [](const auto& info) { return std::string(info.param.name); });
