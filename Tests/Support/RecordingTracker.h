#pragma once
// A usage tracker for tests: keeps every event it would record (common parameters and fillers
// applied, consent honoured) instead of writing it out.

#include "UsageMeterForge/GeneralVelmoraTracker.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::Testing {

class RecordingTracker : public Tracking::GeneralVelmoraTracker
{
public:
    struct Event
    {
        std::string name;
        Tracking::EventParams params;
    };

    std::vector<Event> events;

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& event : events)
            names.push_back(event.name);
        return names;
    }

protected:
    void Record(const std::string& event, const Tracking::EventParams& params) override
    {
        if (Tracking::ApplicationTrackerFactory::HasConsent())
            events.push_back({event, params});
    }
};

// Gives or withholds the user's consent for the scope of a test, then withholds it again.
class ScopedConsent
{
public:
    explicit ScopedConsent(bool given)
        : m_given(std::make_shared<bool>(given))
    {
        auto state = m_given;
        Tracking::ApplicationTrackerFactory::SetConsentProvider([state] { return *state; });
    }
    ~ScopedConsent() { Tracking::ApplicationTrackerFactory::SetConsentProvider({}); }
    ScopedConsent(const ScopedConsent&) = delete;
    ScopedConsent& operator=(const ScopedConsent&) = delete;

    void Set(bool given) { *m_given = given; }

private:
    std::shared_ptr<bool> m_given;
};

} // namespace Velmora::Testing
