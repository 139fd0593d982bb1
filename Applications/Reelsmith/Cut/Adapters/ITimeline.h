#pragma once
// The player's timeline as the cut module's presenters see it: time bounds, the playback
// position, and markers (the playback marker, the two cut markers and one marker per removed
// fragment).

#include "TuningSets/AvTime.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <vector>

namespace Velmora::Converter::Adapters {

class ITimelineMarkerEventObserver;

class ITimelineMarker : public virtual Core::EventPublisher<ITimelineMarkerEventObserver>
{
public:
    enum Type {
        Default = 0,  // the playback marker
        CutBegin = 1, // start of the fragment selected for cutting
        CutEnd = 2,   // its end
        CutGap = 3    // place of a removed fragment (read-only)
    };

    virtual Type GetType() const = 0;
    virtual avTime GetPosition() const = 0;
    // Moves the marker; only the playback marker reports the move.
    virtual void SetPosition(avTime position) = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
};

class ITimelineMarkerEventObserver
{
public:
    virtual void OnPositionChanged(avTime position, ITimelineMarker::Type type) = 0;
    // A drag of the marker ended.
    virtual void OnDragged(ITimelineMarker::Type type) = 0;
    virtual ~ITimelineMarkerEventObserver() = default;
};

class ITimeline
{
public:
    virtual void SetTimeBounds(avTime min, avTime max) = 0;
    virtual avTime GetMinTime() const = 0;
    virtual avTime GetMaxTime() const = 0;
    // A new marker of the type at the position; the timeline owns it.
    virtual ITimelineMarker* AddMarker(ITimelineMarker::Type type, avTime position) = 0;
    // Deletes the marker; one not on this timeline changes nothing.
    virtual void RemoveMarker(ITimelineMarker* marker) = 0;
    virtual std::vector<ITimelineMarker*> GetMarkers() const = 0;
    // The first marker of the type, null when the timeline has none.
    virtual ITimelineMarker* GetMarker(ITimelineMarker::Type type) const = 0;
    virtual avTime GetPlaybackPosition() const = 0;
    virtual void SetPlaybackPosition(avTime position) = 0;
    // Puts `marker`'s thumb exactly where `reference`'s thumb is (its time stays).
    virtual void AlignMarker(ITimelineMarker* marker, const ITimelineMarker* reference) = 0;
    virtual ~ITimeline() = default;
};

} // namespace Velmora::Converter::Adapters
