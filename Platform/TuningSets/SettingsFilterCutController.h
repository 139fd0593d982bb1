#pragma once
// An item's cut settings: which time ranges of the source are cut out of the result.
//
// The entries are applied in order: a flagged entry cuts its range out, an unflagged one puts
// its range back. After every change the list is rewritten in its short form: the cut ranges in
// ascending order, without overlaps, each flagged and carrying the time cut out before it; or,
// when nothing is cut, the single unflagged entry (0, AV_TIME_UNBOUNDED_END).

#include "TuningSets/AvTime.h"
#include "TuningSets/Settings.h"

#include <deque>
#include <string>
#include <vector>

namespace Velmora::Proc {

class SettingsFilterCutController : public SettingsOf<SettingsFilterCutController>
{
public:
    static const std::string CLASS_ID;

    struct Interval
    {
        avTime start = 0;
        avTime end = AV_TIME_UNBOUNDED_END;
        avTime value = AV_TIME_NONE; // after rewriting: the time cut out before this range
        bool flag = false;           // true: cut out
        bool operator==(const Interval& o) const
        {
            return start == o.start && end == o.end && value == o.value && flag == o.flag;
        }
    };

    // Keeps the whole file.
    SettingsFilterCutController();
    // Entries (0, unbounded end, no time, true) then (start, end, value, flag): with flag
    // false, everything outside [start, end] is cut.
    SettingsFilterCutController(long long start, long long end, long long value, bool flag);

    void AddInterval(long long start, long long end, long long value, bool flag);
    void UpdateOptimizedList();

    // True exactly when something is cut out.
    bool IsEnabled() const;

    const std::deque<Interval>& GetIntervals() const { return m_entries; }

    // The kept ranges of the source, ascending; the last may end at AV_TIME_UNBOUNDED_END.
    std::vector<Interval> KeepIntervals() const;
    // Length of the result for a source of `sourceDuration`.
    avTime CutToDuration(avTime sourceDuration) const;
    // Source time shown at result time `t` (a time at a cut point falls behind the cut).
    avTime Result2Source(avTime t) const;
    // Result time of source time `t`; inside a cut range, the cut point.
    avTime Source2Result(avTime t) const;

    bool operator==(const SettingsFilterCutController& other) const { return m_entries == other.m_entries; }
    bool operator!=(const SettingsFilterCutController& other) const { return !(*this == other); }

private:
    std::deque<Interval> m_entries;
    int32_t m_state = -1;
};

} // namespace Velmora::Proc
