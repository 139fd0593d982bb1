/*
 * Maps times to slider positions and keeps the slider value, the marker thumbs and the coloured
 * ranges in step with them. Each marker holds the exact time, while its thumb shows only a whole
 * position, so positions are worked out again from the times whenever the bounds or the width
 * change. The mapping must be refreshed first, then the thumbs and ranges, then the slider value.
 * A guard flag tells value changes made by the code from those made by the user, and only the
 * latter are turned back into a time.
 */
#include "Applications/Reelsmith/Cut/Details/Timeline.h"

#include "Applications/Reelsmith/Cut/Details/TimelineMarker.h"

#include "BaseFacets/ScopedFunctionCall.h"
#include "LoomToolbox/MediaTime.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace Velmora::Converter::Details {

using Adapters::ITimelineMarker;

// Registered on the two cut markers only. A new time on either one redraws the ranges and passes
// on which marker moved. This does not loop, because UpdateRanges() moves thumbs with their
// signals blocked and does not set marker times.
class Timeline::MarkerObserver : public Adapters::ITimelineMarkerEventObserver
{
public:
    explicit MarkerObserver(Timeline& timeline)
        : m_timeline(timeline)
    {
    }
    void OnPositionChanged(avTime, ITimelineMarker::Type type) override { m_timeline.UpdateRanges(type); }
    void OnDragged(ITimelineMarker::Type) override {}

private:
    Timeline& m_timeline;
};

Timeline::Timeline(QWidget* parent)
    : Gui::AdvancedSlider(parent)
    , m_markerObserver(std::make_unique<MarkerObserver>(*this))
{
    UpdatePositionInterpolation();
    connect(this, &QSlider::valueChanged, this, &Timeline::OnValueChanged);
    setRange(0, 1000000);
    // Lets mouse moves arrive with no button pressed, which the hover text needs.
    setAttribute(Qt::WA_MouseTracking);
    // The playback marker. It is the first in the list and stays for the timeline's lifetime
    // unless someone removes it.
    AddMarker(ITimelineMarker::Default, 0);
}

Timeline::~Timeline()
{
    // The markers belong to the timeline: whoever added them has let go of them by now (the
    // presenter that adds the cut markers holds the timeline until it is gone itself).
    const std::vector<ITimelineMarker*> markers = std::move(m_markers);
    // Empties the list before the deletes, so a lookup made while a marker is being destroyed
    // finds none. The deletes run in the destructor body, while the marker observer still exists.
    m_markers.clear();
    for (ITimelineMarker* marker : markers)
        delete marker;
}

// ---- mapping --------------------------------------------------------------------------------

void Timeline::UpdatePositionInterpolation()
{
    // Has to run after each change of the time bounds or the slider range, as both conversions
    // below use this copy and not the live values.
    m_mapping = {double(m_min), double(m_max), double(minimum()), double(maximum())};
}

// Linear and rounded to the nearest position. With bounds 0 to 10,000,000 µs and a range of 0 to
// 1000, 2,500,000 µs gives 250. Times outside the bounds are not clamped here. Empty bounds would
// divide by zero, so they give the first position.
int Timeline::time2position(avTime time) const
{
    const Mapping& m = m_mapping;
    if (m.t1 == m.t0)
        return int(m.p0);
    return int(std::llround((double(time) - m.t0) * (m.p1 - m.p0) / (m.t1 - m.t0) + m.p0));
}

// The inverse, exact only to one position. In the same example 1,234,567 µs becomes position 123,
// which converts back to 1,230,000 µs.
avTime Timeline::position2time(int position) const
{
    const Mapping& m = m_mapping;
    if (m.p1 == m.p0)
        return avTime(m.t0);
    return avTime(std::llround((double(position) - m.p0) * (m.t1 - m.t0) / (m.p1 - m.p0) + m.t0));
}

// ---- bounds and position --------------------------------------------------------------------

void Timeline::SetTimeBounds(avTime min, avTime max)
{
    m_min = min;
    m_max = max;
    UpdatePositionInterpolation();
    // No marker was moved here; naming the end marker means that its thumb gives way if the new
    // scale brings the two too close.
    UpdateRanges(ITimelineMarker::CutEnd);
    PlaceSliderValue();
    emit TimeBoundsChanged();
}

void Timeline::SetPlaybackPosition(avTime position)
{
    if (ITimelineMarker* marker = GetMarker(ITimelineMarker::Default))
        marker->SetPosition(position);
    const int p = time2position(position);
    if (value() != p) {
        // Without the guard, OnValueChanged() would replace the exact time with the one rounded to
        // a position.
        Core::ScopedFunctionCall guard([this] { m_valueGuard = true; }, [this] { m_valueGuard = false; });
        setValue(p);
    }
    if (position != m_position) {
        // Stored before the signal, so a slot that asks for the playback position gets the new
        // one.
        m_position = position;
        emit PlaybackTimeChanged();
    }
}

void Timeline::PlaceSliderValue()
{
    // The playback marker holds the latest time: the player's reports move it without a
    // PlaybackTimeChanged().
    const ITimelineMarker* marker = GetMarker(ITimelineMarker::Default);
    const int p = time2position(marker ? marker->GetPosition() : m_position);
    if (value() == p)
        return;
    Core::ScopedFunctionCall guard([this] { m_valueGuard = true; }, [this] { m_valueGuard = false; });
    setValue(p);
}

// Reached with the guard down when the user moves the slider. The time comes from a whole
// position, so it is no finer than one pixel.
void Timeline::OnValueChanged(int value)
{
    if (m_valueGuard)
        return;
    m_position = position2time(value);
    if (ITimelineMarker* marker = GetMarker(ITimelineMarker::Default))
        marker->SetPosition(m_position);
    emit PlaybackTimeChanged();
}

// ---- markers --------------------------------------------------------------------------------

ITimelineMarker* Timeline::AddMarker(ITimelineMarker::Type type, avTime position)
{
    auto* marker = new TimelineMarker(type, position, this);
    m_markers.push_back(marker);
    // Only the cut markers bound the coloured ranges, so moving another marker does not rebuild
    // them.
    if (type == ITimelineMarker::CutBegin || type == ITimelineMarker::CutEnd)
        marker->RegisterEventHandler(m_markerObserver.get());
    return marker;
}

// A pointer that is not in the list, null included, is ignored. Otherwise the marker is deleted
// and the caller's pointer is dead. Removing a marker of any type clears the ranges until the next
// UpdateRanges() that finds both cut thumbs.
void Timeline::RemoveMarker(ITimelineMarker* marker)
{
    const auto it = std::find(m_markers.begin(), m_markers.end(), marker);
    if (it == m_markers.end())
        return;
    m_markers.erase(it);
    delete marker;
    ClearRanges();
}

// Returns the oldest marker of the type, so when several share a type the others are reached
// through GetMarkers().
ITimelineMarker* Timeline::GetMarker(ITimelineMarker::Type type) const
{
    for (ITimelineMarker* marker : m_markers)
        if (marker->GetType() == type)
            return marker;
    return nullptr;
}

TimelineMarker* Timeline::GetTimelineMarker(ITimelineMarker::Type type) const
{
    return dynamic_cast<TimelineMarker*>(GetMarker(type));
}

Gui::AdvancedSliderThumb* Timeline::GetMarkerThumb(ITimelineMarker::Type type) const
{
    const TimelineMarker* marker = GetTimelineMarker(type);
    return marker ? marker->GetSliderThumb() : nullptr;
}

void Timeline::AlignMarker(ITimelineMarker* marker, const ITimelineMarker* reference)
{
    AlignTimelineMarker(dynamic_cast<TimelineMarker*>(marker),
                        dynamic_cast<const TimelineMarker*>(reference));
}

void Timeline::AlignTimelineMarker(TimelineMarker* marker, const TimelineMarker* reference)
{
    if (!marker || !reference || !marker->GetSliderThumb() || !reference->GetSliderThumb())
        return;
    Gui::AdvancedSliderThumb* thumb = marker->GetSliderThumb();
    // Only the thumb is placed on the reference's position; the block keeps it from announcing
    // this as a change. The next UpdateVisibleMarkerPositions() places it from its own time again.
    const QSignalBlocker block(thumb);
    thumb->setValue(reference->GetSliderThumb()->value());
}

// ---- ranges ---------------------------------------------------------------------------------

void Timeline::UpdateVisibleMarkerPositions()
{
    for (ITimelineMarker* marker : m_markers) {
        auto* timelineMarker = dynamic_cast<TimelineMarker*>(marker);
        if (!timelineMarker || !timelineMarker->GetSliderThumb())
            continue;
        Gui::AdvancedSliderThumb* thumb = timelineMarker->GetSliderThumb();
        const QSignalBlocker block(thumb);
        thumb->setValue(time2position(marker->GetPosition()));
    }
}

// The order matters: thumbs are first placed from their times, then pushed apart if needed, and
// only then read, so the ranges end exactly at the thumbs as shown. The middle range, flagged
// true, is the span between the cut markers.
void Timeline::UpdateRanges(ITimelineMarker::Type type)
{
    UpdateVisibleMarkerPositions();
    AdjustMinMarkersDistance(type);
    Gui::AdvancedSliderThumb* begin = GetMarkerThumb(ITimelineMarker::CutBegin);
    Gui::AdvancedSliderThumb* end = GetMarkerThumb(ITimelineMarker::CutEnd);
    if (!begin || !end)
        return;
    const int b = begin->value();
    const int e = end->value();
    setRanges({{minimum(), b, false}, {b, e, true}, {e, maximum(), false}});
}

void Timeline::ClearRanges()
{
    setRanges({});
}

void Timeline::AdjustMinMarkersDistance(ITimelineMarker::Type type)
{
    TimelineMarker* begin = GetTimelineMarker(ITimelineMarker::CutBegin);
    TimelineMarker* end = GetTimelineMarker(ITimelineMarker::CutEnd);
    if (!begin || !end)
        return;
    // Measured on the times, not on the thumbs, which are already rounded. Equal or reversed times
    // are left as they are.
    const avTime d = end->GetPosition() - begin->GetPosition();
    if (d <= 0)
        return;
    const Mapping& m = m_mapping;
    if (m.t1 == m.t0)
        return;
    // The distance in positions before rounding. At 10,000 µs per position, 15,000 µs is 1.5 and
    // gets adjusted, while 30,000 µs is 3.0 and stays. Only thumbs are moved; the marker times
    // keep the true, shorter distance.
    const double positions = double(d) * (m.p1 - m.p0) / (m.t1 - m.t0);
    if (positions > 2.0)
        return;
    if (type == ITimelineMarker::CutEnd)
        AdjustEndMarkerDistance(begin, end);
    else if (type == ITimelineMarker::CutBegin)
        AdjustBeginMarkerDistance(begin, end);
}

void Timeline::AdjustBeginMarkerDistance(TimelineMarker* begin, TimelineMarker* end)
{
    Gui::AdvancedSliderThumb* b = begin->GetSliderThumb();
    Gui::AdvancedSliderThumb* e = end->GetSliderThumb();
    if (!b || !e)
        return;
    const QSignalBlocker blockB(b);
    const QSignalBlocker blockE(e);
    if (begin->IsDragged()) {
        // The thumb under the mouse stays and the other one is pushed ahead of it.
        e->setValue(b->value() + 2);
        if (b->value() + 2 >= maximum())
            b->setValue(maximum() - 1);
    } else if (e->value() - 2 < minimum()) {
        // Too little room on the left: with a minimum of 0 and the end at 1, the begin thumb would
        // land on -1, so the pair is placed at 0 and 2.
        b->setValue(minimum());
        e->setValue(minimum() + 2);
    } else {
        b->setValue(e->value() - 2);
    }
}

void Timeline::AdjustEndMarkerDistance(TimelineMarker* begin, TimelineMarker* end)
{
    Gui::AdvancedSliderThumb* b = begin->GetSliderThumb();
    Gui::AdvancedSliderThumb* e = end->GetSliderThumb();
    if (!b || !e)
        return;
    const QSignalBlocker blockB(b);
    const QSignalBlocker blockE(e);
    if (end->IsDragged()) {
        // Mirrors the begin case: the dragged end thumb pushes the begin thumb back. Near the left
        // edge the end thumb itself is held at the minimum plus 2.
        b->setValue(e->value() - 2);
        if (e->value() - 2 <= minimum())
            e->setValue(minimum() + 2);
    } else if (b->value() + 2 > maximum()) {
        b->setValue(maximum() - 1);
        e->setValue(maximum());
    } else {
        e->setValue(b->value() + 2);
    }
}

// ---- Qt -------------------------------------------------------------------------------------

QString Timeline::HoverText(double localX) const
{
    // Takes the groove without its margins as the full time span. With a margin of 10, a width of
    // 1020 and bounds of 0 to 10 s, x = 260 gives 2.5 s. A cursor over a margin is clamped to the
    // nearest bound.
    const int margin = GrooveMargin();
    const avTime x = avTime(std::lround(localX));
    const avTime w = width() - 2 * margin;
    avTime t = m_min;
    if (w != 0)
        t = m_min + ((x - margin) * (m_max - m_min)) / w;
    t = std::clamp(t, std::min(m_min, m_max), std::max(m_min, m_max));
    const QTime q = Util::AvTimeToQTime(t);
    QString chosen = "hh:mm:ss";
    double best = 1e300;
    for (const QString& format : m_formats) {
        // Each format is tried by writing the time and reading it back; the one that loses least
        // wins, and the earlier one on a tie. For 2.5 s, hh:mm:ss loses 500 ms and hh:mm:ss.zzz
        // loses nothing. With no formats set, the default above stays.
        const QTime parsed = QTime::fromString(q.toString(format), format);
        const double error = parsed.isValid() ? std::abs(double(q.msecsTo(parsed))) : 1e299;
        if (error < best) {
            best = error;
            chosen = format;
        }
    }
    return q.toString(chosen);
}

bool Timeline::event(QEvent* event)
{
    // A resting mouse asks for the tooltip again: it keeps showing the time under the mouse.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), HoverText(help->pos().x()), this, rect());
        // Handled here, so the base class does not show the widget's ordinary tooltip instead.
        return true;
    }
    return Gui::AdvancedSlider::event(event);
}

void Timeline::mouseMoveEvent(QMouseEvent* event)
{
    QToolTip::showText(event->globalPos(), HoverText(event->localPos().x()), this, rect());
    Gui::AdvancedSlider::mouseMoveEvent(event);
}

void Timeline::resizeEvent(QResizeEvent* event)
{
    Gui::AdvancedSlider::resizeEvent(event);
    {
        // The value is placed again below, from the playback time.
        Core::ScopedFunctionCall guard([this] { m_valueGuard = true; }, [this] { m_valueGuard = false; });
        // One position per pixel: a width of 1021 with a margin of 10 gives 0 to 1000. A smaller
        // range can make Qt pull the value in and emit valueChanged, which without the guard would
        // count as a user move. The lower limit of 0 covers a widget narrower than its margins.
        setRange(0, std::max(0, (width() - 1) - 2 * GrooveMargin()));
    }
    UpdatePositionInterpolation();
    UpdateRanges(ITimelineMarker::CutEnd);
    PlaceSliderValue();
}

} // namespace Velmora::Converter::Details
