#pragma once
// Keeps the selection and its bounds for the two cut views (the trim page's settings panel and
// the timeline presenter), keeps both views showing the same selection, clamps what the user
// enters, decides which controls are enabled, and turns view requests into presenter events for
// the cut use case. A view may be absent (no trim page was built): it is skipped. GUI thread only.

#include "Applications/Reelsmith/Cut/Adapters/ICutSettingsView.h"
#include "Applications/Reelsmith/Cut/UseCases/ICutPresenter.h"

#include <memory>

namespace Velmora::Converter::Adapters {

class CutPresenter : public UseCases::ICutPresenter,
                     public Core::EventHandlerList<UseCases::ICutPresenterEventObserver>
{
public:
    CutPresenter(std::shared_ptr<ICutSettingsView> first, std::shared_ptr<ICutSettingsView> second);
    ~CutPresenter() override;

    avTime GetMinTime() const override;
    void SetMinTime(avTime time) override;
    avTime GetMaxTime() const override;
    void SetMaxTime(avTime time) override;
    avTime GetMinCutInterval() const override;
    void SetMinCutInterval(avTime length) override;
    avTime GetMaxCutInterval() const override;
    void SetMaxCutInterval(avTime length) override;
    void SetCutMarkers(avTime begin, avTime end) override;
    void SetDeletedIntervals(const std::vector<UseCases::ICutController::Interval>& intervals) override;
    void SetUndoEnabled(bool enabled) override;
    void SetRedoEnabled(bool enabled) override;
    void IntervalErased() override;
    void Reset() override;

    avTime GetBegin() const;
    avTime GetEnd() const;

private:
    class Impl;
    class ViewObserver;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Velmora::Converter::Adapters
