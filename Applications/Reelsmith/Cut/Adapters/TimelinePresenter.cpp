/*
 * Presents the selection and the removed fragments as timeline markers, and acts as one cut view
 * made of that timeline and a separate set of controls. A marker move or a press on the controls
 * becomes an event to this presenter's own observers, and the cut presenter may answer by setting
 * corrected bounds here. Playback follows the bound last set, except during a button press, when
 * m_syncing holds it back for one final move. The two cut markers exist only in cut mode; outside
 * it their pointers are null and new bounds are ignored.
 */
#include "Applications/Reelsmith/Cut/Adapters/TimelinePresenter.h"

#include <algorithm>

namespace Velmora::Converter::Adapters {

class TimelinePresenter::Impl
{
public:
    class CutMarkerObserver : public ITimelineMarkerEventObserver
    {
    public:
        CutMarkerObserver(Impl& impl, ITimelineMarker::Type type)
            : m_impl(impl)
            , m_type(type)
        {
        }
        void OnPositionChanged(avTime position, ITimelineMarker::Type) override
        {
            m_impl.OnMarkerMoved(m_type, position);
        }
        void OnDragged(ITimelineMarker::Type) override { m_impl.OnMarkerDragged(m_type); }

    private:
        Impl& m_impl;
        ITimelineMarker::Type m_type;
    };

    // Passes on bound changes and cut requests from the controls as if they came from this view.
    // Undo, redo and finished edits stop here.
    class ControlsObserver : public ICutSettingsViewEventObserver
    {
    public:
        explicit ControlsObserver(Impl& impl)
            : m_impl(impl)
        {
        }
        void OnCutBeginTimeChanged(avTime time) override { m_impl.OnButton(ITimelineMarker::CutBegin, time); }
        void OnCutEndTimeChanged(avTime time) override { m_impl.OnButton(ITimelineMarker::CutEnd, time); }
        void OnCutRequested() override
        {
            m_impl.m_owner.PerformForEachEventHandler(
                [](ICutSettingsViewEventObserver* o) { o->OnCutRequested(); });
        }
        void OnUndoRequested() override {}
        void OnRedoRequested() override {}
        void OnBeginTimeEditingFinished() override {}
        void OnEndTimeEditingFinished() override {}

    private:
        Impl& m_impl;
    };

    Impl(TimelinePresenter& owner, std::shared_ptr<ITimeline> timeline,
         std::shared_ptr<ICutSettingsView> controls)
        : m_owner(owner)
        , m_timeline(std::move(timeline))
        , m_controls(std::move(controls))
        , m_beginObserver(*this, ITimelineMarker::CutBegin)
        , m_endObserver(*this, ITimelineMarker::CutEnd)
        , m_controlsObserver(*this)
    {
        // Looked up once, so the playback marker has to be on the timeline already; otherwise
        // playback still moves but its thumb is not aligned.
        m_playback = m_timeline ? m_timeline->GetMarker(ITimelineMarker::Default) : nullptr;
    }

    // Anything other than CutBegin yields the end marker, so pass only the two cut types. Null
    // outside cut mode.
    ITimelineMarker* Marker(ITimelineMarker::Type type) const
    {
        return type == ITimelineMarker::CutBegin ? m_begin : m_end;
    }

    // Needs a timeline; the callers get here only through a marker that lives on one. The position
    // is set first and the thumb aligned after it, so that the alignment is the last word on where
    // the thumb sits.
    void MovePlaybackTo(avTime position, ITimelineMarker* marker)
    {
        m_timeline->SetPlaybackPosition(position);
        if (m_playback && marker)
            m_timeline->AlignMarker(m_playback, marker);
    }

    void SetCutTime(ITimelineMarker::Type type, avTime time)
    {
        ITimelineMarker* marker = Marker(type);
        if (!marker)
            return;
        marker->SetPosition(time);
        // During OnButton the cut presenter may set one or both bounds here. The markers take
        // them, but playback waits, or it would jump to the pushed bound on the way.
        if (m_syncing)
            return;
        MovePlaybackTo(time, marker);
    }

    // The event goes out first, because the cut presenter may correct this marker or push the
    // other one, and each such call moves playback. The final move brings playback back to the
    // marker being dragged.
    void OnMarkerMoved(ITimelineMarker::Type type, avTime position)
    {
        if (type == ITimelineMarker::CutBegin)
            m_owner.PerformForEachEventHandler(
                [position](ICutSettingsViewEventObserver* o) { o->OnCutBeginTimeChanged(position); });
        else
            m_owner.PerformForEachEventHandler(
                [position](ICutSettingsViewEventObserver* o) { o->OnCutEndTimeChanged(position); });
        // The cut presenter may have removed the markers meanwhile (it never does today).
        MovePlaybackTo(position, Marker(type));
    }

    void OnMarkerDragged(ITimelineMarker::Type type)
    {
        if (type == ITimelineMarker::CutBegin)
            m_owner.PerformForEachEventHandler(
                [](ICutSettingsViewEventObserver* o) { o->OnBeginTimeEditingFinished(); });
        else
            m_owner.PerformForEachEventHandler(
                [](ICutSettingsViewEventObserver* o) { o->OnEndTimeEditingFinished(); });
    }

    // Places the marker and raises the event by hand, since SetPosition on a cut marker reports
    // nothing. Playback then goes to the position clamped as CutPresenter clamps it: with limits 0
    // to 100 and a shortest cut of 10, a begin pressed at 95 gives 90, and an end pressed at 4
    // gives 10.
    void OnButton(ITimelineMarker::Type type, avTime t)
    {
        // Outside cut mode or before the cut presenter is set there is nothing to place.
        ITimelineMarker* marker = Marker(type);
        if (!marker || !m_presenter)
            return;
        m_syncing = true;
        marker->SetPosition(t);
        avTime p = 0;
        const avTime min = m_presenter->GetMinTime();
        const avTime max = m_presenter->GetMaxTime();
        const avTime m = m_presenter->GetMinCutInterval();
        if (type == ITimelineMarker::CutBegin) {
            m_owner.PerformForEachEventHandler(
                [t](ICutSettingsViewEventObserver* o) { o->OnCutBeginTimeChanged(t); });
            p = std::max(min, std::min(t, max - m));
        } else {
            m_owner.PerformForEachEventHandler(
                [t](ICutSettingsViewEventObserver* o) { o->OnCutEndTimeChanged(t); });
            p = std::max(min + m, std::min(t, max));
        }
        // Looked up again, because a handler may have left cut mode and so deleted the marker.
        if (ITimelineMarker* current = Marker(type))
            MovePlaybackTo(p, current);
        m_syncing = false;
    }

    // Needs a timeline. GetMarkers returns its own vector, so removing markers does not disturb
    // the loop. Outside cut mode this only removes.
    void RebuildGapMarkers()
    {
        for (ITimelineMarker* marker : m_timeline->GetMarkers())
            if (marker->GetType() == ITimelineMarker::CutGap)
                m_timeline->RemoveMarker(marker);
        if (!m_cutMode)
            return;
        for (avTime gap : m_gaps)
            m_timeline->AddMarker(ITimelineMarker::CutGap, gap)->SetReadOnly(true);
    }

    TimelinePresenter& m_owner;
    bool m_cutMode = false;
    std::vector<avTime> m_gaps;
    bool m_syncing = false;
    std::shared_ptr<UseCases::ICutPresenter> m_presenter;
    std::shared_ptr<ITimeline> m_timeline;
    std::shared_ptr<ICutSettingsView> m_controls;
    ITimelineMarker* m_playback = nullptr;
    ITimelineMarker* m_begin = nullptr;
    ITimelineMarker* m_end = nullptr;
    CutMarkerObserver m_beginObserver;
    CutMarkerObserver m_endObserver;
    ControlsObserver m_controlsObserver;
};

TimelinePresenter::TimelinePresenter(const std::shared_ptr<ITimeline>& timeline,
                                     const std::shared_ptr<ICutSettingsView>& controls)
    : m_impl(std::make_unique<Impl>(*this, timeline, controls))
{
    if (m_impl->m_controls)
        m_impl->m_controls->RegisterEventHandler(&m_impl->m_controlsObserver);
}

TimelinePresenter::~TimelinePresenter()
{
    Impl& i = *m_impl;
    if (i.m_begin)
        i.m_begin->UnregisterEventHandler(&i.m_beginObserver);
    if (i.m_end)
        i.m_end->UnregisterEventHandler(&i.m_endObserver);
    if (i.m_controls)
        i.m_controls->UnregisterEventHandler(&i.m_controlsObserver);
}

// Handed in after construction, because CutPresenter takes its views in its constructor. A
// CutPresenter that holds this view and is held here keeps both alive until null is passed.
void TimelinePresenter::SetCutPresenter(const std::shared_ptr<UseCases::ICutPresenter>& presenter)
{
    m_impl->m_presenter = presenter;
}

bool TimelinePresenter::IsCutModeEnabled() const
{
    return m_impl->m_cutMode;
}

std::vector<avTime> TimelinePresenter::GetGapTimes() const
{
    return m_impl->m_gaps;
}

void TimelinePresenter::SetCutModeEnabled(bool enabled)
{
    Impl& i = *m_impl;
    if (enabled == i.m_cutMode || !i.m_timeline)
        return;
    if (enabled) {
        for (avTime gap : i.m_gaps)
            i.m_timeline->AddMarker(ITimelineMarker::CutGap, gap)->SetReadOnly(true);
        // Both start at 0 and get their real places from later calls, such as
        // CutPresenter::SetCutMarkers, so cut mode has to be on before those.
        i.m_begin = i.m_timeline->AddMarker(ITimelineMarker::CutBegin, 0);
        i.m_end = i.m_timeline->AddMarker(ITimelineMarker::CutEnd, 0);
        i.m_begin->RegisterEventHandler(&i.m_beginObserver);
        i.m_end->RegisterEventHandler(&i.m_endObserver);
    } else {
        // Removal deletes the markers, so their observers need no unregistering, but the pointers
        // must be cleared. m_gaps is kept, and the gap markers return when cut mode is switched on
        // again.
        for (ITimelineMarker* marker : i.m_timeline->GetMarkers())
            if (marker->GetType() != ITimelineMarker::Default)
                i.m_timeline->RemoveMarker(marker);
        i.m_begin = i.m_end = nullptr;
    }
    i.m_cutMode = enabled;
}

bool TimelinePresenter::IsControlEnabled(int control) const
{
    return m_impl->m_controls && m_impl->m_controls->IsControlEnabled(control);
}

void TimelinePresenter::SetControlEnabled(int control, bool enabled)
{
    if (m_impl->m_controls)
        m_impl->m_controls->SetControlEnabled(control, enabled);
}

void TimelinePresenter::SetCutBeginTime(avTime time)
{
    m_impl->SetCutTime(ITimelineMarker::CutBegin, time);
}

void TimelinePresenter::SetCutEndTime(avTime time)
{
    m_impl->SetCutTime(ITimelineMarker::CutEnd, time);
}

void TimelinePresenter::SetDeletedIntervals(const std::vector<UseCases::ICutController::Interval>& intervals)
{
    Impl& i = *m_impl;
    // Cut mode is never on without a timeline, so m_timeline needs no check below.
    if (!i.m_cutMode)
        return;
    if (i.m_presenter)
        i.m_timeline->SetTimeBounds(i.m_presenter->GetMinTime(), i.m_presenter->GetMaxTime());
    i.m_gaps.clear();
    // Only the start is kept, as a removed fragment is shown as a single marker.
    for (const auto& interval : intervals)
        i.m_gaps.push_back(interval.begin);
    i.RebuildGapMarkers();
}

void TimelinePresenter::OnReset()
{
    // With the list emptied first, the rebuild only takes the gap markers away; the cut markers
    // and the mode stay as they are.
    m_impl->m_gaps.clear();
    if (m_impl->m_timeline)
        m_impl->RebuildGapMarkers();
}

} // namespace Velmora::Converter::Adapters
