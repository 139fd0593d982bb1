#pragma once
// The only part of the cut module that reads and writes the item's cut settings. It turns an
// interval chosen in output time into source time, keeps the intervals erased so far and an
// undo stack of the erases made since the history was last cleared, and after every change
// rewrites the item's cut settings from that list. GUI thread only.

#include "Applications/Reelsmith/Cut/Entities/IEntities.h"
#include "Applications/Reelsmith/Cut/UseCases/ICutController.h"

#include <memory>
#include <vector>

namespace Velmora::Converter::Adapters {

class CutController : public UseCases::ICutController,
                      public Core::EventHandlerList<UseCases::ICutControllerObserver>
{
public:
    static constexpr avTime kMinEraseInterval = 4200;

    explicit CutController(std::shared_ptr<Entities::IItem> item);
    ~CutController() override;

    void IntervalErased(const Interval& interval) override;
    void UndoIntervalErased() override;
    void RedoIntervalErased() override;
    avTime GetMinEraseInterval() const override { return kMinEraseInterval; }
    std::vector<Interval> GetDeletedIntervals() const override;
    void Reset() override;
    void ClearHistory() override;

    // The erased list (source time) and the undo stack with its cursor, for tests.
    const std::vector<Interval>& GetErasedList() const { return m_erased; }
    size_t GetUndoCursor() const { return m_cursor; }
    size_t GetUndoDepth() const { return m_stack.size(); }

private:
    // The flagged intervals of the item's cut settings (source time, with their shifts).
    std::vector<Interval> CoreIntervals() const;
    void RewriteItemCuts();
    avTime OutputDuration() const;

    std::shared_ptr<Entities::IItem> m_item;
    std::vector<Interval> m_erased;
    std::vector<Interval> m_stack;
    size_t m_cursor = 0;
};

} // namespace Velmora::Converter::Adapters
