#pragma once

#include <cstdint>
#include <string>

namespace Velmora::Proc {

// A time in microseconds as "HH:MM:SS.mmm" (hours grow past 99 as needed, negative times get a
// leading '-'). Used in logs.
std::string T2S(std::int64_t microseconds);

} // namespace Velmora::Proc
