// Media source information over real fixture files: the container, its streams and the answer
// for files that cannot be read.

#include "ConsumerFacade/MediaSourceInfo.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Velmora;
using ClientAPI::MediaSourceInfo;
using Velmora::Test::FixturePath;
using Velmora::Test::RunFolder;

namespace {

ioPath Fixture(const char* name)
{
    return ioPath::FromQString(FixturePath(QString::fromUtf8(name)));
}

TEST(MediaSourceInfo, DescribesContainerAndEveryStream)
{
    const auto info =
        MediaSourceInfo::Create(Fixture("two_audio_subs.mkv"), Media::ExpectedInput::Unchecked());
    ASSERT_TRUE(info);
    // The first checks are fatal because the rest reads through the pointer and makes sense only
    // for a valid source.
    ASSERT_TRUE(info->IsValid()) << info->GetError();
    EXPECT_EQ(info->GetPath(), Fixture("two_audio_subs.mkv"));
    // FFmpeg names this demuxer with a comma-separated list, matroska,webm, so the test searches
    // for the word instead of comparing the whole string.
    EXPECT_NE(info->GetContainer().find("matroska"), std::string::npos);
    // Microseconds with a tenth of a second of slack: 900000 to 1100000 passes.
    EXPECT_NEAR(double(info->GetDurationUs()), 1e6, 1e5);
    EXPECT_EQ(info->GetFileSize(), QFile(FixturePath("two_audio_subs.mkv")).size());
    EXPECT_GT(info->GetBitRate(), 0);

    ASSERT_EQ(info->GetStreams().size(), 4u);
    const auto video = info->GetStreams(MediaSourceInfo::StreamType::Video);
    const auto audio = info->GetStreams(MediaSourceInfo::StreamType::Audio);
    const auto subs = info->GetStreams(MediaSourceInfo::StreamType::Subtitle);
    // Fatal size checks guard the indexing below; 1 + 2 + 1 also accounts for the four streams
    // counted above.
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 2u);
    ASSERT_EQ(subs.size(), 1u);

    EXPECT_EQ(video[0]->codecName, "h264");
    EXPECT_EQ(video[0]->width, 64);
    EXPECT_EQ(video[0]->height, 48);
    EXPECT_GT(video[0]->frameRate, 0.0);

    EXPECT_EQ(audio[0]->codecName, "aac");
    EXPECT_EQ(audio[0]->language, "eng");
    EXPECT_EQ(audio[1]->language, "fre");
    EXPECT_EQ(audio[1]->sampleRate, 44100);
    EXPECT_GT(audio[0]->sampleRate, 0);
    EXPECT_GT(audio[0]->channels, 0);

    EXPECT_EQ(subs[0]->codecName, "subrip");
    EXPECT_EQ(subs[0]->language, "eng");
    // The title looks like a path with a parent step in it and must come back character for
    // character.
    EXPECT_EQ(subs[0]->title, "English/../cues");

    // Streams keep the container's order.
    for (size_t i = 0; i < info->GetStreams().size(); ++i)
        EXPECT_EQ(info->GetStreams()[i].index, int(i));
}

TEST(MediaSourceInfo, StillImageHasOnePictureStream)
{
    const auto info = MediaSourceInfo::Create(Fixture("image.png"), Media::ExpectedInput::Unchecked());
    ASSERT_TRUE(info->IsValid()) << info->GetError();
    // The picture is also reported as a video stream, so the stream type alone does not tell it
    // from a film.
    EXPECT_TRUE(info->IsStillImage());
    ASSERT_EQ(info->GetStreams(MediaSourceInfo::StreamType::Video).size(), 1u);
    EXPECT_EQ(info->GetStreams()[0].width, 64);
}

// Create reports failure through the object it returns: not null, with an error text, no streams
// and the path it was given.
TEST(MediaSourceInfo, UnreadableFilesGiveAnErrorNotAnException)
{
    QFile junk(RunFolder() + "/junk.mp4");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // This file exists and can be read, but 4096 equal bytes form no media container.
    junk.write(QByteArray(4096, '\x5a'));
    // Closed here so that the buffered bytes reach the disk before Create opens the path.
    junk.close();
    for (const ioPath& path : {ioPath::FromQString(RunFolder() + "/missing.mkv"),
                               ioPath::FromQString(junk.fileName()), ioPath()}) {
        // Adds the path to failure messages, which tells the three rounds apart: no file, a file
        // without media, an empty path.
        SCOPED_TRACE(path.utf8());
        const auto info = MediaSourceInfo::Create(path, Media::ExpectedInput::Unchecked());
        ASSERT_TRUE(info);
        EXPECT_FALSE(info->IsValid());
        EXPECT_FALSE(info->GetError().empty());
        EXPECT_TRUE(info->GetStreams().empty());
        EXPECT_EQ(info->GetPath(), path);
    }
}

} // namespace
