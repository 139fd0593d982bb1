/*
 * Builds usage events up in layers and passes them on. SendEvent starts from the caller's
 * parameters, adds the common ones kept by SetParams, lets the matching fillers add theirs, and
 * hands the result to Record, which asks ApplicationTrackerFactory for consent and then for a
 * tracker. The factory functions here keep one wrapper for the whole process behind a mutex.
 */
#include "GeneralVelmoraTracker.h"

#include <algorithm>
#include <mutex>

namespace Velmora::Tracking {

const std::string GeneralVelmoraTracker::APP_FIRST_START = "APP_FIRST_START";
const std::string GeneralVelmoraTracker::APP_EVERY_START = "APP_EVERY_START";
const std::string GeneralVelmoraTracker::APP_EXIT = "APP_EXIT";
const std::string GeneralVelmoraTracker::APP_FAILED = "APP_FAILED";
const std::string GeneralVelmoraTracker::SID = "SID";

namespace {

struct WrapperState
{
    std::mutex mutex;
    ApplicationTrackerWrapperPtr wrapper;
};

WrapperState& Wrapper()
{
    // Built on first use, so a call made during another file's static initialisation still finds a
    // constructed mutex.
    static WrapperState state;
    return state;
}

} // namespace

void GeneralVelmoraTracker::RegisterFiller(const std::string& event, std::shared_ptr<IDataFiller> filler,
                                           FillerKeyMatchingMethod)
{
    // A null filler is dropped here because SendEvent calls each stored one without a check.
    if (filler)
        m_fillers.emplace_back(event, std::move(filler));
}

void GeneralVelmoraTracker::ClearEvent(const std::string& event)
{
    m_fillers.erase(std::remove_if(m_fillers.begin(), m_fillers.end(),
                                   [&event](const auto& entry) { return entry.first == event; }),
                    m_fillers.end());
}

void GeneralVelmoraTracker::SendEvent(const std::string& event, EventParams params)
{
    if (m_finished)
        return;
    // emplace keeps a key that is already there, so a parameter given by the caller wins over a
    // common one of the same name.
    for (const auto& [name, value] : m_common)
        params.emplace(name, value);
    // Fillers run in the order they were registered and share one map, so a later one sees what an
    // earlier one added.
    for (const auto& [name, filler] : m_fillers) {
        if (name == event)
            filler->appendParams(params);
    }
    Record(event, params);
}

void GeneralVelmoraTracker::Initialize(const std::string&, const std::string& version,
                                       const std::string& module, const std::string&)
{
    m_version = version;
    m_module = module;
    m_initialized = true;
}

void GeneralVelmoraTracker::SetParams(const EventParams& params)
{
    for (const auto& [name, value] : params)
        m_common[name] = value;
}

void GeneralVelmoraTracker::Finish()
{
    m_finished = true;
}

void GeneralVelmoraTracker::Record(const std::string& event, const EventParams& params)
{
    if (!ApplicationTrackerFactory::HasConsent())
        return;
    if (const auto tracker = ApplicationTrackerFactory::GetApplicationTracker())
        tracker->SendEvent(event, params);
}

void ApplicationTrackerFactory::AddWrapper(ApplicationTrackerWrapperPtr wrapper)
{
    std::lock_guard<std::mutex> lock(Wrapper().mutex);
    Wrapper().wrapper = std::move(wrapper);
}

ApplicationTrackerWrapperPtr ApplicationTrackerFactory::GetWrapper()
{
    std::lock_guard<std::mutex> lock(Wrapper().mutex);
    // The returned pointer is a copy made under the lock; it keeps the wrapper alive even if
    // AddWrapper replaces it right after.
    return Wrapper().wrapper;
}

} // namespace Velmora::Tracking
