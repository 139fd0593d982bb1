/*
 * Checks opening a media file and reading its packets: a good file reads to its end, broken ones
 * throw a MediaError of the right kind, and a stop request ends the work. The last test opens the
 * same files with plain FFmpeg calls and compares the demuxer and its score with those of
 * MediaInput.
 */
#include "MediaEngine/MediaInput.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaError.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace Velmora::Media;

namespace {
std::string Fixture(const char* name)
{
    return Velmora::Test::FixturePath(name).toStdString();
}
} // namespace

TEST(MediaInput, OpensAndReadsEveryPacket)
{
    MediaInput input(InputFile::OpenUnchecked(Fixture("video_tone.mp4")));
    EXPECT_EQ(input.Context()->nb_streams, 2u);
    PacketPtr packet = MakePacket();
    int packets = 0;
    while (input.Read(packet.get())) {
        ++packets;
        // The one packet serves the whole loop, so its data is released before the next read fills
        // it.
        av_packet_unref(packet.get());
    }
    EXPECT_GT(packets, 25);
}

TEST(MediaInput, BrokenFilesThrowWithKind)
{
    struct Case
    {
        const char* file;
        MediaErrorKind kind;
    };
    const Case cases[] = {
        {"does_not_exist.mp4", MediaErrorKind::CannotOpen},
        {"empty.mp4", MediaErrorKind::InvalidData},
        {"text.mp4", MediaErrorKind::InvalidData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            MediaInput input(InputFile::OpenUnchecked(Fixture(c.file)));
            ADD_FAILURE() << "opened";
        } catch (const MediaError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.what();
        }
    }
}

TEST(MediaInput, StopFlagInterruptsOpen)
{
    // Stopped before the input exists, so the outcome does not hang on timing. The input gets a
    // pointer to the control, which is declared first and so outlives it.
    JobControl control;
    control.Stop();
    try {
        MediaInput input(InputFile::OpenUnchecked(Fixture("video_tone.mp4")), &control);
        // Small local files may open before the callback is ever asked; reading must stop.
        PacketPtr packet = MakePacket();
        input.Read(packet.get());
        ADD_FAILURE() << "not stopped";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.Kind(), MediaErrorKind::Stopped) << e.what();
    }
}

// An input is read by the demuxer FFmpeg's probe of every demuxer chooses, with the same score,
// however it was chosen: every fixture, and an MP4 file under a name that tells nothing.
TEST(MediaInput, ReadsWithTheDemuxerTheProbeChooses)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString renamed = folder.filePath("movie.dat");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Fixture("video_tone.mp4")), renamed));
    QStringList files{renamed};
    // Takes the files directly in the fixture folder; subfolders are not entered. Broken fixtures
    // are included on purpose, as both ways must also agree on what cannot be opened.
    for (const QFileInfo& entry : QDir(Velmora::Test::FixturePath(".")).entryInfoList(QDir::Files))
        files << entry.filePath();

    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const std::string path = file.toStdString();
        AVFormatContext* probed = nullptr;
        // The "file:" prefix keeps FFmpeg from taking a colon in the path for the end of a
        // protocol name.
        const std::string url = "file:" + path;
        const bool opens = avformat_open_input(&probed, url.c_str(), nullptr, nullptr) >= 0;
        std::optional<MediaInput> input;
        try {
            // If the constructor throws, the optional stays empty, which is how a failed open is
            // told from a good one below.
            input.emplace(InputFile::OpenUnchecked(path), nullptr, InputLimits{}, InputRead::HeaderOnly);
        } catch (const MediaError&) {
        }
        EXPECT_EQ(opens, input.has_value());
        if (opens && input) {
            EXPECT_STREQ(probed->iformat->name, input->Context()->iformat->name);
            EXPECT_EQ(probed->probe_score, input->Context()->probe_score);
        }
        // Also reached after a failed open: avformat_open_input has then freed the context and set
        // the pointer to null, which this call accepts.
        avformat_close_input(&probed);
    }
}
