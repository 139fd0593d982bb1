/*
 * Keeps the erased intervals in source time and rebuilds the item's cut from them after each
 * erase, undo or redo. An erase is converted through the cuts the item already holds, then added
 * to both m_erased and the undo stack. Stack entries below m_cursor are applied, those from
 * m_cursor on can be redone. Observers are told the result, or NoItem when there is no model to
 * change.
 */
#include "Applications/Reelsmith/Cut/Adapters/CutController.h"

#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <algorithm>

namespace Velmora::Converter::Adapters {

using UseCases::ICutControllerObserver;

CutController::CutController(std::shared_ptr<Entities::IItem> item)
    : m_item(std::move(item))
{
}

CutController::~CutController() = default;

std::vector<CutController::Interval> CutController::CoreIntervals() const
{
    std::vector<Interval> intervals;
    const std::shared_ptr<DataItem> model = m_item ? m_item->GetModelItemWithStreams() : nullptr;
    if (!model)
        return intervals;
    const auto cut = ItemEffects::GetCut(*model);
    if (!cut || !cut->IsEnabled())
        return intervals;
    for (const auto& entry : cut->GetIntervals())
        if (entry.flag)
            intervals.push_back({entry.start, entry.end, entry.value});
    return intervals;
}

std::vector<CutController::Interval> CutController::GetDeletedIntervals() const
{
    std::vector<Interval> intervals;
    for (const Interval& core : CoreIntervals()) {
        // An unset shift counts as zero; a begin of 5000 with shift 1000 is reported as 4000.
        const avTime shift = core.shift == AV_TIME_NONE ? 0 : core.shift;
        intervals.push_back({core.begin - shift, core.end - shift, AV_TIME_NONE});
    }
    return intervals;
}

void CutController::RewriteItemCuts()
{
    const std::shared_ptr<DataItem> model = m_item ? m_item->GetModelItemWithStreams() : nullptr;
    if (!model)
        return;
    // The old cut goes first, so an empty list leaves the item with no cut at all rather than an
    // empty one.
    ItemEffects::RemoveCut(*model);
    if (m_erased.empty())
        return;
    Proc::SettingsFilterCutController cut(0, AV_TIME_UNBOUNDED_END, AV_TIME_NONE, false);
    for (const Interval& interval : m_erased)
        cut.AddInterval(interval.begin, interval.end, AV_TIME_NONE, true);
    ItemEffects::SetCut(*model, cut);
}

avTime CutController::OutputDuration() const
{
    return m_item ? m_item->GetDestinationDuration(false) : 0;
}

void CutController::IntervalErased(const Interval& interval)
{
    if (!m_item || !m_item->GetModelItemWithStreams()) {
        PerformForEachEventHandler([&](ICutControllerObserver* o) {
            o->OnErasedInterval(NoItem, interval, AV_TIME_NONE, AV_TIME_NONE);
        });
        return;
    }
    const std::vector<Interval> core = CoreIntervals();
    // An empty list, as after ClearHistory, adopts the cuts already in the item; otherwise the
    // rewrite below would drop them. They are not put on the stack, so undo does not reach them.
    if (m_erased.empty())
        m_erased = core;
    // Output time to source time: every cut at or before a point lies before it in the source.
    avTime b = interval.begin;
    avTime e = interval.end;
    // With a cut of 10 to 20, an output interval of 15 to 18 becomes 25 to 28 in the source. Each
    // test uses the value already moved by earlier cuts, so the cuts must come in ascending order.
    for (const Interval& p : core) {
        if (b >= p.begin)
            b += p.end - p.begin;
        if (e >= p.begin)
            e += p.end - p.begin;
    }
    const Interval source{b, e, interval.shift};
    m_erased.push_back(source);
    // A new erase discards what could be redone: with three entries and the cursor at 1, the stack
    // shrinks to one, then grows to two.
    m_stack.resize(m_cursor);
    m_stack.push_back(source);
    ++m_cursor;
    const avTime before = OutputDuration();
    RewriteItemCuts();
    const avTime after = OutputDuration();
    // Observers get the interval as it was passed in, in output time, not the converted one.
    PerformForEachEventHandler(
        [&](ICutControllerObserver* o) { o->OnErasedInterval(Ok, interval, before, after); });
}

void CutController::UndoIntervalErased()
{
    if (m_cursor == 0)
        return;
    if (!m_item || !m_item->GetModelItemWithStreams()) {
        PerformForEachEventHandler(
            [](ICutControllerObserver* o) { o->OnUndoErasedInterval(NoItem, AV_TIME_NONE); });
        return;
    }
    --m_cursor;
    const Interval undone = m_stack[m_cursor];
    // Looked up by its bounds, because adopted cuts at the front of the list make positions differ
    // from those on the stack.
    m_erased.erase(
        std::remove_if(m_erased.begin(), m_erased.end(),
                       [&](const Interval& i) { return i.begin == undone.begin && i.end == undone.end; }),
        m_erased.end());
    RewriteItemCuts();
    const avTime duration = OutputDuration();
    PerformForEachEventHandler([&](ICutControllerObserver* o) { o->OnUndoErasedInterval(Ok, duration); });
}

void CutController::RedoIntervalErased()
{
    if (m_cursor >= m_stack.size())
        return;
    if (!m_item || !m_item->GetModelItemWithStreams()) {
        PerformForEachEventHandler(
            [](ICutControllerObserver* o) { o->OnRedoErasedInterval(NoItem, AV_TIME_NONE); });
        return;
    }
    // Stack entries are already in source time, so no conversion is needed.
    const Interval redone = m_stack[m_cursor];
    ++m_cursor;
    m_erased.push_back(redone);
    RewriteItemCuts();
    const avTime duration = OutputDuration();
    PerformForEachEventHandler([&](ICutControllerObserver* o) { o->OnRedoErasedInterval(Ok, duration); });
}

// Leaves the item's cut settings alone, unlike Reset, which removes them too.
void CutController::ClearHistory()
{
    m_erased.clear();
    m_stack.clear();
    m_cursor = 0;
}

// Sends no notification to observers; the history is cleared even when there is no model.
void CutController::Reset()
{
    ClearHistory();
    if (const std::shared_ptr<DataItem> model = m_item ? m_item->GetModelItemWithStreams() : nullptr)
        ItemEffects::RemoveCut(*model);
}

} // namespace Velmora::Converter::Adapters
