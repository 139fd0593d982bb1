/*
 * Formats a microsecond count as clock text by splitting its absolute value into units and putting
 * the sign in front.
 */
#include "PipelineFacets/TimeFormat.h"

#include <cstdio>

namespace Velmora::Proc {

std::string T2S(std::int64_t microseconds)
{
    const bool negative = microseconds < 0;
    // Work in unsigned to keep INT64_MIN defined.
    const std::uint64_t us =
        negative ? std::uint64_t(0) - std::uint64_t(microseconds) : std::uint64_t(microseconds);
    // Fractions of a millisecond are cut off, not rounded: 1999 gives 00:00:00.001, and -500 still
    // shows its sign as -00:00:00.000.
    const std::uint64_t ms = us / 1000;
    const std::uint64_t seconds = ms / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%s%02llu:%02llu:%02llu.%03llu", negative ? "-" : "",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60), static_cast<unsigned long long>(ms % 1000));
    return text;
}

} // namespace Velmora::Proc
