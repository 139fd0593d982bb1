/*
 * Derives special-purpose setups without touching any media file: a preview clip cut from an
 * existing setup, and stream-copy setups for trimming and rotating. The rotate setup is the trim
 * setup with nothing cut and a rotation added.
 */
#include "MediaEngine/TranscodeSetup.h"

#include <algorithm>

namespace Velmora::Media {

ConversionSetup PreviewClipSetup(const ConversionSetup& item, int64_t startUs, int64_t durationUs)
{
    ConversionSetup clip = item;
    if (clip.inputs.size() > 1)
        clip.inputs.resize(1); // a preview shows the first file of a join
    // Without an input or a positive duration the item's own cut stays as it is, though a join is
    // already reduced to its first file.
    if (clip.inputs.empty() || durationUs <= 0)
        return clip;
    startUs = std::max<int64_t>(0, startUs);

    // Walk the kept parts in output order and keep [startUs, startUs + durationUs) of the
    // output timeline, expressed again as parts of the input.
    std::vector<KeepInterval> keep = clip.inputs.front().keep;
    // An empty list means the whole input; one default interval stands in for it so that the loop
    // has a part to narrow.
    if (keep.empty())
        keep.push_back(KeepInterval{});
    std::vector<KeepInterval> narrowed;
    // Position on the output timeline, where the kept parts lie end to end. With parts 10-20 s and
    // 40-50 s and a window of 5-15 s, the first part covers output 0-10 and gives 15-20, the
    // second covers 10-20 and gives 40-45.
    int64_t outPos = 0;
    const int64_t windowStart = startUs;
    const int64_t windowEnd = startUs + durationUs;
    for (const KeepInterval& part : keep) {
        const int64_t length = part.end - part.start;
        const int64_t partOutStart = outPos;
        const int64_t partOutEnd = outPos + length;
        outPos = partOutEnd;
        const int64_t from = std::max(partOutStart, windowStart);
        const int64_t to = std::min(partOutEnd, windowEnd);
        if (from >= to)
            continue;
        narrowed.push_back(
            KeepInterval{part.start + (from - partOutStart), part.start + (to - partOutStart)});
    }
    // The window lies past the end of the output. A zero-length part is stored because an empty
    // list would select the whole input.
    if (narrowed.empty())
        narrowed.push_back(KeepInterval{keep.front().start, keep.front().start});
    clip.inputs.front().keep = narrowed;
    return clip;
}

ConversionSetup LosslessTrimSetup(const std::string& input, const ExpectedInput& expected,
                                  const std::vector<KeepInterval>& keep, const std::string& output)
{
    ConversionSetup setup;
    InputSetup in;
    in.path = input;
    in.expected = expected;
    in.keep = keep;
    in.subtitleStreams.clear();
    setup.inputs.push_back(in);
    setup.output.path = output;
    setup.video.copy = true;
    setup.audio.copy = true;
    setup.subtitles = SubtitleMode::Copy;
    return setup;
}

ConversionSetup LosslessRotateSetup(const std::string& input, const ExpectedInput& expected, int degrees,
                                    const std::string& output)
{
    ConversionSetup setup = LosslessTrimSetup(input, expected, {}, output);
    // C++ keeps the sign in %, hence the added turn: -90 becomes 270 and 450 becomes 90. A
    // negative result must not get through, as -1 means keeping the source's rotation.
    setup.video.rotation = ((degrees % 360) + 360) % 360;
    return setup;
}

} // namespace Velmora::Media
