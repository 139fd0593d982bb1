/*
 * Checks the settings objects that describe edits to a stream and their translation into the
 * structures the Media compilers take. A cut controller holds time ranges and maps times between
 * source and output, while effect settings are collected in a chain that can be cloned and
 * compared as a whole. The EffectSetup tests follow the path to its end: a filled chain goes
 * through MakeVideoEffectSetup or MakeAudioEffectSetup, and the result is checked field by field
 * and, in places, compiled.
 */
#include "TuningSets/EffectSettings.h"
#include "TuningSets/EffectSettingsChain.h"
#include "TuningSets/EffectSetup.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace Velmora;
using namespace Velmora::Proc;

namespace {
// One second in avTime units, so times here count microseconds.
constexpr avTime S = 1000000;

// Reduces a controller to its cut ranges. The flag must be tested because GetIntervals can also
// return unflagged entries: a full-range controller holds exactly one.
std::vector<std::pair<avTime, avTime>> Cuts(const SettingsFilterCutController& c)
{
    std::vector<std::pair<avTime, avTime>> out;
    for (const auto& e : c.GetIntervals())
        if (e.flag)
            out.emplace_back(e.start, e.end);
    return out;
}
} // namespace

TEST(CutController, ConstructedFullRangeCutsNothing)
{
    // With the last argument false the range is the part to keep, so an unbounded range leaves
    // nothing to cut and equals a default controller.
    const SettingsFilterCutController full(0, AV_TIME_UNBOUNDED_END, AV_TIME_NONE, false);
    EXPECT_FALSE(full.IsEnabled());
    ASSERT_EQ(full.GetIntervals().size(), 1u);
    EXPECT_FALSE(full.GetIntervals()[0].flag);
    EXPECT_EQ(full, SettingsFilterCutController());
    EXPECT_EQ(full.CutToDuration(5 * S), 5 * S);

    // Keeping [0, 3 s] cuts the rest.
    const SettingsFilterCutController trimmed(0, 3 * S, AV_TIME_NONE, false);
    EXPECT_TRUE(trimmed.IsEnabled());
    EXPECT_EQ(trimmed.CutToDuration(5 * S), 3 * S);
}

TEST(CutController, IntervalsStayOrderedMergedAndCarryTheTimeCutBefore)
{
    SettingsFilterCutController c(0, AV_TIME_UNBOUNDED_END, AV_TIME_NONE, false);
    // The later cut goes in first, so the ordered result below shows that AddInterval sorts by
    // start.
    c.AddInterval(30 * S, 35 * S, AV_TIME_NONE, true);
    c.AddInterval(10 * S, 20 * S, AV_TIME_NONE, true);
    EXPECT_TRUE(c.IsEnabled());
    ASSERT_EQ(Cuts(c), (std::vector<std::pair<avTime, avTime>>{{10 * S, 20 * S}, {30 * S, 35 * S}}));
    EXPECT_EQ(c.GetIntervals()[0].value, 0);
    // An interval's value is the total cut before it, not including itself: 10 s for the second
    // cut, from the first cut's 20 - 10.
    EXPECT_EQ(c.GetIntervals()[1].value, 10 * S);

    // The mapping of output times into source times, cut points falling behind the cut.
    EXPECT_EQ(c.Result2Source(25 * S), 40 * S);
    // 27 s of output plus the first cut's 10 s is 37 s, which lies past the second cut's start at
    // 30 s, so its 5 s are added too: 42 s.
    EXPECT_EQ(c.Result2Source(27 * S), 42 * S);
    // Output 10 s is the seam where source 10 s and 20 s meet; the mapping picks the far side, so
    // playback resumes after the cut.
    EXPECT_EQ(c.Result2Source(10 * S), 20 * S);
    EXPECT_EQ(c.Result2Source(20 * S), 35 * S);
    EXPECT_EQ(c.Source2Result(40 * S), 25 * S);
    // A source time inside a cut has no output time of its own and collapses to the seam: 15 s
    // gives 10 s.
    EXPECT_EQ(c.Source2Result(15 * S), 10 * S);
    EXPECT_EQ(c.CutToDuration(60 * S), 45 * S);

    // Overlapping and touching ranges merge.
    c.AddInterval(18 * S, 31 * S, AV_TIME_NONE, true);
    // The range 18 to 31 s overlaps both cuts and fills the gap between them, leaving a single cut
    // from 10 to 35 s.
    EXPECT_EQ(Cuts(c), (std::vector<std::pair<avTime, avTime>>{{10 * S, 35 * S}}));
    const auto keep = c.KeepIntervals();
    ASSERT_EQ(keep.size(), 2u);
    EXPECT_EQ(keep[0].end, 10 * S);
    EXPECT_EQ(keep[1].start, 35 * S);
    EXPECT_EQ(keep[1].end, AV_TIME_UNBOUNDED_END);

    // An unflagged range puts its part back.
    c.AddInterval(20 * S, 25 * S, AV_TIME_NONE, false);
    EXPECT_EQ(Cuts(c), (std::vector<std::pair<avTime, avTime>>{{10 * S, 20 * S}, {25 * S, 35 * S}}));
    // Splitting the merged cut also renews the running total: before 25 s only 10 to 20 s is cut,
    // so the value is 10 s.
    EXPECT_EQ(c.GetIntervals()[1].value, 10 * S);
}

TEST(Settings, CloneCompareAndDeserialize)
{
    SettingsEffectTranspose t;
    t.SubAngle90();
    // Rotation counts quarter turns and wraps within 0 to 3: one step back from 0 gives 3, and two
    // steps forward from there give 1.
    EXPECT_EQ(t.GetRotation(), 3);
    t.AddAngle90();
    t.AddAngle90();
    EXPECT_EQ(t.GetRotation(), 1);

    SettingsAudioNoiseGate gate(-12);
    const std::unique_ptr<Settings> copy = gate.Clone();
    EXPECT_EQ(copy->GetClassId(), SettingsAudioNoiseGate::CLASS_ID);
    EXPECT_TRUE(copy->IsEqualTo(gate));
    SettingsAudioNoiseGate near = gate;
    // Equality of thresholds has a tolerance: a difference of 5e-6 still passes, while about 1e-4
    // does not.
    near.threshold += 5e-6;
    EXPECT_TRUE(near.IsEqualTo(gate));
    near.threshold += 1e-4;
    EXPECT_FALSE(near.IsEqualTo(gate));
    // Comparing settings of different classes throws instead of returning false, so callers must
    // match the class first.
    EXPECT_THROW(t.IsEqualTo(gate), std::bad_cast);

    try {
        gate.Deserialize("x");
        // Reached only if Deserialize returns without throwing, which must fail the test.
        ADD_FAILURE();
    } catch (const SettingsException& e) {
        EXPECT_NE(std::string(e.what()).find("Not implemented fill from string for settings CLASS_ID="
                                             + SettingsAudioNoiseGate::CLASS_ID),
                  std::string::npos);
    }

    // At strength 4, entries 1 to 3 come out as 0.75, 1.5 and 1.125 times that strength.
    const auto d = SettingsEffectDenoiseChromaLuma::FromStrength(4);
    EXPECT_DOUBLE_EQ(d.strengths[1], 3);
    EXPECT_DOUBLE_EQ(d.strengths[2], 6);
    EXPECT_DOUBLE_EQ(d.strengths[3], 4.5);
}

TEST(EffectSettingsChain, SetReplacesInPlaceAndCloneIsDeep)
{
    EffectSettingsChain chain;
    auto volume = std::make_shared<SettingsFilterAudioVolume>(2.0, false);
    chain.Set(volume);
    chain.Set(std::make_shared<SettingsAudioNoiseGate>(-20));
    // The name is part of the key, so this volume stands beside the unnamed one instead of
    // replacing it.
    chain.Set(std::make_shared<SettingsFilterAudioVolume>(0.5, true), "other");
    EXPECT_EQ(chain.Find(SettingsFilterAudioVolume::CLASS_ID), volume); // the very object

    chain.Set(std::make_shared<SettingsFilterAudioVolume>(3.0, true));
    // Still three entries: the new volume took over slot 0, and the one named "other" kept its
    // 0.5.
    ASSERT_EQ(chain.Entries().size(), 3u);
    EXPECT_EQ(chain.Entries()[0].settings->GetClassId(), SettingsFilterAudioVolume::CLASS_ID);
    EXPECT_DOUBLE_EQ(chain.Get<SettingsFilterAudioVolume>()->volume, 3.0);
    EXPECT_DOUBLE_EQ(chain.Get<SettingsFilterAudioVolume>("other")->volume, 0.5);

    EffectSettingsChain copy = chain.Clone();
    EXPECT_EQ(copy, chain);
    copy.Get<SettingsFilterAudioVolume>()->volume = 1.0;
    // If the clone shared its settings objects, the change would reach both chains and they would
    // still compare equal.
    EXPECT_NE(copy, chain);
    EXPECT_TRUE(chain.Remove(SettingsAudioNoiseGate::CLASS_ID));
    EXPECT_FALSE(chain.Remove(SettingsAudioNoiseGate::CLASS_ID));
    EXPECT_EQ(chain.Find(SettingsAudioNoiseGate::CLASS_ID), nullptr);
}

TEST(EffectSetup, ChainsBecomeCompilerDescriptions)
{
    EffectSettingsChain video;
    auto crop = std::make_shared<SettingsEffectCrop>(4, 2, 32, 24);
    video.Set(crop);
    auto turn = std::make_shared<SettingsEffectTranspose>(3);
    video.Set(turn);
    video.Set(std::make_shared<SettingsEffectFlip>(true, false));
    auto magic = std::make_shared<SettingsEffectMagicEnhance>();
    magic->SetBrightness(300);
    magic->hue = 181;
    magic->autoWhiteBalance = 1;
    video.Set(magic);
    video.Set(std::make_shared<SettingsEffectColorFilter>(SettingsEffectColorFilter::TYPE_WOOD));
    video.Set(std::make_shared<SettingsEffectRetroColors>(SettingsEffectRetroColors::TYPE_BLACK_WHITE));
    video.Set(std::make_shared<SettingsResizer>(320, 240, SettingsResizer::LETTERBOX));
    auto subs = std::make_shared<SettingsSubtitleDrawer>();
    subs->renderer.subtitlePath = "/tmp/a.srt";
    subs->timeShift = -1500000;
    video.Set(subs);

    SettingsFilterCutController cut;
    cut.AddInterval(S, 2 * S, AV_TIME_NONE, true);
    // The video cut is passed beside the chain, whereas the audio setup below finds its cut
    // controller inside the chain.
    const Media::VideoEffectSetup v = MakeVideoEffectSetup(video, &cut);
    EXPECT_EQ(v.cropX, 4);
    EXPECT_EQ(v.cropWidth, 32);
    EXPECT_EQ(v.rotate, 3);
    EXPECT_TRUE(v.flipHorizontal);
    // The brightness of 300 set above is limited to 255, while the hue of 181 passes unchanged.
    EXPECT_EQ(v.brightness, 255);
    EXPECT_EQ(v.hue, 181);
    EXPECT_TRUE(v.autoWhiteBalance);
    EXPECT_EQ(v.colorLook, Media::ColorLook::Sepia);
    EXPECT_EQ(v.retroLook, Media::ColorLook::BlackWhite);
    EXPECT_EQ(v.outputWidth, 320);
    EXPECT_EQ(v.resizeMode, Media::ResizeMode::Letterbox);
    EXPECT_EQ(v.subtitles.path, "/tmp/a.srt");
    EXPECT_EQ(v.subtitles.timeShift, -1500000);
    // The setup lists what to keep, the complement of the cut: 0 to 1 s, then 2 s to the unbounded
    // end.
    ASSERT_EQ(v.keep.size(), 2u);
    EXPECT_EQ(v.keep[0].end, S);
    EXPECT_EQ(v.keep[1].start, 2 * S);
    EXPECT_EQ(v.keep[1].end, Media::kEffectUnboundedEnd);
    EXPECT_FALSE(v.stabilize.enabled);
    EXPECT_NO_THROW(Media::CompileVideoEffects(v, {640, 480}));

    EffectSettingsChain audio;
    audio.Set(std::make_shared<SettingsFilterAudioVolume>(1.5, true));
    audio.Set(std::make_shared<SettingsAudioNoiseGate>(-25));
    audio.Set(std::make_shared<SettingsFilterCutController>(0, 3 * S, AV_TIME_NONE, false));
    const Media::AudioEffectSetup a = MakeAudioEffectSetup(audio);
    EXPECT_DOUBLE_EQ(a.volume, 1.5);
    EXPECT_TRUE(a.normalize);
    EXPECT_TRUE(a.noiseGate.enabled);
    EXPECT_DOUBLE_EQ(a.noiseGate.thresholdDb, -25);
    // The test never sets the attack, so this value comes from the defaults.
    EXPECT_DOUBLE_EQ(a.noiseGate.attack, 0.03);
    ASSERT_EQ(a.keep.size(), 1u);
    EXPECT_EQ(a.keep[0].end, 3 * S);

    // No cut settings: the whole stream, no trim in the graph.
    EXPECT_TRUE(MakeAudioEffectSetup(EffectSettingsChain()).keep.empty());
    // An empty setup compiles to FFmpeg's pass-through audio filter, so the graph stays valid with
    // nothing to do.
    EXPECT_EQ(Media::CompileAudioEffects(MakeAudioEffectSetup(EffectSettingsChain())), "anull");
}

// Runs each mixer kind with the same drawer; the two burn kinds must carry its path and alignment
// into the setup.
TEST(EffectSetup, OnlyBurntSubtitleMixersDrawIntoThePicture)
{
    SettingsSubtitleDrawer drawer;
    drawer.renderer.subtitlePath = "/tmp/b.ass";
    drawer.verticalAlign = 2;
    const struct
    {
        int32_t kind;
        bool drawn;
    } cases[] = {{SettingsSubtitleMixer::KIND_NONE, false},
                 {SettingsSubtitleMixer::KIND_SOFT, false},
                 {SettingsSubtitleMixer::KIND_BURN_STREAM, true},
                 {SettingsSubtitleMixer::KIND_BURN_FILE, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EffectSettingsChain video;
        video.Set(std::make_shared<SettingsSubtitleMixer>(c.kind, drawer));
        const Media::VideoEffectSetup v = MakeVideoEffectSetup(video);
        EXPECT_EQ(v.subtitles.path, c.drawn ? "/tmp/b.ass" : "");
        // The drawer's 2 differs from the setup's own default of 3, so a kind that is not drawn
        // shows that nothing was copied.
        EXPECT_EQ(v.subtitles.verticalAlign, c.drawn ? 2 : 3);
    }
    SettingsSubtitleMixer a(SettingsSubtitleMixer::KIND_SOFT, drawer);
    SettingsSubtitleMixer b = a;
    EXPECT_TRUE(a.Clone()->IsEqualTo(b));
    // The nested drawer takes part in the comparison, so one changed field inside it makes the
    // mixers differ.
    b.drawer.timeShift = 1;
    EXPECT_FALSE(a.IsEqualTo(b));
    EXPECT_THROW(SettingsFrameUploader().IsEqualTo(a), std::bad_cast);
}
