#pragma once
// A view of the cut module: shows the selection's bounds, the item's cuts and the enabled
// controls, and reports the user's edits and clicks to its observers.

#include "Applications/Reelsmith/Cut/UseCases/ICutController.h"

namespace Velmora::Converter::Adapters {

class ICutSettingsViewEventObserver;

class ICutSettingsView : public virtual Core::EventPublisher<ICutSettingsViewEventObserver>
{
public:
    enum Control {
        Begin = 0,
        End = 1,
        Cut = 2,
        Undo = 3,
        Redo = 4
    };

    virtual void SetCutModeEnabled(bool enabled) = 0;
    virtual bool IsControlEnabled(int control) const = 0;
    virtual void SetControlEnabled(int control, bool enabled) = 0;
    // Show the bounds of the selection; no event follows.
    virtual void SetCutBeginTime(avTime time) = 0;
    virtual void SetCutEndTime(avTime time) = 0;
    // Show the item's cuts (output-time positions).
    virtual void SetDeletedIntervals(const std::vector<UseCases::ICutController::Interval>& intervals) = 0;
    // The cut state was reset.
    virtual void OnReset() = 0;
};

class ICutSettingsViewEventObserver
{
public:
    // The user moved a bound.
    virtual void OnCutBeginTimeChanged(avTime time) = 0;
    virtual void OnCutEndTimeChanged(avTime time) = 0;
    virtual void OnCutRequested() = 0;
    virtual void OnUndoRequested() = 0;
    virtual void OnRedoRequested() = 0;
    // The user finished editing a bound.
    virtual void OnBeginTimeEditingFinished() = 0;
    virtual void OnEndTimeEditingFinished() = 0;
    virtual ~ICutSettingsViewEventObserver() = default;
};

} // namespace Velmora::Converter::Adapters
