#pragma once
// The timeline as the cut module's presenters see it.

#include "TuningSets/AvTime.h"

namespace Velmora::Converter::Adapters {

class ITimelineMarker
{
public:
    enum Type {
        Playback = 0,
        CutBegin = 1,
        CutEnd = 2,
        CutGap = 3
    };
    // Moves the marker without reporting a user move.
    virtual void SetPosition(avTime position) = 0;
    virtual avTime GetPosition() const = 0;
    virtual Type GetType() const = 0;
    virtual ~ITimelineMarker() = default;
};

class ITimeline
{
public:
    virtual void SetTimeBounds(avTime min, avTime max) = 0;
    virtual avTime GetMinTime() const = 0;
    virtual avTime GetMaxTime() const = 0;
    virtual avTime GetPlaybackPosition() const = 0;
    virtual void SetPlaybackPosition(avTime position) = 0;
    // The marker of `type`, null when the timeline has none.
    virtual ITimelineMarker* GetMarker(ITimelineMarker::Type type) const = 0;
    virtual ~ITimeline() = default;
};

} // namespace Velmora::Converter::Adapters
