// Conversions by the engine: formats and their probed outputs, sizes, rates, rotation and pixel
// shape, effects and the measuring pass; output safety.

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
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Velmora::Media;
using namespace Velmora::Test;

namespace {

// ---------------------------------------------------------------------------------------------
// Formats

struct FormatCase
{
    // Becomes the last part of the test's name through the lambda at the instantiation, so it has
    // to be unique in the table and made of letters, digits or underscores, which is what
    // GoogleTest accepts.
    const char* name;
    const char* input;
    const char* output;
    const char* videoEncoder; // nullptr: no video in the output
    const char* audioEncoder; // nullptr: no audio
    // Compared as a prefix because FFmpeg names some demuxers by a list: "mov" has to match
    // "mov,mp4,m4a,3gp,3g2,mj2" and "matroska" has to match "matroska,webm".
    const char* format;       // demuxer name of the result (prefix)
    // The codec expected in the result, kept apart from the encoder asked for. nullptr demands
    // that the output has no such stream, even where an encoder was set, as in the videoToMp3 row.
    const char* videoCodec;
    const char* audioCodec;
    // Read only when videoCodec is set, so the audio rows leave both at 0.
    int width, height; // expected picture size
    int channels;      // expected audio channels (0: not checked)
    OutputKind kind;
    // Compared with the packets of the output video, for Media rows with a video codec only. The
    // default fits the fixtures of 25 pictures; the vfr row overrides it with 12.
    int pictures = 25; // pictures in the source
};

class TranscodeFormats : public TranscodeTest, public ::testing::WithParamInterface<FormatCase>
{};

// Runs one row of kFormats through a whole job and then reads the finished file back, so the
// expectations rest on what was written and not on what the job says about itself.
TEST_P(TranscodeFormats, ConvertsAndProbes)
{
    const FormatCase& c = GetParam();
    ConversionSetup setup = SetupFor(Fixture(c.input), Out(c.output));
    setup.output.kind = c.kind;
    // A null encoder switches the stream off altogether. Otherwise the source's video or audio
    // would be converted with whatever encoder SetupFor leaves in the setup.
    setup.video.enabled = c.videoEncoder != nullptr;
    if (c.videoEncoder)
        setup.video.encoder = c.videoEncoder;
    setup.audio.enabled = c.audioEncoder != nullptr;
    if (c.audioEncoder)
        setup.audio.encoder = c.audioEncoder;
    setup.video.quality = 3;

    // Taken before the run and compared at the end: a conversion must leave its source byte for
    // byte as it was.
    const QByteArray sourceHash = FileHash(setup.inputs[0].path);
    std::vector<TranscodeProgress> reports;
    TranscodeJob job(setup);
    job.SetProgressCallback([&](const TranscodeProgress& p) { reports.push_back(p); });
    const TranscodeResult result = job.Run(nullptr);
    ASSERT_TRUE(result.Succeeded()) << result.errorText;
    EXPECT_EQ(result.outputPath, setup.output.path);
    ASSERT_FALSE(reports.empty());
    // The last report has to say 100 even for the one-picture outputs, so a progress display never
    // stays short of the end after a success.
    EXPECT_EQ(reports.back().percent, 100);

    const FileFacts facts = Inspect(result.outputPath);
    ASSERT_TRUE(facts.opened);
    // rfind with start position 0 can match at the beginning only, which makes it a "starts with"
    // test. It returns 0 on a match and npos otherwise.
    EXPECT_EQ(facts.format.rfind(c.format, 0), 0u) << facts.format;
    if (c.videoCodec) {
        const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->codec, c.videoCodec);
        EXPECT_EQ(v->width, c.width);
        EXPECT_EQ(v->height, c.height);
    } else {
        EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
    }
    if (c.audioCodec) {
        const StreamFacts* a = facts.First(AVMEDIA_TYPE_AUDIO);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->codec, c.audioCodec);
        if (c.channels) {
            EXPECT_EQ(a->channels, c.channels);
        }
        // Lossy audio codecs work in fixed frames and may add priming or padding samples, so the
        // one second of sound is checked to a tenth and not exactly.
        EXPECT_NEAR(a->durationSeconds, 1.0, 0.1);
    } else {
        EXPECT_EQ(facts.First(AVMEDIA_TYPE_AUDIO), nullptr);
    }
    // Image rows hold a single picture and GIF rows are left out too, so the count of source
    // pictures is compared for ordinary media alone.
    if (c.kind == OutputKind::Media && c.videoCodec) {
        // All three stages drained: every picture arrives.
        EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->packets, c.pictures);
    }
    EXPECT_EQ(FileHash(setup.inputs[0].path), sourceHash);
    // The fixture's folder starts empty and the sources lie elsewhere, so the single entry is the
    // output itself.
    EXPECT_EQ(FolderEntries(m_dir.path()).size(), 1); // no temporary file left
}

// Rows that test more than a plain conversion: "odd" expects 63x47 to come out as 62x46, since
// 4:2:0 needs even sides; "vfr" expects 12 pictures, so none are repeated or dropped to even out
// the rate; "videoToMp3" asks for a video encoder although the result must be sound alone;
// "flac51" keeps all 6 channels.
const FormatCase kFormats[] = {
    {"mp4", "video_tone.mp4", "out.mp4", "libx264", "aac", "mov", "h264", "aac", 64, 48, 1,
     OutputKind::Media},
    {"mkv", "video_tone.mp4", "out.mkv", "libx264", "libopus", "matroska", "h264", "opus", 64, 48, 1,
     OutputKind::Media},
    {"webm", "video_tone.mp4", "out.webm", "libvpx-vp9", "libopus", "matroska", "vp9", "opus", 64, 48, 1,
     OutputKind::Media},
    {"avi", "video_tone.mp4", "out.avi", "mpeg4", "libmp3lame", "avi", "mpeg4", "mp3", 64, 48, 1,
     OutputKind::Media},
    {"odd", "odd_63x47.mkv", "odd.mp4", "libx264", nullptr, "mov", "h264", nullptr, 62, 46, 0,
     OutputKind::Media},
    {"vfr", "vfr.mkv", "vfr.mp4", "libx264", nullptr, "mov", "h264", nullptr, 64, 48, 0, OutputKind::Media,
     12},
    {"mp3", "audio_stereo.wav", "out.mp3", nullptr, "libmp3lame", "mp3", nullptr, "mp3", 0, 0, 2,
     OutputKind::Media},
    {"flac51", "audio_51.ac3", "out.flac", nullptr, "flac", "flac", nullptr, "flac", 0, 0, 6,
     OutputKind::Media},
    {"wav", "audio_mono.mp3", "out.wav", nullptr, "pcm_s16le", "wav", nullptr, "pcm_s16le", 0, 0, 1,
     OutputKind::Media},
    {"videoToMp3", "video_tone.mp4", "tone.mp3", "libx264", "libmp3lame", "mp3", nullptr, "mp3", 0, 0, 1,
     OutputKind::Media},
    {"png", "video_tone.mp4", "frame.png", "png", nullptr, "png", "png", nullptr, 64, 48, 0,
     OutputKind::Image},
    {"jpg", "video_tone.mp4", "frame.jpg", "mjpeg", nullptr, "", "mjpeg", nullptr, 64, 48, 0,
     OutputKind::Image},
    {"gif", "video_tone.mp4", "anim.gif", "gif", nullptr, "gif", "gif", nullptr, 64, 48, 0,
     OutputKind::AnimatedGif},
};

INSTANTIATE_TEST_SUITE_P(Formats, TranscodeFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscodeTest, SizeRateLayoutAndStreamChoice)
{
    // Two audio streams and a SubRip track into mp4: both audio tracks, subtitles as mov_text;
    // the requested odd size is rounded to even for 4:2:0; mono becomes 48 kHz stereo.
    ConversionSetup setup = SetupFor(Fixture("two_audio_subs.mkv"), Out("multi.mp4"));
    // These are indexes over all streams of the input, not counts per kind: the audio tracks are 1
    // and 2 and the subtitle track follows as 3.
    setup.inputs[0].audioStreams = {1, 2};
    setup.inputs[0].subtitleStreams = {3};
    setup.video.width = 33;
    setup.video.height = 25;
    // The source lasts about a second, so 10 pictures a second give about 10 packets. The check
    // below allows one more or less.
    setup.video.frameRateNum = 10;
    setup.audio.sampleRate = 48000;
    setup.audio.channelLayout = "stereo";
    const TranscodeResult result = TranscodeJob(setup).Run(nullptr);
    ASSERT_TRUE(result.Succeeded()) << result.errorText;
    const FileFacts facts = Inspect(result.outputPath);
    ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->width, 32);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->height, 24);
    EXPECT_NEAR(facts.First(AVMEDIA_TYPE_VIDEO)->packets, 10, 1);
    ASSERT_EQ(facts.Count(AVMEDIA_TYPE_AUDIO), 2);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_AUDIO)->sampleRate, 48000);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_AUDIO)->channels, 2);
    ASSERT_NE(facts.First(AVMEDIA_TYPE_SUBTITLE), nullptr);
    EXPECT_EQ(facts.First(AVMEDIA_TYPE_SUBTITLE)->codec, "mov_text");
    EXPECT_GE(facts.First(AVMEDIA_TYPE_SUBTITLE)->packets, 2); // MP4 adds blank samples in gaps
}

// Audio tracks keep their titles and languages, whichever way the output container stores the
// title (a tag in Matroska, the handler's name in MP4), re-encoded or copied.
TEST_F(TranscodeTest, AudioTracksKeepTheirTitlesAndLanguages)
{
    // The source is made in the same folder the outputs go to, so no output below may be called
    // titled.mkv.
    const QString source = QString::fromStdString(Out("titled.mkv"));
    ASSERT_TRUE(RunFfmpeg({"-f",
                           "lavfi",
                           "-i",
                           "testsrc2=s=64x48:r=10:d=0.5",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=d=0.5",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=f=880:d=0.5",
                           "-map",
                           "0",
                           "-map",
                           "1",
                           "-map",
                           "2",
                           "-c:v",
                           "libx264",
                           "-preset",
                           "ultrafast",
                           "-c:a",
                           "aac",
                           "-metadata:s:a:0",
                           "language=eng",
                           "-metadata:s:a:0",
                           "title=English",
                           "-metadata:s:a:1",
                           "language=fre",
                           "-metadata:s:a:1",
                           "title=Commentary",
                           source}));
    struct Case
    {
        const char* output;
        bool copyAudio;
    };
    // The cases cover both ways of storing a title and, for MP4, both ways of producing the track:
    // the copied one passes no encoder that could carry the tags along. The doubled extension of
    // the last name keeps it from being the source itself.
    for (const Case& c :
         {Case{"titled.mp4", false}, Case{"titled-copy.mp4", true}, Case{"titled.mkv.mkv", false}}) {
        SCOPED_TRACE(c.output);
        ConversionSetup setup = SetupFor(source.toStdString(), Out(c.output));
        setup.inputs[0].audioStreams = {1, 2};
        setup.audio.copy = c.copyAudio;
        const TranscodeResult result = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(result.Succeeded()) << result.errorText;
        const MediaInfo info = Probe(result.outputPath, ExpectedInput::Unchecked());
        const auto audio = info.StreamsOf(StreamKind::Audio);
        // Has to hold before the elements are indexed. The checks after it also fix the order:
        // tracks come out in the order they were selected, each with its own tags.
        ASSERT_EQ(audio.size(), 2u);
        EXPECT_EQ(audio[0]->title, "English");
        EXPECT_EQ(audio[0]->language, "eng");
        EXPECT_EQ(audio[1]->title, "Commentary");
        EXPECT_EQ(audio[1]->language, "fre");
    }
    // A stock handler name is no title.
    EXPECT_EQ(TrackTitle({{"handler_name", "SoundHandler"}}), "");
    // The key is in capitals here to show that tag names are matched without regard to case.
    EXPECT_EQ(TrackTitle({{"HANDLER_NAME", "Core Media Audio"}}), "");
    // "Director" is not a stock name and could serve as a title by itself, so this shows that a
    // real title tag wins over the handler's name.
    EXPECT_EQ(TrackTitle({{"handler_name", "Director"}, {"TITLE", "Commentary"}}), "Commentary");
}

TEST_F(TranscodeTest, EffectsDescriptionAndCutApply)
{
    ConversionSetup setup = SetupFor(Fixture("video_2s.mp4"), Out("fx.mkv"));
    // The description names its own [in] and [out] pads, while the audio one below has none: both
    // forms must be accepted by the graph.
    setup.inputs[0].videoFilter = "[in]hflip,scale=32:24[out]";
    setup.inputs[0].audioFilter = "volume=0.5";
    // Ranges are in microseconds: 0.2 to 0.7 s and 1.2 to 1.7 s. At 25 pictures a second, one
    // every 0.04 s, each range holds 13 pictures (0.20, 0.24 and so on to 0.68), 26 in all, and
    // the sound adds up to twice 0.5 s.
    setup.inputs[0].keep = {{200000, 700000}, {1200000, 1700000}};
    const TranscodeResult result = TranscodeJob(setup).Run(nullptr);
    ASSERT_TRUE(result.Succeeded()) << result.errorText;
    const FileFacts facts = Inspect(result.outputPath);
    const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 32);
    EXPECT_EQ(v->packets, 26); // pictures at 0.20..0.68 and 1.20..1.68
    ASSERT_NE(facts.First(AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_NEAR(facts.First(AVMEDIA_TYPE_AUDIO)->durationSeconds, 1.0, 0.1);
}

TEST_F(TranscodeTest, RotatedSourcesAreConvertedAsTheyAreShown)
{
    // A phone clip: stored 64x48 with a display rotation, shown 48x64. Fits, sizes and
    // pictures work on the shown picture, and the output needs no rotation of its own.
    const std::string source = MarkedClip(m_dir.path() + "/phone.mp4", {"-metadata:s:v:0", "rotate=90"});
    ASSERT_FALSE(source.empty());
    // The reference for every case. Its size is checked first: if the rotation had not been
    // applied here, the corner comparison further down would be made against the wrong picture.
    const QImage shown = ShownPicture(source, m_dir.path() + "/source.png");
    ASSERT_EQ(shown.size(), QSize(48, 64));
    const std::string corner = RedCorner(shown);
    ASSERT_FALSE(corner.empty());

    struct Case
    {
        const char* name;
        // 0 by 0 asks for no resizing, so those cases keep the shown size of 48x64.
        int boxW, boxH;
        ResizeMode mode;
        OutputKind kind;
        int w, h;
    };
    // The boxes have the shape of the shown picture, so it fits exactly: 48x64 doubled is 96x128
    // and halved is 24x32. Had the stored 64x48 been fitted into 96x128, it would have become
    // 96x72 with bars.
    const Case cases[] = {
        {"same.mp4", 0, 0, ResizeMode::Letterbox, OutputKind::Media, 48, 64},
        // A portrait frame: the picture fills it (no bars of a landscape fit).
        {"vertical.mp4", 96, 128, ResizeMode::Letterbox, OutputKind::Media, 96, 128},
        {"picture.png", 0, 0, ResizeMode::Letterbox, OutputKind::Image, 48, 64},
        {"picture.jpg", 24, 32, ResizeMode::KeepAspect, OutputKind::Image, 24, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSetup setup = SetupFor(source, Out(c.name));
        setup.video.width = c.boxW;
        setup.video.height = c.boxH;
        setup.video.resizeMode = c.mode;
        setup.output.kind = c.kind;
        if (c.kind == OutputKind::Image)
            setup.video.encoder = QString(c.name).endsWith(".png") ? "png" : "mjpeg";
        const TranscodeResult result = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(result.Succeeded()) << result.errorText;
        const FileFacts output = Inspect(result.outputPath);
        const StreamFacts* v = output.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->width, c.w);
        EXPECT_EQ(v->height, c.h);
        // The pixels are already turned. A rotation carried over into the output as well would
        // make players turn the picture a second time.
        EXPECT_FALSE(v->hasRotation) << v->rotation;
        const QImage out = ShownPicture(result.outputPath, m_dir.path() + "/shown.png");
        // The size alone cannot tell a quarter turn to the right from one to the left, or from a
        // mirrored picture. The marked corner can.
        EXPECT_EQ(RedCorner(out), corner);
        // No bars: the left edge halfway down is picture, not black.
        EXPECT_GT(out.pixelColor(1, out.height() / 2).blue(), 150);
    }
}

TEST_F(TranscodeTest, NonSquarePixelsKeepTheShapeWhenFitted)
{
    // 64x48 stored, shown 16:9 (pixels 4:3 wide).
    const std::string source = MarkedClip(m_dir.path() + "/wide.mkv", {"-aspect", "16:9"});
    ASSERT_FALSE(source.empty());
    struct Case
    {
        const char* name;
        int boxW, boxH;
        ResizeMode mode;
        OutputKind kind;
        int w, h;
    };
    // The shown shape is 16:9, so KeepAspect in 128x96 gives 128 by 128 * 9 / 16 = 72, while the
    // other two modes fill their box exactly. For the picture file the shown width is 64 * 4 / 3 =
    // 85.33, which comes out as the even number 84.
    const Case cases[] = {
        {"fit.mp4", 128, 96, ResizeMode::KeepAspect, OutputKind::Media, 128, 72},
        {"frame.mp4", 128, 96, ResizeMode::Letterbox, OutputKind::Media, 128, 96},
        {"fill.mp4", 96, 96, ResizeMode::CropToFill, OutputKind::Media, 96, 96},
        // Picture files: viewers ignore the pixel shape, so the pixels become square.
        {"picture.png", 0, 0, ResizeMode::Letterbox, OutputKind::Image, 84, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionSetup setup = SetupFor(source, Out(c.name));
        setup.video.width = c.boxW;
        setup.video.height = c.boxH;
        setup.video.resizeMode = c.mode;
        setup.output.kind = c.kind;
        if (c.kind == OutputKind::Image)
            setup.video.encoder = "png";
        const TranscodeResult result = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(result.Succeeded()) << result.errorText;
        const FileFacts output = Inspect(result.outputPath);
        const StreamFacts* v = output.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->width, c.w);
        EXPECT_EQ(v->height, c.h);
        // The fitted pictures must have square pixels: if the 4:3 pixel shape stayed on a picture
        // already stretched to its shown form, it would be widened twice.
        if (c.kind == OutputKind::Media) {
            EXPECT_EQ(v->sarNum, v->sarDen) << v->sarNum << ":" << v->sarDen;
        }
        // The mark is measured along the second row and column, where it must touch the corner.
        // Letterboxing to 128x96 puts 12 rows of black above the picture and cropping cuts its
        // sides, so those cases are left out. The picture file uses Letterbox too, but without a
        // box there are no bars.
        if (c.mode == ResizeMode::KeepAspect || c.kind == OutputKind::Image) {
            // The red mark in the corner keeps its shown shape: 16:9 like the whole picture.
            const QImage out = ShownPicture(result.outputPath, m_dir.path() + "/shown.png");
            // A picture that could not be read is null and has no pixels to ask for.
            ASSERT_FALSE(out.isNull());
            // Wide limits instead of pure red, because lossy encoding and the conversion from
            // YCbCr shift the colours a little.
            auto red = [&out](int x, int y) {
                const QColor px = out.pixelColor(x, y);
                return px.red() > 180 && px.blue() < 80;
            };
            int redW = 0, redH = 0;
            // Each red pixel adds 1, as a bool converts to 0 or 1, so the two loops give the width
            // and the height of the mark.
            for (int x = 0; x < out.width(); ++x)
                redW += red(x, 1);
            for (int y = 0; y < out.height(); ++y)
                redH += red(1, y);
            // Guards the division that follows; a missing mark should fail here with a clear
            // message.
            ASSERT_GT(redH, 0);
            // In stored pixels the mark is 4:3, or 1.33, against 1.78 as shown. The tolerance of
            // 0.2 absorbs blurred edges but still tells the two apart.
            EXPECT_NEAR(double(redW) / redH, 16.0 / 9.0, 0.2) << redW << "x" << redH;
        }
    }
}

TEST_F(TranscodeTest, RateChangeKeepsTheLastPicture)
{
    // The graph's stream ends where the last picture ends (its pts plus its duration), so the
    // rate filter still emits a picture for the source's last frame slot.
    struct Case
    {
        int rate;
        int pictures;
    };
    // Two seconds of source at each rate: kept at 25, lowered to 10 and raised to 50. At 50 the
    // last source picture starts at 1.96 s and has to fill slots 98 and 99, which works only if
    // the stream is known to end at 2.00 s; hence the exact counts.
    for (const Case c : {Case{25, 50}, Case{10, 20}, Case{50, 100}}) {
        SCOPED_TRACE(c.rate);
        ConversionSetup setup = SetupFor(Fixture("video_2s.mp4"), Out(QString("rate%1.mkv").arg(c.rate)));
        setup.audio.enabled = false;
        setup.video.frameRateNum = c.rate;
        const TranscodeResult result = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(result.Succeeded()) << result.errorText;
        const FileFacts output = Inspect(result.outputPath);
        const StreamFacts* v = output.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->packets, c.pictures);
    }
}

TEST_F(TranscodeTest, ContainerPixelShapeReachesTheOutput)
{
    // The container says 16:9 while the H.264 stream says square pixels: players take the
    // container's word, and so does the conversion.
    const std::string wide = Out("wide-source.mkv");
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(ffmpeg.isEmpty());
    QProcess p;
    // Copying the stream while setting the aspect changes the container alone. Encoding again
    // would write the new pixel shape into the H.264 stream too, and the two would no longer
    // disagree.
    p.start(ffmpeg,
            {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
             QString::fromStdString(Fixture("video_tone.mp4")), "-c", "copy", "-aspect", "16:9",
             QString::fromStdString(wide)});
    // The exit code means something only once the process has finished, so the wait comes first in
    // the condition.
    ASSERT_TRUE(p.waitForFinished(Velmora::Test::kGenerousMs) && p.exitCode() == 0);
    const FileFacts source = Inspect(wide);
    const StreamFacts* in = source.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(in, nullptr);
    // The ratio 4:3 checked by cross multiplication, which stays in whole numbers: 4 * 3 equals 3
    // * 4. It makes sure the source really has the shape the outputs are compared with.
    ASSERT_EQ(in->sarNum * 3, in->sarDen * 4); // 64x48 shown as 16:9: pixels 4:3

    // VP9 pictures carry no pixel shape: WebM keeps it in the container alone.
    for (const char* name : {"wide.mkv", "wide.mp4", "wide.webm"}) {
        SCOPED_TRACE(name);
        ConversionSetup setup = SetupFor(wide, Out(name));
        // WebM does not take H.264 or AAC, so this output needs encoders of its own.
        if (QString(name).endsWith(".webm")) {
            setup.video.encoder = "libvpx-vp9";
            setup.audio.encoder = "libopus";
        }
        const TranscodeResult result = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(result.Succeeded()) << result.errorText;
        const FileFacts output = Inspect(result.outputPath);
        const StreamFacts* v = output.First(AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->width, 64);
        // Matroska keeps a display size in whole pixels: 85x48 for 64x48 at 4:3.
        EXPECT_NEAR(double(v->sarNum) / v->sarDen, 4.0 / 3.0, 0.01) << v->sarNum << ":" << v->sarDen;
    }
}

// Hash of every packet's data, stream by stream, in file order.
QByteArray PacketsHash(const std::string& path)
{
    // Stays a raw pointer until the open succeeds: avformat_open_input fills it in, and on failure
    // it frees the context itself, leaving nothing to own.
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return {};
    Velmora::Media::InputPtr ctx(raw);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    Velmora::Media::PacketPtr pkt(av_packet_alloc());
    // Any negative result ends the loop, the end of the file as well as a read error.
    while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
        hash.addData(QByteArray::number(pkt->stream_index));
        hash.addData(reinterpret_cast<const char*>(pkt->data), pkt->size);
        // The packet is reused for the next read, so its reference to the data has to be given
        // back each time or the buffers would leak.
        av_packet_unref(pkt.get());
    }
    return hash.result();
}

// Threaded decoding (frame and slice threads, as many as the machine has) gives the same
// pictures as one decoding thread: the same encoder settings write the same packets.
TEST_F(TranscodeTest, ThreadedDecodingGivesTheSamePictures)
{
    const std::string source = LongClip();
    ASSERT_FALSE(source.empty());
    QByteArray hashes[2];
    // 1 is the single-threaded reference, 0 lets the decoder take as many threads as the machine
    // has.
    for (int threads : {1, 0}) {
        ConversionSetup setup = SetupFor(source, Out(QString("threads%1.mkv").arg(threads)));
        setup.threads = threads;
        setup.video.encoder = "mpeg4";
        setup.video.options["threads"] = "1"; // the encoder alike in both runs
        setup.audio.enabled = false;
        const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorText;
        const FileFacts facts = Inspect(r.outputPath);
        ASSERT_NE(facts.First(AVMEDIA_TYPE_VIDEO), nullptr);
        // Both runs must deliver every picture. Equal hashes alone would not show pictures missing
        // from both.
        EXPECT_EQ(facts.First(AVMEDIA_TYPE_VIDEO)->packets, 250);
        // The comparison serves as the index: the run with one thread fills hashes[0] and the
        // threaded run hashes[1].
        hashes[threads == 0] = PacketsHash(r.outputPath);
    }
    // Two unreadable outputs would both hash to an empty array and so compare equal.
    EXPECT_FALSE(hashes[0].isEmpty());
    EXPECT_EQ(hashes[0], hashes[1]);
}

// Stream copy asked by codec name (what probing reported), without opening the file.
TEST(StreamCopyQueries, ByCodecName)
{
    // The same codec can be fine in one container and refused by another: H.264 goes into MP4 but
    // not WebM, and MP4 takes mov_text but not SubRip. Unknown codec names and unknown extensions
    // answer false instead of failing. The output paths need not exist.
    struct Case
    {
        const char* codec;
        const char* container;
        const char* output;
        bool copy;
    } cases[] = {
        {"h264", "mp4", "", true},
        {"aac", "", "/tmp/out.m4a", true},
        {"mov_text", "mp4", "", true},
        {"subrip", "mp4", "", false},
        {"h264", "", "/tmp/out.webm", false},
        {"vp9", "", "/tmp/out.webm", true},
        {"no such codec", "matroska", "", false},
        {"h264", "", "/tmp/out.unknown-extension", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanStreamCopyCodec(c.codec, c.container, c.output), c.copy)
            << c.codec << " into " << c.container << c.output;
}

TEST_F(TranscodeTest, MeasuringPassRunsOverTheKeptPartBeforeTheRealOne)
{
    if (!HasTwoPassStabilizer())
        GTEST_SKIP() << "no two-pass stabiliser in this FFmpeg";
    SKIP_STABILISER_UNDER_SANITIZER();
    const std::string source = LongClip();
    ASSERT_FALSE(source.empty());
    VideoEffectSetup fx;
    fx.stabilize.enabled = true;
    // The link between the passes: the measuring filter writes this file and the real one reads
    // it, so both descriptions have to be compiled from the same setup.
    fx.stabilize.transformsPath = Out("shake.trf");
    ConversionSetup setup = SetupFor(source, Out("steady.mkv"));
    setup.audio.enabled = false;
    // 1 s to 5 s in microseconds: four seconds, 100 pictures at 25 a second, out of a clip of 250.
    // Measuring the whole clip would shift the transforms against the pictures they belong to.
    setup.inputs[0].keep = {{1000000, 5000000}};
    setup.inputs[0].videoMeasureFilter = CompileStabilizeDetect(fx);
    setup.inputs[0].videoFilter = CompileVideoEffects(fx, {320, 240}).description;
    std::vector<int> percents;
    TranscodeJob job(setup);
    job.SetProgressCallback([&](const TranscodeProgress& p) { percents.push_back(p.percent); });
    const TranscodeResult result = job.Run(nullptr);
    ASSERT_TRUE(result.Succeeded()) << result.errorText;

    // The transforms of exactly the kept pictures were measured and used.
    const FileFacts output = Inspect(result.outputPath);
    const StreamFacts* v = output.First(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->packets, 100);
    QFile transforms(QString::fromStdString(fx.stabilize.transformsPath));
    ASSERT_TRUE(transforms.open(QIODevice::ReadOnly));
    // Counts the entries in the text of the transforms file. At least one for each kept picture is
    // needed for the second pass.
    EXPECT_GE(transforms.readAll().count("Frame "), 100);

    // One progress over both passes: rising, reaching 100 once, at the end.
    ASSERT_FALSE(percents.empty());
    // Equal neighbours are allowed; what must not happen is the percentage falling back when the
    // second pass begins.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    // A measuring pass that reported 100 at its own end would show up here as a second 100.
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1);
}

// ---------------------------------------------------------------------------------------------
// Output safety

TEST_F(TranscodeTest, BrokenInputsFailAndLeaveNothing)
{
    struct Case
    {
        const char* file;
        MediaErrorKind kind;
    };
    // A missing file is told apart from one that opens but holds no usable media, since the two
    // call for different messages to the user.
    const Case cases[] = {
        {"does_not_exist.mp4", MediaErrorKind::CannotOpen},
        {"empty.mp4", MediaErrorKind::InvalidData},
        {"text.mp4", MediaErrorKind::InvalidData},
        {"zeroed_header.mp4", MediaErrorKind::InvalidData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string source = Fixture(c.file);
        const QByteArray before = FileHash(source);
        const TranscodeResult r = TranscodeJob(SetupFor(source, Out("broken.mp4"))).Run(nullptr);
        EXPECT_EQ(r.status, TranscodeResult::Status::Failed);
        EXPECT_EQ(r.errorKind, c.kind) << r.errorText;
        EXPECT_FALSE(r.errorText.empty());
        // Checked for the whole folder, not just for the target, so a temporary file left behind
        // is noticed too.
        EXPECT_TRUE(FolderEntries(m_dir.path()).isEmpty())
            << FolderEntries(m_dir.path()).join(",").toStdString();
        EXPECT_EQ(FileHash(source), before);
    }
    // A truncated file converts what it has (or fails); either way nothing partial stays.
    const TranscodeResult t = TranscodeJob(SetupFor(Fixture("truncated.mp4"), Out("trunc.mp4"))).Run(nullptr);
    if (!t.Succeeded()) {
        EXPECT_TRUE(FolderEntries(m_dir.path()).isEmpty());
    }
}

TEST_F(TranscodeTest, ExistingTargetGetsFreeNameOrIsReplaced)
{
    const std::string target = Out("clip.mp4");
    {
        // The inner block closes the file before the job runs, so that its three bytes are on
        // disk.
        QFile f(QString::fromStdString(target));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ConversionSetup setup = SetupFor(Fixture("video_tone.mp4"), target);
    TranscodeResult r = TranscodeJob(setup).Run(nullptr);
    ASSERT_TRUE(r.Succeeded()) << r.errorText;
    EXPECT_EQ(r.outputPath, Out("clip (1).mp4"));
    // Still the three bytes of "old": without overwrite the existing file is left alone.
    EXPECT_EQ(QFile(QString::fromStdString(target)).size(), 3);
    // Converting again to the name the first run chose counts on, not "clip (1) (1).mp4".
    ConversionSetup again = setup;
    again.output.path = r.outputPath;
    // The requested "clip (1).mp4" exists by now, so the number already in the name is raised to
    // 2.
    EXPECT_EQ(TranscodeJob(again).Run(nullptr).outputPath, Out("clip (2).mp4"));

    // The second setup was a copy, so this one still names clip.mp4, which now has to be replaced
    // under its own name.
    setup.output.overwrite = true;
    r = TranscodeJob(setup).Run(nullptr);
    ASSERT_TRUE(r.Succeeded()) << r.errorText;
    EXPECT_EQ(r.outputPath, target);
    // The placeholder text could not be opened as media, so this shows that the contents were
    // really replaced.
    EXPECT_TRUE(Inspect(target).opened);
}

TEST_F(TranscodeTest, OutputsFollowTheUsersUmask)
{
    // A source everybody may read and write: only the umask narrows its outputs.
    const std::string source = Out("everybodys.wav");
    ASSERT_TRUE(
        QFile::copy(QString::fromStdString(Fixture("audio_stereo.wav")), QString::fromStdString(source)));
    // chmod sets the mode exactly, whatever the umask, so the source is 0666 for sure and cannot
    // be what narrows an output.
    ASSERT_EQ(::chmod(source.c_str(), 0666), 0);
    // Setting the umask is the way to learn the old one. It holds for the whole process, so it is
    // put back at the end for the tests that follow.
    const mode_t before = ::umask(022);
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        // The mask goes into the name in decimal (022 gives mask18.wav), so each run has a free
        // target.
        ConversionSetup setup = SetupFor(source, Out(QString("mask%1.wav").arg(mask)));
        setup.audio.encoder = "pcm_s16le";
        const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorText;
        struct stat st
        {};
        ASSERT_EQ(::stat(r.outputPath.c_str(), &st), 0);
        // The lower nine bits are the permissions; the rest of st_mode is the file type. Expected
        // are 0644 for 022, 0600 for 077 and 0664 for 002.
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
    ::umask(before);
}

TEST_F(TranscodeTest, StopBreaksWritesToTheOutput)
{
    // Outputs are opened with the job's interrupt callback: once stopped, a write fails with
    // "exit" instead of going on (or blocking).
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped);
        OutputFile file(Out(stopped ? "stopped.ts" : "running.ts"), {}, false, 0644);
        AVFormatContext* raw = nullptr;
        ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "mpegts", file.TemporaryPath().c_str()), 0);
        OutputPtr out(raw);
        JobControl control;
        // The output is opened before the stop, so that it is the write which gets interrupted and
        // not the opening.
        ASSERT_GE(OpenOutputIo(out.get(), file, &control), 0);
        if (stopped)
            control.Stop();
        // 64 KiB is more than the usual I/O buffer holds, so the write has to reach the file; the
        // flush pushes out what remains.
        const std::vector<uint8_t> bytes(1 << 16, 0x47);
        avio_write(out->pb, bytes.data(), int(bytes.size()));
        avio_flush(out->pb);
        // avio_write returns nothing. A failure is kept in the context's error field, which is
        // therefore read after the flush.
        EXPECT_EQ(out->pb->error, stopped ? AVERROR_EXIT : 0);
    }
}

TEST_F(TranscodeTest, TiffPicturesAreRgb)
{
    // Common viewers show YCbCr TIFFs as garbage.
    ConversionSetup setup = SetupFor(Fixture("video_tone.mp4"), Out("frame.tiff"));
    setup.output.kind = OutputKind::Image;
    setup.video.encoder = "tiff";
    const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
    ASSERT_TRUE(r.Succeeded()) << r.errorText;
    const MediaInfo info = Probe(r.outputPath, ExpectedInput::Unchecked());
    ASSERT_NE(info.MainVideo(), nullptr);
    // The TIFF encoder accepts YCbCr pixel formats as well, so a successful run alone would not
    // show that the picture was converted.
    EXPECT_EQ(info.MainVideo()->pixelFormat, "rgb24");
}

TEST_F(TranscodeTest, TargetEqualToSourceIsRefused)
{
    const std::string source = Out("source.mp4");
    ASSERT_TRUE(QFile::copy(FixturePath("video_tone.mp4"), QString::fromStdString(source)));
    // Three names for one file. The symbolic link is found by resolving the path, but the hard
    // link has a path of its own and can be recognised only by the identity of the file behind it.
    ASSERT_EQ(::symlink(source.c_str(), Out("link.mp4").c_str()), 0);
    ASSERT_EQ(::link(source.c_str(), Out("hard.mp4").c_str()), 0);
    const QByteArray before = FileHash(source);
    for (const char* target : {"source.mp4", "link.mp4", "hard.mp4"}) {
        // Refused in both modes: without overwrite the job must not fall back to a free name
        // either, and with it the source would be replaced by its own conversion.
        for (bool overwrite : {false, true}) {
            SCOPED_TRACE(std::string(target) + (overwrite ? " overwrite" : ""));
            ConversionSetup setup = SetupFor(source, Out(target));
            setup.output.overwrite = overwrite;
            const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
            EXPECT_EQ(r.status, TranscodeResult::Status::Failed);
            EXPECT_EQ(r.errorKind, MediaErrorKind::CannotWrite);
        }
    }
    EXPECT_EQ(FileHash(source), before);
    // The source and its two links, with no temporary file and no output under another name.
    EXPECT_EQ(FolderEntries(m_dir.path()).size(), 3);
}

TEST_F(TranscodeTest, UnwritableFolderIsCannotWrite)
{
    const QString folder = m_dir.path() + "/locked";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Without the write permission the folder can be entered and listed, but no file can be
    // created in it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The superuser may write in spite of the mode, and then the failure under test cannot happen.
    if (::access(folder.toLocal8Bit().constData(), W_OK) == 0)
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    const TranscodeResult r =
        TranscodeJob(SetupFor(Fixture("video_tone.mp4"), (folder + "/x.mp4").toStdString())).Run(nullptr);
    EXPECT_EQ(r.errorKind, MediaErrorKind::CannotWrite) << r.errorText;
    // Given back so that the temporary directory can be removed with everything in it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(TranscodeTest, KilledRunsLeaveNoTemporaryOutputForTheNextStart)
{
    const QString ledger = m_dir.path() + "/ledger";
    const QString outputs = m_dir.path() + "/outputs";
    ASSERT_TRUE(QDir().mkpath(outputs));
    // A run killed while it writes: its temporary output stays, noted in the ledger.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetTemporaryFileLedger(ledger.toStdString());
        // Constructing the object is enough to create the temporary output and its note. SIGKILL
        // cannot be caught and runs no destructor, so both stay behind as after a real crash.
        OutputFile file((outputs + "/clip.mp4").toStdString(), {}, false, 0644);
        ::kill(::getpid(), SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    // Waiting also reaps the child, so its process is really gone when the leftovers are looked
    // for.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells death by the signal from an ordinary exit, which would mean the kill had not worked.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(FolderEntries(outputs).size(), 1);
    EXPECT_TRUE(FolderEntries(outputs).front().startsWith(".clip.mp4.part-"));

    // This run's own file in progress is kept; so is a file a note names but that is not a
    // temporary output.
    SetTemporaryFileLedger(ledger.toStdString());
    // Held by pointer so that it can be destroyed in the middle of the test, after the clean-up
    // has had its chance to take it.
    auto own = std::make_unique<OutputFile>((outputs + "/own.mp4").toStdString(), std::vector<std::string>{},
                                            false, 0644);
    QFile keep(outputs + "/keep.mp4");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    // A note pointing at an ordinary file: the clean-up must not delete whatever a note happens to
    // name.
    QFile forged(ledger + "/1-1-1.part");
    ASSERT_TRUE(forged.open(QIODevice::WriteOnly));
    forged.write((outputs + "/keep.mp4").toUtf8());
    forged.close();
    // The notes of the killed run, of this run's own file and the forged one.
    EXPECT_EQ(FolderEntries(ledger).size(), 3);

    // Counts deleted outputs, not notes: just the killed run's file. The forged note goes as well,
    // as the ledger's size shows below, but adds nothing to the count.
    EXPECT_EQ(RemoveLeftoverTemporaryFiles(ledger.toStdString()), 1);
    QStringList left = FolderEntries(outputs);
    // What stays is keep.mp4 and the temporary file of this run's own output.
    EXPECT_EQ(left.size(), 2) << left.join(", ").toStdString();
    EXPECT_TRUE(left.contains("keep.mp4"));
    EXPECT_EQ(FolderEntries(ledger).size(), 1); // the note of this run's own file
    own.reset();
    // An output that is dropped without being finished takes its temporary file and its note with
    // it.
    EXPECT_TRUE(FolderEntries(ledger).isEmpty());
    EXPECT_EQ(FolderEntries(outputs), QStringList{"keep.mp4"});
    // The ledger is a setting of the whole process and its folder disappears with this test, so
    // later tests must not inherit it.
    SetTemporaryFileLedger({});
}

} // namespace
