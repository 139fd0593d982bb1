// The cut module without widgets: the controller's mapping and history, the use case with its
// undo list, and the presenter's clamping.

#include "CutTestSupport.h"

#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <gtest/gtest.h>

using namespace Velmora;
using Converter::Adapters::ICutSettingsView;
using Converter::UseCases::ICutController;
using Velmora::Test::S;

namespace {

using Interval = ICutController::Interval;

// Reads the cuts back from the item's own effect rather than from the controller, so a check on
// the result shows that the model itself was changed. Entries whose flag is false are left out,
// and an item without a cut effect gives an empty list.
std::vector<std::pair<avTime, avTime>> ItemCuts(DataItem& item)
{
    std::vector<std::pair<avTime, avTime>> cuts;
    if (const auto cut = ItemEffects::GetCut(item))
        for (const auto& entry : cut->GetIntervals())
            if (entry.flag)
                cuts.emplace_back(entry.start, entry.end);
    return cuts;
}

// Keeps each kind of controller event in its own list, so a test can count them and compare
// durations, but not the order between kinds. For undo and redo the status is dropped and only the
// duration is kept.
struct ControllerEvents : Converter::UseCases::ICutControllerObserver
{
    void OnErasedInterval(ICutController::Status status, const Interval&, avTime before,
                          avTime after) override
    {
        erased.push_back({status, before, after});
    }
    void OnUndoErasedInterval(ICutController::Status, avTime duration) override
    {
        undone.push_back(duration);
    }
    void OnRedoErasedInterval(ICutController::Status, avTime duration) override
    {
        redone.push_back(duration);
    }
    struct Erase
    {
        ICutController::Status status;
        avTime before, after;
    };
    std::vector<Erase> erased;
    std::vector<avTime> undone, redone;
};

// Writes every event as text into one list, unlike the controller's observer, because the order of
// a begin and an end event is part of what the presenter test checks.
struct PresenterEvents : Converter::UseCases::ICutPresenterEventObserver
{
    void OnErasedInterval(avTime begin, avTime end) override
    {
        calls.push_back("erase " + std::to_string(begin) + " " + std::to_string(end));
    }
    void OnCutBeginTimeChanged(avTime t) override { calls.push_back("begin " + std::to_string(t)); }
    void OnCutEndTimeChanged(avTime t) override { calls.push_back("end " + std::to_string(t)); }
    void OnUndoAction() override { calls.push_back("undo"); }
    void OnRedoAction() override { calls.push_back("redo"); }
    std::vector<std::string> calls;
};

} // namespace

// Checks the way from output time, which the user sees, to source time, which the item stores. A
// time is moved on by each cut that starts at or before it: 25 s passes the 10 s cut and becomes
// 35 s, which is behind 30 s, so the 5 s cut is added as well and the result is 40 s.
TEST(CutControllerTest, OutputIntervalsMapPastTheCutsAlreadyMade)
{
    // Cuts [10 s, 20 s] and [30 s, 35 s] in source time; the output is 60 - 15 = 45 s long.
    const struct
    {
        // The selection as it is handed to the controller, in output time.
        avTime begin, end;
        // The interval expected in the controller's list, in source time.
        avTime sourceBegin, sourceEnd;
    } cases[] = {
        {25 * S, 27 * S, 40 * S, 42 * S}, // behind both cuts
        {10 * S, 11 * S, 20 * S, 21 * S}, // at a cut point: behind the cut
        {20 * S, 21 * S, 35 * S, 36 * S}, // at the second cut point
        {5 * S, 6 * S, 5 * S, 6 * S},     // before every cut
        {8 * S, 12 * S, 8 * S, 22 * S},   // spanning a cut point: contains that cut
    };
    // Each case builds its own item and controller, because the cut made in one case would shift
    // the mapping of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.begin);
        auto model = Velmora::Test::ItemOf(60 * S);
        Proc::SettingsFilterCutController earlier(0, AV_TIME_UNBOUNDED_END, AV_TIME_NONE, false);
        earlier.AddInterval(10 * S, 20 * S, AV_TIME_NONE, true);
        earlier.AddInterval(30 * S, 35 * S, AV_TIME_NONE, true);
        // These cuts are put on the model directly, before the controller exists, so they count as
        // the item's earlier state and not as steps of this controller's history.
        ItemEffects::SetCut(*model, earlier);
        auto item = std::make_shared<Converter::Entities::DataItemProxy>();
        item->SetActiveItem(model);
        Converter::Adapters::CutController controller(item);
        ControllerEvents events;
        controller.RegisterEventHandler(&events);
        // The starting length, 60 - 10 - 5 = 45 s, is settled first because the event checks below
        // are computed from it.
        ASSERT_EQ(item->GetDestinationDuration(false), 45 * S);

        controller.IntervalErased({c.begin, c.end, AV_TIME_NONE});
        ASSERT_EQ(controller.GetErasedList().size(), 3u); // the item's cuts were taken over
        // The new cut is last in the list even when it lies first in the source: the case at 5 s
        // is still found behind the cuts at 10 s and 30 s. The list follows the order of cutting,
        // not of time.
        EXPECT_EQ(controller.GetErasedList().back().begin, c.sourceBegin);
        EXPECT_EQ(controller.GetErasedList().back().end, c.sourceEnd);
        ASSERT_EQ(events.erased.size(), 1u);
        EXPECT_EQ(events.erased[0].status, ICutController::Ok);
        EXPECT_EQ(events.erased[0].before, 45 * S);
        // The output shrinks by the length selected in output time, not by the source length. For
        // 8 s to 12 s the source interval is 14 s long, but 10 s of it were already gone, so 45 -
        // 4 = 41 s remain.
        EXPECT_EQ(events.erased[0].after, 45 * S - (c.end - c.begin));

        controller.UndoIntervalErased(); // only the new cut goes
        EXPECT_EQ(ItemCuts(*model),
                  (std::vector<std::pair<avTime, avTime>>{{10 * S, 20 * S}, {30 * S, 35 * S}}));
        ASSERT_EQ(events.undone.size(), 1u);
        EXPECT_EQ(events.undone[0], 45 * S);
        controller.UndoIntervalErased(); // the earlier cuts cannot be undone
        // The count stays at one, so an undo with nothing left to take back sends no event at all.
        EXPECT_EQ(events.undone.size(), 1u);
        // The observer is registered by pointer and, being declared after the controller, is
        // destroyed before it, so it is taken out while both are alive.
        controller.UnregisterEventHandler(&events);
    }
}

TEST(CutControllerTest, DeletedIntervalsAreInOutputTimeAndResetRemovesThem)
{
    auto model = Velmora::Test::ItemOf(60 * S);
    auto item = std::make_shared<Converter::Entities::DataItemProxy>();
    item->SetActiveItem(model);
    Converter::Adapters::CutController controller(item);
    controller.IntervalErased({10 * S, 20 * S, AV_TIME_NONE});
    controller.IntervalErased({20 * S, 25 * S, AV_TIME_NONE}); // source [30 s, 35 s]
    // These intervals are meant for display over the shortened output: the earlier cuts are
    // subtracted from both ends, so source 30 s to 35 s becomes 20 s to 25 s and each cut keeps
    // its own length.
    const std::vector<Interval> deleted = controller.GetDeletedIntervals();
    ASSERT_EQ(deleted.size(), 2u);
    EXPECT_EQ(deleted[0].begin, 10 * S);
    EXPECT_EQ(deleted[1].begin, 20 * S); // 30 s less the 10 s cut before it
    EXPECT_EQ(deleted[1].end, 25 * S);
    EXPECT_EQ(deleted[1].shift, AV_TIME_NONE);

    controller.ClearHistory(); // the cuts stay, undo is gone
    controller.UndoIntervalErased();
    EXPECT_EQ(ItemCuts(*model).size(), 2u);
    // Reset takes the cuts off the item even though the history was cleared just before, so it
    // does not work by undoing step by step.
    controller.Reset();
    EXPECT_TRUE(ItemCuts(*model).empty());
    EXPECT_TRUE(controller.GetDeletedIntervals().empty());
    EXPECT_EQ(item->GetDestinationDuration(false), 60 * S);
}

TEST(CutControllerTest, WithoutAnItemNothingChanges)
{
    auto item = std::make_shared<Converter::Entities::DataItemProxy>();
    Converter::Adapters::CutController controller(item);
    ControllerEvents events;
    controller.RegisterEventHandler(&events);
    controller.IntervalErased({S, 2 * S, AV_TIME_NONE});
    // A failed cut is still reported. Observers have to look at the status first, because with
    // NoItem the duration before the cut is AV_TIME_NONE and not a length.
    ASSERT_EQ(events.erased.size(), 1u);
    EXPECT_EQ(events.erased[0].status, ICutController::NoItem);
    EXPECT_EQ(events.erased[0].before, AV_TIME_NONE);
    EXPECT_TRUE(controller.GetErasedList().empty());
    EXPECT_EQ(controller.GetUndoDepth(), 0u);
    controller.UnregisterEventHandler(&events);
}

TEST(CutUseCaseTest, ACutCollapsesTheSelectionAndUndoRedoRestoreIt)
{
    Velmora::Test::CutModule m(10 * S);
    m.interactor.SetInterval(Converter::Entities::ICutInteractor::Default);
    // The default selection is the middle of the file: 33 percent of 10 s is 3.3 s, and the end
    // lies the same distance from the other side, 10 - 3.3 = 6.7 s.
    EXPECT_EQ(m.panel->begin, 3300000);
    EXPECT_EQ(m.panel->end, 6700000);
    EXPECT_TRUE(m.interactor.IsDefaultInterval());
    m.panel->MoveBegin(2 * S);
    m.panel->MoveEnd(5 * S);
    // The bounds were moved on the panel, so finding them on the timeline shows that the presenter
    // passes a change on to the other view.
    EXPECT_EQ(m.timeline->begin, 2 * S);
    EXPECT_EQ(m.timeline->end, 5 * S);
    EXPECT_FALSE(m.interactor.IsDefaultInterval());

    m.panel->Cut();
    EXPECT_EQ(m.Duration(), 7 * S);
    EXPECT_EQ(ItemCuts(*m.model), (std::vector<std::pair<avTime, avTime>>{{2 * S, 5 * S}}));
    for (auto* view : {m.panel.get(), m.timeline.get()}) {
        EXPECT_EQ(view->begin, 2 * S);
        // The selected material is gone, so the selection shrinks to the shortest interval, 4200
        // µs, starting at the cut point.
        EXPECT_EQ(view->end, 2 * S + 4200); // [2 s, 2.0042 s]
        EXPECT_TRUE(view->IsControlEnabled(ICutSettingsView::Undo));
        EXPECT_FALSE(view->IsControlEnabled(ICutSettingsView::Redo));
        ASSERT_EQ(view->deleted.size(), 1u);
        EXPECT_EQ(view->deleted[0].begin, 2 * S);
    }
    // The presenter's upper limit has to follow the new output length, or a bound could be moved
    // past the end of what is left.
    EXPECT_EQ(m.presenter->GetMaxTime(), 7 * S);
    // The editor hears of the change first, then that a reset is now possible, and last that the
    // effect was applied.
    EXPECT_EQ(m.editor->calls, (std::vector<std::string>{"changed", "reset on", "applied"}));
    EXPECT_GE(m.player->pauses, 1);
    EXPECT_FALSE(m.interactor.IsDefaultInterval());

    m.panel->Undo();
    EXPECT_EQ(m.Duration(), 10 * S);
    EXPECT_TRUE(ItemCuts(*m.model).empty());
    // Undo brings back the selection the cut was made with, not the default one, so the user can
    // adjust it and cut again.
    EXPECT_EQ(m.panel->begin, 2 * S);
    EXPECT_EQ(m.panel->end, 5 * S);
    EXPECT_EQ(m.interactor.GetEnd(), 5 * S);
    EXPECT_FALSE(m.panel->IsControlEnabled(ICutSettingsView::Undo));
    EXPECT_TRUE(m.panel->IsControlEnabled(ICutSettingsView::Redo));

    m.panel->Redo();
    EXPECT_EQ(m.Duration(), 7 * S);
    EXPECT_EQ(m.panel->begin, 2 * S);
    // Redo ends in the same state as the cut itself, with the selection collapsed again at 2 s.
    EXPECT_EQ(m.panel->end, 2 * S + 4200);
    EXPECT_TRUE(m.panel->IsControlEnabled(ICutSettingsView::Undo));
    EXPECT_FALSE(m.panel->IsControlEnabled(ICutSettingsView::Redo));
}

TEST(CutUseCaseTest, ANewCutAfterUndosDropsTheUndoneOnes)
{
    Velmora::Test::CutModule m(10 * S);
    m.interactor.SetInterval(Converter::Entities::ICutInteractor::Default);
    // Begin is moved first and may push the end along. From [1 s, 2 s], a begin of 5 s gives [5 s,
    // 5.0042 s], and the second move then sets the end to 6 s.
    auto cut = [&](avTime b, avTime e) {
        m.panel->MoveBegin(b);
        m.panel->MoveEnd(e);
        m.panel->Cut();
    };
    cut(1 * S, 2 * S);
    cut(3 * S, 4 * S);
    EXPECT_EQ(m.Duration(), 8 * S);
    m.panel->Undo();
    m.panel->Undo();
    EXPECT_EQ(m.Duration(), 10 * S);
    EXPECT_FALSE(m.panel->IsControlEnabled(ICutSettingsView::Undo));
    EXPECT_TRUE(m.panel->IsControlEnabled(ICutSettingsView::Redo));

    cut(5 * S, 6 * S);
    EXPECT_FALSE(m.panel->IsControlEnabled(ICutSettingsView::Redo));
    EXPECT_TRUE(m.panel->IsControlEnabled(ICutSettingsView::Undo));
    // The use case's action list and the controller's undo depth are separate records of the same
    // cuts. Both must drop the two undone cuts and hold just the new one, or a later undo would
    // run out of step.
    EXPECT_EQ(m.interactor.GetActions().GetSize(), 1u);
    EXPECT_EQ(m.controller->GetUndoDepth(), 1u);
    // With both earlier cuts undone nothing shifts the time, so the output interval is stored
    // unchanged as source time.
    EXPECT_EQ(ItemCuts(*m.model), (std::vector<std::pair<avTime, avTime>>{{5 * S, 6 * S}}));
    m.panel->Undo();
    EXPECT_EQ(m.Duration(), 10 * S);
    EXPECT_FALSE(m.panel->IsControlEnabled(ICutSettingsView::Undo));
}

// Covers a cut point with too little room behind it for a selection of 4200 µs. With 8 s left the
// selection is moved back to end at 8 s; with 3000 µs left not even that fits, and the whole
// output is selected.
TEST(CutUseCaseTest, ACutAtTheEndSelectsTheLastShortestInterval)
{
    const struct
    {
        avTime duration, begin;
        avTime selBegin, selEnd;
    } cases[] = {
        {10 * S, 8 * S, 8 * S - 4200, 8 * S}, // [8 s, 10 s] cut: 8 s left
        {10 * S, 2000, 0, 3000},              // [0.002 s, 9.999 s] cut leaves 3 ms: [0, d]
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.begin);
        Velmora::Test::CutModule m(c.duration);
        m.interactor.SetInterval(Converter::Entities::ICutInteractor::Default);
        m.panel->MoveEnd(c.duration);
        m.panel->MoveBegin(c.begin);
        // The second case needs an end just short of the file's end: 2000 µs stay before the cut
        // and 1000 µs behind it. This cut of 9997000 µs is longer than the use case calls valid,
        // but the recording view sends its request whatever state its controls are in.
        if (c.begin == 2000)
            m.panel->MoveEnd(c.duration - 1000);
        m.panel->Cut();
        EXPECT_EQ(m.panel->begin, c.selBegin);
        EXPECT_EQ(m.panel->end, c.selEnd);
    }
}

TEST(CutUseCaseTest, IntervalKindsValidityAndReset)
{
    Velmora::Test::CutModule m(10 * S);
    m.interactor.SetInterval(Converter::Entities::ICutInteractor::StartOfFile);
    EXPECT_EQ(m.panel->begin, 0);
    EXPECT_EQ(m.panel->end, 4200);
    // With 7 as the kind the result is the empty interval [0, 0]; the selection from the call
    // before is not kept.
    m.interactor.SetInterval(7);
    EXPECT_EQ(m.panel->begin, 0);
    EXPECT_EQ(m.panel->end, 0);
    // An odd duration shows the rounding: 33 percent of 101 is 33.33, cut down to 33, and the end
    // is 101 - 33 = 68, where 67 percent cut down would give 67.
    EXPECT_EQ(Converter::UseCases::CutInteractor::DefaultInterval(101), (std::pair<avTime, avTime>{33, 68}));

    m.interactor.SetInterval(Converter::Entities::ICutInteractor::Default);
    // The two answers differ at the upper limit. An interval is valid when it is longer than 4200
    // µs and at most 10 s - 4200 = 9995800 µs, while the Cut control also stays off at exactly
    // 9995800 µs.
    const struct
    {
        avTime begin, end;
        bool valid, cutEnabled;
    } cases[] = {
        {S, S + 4200, false, false},      // exactly the shortest cut
        {S, S + 4201, true, true},        //
        {0, 10 * S - 4199, false, false}, // leaves less than the shortest output
        {0, 10 * S - 4200, true, false},  // exactly as long as the longest cut
        {0, 10 * S - 4201, true, true},   //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        m.panel->MoveBegin(c.begin);
        m.panel->MoveEnd(c.end);
        // Makes sure that the presenter did not clamp the bounds on their way, since the checks
        // below would then judge another interval than the one in the table.
        ASSERT_EQ(m.interactor.GetBegin(), c.begin);
        ASSERT_EQ(m.interactor.GetEnd(), c.end);
        EXPECT_EQ(m.interactor.IsValidInterval(), c.valid);
        EXPECT_EQ(m.timeline->IsControlEnabled(ICutSettingsView::Cut), c.cutEnabled);
    }

    m.panel->MoveBegin(S);
    m.panel->MoveEnd(2 * S);
    m.panel->Cut();
    // The reset comes from the editor's side and must reach the item, the selection, both history
    // controls and the action list.
    m.editor->Reset();
    EXPECT_TRUE(ItemCuts(*m.model).empty());
    EXPECT_EQ(m.Duration(), 10 * S);
    EXPECT_TRUE(m.interactor.IsDefaultInterval());
    EXPECT_EQ(m.panel->begin, 3300000);
    EXPECT_FALSE(m.panel->IsControlEnabled(ICutSettingsView::Undo));
    EXPECT_FALSE(m.panel->IsControlEnabled(ICutSettingsView::Redo));
    // Finding "end" at position 0 means that the last call starts with it: the default bounds are
    // sent to the view after its OnReset, so they are not wiped by it.
    EXPECT_EQ(m.panel->calls.back().rfind("end", 0), 0u);
    EXPECT_NE(std::find(m.panel->calls.begin(), m.panel->calls.end(), "reset"), m.panel->calls.end());
    EXPECT_EQ(m.interactor.GetActions().GetSize(), 0u);
}

TEST(CutPresenterTest, AMovedBoundIsClampedAndPushesTheOther)
{
    Velmora::Test::CutModule m(10 * S);
    m.interactor.SetInterval(Converter::Entities::ICutInteractor::Default); // [3.3 s, 6.7 s]
    PresenterEvents events;
    m.presenter->RegisterEventHandler(&events);
    const avTime d = 10 * S;

    // Begin dragged past end - 4200 on the timeline: the end goes first, on both views.
    m.timeline->calls.clear();
    // Begin becomes 6699000, which is above 6700000 - 4200 = 6695800, so the end is pushed to
    // 6699000 + 4200 = 6703200.
    m.timeline->MoveBegin(6700000 - 1000);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"end 6703200", "begin 6699000"}));
    EXPECT_EQ(m.panel->begin, 6699000);
    EXPECT_EQ(m.panel->end, 6703200);
    EXPECT_EQ(m.timeline->calls, std::vector<std::string>{"end 6703200"}); // its own begin is right

    // Above the last possible begin: clamped, and the dragging view is corrected too.
    events.calls.clear();
    m.timeline->MoveBegin(d);
    // MoveBegin on a recording view only sends the event and stores nothing, so this value can
    // only have come back from the presenter. Without that correction the dragged marker would
    // stay at 10 s.
    EXPECT_EQ(m.timeline->begin, d - 4200);
    EXPECT_EQ(m.panel->begin, d - 4200);
    EXPECT_EQ(m.panel->end, d);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"end 10000000", "begin 9995800"}));

    // End below min + 4200: clamped there, begin becomes the minimum.
    events.calls.clear();
    m.panel->MoveEnd(0);
    EXPECT_EQ(m.panel->end, 4200);
    EXPECT_EQ(m.timeline->end, 4200);
    EXPECT_EQ(m.timeline->begin, 0);
    // As with a moved begin, the pushed bound is reported first and the one the user moved second.
    EXPECT_EQ(events.calls, (std::vector<std::string>{"begin 0", "end 4200"}));

    // Requests become events.
    events.calls.clear();
    // No cut has been made, yet both requests come out as events: the presenter passes them on
    // from either view without asking whether there is anything to undo.
    m.panel->Undo();
    m.timeline->Redo();
    EXPECT_EQ(events.calls, (std::vector<std::string>{"undo", "redo"}));
    m.presenter->UnregisterEventHandler(&events);
}
