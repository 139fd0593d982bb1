#pragma once
// Lets the cut presenter treat the timeline under the player together with the player's cut
// buttons as one cut view. Towards the timeline it adds and removes the cut markers and one
// read-only marker per removed fragment when cut mode is switched, places the cut markers at the
// times the cut presenter sets, and moves the playback position to a cut marker when that marker
// is set or moved. Towards its observers it reports marker drags and the buttons' clicks as the
// view's events. GUI thread only.

#include "Applications/Reelsmith/Cut/Adapters/ICutSettingsView.h"
#include "Applications/Reelsmith/Cut/Adapters/ITimeline.h"
#include "Applications/Reelsmith/Cut/UseCases/ICutPresenter.h"

#include <memory>

namespace Velmora::Converter::Adapters {

class TimelinePresenter : public ICutSettingsView,
                          public Core::EventHandlerList<ICutSettingsViewEventObserver>
{
public:
    TimelinePresenter(const std::shared_ptr<ITimeline>& timeline,
                      const std::shared_ptr<ICutSettingsView>& controls);
    ~TimelinePresenter() override;

    // The cut presenter whose bounds it reads; an empty pointer clears it.
    void SetCutPresenter(const std::shared_ptr<UseCases::ICutPresenter>& presenter);

    void SetCutModeEnabled(bool enabled) override;
    bool IsControlEnabled(int control) const override;
    void SetControlEnabled(int control, bool enabled) override;
    void SetCutBeginTime(avTime time) override;
    void SetCutEndTime(avTime time) override;
    void SetDeletedIntervals(const std::vector<UseCases::ICutController::Interval>& intervals) override;
    void OnReset() override;

    bool IsCutModeEnabled() const;
    std::vector<avTime> GetGapTimes() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Velmora::Converter::Adapters
