// Conversions under attack and bad luck: the temporary output swapped for a link, the output
// folder removed meanwhile, damaged and truncated inputs.

#include "MediaEngine/JobControl.h"
#include "MediaEngine/TranscodeJob.h"
#include "TranscodeTestFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <random>
#include <thread>
#include <utility>
#include <vector>

using namespace Velmora::Media;
using namespace Velmora::Test;

namespace {

// The name of the job's temporary output in `folder`, empty while there is none.
QString TemporaryOutput(const QString& folder)
{
    for (const QString& name : FolderEntries(folder))
        if (name.contains(".part-"))
            return folder + "/" + name;
    return {};
}

// Runs `setup` on a thread of its own, held at its first packet until `meanwhile` (run on this
// thread once the temporary output exists) is done. A GIF output reads its whole input for the
// palette before it writes anything, so the hold comes before the first write.
TranscodeResult RunHeld(const ConversionSetup& setup, const QString& folder,
                        const std::function<void()>& meanwhile)
{
    JobControl control;
    control.Pause();
    TranscodeResult result;
    std::thread worker([&] { result = TranscodeJob(setup).Run(&control); });
    const bool appeared = WaitFor([&] { return !TemporaryOutput(folder).isEmpty(); });
    if (appeared)
        meanwhile();
    control.Resume();
    worker.join();
    EXPECT_TRUE(appeared) << "no temporary output appeared";
    return result;
}

TEST_F(TranscodeTest, TemporaryOutputSwappedForALinkNeverWritesTheLinkedFile)
{
    // Another user of a shared folder swaps the temporary file for a link to the victim's file
    // as soon as it appears, before the job writes its first byte.
    const QString shared = m_dir.path() + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    QFile::setPermissions(shared, QFileDevice::Permissions(0x7777));
    const QString victim = m_dir.path() + "/private.txt";
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the victim's own words\n");
    file.close();
    QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray before = FileHash(victim.toStdString());

    ConversionSetup setup = SetupFor(Fixture("video_tone.mp4"), (shared + "/clip.gif").toStdString());
    setup.output.kind = OutputKind::AnimatedGif;
    setup.video.encoder = "gif";
    setup.audio.enabled = false;
    QString swapped;
    const TranscodeResult r = RunHeld(setup, shared, [&] {
        swapped = TemporaryOutput(shared);
        ASSERT_TRUE(QFile::remove(swapped));
        ASSERT_TRUE(QFile::link(victim, swapped));
    });

    EXPECT_EQ(FileHash(victim.toStdString()), before) << "the linked file was written";
    EXPECT_EQ(QFileInfo(victim).size(), qint64(23));
    // The job's own file went with its name: the job says so, and renames nothing.
    EXPECT_FALSE(r.Succeeded());
    EXPECT_EQ(r.errorKind, MediaErrorKind::CannotWrite) << r.errorText;
    EXPECT_NE(r.errorText.find("replaced"), std::string::npos) << r.errorText;
    EXPECT_FALSE(QFileInfo::exists(shared + "/clip.gif"));
    // The link is the other user's: left where it is, pointing at the untouched file.
    EXPECT_TRUE(QFileInfo(swapped).isSymLink());
    EXPECT_EQ(FolderEntries(shared), QStringList{QFileInfo(swapped).fileName()});
}

TEST_F(TranscodeTest, OutputFolderRemovedMeanwhileStopsTheJobWithNothingLeft)
{
    // Removed, or moved away (its temporary file would go with it, unseen).
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "removed");
        const QString folder = m_dir.path() + (moved ? "/moving" : "/removing");
        const QString away = m_dir.path() + "/moved-away";
        ASSERT_TRUE(QDir().mkpath(folder));
        ConversionSetup setup = SetupFor(LongClip(), (folder + "/clip.mp4").toStdString());
        const TranscodeResult r = RunHeld(setup, folder, [&] {
            if (moved)
                ASSERT_TRUE(QDir().rename(folder, away));
            else
                ASSERT_TRUE(QDir(folder).removeRecursively());
        });
        EXPECT_FALSE(r.Succeeded());
        EXPECT_EQ(r.errorKind, MediaErrorKind::FolderGone) << r.errorText;
        EXPECT_NE(r.errorText.find("The output folder was removed"), std::string::npos) << r.errorText;
        EXPECT_FALSE(QFileInfo::exists(folder));
        if (moved) {
            EXPECT_TRUE(FolderEntries(away).isEmpty()) << FolderEntries(away).join(", ").toStdString();
            QDir(away).removeRecursively();
        }
    }
}

// What `path` is now, as a job given it must find it.
ExpectedInput ExpectedAt(const QString& path)
{
    struct stat st
    {};
    ExpectedInput expected;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        expected.device = uint64_t(st.st_dev);
        expected.inode = uint64_t(st.st_ino);
        expected.size = int64_t(st.st_size);
        expected.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return expected;
}

ExpectedFolder ExpectedFolderAt(const QString& path)
{
    struct stat st
    {};
    ExpectedFolder expected;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        expected.device = uint64_t(st.st_dev);
        expected.inode = uint64_t(st.st_ino);
    }
    return expected;
}

TEST_F(TranscodeTest, AJobGivenTheFilesItWasHandedReadsAndWritesOnlyThose)
{
    // A file taken from a folder others may write ("in/clip"), to be converted into "out":
    // whatever someone puts in their place before or while the job runs, the job reads that
    // very file and writes into that very folder, or fails having read and written nothing else.
    const QString in = m_dir.path() + "/in";
    const QString out = m_dir.path() + "/out";
    const QString elsewhere = m_dir.path() + "/elsewhere"; // the user's own files
    enum class Meddling {
        None,
        FileReplaced,
        FolderLinked,
        FileGrows,
        OutputFolderLinked
    };
    const struct
    {
        const char* name;
        const char* fixture;
        const char* output;
        Meddling meddling;
    } cases[] = {
        {"a clip, left alone", "video_tone.mp4", "clip.mp4", Meddling::None},
        {"a PNG picture, left alone", "image.png", "picture.jpg", Meddling::None},
        {"a JPEG picture, left alone", "image.jpg", "picture.png", Meddling::None},
        {"another file put at its name", "video_tone.mp4", "clip.mp4", Meddling::FileReplaced},
        {"its folder swapped for a link", "video_tone.mp4", "clip.mp4", Meddling::FolderLinked},
        {"written to while it is read", "video_2s.mp4", "clip.mp4", Meddling::FileGrows},
        {"the output folder swapped for a link", "video_tone.mp4", "clip.mp4", Meddling::OutputFolderLinked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& folder : {in, out, elsewhere}) {
            QDir(folder).removeRecursively();
            QFile::remove(folder);
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        const QString name = QString("clip.") + QFileInfo(c.fixture).suffix();
        const QString input = in + "/" + name;
        ASSERT_TRUE(QFile::copy(FixturePath(c.fixture), input));
        ASSERT_TRUE(QFile::copy(FixturePath("video_2s.mp4"), elsewhere + "/" + name));
        ConversionSetup setup = SetupFor(input.toStdString(), (out + "/" + c.output).toStdString());
        setup.inputs.front().expected = ExpectedAt(input);
        setup.output.folder = ExpectedFolderAt(out);
        if (QString(c.output).endsWith(".png") || QString(c.output).endsWith(".jpg")) {
            setup.output.kind = OutputKind::Image;
            setup.video.encoder = QString(c.output).endsWith(".png") ? "png" : "mjpeg";
            setup.audio.enabled = false;
        }
        const QByteArray elsewhereBefore = FileHash((elsewhere + "/" + name).toStdString());

        TranscodeResult r;
        switch (c.meddling) {
        case Meddling::None:
            break;
        case Meddling::FileReplaced:
            ASSERT_TRUE(QFile::remove(input));
            ASSERT_TRUE(QFile::copy(FixturePath("video_2s.mp4"), input));
            break;
        case Meddling::FolderLinked:
            ASSERT_TRUE(QDir().rename(in, in + "-away"));
            ASSERT_TRUE(QFile::link(elsewhere, in));
            break;
        case Meddling::FileGrows:
            break;
        case Meddling::OutputFolderLinked:
            ASSERT_TRUE(QDir().rename(out, out + "-away"));
            ASSERT_TRUE(QFile::link(elsewhere, out));
            break;
        }
        if (c.meddling == Meddling::FileGrows) {
            r = RunHeld(setup, out, [&] {
                QFile grown(input);
                ASSERT_TRUE(grown.open(QIODevice::Append));
                grown.write("more");
            });
        } else {
            r = TranscodeJob(setup).Run(nullptr);
        }

        EXPECT_EQ(FileHash((elsewhere + "/" + name).toStdString()), elsewhereBefore);
        EXPECT_EQ(FolderEntries(elsewhere), QStringList{name});
        if (c.meddling == Meddling::None) {
            EXPECT_TRUE(r.Succeeded()) << r.errorText;
            EXPECT_EQ(FolderEntries(out), QStringList{c.output});
            continue;
        }
        EXPECT_FALSE(r.Succeeded());
        const QString real = c.meddling == Meddling::OutputFolderLinked ? out + "-away" : out;
        EXPECT_TRUE(FolderEntries(real).isEmpty()) << FolderEntries(real).join(", ").toStdString();
        if (c.meddling == Meddling::OutputFolderLinked) {
            EXPECT_EQ(r.errorKind, MediaErrorKind::FolderGone) << r.errorText;
            EXPECT_NE(r.errorText.find(kOutputFolderReplaced), std::string::npos) << r.errorText;
        } else {
            EXPECT_EQ(r.errorKind, MediaErrorKind::CannotOpen) << r.errorText;
            EXPECT_NE(r.errorText.find(kInputNotAsTaken), std::string::npos) << r.errorText;
        }
        QFile::remove(in);
        QFile::remove(out);
        QDir(in + "-away").removeRecursively();
        QDir(out + "-away").removeRecursively();
    }
}

// ---------------------------------------------------------------------------------------------
// Damaged input

// The byte ranges of the audio packets of `path` whose time lies in [fromSeconds, toSeconds).
std::vector<std::pair<int64_t, int>> AudioPackets(const std::string& path, double fromSeconds,
                                                  double toSeconds)
{
    std::vector<std::pair<int64_t, int>> packets;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return packets;
    Velmora::Media::InputPtr ctx(raw);
    Velmora::Media::PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
        const AVStream* st = ctx->streams[pkt->stream_index];
        const double t = pkt->pts == AV_NOPTS_VALUE ? -1 : pkt->pts * av_q2d(st->time_base);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && t >= fromSeconds && t < toSeconds
            && pkt->pos > 0)
            packets.emplace_back(pkt->pos, pkt->size);
        av_packet_unref(pkt.get());
    }
    return packets;
}

// Overwrites the audio packets of `path` between the two times with noise; how many it hit.
int DamageAudio(const std::string& path, double fromSeconds, double toSeconds)
{
    const auto packets = AudioPackets(path, fromSeconds, toSeconds);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadWrite))
        return 0;
    std::mt19937 noise(7);
    for (const auto& [pos, size] : packets) {
        QByteArray bytes(size, '\0');
        for (char& c : bytes)
            c = char(noise());
        file.seek(pos);
        file.write(bytes);
    }
    return int(packets.size());
}

TEST_F(TranscodeTest, DamagedInputConvertsAsFarAsItGoes)
{
    const QString folder = m_dir.path();
    // 6 s of H.264 and AAC, its index first (as a file made for the web), so that a file cut
    // in half still says what it holds.
    const std::string clip = MakeClip(
        folder + "/clip.mp4", 6, "320x240",
        {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-movflags", "+faststart", "-shortest"});
    ASSERT_FALSE(clip.empty());

    // A few damaged AAC frames in the middle, to MP3: skipped and counted, the rest is all there.
    const std::string damaged = (folder + "/damaged.mp4").toStdString();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(clip), QString::fromStdString(damaged)));
    const int hit = DamageAudio(damaged, 2.9, 2.95);
    ASSERT_GE(hit, 2);
    ConversionSetup toMp3 = SetupFor(damaged, Out("damaged.mp3"));
    toMp3.video.enabled = false;
    toMp3.audio.encoder = "libmp3lame";
    const TranscodeResult mp3 = TranscodeJob(toMp3).Run(nullptr);
    ASSERT_TRUE(mp3.Succeeded()) << mp3.errorStep << ": " << mp3.errorText;
    EXPECT_GE(mp3.damagedFrames, 1);
    EXPECT_LE(mp3.damagedFrames, hit);
    EXPECT_NEAR(Inspect(mp3.outputPath).durationSeconds, 6.0, 0.2);

    // Cut in half, to GIF: the pictures that are there.
    const QString half = folder + "/half.mp4";
    QFile whole(QString::fromStdString(clip));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(half);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() / 2));
    cut.close();
    ConversionSetup toGif = SetupFor(half.toStdString(), Out("half.gif"));
    toGif.output.kind = OutputKind::AnimatedGif;
    toGif.video.encoder = "gif";
    toGif.audio.enabled = false;
    const TranscodeResult gif = TranscodeJob(toGif).Run(nullptr);
    ASSERT_TRUE(gif.Succeeded()) << gif.errorStep << ": " << gif.errorText;
    const FileFacts facts = Inspect(gif.outputPath);
    ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_GT(facts.First(AVMEDIA_TYPE_VIDEO)->packets, 25);
    EXPECT_LT(facts.First(AVMEDIA_TYPE_VIDEO)->packets, 6 * 25);

    // Nothing decodable at all: a failure, not an empty file.
    const std::string ruined = (folder + "/ruined.mp4").toStdString();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(clip), QString::fromStdString(ruined)));
    ASSERT_GT(DamageAudio(ruined, -1, 100), 200);
    ConversionSetup ruinedToMp3 = SetupFor(ruined, Out("ruined.mp3"));
    ruinedToMp3.video.enabled = false;
    ruinedToMp3.audio.encoder = "libmp3lame";
    const TranscodeResult none = TranscodeJob(ruinedToMp3).Run(nullptr);
    EXPECT_FALSE(none.Succeeded());
    EXPECT_EQ(none.errorKind, MediaErrorKind::InvalidData) << none.errorText;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Out("ruined.mp3"))));
}

} // namespace
