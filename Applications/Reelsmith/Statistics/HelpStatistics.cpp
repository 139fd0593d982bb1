/*
 * Turns calls about the help window into usage events. Opening calls store a start time and send
 * at once; closing calls send the time passed since then. HintChanged sends nothing: it raises a
 * count that goes out with the next AreaClosed and is then reset. There is one start time for the
 * window and one for the area, so a closing call relies on its opening call having come first, and
 * areas have to be opened one at a time.
 */
#include "HelpStatistics.h"

#include "BaseClock/Clock.h"
#include "LoomToolbox/Formatters.h"
#include "UsageMeterForge/GeneralVelmoraTracker.h"

#include <cstdint>
#include <map>
#include <string>

namespace Velmora::Converter {

namespace {

const std::string EVENT_HELP_WINDOW_OPENED = "HELP_WINDOW_OPENED";
const std::string EVENT_HELP_WINDOW_CLOSED = "HELP_WINDOW_CLOSED";
const std::string EVENT_HELP_AREA_OPENED = "HELP_AREA_OPENED";
const std::string EVENT_HELP_AREA_CLOSED = "HELP_AREA_CLOSED";
const std::string KEY_BUTTON = "BUTTON";
const std::string KEY_DURATION = "DURATION";
const std::string KEY_NAME = "NAME";
const std::string KEY_HINTS_VIEWEDCOUNT = "HINTS_VIEWED_COUNT";

// Keyed by the control's object name. A name not listed here is reported with an empty BUTTON
// value; the event is still sent.
const std::map<QString, std::string> HELP_OPEN_CONTROLS_MAPPING = {
    {"startTutorialButton", "START_BUTTON"},
    {"helpButton", "HINT_BUTTON"},
};

constexpr std::int64_t MICROSECONDS_PER_SECOND = 1000000;

std::string Duration(std::int64_t microseconds)
{
    // The division drops fractions of a second: 61900000 microseconds count as 61 seconds.
    return Util::DurationInSecondsToString(long(microseconds / MICROSECONDS_PER_SECOND), "HH:mm:ss")
        .toStdString();
}

} // namespace

struct HelpStatisticsHandler::Impl
{
    explicit Impl(boost::intrusive_ptr<Tracking::GeneralVelmoraTracker> tracker)
        : tracker(std::move(tracker))
    {
    }

    void Send(const std::string& event, std::map<std::string, std::string> params)
    {
        // Without a tracker nothing is sent, but the start times and the hint count are still
        // kept.
        if (tracker)
            tracker->SendEvent(event, params);
    }

    void OnWindowOpened(const QString& control)
    {
        windowOpened = clock.Now();
        const auto it = HELP_OPEN_CONTROLS_MAPPING.find(control);
        Send(EVENT_HELP_WINDOW_OPENED,
             {{KEY_BUTTON, it == HELP_OPEN_CONTROLS_MAPPING.end() ? std::string() : it->second}});
    }

    void OnWindowClosed()
    {
        Send(EVENT_HELP_WINDOW_CLOSED, {{KEY_DURATION, Duration(clock.Now() - windowOpened)}});
    }

    // Leaves the hint count alone: hints reported between two areas count for the one closed next.
    void OnAreaOpened(const QString& area)
    {
        areaOpened = clock.Now();
        Send(EVENT_HELP_AREA_OPENED, {{KEY_NAME, area.toUtf8().toStdString()}});
    }

    void OnAreaClosed(const QString& area)
    {
        Send(EVENT_HELP_AREA_CLOSED,
             {{KEY_NAME, area.toUtf8().toStdString()},
              {KEY_HINTS_VIEWEDCOUNT, std::to_string(hintsViewed)},
              {KEY_DURATION, Duration(clock.Now() - areaOpened)}});
        // With the last hint forgotten, the next area can count that same hint again as its first.
        lastHint.clear();
        hintsViewed = 0;
    }

    boost::intrusive_ptr<Tracking::GeneralVelmoraTracker> tracker;
    Time::SteadyClock clock;
    std::int64_t windowOpened = 0;
    std::int64_t areaOpened = 0;
    std::uint32_t hintsViewed = 0;
    QString lastHint;
};

HelpStatisticsHandler::HelpStatisticsHandler(boost::intrusive_ptr<Tracking::GeneralVelmoraTracker> tracker)
    : m_impl(std::make_unique<Impl>(std::move(tracker)))
{
}

HelpStatisticsHandler::~HelpStatisticsHandler() = default;

void HelpStatisticsHandler::HelpWindowOpened(const QString& control)
{
    m_impl->OnWindowOpened(control);
}

void HelpStatisticsHandler::HelpWindowClosed()
{
    m_impl->OnWindowClosed();
}

void HelpStatisticsHandler::AreaOpened(const QString& area)
{
    m_impl->OnAreaOpened(area);
}

void HelpStatisticsHandler::AreaClosed(const QString& area)
{
    m_impl->OnAreaClosed(area);
}

void HelpStatisticsHandler::HintChanged(const QString& hint)
{
    // Only direct repeats are skipped: A, A, B, A counts 3. The last hint starts out empty, so an
    // empty hint reported first in an area is not counted.
    if (hint == m_impl->lastHint)
        return;
    ++m_impl->hintsViewed;
    m_impl->lastHint = hint;
}

} // namespace Velmora::Converter
