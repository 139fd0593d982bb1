// The transcoder model in join mode: the join facts, and the joined item as the list changes.

#include "ModelTestSupport.h"

#include "TranscodeBase/TranscoderModel.h"
#include "TuningSets/EffectSettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <set>

using namespace Velmora;
using Velmora::Test::CopyOf;
using Velmora::Test::Edit;
using Velmora::Test::Fixture;
using Velmora::Test::Gate;
using Velmora::Test::GatedAnalyzer;
using Velmora::Test::ModelTest;
using Velmora::Test::RecordedEvent;
namespace fs = std::filesystem;

TEST_F(ModelTest, JoinFactsAndJoinedItem)
{
    TranscoderModel& model = Make();
    EXPECT_FALSE(model.IsJoinModePossible());
    const auto uids = model.AddListItems(
        std::vector<std::string>{Fixture("video_tone.mp4"), Fixture("video_tone.mp4")}, nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    EXPECT_TRUE(model.IsJoinModePossible());
    EXPECT_TRUE(model.AreAllInputFormatsEqual());
    EXPECT_EQ(model.GetJoinedItemUid(), 0u);

    model.SetJoinModeEnabled(true);
    EXPECT_TRUE(model.IsJoinModeEnabled());
    const unsigned joined = model.GetJoinedItemUid(); // at once
    model.WaitForOwnChanges();                        // filled by the model's thread
    ASSERT_NE(joined, 0u);
    EXPECT_TRUE(std::find(uids.begin(), uids.end(), joined) == uids.end());
    const DataItemPtr joinedItem = CopyOf(model, joined);
    ASSERT_TRUE(joinedItem);
    EXPECT_EQ(model.GetItemCount(), 2u); // the joined item is not a row
    const int64_t one = CopyOf(model, uids[0])->GetDuration();
    EXPECT_EQ(model.GetJoinedDuration(), 2 * one);
    EXPECT_EQ(joinedItem->GetDestinationDuration(true), 2 * one);
    const auto selected = model.CopySelectedItemsForConversion();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->GetUid(), joined);
    EXPECT_EQ(selected[0]->GetJoinParts().size(), 2u);
    EXPECT_EQ(model.GetSelectedItemStates(false).size(), 2u);
    std::set<std::string> dests{joinedItem->GetDestinationPath()};
    for (unsigned uid : uids)
        dests.insert(CopyOf(model, uid)->GetDestinationPath());
    EXPECT_EQ(dests.size(), 3u);

    // Reordering takes only the full list.
    EXPECT_FALSE(model.ReorderItems({uids[1]}));
    EXPECT_TRUE(model.ReorderItems({uids[1], uids[0]}));
    model.WaitForOwnChanges();
    EXPECT_EQ(model.GetFirstItemUid(), uids[1]);

    // A different picture size: still joinable, but not without re-encoding.
    model.AddItem(Fixture("odd_63x47.mkv"), nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    EXPECT_FALSE(model.AreAllInputFormatsEqual());
    EXPECT_EQ(CopyOf(model, joined)->GetJoinParts().size(), 3u);

    model.SetJoinModeEnabled(false);
    EXPECT_EQ(model.GetJoinedItemUid(), 0u);
    EXPECT_FALSE(CopyOf(model, joined));
    EXPECT_EQ(model.CopySelectedItemsForConversion().size(), 3u);
    EXPECT_EQ(model.GetSelectedItemStates(true).size(), 3u);

    // Audio with video does not join.
    model.AddItem(Fixture("audio_mono.mp3"), nullptr);
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    EXPECT_FALSE(model.IsJoinModePossible());
}

// The join state follows every add, probe, change and removal (it is counted, not scanned).
TEST_F(ModelTest, JoinStateFollowsTheList)
{
    Gate gate;
    TranscoderModel& model = Make(GatedAnalyzer(gate));
    auto state = [&model] {
        const auto s = model.GetJoinState();
        return std::make_pair(s.possible, s.lossless);
    };
    using State = std::pair<bool, bool>;
    const auto uids = model.AddListItems(
        std::vector<std::string>{Fixture("video_tone.mp4"), Fixture("video_tone.mp4")}, nullptr);
    EXPECT_EQ(state(), State(false, false)); // still probing
    gate.Open();
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    EXPECT_EQ(state(), State(true, true));

    // Effects, set on the items by the model's thread as the editors hand them over, whichever
    // way they come.
    const auto first = [&](std::function<void(DataItem&)> change) {
        Edit(model, uids[0], std::move(change));
    };
    const auto second = [&](std::function<void(DataItem&)> change) {
        Edit(model, uids[1], std::move(change));
    };
    first([](DataItem& item) { item.SetTrim(0, 500000); }); // an effect: no copy join
    EXPECT_EQ(state(), State(true, false));
    second([](DataItem& item) { item.SetAudioEffect(Proc::SettingsFilterAudioVolume(2.0, false)); });
    first([](DataItem& item) { item.SetTrim(0, 0); });
    EXPECT_EQ(state(), State(true, false)); // the second item still has one
    second([](DataItem& item) {
        item.EditAudioSettings([](Proc::EffectSettingsChain& chain) { chain = Proc::EffectSettingsChain(); });
    });
    EXPECT_EQ(state(), State(true, true));
    first([](DataItem& item) { item.SetVideoEffect(Proc::SettingsEffectCrop(0, 0, 32, 24)); });
    model.ApplyEffectToAllItems(uids[0], {{Proc::SettingsEffectCrop::CLASS_ID, ""}});
    model.WaitForOwnChanges();
    EXPECT_EQ(state(), State(true, false));
    first([](DataItem& item) { item.RemoveVideoEffect(Proc::SettingsEffectCrop::CLASS_ID, ""); });
    EXPECT_EQ(state(), State(true, false)); // the copy on the second item stays
    second([](DataItem& item) { item.SetVideoSettingsChain(Proc::EffectSettingsChain()); });
    EXPECT_EQ(state(), State(true, true));

    // A duplicate brings its effects; a removed item takes them out, and what is done to a
    // copy of it (an editor may still hold one) never counts.
    first([](DataItem& item) { item.SetVideoChain({{"crop", "", {"x=1"}}}); });
    const auto copies = model.DuplicateItems({uids[0]});
    ASSERT_EQ(copies.size(), 1u);
    model.WaitForOwnChanges(); // listed by the model's thread
    first([](DataItem& item) { item.SetVideoChain({}); });
    EXPECT_EQ(state(), State(true, false));
    const DataItemPtr copy = CopyOf(model, copies[0]);
    model.RemoveItem(copies[0]);
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    EXPECT_EQ(state(), State(true, true));
    copy->SetVideoChain({});
    copy->SetTrim(0, 500000);
    EXPECT_EQ(state(), State(true, true));

    const unsigned odd = model.AddItem(Fixture("odd_63x47.mkv"), nullptr);
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    EXPECT_EQ(state(), State(true, false)); // another picture size
    const unsigned broken = model.AddItem(Fixture("text.mp4"), nullptr);
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    ASSERT_NE(CopyOf(model, broken)->GetStatus(), DIS_READY);
    EXPECT_EQ(state(), State(false, false)); // a file that cannot be read
    model.RemoveItem(broken);
    model.RemoveItem(odd);
    model.WaitForOwnChanges();
    EXPECT_EQ(state(), State(true, true));
    EXPECT_TRUE(model.AreAllInputFormatsEqual());

    const unsigned sound = model.AddItem(Fixture("audio_mono.mp3"), nullptr);
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    EXPECT_EQ(state(), State(false, false)); // sound among videos
    model.RemoveItem(sound);
    model.RemoveItem(uids[1]);
    model.WaitForOwnChanges();
    EXPECT_EQ(state(), State(false, true)); // one file: nothing to join
    model.RemoveAllItems();
    model.WaitForOwnChanges();
    EXPECT_EQ(state(), State(false, false));

    // Items of the list before Remove All count no more, whatever is asked of them.
    first([](DataItem& item) { item.SetTrim(0, 500000); });
    const auto again = model.AddListItems(
        std::vector<std::string>{Fixture("video_tone.mp4"), Fixture("video_tone.mp4")}, nullptr);
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    EXPECT_EQ(state(), State(true, true));
    first([](DataItem& item) { item.SetTrim(0, 0); });
    second([](DataItem& item) { item.SetTrim(0, 500000); });
    EXPECT_EQ(state(), State(true, true));
    Edit(model, again[1], [](DataItem& item) { item.SetTrim(0, 500000); });
    EXPECT_EQ(state(), State(true, false));
}

// The joined item follows every probe result as it comes (in batches, keeping the copies of the
// items that did not change) and ends equal to one built afresh from the whole list, a change
// announced by an item's holder meanwhile included.
TEST_F(ModelTest, JoinedItemFollowingResultsEqualsOneBuiltAfresh)
{
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    Gate gate;
    TranscoderModel& model = Make(
        [&gate](const std::string& path, bool, Media::JobControl& control) {
            if (path.find("late") != std::string::npos)
                gate.Pass(control);
            const int n = std::stoi(fs::path(path).stem().string().substr(5));
            MediaAnalysis a;
            a.ok = true;
            a.media.formatName = "mov,mp4,m4a,3gp,3g2,mj2";
            a.media.durationUs = 1000000 + n * 1000;
            a.media.size = 5000 + uint64_t(n);
            a.media.sourceFiles = {{path, Media::ExpectedInput::Unchecked()}};
            ModelStreamInfo video;
            video.kind = ModelStreamInfo::Video;
            video.codecId = "h264";
            video.width = 64;
            video.height = 48;
            a.media.streams = {video};
            return a;
        },
        4);
    model.SetJoinModeEnabled(true);
    constexpr int kEarly = 150, kLate = 150;
    std::vector<std::string> paths;
    for (int i = 0; i < kEarly + kLate; ++i)
        paths.push_back(dir + (i < kEarly ? "/clip-" : "/late-") + std::to_string(1000 + i) + ".mp4");
    const auto uids = model.AddListItems(paths, nullptr);
    ASSERT_TRUE(gate.WaitForWaiters(1));
    ASSERT_TRUE(m_recorder->WaitFor(
        [&](const std::vector<RecordedEvent>&) { return model.GetReadyItemCount() == size_t(kEarly); }));
    // Changed by its holder while the other results come: a trim.
    model.UpdateItem(uids[0], [](DataItem& item) { item.SetTrim(100000, 600000); }, {});
    gate.Open();
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));

    struct Snapshot
    {
        std::vector<unsigned int> uids;
        std::vector<int64_t> durations;
        std::vector<std::string> destinations;
        int64_t duration = 0;
        uint64_t size = 0;
        std::string destination;
        DataItemStatus status = DIS_ANALYSING;
        bool operator==(const Snapshot& o) const
        {
            return uids == o.uids && durations == o.durations && destinations == o.destinations
                && duration == o.duration && size == o.size && destination == o.destination
                && status == o.status;
        }
    };
    const auto snapshot = [&model] {
        const DataItemPtr joined = CopyOf(model, model.GetJoinedItemUid());
        Snapshot s;
        for (const auto& part : joined->GetJoinParts()) {
            s.uids.push_back(part->GetUid());
            s.durations.push_back(part->GetDestinationDuration(true));
            s.destinations.push_back(part->GetDestinationPath());
        }
        const MediaDescription media = joined->GetMediaDescription();
        s.duration = media.durationUs;
        s.size = media.size;
        s.destination = joined->GetDestinationPath();
        s.status = joined->GetStatus();
        return s;
    };
    const Snapshot followed = snapshot();
    EXPECT_EQ(followed.uids, uids);
    ASSERT_FALSE(followed.durations.empty());
    EXPECT_EQ(followed.durations.front(), 500000);
    model.SetJoinModeEnabled(false);
    model.SetJoinModeEnabled(true);
    model.WaitForOwnChanges();
    const Snapshot afresh = snapshot();
    EXPECT_TRUE(followed == afresh);
    EXPECT_EQ(afresh.status, DIS_READY);
    EXPECT_FALSE(afresh.destination.empty());
}
