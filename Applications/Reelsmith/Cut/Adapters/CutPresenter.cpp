/*
 * Holds one selection, a begin and an end time, shared by two views and the cut use case. An edit
 * in either view passes through that view's ViewObserver to OnBegin or OnEnd, which clamps it,
 * pushes the opposite bound if the selection became too short, updates the views and raises
 * presenter events. Clamping reads the limits at that moment, so they have to be set before edits
 * arrive.
 */
#include "Applications/Reelsmith/Cut/Adapters/CutPresenter.h"

#include <algorithm>

namespace Velmora::Converter::Adapters {

using UseCases::ICutPresenterEventObserver;

class CutPresenter::Impl
{
public:
    explicit Impl(CutPresenter& owner)
        : m_owner(owner)
    {
    }

    template <class F>
    void ForEachView(F f)
    {
        // The list holds copies of both shared pointers, so a view stays alive while f runs on it.
        for (const auto& view : {m_first, m_second})
            if (view)
                f(*view);
    }

    template <class F>
    void Notify(F f)
    {
        m_owner.PerformForEachEventHandler(f);
    }

    void UpdateControls()
    {
        const avTime len = m_end - m_begin;
        // Both limits are exclusive: with m_minCut 10 and m_maxCut 100, lengths 11 and 99 enable
        // Cut, while 10 and 100 disable it.
        const bool cut = m_minCut < len && len < m_maxCut;
        ForEachView([&](ICutSettingsView& view) {
            view.SetControlEnabled(ICutSettingsView::Undo, m_undo);
            view.SetControlEnabled(ICutSettingsView::Redo, m_redo);
            view.SetControlEnabled(ICutSettingsView::Cut, cut);
        });
    }

    // Clamps the begin to m_max - m_minCut first, which leaves room for a shortest selection
    // behind it, and only then pushes the end. With limits 0 to 100, m_minCut 10 and a selection
    // of 20 to 50, asking for 45 gives 45 to 55, and asking for 95 gives 90 to 100.
    void OnBegin(ICutSettingsView* source, ICutSettingsView* other, avTime t)
    {
        const avTime m = m_minCut;
        avTime c = std::min(t, m_max - m);
        c = std::max(c, m_min);
        // The pushed end goes out before the begin, so that a view which moves playback to the
        // last bound it is given, as TimelinePresenter does, finishes on the edited one.
        if (c > m_end - m) {
            m_end = c + m;
            for (ICutSettingsView* view : {source, other})
                if (view)
                    view->SetCutEndTime(m_end);
            const avTime end = m_end;
            Notify([end](ICutPresenterEventObserver* o) { o->OnCutEndTimeChanged(end); });
        }
        m_begin = c;
        if (other)
            other->SetCutBeginTime(c);
        if (source && c != t)
            source->SetCutBeginTime(c);
        UpdateControls();
        Notify([c](ICutPresenterEventObserver* o) { o->OnCutBeginTimeChanged(c); });
    }

    // Mirror of OnBegin. With limits 0 to 100, m_minCut 10 and a selection of 20 to 50, an end of
    // 25 gives 15 to 25, and an end of 4 gives 0 to 10.
    void OnEnd(ICutSettingsView* source, ICutSettingsView* other, avTime t)
    {
        const avTime m = m_minCut;
        avTime e = std::min(t, m_max);
        e = std::max(e, m_min + m);
        if (e < m_begin + m) {
            m_begin = e - m;
            for (ICutSettingsView* view : {source, other})
                if (view)
                    view->SetCutBeginTime(m_begin);
            const avTime begin = m_begin;
            Notify([begin](ICutPresenterEventObserver* o) { o->OnCutBeginTimeChanged(begin); });
        }
        m_end = e;
        if (other)
            other->SetCutEndTime(e);
        // The source already shows t, so it is written back only when clamping changed the value.
        if (source && e != t)
            source->SetCutEndTime(e);
        UpdateControls();
        Notify([e](ICutPresenterEventObserver* o) { o->OnCutEndTimeChanged(e); });
    }

    CutPresenter& m_owner;
    std::shared_ptr<ICutSettingsView> m_first;
    std::shared_ptr<ICutSettingsView> m_second;
    avTime m_begin = 0;
    avTime m_end = 0;
    avTime m_min = 0;
    avTime m_max = 0;
    avTime m_minCut = 0;
    avTime m_maxCut = 0;
    bool m_undo = false;
    bool m_redo = false;
    std::unique_ptr<ViewObserver> m_firstObserver;
    std::unique_ptr<ViewObserver> m_secondObserver;
};

// Remembers which view an event came from, so that the bound handlers can correct that one and
// update its counterpart, which may be null.
class CutPresenter::ViewObserver : public ICutSettingsViewEventObserver
{
public:
    ViewObserver(Impl& impl, ICutSettingsView* source, ICutSettingsView* other)
        : m_impl(impl)
        , m_source(source)
        , m_other(other)
    {
    }

    void OnCutBeginTimeChanged(avTime time) override { m_impl.OnBegin(m_source, m_other, time); }
    void OnCutEndTimeChanged(avTime time) override { m_impl.OnEnd(m_source, m_other, time); }
    void OnCutRequested() override
    {
        // Copied first, so that each handler gets the same interval even if an earlier one moves
        // the markers.
        const avTime begin = m_impl.m_begin;
        const avTime end = m_impl.m_end;
        m_impl.Notify([=](ICutPresenterEventObserver* o) { o->OnErasedInterval(begin, end); });
    }
    void OnUndoRequested() override
    {
        m_impl.Notify([](ICutPresenterEventObserver* o) { o->OnUndoAction(); });
    }
    void OnRedoRequested() override
    {
        m_impl.Notify([](ICutPresenterEventObserver* o) { o->OnRedoAction(); });
    }
    void OnBeginTimeEditingFinished() override {}
    void OnEndTimeEditingFinished() override {}

private:
    Impl& m_impl;
    ICutSettingsView* m_source;
    ICutSettingsView* m_other;
};

CutPresenter::CutPresenter(std::shared_ptr<ICutSettingsView> first, std::shared_ptr<ICutSettingsView> second)
    : m_impl(std::make_unique<Impl>(*this))
{
    Impl& i = *m_impl;
    // The views are stored before the observers are built, because the observers take raw pointers
    // out of these members.
    i.m_first = std::move(first);
    i.m_second = std::move(second);
    i.m_firstObserver = std::make_unique<ViewObserver>(i, i.m_first.get(), i.m_second.get());
    i.m_secondObserver = std::make_unique<ViewObserver>(i, i.m_second.get(), i.m_first.get());
    if (i.m_first)
        i.m_first->RegisterEventHandler(i.m_firstObserver.get());
    if (i.m_second)
        i.m_second->RegisterEventHandler(i.m_secondObserver.get());
}

CutPresenter::~CutPresenter()
{
    Impl& i = *m_impl;
    if (i.m_first)
        i.m_first->UnregisterEventHandler(i.m_firstObserver.get());
    if (i.m_second)
        i.m_second->UnregisterEventHandler(i.m_secondObserver.get());
}

avTime CutPresenter::GetMinTime() const
{
    return m_impl->m_min;
}
// Like the other limit setters, only stores the value: the selection is not clamped again and Cut
// is not recomputed here. Set the limits before SetCutMarkers, which does recompute it.
void CutPresenter::SetMinTime(avTime time)
{
    m_impl->m_min = time;
}
avTime CutPresenter::GetMaxTime() const
{
    return m_impl->m_max;
}
void CutPresenter::SetMaxTime(avTime time)
{
    m_impl->m_max = time;
}
avTime CutPresenter::GetMinCutInterval() const
{
    return m_impl->m_minCut;
}
void CutPresenter::SetMinCutInterval(avTime length)
{
    m_impl->m_minCut = length;
}
avTime CutPresenter::GetMaxCutInterval() const
{
    return m_impl->m_maxCut;
}
void CutPresenter::SetMaxCutInterval(avTime length)
{
    m_impl->m_maxCut = length;
}
avTime CutPresenter::GetBegin() const
{
    return m_impl->m_begin;
}
avTime CutPresenter::GetEnd() const
{
    return m_impl->m_end;
}

// Takes the pair unclamped and raises no event, so the use case does not hear its own change back.
void CutPresenter::SetCutMarkers(avTime begin, avTime end)
{
    Impl& i = *m_impl;
    i.m_begin = begin;
    i.m_end = end;
    i.ForEachView([&](ICutSettingsView& view) {
        view.SetCutBeginTime(begin);
        view.SetCutEndTime(end);
    });
    i.UpdateControls();
}

// TimelinePresenter reads the time limits back from its presenter during this call, so new limits
// must be set first.
void CutPresenter::SetDeletedIntervals(const std::vector<UseCases::ICutController::Interval>& intervals)
{
    m_impl->ForEachView([&](ICutSettingsView& view) { view.SetDeletedIntervals(intervals); });
}

void CutPresenter::SetUndoEnabled(bool enabled)
{
    m_impl->m_undo = enabled;
    m_impl->UpdateControls();
}

void CutPresenter::SetRedoEnabled(bool enabled)
{
    m_impl->m_redo = enabled;
    m_impl->UpdateControls();
}

void CutPresenter::IntervalErased()
{
    const avTime begin = m_impl->m_begin;
    const avTime end = m_impl->m_end;
    PerformForEachEventHandler([=](ICutPresenterEventObserver* o) { o->OnErasedInterval(begin, end); });
}

void CutPresenter::Reset()
{
    m_impl->ForEachView([](ICutSettingsView& view) { view.OnReset(); });
}

} // namespace Velmora::Converter::Adapters
