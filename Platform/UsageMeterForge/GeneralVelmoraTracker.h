#pragma once
// The tracker through which the program's own statistics send usage events. Data fillers add
// their parameters to the events they are registered for, within the sending call; the events
// then go to the process's application tracker, which records them only while the user agrees.

#include "ApplicationTracker.h"

#include "BaseFacets/RefCount.h"

#include <boost/intrusive_ptr.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::Tracking {

using EventParams = std::map<std::string, std::string>;

// Adds parameters to the events it is registered for.
class IDataFiller
{
public:
    virtual ~IDataFiller() = default;
    virtual void appendParams(EventParams& params) = 0;
};

// How a filler's event name is matched: the program only uses an exact name.
enum FillerKeyMatchingMethod {
    FillerKeyExact = 0,
};

class GeneralVelmoraTracker : public RefCounted<IRefCountable>
{
public:
    static const std::string APP_FIRST_START;
    static const std::string APP_EVERY_START;
    static const std::string APP_EXIT;
    static const std::string APP_FAILED;
    static const std::string SID;

    GeneralVelmoraTracker() = default;
    ~GeneralVelmoraTracker() override = default;

    void RegisterFiller(const std::string& event, std::shared_ptr<IDataFiller> filler,
                        FillerKeyMatchingMethod method = FillerKeyExact);
    void ClearEvent(const std::string& event);

    // Adds the common parameters and the registered fillers' parameters, then records the event
    // while the user agrees (checked at every event, so a withdrawn consent holds at once).
    virtual void SendEvent(const std::string& event, EventParams params);
    virtual void Initialize(const std::string& initializer, const std::string& version,
                            const std::string& module, const std::string& reserved);
    // Parameters added to every later event (the session id).
    virtual void SetParams(const EventParams& params);
    // Ends the tracker's work; later events are dropped.
    virtual void Finish();

    bool IsInitialized() const { return m_initialized; }
    bool IsFinished() const { return m_finished; }
    const std::string& Version() const { return m_version; }

protected:
    // Where a complete event goes: the application tracker, when the user agrees.
    virtual void Record(const std::string& event, const EventParams& params);

private:
    std::vector<std::pair<std::string, std::shared_ptr<IDataFiller>>> m_fillers;
    EventParams m_common;
    std::string m_version;
    std::string m_module;
    bool m_initialized = false;
    bool m_finished = false;
};

using GeneralVelmoraTrackerPtr = boost::intrusive_ptr<GeneralVelmoraTracker>;

// What the factory keeps of a tracker the program made: its application tracker's users reach
// the program's tracker through it.
class IApplicationTrackerWrapper : public virtual IRefCountable
{
public:
    virtual GeneralVelmoraTrackerPtr GetTracker() const = 0;
};

using ApplicationTrackerWrapperPtr = boost::intrusive_ptr<IApplicationTrackerWrapper>;

class TrackerWrapper : public RefCounted<IApplicationTrackerWrapper>
{
public:
    explicit TrackerWrapper(GeneralVelmoraTrackerPtr tracker)
        : m_tracker(std::move(tracker))
    {
    }
    GeneralVelmoraTrackerPtr GetTracker() const override { return m_tracker; }

private:
    GeneralVelmoraTrackerPtr m_tracker;
};

} // namespace Velmora::Tracking
