#pragma once

#include <QMetaType>

#include <cstdint>

namespace Velmora {

// Progress of a job. For a batch conversion: `percentage` 0..100, `value` 0 and `remaining` the
// remaining time in seconds (0 while it is being estimated, negative when there is no estimate).
struct Progress
{
    Progress() = default;
    Progress(int percentage_, std::int64_t value_, std::int64_t remaining_)
        : percentage(percentage_)
        , value(value_)
        , remaining(remaining_)
    {
    }

    int percentage = 0;
    std::int64_t value = 0;
    std::int64_t remaining = 0;
};

inline bool operator==(const Progress& a, const Progress& b)
{
    return a.percentage == b.percentage && a.value == b.value && a.remaining == b.remaining;
}

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Progress)
