// The model's items belong to its threads: other threads read the immutable states it publishes
// per item, and a touch of an item from another thread ends the run when the check is on.

#include "ModelTestSupport.h"

#include "ConsumerFacade/PresetStorage.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/ItemOwner.h"
#include "TranscodeBase/TranscoderModel.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace Velmora;
using Velmora::Test::Fixture;
using Velmora::Test::Gate;
using Velmora::Test::GatedAnalyzer;
using Velmora::Test::ModelTest;

namespace {

Conf::PresetPtr CataloguePreset(const char* id)
{
    static const ClientAPI::PresetStoragePtr storage = [] {
        auto s = ClientAPI::PresetStorage::Create();
        s->LoadPresets(ioPath(Velmora::Test::ResourcePath("Presets/StandardPresets.json").toStdString()),
                       ioPath());
        return s;
    }();
    return storage->GetPreset(id);
}

// A probe's result arrives while the model's thread is held up by a busy item: the GUI's reads of
// the item's state answer at once from the state last published (the item still analysing); once
// the model's thread is free it stores the result and publishes a new state, and the state read
// before stays as it was.
TEST_F(ModelTest, ItemStatesAnswerWhileAProbeResultWaitsAndNeverChange)
{
    Gate gate;
    TranscoderModel& model = Make(GatedAnalyzer(gate), 2);
    const auto uids = model.AddListItems(
        std::vector<std::string>{Fixture("video_tone.mp4"), Fixture("video_2s.mp4")}, nullptr);
    ASSERT_TRUE(gate.WaitForWaiters(2));
    model.WaitForOwnChanges();
    const ItemStatePtr before = model.GetItemState(uids[1]);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->uid, uids[1]);
    EXPECT_EQ(before->status, DIS_ANALYSING);
    EXPECT_EQ(before->title, "video_2s.mp4");
    EXPECT_EQ(model.GetItemState(987654u), nullptr);

    // A change of the first item, handed over by another thread, keeps the model's thread busy
    // with the model's lock held.
    std::promise<void> holding;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{true};
    std::thread([&] {
        model.UpdateItem(uids[0],
                         [&holding, released, &held](DataItem&) {
                             holding.set_value();
                             released.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs));
                             held = false;
                         },
                         {});
    }).join();
    holding.get_future().wait();
    // The probes end: their results wait for the model's lock.
    gate.Open();
    for (int i = 0; i < 200 && held; ++i) {
        const ItemStatePtr now = model.GetItemState(uids[1]);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->status, DIS_ANALYSING);
        std::this_thread::yield();
    }
    EXPECT_TRUE(held) << "a read of an item's state waited for the model's thread";
    release.set_value();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return !held; }));

    ASSERT_TRUE(Velmora::Test::WaitFor([&] {
        const ItemStatePtr now = model.GetItemState(uids[1]);
        return now && now->status == DIS_READY;
    }));
    const ItemStatePtr after = model.GetItemState(uids[1]);
    EXPECT_NE(after, before);
    EXPECT_EQ(before->status, DIS_ANALYSING) << "a state once published never changes";
    EXPECT_TRUE(before->media->streams.empty());
    EXPECT_FALSE(after->Streams(ModelStreamInfo::Video).empty());
    EXPECT_FALSE(after->preview.IsNull());
    EXPECT_FALSE(after->destination.empty());
    // What the state says is what the item says.
    const DataItemPtr item = Velmora::Test::CopyOf(model, uids[1]);
    EXPECT_EQ(after->destination, item->GetDestinationPath());
    EXPECT_EQ(after->media->durationUs, item->GetDuration());
    EXPECT_EQ(after->EnabledStreams(ModelStreamInfo::Audio).size(),
              item->GetEnabledAudioStreamsInfo().size());

    // A removed item has no state.
    model.RemoveItem(uids[1]);
    model.WaitForOwnChanges();
    EXPECT_EQ(model.GetItemState(uids[1]), nullptr);
    EXPECT_EQ(after->status, DIS_READY);
}

// A copy is asked for, not taken: it comes on the model's event thread after the caller's own
// changes handed over before it, belongs to nobody else, and edits of it change the listed item
// only when handed back.
TEST_F(ModelTest, CopiesComeAfterOwnChangesAndStayPrivate)
{
    TranscoderModel& model = Make(nullptr, 2);
    const auto uids = model.AddListItems(std::vector<std::string>{Fixture("video_2s.mp4")}, nullptr);
    const unsigned int uid = uids.at(0);
    model.UpdateItem(uid, [](DataItem& item) { item.SetTitle("renamed"); }, {});
    std::promise<DataItemPtr> copied;
    model.CopyItem(uid, [&](DataItemPtr copy) { copied.set_value(std::move(copy)); });
    std::promise<DataItemPtr> unknown;
    model.CopyItem(987654u, [&](DataItemPtr copy) { unknown.set_value(std::move(copy)); });
    auto copyFuture = copied.get_future();
    ASSERT_EQ(copyFuture.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready);
    const DataItemPtr copy = copyFuture.get();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetUid(), uid);
    EXPECT_EQ(copy->GetTitle(), "renamed");
    EXPECT_EQ(copy->GetOwner(), nullptr);
    EXPECT_EQ(unknown.get_future().get(), nullptr);

    // Edited on another thread (the check is on): the listed item keeps its title until the
    // edit is handed back.
    std::thread([&] { copy->SetTitle("edited"); }).join();
    model.WaitForOwnChanges();
    EXPECT_EQ(model.GetItemState(uid)->title, "renamed");
    model.UpdateItem(uid, [title = copy->GetTitle()](DataItem& item) { item.SetTitle(title); }, {});
    model.WaitForOwnChanges();
    EXPECT_EQ(model.GetItemState(uid)->title, "edited");
}

// Another thread asks about the list by states and uids (never touching an item): the ones not
// probed yet, the ones taking part in list order, and a conversion's private copies, which come
// after that thread's own changes. States share the item's preset until the preset changes.
TEST_F(ModelTest, OtherThreadsReadTheListAsStatesAndCopy)
{
    Gate gate;
    TranscoderModel& model = Make(GatedAnalyzer(gate), 2);
    const auto uids = model.AddListItems(
        std::vector<std::string>{Fixture("video_2s.mp4"), "/nonexistent/gone.mp4", Fixture("video_tone.mp4")},
        nullptr);
    ASSERT_TRUE(gate.WaitForWaiters(2));
    auto elsewhere = [](auto fn) { std::thread(fn).join(); };
    elsewhere([&] {
        model.WaitForOwnChanges();
        EXPECT_EQ(model.GetNotReadyItemUids(), uids);
        EXPECT_TRUE(model.GetSelectedItemStates(false).empty());
    });
    gate.Open();
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));

    elsewhere([&] {
        EXPECT_TRUE(model.GetNotReadyItemUids().empty());
        std::vector<unsigned int> selected;
        for (const ItemStatePtr& state : model.GetSelectedItemStates(false))
            selected.push_back(state->uid);
        EXPECT_EQ(selected, (std::vector<unsigned int>{uids[0], uids[2]}))
            << "the item that failed takes no part";
        ASSERT_TRUE(model.GetItemStateByIndex(1));
        EXPECT_EQ(model.GetItemStateByIndex(1)->uid, uids[1]);
        EXPECT_EQ(model.GetItemStateByIndex(3), nullptr);

        const ItemStatePtr first = model.GetItemState(uids[0]);
        model.UpdateItem(uids[0], [](DataItem& item) { item.SetTitle("renamed"); }, {});
        const std::vector<DataItemPtr> copies = model.CopySelectedItemsForConversion();
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_EQ(copies[0]->GetTitle(), "renamed") << "copies come after the caller's own changes";
        EXPECT_EQ(copies[0]->GetOwner(), nullptr);
        EXPECT_EQ(copies[1]->GetUid(), uids[2]);
        copies[0]->SetTitle("a copy is the caller's");
        const ItemStatePtr renamed = model.GetItemState(uids[0]);
        EXPECT_EQ(renamed->title, "renamed");
        EXPECT_EQ(renamed->preset, first->preset) << "a state shares the preset it did not change";

        const Conf::PresetPtr mp3 = CataloguePreset("mp3_192");
        ASSERT_TRUE(mp3);
        model.UpdateItem(uids[0], [mp3](DataItem& item) { item.UpdatePreset(mp3); }, {});
        model.WaitForOwnChanges();
        const ItemStatePtr changed = model.GetItemState(uids[0]);
        EXPECT_NE(changed->preset, first->preset);
        EXPECT_NE(changed->preset->GetFormatId(), first->preset->GetFormatId())
            << "a state keeps the preset it was published with";
    });

    // Join: the conversion takes the joined item alone, with the list's items as its parts.
    model.SetJoinModeEnabled(true);
    elsewhere([&] {
        ASSERT_TRUE(Velmora::Test::WaitFor([&] { return model.GetSelectedItemStates(true).size() == 1; }));
        const ItemStatePtr joined = model.GetSelectedItemStates(true)[0];
        EXPECT_EQ(joined->uid, model.GetJoinedItemUid());
        EXPECT_EQ(joined->joinParts, 2u);
        EXPECT_EQ(model.GetJoinedDuration(),
                  model.GetItemState(uids[0])->outputDuration + model.GetItemState(uids[2])->outputDuration);
        const std::vector<DataItemPtr> copies = model.CopySelectedItemsForConversion();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_TRUE(copies[0]->IsJoinedItem());
        EXPECT_EQ(copies[0]->GetJoinParts().size(), 2u);
    });

    // The list's changes asked from another thread touch no item there: the model's thread makes
    // them, after that thread's own earlier changes.
    elsewhere([&] {
        model.UpdateItem(uids[0], [](DataItem& item) { item.SetVideoChain({{"crop", "", {"x=1"}}}); }, {});
        model.ApplyEffectToAllItems(uids[0], {{"crop", ""}});
        model.SetAutoConvertFlag(uids[2], true);
        const std::vector<unsigned int> duplicates =
            model.DuplicateItems({uids[2], model.GetJoinedItemUid()});
        model.WaitForOwnChanges();
        EXPECT_TRUE(model.GetItemState(uids[2])->hasVideoEffects);
        EXPECT_TRUE(model.GetAutoConvertFlag(uids[2]));
        ASSERT_EQ(duplicates.size(), 1u) << "the joined item is not copied";
        const ItemStatePtr duplicate = model.GetItemState(duplicates[0]);
        ASSERT_TRUE(duplicate);
        EXPECT_EQ(duplicate->inputPath, Fixture("video_tone.mp4"));
        EXPECT_TRUE(duplicate->hasVideoEffects);
        EXPECT_NE(duplicate->destination, model.GetItemState(uids[2])->destination);
    });
}

// A conversion start asks once: after the caller's own changes, the model's thread names the
// outputs and copies what was asked for, in one pass, and answers on its event thread.
TEST_F(ModelTest, AConversionRequestNamesTheOutputsAndCopiesWhatWasAsked)
{
    TranscoderModel& model = Make();
    const auto uids = model.AddListItems(
        std::vector<std::string>{Fixture("video_tone.mp4"), Fixture("video_2s.mp4"), Fixture("text.mp4")},
        nullptr);
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    QTemporaryDir out;
    model.SetDestinationDirectoryPath(out.path().toStdString(), true);
    model.SetAutoConvertFlag(uids[1], true);
    const auto ask = [&](TranscoderModel::ConversionRequest request) {
        auto answer = std::make_shared<std::promise<TranscoderModel::ConversionCopies>>();
        std::future<TranscoderModel::ConversionCopies> answered = answer->get_future();
        model.CopyForConversion(std::move(request), [answer](TranscoderModel::ConversionCopies copies) {
            answer->set_value(std::move(copies));
        });
        EXPECT_EQ(answered.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
                  std::future_status::ready);
        return answered.get();
    };
    model.WaitForOwnChanges();
    const std::string named = model.GetItemState(uids[0])->destination;
    ASSERT_EQ(named.rfind(out.path().toStdString() + "/video_tone.", 0), 0u) << named;

    struct Case
    {
        const char* what;
        std::vector<unsigned int> uids;
        bool autoConvertOnly;
        std::vector<unsigned int> copied;
    };
    const std::vector<Case> cases{
        {"a batch: the items probed well, in list order", {}, false, {uids[0], uids[1]}},
        {"items asked by uid, in that order, those listed",
         {uids[1], 987654u, uids[0]},
         false,
         {uids[1], uids[0]}},
        {"a watch-folder batch: those to convert on their own", {}, true, {uids[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name the model did not choose, handed over just before: the request names it anew.
        model.UpdateItem(uids[0], [](DataItem& item) { item.SetDestinationPath("/elsewhere/x.mp4", false); },
                         {});
        TranscoderModel::ConversionRequest request;
        request.uids = c.uids;
        request.autoConvertOnly = c.autoConvertOnly;
        request.nameOutputs = true;
        const TranscoderModel::ConversionCopies copies = ask(request);
        EXPECT_TRUE(copies.made);
        std::vector<unsigned int> copied;
        for (const DataItemPtr& copy : copies.items) {
            copied.push_back(copy->GetUid());
            EXPECT_EQ(copy->GetOwner(), nullptr) << "a copy is the caller's";
            if (copy->GetUid() == uids[0])
                EXPECT_EQ(copy->GetDestinationPath(), named);
        }
        EXPECT_EQ(copied, c.copied);
        EXPECT_EQ(model.GetItemState(uids[0])->destination, named);
    }
}

// A request the model drops unmade (it is going away) still gets its one answer, without copies:
// a start waiting for it never waits for ever.
TEST(ModelConversionRequest, ARequestDroppedAsTheModelGoesStillAnswers)
{
    auto model = std::make_unique<TranscoderModel>();
    const unsigned int uid = model->AddItem(Fixture("video_tone.mp4"), nullptr);
    ASSERT_TRUE(model->WaitUntilIdle(Velmora::Test::kGenerousMs));
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = false;
        int answers = 0;
        bool made = true;
    };
    const auto shared = std::make_shared<Shared>();
    // The model's thread is held until the answer came (or a generous limit passed).
    model->UpdateItem(uid,
                      [shared](DataItem&) {
                          std::unique_lock<std::mutex> lock(shared->mutex);
                          shared->holding = true;
                          shared->changed.notify_all();
                          shared->changed.wait_for(lock,
                                                   std::chrono::milliseconds(Velmora::Test::kGenerousMs),
                                                   [&] { return shared->answers > 0; });
                      },
                      {});
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        ASSERT_TRUE(shared->changed.wait_for(lock, std::chrono::milliseconds(Velmora::Test::kGenerousMs),
                                             [&] { return shared->holding; }));
    }
    model->CopyForConversion({}, [shared](TranscoderModel::ConversionCopies copies) {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        ++shared->answers;
        shared->made = copies.made || !copies.items.empty();
        shared->changed.notify_all();
    });
    model.reset();
    EXPECT_EQ(shared->answers, 1);
    EXPECT_FALSE(shared->made);
}

// The check itself: an item bound to an owner, touched from a thread that is not one of the
// owner's, ends the process with the item and the thread named; the owner's threads and private
// copies pass.
TEST(ItemOwnerDeathTest, AnItemTouchedOffItsOwnersThreadsEndsTheRun)
{
    // The default (fast) style forks this process: the child makes no run folder of its own.
    ASSERT_TRUE(ItemOwner::ChecksOn());
    const int owner = 0;
    const auto item = std::make_shared<DataItem>(7u, "/nonexistent/clip.mp4", TrimmedPreset());
    item->BindOwner(&owner);
    EXPECT_DEATH(std::thread([&] { item->SetTitle("elsewhere"); }).join(), "item 7 .*touched on thread");

    std::thread([&] {
        const ItemOwner::Scope own(&owner);
        item->SetTitle("own");
    }).join();
    DataItemPtr copy;
    {
        const ItemOwner::Scope own(&owner);
        EXPECT_EQ(item->GetTitle(), "own");
        copy = item->Clone(true);
    }
    EXPECT_FALSE(ItemOwner::IsOwnThread(&owner));
    std::thread([&] { copy->SetTitle("a copy is anyone's"); }).join();
    EXPECT_EQ(copy->GetTitle(), "a copy is anyone's");
    EXPECT_EQ(copy->GetOwner(), nullptr);
}

} // namespace
