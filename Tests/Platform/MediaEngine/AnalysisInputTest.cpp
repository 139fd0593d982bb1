/*
 * Checks that AnalysisInput gives the same results as Probe, PreviewFrame and MeasureAudioLevels
 * do on the same file. Each parameterised case encodes a new clip with ffmpeg, then compares the
 * two descriptions as text, the preview picture and the loudness. Preview and measurements share
 * one open input on each side, so the order of the steps is part of what is compared. A last test
 * runs ready-made files, some of them broken, and compares either the description or the kind of
 * error.
 */
#include "MediaEngine/AnalysisInput.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/MediaInput.h"
#include "MediaTestFiles.h"
#include "TranscodeTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <sstream>

using namespace Velmora::Media;
using Velmora::Test::Fixture;
using Velmora::Test::FreshFolder;
using Velmora::Test::RunFfmpeg;

namespace {

// The terms are written as stored, not reduced, so 50/2 against 25/1 shows up as a difference.
std::string Text(const Rational& r)
{
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

std::string Text(const std::map<std::string, std::string>& m)
{
    std::string out;
    // A std::map is walked in key order, so the order in which tags were read cannot cause a
    // difference: {b:2, a:1} gives "a=1;b=2;".
    for (const auto& [k, v] : m)
        out += k + "=" + v + ";";
    return out;
}

// Every field of a description, one per line, so that a difference names itself.
std::string Dump(const MediaInfo& info)
{
    // Both tests compare descriptions only through this text, so a field added to MediaInfo or
    // StreamInfo goes unchecked until it is written here. A start time that is not set prints as
    // "none", which keeps it apart from a start at 0.
    std::ostringstream o;
    o << "format " << info.formatName << " | " << info.formatLongName << "\nduration " << info.durationUs
      << "\nstart " << (info.startTimeUs ? std::to_string(*info.startTimeUs) : "none") << "\nsize "
      << info.fileSize << "\nbitrate " << info.bitRate << "\ntitle " << info.title << "\nmetadata "
      << Text(info.metadata) << "\nstill " << info.stillImage << "\n";
    for (const StreamInfo& s : info.streams) {
        o << "stream " << s.index << " id " << s.streamId << " " << StreamKindName(s.kind) << " "
          << s.codecName << " | " << s.codecLongName << " profile " << s.profile << " lang " << s.language
          << " title " << s.title << "\n  metadata " << Text(s.metadata) << "\n  default " << s.isDefault
          << " forced " << s.isForced << " bitrate " << s.bitRate << " duration " << s.durationUs
          << " frames " << s.frameCount << "\n  picture " << s.width << "x" << s.height << " avg "
          << Text(s.avgFrameRate) << " real " << Text(s.realFrameRate) << " sar " << Text(s.sampleAspectRatio)
          << " dar " << Text(s.displayAspectRatio) << " " << s.pixelFormat << " rotation " << s.rotation
          << " cover " << s.attachedPicture << "\n  sound " << s.sampleRate << " " << s.channels << " "
          << s.channelLayout << " guessed " << s.channelLayoutGuessed << " mask " << s.channelMask << " "
          << s.sampleFormat << " bits " << s.bitsPerSample << "\n  subtitles " << s.textSubtitle
          << s.bitmapSubtitle << "\n";
    }
    return o.str();
}

struct Case
{
    // Also turned into the test's name, so it has to stay unique once its punctuation is replaced.
    const char* name;
    // The -map values count the sources from 0: 0 is the picture, 1 the quiet tone, 2 the loud
    // one.
    QStringList args; // after the sources, before the output name
    const char* extension;
    // Whether AnalysisInput is expected to do without FFmpeg's full analysis for this clip.
    bool fromFirstFrames;
};

// Sources: 320x240 test picture and a 440 Hz tone (quiet: -35 dBFS), both 2 s, plus a loud tone.
const QStringList kSources{
    "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2",
    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2,volume=-35dB",
    "-f", "lavfi", "-i", "sine=frequency=880:sample_rate=44100:duration=2"};
const QStringList kH264{"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
const QStringList kAac{"-c:a", "aac", "-b:a", "96k"};

// GoogleTest finds this by argument-dependent lookup and shows the case by name in a failure;
// without it the struct would print as raw bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Lets single options be chained onto a list. The sum groups from the left, so each literal meets
// a list and never another literal. The list is taken by value, which leaves shared constants such
// as kH264 unchanged.
QStringList operator+(QStringList a, const char* b)
{
    a << b;
    return a;
}

class AnalysisInputMatchesTheFullAnalysis : public ::testing::TestWithParam<Case>
{};

// A file described from the first frames of its streams must read exactly as FFmpeg's own
// analysis describes it, give the same preview picture and the same loudness; any other file
// goes through that analysis.
TEST_P(AnalysisInputMatchesTheFullAnalysis, InDescriptionPreviewAndLoudness)
{
    const Case& c = GetParam();
    const std::string path = (FreshFolder() / (std::string("clip.") + c.extension)).string();
    ASSERT_TRUE(RunFfmpeg(kSources + c.args + QStringList{QString::fromStdString(path)})) << c.name;

    const MediaInfo full = Probe(path, ExpectedInput::Unchecked());
    AnalysisInput input(InputFile::OpenUnchecked(path));
    // Without this check the comparisons below could pass merely because each clip went through
    // the full analysis.
    EXPECT_EQ(c.fromFirstFrames, input.ReadFromFirstFrames());
    EXPECT_EQ(Dump(full), Dump(input.Describe()));

    // The steps as they ran on a file opened with FFmpeg's analysis: the preview, then the
    // loudness from the start again.
    const QSize box(160, 120);
    MediaInput reference(InputFile::OpenUnchecked(path));
    std::vector<AudioLevels> expectedLevels;
    QImage expectedPreview;
    if (full.HasVideo())
        expectedPreview = PreviewFrame(reference, box);
    // Two measurements: the whole stretch, then one that may stop at a peak of -30 dB. FFmpeg's
    // sine source has an amplitude of 1/8, about -18 dBFS, so the loud tone reaches that limit and
    // the quiet one does not.
    for (const double stopAt : {kMeasureAll, -30.0}) {
        if (!full.HasAudio())
            break;
        // The preview, and then the first measurement, have moved the reading position; without
        // going back, the levels would cover only what is left of the file.
        reference.Rewind();
        expectedLevels.push_back(MeasureAudioLevels(reference, 10.0, -1, stopAt));
    }

    if (full.HasVideo()) {
        const QImage shown = input.Preview(box);
        // Compared apart from the pixels so that a wrong size is reported with its numbers.
        EXPECT_EQ(expectedPreview.size(), shown.size());
        EXPECT_TRUE(expectedPreview == shown) << "the preview pictures differ";
    }
    // Index 0 is the full measurement and 1 the one with the limit, in the order the reference was
    // measured. A clip without sound left the list empty, so nothing is measured here.
    for (size_t i = 0; i < expectedLevels.size(); ++i) {
        const AudioLevels measured = input.Levels(10.0, i == 0 ? kMeasureAll : -30.0);
        EXPECT_EQ(expectedLevels[i].frames, measured.frames);
        // Compared exactly, with no tolerance: the same samples decoded in the same order must
        // give the same figures.
        EXPECT_EQ(expectedLevels[i].peak, measured.peak);
        EXPECT_EQ(expectedLevels[i].rms, measured.rms);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mp4, AnalysisInputMatchesTheFullAnalysis,
    ::testing::Values(
        Case{"b-frames", QStringList{"-map", "0:v", "-map", "1:a"} + kH264 + kAac, "mp4", true},
        Case{"baseline", QStringList{"-map", "0:v", "-map", "1:a"} + kH264 + "-profile:v" + "baseline" + kAac,
             "mp4", true},
        Case{"10-bit",
             QStringList{"-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                         "yuv420p10le"}
                 + kAac,
             "mp4", true},
        Case{"two audio tracks, languages",
             QStringList{"-map", "0:v", "-map", "1:a", "-map", "2:a", "-metadata:s:a:0", "language=eng",
                         "-metadata:s:a:1", "language=fra", "-disposition:a:1", "default", "-ac:a:1", "1"}
                 + kH264 + kAac,
             "mp4", true},
        Case{"audio alone", QStringList{"-map", "2:a"} + kAac, "m4a", true},
        Case{"video alone", QStringList{"-map", "0:v"} + kH264, "mp4", true},
        Case{"anamorphic", QStringList{"-map", "0:v", "-map", "1:a", "-aspect", "16:9"} + kH264 + kAac, "mp4",
             true},
        Case{"key frame past the start",
             QStringList{"-map", "0:v", "-map", "1:a", "-g", "5", "-keyint_min", "5"} + kH264 + kAac, "mp4",
             true},
        Case{"starts late",
             QStringList{"-map", "0:v", "-map", "1:a", "-output_ts_offset", "3"} + kH264 + kAac, "mov", true},
        Case{"fragmented",
             QStringList{"-map", "0:v", "-map", "1:a", "-movflags", "frag_keyframe+empty_moov"} + kH264
                 + kAac,
             "mp4", false},
        Case{"not H.264", QStringList{"-map", "0:v", "-map", "1:a", "-c:v", "mpeg4"} + kAac, "mp4", false},
        Case{"not MP4", QStringList{"-map", "0:v", "-map", "1:a"} + kH264 + kAac, "mkv", false}),
    [](const ::testing::TestParamInfo<Case>& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores in a name, so "b-frames" becomes
        // "b_frames". The cast is needed because std::isalnum is undefined for a negative char.
        for (const char ch : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// Files FFmpeg's analysis fails on, or takes as they are, fail or read the same way.
TEST(AnalysisInput, BrokenFilesFailOrReadAsTheFullAnalysisReadsThem)
{
    for (const char* name :
         {"truncated.mp4", "zeroed_header.mp4", "empty.mp4", "rotated.mp4", "video_2s.mp4"}) {
        const std::string path = Fixture(name);
        // Both stay unset when nothing is thrown, and two unset values compare equal. If only one
        // side fails, the comparison after the two attempts fails too.
        std::optional<MediaErrorKind> fullError, error;
        std::string fullText, text;
        try {
            fullText = Dump(Probe(path, ExpectedInput::Unchecked()));
        } catch (const MediaError& e) {
            fullError = e.Kind();
        }
        try {
            // Opening and describing sit in the same try block, so it does not matter which of the
            // two steps reports the error.
            AnalysisInput input(InputFile::OpenUnchecked(path));
            text = Dump(input.Describe());
        } catch (const MediaError& e) {
            error = e.Kind();
        }
        EXPECT_EQ(fullError, error) << name;
        EXPECT_EQ(fullText, text) << name;
    }
}

} // namespace
