// The effect compiler and the filter graph, checked against the ffmpeg command line running the
// very same description over the same fixture: every frame must match bit for bit.

#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/EffectRender.h"
#include "MediaEngine/FilterGraph.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/Owners.h"
#include "Support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

using namespace Velmora::Media;

namespace {

// Frames are compared in the encoders' usual format.
RenderedVideo Render(const std::string& input, const CompiledEffects& fx)
{
    // This format must stay the same as -pix_fmt in CliFrameMd5, or no checksum could match.
    return RenderVideoEffects(input, ExpectedInput::Unchecked(), fx, "yuv420p");
}

std::string Fixture(const char* name)
{
    return Velmora::Test::FixturePath(name).toStdString();
}

// Failures are reported with EXPECT, so the caller still goes on with whatever output there was.
// Standard error is kept apart from the returned bytes and shown only when the exit code is not 0.
QByteArray RunFfmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-hide_banner", "-nostdin", "-v", "error"} + args);
    EXPECT_TRUE(p.waitForFinished(Velmora::Test::kGenerousMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// The description as the command line takes it: our source, picture and sink labels become
// the command line's inputs and output.
QString CliGraph(const CompiledEffects& fx, int firstPicture)
{
    // A description without [in] is a plain chain and gets both labels added. One with [in] must
    // already name [out] itself, because -map asks for it. Still i becomes input firstPicture + i:
    // with firstPicture 1, two stills turn into [1:v] and [2:v].
    QString d = QString::fromStdString(fx.description);
    if (!d.contains("[in]"))
        return "[0:v]" + d + "[out]";
    d.replace("[in]", "[0:v]");
    for (size_t i = 0; i < fx.stills.size(); ++i)
        d.replace(QString::fromStdString("[" + fx.stills[i].label + "]"),
                  QString("[%1:v]").arg(firstPicture + int(i)));
    return d;
}

// Returns one checksum per frame, in output order. picturePaths must list the files in the order
// of fx.stills, since a still is matched to its input by position alone.
std::vector<std::string> CliFrameMd5(const std::string& input, const CompiledEffects& fx,
                                     const QStringList& picturePaths = {})
{
    QStringList args{"-i", QString::fromStdString(input)};
    for (const QString& p : picturePaths)
        args << "-i" << p;
    // Input 0 is the video, so pictures start at 1. Passthrough stops ffmpeg from repeating or
    // dropping frames to even out the rate, which would change the list after a cut. The scaler
    // flags and pixel format are fixed so that conversions outside the description do not depend
    // on defaults.
    args << "-filter_complex" << CliGraph(fx, 1) << "-map"
         << "[out]"
         << "-fps_mode"
         << "passthrough"
         << "-sws_flags"
         << "bicubic"
         << "-pix_fmt"
         << "yuv420p"
         << "-f"
         << "framemd5"
         << "-";
    std::vector<std::string> sums;
    for (const QByteArray& line : RunFfmpeg(args).split('\n')) {
        // framemd5 writes header lines starting with '#'. In the others the checksum is the last
        // comma-separated field.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        sums.push_back(line.split(',').last().trimmed().toStdString());
    }
    return sums;
}

// Raw s16le has no header, so the hash covers the samples and nothing else. A sampleRate of 0 adds
// no -ar and leaves the rate to the description.
std::string CliAudioMd5(const std::string& input, const std::string& description, int sampleRate = 0)
{
    QStringList args{
        "-i", QString::fromStdString(input), "-af", QString::fromStdString(description), "-c:a", "pcm_s16le"};
    if (sampleRate > 0)
        args << "-ar" << QString::number(sampleRate);
    args << "-f"
         << "s16le"
         << "-";
    return QCryptographicHash::hash(RunFfmpeg(args), QCryptographicHash::Md5).toHex().toStdString();
}

QString MakeWatermark()
{
    const QString path = QDir(Velmora::Test::RunFolder()).filePath("mark.png");
    // The picture is drawn once per run folder and reused by later callers.
    if (!QFile::exists(path)) {
        QImage img(16, 12, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is cleared before drawing. The rectangle then
        // leaves a clear border of 2 pixels on each side (2 + 12 + 2 = 16 and 2 + 8 + 2 = 12), and
        // its alpha of 180 makes the blending count too.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.fillRect(2, 2, 12, 8, QColor(255, 0, 0, 180));
        p.end();
        EXPECT_TRUE(img.save(path));
    }
    return path;
}

struct VideoCase
{
    const char* name;
    VideoEffectSetup setup;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const VideoCase& c, std::ostream* os)
{
    *os << c.name;
}

// Starts from the default setup, so a case shows just what it changes. The parameter is a plain
// function pointer: a lambda that captures something will not convert to it.
VideoEffectSetup With(void (*edit)(VideoEffectSetup&))
{
    VideoEffectSetup s;
    edit(s);
    return s;
}

} // namespace

// Each effect alone: same frames as the command line, and not the same as the untouched video.
// A case per effect: together they take half a minute.
std::vector<VideoCase> VideoCases()
{
    static const std::vector<VideoCase> cases = {
        {"crop", With([](VideoEffectSetup& s) {
             // The odd width is deliberate: GeometryGivesTheExpectedSize shows 33 being brought
             // down to 32.
             s.cropX = 10;
             s.cropY = 8;
             s.cropWidth = 33;
             s.cropHeight = 24;
         })},
        {"crop clamped", With([](VideoEffectSetup& s) {
             // The rectangle reaches past the 64x48 frame; 24x18 of it lies inside.
             s.cropX = 40;
             s.cropY = 30;
             s.cropWidth = 100;
             s.cropHeight = 100;
         })},
        {"rotate 90", With([](VideoEffectSetup& s) { s.rotate = 1; })},
        {"rotate 180", With([](VideoEffectSetup& s) { s.rotate = 2; })},
        {"rotate 270 flipped", With([](VideoEffectSetup& s) {
             // rotate counts quarter turns, and a negative count goes the other way: -1 is the 270
             // degrees of the name.
             s.rotate = -1;
             s.flipHorizontal = true;
         })},
        {"flip v", With([](VideoEffectSetup& s) { s.flipVertical = true; })},
        {"stretch", With([](VideoEffectSetup& s) {
             // 30x20 is 3:2 while the source is 4:3, so the picture has to be distorted to fit.
             s.outputWidth = 30;
             s.outputHeight = 20;
         })},
        {"letterbox", With([](VideoEffectSetup& s) {
             // 64x48 grows by 1.25 to 80x60, which leaves 20 rows of the square to be filled with
             // bars.
             s.outputWidth = 80;
             s.outputHeight = 80;
             s.resizeMode = ResizeMode::Letterbox;
         })},
        {"crop to fill", With([](VideoEffectSetup& s) {
             s.outputWidth = 32;
             s.outputHeight = 32;
             s.resizeMode = ResizeMode::CropToFill;
         })},
        {"keep aspect", With([](VideoEffectSetup& s) {
             s.outputWidth = 40;
             s.outputHeight = 40;
             s.resizeMode = ResizeMode::KeepAspect;
         })},
        {"colour", With([](VideoEffectSetup& s) {
             s.brightness = 40;
             s.contrast = 30;
             s.saturation = 1.6;
             s.hue = 300;
         })},
        {"auto contrast", With([](VideoEffectSetup& s) { s.autoContrast = true; })},
        {"white balance", With([](VideoEffectSetup& s) { s.autoWhiteBalance = true; })},
        {"magic", With([](VideoEffectSetup& s) { s.magicEnhance = true; })},
        {"denoise", With([](VideoEffectSetup& s) {
             s.denoise[0] = 8;
             s.denoise[1] = 6;
             s.denoise[2] = 12;
             s.denoise[3] = 9;
         })},
        {"sharpen", With([](VideoEffectSetup& s) { s.sharpen = 0.8; })},
        {"fish eye", With([](VideoEffectSetup& s) { s.fishEye = -0.04; })},
        {"vignette", With([](VideoEffectSetup& s) { s.vignette = true; })},
        {"vintage", With([](VideoEffectSetup& s) { s.colorLook = ColorLook::Vintage; })},
        {"sepia", With([](VideoEffectSetup& s) { s.colorLook = ColorLook::Sepia; })},
        {"black and white", With([](VideoEffectSetup& s) { s.retroLook = ColorLook::BlackWhite; })},
        {"fix vertical", With([](VideoEffectSetup& s) {
             s.fixVerticalWidth = 48;
             s.fixVerticalHeight = 64;
         })},
        {"deinterlace", With([](VideoEffectSetup& s) { s.deinterlace = true; })},
        {"single-pass stabiliser", With([](VideoEffectSetup& s) { s.stabilize.enabled = true; })},
    };
    return cases;
}

// Runs the body below once per entry of VideoCases, as a separate test, so one failing effect does
// not hide the others.
class EachVideoEffect : public testing::TestWithParam<VideoCase>
{};

TEST_P(EachVideoEffect, MatchesTheCommandLine)
{
    const std::string input = Fixture("video_tone.mp4");
    // Static, so the untouched video is rendered once per process and shared by the cases that run
    // in it.
    static const RenderedVideo plain = Render(input, CompileVideoEffects({}, {64, 48}));
    // Guards the comparisons below: two empty lists would be equal and prove nothing.
    ASSERT_EQ(plain.frameMd5.size(), 25u);
    const VideoCase& c = GetParam();
    const CompiledEffects fx = CompileVideoEffects(c.setup, {64, 48});
    SCOPED_TRACE(fx.description);
    const RenderedVideo ours = Render(input, fx);
    // The same compiled description goes to both sides, so this checks how the graph is run. That
    // the effect does something at all is checked separately below.
    EXPECT_EQ(ours.frameMd5, CliFrameMd5(input, fx));
    // A progressive, steady source: yadif and the single-pass stabiliser leave it alone.
    const std::string name = c.name;
    // These strings must equal the names in VideoCases; renaming either case there would put it
    // under the inequality check.
    if (name != "deinterlace" && name != "single-pass stabiliser") {
        EXPECT_NE(ours.frameMd5, plain.frameMd5);
    }
}

// GoogleTest allows letters, digits and underscores in test names, so "rotate 90" becomes
// "rotate_90". Two cases that differ just in punctuation or spaces would collide. The cast matters
// because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(EffectGraph, EachVideoEffect, testing::ValuesIn(VideoCases()),
                         [](const testing::TestParamInfo<VideoCase>& info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// Untouched, our graph gives the command line's frames.
TEST(EffectGraph, NoEffectMatchesTheCommandLine)
{
    const std::string input = Fixture("video_tone.mp4");
    const RenderedVideo plain = Render(input, CompileVideoEffects({}, {64, 48}));
    ASSERT_EQ(plain.frameMd5.size(), 25u);
    EXPECT_EQ(plain.frameMd5, CliFrameMd5(input, CompileVideoEffects({}, {64, 48})));
}

// Checks the size of the rendered frames, which the comparison with the command line cannot judge:
// both sides would agree on a wrong size written in the description.
TEST(EffectGraph, GeometryGivesTheExpectedSize)
{
    struct Case
    {
        const char* name;
        VideoEffectSetup setup;
        int w, h;
    };
    const Case cases[] = {
        {"odd crop made even", With([](VideoEffectSetup& s) {
             // Both dimensions are rounded down to even numbers: 33x21 gives 32x20.
             s.cropX = 1;
             s.cropY = 1;
             s.cropWidth = 33;
             s.cropHeight = 21;
         }),
         32, 20},
        {"crop kept inside", With([](VideoEffectSetup& s) {
             // What is left of the frame from the corner: 64 - 40 = 24 and 48 - 30 = 18.
             s.cropX = 40;
             s.cropY = 30;
             s.cropWidth = 100;
             s.cropHeight = 100;
         }),
         24, 18},
        {"quarter turn", With([](VideoEffectSetup& s) { s.rotate = 3; }), 48, 64},
        {"letterbox", With([](VideoEffectSetup& s) {
             s.outputWidth = 80;
             s.outputHeight = 80;
             s.resizeMode = ResizeMode::Letterbox;
         }),
         80, 80},
        {"keep aspect", With([](VideoEffectSetup& s) {
             // The smaller of the two scales wins: 40 / 64 = 0.625 gives 40x30, where 40 / 48
             // would be too wide.
             s.outputWidth = 40;
             s.outputHeight = 40;
             s.resizeMode = ResizeMode::KeepAspect;
         }),
         40, 30},
        {"crop then turn then resize", With([](VideoEffectSetup& s) {
             // The numbers depend on the order. Cropping gives 32x48, the turn 48x32, and half of
             // that is exactly 24x16. Turning first would leave a 32x48 crop, which fits into
             // 24x16 only as a much narrower picture.
             s.cropWidth = 32;
             s.cropHeight = 48;
             s.rotate = 1;
             s.outputWidth = 24;
             s.outputHeight = 16;
             s.resizeMode = ResizeMode::KeepAspect;
         }),
         24, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderedVideo r = Render(Fixture("video_tone.mp4"), CompileVideoEffects(c.setup, {64, 48}));
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
    }
}

TEST(EffectGraph, WatermarkAndCaptionsOverlayLikeTheCommandLine)
{
    const std::string input = Fixture("video_tone.mp4");
    const QString mark = MakeWatermark();
    VideoEffectSetup setup;
    setup.watermarks.push_back({mark.toStdString(), 4, 6, 24, 18, 128, {}, 0, 0});
    setup.outputWidth = 32;
    setup.outputHeight = 24;
    setup.captions.push_back({mark.toStdString(), 20, 10, 0, 0, 255, {}, 0, 0});
    const CompiledEffects fx = CompileVideoEffects(setup, {64, 48});
    // The same file used twice still makes two stills, each with its own label, so the command
    // line below needs it twice as well.
    ASSERT_EQ(fx.stills.size(), 2u);
    const RenderedVideo ours = Render(input, fx);
    EXPECT_EQ(ours.frameMd5.size(), 25u); // the still lasts the whole video
    EXPECT_EQ(ours.frameMd5, CliFrameMd5(input, fx, {mark, mark}));

    // Opacity reaches the picture.
    VideoEffectSetup opaque = setup;
    // Nothing but the opacity differs from the first setup, so a change in the frames can come
    // from nowhere else.
    opaque.watermarks[0].opacity = 255;
    EXPECT_NE(Render(input, CompileVideoEffects(opaque, {64, 48})).frameMd5, ours.frameMd5);
}

TEST(EffectGraph, SubtitlesBurnFromAHostilePathWithoutInjection)
{
    const std::string input = Fixture("video_tone.mp4");
    const QDir run(Velmora::Test::RunFolder());
    const QString plain = run.filePath("plain.srt");
    // Holds the characters that end a value or start something new in a filter description. Left
    // unescaped, the tail would read as a drawbox filter that fills the frame with red.
    const QString hostile = run.filePath("it's: a, [weird]; name\\,drawbox=c=red:t=fill[out].srt");
    // QFile::copy does not overwrite, so files left in the run folder have to go first.
    QFile::remove(plain);
    QFile::remove(hostile);
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("subtitles.srt"), plain));
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("subtitles.srt"), hostile));

    VideoEffectSetup setup;
    setup.subtitles.path = plain.toStdString();
    setup.subtitles.characterEncoding = "UTF-8";
    setup.subtitles.horizontalAlign = 1;
    setup.subtitles.verticalAlign = 2;
    setup.subtitles.verticalOffset = -20;
    const CompiledEffects plainFx = CompileVideoEffects(setup, {64, 48});
    const RenderedVideo burnt = Render(input, plainFx);
    const RenderedVideo clean = Render(input, CompileVideoEffects({}, {64, 48}));
    ASSERT_EQ(burnt.frameMd5.size(), clean.frameMd5.size());
    // Cues at 0.1-0.5 s and 0.6-0.9 s: frame 0 is clean, frame 5 carries text.
    EXPECT_EQ(burnt.frameMd5[0], clean.frameMd5[0]);
    // At 25 frames a second frame 5 is at 5 x 40 ms = 200 ms, inside the first cue.
    EXPECT_NE(burnt.frameMd5[5], clean.frameMd5[5]);
    EXPECT_EQ(burnt.frameMd5, CliFrameMd5(input, plainFx));

    setup.subtitles.path = hostile.toStdString();
    const CompiledEffects hostileFx = CompileVideoEffects(setup, {64, 48});
    // Both files hold the same cues, so the frames must equal those of the plain name, which were
    // just matched with the command line.
    EXPECT_EQ(Render(input, hostileFx).frameMd5, burnt.frameMd5) << hostileFx.description;

    // White space inside or at the end of a name is kept: the very file is read.
    for (const char* tail : {" ", "\t", " \t ", "\n"}) {
        const QString blank = run.filePath(QString(" lead and end.srt") + tail);
        QFile::remove(blank);
        ASSERT_TRUE(QFile::copy(plain, blank));
        setup.subtitles.path = blank.toStdString();
        const CompiledEffects blankFx = CompileVideoEffects(setup, {64, 48});
        EXPECT_EQ(Render(input, blankFx).frameMd5, burnt.frameMd5) << blankFx.description;
        QFile::remove(blank);
    }
    // The last blank-named file is gone, so the path must go back to one that exists before the
    // next render.
    setup.subtitles.path = plain.toStdString();

    // A delay moves the first cue later: frame 5 (0.2 s) is clean with a 0.3 s shift.
    setup.subtitles.timeShift = 300000;
    const RenderedVideo later = Render(input, CompileVideoEffects(setup, {64, 48}));
    EXPECT_EQ(later.frameMd5[5], clean.frameMd5[5]);
    EXPECT_NE(later.frameMd5[12], clean.frameMd5[12]);
}

TEST(EffectGraph, EscapingKeepsValuesInsideTheirOption)
{
    EXPECT_EQ(EscapeFilterValue("plain.srt"), "plain.srt");
    // A value is unescaped twice, by the graph parser and then by the option parser. The colon
    // matters to the second, so it becomes \: and that backslash is doubled for the first: two
    // backslashes in the result, four in the C++ literal.
    EXPECT_EQ(EscapeFilterValue("a:b"), "a\\\\:b");
    // The quote is special to both parsers. The first pass gives \' and the second escapes both of
    // those characters, which makes three backslashes before the quote.
    EXPECT_EQ(EscapeFilterValue("a'b"), "a\\\\\\'b");
    // These characters separate filters and labels and mean nothing inside an option, so one
    // backslash is enough.
    EXPECT_EQ(EscapeFilterValue("a,b;c[d]"), "a\\,b\\;c\\[d\\]");
    // White space at the end would be trimmed by both parsers, so the space and the tab each get
    // three backslashes.
    EXPECT_EQ(EscapeFilterValue("a \t"), "a\\\\\\ \\\\\\\t");
    AudioEffectSetup audio;
    // Pasted in as it is, the comma would end the option and add a volume filter. As one value it
    // is no known layout, and that has to surface as an error.
    audio.channelLayout = "stereo,volume=9";
    EXPECT_THROW(RenderAudioEffects(Fixture("audio_stereo.wav"), ExpectedInput::Unchecked(),
                                    CompileAudioEffects(audio)),
                 MediaError);
}

TEST(EffectGraph, CutKeepsAudioAndVideoInStep)
{
    const std::string input = Fixture("video_tone.mp4");
    const std::vector<KeepInterval> keep = {{200000, 400000}, {600000, kEffectUnboundedEnd}};
    // 200 ms from the first interval, and 400 ms from the second once its open end is cut to the 1
    // s duration.
    EXPECT_EQ(KeptDuration(keep, 1000000), 600000);

    VideoEffectSetup video;
    video.keep = keep;
    const CompiledEffects fx = CompileVideoEffects(video, {64, 48});
    const RenderedVideo v = Render(input, fx);
    // One frame at 25 a second, in microseconds: a cut in the video can only fall on a frame
    // boundary, so this is the tolerance.
    const int64_t frame = 40000;
    EXPECT_NEAR(double(v.durationUs), 600000.0, double(frame)) << fx.description;
    EXPECT_EQ(v.frameMd5, CliFrameMd5(input, fx));
    for (size_t i = 1; i < v.framePts.size(); ++i)
        EXPECT_GT(v.framePts[i], v.framePts[i - 1]);
    // The first kept frame lies at 200 ms in the source, so 0 shows that the timestamps are
    // restarted after the cut.
    EXPECT_EQ(v.framePts.front(), 0);

    AudioEffectSetup audio;
    audio.keep = keep;
    const std::string ad = CompileAudioEffects(audio);
    const RenderedAudio a = RenderAudioEffects(input, ExpectedInput::Unchecked(), ad);
    const double audioUs = double(a.samples) * 1e6 / a.sampleRate;
    EXPECT_NEAR(audioUs, 600000.0, double(frame)) << ad;
    // The two checks against 600 ms alone would let sound and picture drift two frames apart, one
    // in each direction.
    EXPECT_NEAR(audioUs, double(v.durationUs), double(frame));
    EXPECT_EQ(a.md5, CliAudioMd5(input, ad));

    // Unordered, overlapping intervals mean the same as their union.
    video.keep = {{600000, 800000}, {200000, 400000}, {700000, kEffectUnboundedEnd}};
    EXPECT_EQ(Render(input, CompileVideoEffects(video, {64, 48})).frameMd5, v.frameMd5);

    // An interval that ends where it starts keeps nothing, and an empty result is refused when
    // compiling, before any rendering.
    video.keep = {{500000, 500000}};
    EXPECT_THROW(CompileVideoEffects(video, {64, 48}), MediaError);
}

TEST(EffectGraph, AudioEffectsMatchTheCommandLine)
{
    struct Case
    {
        const char* name;
        const char* file;
        AudioEffectSetup setup;
        double minGainDb; // rms change against the untouched audio
        double maxGainDb;
    };
    auto setup = [](void (*edit)(AudioEffectSetup&)) {
        AudioEffectSetup s;
        edit(s);
        return s;
    };
    // The limits follow from the setup: a volume of 0.5 is 20 x log10(0.5), about -6 dB, and 2.0
    // about +6 dB. They are wide where the exact level depends on the normaliser or the downmix.
    const Case cases[] = {
        {"half volume", "audio_stereo.wav", setup([](AudioEffectSetup& s) { s.volume = 0.5; }), -6.5, -5.5},
        {"louder", "audio_mono.mp3", setup([](AudioEffectSetup& s) { s.volume = 2.0; }), 5.0, 6.5},
        {"normalise quiet", "audio_quiet.wav", setup([](AudioEffectSetup& s) {
             s.normalize = true;
             s.sourceSampleRate = 44100;
         }),
         20, 60},
        {"gate silences a quiet tone", "audio_quiet.wav", setup([](AudioEffectSetup& s) {
             // The tone lies below the -10 dB threshold, so the gate has to take away at least 10
             // dB.
             s.noiseGate.enabled = true;
             s.noiseGate.thresholdDb = -10;
         }),
         -60, -10},
        {"gate passes a loud tone", "audio_stereo.wav", setup([](AudioEffectSetup& s) {
             s.noiseGate.enabled = true;
             s.noiseGate.thresholdDb = -30;
         }),
         -1, 1},
        {"mono at 22050", "audio_51.ac3", setup([](AudioEffectSetup& s) {
             // The level says little after a downmix from several channels, hence the loose
             // limits; the rate and channel checks at the end carry this case.
             s.sampleRate = 22050;
             s.channelLayout = "mono";
         }),
         -20, 20},
        {"normalised to mono 22050", "audio_quiet.wav", setup([](AudioEffectSetup& s) {
             s.normalize = true;
             s.sampleRate = 22050;
             s.channelLayout = "mono";
         }),
         20, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = Fixture(c.file);
        const std::string d = CompileAudioEffects(c.setup);
        SCOPED_TRACE(d);
        // An empty description gives the untouched audio, the reference for the gain. It is
        // rendered anew for each case because the files differ.
        const RenderedAudio plain = RenderAudioEffects(input, ExpectedInput::Unchecked(), "");
        const RenderedAudio ours = RenderAudioEffects(input, ExpectedInput::Unchecked(), d);
        EXPECT_EQ(ours.md5, CliAudioMd5(input, d));
        const double gain = ours.rmsDb - plain.rmsDb;
        EXPECT_GE(gain, c.minGainDb);
        EXPECT_LE(gain, c.maxGainDb);
        // The expected values are fixed, so a new case that sets another sample rate or layout
        // needs this block changed too.
        if (c.setup.sampleRate) {
            EXPECT_EQ(ours.sampleRate, 22050);
            EXPECT_EQ(ours.channels, 1);
        }
    }
}

TEST(EffectGraph, TwoPassStabiliserUsesItsTransformsFile)
{
    if (!HasTwoPassStabilizer())
        GTEST_SKIP() << "two-pass stabiliser not in this build";
    SKIP_STABILISER_UNDER_SANITIZER();
    const std::string input = Fixture("video_2s.mp4");
    VideoEffectSetup setup;
    setup.stabilize.enabled = true;
    // The name has characters that are special in a description, so it must survive escaping both
    // when the detection writes the file and when the transform reads it.
    setup.stabilize.transformsPath =
        QDir(Velmora::Test::RunFolder()).filePath("shake: it's,[1].trf").toStdString();
    // A file left from an earlier run would satisfy the size check below even if the detection
    // wrote nothing.
    QFile::remove(QString::fromStdString(setup.stabilize.transformsPath));
    const std::string detect = CompileStabilizeDetect(setup);
    // Rendered for its side effect, the transforms file; the frames are not used. It has to run
    // before the second pass, on our side and on the command line, since both read that file.
    Render(input, {detect, {}});
    ASSERT_GT(QFileInfo(QString::fromStdString(setup.stabilize.transformsPath)).size(), 0);

    const CompiledEffects fx = CompileVideoEffects(setup, {64, 48});
    // Without a transforms path the same switch selects the single-pass stabiliser, so the
    // filter's name is checked.
    EXPECT_NE(fx.description.find("vidstabtransform"), std::string::npos);
    EXPECT_EQ(Render(input, fx).frameMd5, CliFrameMd5(input, fx));

    // The detection has nowhere to write without a path, so it throws, while compiling the effects
    // without one is allowed.
    setup.stabilize.transformsPath.clear();
    EXPECT_THROW(CompileStabilizeDetect(setup), MediaError);
}

TEST(FilterGraph, SinkFollowsTheEncoderLimits)
{
    FramePtr frame = MakeFrame();
    FramePtr out = MakeFrame();

    FilterGraph::Source audio;
    audio.kind = FilterGraph::Kind::Audio;
    audio.timeBase = {1, 44100};
    audio.sampleRate = 44100;
    audio.sampleFormat = AV_SAMPLE_FMT_FLTP;
    audio.channels = 2;
    // One allowed value for each property, all unlike the source except the lack of a frame size,
    // so the graph has to convert format, rate and layout by itself.
    FilterGraph::Sink sink;
    sink.sampleFormats = {AV_SAMPLE_FMT_S16};
    sink.sampleRates = {48000};
    sink.channelLayouts = {"mono"};
    FilterGraph graph(audio, sink, "volume=0.5");
    // Set before the first Push, so that already the first frame out has this size.
    graph.SetFrameSize(1024);
    EXPECT_EQ(graph.SinkSampleRate(), 48000);
    EXPECT_EQ(graph.SinkSampleFormat(), AV_SAMPLE_FMT_S16);
    EXPECT_EQ(graph.SinkChannelLayout(), "mono");
    EXPECT_EQ(graph.SinkTimeBase(), (FilterGraph::Ratio{1, 48000}));

    // 10 frames of 1000 samples in; every frame out holds 1024 but the last.
    std::vector<int> sizes;
    // Eleven rounds: ten frames, then the end of the stream. Pulling until nothing comes after
    // every push shows when the graph wants more input.
    for (int i = 0; i <= 10; ++i) {
        if (i < 10) {
            // Format, layout and sample count must be set before av_frame_get_buffer, which works
            // out the allocation from them. av_frame_unref clears them again, so they are set in
            // each round.
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = 44100;
            av_channel_layout_default(&frame->ch_layout, 2);
            frame->nb_samples = 1000;
            // In units of the source time base, 1/44100 s, so each frame starts where the last one
            // ended.
            frame->pts = i * 1000;
            ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
            // The new buffer is not initialised.
            av_samples_set_silence(frame->data, 0, 1000, 2, AV_SAMPLE_FMT_FLTP);
            graph.Push(frame.get());
            av_frame_unref(frame.get());
        } else {
            graph.Push(nullptr);
            graph.Push(nullptr); // a second end is ignored
        }
        FilterGraph::PullResult r;
        while ((r = graph.Pull(out.get())) == FilterGraph::PullResult::Got)
            sizes.push_back(out->nb_samples);
        // Again asks for more input; End may come only after the null push has flushed the graph.
        EXPECT_EQ(r, i < 10 ? FilterGraph::PullResult::Again : FilterGraph::PullResult::End);
    }
    ASSERT_FALSE(sizes.empty());
    int total = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        total += sizes[i];
        if (i + 1 < sizes.size()) {
            EXPECT_EQ(sizes[i], 1024);
        }
    }
    // In whole numbers 10884: ten frames of 1024 and a shorter last one. The resampler may round
    // by a sample or two.
    EXPECT_NEAR(total, 10000 * 48000 / 44100, 2);

    FilterGraph::Source video;
    video.width = 64;
    video.height = 48;
    video.pixelFormat = AV_PIX_FMT_YUV420P;
    video.timeBase = {1, 12800};
    video.frameRate = {25, 1};
    FilterGraph::Sink videoSink;
    // Neither is the source's format, so a conversion is forced, but which of the two is picked is
    // left open.
    videoSink.pixelFormats = {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV444P};
    FilterGraph v(video, videoSink, "fps=10,scale=32:24");
    EXPECT_EQ(v.SinkFrameRate(), (FilterGraph::Ratio{10, 1}));
    // The fps filter sets the time base to one output frame, in place of the source's 1/12800.
    EXPECT_EQ(v.SinkTimeBase(), (FilterGraph::Ratio{1, 10}));
    EXPECT_EQ(v.SinkWidth(), 32);
    EXPECT_EQ(v.SinkHeight(), 24);
    EXPECT_TRUE(v.SinkPixelFormat() == AV_PIX_FMT_NV12 || v.SinkPixelFormat() == AV_PIX_FMT_YUV444P);
}

TEST(FilterGraph, BadGraphsThrowMediaError)
{
    FilterGraph::Source video;
    video.width = 64;
    video.height = 48;
    video.pixelFormat = AV_PIX_FMT_YUV420P;
    video.timeBase = {1, 25};
    const char* bad[] = {
        "nosuchfilter",
        "scale=w=abc:h=",
        "[in]split[a][b]",          // an output left open
        "[in]null[out];[x]null[y]", // an unknown input label
        "movie=/etc/passwd",        // sources that read files are not inputs of ours
    };
    for (const char* d : bad) {
        SCOPED_TRACE(d);
        try {
            // The constructor itself must throw; no frame is pushed.
            FilterGraph g(video, {}, d);
            ADD_FAILURE() << "built";
        } catch (const MediaError& e) {
            EXPECT_NE(std::string(e.what()).size(), 0u);
        }
    }
    FilterGraph::Source broken = video;
    // The graph is empty, so the width is the only thing that can be refused.
    broken.width = 0;
    EXPECT_THROW(FilterGraph(broken, {}, ""), MediaError);
    FilterGraph::Source badAudio;
    badAudio.kind = FilterGraph::Kind::Audio;
    badAudio.sampleRate = 44100;
    badAudio.sampleFormat = AV_SAMPLE_FMT_S16;
    // The text after the colon would read as a second option if the layout were pasted into the
    // source's arguments.
    badAudio.channelLayout = "stereo:sample_rate=1";
    EXPECT_THROW(FilterGraph(badAudio, {}, ""), MediaError);
    // 16 bytes are right for 2x2 pixels of four bytes, which leaves the label, with its space and
    // bracket, as the fault.
    FilterGraph::Still still{"bad label]", 2, 2, std::vector<uint8_t>(16)};
    EXPECT_THROW(FilterGraph(video, {}, "", {still}), MediaError);

    VideoEffectSetup setup;
    setup.watermarks.push_back({"/nonexistent/mark.png", 0, 0, 0, 0, 255, {}, 0, 0});
    try {
        // Pictures are loaded while compiling, so a missing one is reported here, before any
        // rendering, and as CannotOpen rather than as a graph error.
        CompileVideoEffects(setup, {64, 48});
        ADD_FAILURE() << "compiled";
    } catch (const MediaError& e) {
        EXPECT_EQ(e.Kind(), MediaErrorKind::CannotOpen);
    }
}
