#pragma once
// The cut presenter as the use case sees it: the selection's bounds, the selection, the item's
// cuts and the enabled controls of the cut views; and the requests the views send, as events.

#include "Applications/Reelsmith/Cut/UseCases/ICutController.h"

namespace Velmora::Converter::UseCases {

class ICutPresenterEventObserver;

class ICutPresenter : public virtual Core::EventPublisher<ICutPresenterEventObserver>
{
public:
    // Bounds of the selection (output time).
    virtual avTime GetMinTime() const = 0;
    virtual void SetMinTime(avTime time) = 0;
    virtual avTime GetMaxTime() const = 0;
    virtual void SetMaxTime(avTime time) = 0;
    // Bounds of the selection's length.
    virtual avTime GetMinCutInterval() const = 0;
    virtual void SetMinCutInterval(avTime length) = 0;
    virtual avTime GetMaxCutInterval() const = 0;
    virtual void SetMaxCutInterval(avTime length) = 0;
    // The selection.
    virtual void SetCutMarkers(avTime begin, avTime end) = 0;
    virtual void SetDeletedIntervals(const std::vector<ICutController::Interval>& intervals) = 0;
    virtual void SetUndoEnabled(bool enabled) = 0;
    virtual void SetRedoEnabled(bool enabled) = 0;
    // Requests a cut of the current selection.
    virtual void IntervalErased() = 0;
    virtual void Reset() = 0;
};

class ICutPresenterEventObserver
{
public:
    virtual ~ICutPresenterEventObserver() = default;
    // A cut of this selection is requested.
    virtual void OnErasedInterval(avTime begin, avTime end) = 0;
    virtual void OnCutBeginTimeChanged(avTime time) = 0;
    virtual void OnCutEndTimeChanged(avTime time) = 0;
    virtual void OnUndoAction() = 0;
    virtual void OnRedoAction() = 0;
};

class ICutActionEventObserver
{
public:
    virtual ~ICutActionEventObserver() = default;
    // The selection that the action set.
    virtual void OnChangedInterval(avTime begin, avTime end) = 0;
};

} // namespace Velmora::Converter::UseCases
