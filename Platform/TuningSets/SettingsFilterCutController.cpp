/*
 * Keeps a list of cut ranges and converts times between the source and the shortened result.
 * Changes are appended as entries and replayed in order by UpdateOptimizedList, which uses Cut and
 * Keep to rebuild the short form. The time conversions rely on that form being ascending and free
 * of overlaps, so each change to m_entries must end in it.
 */
#include "TuningSets/SettingsFilterCutController.h"

#include <algorithm>

namespace Velmora::Proc {

const std::string SettingsFilterCutController::CLASS_ID = "settings_filter_cut_controller";

namespace {

struct Range
{
    avTime start;
    avTime end;
};

// Merges `r` with every range it overlaps or touches: 10 to 20 plus 20 to 30 becomes 10 to 30. `r`
// grows during the loop, and the sort then puts it back in its place.
void Cut(std::vector<Range>& cuts, Range r)
{
    std::vector<Range> out;
    for (const Range& c : cuts) {
        if (c.end < r.start || c.start > r.end)
            out.push_back(c);
        else
            r = {std::min(r.start, c.start), std::max(r.end, c.end)};
    }
    out.push_back(r);
    std::sort(out.begin(), out.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    cuts = std::move(out);
}

// Removes `r` from the cuts, splitting a range that reaches past both sides: keeping 20 to 30 out
// of a cut of 0 to 100 leaves 0 to 20 and 30 to 100.
void Keep(std::vector<Range>& cuts, Range r)
{
    std::vector<Range> out;
    for (const Range& c : cuts) {
        if (c.end <= r.start || c.start >= r.end) {
            out.push_back(c);
            continue;
        }
        if (c.start < r.start)
            out.push_back({c.start, r.start});
        if (c.end > r.end)
            out.push_back({r.end, c.end});
    }
    cuts = std::move(out);
}

} // namespace

SettingsFilterCutController::SettingsFilterCutController()
{
    m_entries.push_back({0, AV_TIME_UNBOUNDED_END, AV_TIME_NONE, false});
}

SettingsFilterCutController::SettingsFilterCutController(long long start, long long end, long long value,
                                                         bool flag)
{
    m_entries.push_back({0, AV_TIME_UNBOUNDED_END, AV_TIME_NONE, true});
    m_entries.push_back({start, end, value, flag});
    m_state = -1;
    UpdateOptimizedList();
}

void SettingsFilterCutController::AddInterval(long long start, long long end, long long value, bool flag)
{
    m_entries.push_back({start, end, value, flag});
    UpdateOptimizedList();
}

void SettingsFilterCutController::UpdateOptimizedList()
{
    std::vector<Range> cuts;
    for (const Interval& e : m_entries) {
        const Range r{std::clamp<avTime>(e.start, 0, AV_TIME_UNBOUNDED_END),
                      std::clamp<avTime>(e.end, 0, AV_TIME_UNBOUNDED_END)};
        // Ranges that are empty, reversed or wholly negative after clamping have no effect.
        if (r.end <= r.start)
            continue;
        if (e.flag)
            Cut(cuts, r);
        else
            Keep(cuts, r);
    }
    m_entries.clear();
    avTime before = 0;
    for (const Range& c : cuts) {
        // The incoming `value` is replaced here: cuts of 10 to 20 and 30 to 40 get 0 and 10.
        m_entries.push_back({c.start, c.end, before, true});
        before += c.end - c.start;
    }
    if (m_entries.empty())
        m_entries.push_back({0, AV_TIME_UNBOUNDED_END, AV_TIME_NONE, false});
}

bool SettingsFilterCutController::IsEnabled() const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [](const Interval& e) { return e.flag; });
}

std::vector<SettingsFilterCutController::Interval> SettingsFilterCutController::KeepIntervals() const
{
    std::vector<Interval> keep;
    avTime from = 0;
    for (const Interval& e : m_entries) {
        if (!e.flag)
            continue;
        if (e.start > from)
            keep.push_back({from, e.start, AV_TIME_NONE, false});
        from = std::max(from, e.end);
    }
    if (from < AV_TIME_UNBOUNDED_END)
        keep.push_back({from, AV_TIME_UNBOUNDED_END, AV_TIME_NONE, false});
    return keep;
}

avTime SettingsFilterCutController::CutToDuration(avTime sourceDuration) const
{
    avTime total = 0;
    // Clipping handles kept ranges beyond the source's end: with 10 to 20 cut and a duration of
    // 15, the parts give 10 and 0.
    for (const Interval& k : KeepIntervals())
        total += std::max<avTime>(0, std::min(k.end, sourceDuration) - k.start);
    return total;
}

avTime SettingsFilterCutController::Result2Source(avTime t) const
{
    // Ascending order matters, since `t` grows as it passes each cut. With cuts 10 to 20 and 30 to
    // 40, 25 becomes 35, which reaches the second cut and becomes 45.
    for (const Interval& e : m_entries)
        if (e.flag && t >= e.start)
            t += e.end - e.start;
    return t;
}

avTime SettingsFilterCutController::Source2Result(avTime t) const
{
    avTime removed = 0;
    for (const Interval& e : m_entries) {
        if (!e.flag || t < e.start)
            continue;
        // Inside a cut only the part before `t` counts: for a cut of 10 to 20, 15 loses 5 and maps
        // to 10.
        removed += std::min(t, e.end) - e.start;
    }
    return t - removed;
}

} // namespace Velmora::Proc
