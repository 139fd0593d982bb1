// What the player shows of an item: its input as it is, or the expected output compiled as the
// conversion compiles it (preset size and rate, effects less the one being edited, cut).

#include "TranscodeBase/ViewStreams.h"
#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/WatermarkMixer.h"

#include "BaseFacets/Exceptions.h"
#include "ConsumerFacade/PresetStorage.h"
#include "MediaEngine/PlaybackReader.h"
#include "Support/TestSupport.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <gtest/gtest.h>

#include <QColor>

using namespace Velmora;

namespace {

// The storage is a function-local static: the presets are loaded at the first call, and later
// calls only look their id up in it.
Conf::PresetPtr CataloguePreset(const std::string& id)
{
    static ClientAPI::PresetStoragePtr storage = [] {
        auto s = ClientAPI::PresetStorage::Create();
        s->LoadPresets(ioPath(Velmora::Test::ResourcePath("Presets/StandardPresets.json").toStdString()),
                       ioPath());
        return s;
    }();
    return storage->GetPreset(id);
}

// Runs the real analysis on the file and copies its results into the item by hand, so that
// GetViewStreams has a media description and an analysed input to work from. The check is an
// EXPECT because ASSERT macros cannot be used in a function that returns a value.
DataItemPtr ProbedItem(const std::string& path, const std::string& presetId)
{
    auto item = std::make_shared<DataItem>(1, path, TrimmedPreset(CataloguePreset(presetId)));
    Media::JobControl control;
    const MediaAnalysis analysis = AnalyzeMedia(path, false, control);
    EXPECT_TRUE(analysis.ok) << path;
    item->SetMediaDescription(analysis.media);
    item->SetAnalysedInput(analysis.input);
    item->SetStatus(DIS_READY);
    item->SetLosslessAllowed(true);
    return item;
}

// Drains a stream, picture or sound, until Next reports the end. Each frame is moved into the
// list, and the next call fills the same variable again.
std::vector<Media::PlaybackFrame> ReadAll(const Proc::PlaybackStreamPtr& stream)
{
    std::vector<Media::PlaybackFrame> frames;
    Media::PlaybackReader reader(*stream);
    Media::PlaybackFrame f;
    while (reader.Next(f))
        frames.push_back(std::move(f));
    return frames;
}

// Each channel may go up to 39, so a bar need not be exactly black.
bool Dark(QRgb c)
{
    return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40;
}

TEST(ViewStreamsTest, InputShowsTheFileAsItIs)
{
    // The preset asks for another size and rate (176x144 at 15 fps, as the output test shows), so
    // 64x48 at 25 fps proves that the input view ignores it. Frames are then 1,000,000 / 25 =
    // 40,000 microseconds apart.
    const DataItemPtr item =
        ProbedItem(Velmora::Test::FixturePath("video_tone.mp4").toStdString(), "3gp_h263_qcif");
    const Proc::ViewStreams view = item->GetViewStreams(Proc::PM_INPUT, {});
    ASSERT_TRUE(view.video);
    ASSERT_EQ(view.audio.size(), 1u);
    ASSERT_TRUE(view.control);
    const auto frames = ReadAll(view.video);
    ASSERT_EQ(frames.size(), 25u); // 1 s at 25 fps
    EXPECT_EQ(frames.front().picture.size(), QSize(64, 48));
    EXPECT_EQ(frames[1].ptsUs - frames[0].ptsUs, 40000);
}

TEST(ViewStreamsTest, OutputHasThePresetsSizeAndRateTheEffectsAndTheCut)
{
    const DataItemPtr item =
        ProbedItem(Velmora::Test::FixturePath("video_tone.mp4").toStdString(), "3gp_h263_qcif");
    // A quarter turn of the 64x48 picture, kept 0.2-0.8 s.
    item->SetVideoEffect(Proc::SettingsEffectTranspose(1));
    // The cut is given in microseconds: 800,000 - 200,000 leaves the 600,000 expected as duration
    // below.
    item->SetVideoEffect(Proc::SettingsFilterCutController(200000, 800000, AV_TIME_NONE, false));
    const Proc::ViewStreams view = item->GetViewStreams(Proc::PM_OUTPUT, {});
    ASSERT_TRUE(view.video);
    ASSERT_FALSE(view.audio.empty());
    EXPECT_EQ(view.durationUs, 600000);
    const auto frames = ReadAll(view.video);
    ASSERT_FALSE(frames.empty());
    // 176x144 at 15 fps for 0.6 s.
    EXPECT_EQ(frames.front().picture.size(), QSize(176, 144));
    // 0.6 s at 15 fps makes 9 frames, with one more or less allowed. The spacing is 1,000,000 / 15
    // = 66,666.7 microseconds, hence the tolerance of 1 for rounding.
    EXPECT_NEAR(double(frames.size()), 9.0, 1.0);
    EXPECT_NEAR(double(frames[1].ptsUs - frames[0].ptsUs), 66667.0, 1.0);
    // The turned (portrait) picture is fitted with bars at the sides, not at top and bottom.
    const QImage& p = frames.front().picture;
    // In square pixels the turned 48x64 picture grows to 108x144, which leaves (176 - 108) / 2 =
    // 34 columns on each side. Columns 2 and 173 both lie well inside those bars.
    EXPECT_TRUE(Dark(p.pixel(2, 72)));
    EXPECT_TRUE(Dark(p.pixel(173, 72)));
    // One bright point out of three down the middle column is enough, as the moving test picture
    // may be dark at some of them.
    EXPECT_FALSE(Dark(p.pixel(88, 2)) && Dark(p.pixel(88, 141)) && Dark(p.pixel(88, 72)));
    const auto audio = ReadAll(view.audio.front());
    ASSERT_FALSE(audio.empty());
    int64_t samples = 0;
    // Samples of all channels are counted together in a block, so the size is divided by the
    // channels. At 48,000 Hz, 0.6 s is 28,800 samples, and the tolerance of 0.03 s is 1,440.
    for (const auto& a : audio)
        samples += int64_t(a.samples.size()) / a.channels;
    EXPECT_NEAR(double(samples) / 48000.0, 0.6, 0.03);
}

TEST(ViewStreamsTest, TheEffectBeingEditedIsLeftOut)
{
    const DataItemPtr item =
        ProbedItem(Velmora::Test::FixturePath("video_tone.mp4").toStdString(), "mkv_h264_same");
    // An opaque white image over the whole 64x48 frame stands for the captions, so a single pixel
    // tells whether the effect was applied.
    Proc::SettingsWatermarkMixer captions;
    QImage white(64, 48, QImage::Format_RGBA8888);
    white.fill(Qt::white);
    captions.SetImage(white, Conf::FrameInfo{64, 48, 1, 1});
    item->SetVideoEffect(captions, Proc::kCaptionsTag);
    const auto shown = ReadAll(item->GetViewStreams(Proc::PM_OUTPUT, {}).video);
    const auto editing = ReadAll(item->GetViewStreams(Proc::PM_OUTPUT, Proc::kCaptionsTag).video);
    ASSERT_FALSE(shown.empty());
    ASSERT_FALSE(editing.empty());
    EXPECT_EQ(shown.front().picture.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_NE(editing.front().picture.pixel(10, 10), qRgb(255, 255, 255));
}

TEST(ViewStreamsTest, AnUnreadableInputIsAnInputError)
{
    // Nothing creates this file, so the item is built directly: ProbedItem would already fail at
    // the analysis. Both modes have to throw from GetViewStreams itself, before a reader is
    // opened.
    const std::string path = (Velmora::Test::RunFolder() + "/gone.mp4").toStdString();
    auto item = std::make_shared<DataItem>(1, path, TrimmedPreset(CataloguePreset("mkv_h264_same")));
    for (Proc::PlayMode mode : {Proc::PM_INPUT, Proc::PM_OUTPUT}) {
        SCOPED_TRACE(int(mode));
        EXPECT_THROW(item->GetViewStreams(mode, {}), Core::IOException);
    }
}

} // namespace
