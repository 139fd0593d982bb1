// Conversions by the engine: stop, pause and progress, join, lossless trim and rotate, bitrates,
// preview clips, subtitle extraction and hardware encoders.

#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/HardwareEncoders.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/OutputFile.h"
#include "MediaEngine/Probe.h"
#include "MediaEngine/SubtitleExtract.h"
#include "MediaEngine/TranscodeJob.h"
#include "TranscodeTestFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Velmora::Media;
using namespace Velmora::Test;

namespace {

// ---------------------------------------------------------------------------------------------
// Stop, pause, progress

TEST_F(TranscodeTest, StopInTheMiddleLeavesNothing)
{
    const std::string source = LongClip();
    ASSERT_FALSE(source.empty()) << "could not make the long clip";
    // Taken before the job runs, to show at the end that a stopped conversion left its source
    // untouched.
    const QByteArray before = FileHash(source);
    JobControl control;
    TranscodeJob job(SetupFor(source, Out("stopped.mp4")));
    int reports = 0;
    // Waiting for a percentage above 0 makes the stop arrive after work has begun. It is requested
    // from inside the callback, so Stop must work while the job is reporting.
    job.SetProgressCallback([&](const TranscodeProgress& p) {
        ++reports;
        if (p.percent > 0)
            control.Stop();
    });
    const TranscodeResult r = job.Run(&control);
    // A stop is returned as a result and not thrown: both the status and the error kind name it.
    EXPECT_EQ(r.status, TranscodeResult::Status::Stopped);
    EXPECT_EQ(r.errorKind, MediaErrorKind::Stopped);
    EXPECT_GT(reports, 0);
    // The partial output must be gone too. The source can still be hashed below, so it lies
    // outside this folder.
    EXPECT_TRUE(FolderEntries(m_dir.path()).isEmpty());
    EXPECT_EQ(FileHash(source), before);
}

TEST_F(TranscodeTest, PauseHoldsProgressAndResumeFinishes)
{
    const std::string source = LongClip();
    ASSERT_FALSE(source.empty());
    JobControl control;
    // Guards reports, which the callback fills while this thread reads it.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TranscodeProgress> reports;
    TranscodeJob job(SetupFor(source, Out("paused.mp4")));
    job.SetProgressCallback([&](const TranscodeProgress& p) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(p);
        changed.notify_all();
    });
    TranscodeResult result;
    // Run blocks until the conversion ends, so it needs its own thread for this one to pause it.
    // The result may be read only after join().
    std::thread worker([&] { result = job.Run(&control); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits for real progress, so the pause lands inside the conversion. The predicate is
        // checked under the lock before waiting, so a report that came earlier is not missed.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(Velmora::Test::kGenerousMs),
                                     [&] { return !reports.empty() && reports.back().percent > 0; }));
    }
    control.Pause();
    size_t countAtPause = 0;
    {
        // The worker stops at its next packet and stays there: nothing moves while it is held.
        EXPECT_TRUE(Velmora::Test::WaitFor([&] { return control.HeldWorkers() == 1; }));
        // Counted only once the worker is known to be held; counting right after Pause() could
        // miss a report still on its way.
        std::lock_guard<std::mutex> lock(mutex);
        countAtPause = reports.size();
    }
    // Shows that the job was caught before its end. Reading without the lock relies on the worker
    // still being held.
    EXPECT_LT(reports.back().percent, 100);
    control.Resume();
    worker.join();
    ASSERT_TRUE(result.Succeeded()) << result.errorText;
    // More reports must follow the resume, otherwise the 100 below would say nothing about
    // continuing.
    ASSERT_GT(reports.size(), countAtPause);
    EXPECT_EQ(reports.back().percent, 100);
    // Progress must not run backwards, not even across the pause. A remaining time of 0 is
    // allowed: it stands for "still estimating".
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].percent, reports[i - 1].percent);
        EXPECT_GE(reports[i].remainingSeconds, 0);
    }
    // Exactly the finished file: no temporary one is left beside it.
    EXPECT_EQ(FolderEntries(m_dir.path()).size(), 1);
}

// ---------------------------------------------------------------------------------------------
// Join, lossless trim and rotate, preview

// Runs a join and checks its output: video of `codec` with `packets` packets and audio of about
// `seconds`; `facts` receives what the output holds.
void RunJoin(const ConversionSetup& setup, const char* codec, int packets, double seconds, double tolerance,
             FileFacts& facts)
{
    // A fatal assertion leaves only this helper, not the test that called it. Callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE so that they do not go on with incomplete facts. Such
    // assertions also need a void function, hence the facts go out by reference.
    const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
    ASSERT_TRUE(r.Succeeded()) << r.errorText;
    facts = Inspect(r.outputPath);
    const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codec, codec);
    EXPECT_EQ(v->packets, packets);
    ASSERT_NE(facts.First(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_NEAR(facts.First(AVMEDIA_TYPE_AUDIO)->durationSeconds, seconds, tolerance);
}

TEST_F(TranscodeTest, JoinByCopyAddsDurations)
{
    const std::string a = Fixture("video_tone.mp4");
    const FileToRead clip{a, ExpectedInput::Unchecked()};
    // A clip always matches itself. The Matroska file holds FFV1 and no sound, so its packets
    // cannot follow H.264 and AAC ones in a single output.
    EXPECT_TRUE(CanJoinByCopy({clip, clip}));
    EXPECT_FALSE(CanJoinByCopy({clip, {Fixture("odd_63x47.mkv"), ExpectedInput::Unchecked()}}));
    ConversionSetup setup = SetupFor(a, Out("joined.mp4"));
    // The same clip twice: 25 + 25 pictures make the 50 packets expected below, and 1 s + 1 s the
    // 2.0 s.
    setup.inputs.push_back(setup.inputs[0]);
    setup.video.copy = true;
    setup.audio.copy = true;
    setup.video.encoder = "mpeg4"; // would show if the streams were converted
    FileFacts facts;
    ASSERT_NO_FATAL_FAILURE(RunJoin(setup, "h264", 50, 2.0, 0.1, facts));
    // RunJoin measures only the sound's duration. The video is checked here, since timestamps of
    // the second part that were not shifted would leave it too short.
    EXPECT_NEAR(facts.First(AVMEDIA_TYPE_VIDEO)->durationSeconds, 2.0, 0.1);
}

TEST_F(TranscodeTest, JoinByEncodingAddsDurations)
{
    // 25 pictures from the first clip and 50 from the second give 75 packets and 3.0 s. Both hold
    // H.264 at 64x48, but their sound runs at 44100 and 48000 Hz.
    ConversionSetup setup = SetupFor(Fixture("video_tone.mp4"), Out("joined.mkv"));
    InputSetup second;
    second.path = Fixture("video_2s.mp4");
    second.expected = ExpectedInput::Unchecked();
    setup.inputs.push_back(second);
    setup.video.copy = true; // formats differ: falls back to encoding
    setup.video.encoder = "mpeg4";
    setup.audio.encoder = "libvorbis";
    FileFacts facts;
    // Finding mpeg4 in the output proves the fallback: copied packets would still be h264.
    ASSERT_NO_FATAL_FAILURE(RunJoin(setup, "mpeg4", 75, 3.0, 0.15, facts));
    EXPECT_NEAR(facts.durationSeconds, 3.0, 0.15);
}

TEST_F(TranscodeTest, JoinRefusesFilesWithoutVideo)
{
    ConversionSetup setup = SetupFor(Fixture("video_tone.mp4"), Out("bad.mp4"));
    InputSetup audioOnly;
    audioOnly.path = Fixture("audio_mono.mp3");
    audioOnly.expected = ExpectedInput::Unchecked();
    setup.inputs.push_back(audioOnly);
    const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
    // The refusal comes back in the result, and the check below makes sure that no started output
    // remains.
    EXPECT_EQ(r.errorKind, MediaErrorKind::Unsupported);
    EXPECT_TRUE(FolderEntries(m_dir.path()).isEmpty());
}

TEST_F(TranscodeTest, LosslessTrimCutsAtKeyFramesAndKeepsSync)
{
    // Key frames every 0.4 s: [0.5, 1.5) starts at 0.4 s and ends with the last picture before
    // 1.5 s (and the pictures after it that reordered ones refer to).
    const TranscodeResult r =
        TranscodeJob(LosslessTrimSetup(Fixture("video_2s.mp4"), ExpectedInput::Unchecked(),
                                       {{500000, 1500000}}, Out("trim.mp4")))
            .Run(nullptr);
    ASSERT_TRUE(r.Succeeded()) << r.errorText;
    const FileFacts facts = Inspect(r.outputPath);
    const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
    const StreamFacts* a = facts.First(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(v && a);
    EXPECT_EQ(v->codec, "h264");
    EXPECT_EQ(a->codec, "aac");
    // At 25 pictures per second the cut runs from picture 10 (0.40 s) to picture 37 (1.48 s),
    // which is 28 packets. Up to three more are accepted for the reordered pictures.
    EXPECT_GE(v->packets, 28);
    EXPECT_LE(v->packets, 31);
    // Those at 0.4, 0.8 and 1.2 s. The first packet has to be a key frame, or the start could not
    // be decoded.
    EXPECT_EQ(v->keyPackets, 3);
    // From the key frame at 0.4 s to the requested end at 1.5 s.
    EXPECT_NEAR(v->durationSeconds, 1.1, 0.1);
    // Sound could be cut much closer to 0.5 s. It has to follow the video back to the key frame,
    // or the two would drift apart by 0.1 s.
    EXPECT_NEAR(a->durationSeconds, v->durationSeconds, 0.06);
    EXPECT_NEAR(a->startSeconds, v->startSeconds, 0.06);
}

TEST_F(TranscodeTest, LosslessRotateTurnsTheShownPictureClockwise)
{
    const std::string source = MarkedClip(m_dir.path() + "/upright.mp4");
    ASSERT_FALSE(source.empty());
    // Fixes the starting point: the corners expected below hold only if the mark is top-left to
    // begin with.
    ASSERT_EQ(RedCorner(ShownPicture(source, m_dir.path() + "/source.png")), "top-left");
    struct Case
    {
        int degrees;
        const char* corner;
        int w, h;
    };
    // A clockwise quarter turn takes the top-left corner to the top-right. 90 and 270 degrees swap
    // the sides, 64x48 to 48x64, while 180 keeps them.
    for (const Case& c : {Case{90, "top-right", 48, 64}, Case{180, "bottom-right", 64, 48},
                          Case{270, "bottom-left", 48, 64}}) {
        SCOPED_TRACE(c.degrees);
        const TranscodeResult r =
            TranscodeJob(LosslessRotateSetup(source, ExpectedInput::Unchecked(), c.degrees,
                                             Out(QString("rot%1.mp4").arg(c.degrees))))
                .Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorText;
        const FileFacts output = Inspect(r.outputPath);
        const StreamFacts* v = output.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->codec, "h264");
        EXPECT_EQ(v->packets, 10);
        // The turn is stored as rotation data beside the H.264 packets, so it shows only once a
        // player applies it. That is why the next checks look at the shown picture and not at the
        // stored size.
        EXPECT_TRUE(v->hasRotation);
        const QImage shown = ShownPicture(r.outputPath, m_dir.path() + "/shown.png");
        EXPECT_EQ(shown.size(), QSize(c.w, c.h));
        EXPECT_EQ(RedCorner(shown), c.corner);
    }
}

TEST_F(TranscodeTest, StreamCopiesKeepTheAudioFromItsFirstSample)
{
    // AAC in MP4 starts with an encoder-delay packet before time 0 that decoders skip but need.
    const std::string source = Fixture("video_tone.mp4");
    // The first 4096 samples are four AAC frames of 1024, enough to cover the start, where a lost
    // delay packet would be heard.
    const std::vector<float> reference = DecodedAudio(source, 4096);
    ASSERT_EQ(reference.size(), 4096u);
    ConversionSetup join = SetupFor(source, Out("join.mp4"));
    // Only the beginning is compared, so the second copy of the clip does not matter for the
    // result, only for the path the packets take.
    join.inputs.push_back(join.inputs.front());
    join.video.copy = join.audio.copy = true;
    // An empty list of intervals keeps the whole file. The trim keeps 0.6 s, about 26460 samples
    // at 44100 Hz, well beyond the 4096 compared.
    const std::pair<const char*, ConversionSetup> cases[] = {
        {"copy", LosslessTrimSetup(source, ExpectedInput::Unchecked(), {}, Out("copy.mp4"))},
        {"trim from the start",
         LosslessTrimSetup(source, ExpectedInput::Unchecked(), {{0, 600000}}, Out("trim.mp4"))},
        {"join", join},
    };
    for (const auto& [name, setup] : cases) {
        SCOPED_TRACE(name);
        const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorText;
        const std::vector<float> out = DecodedAudio(r.outputPath, 4096);
        // Checked first because the loop indexes both lists together.
        ASSERT_EQ(out.size(), reference.size());
        float worst = 0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::abs(out[i] - reference[i]));
        // Identical packets decode to identical samples, so the margin covers hardly more than
        // rounding. Each AAC frame overlaps the one before it, so dropping the first packet would
        // change the samples that follow.
        EXPECT_LT(worst, 1e-6f);
    }
}

TEST_F(TranscodeTest, ConstantBitrateIsATargetNotPadding)
{
    // A small, simple picture needs far fewer bits than a high target: no filler or stuffing
    // makes it up to the rate.
    const std::string source = MakeClip(m_dir.path() + "/small.mp4", 1, "320x240",
                                        {"-c:v", "libx264", "-preset", "ultrafast", "-an"});
    ASSERT_FALSE(source.empty());
    struct Case
    {
        const char* encoder;
        const char* name;
        int64_t bitrate;
    };
    // H.264 and MPEG-2 encoders have different ways of filling up a constant rate, so both are
    // tried.
    for (const Case& c : {Case{"libx264", "cbr.mp4", 40000000}, Case{"mpeg2video", "cbr.mpg", 20000000}}) {
        SCOPED_TRACE(c.encoder);
        ConversionSetup setup = SetupFor(source, Out(c.name));
        // Without sound the file's size speaks for the video alone, apart from the container's own
        // bytes.
        setup.audio.enabled = false;
        setup.video.encoder = c.encoder;
        setup.video.bitrateMode = BitrateMode::Cbr;
        setup.video.bitrate = c.bitrate;
        const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorText;
        const double bits = 8.0 * double(QFileInfo(QString::fromStdString(r.outputPath)).size());
        // The size in bits is set against a rate per second, which relies on a clip of about one
        // second. For libx264 the limit is 20000000 bits, or 2.5 MB; a padded file would come to
        // about twice that.
        EXPECT_LT(bits, 0.5 * double(c.bitrate)) << bits;
    }
}

// x265 takes the decoding times of its first pictures from a delay it learns only at the third
// one: before that the field holds whatever its memory held, and the MP4 writer refuses
// the pair. Freed blocks full of a pattern stand for the heap of a long-running program.
TEST_F(TranscodeTest, HevcOfOneOrTwoPicturesIsWrittenWhateverTheHeapHeld)
{
    // Which freed block the encoder receives is up to the allocator, so several rounds give it
    // more chances to meet a patterned one.
    for (int round = 0; round < 3; ++round) {
        for (const int pictures : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", " << pictures << " pictures");
            {
                // The inner scope matters: the blocks are freed at its end, just before the
                // conversion allocates its own memory.
                std::vector<std::unique_ptr<unsigned char[]>> blocks;
                // Sizes double from 1 KiB to 4 MiB, which makes 13 steps of four blocks. The steps
                // of 24 bytes spread them over neighbouring sizes: 1024, 1048, 1072 and 1096 at
                // first.
                for (size_t size = 1024; size <= size_t(4) << 20; size *= 2)
                    for (int n = 0; n < 4; ++n) {
                        blocks.emplace_back(new unsigned char[size + size_t(n) * 24]);
                        std::memset(blocks.back().get(), 0x5a, size + size_t(n) * 24);
                    }
            }
            ConversionSetup setup =
                SetupFor(Fixture("video_tone.mp4"), Out(QString("short%1.mp4").arg(pictures)));
            // A picture lasts 40000 us: the interval ends at 40000 for one picture and at 80000
            // for two, and its end is not included.
            setup.inputs[0].keep = {KeepInterval{0, pictures * 40000}};
            setup.video.encoder = "libx265";
            setup.video.options["crf"] = "30";
            setup.video.options["preset"] = "ultrafast";
            const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
            ASSERT_TRUE(r.Succeeded()) << r.errorStep << ": " << r.errorText;
            const FileFacts facts = Inspect(r.outputPath);
            const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->packets, pictures);
            // A decoding time taken from stray memory could also shift the start, so success and
            // the packet count alone are not enough.
            EXPECT_NEAR(v->startSeconds, 0, 1e-3);
        }
    }
}

TEST_F(TranscodeTest, Vp8ConstantQualityIsNotHeldToTheEncodersDefaultRate)
{
    // libvpx caps constant quality at 256 kb/s unless given a ceiling: a fine quality must
    // spend clearly more than that cap on a detailed picture.
    const std::string source =
        MakeClip(m_dir.path() + "/detail.mp4", 1, "320x240", {"-c:v", "libx264", "-crf", "10", "-an"});
    ASSERT_FALSE(source.empty());
    ConversionSetup setup = SetupFor(source, Out("fine.webm"));
    // The size is used as a measure of the video's bits, so no sound may add to it.
    setup.audio.enabled = false;
    setup.video.encoder = "libvpx";
    setup.video.options["crf"] = "4";
    const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
    ASSERT_TRUE(r.Succeeded()) << r.errorText;
    const double bits = 8.0 * double(QFileInfo(QString::fromStdString(r.outputPath)).size());
    // Twice the cap, 512000 bits for a clip of about one second, leaves room for container bytes
    // and for an encoder that overshoots its rate a little.
    EXPECT_GT(bits, 2 * 256000.0) << bits;
}

TEST_F(TranscodeTest, PreviewClipNarrowsTheCut)
{
    struct Case
    {
        std::vector<KeepInterval> keep;
        int64_t start, duration;
        std::vector<KeepInterval> expected;
    };
    // Start and duration count along the kept parts laid end to end, not along the source. In the
    // last case 0.5 s into the result is 1.5 s in the source. The first part supplies 0.5 s up to
    // 2.0 s, and the other 0.5 s comes from the next part, 5.0 to 5.5 s. An empty list means the
    // whole source is kept.
    const Case cases[] = {
        {{}, 0, 30000000, {{0, 30000000}}},
        {{}, 5000000, 1000000, {{5000000, 6000000}}},
        {{{1000000, 2000000}, {5000000, 9000000}}, 500000, 1000000, {{1500000, 2000000}, {5000000, 5500000}}},
    };
    for (const Case& c : cases) {
        // These setups are only computed and not run, so no files of these names are needed.
        ConversionSetup item = SetupFor("in.mp4", "out.mp4");
        item.inputs[0].keep = c.keep;
        const ConversionSetup clip = PreviewClipSetup(item, c.start, c.duration);
        ASSERT_EQ(clip.inputs[0].keep.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(clip.inputs[0].keep[i].start, c.expected[i].start);
            EXPECT_EQ(clip.inputs[0].keep[i].end, c.expected[i].end);
        }
    }
    // Ran for real: a 1 s preview from 0.5 s of a 2 s file.
    const TranscodeResult r =
        TranscodeJob(PreviewClipSetup(SetupFor(Fixture("video_2s.mp4"), Out("prev.mp4")), 500000, 1000000))
            .Run(nullptr);
    ASSERT_TRUE(r.Succeeded()) << r.errorText;
    const FileFacts facts = Inspect(r.outputPath);
    ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
    // One second at 25 pictures per second: the interval was applied by the conversion and not
    // just entered in the setup.
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->packets, 25);
    EXPECT_NEAR(facts.durationSeconds, 1.0, 0.1);
}

// ---------------------------------------------------------------------------------------------
// Subtitles, hardware

TEST_F(TranscodeTest, ExtractSubtitlesToTextFormats)
{
    const std::string source = Fixture("two_audio_subs.mkv");
    struct Case
    {
        SubtitleFormat format;
        const char* name;
        const char* marker;
    };
    const Case cases[] = {
        {SubtitleFormat::Srt, "subs.srt", "00:00:00,123 --> 00:00:00,523"}, // track starts late
        {SubtitleFormat::Ass, "subs.ass", "Dialogue:"},
        {SubtitleFormat::Ssa, "subs.ssa", "Dialogue:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TranscodeProgress> reports;
        // Stream 3 follows the two audio streams, 1 and 2, in this file: the number is the index
        // within the whole file, not among its subtitles.
        const TranscodeResult r =
            ExtractSubtitles(source, ExpectedInput::Unchecked(), 3, Out(c.name), c.format, false, nullptr,
                             [&](const TranscodeProgress& p) { reports.push_back(p); });
        ASSERT_TRUE(r.Succeeded()) << r.errorText;
        QFile f(QString::fromStdString(r.outputPath));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains(c.marker)) << text.toStdString();
        EXPECT_TRUE(text.contains("Hello subtitles"));
        EXPECT_TRUE(text.contains("Second cue"));
        // Fatal, since back() on an empty list is undefined.
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().percent, 100);
    }
    // Not a subtitle stream, or no such stream: refused, nothing written.
    TranscodeResult r =
        ExtractSubtitles(source, ExpectedInput::Unchecked(), 0, Out("video.srt"), SubtitleFormat::Srt);
    // Stream 0 exists but holds no subtitles, while the file's four streams end at 3, so 9 names
    // nothing. The two cases report different kinds.
    EXPECT_EQ(r.errorKind, MediaErrorKind::Unsupported);
    r = ExtractSubtitles(source, ExpectedInput::Unchecked(), 9, Out("none.srt"), SubtitleFormat::Srt);
    EXPECT_EQ(r.errorKind, MediaErrorKind::CannotOpen);
    // One file for each of the three formats above; the two refused calls added none.
    EXPECT_EQ(FolderEntries(m_dir.path()).size(), 3);
}

// The start of the first cue that shows text in the first subtitle stream of `path`, in seconds
// (-1: none).
double FirstCueSeconds(const std::string& path)
{
    // Null makes FFmpeg allocate the context itself, and it also frees it when opening fails. The
    // owning pointer therefore takes over only after success.
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    InputPtr ctx(raw);
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0)
        return -1;
    const int index = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (index < 0)
        return -1;
    const AVStream* stream = ctx->streams[index];
    // An unknown codec gives a null decoder here, which does not crash: opening the context below
    // then fails and the function returns -1.
    CodecPtr decoder(avcodec_alloc_context3(avcodec_find_decoder(stream->codecpar->codec_id)));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return -1;
    // FFmpeg needs the time base to convert a packet's time to microseconds for sub.pts. Without
    // it that field stays unset and no cue would be counted.
    decoder->pkt_timebase = stream->time_base;
    if (avcodec_open2(decoder.get(), decoder->codec, nullptr) < 0)
        return -1;
    PacketPtr pkt(av_packet_alloc());
    double first = -1;
    // Ends at the first cue found, so later packets are not read.
    while (first < 0 && av_read_frame(ctx.get(), pkt.get()) >= 0) {
        AVSubtitle sub{};
        int got = 0;
        if (pkt->stream_index == index && avcodec_decode_subtitle2(decoder.get(), &sub, &got, pkt.get()) >= 0
            && got) {
            // Events without any rectangle show nothing and are skipped; MP4 text tracks use such
            // empty samples to fill gaps. The packet's time is in microseconds and the display
            // offset in milliseconds, hence the factor of 1000: 1021000 + 0 gives 1.021 s.
            if (sub.num_rects > 0 && sub.pts != AV_NOPTS_VALUE)
                first = double(sub.pts + int64_t(sub.start_display_time) * 1000) / 1e6;
            // Releases what the decoder allocated for this cue, including one that was skipped; it
            // is due only when a cue was delivered.
            avsubtitle_free(&sub);
        }
        // The packet is reused by the next read, so its data has to be released in every round,
        // also for other streams.
        av_packet_unref(pkt.get());
    }
    return first;
}

TEST_F(TranscodeTest, CuesStartWithTheirPicturesWhenTheyMove)
{
    // A Matroska source whose pictures (25 per second) start 21 ms into the file, after its
    // sound, with a cue that starts with the 26th picture: 1 s after the first.
    const QString video = QString::fromStdString(Out("late.mkv"));
    const QString sound = QString::fromStdString(Out("sound.mka"));
    const QString cues = QString::fromStdString(Out("cue.srt"));
    const QString source = QString::fromStdString(Out("late-start.mkv"));
    {
        // The scope closes the file, and with that flushes it, before ffmpeg reads it.
        QFile srt(cues);
        ASSERT_TRUE(srt.open(QIODevice::WriteOnly));
        // The 26th picture comes 25 x 40 ms = 1 s after the first, and the first is at 21 ms.
        srt.write("1\n00:00:01,021 --> 00:00:02,021\nWith the 26th picture\n\n");
    }
    ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=3", "-c:v", "libx264", "-preset",
                           "ultrafast", "-bf", "0", video}));
    ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "sine=d=3", "-c:a", "aac", sound}));
    // -itsoffset applies only to the input that follows it: the pictures move by 21 ms while sound
    // and cue keep their times. The order of the -map options makes the sound stream 1 and the cue
    // stream 2, as selected below.
    ASSERT_TRUE(RunFfmpeg({"-itsoffset", "0.021", "-i", video, "-i", sound, "-i", cues, "-map", "0:v", "-map",
                           "1:a", "-map", "2:s", "-c", "copy", source}));
    const FileFacts in = Inspect(source.toStdString());
    ASSERT_NE(in.First(AVMEDIA_TYPE_VIDEO), nullptr);
    const double sourceFirstPicture = in.First(AVMEDIA_TYPE_VIDEO)->startSeconds;
    // Fatal checks of the source itself: if ffmpeg placed the pictures or the cue elsewhere, the
    // results below would prove nothing.
    ASSERT_NEAR(sourceFirstPicture, 0.021, 0.0005);
    ASSERT_NEAR(FirstCueSeconds(source.toStdString()) - sourceFirstPicture, 1.0, 0.0005);

    // The pictures re-encoded at their rate land on its slots (the first at 40 ms): into MP4 the
    // cue is recoded to mov_text, into Matroska the SubRip cue is copied.
    for (const char* name : {"cue.mp4", "cue.mkv"}) {
        SCOPED_TRACE(name);
        ConversionSetup setup = SetupFor(source.toStdString(), Out(name));
        // Streams are chosen by their index in the file, as in the -map order above.
        setup.inputs[0].audioStreams = {1};
        setup.inputs[0].subtitleStreams = {2};
        const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorText;
        const FileFacts out = Inspect(r.outputPath);
        ASSERT_NE(out.First(AVMEDIA_TYPE_VIDEO), nullptr);
        // The first picture moves from 21 to 40 ms, so the cue must move by the same 19 ms, from
        // 1.021 to 1.040 s. Left where it was, it would come only 0.981 s after the picture.
        const double firstPicture = out.First(AVMEDIA_TYPE_VIDEO)->startSeconds;
        // The cue starts with the same picture as in the source, wherever the pictures landed.
        EXPECT_NEAR(FirstCueSeconds(r.outputPath) - firstPicture, 1.0, 0.0015)
            << "first picture at " << firstPicture << " s";
    }
}

// A machine as the test describes it: encoders built, device APIs that work, sessions that open.
struct FakeHardware : HardwareProbe
{
    std::set<std::string> built, devices, sessions;
    // Counts the requests for each API, so a test can tell a kept answer from a repeated question.
    std::map<std::string, int> deviceAsks;
    bool IsBuilt(const std::string& encoder) override { return built.count(encoder) > 0; }
    bool CreateDevice(const std::string& api, std::string& why) override
    {
        ++deviceAsks[api];
        // An empty reason means success, and the return value is derived from it, so the two
        // cannot contradict each other.
        why = devices.count(api) ? "" : "no " + api + " device";
        return why.empty();
    }
    bool OpenSession(const std::string& encoder, std::string& why) override
    {
        why = sessions.count(encoder) ? "" : "no session";
        return why.empty();
    }
};

TEST(HardwareEncoders, DevicesAndSessionsDecideAndAnswersAreKept)
{
    // The test keeps its own share of the fake, to read the counters after handing it over.
    auto fake = std::make_shared<FakeHardware>();
    fake->built = {"h264_nvenc", "hevc_nvenc", "h264_qsv", "h264_vaapi", "hevc_vaapi"};
    fake->devices = {"cuda", "vaapi"};
    fake->sessions = {"h264_nvenc", "h264_qsv", "h264_vaapi", "hevc_vaapi"};
    SetHardwareProbe(fake);
    struct Case
    {
        const char* encoder;
        bool available;
    };
    // An encoder counts only when it is built, its device works and its session opens. hevc_nvenc
    // lacks the session, h264_qsv the device, while hevc_qsv and h264_amf are not built at all.
    for (const Case& c : {Case{"h264_nvenc", true}, Case{"hevc_nvenc", false},
                          Case{"h264_qsv", false}, // no Quick Sync device
                          Case{"hevc_qsv", false}, Case{"h264_vaapi", true}, Case{"hevc_vaapi", true},
                          Case{"h264_amf", false}}) {
        SCOPED_TRACE(c.encoder);
        EXPECT_EQ(IsHardwareEncoderAvailable(c.encoder), c.available);
    }
    EXPECT_TRUE(IsHardwareFamilyAvailable(HardwareFamily::Nvidia));
    // Intel counts as available although Quick Sync failed above; the VA-API encoders work on this
    // machine.
    EXPECT_TRUE(IsHardwareFamilyAvailable(HardwareFamily::Intel));
    EXPECT_FALSE(IsHardwareFamilyAvailable(HardwareFamily::Amd));
    // Conversions feed pictures from memory: VA-API (which needs uploads) is not chosen.
    ASSERT_NE(ConversionHardwareEncoder("h264"), nullptr);
    EXPECT_EQ(ConversionHardwareEncoder("h264")->encoder, "h264_nvenc");
    // The only HEVC encoder that works here is the VA-API one, which conversions do not use, so
    // there is no answer.
    EXPECT_EQ(ConversionHardwareEncoder("hevc"), nullptr);
    // Each device API was asked once, however often the answers were read.
    EXPECT_EQ(fake->deviceAsks["cuda"], 1);
    // Both the h264 and the hevc encoder use this device, so asking per encoder would count 2. An
    // API that was not asked about reads as 0 and fails the check.
    EXPECT_EQ(fake->deviceAsks["vaapi"], 1);

    // This machine's own answer: the encoders that exist say why they cannot work here.
    SetHardwareProbe(nullptr);
    // Which encoders work depends on the machine running the test, so only the rule that holds
    // everywhere is checked: whatever is unavailable gives a reason.
    for (const HardwareEncoderInfo& info : HardwareEncoders()) {
        SCOPED_TRACE(info.encoder);
        if (!info.available) {
            EXPECT_FALSE(info.reason.empty());
        }
    }
}

TEST_F(TranscodeTest, UnusableHardwareEncoderFallsBackToSoftware)
{
    // Agrees to everything, whatever the machine can do, so the conversion goes on to try the
    // hardware encoder and has to cope if opening it fails.
    struct NoSession : HardwareProbe
    {
        bool IsBuilt(const std::string&) override { return true; }
        bool CreateDevice(const std::string&, std::string&) override { return true; }
        bool OpenSession(const std::string&, std::string&) override { return true; }
    };
    // Found working by the probe, or not found at all: either way the software encoder writes.
    for (const bool claimed : {true, false}) {
        SCOPED_TRACE(claimed);
        // Null goes back to the real probe, which answers for the machine that runs the test.
        SetHardwareProbe(claimed ? std::make_shared<NoSession>() : nullptr);
        ConversionSetup setup = SetupFor(Fixture("video_tone.mp4"), Out(claimed ? "a.mp4" : "b.mp4"));
        setup.video.encoder = "hevc_qsv";
        // Produces the same codec as the hardware encoder, so the output keeps its format after a
        // fallback.
        setup.video.fallbackEncoder = "libx265";
        setup.video.options["crf"] = "28";
        const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorText;
        const FileFacts outFacts = Inspect(r.outputPath);
        const StreamFacts* v = outFacts.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr);
        // The check names the codec and not the encoder, so the test also passes on a machine
        // where Quick Sync really works.
        EXPECT_EQ(v->codec, "hevc");
        EXPECT_EQ(v->packets, 25);
    }
    // The probe is shared by the whole program, so the fake must not stay in place for later
    // tests.
    SetHardwareProbe(nullptr);
}

} // namespace
