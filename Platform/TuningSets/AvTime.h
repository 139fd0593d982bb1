#pragma once
// Program time: signed microseconds.

#include <cstdint>
#include <limits>

namespace Velmora {

using avTime = int64_t;

// "No time": the lowest value.
constexpr avTime AV_TIME_NONE = std::numeric_limits<avTime>::min();
// End of a range that runs to the end of the file (30 days).
constexpr avTime AV_TIME_UNBOUNDED_END = 2592000000000LL;

} // namespace Velmora
