#pragma once

#include <cstdint>

namespace Velmora {

// Kind of value a Core::Property holds.
enum PropertyTypes : std::int32_t {
    PT_EMPTY = 0, // no value
    PT_BOOL = 1,
    PT_DOUBLE = 3,
    PT_STRING = 4,
    PT_INT64 = 5, // long long
    PT_ARRAY = 6, // holds named children
};

} // namespace Velmora
