// Audio levels measured from decoded samples: the same sound gives the same level whatever its
// format; the stretch measured is bounded; files without audio fail with their kind.

#include "MediaEngine/AudioLevel.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/TranscodeJob.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Velmora::Media;

namespace {

std::string Fixture(const char* name)
{
    return Velmora::Test::FixturePath(name).toStdString();
}

TEST(AudioLevelTest, LevelsOfATonePlayedLoudAndQuiet)
{
    // What the command line's volumedetect reports for this file: max -21.1 dB, mean -24.1 dB
    // (a sine: RMS 3 dB under the peak). The quiet file is the same tone 40 dB down.
    const AudioLevels loud = MeasureAudioLevels(Fixture("audio_stereo.wav"), ExpectedInput::Unchecked());
    EXPECT_NEAR(loud.PeakDb(), -21.1, 0.1);
    EXPECT_NEAR(loud.RmsDb(), -24.1, 0.1);
    // One second of sound. Frames count time, not samples of each channel: the quarter of a second
    // measured below gives 0.25 x 48000 = 12000.
    EXPECT_EQ(loud.frames, 48000);
    const AudioLevels quiet = MeasureAudioLevels(Fixture("audio_quiet.wav"), ExpectedInput::Unchecked());
    // Compared as a difference from the loud file, so the quiet peak is expected near -21.1 - 40 =
    // -61.1 dB.
    EXPECT_NEAR(quiet.PeakDb() - loud.PeakDb(), -40.0, 1.0);
    EXPECT_NEAR(quiet.RmsDb() - loud.RmsDb(), -40.0, 1.0);

    // Only the stretch asked for is decoded.
    EXPECT_EQ(MeasureAudioLevels(Fixture("audio_stereo.wav"), ExpectedInput::Unchecked(), 0.25).frames,
              12000);
}

TEST(AudioLevelTest, AMeasurementStopsOnceThePeakIsReached)
{
    struct Case
    {
        const char* fixture;
        double stopAtPeakDb;
        bool stops;
    };
    // The loud tone peaks at -21.1 dB, so it passes a limit of -30 but never reaches -20. The
    // quiet one, near -61 dB, stays under -30 as well.
    for (const Case c : {Case{"audio_stereo.wav", -30.0, true}, Case{"video_tone.mp4", -30.0, true},
                         Case{"audio_quiet.wav", -30.0, false}, Case{"audio_stereo.wav", -20.0, false}}) {
        SCOPED_TRACE(std::string(c.fixture) + " " + std::to_string(c.stopAtPeakDb));
        const AudioLevels all = MeasureAudioLevels(Fixture(c.fixture), ExpectedInput::Unchecked());
        // The -1 names no particular stream, unlike the index 0 passed in the last test. Only the
        // peak limit differs in effect from the call above, provided the fixtures are shorter than
        // 10 s.
        const AudioLevels some = MeasureAudioLevels(Fixture(c.fixture), ExpectedInput::Unchecked(), 10.0, -1,
                                                    nullptr, c.stopAtPeakDb);
        if (c.stops) {
            EXPECT_GE(some.PeakDb(), c.stopAtPeakDb);
            EXPECT_GT(some.frames, 0);
            // Less than half of the frames shows that the measurement really ended early, not just
            // at the last block.
            EXPECT_LT(some.frames, all.frames / 2);
        } else {
            // A limit that is never reached must leave no trace, so the figures have to be
            // identical and not merely close.
            EXPECT_EQ(some.frames, all.frames);
            EXPECT_EQ(some.peak, all.peak);
            EXPECT_EQ(some.rms, all.rms);
        }
    }
}

TEST(AudioLevelTest, CompressedCopyMeasuresLikeItsSource)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const AudioLevels source = MeasureAudioLevels(Fixture("audio_quiet.wav"), ExpectedInput::Unchecked());
    for (const char* name : {"quiet.mp3", "quiet.m4a", "quiet.ogg"}) {
        SCOPED_TRACE(name);
        ConversionSetup setup;
        InputSetup in;
        in.path = Fixture("audio_quiet.wav");
        in.expected = ExpectedInput::Unchecked();
        setup.inputs.push_back(in);
        setup.video.enabled = false;
        // The encoder follows from the file name: "quiet.mp3" takes libmp3lame, "quiet.ogg"
        // libvorbis, and what remains, "quiet.m4a", aac.
        setup.audio.encoder = std::string(name).find("mp3") != std::string::npos ? "libmp3lame"
            : std::string(name).find("ogg") != std::string::npos                 ? "libvorbis"
                                                                                 : "aac";
        setup.output.path = (dir.path() + "/" + name).toStdString();
        const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorText;
        const AudioLevels copy = MeasureAudioLevels(r.outputPath, ExpectedInput::Unchecked());
        // Lossy coding reshapes single samples more than the overall energy, hence the wider
        // margin for the peak than for the RMS.
        EXPECT_NEAR(copy.RmsDb(), source.RmsDb(), 1.5);
        EXPECT_NEAR(copy.PeakDb(), source.PeakDb(), 3.0);
        // A lower bound instead of an exact count, since these codecs work in blocks and may pad
        // the sound.
        EXPECT_GT(copy.frames, 40000);
    }
}

TEST(AudioLevelTest, FilesWithoutAudioFailWithTheirKind)
{
    struct Case
    {
        const char* fixture;
        MediaErrorKind kind;
    };
    // The kind tells the causes apart: a file that can be read but has no sound is Unsupported,
    // one that is not there is CannotOpen, and one without usable content is InvalidData.
    for (const Case c :
         {Case{"odd_63x47.mkv", MediaErrorKind::Unsupported}, Case{"image.png", MediaErrorKind::Unsupported},
          Case{"missing.wav", MediaErrorKind::CannotOpen}, Case{"empty.mp4", MediaErrorKind::InvalidData}}) {
        SCOPED_TRACE(c.fixture);
        try {
            MeasureAudioLevels(Fixture(c.fixture), ExpectedInput::Unchecked());
            // Reached only when nothing was thrown; the handler below would otherwise let a
            // measurement that wrongly succeeds pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const MediaError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << e.what();
        }
    }
    // A video stream asked for by index is refused.
    EXPECT_THROW(MeasureAudioLevels(Fixture("video_tone.mp4"), ExpectedInput::Unchecked(), 1.0, 0),
                 MediaError);
}

} // namespace
