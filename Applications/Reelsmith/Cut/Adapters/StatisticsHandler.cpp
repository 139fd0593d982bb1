/*
 * Gathers counts from passive observers during a cut session and turns them into named text
 * parameters when it ends. OnCutSessionStart records the start time and the file's duration;
 * OnCutSessionEnd adds the counts, sends the event if there is a tracker, and then clears
 * everything for the next session. The tracker, the full-screen state and the dialog answer are
 * static, so all handlers share them, while the counts belong to one handler.
 */
#include "Applications/Reelsmith/Cut/Adapters/StatisticsHandler.h"

#include "BaseClock/Clock.h"

#include <algorithm>
#include <vector>

namespace Velmora::Converter::Adapters {

using UseCases::ICutController;

const std::string StatisticsHandler::CUT_CLOSE = "CUT_CLOSE";

void CutStatisticsFiller::appendParams(std::map<std::string, std::string>& params)
{
    for (const auto& pair : m_params)
        params.insert(pair);
}

namespace {

// Returned by reference so that AddTracker can replace it. As a local static it is made on first
// use and outlives the individual handlers.
boost::intrusive_ptr<Tracking::GeneralVelmoraTracker>& SharedTracker()
{
    static boost::intrusive_ptr<Tracking::GeneralVelmoraTracker> tracker;
    return tracker;
}

// Empty means that no change was reported during the session, which is different from false: the
// parameter is then left out instead of being sent as NO.
std::optional<bool>& FullScreen()
{
    static std::optional<bool> state;
    return state;
}

std::optional<bool>& AppliedDialog()
{
    static std::optional<bool> answer;
    return answer;
}

// Whole seconds with the rest dropped: 1999999 gives "1".
std::string Seconds(avTime us)
{
    return std::to_string(us / 1000000);
}

// Counts edits on one view; every other notification is ignored.
class ViewObserver : public ICutSettingsViewEventObserver
{
public:
    // The kind decides which notification counts as one edit. Dragging a timeline marker through
    // five positions raises five time changes but one finished edit, so the timeline and the panel
    // count finished edits. The player controls count the time change itself, one per press.
    enum Kind {
        SettingsPanel,
        Timeline,
        PlayerControls
    };

    explicit ViewObserver(Kind kind)
        : m_kind(kind)
    {
    }

    void OnCutBeginTimeChanged(avTime) override
    {
        if (m_kind == PlayerControls)
            ++begin;
    }
    void OnCutEndTimeChanged(avTime) override
    {
        if (m_kind == PlayerControls)
            ++end;
    }
    void OnCutRequested() override {}
    void OnUndoRequested() override
    {
        if (m_kind == SettingsPanel)
            ++undo;
    }
    void OnRedoRequested() override
    {
        if (m_kind == SettingsPanel)
            ++redo;
    }
    void OnBeginTimeEditingFinished() override
    {
        // TimelinePresenter repeats a press on the player controls as a time change without a
        // finished edit, so the press is not counted for the timeline as well.
        if (m_kind != PlayerControls)
            ++begin;
    }
    void OnEndTimeEditingFinished() override
    {
        if (m_kind != PlayerControls)
            ++end;
    }

    void Clear() { begin = end = undo = redo = 0; }

    int32_t begin = 0, end = 0, undo = 0, redo = 0;

private:
    Kind m_kind;
};

class ControllerObserver : public UseCases::ICutControllerObserver
{
public:
    void OnErasedInterval(ICutController::Status, const ICutController::Interval& interval, avTime,
                          avTime) override
    {
        // Kept apart from the list because the total is reported in full, while the details stop
        // at kMaxReportedFragments.
        ++erases;
        intervals.push_back(interval);
    }
    void OnUndoErasedInterval(ICutController::Status, avTime) override {}
    void OnRedoErasedInterval(ICutController::Status, avTime) override {}

    int32_t erases = 0;
    std::vector<ICutController::Interval> intervals;
};

class EditorObserver : public Entities::IItemEditorPublisher
{
public:
    void OnReset() override { ++resets; }
    int32_t resets = 0;
};

} // namespace

class StatisticsHandler::Impl
{
public:
    // Shared with the tracker once it is registered there, so both sides work on the same map.
    std::shared_ptr<CutStatisticsFiller> filler = std::make_shared<CutStatisticsFiller>();
    Time::SteadyClock clock;
    int64_t start = 0;
    int64_t duration = 0;
    std::shared_ptr<Entities::IItem> item;
    // The observers are members of the heap-allocated Impl, so the addresses given to the
    // publishers stay valid until the destructor unregisters them.
    ViewObserver settingsPanel{ViewObserver::SettingsPanel};
    ViewObserver timeline{ViewObserver::Timeline};
    ViewObserver playerControls{ViewObserver::PlayerControls};
    ControllerObserver controller;
    EditorObserver editor;
    // Where the observers are registered: taken off again when the handler goes first.
    std::weak_ptr<ICutSettingsView> settingsPanelView, timelineView, playerControlsView;
    std::weak_ptr<ICutController> controllerPublisher;
    std::weak_ptr<Entities::IItemEditor> editorPublisher;
};

StatisticsHandler::StatisticsHandler(const std::shared_ptr<ICutSettingsView>& settingsPanel,
                                     const std::shared_ptr<ICutSettingsView>& timeline,
                                     const std::shared_ptr<ICutSettingsView>& playerControls,
                                     const std::shared_ptr<ICutController>& controller,
                                     const std::shared_ptr<Entities::IItem>& item,
                                     const std::shared_ptr<Entities::IItemEditor>& editor)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->item = item;
    m_impl->settingsPanelView = settingsPanel;
    m_impl->timelineView = timeline;
    m_impl->playerControlsView = playerControls;
    m_impl->controllerPublisher = controller;
    m_impl->editorPublisher = editor;
    if (editor)
        editor->RegisterEventHandler(&m_impl->editor);
    if (settingsPanel)
        settingsPanel->RegisterEventHandler(&m_impl->settingsPanel);
    if (timeline)
        timeline->RegisterEventHandler(&m_impl->timeline);
    if (playerControls)
        playerControls->RegisterEventHandler(&m_impl->playerControls);
    if (controller)
        controller->RegisterEventHandler(&m_impl->controller);
}

StatisticsHandler::~StatisticsHandler()
{
    // A publisher that is already gone yields null from lock() and needs no unregistering.
    Impl& i = *m_impl;
    if (const auto editor = i.editorPublisher.lock())
        editor->UnregisterEventHandler(&i.editor);
    if (const auto view = i.settingsPanelView.lock())
        view->UnregisterEventHandler(&i.settingsPanel);
    if (const auto view = i.timelineView.lock())
        view->UnregisterEventHandler(&i.timeline);
    if (const auto view = i.playerControlsView.lock())
        view->UnregisterEventHandler(&i.playerControls);
    if (const auto controller = i.controllerPublisher.lock())
        controller->UnregisterEventHandler(&i.controller);
}

void StatisticsHandler::AddTracker(const boost::intrusive_ptr<Tracking::GeneralVelmoraTracker>& tracker)
{
    SharedTracker() = tracker;
}

void StatisticsHandler::OnFullScreenChanged(bool fullScreen)
{
    FullScreen() = fullScreen;
}

void StatisticsHandler::OnAppliedDialog(bool applied)
{
    AppliedDialog() = applied;
}

const std::map<std::string, std::string>& StatisticsHandler::GetFillerParams() const
{
    return m_impl->filler->Params();
}

// Must run before OnCutSessionEnd, which measures from the start stored here. The file duration is
// read now, so cuts made during the session do not alter the reported value; without an item it is
// "0".
void StatisticsHandler::OnCutSessionStart()
{
    Impl& i = *m_impl;
    i.start = i.clock.Now();
    i.filler->Set("FILE_DURATION", Seconds(i.item ? i.item->GetDestinationDuration(false) : 0));
}

void StatisticsHandler::OnCutSessionEnd()
{
    Impl& i = *m_impl;
    i.duration = i.clock.Now() - i.start;
    CutStatisticsFiller& f = *i.filler;
    f.Set("CHANGE_MARKER_LEFT", std::to_string(i.timeline.begin));
    f.Set("CHANGE_MARKER_RIGHT", std::to_string(i.timeline.end));
    f.Set("CLICK_MARKER_BUTTON_LEFT", std::to_string(i.playerControls.begin));
    f.Set("CLICK_MARKER_BUTTON_RIGHT", std::to_string(i.playerControls.end));
    f.Set("CHANGE_SPINBOX_START", std::to_string(i.settingsPanel.begin));
    f.Set("CHANGE_SPINBOX_END", std::to_string(i.settingsPanel.end));
    f.Set("DELETED_FRAGMENTS", std::to_string(i.controller.erases));
    // With 60 erased fragments, DELETED_FRAGMENTS is 60 but only the first 50 get their own keys.
    // Keys count from 1, hence the n - 1 below: a first fragment from 2500000 to 4000000 gives
    // FRAGMENT_START_1 "2" and FRAGMENT_END_1 "4".
    const size_t reported = std::min<size_t>(i.controller.intervals.size(), kMaxReportedFragments);
    for (size_t n = 1; n <= reported; ++n) {
        const ICutController::Interval& interval = i.controller.intervals[n - 1];
        f.Set("FRAGMENT_START_" + std::to_string(n), Seconds(interval.begin));
        f.Set("FRAGMENT_END_" + std::to_string(n), Seconds(interval.end));
    }
    f.Set("SESSION_DURATION", Seconds(i.duration));
    f.Set("REDO_CLICK", std::to_string(i.settingsPanel.redo));
    f.Set("UNDO_CLICK", std::to_string(i.settingsPanel.undo));
    if (FullScreen())
        f.Set("FULL_SCREEN", *FullScreen() ? "YES" : "NO");
    if (AppliedDialog())
        f.Set("CUT_APPLIED_DIALOG", *AppliedDialog() ? "APPLY" : "NOT_APPLY");
    f.Set("RESET_CLICK", std::to_string(i.editor.resets));

    // The local copy holds a reference, so the tracker stays alive through the calls even if
    // AddTracker replaces the shared one.
    if (const auto tracker = SharedTracker()) {
        // One registration at a time: the filler is the same every session.
        tracker->ClearEvent(CUT_CLOSE);
        tracker->RegisterFiller(CUT_CLOSE, i.filler, Tracking::FillerKeyExact);
        tracker->SendEvent(CUT_CLOSE, {});
    }

    // Clears the very object the tracker was given, so this must stay after SendEvent. From here
    // until the next session starts, GetFillerParams returns an empty map.
    f.Clear();
    i.settingsPanel.Clear();
    i.timeline.Clear();
    i.playerControls.Clear();
    i.controller.erases = 0;
    i.controller.intervals.clear();
    i.editor.resets = 0;
    // Forgotten along with the counts, so that a state or answer from this session is not reported
    // again in the next.
    FullScreen().reset();
    AppliedDialog().reset();
}

} // namespace Velmora::Converter::Adapters
