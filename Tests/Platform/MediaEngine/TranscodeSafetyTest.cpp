// Conversions under attack and bad luck: the temporary output swapped for a link or replaced,
// the output folder removed meanwhile, damaged and truncated inputs.

#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/TranscodeJob.h"
#include "TranscodeTestFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    EXPECT_EQ(r.errorKind, MediaErrorKind::OutputReplaced) << r.errorText;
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

// 20 s of 640x360 H.264 pictures at 25 fps and AAC sound at 48 kHz, silent but for a 50 ms beep
// at each whole second; made once per run.
std::string BeepClip()
{
    static const std::string path = [] {
        const QString out = RunFolder() + "/beeps.mp4";
        const bool made =
            RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=20", "-f", "lavfi", "-i",
                       "aevalsrc='if(lt(mod(t,1),0.05),0.8*sin(2*PI*1000*t),0)':s=48000:d=20", "-c:v",
                       "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest", out});
        return made ? out.toStdString() : std::string();
    }();
    return path;
}

TEST_F(TranscodeTest, TemporaryOutputReplacedMeanwhileStopsTheJobAtOnce)
{
    // Another user takes the temporary file's name while the job writes: renames a file of
    // their own over it, or moves it away. Done at the job's first progress report.
    ASSERT_FALSE(BeepClip().empty());
    const QByteArray theirs = "another user's own file\n";
    for (const bool movedAway : {false, true}) {
        SCOPED_TRACE(movedAway ? "moved away" : "replaced");
        const QString folder = m_dir.path() + (movedAway ? "/moving" : "/replacing");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString moved = folder + "/kept.mp4";
        TranscodeJob job(SetupFor(BeepClip(), (folder + "/clip.mp4").toStdString()));
        int reports = 0;
        int reportsAtSwap = 0;
        int percentAtSwap = -1;
        QString part;
        job.SetProgressCallback([&](const TranscodeProgress& p) {
            ++reports;
            if (percentAtSwap >= 0 || (part = TemporaryOutput(folder)).isEmpty())
                return;
            percentAtSwap = p.percent;
            reportsAtSwap = reports;
            if (movedAway) {
                ASSERT_EQ(std::rename(part.toLocal8Bit().constData(), moved.toLocal8Bit().constData()), 0);
                return;
            }
            const QString other = folder + "/theirs";
            QFile file(other);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(theirs);
            file.close();
            ASSERT_EQ(std::rename(other.toLocal8Bit().constData(), part.toLocal8Bit().constData()), 0);
        });
        const TranscodeResult r = job.Run(nullptr);
        ASSERT_GE(percentAtSwap, 0) << "the job ended before its first progress report";

        EXPECT_FALSE(r.Succeeded());
        EXPECT_EQ(r.errorKind, MediaErrorKind::OutputReplaced) << r.errorText;
        EXPECT_NE(r.errorText.find("was replaced by another file"), std::string::npos) << r.errorText;
        // Stopped right there, long before the end: no report came after the one that took it.
        EXPECT_EQ(reports, reportsAtSwap);
        EXPECT_LT(percentAtSwap, 90);
        EXPECT_FALSE(QFileInfo::exists(folder + "/clip.mp4"));
        if (movedAway) {
            // Ours, under the name it was given: emptied, so none of the output stays.
            EXPECT_EQ(FolderEntries(folder), QStringList{"kept.mp4"});
            EXPECT_EQ(QFileInfo(moved).size(), 0);
        } else {
            // Theirs: left as it is, under the name it took.
            EXPECT_EQ(FolderEntries(folder), QStringList{QFileInfo(part).fileName()});
            QFile file(part);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), theirs);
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

// The brightest grey level of the picture shown at `seconds` into `path`; -1 on failure.
int BrightestAt(const QString& path, double seconds, const QString& scratch)
{
    if (!RunFfmpeg({"-ss", QString::number(seconds), "-i", path, "-frames:v", "1", "-f", "rawvideo",
                    "-pix_fmt", "gray", scratch}))
        return -1;
    QFile file(scratch);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pixels = file.readAll();
    int brightest = -1;
    for (const char c : pixels)
        brightest = std::max(brightest, int(uint8_t(c)));
    return brightest;
}

TEST_F(TranscodeTest, SubtitlesBurntFromATakenFileComeFromThatFile)
{
    // A black clip whose own subtitles show for its first 0.2 s, taken from a folder others may
    // write; once the job opened it, its folder is swapped for a link to the user's own folder,
    // where a clip of the same name has subtitles all through. The subtitles drawn are the
    // taken file's: nothing at 1 s.
    const QString in = m_dir.path() + "/in";
    const QString elsewhere = m_dir.path() + "/elsewhere";
    const QString out = m_dir.path() + "/out";
    for (const QString& folder : {in, elsewhere, out})
        ASSERT_TRUE(QDir().mkpath(folder));
    const auto makeClip = [&](const QString& folder, const char* cue) {
        QFile srt(folder + "/cues.srt");
        EXPECT_TRUE(srt.open(QIODevice::WriteOnly));
        srt.write(QByteArray("1\n") + cue + "\nWWWWWWWW\n\n");
        srt.close();
        EXPECT_TRUE(
            RunFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x240:r=25:d=2", "-i", srt.fileName(), "-c:v",
                       "libx264", "-preset", "ultrafast", "-c:s", "srt", folder + "/clip.mkv"}));
        QFile::remove(srt.fileName());
    };
    makeClip(in, "00:00:00,000 --> 00:00:00,200");
    makeClip(elsewhere, "00:00:00,000 --> 00:00:02,000");
    const QString input = in + "/clip.mkv";

    ConversionSetup setup = SetupFor(input.toStdString(), (out + "/clip.mp4").toStdString());
    setup.inputs.front().expected = ExpectedAt(input);
    setup.audio.enabled = false;
    setup.subtitles = SubtitleMode::Drop;
    VideoEffectSetup effects;
    effects.subtitles.path = input.toStdString();
    effects.subtitles.streamIndex = 0;
    setup.inputs.front().videoFilter = CompileVideoEffects(effects, {320, 240}).description;
    TranscodeJob job(setup);
    job.SetInputsOpenedCallback([&] {
        ASSERT_TRUE(QDir().rename(in, in + "-away"));
        ASSERT_TRUE(QFile::link(elsewhere, in));
    });
    const TranscodeResult r = job.Run(nullptr);

    ASSERT_TRUE(r.Succeeded()) << r.errorText;
    const QString output = out + "/clip.mp4";
    EXPECT_GT(BrightestAt(output, 0.1, m_dir.path() + "/early.gray"), 128) << "the taken file's cue is drawn";
    const int late = BrightestAt(output, 1.0, m_dir.path() + "/late.gray");
    EXPECT_GE(late, 0);
    EXPECT_LT(late, 64) << "a cue of the file behind the link is drawn";
    QFile::remove(m_dir.path() + "/early.gray");
    QFile::remove(m_dir.path() + "/late.gray");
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

// When each beep of the sound of `path` starts, in seconds: where the first channel rises above a
// quarter of full scale after at least 0.3 s below it. `path` holds 48 kHz sound.
std::vector<double> BeepStarts(const std::string& path, double seconds)
{
    constexpr int kRate = 48000;
    const std::vector<float> samples = DecodedAudio(path, int(seconds * kRate));
    std::vector<double> starts;
    int quiet = kRate;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) <= 0.25f) {
            ++quiet;
            continue;
        }
        if (quiet >= kRate * 3 / 10)
            starts.push_back(double(i) / kRate);
        quiet = 0;
    }
    return starts;
}

TEST_F(TranscodeTest, SoundAfterDamagedFramesStaysWithItsPictures)
{
    // AAC packets around 10 s that the decoder refuses: the sound after them keeps to its
    // seconds, in a whole file, in kept parts of it and as the second file of a join.
    ASSERT_FALSE(BeepClip().empty());
    const std::string damaged = Out("damaged.mp4");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(BeepClip()), QString::fromStdString(damaged)));
    ASSERT_GE(DamageAudio(damaged, 9.9, 10.03), 5);

    struct Case
    {
        const char* name;
        std::vector<std::vector<KeepInterval>> inputs; // the kept parts of each (none: all of it)
        const char* audioEncoder;
        const char* extension;
        int frameSize; // the encoder's samples per frame
    };
    constexpr int64_t kS = 1000000;
    const Case cases[] = {
        {"whole file", {{}}, "aac", "mp4", 1024},
        {"kept parts", {{{4 * kS, 12 * kS + 6 * kS / 10}, {14 * kS, 20 * kS}}}, "aac", "mp4", 1024},
        {"joined", {{{0, 5 * kS}}, {}}, "aac", "mp4", 1024},
        // An encoder that takes whole frames only: the end of the first file's sound (less than
        // a frame) goes on with the second's.
        {"joined, MP2", {{{0, 5 * kS}}, {}}, "mp2", "mkv", 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSetup setup = SetupFor(damaged, Out(QString(c.name) + "." + c.extension));
        setup.inputs.resize(c.inputs.size(), setup.inputs.front());
        for (size_t i = 0; i < c.inputs.size(); ++i)
            setup.inputs[i].keep = c.inputs[i];
        setup.video.options["preset"] = "ultrafast";
        setup.audio.encoder = c.audioEncoder;
        const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorStep << ": " << r.errorText;
        ASSERT_GE(r.damagedFrames, 2) << "the decoder took the damaged packets: nothing to keep in step";

        // Where each beep should be in the output: its second in the kept parts, after the
        // files before (the one at 10 s is lost).
        std::vector<double> expected;
        double before = 0;
        for (const std::vector<KeepInterval>& keep : c.inputs) {
            const std::vector<KeepInterval> parts =
                keep.empty() ? std::vector<KeepInterval>{{0, 20 * kS}} : keep;
            for (const KeepInterval& part : parts) {
                for (int64_t second = 0; second < 20; ++second)
                    if (second != 10 && second * kS >= part.start && second * kS < part.end)
                        expected.push_back(before + double(second * kS - part.start) / kS);
                before += double(part.end - part.start) / kS;
            }
        }
        const std::vector<double> found = BeepStarts(r.outputPath, expected.back() + 1);
        const double audioFrame = c.frameSize / 48000.0;
        std::string misplaced;
        for (const double want : expected) {
            const auto near = std::min_element(found.begin(), found.end(), [want](double a, double b) {
                return std::abs(a - want) < std::abs(b - want);
            });
            if (near == found.end() || std::abs(*near - want) > audioFrame) {
                char line[96];
                std::snprintf(line, sizeof line, " %.3f s came at %.4f s;", want,
                              near == found.end() ? -1.0 : *near);
                misplaced += line;
            }
        }
        EXPECT_TRUE(misplaced.empty())
            << "beeps off their pictures by more than one audio frame:" << misplaced;
    }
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
