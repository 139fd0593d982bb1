#include "MediaEngine/PlaybackReader.h"
#include "MediaEngine/EffectGraph.h"
#include "MediaTestFiles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Velmora::Media;
using Velmora::Test::Fixture;

namespace {

// The first frame after a seek to each of `times`, and the two after it.
std::vector<PlaybackFrame> FramesAt(PlaybackStream stream, bool skipToTarget,
                                    const std::vector<int64_t>& times)
{
    stream.skipToTarget = skipToTarget;
    PlaybackReader reader(stream, 48000, 2, 0);
    std::vector<PlaybackFrame> frames;
    for (const int64_t us : times) {
        reader.Seek(us);
        for (int i = 0; i < 3; ++i) {
            PlaybackFrame f;
            if (!reader.Next(f))
                break;
            frames.push_back(std::move(f));
        }
    }
    return frames;
}

} // namespace

// A seek between key frames (every 0.4 s in the clip) decodes from the one before; skipping
// the effects for the frames far before the target leaves what is shown as it was, also through
// a cut, where the timeline and the file's times differ.
TEST(PlaybackReader, SkippingToTheTargetShowsTheSameFrames)
{
    VideoEffectSetup effects;
    effects.deinterlace = true;
    PlaybackStream plain;
    plain.path = Fixture("video_2s.mp4");
    plain.expected = ExpectedInput::Unchecked();
    plain.filter = CompileVideoEffects(effects, {}).description;
    PlaybackStream cut = plain;
    cut.keep = {{200000, 600000}, {1000000, 1800000}};
    const std::vector<int64_t> times{0, 40000, 120000, 390000, 399999, 1000000, 1350000, 1960000, 5000000};
    for (const PlaybackStream& stream : {plain, cut}) {
        const std::vector<PlaybackFrame> all = FramesAt(stream, false, times);
        const std::vector<PlaybackFrame> skipped = FramesAt(stream, true, times);
        ASSERT_GT(all.size(), 10u);
        ASSERT_EQ(skipped.size(), all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(skipped[i].ptsUs, all[i].ptsUs) << i;
            EXPECT_TRUE(skipped[i].picture == all[i].picture) << "frame " << i << " at " << all[i].ptsUs;
        }
    }
}
