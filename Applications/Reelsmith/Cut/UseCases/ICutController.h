#pragma once
// The cut controller as the use case sees it: it cuts intervals out of the item, keeps them for
// undo and redo and tells its observers what happened, with the output duration before and after.
//
// Output time is time on the item's output after all cuts; source time is time in the input.

#include "TuningSets/AvTime.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <vector>

namespace Velmora::Converter::UseCases {

class ICutControllerObserver;

class ICutController : public virtual Core::EventPublisher<ICutControllerObserver>
{
public:
    struct Interval
    {
        avTime begin = 0;
        avTime end = 0;
        // Of an interval read from the item's cut settings: the time cut out before it, so that
        // begin - shift is its output time. Elsewhere AV_TIME_NONE.
        avTime shift = AV_TIME_NONE;
    };

    enum Status {
        Ok = 0,
        // The controller has no item; nothing changed.
        NoItem = 1
    };

    // Cuts out an interval given in output time.
    virtual void IntervalErased(const Interval& interval) = 0;
    virtual void UndoIntervalErased() = 0;
    virtual void RedoIntervalErased() = 0;
    // The shortest interval that may be cut.
    virtual avTime GetMinEraseInterval() const = 0;
    // The item's cuts placed in output time.
    virtual std::vector<Interval> GetDeletedIntervals() const = 0;
    // Forgets the history and removes every cut from the item.
    virtual void Reset() = 0;
    // Forgets the history; the item keeps its cuts.
    virtual void ClearHistory() = 0;
};

class ICutControllerObserver
{
public:
    // After IntervalErased: the interval passed in, the output duration before and after.
    virtual void OnErasedInterval(ICutController::Status status, const ICutController::Interval& interval,
                                  avTime before, avTime after) = 0;
    virtual void OnUndoErasedInterval(ICutController::Status status, avTime duration) = 0;
    virtual void OnRedoErasedInterval(ICutController::Status status, avTime duration) = 0;
    virtual ~ICutControllerObserver() = default;
};

} // namespace Velmora::Converter::UseCases
