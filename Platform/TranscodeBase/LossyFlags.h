#pragma once
// Whether an item's rotation or cut can be written by copying its streams (a save without
// converting), as a set of bits:
//   1  the item cannot be saved without converting at all (no video, a DVD, a join, a picture,
//      a format that cannot be copied);
//   2  applied effects stand in the way (anything but the rotation and the cut, or a rotation or
//      cut that cannot be kept, see 8 and 16);
//   4  no preset to judge by (set by the caller);
//   8  a cut cannot be kept: only H.264 video and sound-only files are cut by copying;
//   16 a rotation cannot be kept: only MP4, MOV and M4V files carry it as a display matrix.

#include "TranscodeBase/DataItem.h"

#include <cstdint>

namespace Velmora {

namespace Proc {
using LossyFlags = uint32_t;
} // namespace Proc

inline constexpr Proc::LossyFlags LOSSY_NOT_POSSIBLE = 1;
inline constexpr Proc::LossyFlags LOSSY_EFFECTS_APPLIED = 2;
inline constexpr Proc::LossyFlags LOSSY_NO_PRESET = 4;
inline constexpr Proc::LossyFlags LOSSY_CUT_NOT_KEPT = 8;
inline constexpr Proc::LossyFlags LOSSY_ROTATION_NOT_KEPT = 16;

Proc::LossyFlags GetLossyFlags(const DataItem& item, const TrimmedPreset& preset);

} // namespace Velmora
