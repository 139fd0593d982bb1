/*
 * Builds the cut module for tests with recorders in place of the widgets, the editor and the
 * player, while the controller, presenter and use case are the real ones. A test acts as the user
 * through a RecordingView, whose action methods only notify observers; the presenter turns that
 * into events, the use case has the controller change the item, and the results come back through
 * the view's setters. A shown value therefore proves a full round trip. CutModule owns all the
 * parts and wires them in the order its members are declared.
 */
#pragma once
// The cut module without widgets: recording views, editor and player around a real controller,
// presenter and use case over an item of a given duration.

#include "Applications/Reelsmith/Cut/Adapters/CutController.h"
#include "Applications/Reelsmith/Cut/Adapters/CutPresenter.h"
#include "Applications/Reelsmith/Cut/Adapters/ICutSettingsView.h"
#include "Applications/Reelsmith/Cut/UseCases/CutUseCase.h"
#include "Applications/Reelsmith/Player/EntityProxies.h"

#include "TranscodeBase/DataItem.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Test {

// One second in avTime units, which are microseconds here.
constexpr avTime S = 1000000;

// Makes an item that has one video stream and the given duration. Both are set by hand through the
// media description, so the tests do not depend on a real file.
inline std::shared_ptr<DataItem> ItemOf(avTime durationUs)
{
    auto item = std::make_shared<DataItem>(1, "/in/clip.mp4", TrimmedPreset());
    MediaDescription media;
    media.durationUs = durationUs;
    ModelStreamInfo video;
    video.kind = ModelStreamInfo::Video;
    media.streams.push_back(video);
    item->SetMediaDescription(media);
    return item;
}

// A view that remembers what it shows and lets a test act as its user.
class RecordingView : public Converter::Adapters::ICutSettingsView,
                      public Core::EventHandlerList<Converter::Adapters::ICutSettingsViewEventObserver>
{
public:
    void SetCutModeEnabled(bool) override {}
    bool IsControlEnabled(int control) const override
    {
        // A control that was never set counts as disabled. Using find rather than the index
        // operator keeps this const query from adding an entry.
        const auto it = enabled.find(control);
        return it != enabled.end() && it->second;
    }
    void SetControlEnabled(int control, bool on) override { enabled[control] = on; }
    void SetCutBeginTime(avTime time) override
    {
        begin = time;
        calls.push_back("begin " + std::to_string(time));
    }
    void SetCutEndTime(avTime time) override
    {
        end = time;
        calls.push_back("end " + std::to_string(time));
    }
    void SetDeletedIntervals(const std::vector<Converter::UseCases::ICutController::Interval>& list) override
    {
        // Each call replaces the whole list, so the view holds the latest state and not a sum of
        // updates.
        deleted = list;
    }
    void OnReset() override { calls.push_back("reset"); }

    // The user's actions.
    void MoveBegin(avTime t)
    {
        // The view's own begin is left alone here, unlike in a widget whose marker has already
        // moved; it changes only when SetCutBeginTime is called.
        PerformForEachEventHandler(
            [t](Converter::Adapters::ICutSettingsViewEventObserver* o) { o->OnCutBeginTimeChanged(t); });
    }
    void MoveEnd(avTime t)
    {
        PerformForEachEventHandler(
            [t](Converter::Adapters::ICutSettingsViewEventObserver* o) { o->OnCutEndTimeChanged(t); });
    }
    void Cut()
    {
        // Sent without looking at the enabled state, so a test that cares about the control has to
        // check IsControlEnabled itself.
        PerformForEachEventHandler(
            [](Converter::Adapters::ICutSettingsViewEventObserver* o) { o->OnCutRequested(); });
    }
    void Undo()
    {
        PerformForEachEventHandler(
            [](Converter::Adapters::ICutSettingsViewEventObserver* o) { o->OnUndoRequested(); });
    }
    void Redo()
    {
        PerformForEachEventHandler(
            [](Converter::Adapters::ICutSettingsViewEventObserver* o) { o->OnRedoRequested(); });
    }

    // -1 means that no bound has been set yet; 0 would not do, as it is a real begin.
    avTime begin = -1, end = -1;
    std::map<int, bool> enabled;
    std::vector<Converter::UseCases::ICutController::Interval> deleted;
    // Holds the bound changes and resets in order. Control states and deleted intervals are not
    // logged here, so they do not disturb comparisons of the whole list.
    std::vector<std::string> calls;
};

// Works in both directions: it logs what the use case reports to it, and its Reset acts as the
// user's reset by notifying the registered observers. Reset itself adds nothing to the log.
class RecordingEditor : public Converter::Entities::IItemEditor,
                        public Core::EventHandlerList<Converter::Entities::IItemEditorPublisher>
{
public:
    void Changed() override { calls.push_back("changed"); }
    void ChangeState(Type type, bool state) override
    {
        calls.push_back(std::string(type == ResetState ? "reset " : "apply ") + (state ? "on" : "off"));
    }
    void ApplyEffect() override { calls.push_back("applied"); }
    void Reset() override
    {
        PerformForEachEventHandler([](Converter::Entities::IItemEditorPublisher* o) { o->OnReset(); });
    }
    std::vector<std::string> calls;
};

class RecordingPlayer : public Converter::Entities::IPlayer
{
public:
    // Counts every call whatever state is asked for, so a test can tell that the player was
    // addressed but not which state was set.
    void SetState(State) override { ++pauses; }
    int pauses = 0;
};

// The module as the player's control panel builds it, over two recording views.
struct CutModule
{
    explicit CutModule(avTime duration)
        : model(ItemOf(duration))
    {
        // Runs after all members are built, so the controller and the use case are created over a
        // proxy that is still empty and have to cope with the item arriving later.
        item->SetActiveItem(model);
    }

    // The length of the output with the cuts taken out, read through the proxy, so it follows
    // every cut, undo and reset.
    avTime Duration() const { return item->GetDestinationDuration(false); }

    std::shared_ptr<DataItem> model;
    std::shared_ptr<RecordingView> panel = std::make_shared<RecordingView>();
    std::shared_ptr<RecordingView> timeline = std::make_shared<RecordingView>();
    std::shared_ptr<Converter::Entities::DataItemProxy> item =
        std::make_shared<Converter::Entities::DataItemProxy>();
    std::shared_ptr<RecordingEditor> editor = std::make_shared<RecordingEditor>();
    std::shared_ptr<RecordingPlayer> player = std::make_shared<RecordingPlayer>();
    std::shared_ptr<Converter::Adapters::CutController> controller =
        std::make_shared<Converter::Adapters::CutController>(item);
    std::shared_ptr<Converter::Adapters::CutPresenter> presenter =
        std::make_shared<Converter::Adapters::CutPresenter>(panel, timeline);
    // Has to stay last: it is built from the members above and is destroyed before them.
    Converter::UseCases::CutInteractor interactor{item, editor, player, presenter, controller};
};

} // namespace Velmora::Test
