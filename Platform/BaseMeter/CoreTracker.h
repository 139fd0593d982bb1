#pragma once

#include "BaseSteward/Policy.h"
#include "UsageMeterForge/ApplicationTracker.h"

namespace Velmora::Tracking {

// The media core's reports, passed to the application tracker (which may be null).
class CoreTracker : public RefCounted<Proc::ICoreTracker>
{
public:
    explicit CoreTracker(ApplicationTrackerPtr tracker)
        : m_tracker(std::move(tracker))
    {
    }

    void ReportError(const std::string& event, const std::string& message,
                     const std::string& details) override
    {
        if (m_tracker)
            m_tracker->SendError(event, message, details);
    }

private:
    ApplicationTrackerPtr m_tracker;
};

} // namespace Velmora::Tracking
