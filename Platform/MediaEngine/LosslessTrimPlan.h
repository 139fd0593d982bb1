#pragma once
// What a stream-copied trim writes. A copied video can only start at a key frame, so each kept
// part starts at the key frame at or before its chosen start; it ends at the last packet before
// its chosen end (the copy takes the pictures that those need, not the rest of the group). A part
// whose start moves back into the part before is joined to it. The removed parts (the cuts)
// between and around the kept ones shrink by the time their end moved back, or vanish. Free of
// FFmpeg headers.

#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/FileIdentity.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Velmora::Media {

struct LosslessCut
{
    enum class Fate {
        Kept,    // removed as chosen
        Shrunk,  // removed in part: its end moved back to a key frame
        Vanished // nothing of it is removed
    };
    int64_t chosenStart = 0; // µs of the input
    int64_t chosenEnd = 0;
    int64_t writtenStart = 0; // what is removed; equal to writtenEnd when it vanished
    int64_t writtenEnd = 0;
    Fate fate = Fate::Kept;
};

struct LosslessTrimPlan
{
    std::vector<KeepInterval> written; // kept parts as written, in order, not overlapping
    std::vector<LosslessCut> cuts;     // the removed parts chosen, in order
};

// The plan for kept parts `keep` (in order, not overlapping) of an input `durationUs` long
// (<= 0: unknown; a part ending at kEffectUnboundedEnd runs to the end). Parts end at the end
// of the input at the latest; one that starts there (the empty rest a cut to the end leaves)
// is dropped. `keyFrameAtOrBefore` gives the time of the key frame a copy starting at a time
// starts at. A stream-copying job writes exactly `written`.
LosslessTrimPlan PlanLosslessTrim(const std::vector<KeepInterval>& keep, int64_t durationUs,
                                  const std::function<int64_t(int64_t)>& keyFrameAtOrBefore);

// The plan for the file `expected` names at `input` (UTF-8 path, InputFile::Open): its video's
// key frames, none for a file without video. Throws MediaError when the file cannot be read.
LosslessTrimPlan PlanLosslessTrim(const std::string& input, const ExpectedInput& expected,
                                  const std::vector<KeepInterval>& keep);

} // namespace Velmora::Media
