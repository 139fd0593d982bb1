// The transcoder model over real fixtures: events and their order, statuses, streams, previews,
// broken input, removal during probing, large lists, join facts and destinations.

#include "ModelTestSupport.h"

#include "BaseFacets/ThreadName.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/ItemOwner.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/TranscoderModel.h"
#include "TranscodeBase/WatermarkMixer.h"
#include "TuningSets/EffectSettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Velmora;
using Velmora::Test::CopyOf;
using Velmora::Test::Edit;
using Velmora::Test::EventRecorder;
using Velmora::Test::Fixture;
using Velmora::Test::Gate;
using Velmora::Test::GatedAnalyzer;
using Velmora::Test::IndexOf;
using Velmora::Test::ModelTest;
using Velmora::Test::RecordedEvent;
namespace fs = std::filesystem;

// Takes one real clip from AddItem to ready and pins down three views of it that must agree: the
// recorded events, a copy of the item, and the published state. The events are read only after
// WaitUntilAnalysed, and the item's facts come from CopyOf, because the listed item belongs to the
// model's threads.
TEST_F(ModelTest, AddItemAnnouncesProbesAndBecomesReady)
{
    TranscoderModel& model = Make();
    const unsigned uid = model.AddItem(Fixture("video_tone.mp4"), nullptr);
    // Zero is the "no item" answer elsewhere, for the first uid of an empty list and for a refused
    // DVD, so a listed item must never get it.
    ASSERT_NE(uid, 0u);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    const auto events = m_recorder->Events();

    // Added first, then a busy status, then the change, then a status without "analysing".
    const int added = IndexOf(events, "added", uid);
    const int changed = IndexOf(events, "changed", uid);
    ASSERT_EQ(added, 0);
    // With "added" at index 0, a change after it means there are at least two events, so events[1]
    // below is in range. These are ASSERTs because a miss has to end the test before that
    // indexing.
    ASSERT_GT(changed, added);
    ASSERT_EQ(events[1].name, "status");
    EXPECT_EQ(events[1].value, TMS_HAS_ITEMS | TMS_ANALYSING);
    // The whole flag set is compared, not one bit, so a TMS_ANALYSING left on after the probe
    // would fail here and in the getter below.
    EXPECT_EQ(events.back().value, TMS_HAS_ITEMS | TMS_HAS_READY_ITEMS);
    EXPECT_EQ(model.GetStatus(), TMS_HAS_ITEMS | TMS_HAS_READY_ITEMS);

    const DataItemPtr item = CopyOf(model, uid);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetStatus(), DIS_READY);
    EXPECT_EQ(item->GetTitle(), "video_tone.mp4");
    EXPECT_FALSE(item->GetProcessingError().HasError());
    // Durations are in microseconds. The clip lasts about one second, and anything from 850000 to
    // 1150000 passes.
    EXPECT_NEAR(double(item->GetDuration()), 1e6, 1.5e5);
    // Nothing is trimmed yet, so the output lasts as long as the input.
    // PresetsEffectsAndDuplicates shows the two part once a trim is set.
    EXPECT_EQ(item->GetDestinationDuration(true), item->GetDuration());
    EXPECT_EQ(item->GetSize(), fs::file_size(Fixture("video_tone.mp4")));
    const auto video = item->GetVideoStreamsInfo();
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].codecId, "h264");
    EXPECT_EQ(video[0].width, 64);
    EXPECT_EQ(video[0].height, 48);
    ASSERT_EQ(item->GetAudioStreamsInfo().size(), 1u);
    EXPECT_EQ(item->GetAudioStreamsInfo()[0].codecId, "aac");
    EXPECT_EQ(item->GetEnabledAudioStreamsInfo().size(), 1u);
    const QImage preview = item->GetPreviewFrame();
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.format(), QImage::Format_RGBA8888);
    EXPECT_GT(preview.bytesPerLine(), 0);
    EXPECT_LE(preview.width(), kPreviewWidth);

    // Default destination: beside the source, same name, never the source itself.
    const fs::path dest(item->GetDestinationPath());
    EXPECT_EQ(dest.parent_path(), fs::path(Fixture("video_tone.mp4")).parent_path());
    EXPECT_EQ(dest.extension(), ".mp4");
    // Folder and extension are both the source's here, so only the stem can keep the output off
    // the source. DestinationsNeverEqualTheSource pins down the numbered form, such as "a
    // (1).mp4".
    EXPECT_NE(dest, fs::path(Fixture("video_tone.mp4")));
    // This flag is about a name the user gave, not about whether there is a destination: it is
    // false for the automatic name just checked and turns true after UpdateDestFilePathForItem.
    EXPECT_FALSE(item->IsOutputPathSet());
    ASSERT_TRUE(model.GetItemStateByIndex(0));
    EXPECT_EQ(model.GetItemStateByIndex(0)->uid, uid);
    EXPECT_EQ(model.GetItemStateByIndex(0)->destination, item->GetDestinationPath());
    EXPECT_EQ(model.GetFirstItemUid(), uid);
    EXPECT_EQ(model.GetReadyItemCount(), 1u);
    // An unknown uid or an index past the end is answered with null, for copies and for states, so
    // callers have to test the pointer.
    EXPECT_FALSE(CopyOf(model, uid + 1000));
    EXPECT_FALSE(model.GetItemState(uid + 1000));
    EXPECT_FALSE(model.GetItemStateByIndex(5));
}

TEST_F(ModelTest, StreamsOfSeveralFormats)
{
    // One row per fixture, with the stream counts a probe has to find. The channel count is that
    // of the first audio stream; -1 leaves it unchecked, and rows without audio skip the check
    // too. The duration is a lower bound in microseconds, so 800000 accepts a clip of 0.8 s or
    // more, and 0 accepts the still image.
    struct Case
    {
        const char* file;
        size_t video, audio, subs;
        int channels;
        int64_t minDurationUs;
    };
    const Case cases[] = {
        {"two_audio_subs.mkv", 1, 2, 1, 1, 800000},
        {"audio_51.ac3", 0, 1, 0, 6, 800000},
        {"audio_mono.mp3", 0, 1, 0, 1, 800000},
        {"odd_63x47.mkv", 1, 0, 0, 0, 800000},
        {"image.png", 1, 0, 0, 0, 0},
        {"wrong_extension.avi", 0, 1, 0, -1, 800000},
        {"video_2s.mp4", 1, 1, 0, -1, 1800000},
    };
    TranscoderModel& model = Make();
    std::vector<std::string> paths;
    for (const auto& c : cases)
        paths.push_back(Fixture(c.file));
    // The uids come back in the order of the paths, whatever order the probes end in. The loop
    // below depends on it when it pairs uids[i] with cases[i].
    const auto uids = model.AddListItems(paths, nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        const DataItemPtr item = CopyOf(model, uids[i]);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetStatus(), DIS_READY);
        EXPECT_EQ(item->GetVideoStreamsInfo().size(), c.video);
        EXPECT_EQ(item->GetAudioStreamsInfo().size(), c.audio);
        EXPECT_EQ(item->GetSubtitleStreamsInfo().size(), c.subs);
        if (c.channels >= 0 && c.audio > 0) {
            EXPECT_EQ(item->GetAudioStreamsInfo()[0].channels, c.channels);
        }
        EXPECT_GE(item->GetDuration(), c.minDurationUs);
        // A preview goes with a video stream and with nothing else. The still image counts as one
        // video stream, so it has a preview, while the sound-only files must have none.
        EXPECT_EQ(item->HasPreviewFrame(), c.video > 0);
    }
    // Languages, subtitle choices and the size predictor of the two-track file.
    const DataItemPtr mkv = CopyOf(model, uids[0]);
    // This list is a copy taken before streams are switched off below, so audio[1] still names the
    // French track when it is switched on again.
    const auto audio = mkv->GetAudioStreamsInfo();
    EXPECT_EQ(audio[0].language, "eng");
    EXPECT_EQ(audio[1].language, "fre");
    const SubtitlesManager* subs = mkv->GetSubtitlesManager();
    ASSERT_EQ(subs->GetCount(), 2u); // none + the subrip stream
    EXPECT_EQ(subs->GetSelectors()[1].codecId, "subrip");
    EXPECT_EQ(subs->GetSelectors()[1].language, "eng");
    // The prediction is a pair, lower bound first. A first value of 0 would mean nothing was
    // predicted for a file with known streams and duration.
    const auto size = mkv->PredictSize();
    EXPECT_GT(size.first, 0u);
    EXPECT_LE(size.first, size.second);
    // These edits touch the private copy alone, so nothing is handed back and the listed item
    // keeps both tracks on. A stream is switched on by its streamId, not by its place in the list.
    mkv->DisableAllAudioStreams();
    EXPECT_TRUE(mkv->GetEnabledAudioStreamsInfo().empty());
    mkv->EnableStream(audio[1].streamId);
    ASSERT_EQ(mkv->GetEnabledAudioStreamsInfo().size(), 1u);
    EXPECT_EQ(mkv->GetEnabledAudioStreamsInfo()[0].language, "fre");
}

// Eleven inputs go in with one call, eight that must fail and three that must probe well. Mixing
// them shows that a failing probe ends as a failed item of its own and leaves its neighbours'
// results alone.
TEST_F(ModelTest, BrokenInputEndsAsFailedItemsWhileOthersProbe)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dir = tmp.path().toStdString();
    // QTemporaryDir cannot remove a name that is not UTF-8.
    struct RemoveTree
    {
        // removeTree is declared after tmp, so it is destroyed first and the folder is already
        // emptied when QTemporaryDir cleans up.
        std::string dir;
        ~RemoveTree()
        {
            // With an error_code, remove_all reports a file system error instead of throwing it,
            // and an exception leaving a destructor would end the whole run.
            std::error_code ignored;
            fs::remove_all(dir, ignored);
        }
    } removeTree{dir};
    // Names that are not UTF-8 and very long ones, with good content.
    const std::string latin1Name = dir + "/caf\xe9 \xff.mp4";
    // 240 letters and ".mp4" make 244 bytes, within the 255 that Linux file systems commonly allow
    // for one name; " (1)" added for an output still gives only 248. The row with 300 letters
    // comes to 304 and cannot exist as a file.
    const std::string longName = dir + "/" + std::string(240, 'x') + ".mp4";
    fs::copy_file(Fixture("video_tone.mp4"), latin1Name);
    fs::copy_file(Fixture("video_tone.mp4"), longName);
    // A header that claims an absurd picture size.
    const std::string huge = dir + "/huge.pgm";
    {
        // The stream lives in its own block, so it is flushed and closed before the file is
        // probed.
        std::ofstream out(huge, std::ios::binary);
        // The header promises 2000000000 x 2000000000 samples of one byte, about 4e18 bytes, and
        // 64 bytes follow. The probe has to end as a failure instead of trying to hold such a
        // picture.
        out << "P5\n2000000000 2000000000\n255\n" << std::string(64, '\x10');
    }
    struct Case
    {
        std::string path;
        bool ok;
    };
    const std::vector<Case> cases = {
        {Fixture("empty.mp4"), false},
        {Fixture("zeroed_header.mp4"), false},
        {Fixture("text.mp4"), false},
        {Fixture("truncated.mp4"), false},
        {dir + "/missing.mp4", false},
        {dir + "/" + std::string(300, 'y') + ".mp4", false}, // longer than a file name may be
        {dir, false},                                        // a folder that is no DVD
        {huge, false},
        {latin1Name, true},
        {longName, true},
        {Fixture("video_tone.mp4"), true},
    };
    TranscoderModel& model = Make();
    std::vector<std::string> paths;
    for (const auto& c : cases)
        paths.push_back(c.path);
    const auto uids = model.AddListItems(paths, nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed(Velmora::Test::kGenerousMs));
    for (size_t i = 0; i < cases.size(); ++i) {
        // Only the last 60 characters of a path go into the trace. The size is compared first
        // because size() is unsigned: for a shorter path the subtraction would wrap round to a
        // huge start and substr would throw.
        SCOPED_TRACE(cases[i].path.substr(cases[i].path.size() > 60 ? cases[i].path.size() - 60 : 0));
        const DataItemPtr item = CopyOf(model, uids[i]);
        ASSERT_TRUE(item);
        const DataItemStatus status = item->GetStatus();
        if (cases[i].ok) {
            EXPECT_EQ(status, DIS_READY);
            EXPECT_NE(item->GetDestinationPath(), cases[i].path);
        } else {
            // Which of the three failure statuses an input gets is left open here. What counts is
            // that it ends in one of them and carries an error to show.
            EXPECT_TRUE(status == DIS_CANNOT_OPEN || status == DIS_UNSUPPORTED || status == DIS_PROTECTED)
                << "status " << status;
            EXPECT_TRUE(item->GetProcessingError().HasError());
        }
        // A failed probe is announced just as a good one is, once per item. A listener can
        // therefore count changes to learn when a batch has been probed.
        EXPECT_EQ(m_recorder->Count("changed", uids[i]), 1u);
    }
    // The two counts differ on purpose: the selected states hold the 3 items that probed well,
    // while the ready count takes in all 11 whose analysis has ended, failed ones too.
    EXPECT_EQ(model.GetSelectedItemStates(false).size(), 3u);
    EXPECT_EQ(model.GetReadyItemCount(), cases.size()); // every analysis has ended
}

TEST_F(ModelTest, FileThatVanishesAfterAddingFailsCleanly)
{
    QTemporaryDir tmp;
    const std::string path = tmp.path().toStdString() + "/gone.mp4";
    fs::copy_file(Fixture("video_tone.mp4"), path);
    Gate gate;
    // The gate holds the probes back so that the file can be removed between its adding and its
    // analysis. The second argument lets two probes run at once, so both items reach the gate.
    TranscoderModel& model = Make(GatedAnalyzer(gate), 2);
    const unsigned uid = model.AddItem(path, nullptr);
    const unsigned other = model.AddItem(Fixture("audio_stereo.wav"), nullptr);
    // Without this wait the file could be gone before its probe had even started, and the test
    // would no longer cover a file lost while its probe is under way.
    ASSERT_TRUE(gate.WaitForWaiters(2));
    fs::remove(path);
    gate.Open();
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    EXPECT_EQ(CopyOf(model, uid)->GetStatus(), DIS_CANNOT_OPEN);
    // The item says why it failed as well: its status and its processing error must both name the
    // open that did not work. The other item, probed beside it, is not affected.
    EXPECT_EQ(CopyOf(model, uid)->GetProcessingError().GetErrorCode(), Proc::CANT_OPEN_FILE);
    EXPECT_EQ(CopyOf(model, other)->GetStatus(), DIS_READY);
}

TEST_F(ModelTest, RemoveDuringProbingDropsTheResult)
{
    Gate gate;
    // Two probes at a time for three items gives both cases at once: uids[0] and uids[1] are held
    // at the gate while uids[2] is still queued.
    TranscoderModel& model = Make(GatedAnalyzer(gate), 2);
    const auto uids = model.AddListItems(
        std::vector<std::string>{Fixture("video_tone.mp4"), Fixture("audio_mono.mp3"), Fixture("image.png")},
        nullptr);
    ASSERT_TRUE(gate.WaitForWaiters(2)); // two probing, one queued
    model.RemoveItem(uids[0]);           // running
    model.RemoveItem(uids[2]);           // queued
    model.RemoveItem(uids[0]);           // again: nothing happens
    model.RemoveItem(987654);            // unknown: nothing happens
    // Removals are handed to the model's thread: they are made before the probes may end.
    model.WaitForOwnChanges();
    gate.Open();
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));

    EXPECT_EQ(model.GetItemCount(), 1u);
    EXPECT_FALSE(CopyOf(model, uids[0]));
    EXPECT_EQ(CopyOf(model, uids[1])->GetStatus(), DIS_READY);
    // Exactly one "removed" although uids[0] was removed twice: the second call finds no item and
    // announces nothing.
    EXPECT_EQ(m_recorder->Count("removed", uids[0]), 1u);
    EXPECT_EQ(m_recorder->Count("removed", uids[2]), 1u);
    // No change may be announced for an item that is gone. The result of uids[0] arrives after its
    // removal and is dropped, and uids[2] was taken out while it still waited for a probe.
    EXPECT_EQ(m_recorder->Count("changed", uids[0]), 0u);
    EXPECT_EQ(m_recorder->Count("changed", uids[2]), 0u);
    EXPECT_EQ(m_recorder->Count("changed", uids[1]), 1u);
    EXPECT_EQ(model.GetStatus(), TMS_HAS_ITEMS | TMS_HAS_READY_ITEMS);

    model.RemoveAllItems();
    // An empty list has status 0, with no flag left. ev.back() is valid at once because the adds
    // and removals above have already been recorded.
    ASSERT_TRUE(m_recorder->WaitFor(
        [](const auto& ev) { return ev.back().name == "status" && ev.back().value == 0; }));
    EXPECT_EQ(model.GetItemCount(), 0u);
    EXPECT_EQ(model.GetFirstItemUid(), 0u);
}

TEST_F(ModelTest, AbortLeavesUnprobedItemsForRemoval)
{
    Gate gate;
    // With a single probe at a time, one of the five items is held at the gate and four are queued
    // when the abort comes.
    TranscoderModel& model = Make(GatedAnalyzer(gate), 1);
    const auto uids = model.AddListItems(std::vector<std::string>(5, Fixture("video_tone.mp4")), nullptr);
    ASSERT_TRUE(gate.WaitForWaiters(1));
    model.AbortPendingActions();
    // The gate is still closed here, so idle cannot mean that the held probe has ended: after an
    // abort the model no longer waits for it.
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    const auto notReady = model.GetNotReadyItemUids();
    // An abort takes nothing off the list. All five items, the one at the gate included, stay
    // listed as not ready, in list order, and the caller decides what to remove.
    EXPECT_EQ(notReady, uids);
    EXPECT_FALSE(model.GetStatus() & TMS_ANALYSING);
    // notReady is a copy of the answer, so removing items while walking through it does not
    // disturb the loop.
    for (unsigned int uid : notReady)
        model.RemoveItem(uid);
    model.WaitForOwnChanges();
    EXPECT_EQ(model.GetItemCount(), 0u);
    gate.Open();
    // The probe held at the gate ends, and the model with it, before the gate goes.
    m_model->UnregisterEventHandler(m_recorder.get());
    m_model.reset();
}

TEST_F(ModelTest, ManyItemsInOneCallMakeOneListEvent)
{
    QTemporaryDir tmp;
    std::vector<std::string> paths;
    for (int i = 0; i < 220; ++i) {
        const std::string p = tmp.path().toStdString() + "/clip" + std::to_string(i) + ".wav";
        // Odd numbers get MP3 content under a .wav name, even ones a real WAV. All 220 are
        // expected to probe well below, so the content has to decide, not the extension.
        fs::copy_file(Fixture(i % 2 ? "audio_mono.mp3" : "audio_stereo.wav"), p);
        paths.push_back(p);
    }
    TranscoderModel& model = Make();
    const auto uids = model.AddListItems(paths, nullptr);
    ASSERT_EQ(uids.size(), paths.size());
    // A set drops repeats, so equal sizes mean that no uid was given twice.
    EXPECT_EQ(std::set<unsigned>(uids.begin(), uids.end()).size(), uids.size());
    // The limit is two minutes, as 220 files are really probed here.
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed(120000));
    const auto events = m_recorder->Events();
    int lists = 0;
    for (const auto& e : events) {
        // A batch is announced by one "list" event with all its uids in order. Single "added"
        // events would make a listener update its view 220 times.
        EXPECT_NE(e.name, "added");
        if (e.name == "list") {
            ++lists;
            EXPECT_EQ(e.uids, uids);
        }
    }
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(model.GetSelectedItemStates(false).size(), paths.size());
    // Destinations are distinct, none is a source.
    std::set<std::string> dests;
    for (const auto& item : model.GetSelectedItemStates(false))
        dests.insert(item->destination);
    // The same count by set: if two items shared an output name there would be fewer than 220
    // names, and one result would overwrite the other.
    EXPECT_EQ(dests.size(), paths.size());
    for (const auto& p : paths)
        EXPECT_FALSE(dests.count(p));
}

TEST_F(ModelTest, UnregisterWaitsForARunningNotification)
{
    // A handler that stops inside its first OnItemAdded until the test lets it go, which holds a
    // notification open while another thread unregisters. The flags are atomic because the event
    // thread sets them and other threads read them.
    struct Blocking : Velmora::Test::EventRecorder
    {
        std::promise<void> entered;
        std::shared_future<void> release;
        std::atomic<bool> inside{false}, once{false};
        void OnItemAdded(unsigned int uid) override
        {
            // exchange returns the old value, so only the first call blocks. A second pass would
            // also call set_value again, which throws on a promise already kept.
            if (!once.exchange(true)) {
                // Set before the promise is kept, so once the test wakes from its wait on entered,
                // the handler is known to be inside.
                inside = true;
                entered.set_value();
                release.wait();
                inside = false;
            }
            // Recorded only after the release, so an unregister that waited properly sees at least
            // this one event when it returns.
            EventRecorder::OnItemAdded(uid);
        }
    } handler;
    std::promise<void> releasePromise;
    handler.release = releasePromise.get_future().share();
    TranscoderModel& model = Make();
    model.RegisterEventHandler(&handler);
    model.AddItem(Fixture("video_tone.mp4"), nullptr);
    handler.entered.get_future().wait();
    std::atomic<bool> calling{false};
    auto unregister = std::async(std::launch::async, [&] {
        calling = true;
        model.UnregisterEventHandler(&handler);
        // Both values are taken on the unregistering thread right after the call returns: whether
        // the handler was still running, and how many events it had seen by then.
        return std::make_pair(handler.inside.load(), handler.Events().size());
    });
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return calling.load(); }, Velmora::Test::kGenerousMs));
    // The handler has not been let go yet, so the call must still be waiting and these 100 ms have
    // to run out.
    EXPECT_EQ(unregister.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    releasePromise.set_value();
    const auto [insideAtReturn, seenAtReturn] = unregister.get();
    EXPECT_FALSE(insideAtReturn); // returned only after the handler left
    // The fixture's own recorder stays registered and sees the probe through to its end. So there
    // were later events to deliver, and the unchanged count below shows that the removed handler
    // got none of them.
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    // Nothing after unregistering (a slow machine may start the call after a few more events).
    EXPECT_GE(seenAtReturn, 1u);
    EXPECT_EQ(handler.Events().size(), seenAtReturn);
}

TEST_F(ModelTest, ProbingAndNotificationsRunOnNamedThreads)
{
    std::mutex mutex;
    std::set<std::string> probing;
    // Notes the thread name of each "added" notification and then records the event as usual. The
    // lock is let go before the base class is called.
    struct Named : EventRecorder
    {
        std::mutex mutex;
        std::set<std::string> names;
        void OnItemAdded(unsigned int uid) override
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                names.insert(Core::CurrentThreadName());
            }
            EventRecorder::OnItemAdded(uid);
        }
    } handler;
    TranscoderModel& model = Make([&](const std::string& path, bool dvd, Media::JobControl& c) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            probing.insert(Core::CurrentThreadName());
        }
        // The real analysis still runs after the name is noted, so the item goes through the same
        // steps as in the other tests.
        return AnalyzeMedia(path, dvd, c);
    });
    model.RegisterEventHandler(&handler);
    model.AddItem(Fixture("video_tone.mp4"), nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    // Unregistering comes before the names are read without a lock: once it returns, no
    // notification is running or can start.
    model.UnregisterEventHandler(&handler);
    // Comparing whole sets means one call on another thread is enough to fail.
    EXPECT_EQ(probing, std::set<std::string>{"rs-probe"});
    // "rs-model-events" has exactly 15 characters, the most Linux keeps of a thread's name. One
    // letter more would not fit, and the name would not read back whole.
    EXPECT_EQ(handler.names, std::set<std::string>{"rs-model-events"});
}

TEST_F(ModelTest, ProbingRunsBelowTheCallersPriority)
{
    // What the probing thread's scheduling was while it probed: its nice value and policy.
    std::mutex mutex;
    std::set<std::pair<int, int>> seen;
    TranscoderModel& model = Make([&](const std::string& path, bool dvd, Media::JobControl& c) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // On Linux the nice value belongs to a thread, so getpriority is given the thread's
            // own id from gettid. The 0 passed to sched_getscheduler likewise means the calling
            // thread.
            seen.insert({getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))), sched_getscheduler(0)});
        }
        return AnalyzeMedia(path, dvd, c);
    });
    model.AddItem(Fixture("video_tone.mp4"), nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    const int callers = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    // One pair means the probe ran under one setting. The ASSERT also keeps begin() below from
    // being read on an empty set.
    ASSERT_EQ(seen.size(), 1u);
    // The expected value is relative to the thread that runs the test, as the run may itself be
    // niced. 19 is the lowest priority Linux has, so a caller already at 19 stays there instead of
    // going past it.
    EXPECT_EQ(seen.begin()->first, std::min(19, callers + Core::kBackgroundNiceStep));
    EXPECT_EQ(seen.begin()->second, SCHED_BATCH);
}

TEST_F(ModelTest, DestinationsNeverEqualTheSource)
{
    QTemporaryDir tmp, out;
    const std::string dir = tmp.path().toStdString();
    fs::copy_file(Fixture("video_tone.mp4"), dir + "/a.mp4");
    fs::copy_file(Fixture("odd_63x47.mkv"), dir + "/a.mkv");
    TranscoderModel& model = Make();
    // Both sources would become a.mp4 in their own folder, and that name is a source itself. So
    // neither can have it, and the two outputs become "a (1).mp4" and "a (2).mp4".
    const auto uids = model.AddListItems(std::vector<std::string>{dir + "/a.mp4", dir + "/a.mkv"}, nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    // Takes a new copy on each call, so it gives the name as it stands then and not the one from
    // before a rename.
    auto dest = [&](size_t i) { return CopyOf(model, uids[i])->GetDestinationPath(); };
    EXPECT_NE(dest(0), dir + "/a.mp4");
    EXPECT_NE(dest(1), dir + "/a.mp4");
    // Numbers go to the items in the order their probes end.
    EXPECT_EQ((std::set<std::string>{dest(0), dest(1)}),
              (std::set<std::string>{dir + "/a (1).mp4", dir + "/a (2).mp4"}));

    // The user names the output after the source: a free name is chosen instead. (The names are
    // chosen on the model's thread; the test reads them as a conversion start does.)
    model.UpdateDestFilePathForItem(uids[0], std::string("a.mp4"));
    model.WaitForOwnChanges();
    EXPECT_NE(dest(0), dir + "/a.mp4");
    EXPECT_TRUE(CopyOf(model, uids[0])->IsOutputPathSet());
    // The name is given without an extension and comes out as renamed.mp4: the extension is added
    // to what the user typed.
    model.UpdateDestFilePathForItem(uids[0], std::string("renamed"));
    model.WaitForOwnChanges();
    EXPECT_EQ(dest(0), dir + "/renamed.mp4");

    // Another folder: plain names, the user's name kept.
    model.SetDestinationDirectoryPath(out.path().toStdString(), true);
    EXPECT_FALSE(model.IsDestinationTheSameAsSource());
    model.WaitForOwnChanges();
    EXPECT_EQ(dest(0), out.path().toStdString() + "/renamed.mp4");
    // No source lies in the new folder and the other item is called renamed.mp4, so the number is
    // dropped and the plain a.mp4 is free.
    EXPECT_EQ(dest(1), out.path().toStdString() + "/a.mp4");
    model.SetDestinationTheSameAsSource(true);
    model.UpdateDestFilePathForItems();
    model.WaitForOwnChanges();
    EXPECT_EQ(fs::path(dest(1)).parent_path(), fs::path(dir));
    EXPECT_FALSE(fs::exists(out.path().toStdString() + "/a.mp4")); // nothing is written
}

TEST_F(ModelTest, OneFileUnderTwoSpellingsIsOneNameInTheBatch)
{
    // Two spellings of one file and a third file beside it: every output name differs from
    // every other and from the sources however the paths are spelled.
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    fs::create_directories(dir + "/ow");
    fs::copy_file(Fixture("video_tone.mp4"), dir + "/ow/clip.mp4");
    fs::copy_file(Fixture("odd_63x47.mkv"), dir + "/ow/clip.avi");
    TranscoderModel& model = Make();
    // The second path is the first one with a doubled slash at the front and "/./" inside, and the
    // third goes through "..". A comparison of plain text would take them for unrelated files.
    const auto uids =
        model.AddListItems(std::vector<std::string>{dir + "/ow/clip.mp4", "/" + dir + "/ow/./clip.mp4",
                                                    dir + "/ow/../ow/clip.avi"},
                           nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    std::set<std::string> outputs;
    for (unsigned int uid : uids) {
        const std::string dest = CopyOf(model, uid)->GetDestinationPath();
        // weakly_canonical resolves the part of a path that exists and tidies the rest. canonical
        // would fail here, because the outputs have not been written.
        outputs.insert(fs::weakly_canonical(fs::path(dest)).string());
    }
    EXPECT_EQ(outputs.size(), 3u);
    EXPECT_FALSE(outputs.count(fs::weakly_canonical(dir + "/ow/clip.mp4").string()));
    EXPECT_FALSE(outputs.count(fs::weakly_canonical(dir + "/ow/clip.avi").string()));
}

// Outputs are compared with the sources through links too: a folder reached through a link, a
// name in the output folder that is a link to a source, and an output folder that only comes
// (as a link to the sources) after names in it were chosen.
TEST_F(ModelTest, OutputsThroughLinksNeverReachASource)
{
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString();
    fs::create_directories(dir + "/src");
    fs::create_directories(dir + "/out");
    fs::copy_file(Fixture("video_tone.mp4"), dir + "/src/a.mp4");
    fs::copy_file(Fixture("odd_63x47.mkv"), dir + "/src/b.mkv");
    fs::copy_file(Fixture("video_tone.mp4"), dir + "/src/c.mp4");
    fs::create_directory_symlink(dir + "/src", dir + "/linked");
    // Under its plain name a.mp4, the output of src/a.mp4 would go through this link and overwrite
    // its own source.
    fs::create_symlink(dir + "/src/a.mp4", dir + "/out/a.mp4");
    TranscoderModel& model = Make();
    const auto idle = [&] {
        return m_recorder->WaitUntilAnalysed() && model.WaitUntilIdle(Velmora::Test::kGenerousMs);
    };
    struct Case
    {
        const char* what;
        std::function<void()> step;
        bool lastOnly; // the names chosen before the step stay as they were
    };
    // The steps run in order on one model and build on each other: three items are added, then the
    // same three move to another folder, then a fourth item comes in. They cannot be reordered or
    // run alone.
    const std::vector<Case> cases{
        {"beside the sources, one reached through a linked folder",
         [&] {
             model.AddListItems(
                 std::vector<std::string>{dir + "/src/a.mp4", dir + "/linked/b.mkv", dir + "/src/b.mkv"},
                 nullptr);
             // An ASSERT inside a lambda leaves only the lambda. The checks in the loop below
             // still run for this step after a failure here.
             ASSERT_TRUE(idle());
         },
         false},
        {"in a folder where a link points at a source",
         [&] { model.SetDestinationDirectoryPath(dir + "/out", true); }, false},
        {"in a folder that came as a link after names in it were chosen",
         [&] {
             // The folder does not exist yet when the first names in it are chosen. Then it
             // appears as a link to the sources, so later/c.mp4 would be src/c.mp4 itself, and the
             // item added next must get another name.
             model.SetDestinationDirectoryPath(dir + "/later", true);
             fs::create_directory_symlink(dir + "/src", dir + "/later");
             model.AddItem(dir + "/src/c.mp4", nullptr);
             ASSERT_TRUE(idle());
         },
         true},
    };
    std::set<std::string> sources;
    // The sources exist, so canonical can resolve them fully. The outputs are compared in the same
    // resolved form, which makes a name reached through a link equal to the file behind it.
    for (const char* name : {"a.mp4", "b.mkv", "c.mp4"})
        sources.insert(fs::canonical(dir + "/src/" + name).string());
    for (const auto& c : cases) {
        c.step();
        std::set<std::string> outputs;
        // A copy of the uids, so cutting it down to the last one for the third step leaves the
        // model's list alone.
        auto uids = model.GetItemUids();
        if (c.lastOnly)
            uids.erase(uids.begin(), uids.end() - 1);
        for (unsigned int uid : uids) {
            const std::string output = CopyOf(model, uid)->GetDestinationPath();
            // insert gives false when the resolved path is already in the set, which means that
            // two items would write to one file.
            EXPECT_TRUE(outputs.insert(fs::weakly_canonical(output).string()).second)
                << c.what << ": " << output;
            EXPECT_FALSE(sources.count(fs::weakly_canonical(output).string())) << c.what << ": " << output;
        }
    }
}

// A batch reads an item's destination on its own thread when the item starts; a second start
// while it runs renames every item again. A job starting meanwhile found the destination empty
// ("no output path") and the item failed.
TEST_F(ModelTest, ARenameNeverLeavesAnItemWithoutDestination)
{
    QTemporaryDir out;
    TranscoderModel& model = Make();
    const auto uids = model.AddListItems(std::vector<std::string>{Fixture("video_tone.mp4")}, nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    // Checked before the reader starts, so an empty destination seen later can only come from the
    // renaming.
    ASSERT_FALSE(model.GetItemState(uids[0])->destination.empty());

    std::atomic<bool> done{false};
    std::atomic<int> emptySeen{0}, reads{0};
    // A reader beside the model's thread (as the GUI thread is): every state published has a
    // destination.
    std::thread job([&] {
        while (!done) {
            const ItemStatePtr state = model.GetItemState(uids[0]);
            // Adds 1 for a missing state or an empty destination and 0 otherwise. The null test
            // comes first, so a missing state is counted and not read.
            emptySeen += !state || state->destination.empty();
            ++reads;
        }
    });
    // Each round switches between the source's folder and the other one and has the names chosen
    // again, which gives the reader 2000 chances to meet a state between two names.
    for (int i = 0; i < 2000; ++i) {
        model.SetDestinationTheSameAsSource(i % 2 == 0);
        model.SetDestinationDirectoryPath(out.path().toStdString());
        model.UpdateDestFilePathForItems();
        model.WaitForOwnChanges(); // as a conversion start
    }
    done = true;
    // The reader uses locals of this test and the counters below, so it has to end before they are
    // checked.
    job.join();
    // If the reader had never run, zero empty destinations would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(emptySeen.load(), 0);
}

TEST_F(ModelTest, DvdFoldersAndRefusals)
{
    TranscoderModel& model = Make();
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> failures;
    std::condition_variable cv;
    // Gathers the failures of all three calls. The lock and the condition are there because a
    // failure may be reported from another thread than the one waiting below.
    auto onFailure = [&](const ioPath& path, Proc::TranscodingErrors error) {
        std::lock_guard<std::mutex> lock(mutex);
        failures.emplace_back(path.utf8(), int(error));
        cv.notify_all();
    };
    const unsigned dvd = model.AddDVD(ioPath(Fixture("dvd/VIDEO_TS")), nullptr, onFailure);
    // A folder that cannot be used is refused at once: the uid is 0 and no item is listed, yet the
    // reason still goes to onFailure.
    EXPECT_NE(dvd, 0u);
    EXPECT_EQ(model.AddDVD(ioPath(std::string("/tmp/\xd0\x94\xd0\x92\xd0\x94/VIDEO_TS")), nullptr, onFailure),
              0u);
    model.AddDVD(ioPath(Fixture("dvd_broken/VIDEO_TS")), nullptr, onFailure);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before waiting, so failures reported before this line are not
        // missed.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return failures.size() == 2; }));
    }
    // The refused folder reports first, with the error for a wrong path, and the broken disc
    // second. For the broken one it is enough that some error is given.
    EXPECT_EQ(failures[0].second, Proc::INCORRECT_FILE_PATH);
    EXPECT_NE(failures[1].second, 0);
    // The good disc reports nothing to onFailure, so its end is awaited through its own change
    // event.
    ASSERT_TRUE(m_recorder->WaitFor([&](const auto& ev) { return IndexOf(ev, "changed", dvd) >= 0; }));
    const auto events = m_recorder->Events();
    EXPECT_LT(IndexOf(events, "added", dvd), IndexOf(events, "changed", dvd));
    // Only the good disc remains listed; neither the refused folder nor the broken one leaves an
    // item behind.
    EXPECT_EQ(model.GetItemCount(), 1u);
    const DataItemPtr item = CopyOf(model, dvd);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetStatus(), DIS_READY);
    EXPECT_TRUE(item->IsDVD());
    EXPECT_GT(item->GetDuration(), 0);
    // Output beside the DVD folder, named after it.
    EXPECT_EQ(fs::path(item->GetDestinationPath()).parent_path(), fs::path(Fixture("dvd")).parent_path());
    // VIDEO_TS is the same on every DVD and would make a poor name. The folder above it is used:
    // for dvd/VIDEO_TS the stem is "dvd" and the output lies next to the dvd folder.
    EXPECT_EQ(fs::path(item->GetDestinationPath()).stem(), "dvd");
}

TEST_F(ModelTest, ConversionStateAndCompletionEvents)
{
    TranscoderModel& model = Make();
    model.AddItem(Fixture("audio_stereo.wav"), nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    model.SetTranscoding(true, false);
    EXPECT_EQ(model.GetStatus(), TMS_HAS_ITEMS | TMS_HAS_READY_ITEMS | TMS_CONVERTING | TMS_CAN_PAUSE);
    // With true as the second argument the conversion still runs, but TMS_CAN_PAUSE is no longer
    // offered.
    model.SetTranscoding(true, true);
    EXPECT_EQ(model.GetStatus(), TMS_HAS_ITEMS | TMS_HAS_READY_ITEMS | TMS_CONVERTING);
    model.OnAllTranscodingCompleted(false, {});
    model.OnAllTranscodingAborted({ioPath(std::string("/x/y.mp4"))});
    model.SetTranscoding(false, false);
    // Both conditions are needed. The list already had this same status before the conversion, so
    // the status alone could match the old events and end the wait too early.
    ASSERT_TRUE(m_recorder->WaitFor([](const auto& ev) {
        return IndexOf(ev, "aborted", 1) >= 0 && ev.back().name == "status"
            && ev.back().value == (TMS_HAS_ITEMS | TMS_HAS_READY_ITEMS);
    }));
    const auto events = m_recorder->Events();
    const int completed = IndexOf(events, "completed", 0);
    const int aborted = IndexOf(events, "aborted", 1);
    // The ASSERT comes first because IndexOf gives a negative number for an event it does not
    // find, and then any "aborted" would seem to come after "completed".
    ASSERT_GE(completed, 0);
    EXPECT_GT(aborted, completed);
}

// The readers take none of the model's locks: while the model's own thread holds its lock busy
// with a change another thread handed over, every question
// about the list and its settings is answered at once, as it stood; so is a look-up of a uid not
// listed, a getter right after the caller's own setter, and a change of the output folder. Each
// call is checked to return while the worker still holds the item.
TEST_F(ModelTest, ReadersAnswerWhileTheModelWaitsForABusyItem)
{
    TranscoderModel& model = Make();
    const auto uids = model.AddListItems(
        std::vector<std::string>{Fixture("video_tone.mp4"), Fixture("video_2s.mp4")}, nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    model.SetJoinModeEnabled(true);
    model.SetDestinationDirectoryPath(std::string("/tmp/outputs"), true);
    const unsigned int joined = model.GetJoinedItemUid();
    ASSERT_NE(joined, 0u);
    model.WaitForOwnChanges(); // the joined item filled before the worker takes an item

    // A change of the second item, handed over by another thread, keeps the model's thread busy
    // with the model's lock held until it is let go (a reader or setter that waited for the
    // model's thread would keep it past its limit).
    std::promise<void> holding;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{true};
    std::atomic<bool> letGo{false};
    std::thread([&] {
        model.UpdateItem(uids[1],
                         [&holding, released, &held, &letGo](DataItem&) {
                             holding.set_value();
                             // letGo tells how the wait ended: true if the test released it, false
                             // if the time limit ran out because some call had been waiting for
                             // this thread. held shows the same at single points on the way.
                             letGo = released.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs))
                                 == std::future_status::ready;
                             held = false;
                         },
                         {});
    }).join();
    // From here on the model's thread is known to be inside the change, so every call below meets
    // a busy model.
    holding.get_future().wait();

    EXPECT_EQ(model.GetStatus(), TMS_HAS_ITEMS | TMS_HAS_READY_ITEMS);
    EXPECT_EQ(model.GetItemCount(), 2u);
    EXPECT_EQ(model.GetItemUids(), uids);
    EXPECT_EQ(model.GetFirstItemUid(), uids[0]);
    ASSERT_TRUE(model.GetItemStateByIndex(1));
    EXPECT_EQ(model.GetItemStateByIndex(1)->uid, uids[1]);
    EXPECT_EQ(model.GetSelectedItemStates(false).size(), 2u);
    // With true the question is what a conversion would take, and in join mode that is the joined
    // item alone. With false, two lines up, it is the two listed items.
    const auto forConversion = model.GetSelectedItemStates(true);
    ASSERT_EQ(forConversion.size(), 1u);
    EXPECT_EQ(forConversion[0]->uid, joined);
    EXPECT_TRUE(model.GetNotReadyItemUids().empty());
    EXPECT_EQ(model.GetJoinedDuration(),
              model.GetItemState(uids[0])->outputDuration + model.GetItemState(uids[1])->outputDuration);
    EXPECT_TRUE(model.IsJoinModePossible());
    EXPECT_TRUE(model.GetJoinState().possible);
    EXPECT_FALSE(model.AreAllInputFormatsEqual()) << "a clip with sound and one longer, other streams";
    EXPECT_EQ(model.GetDestinationDirectoryPath(), "/tmp/outputs");
    EXPECT_FALSE(model.IsDestinationTheSameAsSource());
    EXPECT_FALSE(model.IsLosslessConversionEnabled());
    const TrimmedPreset general = model.GetGeneralPreset();
    EXPECT_FALSE(general.GetExtension().empty());

    // The setters hand their changes to the model's thread and return.
    model.SetTranscoding(true, false);
    EXPECT_TRUE(model.IsTranscoding());
    model.SetTranscoding(false, false);
    model.SetLosslessConversionEnabled(true);
    model.SetDestinationTheSameAsSource(true);
    model.UpdateGeneralPreset(general.GetPreset());
    model.SetJoinModeEnabled(false);
    EXPECT_FALSE(model.IsJoinModeEnabled());
    // The answer comes at once, before the order changes: the uids are checked against the list as
    // published. The next call names one item twice and leaves the other out, so it is refused.
    EXPECT_TRUE(model.ReorderItems({uids[1], uids[0]}));
    EXPECT_FALSE(model.ReorderItems({uids[1], uids[1]}));
    // The uid of a copy is given out right away, while the copy itself is made later on the
    // model's thread. Until then a look-up of that uid finds nothing, as checked below.
    const auto copies = model.DuplicateItems({uids[0]});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(held) << "a setter waited for the busy item";

    // The caller's own changes, asked of the model while its thread still waits: a uid not listed
    // (yet, or ever) is unknown and the list is as last published; the settings and the join
    // answer as just set; the output folder changes without waiting for the items' new names.
    EXPECT_EQ(model.GetItemState(copies[0]), nullptr) << "listed once the model's thread lists it";
    EXPECT_EQ(model.GetItemState(987654u), nullptr);
    EXPECT_FALSE(model.GetAutoConvertFlag(copies[0]));
    EXPECT_EQ(model.GetItemUids(), uids);
    EXPECT_TRUE(held) << "a look-up of a uid not listed waited for the busy item";
    // With false as the second argument, the choice to write beside the source stays as just set,
    // and IsDestinationTheSameAsSource still answers true below. The call with true at the start
    // of the test had switched it off.
    model.SetDestinationDirectoryPath(std::string("/tmp/elsewhere"), false);
    EXPECT_TRUE(held) << "changing the output folder waited for the busy item";
    model.UpdateDestFilePathForItem(uids[0], std::string("renamed"));
    EXPECT_EQ(model.GetDestinationDirectoryPath(), "/tmp/elsewhere");
    EXPECT_TRUE(model.IsDestinationTheSameAsSource());
    EXPECT_TRUE(model.IsLosslessConversionEnabled());
    EXPECT_EQ(model.GetGeneralPreset().GetExtension(), general.GetExtension());
    model.SetTranscoding(true, true);
    EXPECT_EQ(model.GetStatus(), TMS_HAS_ITEMS | TMS_HAS_READY_ITEMS | TMS_CONVERTING);
    model.SetTranscoding(false, false);
    EXPECT_EQ(model.GetStatus(), TMS_HAS_ITEMS | TMS_HAS_READY_ITEMS);
    model.SetJoinModeEnabled(true);
    // Switching join mode on again gives the joined item's uid at once, though its state is still
    // to come. Switching it off further down takes the uid back to 0 just as directly.
    const unsigned int joinedAgain = model.GetJoinedItemUid();
    ASSERT_NE(joinedAgain, 0u);
    EXPECT_EQ(model.GetItemState(joinedAgain), nullptr) << "published once the model's thread made it";
    model.SetAutoConvertFlag(uids[0], true);
    EXPECT_FALSE(model.GetAutoConvertFlag(uids[0])) << "as last published";
    model.SetJoinModeEnabled(false);
    EXPECT_EQ(model.GetJoinedItemUid(), 0u);
    EXPECT_TRUE(held) << "a getter after the caller's own setter waited for the busy item";
    // Still held: a thread that handed nothing over sees none of it made.
    std::size_t countMeanwhile = 0;
    // Only the count is taken on this thread. It is checked after the release, so that the worker
    // is let go first whatever the result.
    std::thread([&] { countMeanwhile = model.GetItemCount(); }).join();

    // The release has to come before WaitForOwnChanges, which waits for changes queued behind the
    // busy one.
    release.set_value();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return !held; }));
    EXPECT_EQ(countMeanwhile, 2u) << "the model's thread held its lock while the readers were asked";
    EXPECT_TRUE(letGo) << "a reader or a setter waited for the busy item";
    // Once the item is free the changes are made, in the order handed over.
    model.WaitForOwnChanges();
    // The swap gives the second item, then the first, and the copy of the first follows. The
    // refused reorder left no trace.
    EXPECT_EQ(model.GetItemUids(), (std::vector<unsigned int>{uids[1], uids[0], copies[0]}));
    EXPECT_NE(model.GetItemState(copies[0]), nullptr);
    EXPECT_TRUE(model.GetAutoConvertFlag(uids[0]));
    EXPECT_TRUE(model.IsLosslessConversionEnabled());
    EXPECT_TRUE(model.IsDestinationTheSameAsSource());
    EXPECT_EQ(model.GetJoinedItemUid(), 0u);
    const std::string renamed = CopyOf(model, uids[0])->GetDestinationPath();
    EXPECT_EQ(std::filesystem::path(renamed).stem(), "renamed") << renamed;
}

TEST_F(ModelTest, EffectSettingsGoToAllItemsAndDuplicatesAsCopies)
{
    TranscoderModel& model = Make();
    const auto uids = model.AddListItems(
        std::vector<std::string>{Fixture("video_tone.mp4"), Fixture("video_2s.mp4")}, nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    Proc::SettingsWatermarkMixer mark;
    mark.SetPosition(3, 4);
    // The editor's changes are handed over; applying them to all comes after them.
    model.UpdateItem(uids[0],
                     [mark](DataItem& item) {
                         // The crop is set without a tag and the mark under the watermark tag, so
                         // the two settings can be asked for separately when they go to the other
                         // items.
                         item.SetVideoEffect(Proc::SettingsEffectCrop(0, 0, 32, 24));
                         item.SetVideoEffect(mark, Proc::kWatermarkTag);
                     },
                     {});
    // Effects are picked by class and tag together. The crop is not in the list, so it must not
    // reach the second item, and the captions pair names something the first item does not have.
    model.ApplyEffectToAllItems(uids[0],
                                {{Proc::SettingsWatermarkMixer::CLASS_ID, Proc::kWatermarkTag},
                                 {Proc::SettingsWatermarkMixer::CLASS_ID, Proc::kCaptionsTag}});
    const DataItemPtr second = CopyOf(model, uids[1]);
    const auto chain = second->GetVideoSettingsChain();
    // Find gives the general settings type, so the cast shows that the right class arrived. The 4
    // checked below is the y set on the mark at the start.
    const auto copied = std::dynamic_pointer_cast<Proc::SettingsWatermarkMixer>(
        chain.Find(Proc::SettingsWatermarkMixer::CLASS_ID, Proc::kWatermarkTag));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->y, 4);
    EXPECT_FALSE(chain.Get<Proc::SettingsEffectCrop>()); // not asked for
    EXPECT_TRUE(second->HasVideoEffects());
    EXPECT_TRUE(model.GetItemState(uids[1])->hasVideoEffects);

    const auto copies = model.DuplicateItems({uids[0]});
    ASSERT_EQ(copies.size(), 1u);
    model.WaitForOwnChanges(); // listed by the model's thread
    // A duplicate takes the whole chain, crop included, unlike the call above that copied only
    // what it was asked for.
    EXPECT_EQ(CopyOf(model, copies[0])->GetVideoSettingsChain(),
              CopyOf(model, uids[0])->GetVideoSettingsChain());
}

TEST_F(ModelTest, PresetsEffectsAndDuplicates)
{
    TranscoderModel& model = Make();
    const auto uids = model.AddListItems(
        std::vector<std::string>{Fixture("video_tone.mp4"), Fixture("video_2s.mp4")}, nullptr);
    ASSERT_TRUE(m_recorder->WaitUntilAnalysed());
    // The trim runs from 0 to 500000, half a second of a clip of about one.
    // GetDestinationDuration(true) and the state's outputDuration follow the trim; with false the
    // full length is given.
    Edit(model, uids[0], [](DataItem& item) {
        item.SetVideoChain({{"crop", "", {"x=1"}}});
        item.SetTrim(0, 500000);
    });
    const DataItemPtr first = CopyOf(model, uids[0]);
    EXPECT_EQ(first->GetDestinationDuration(true), 500000);
    EXPECT_EQ(first->GetDestinationDuration(false), first->GetDuration());
    EXPECT_EQ(model.GetItemState(uids[0])->outputDuration, 500000);
    model.ApplyEffectToAllItems(uids[0], {{"crop", ""}});
    EXPECT_TRUE(CopyOf(model, uids[1])->HasVideoEffects());

    // 4242 is not a listed uid and is passed over without an error, so one uid comes back and not
    // two.
    const auto copies = model.DuplicateItems({uids[1], 4242});
    ASSERT_EQ(copies.size(), 1u);
    model.WaitForOwnChanges(); // listed by the model's thread
    const DataItemPtr copy = CopyOf(model, copies[0]);
    // The copy is ready as soon as it is listed; the test does not wait for a probe of it.
    EXPECT_EQ(copy->GetStatus(), DIS_READY);
    EXPECT_EQ(copy->GetInputPath(), Fixture("video_2s.mp4"));
    EXPECT_NE(copy->GetDestinationPath(), CopyOf(model, uids[1])->GetDestinationPath());
    // Copies are announced as a batch of their own: a "list" event that holds only the new uids,
    // not the whole list.
    ASSERT_TRUE(m_recorder->WaitFor([&](const auto& ev) {
        return std::any_of(ev.begin(), ev.end(),
                           [&](const RecordedEvent& e) { return e.name == "list" && e.uids == copies; });
    }));

    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    // Counted only once the model is idle, so that a change still on its way cannot be mistaken
    // for the one asked for next.
    const size_t before = m_recorder->Count("changed", uids[0]);
    model.NotifyChangesRejected(uids[0]); // announced again
    ASSERT_TRUE(m_recorder->WaitFor([&](const auto& ev) {
        return size_t(std::count_if(
                   ev.begin(), ev.end(),
                   [&](const RecordedEvent& e) { return e.name == "changed" && e.value == uids[0]; }))
            == before + 1;
    }));
    // Made on the model's thread (the features worker calls it), then published and announced.
    model.SetTranscodingFeaturesCapabilitiesForItem(uids[0], TF_SWIFTPASS, true);
    model.WaitForOwnChanges();
    EXPECT_EQ(CopyOf(model, uids[0])->GetFeaturesCapability(), TF_SWIFTPASS);
    EXPECT_EQ(model.GetItemState(uids[0])->capability, TF_SWIFTPASS);
}

TEST_F(ModelTest, ReadyCountAndFlagFollowAddsRemovalsAndDuplicates)
{
    // Names decide the outcome, so every step's counts are known.
    TranscoderModel& model = Make([](const std::string& path, bool, Media::JobControl&) {
        MediaAnalysis a;
        // The folder name below does not contain "good", so the file name alone decides. The files
        // need not exist, as this analysis opens none.
        a.ok = path.find("good") != std::string::npos;
        if (a.ok) {
            a.media.durationUs = 1000000;
            ModelStreamInfo audio;
            audio.kind = ModelStreamInfo::Audio;
            audio.codecId = "aac";
            a.media.streams = {audio};
        } else {
            a.failStatus = DIS_UNSUPPORTED;
        }
        return a;
    });
    const std::string dir = "/nonexistent-reelsmith";
    const auto uids = model.AddListItems(std::vector<std::string>{dir + "/bad1.mp4", dir + "/good1.mp4",
                                                                  dir + "/bad2.mp4", dir + "/good2.mp4"},
                                         nullptr);
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    // What the model must report after a step. The first count takes in failed items, the second
    // only those that probed well, and the flag follows the second: with 3 analysed and 0 well it
    // must be off.
    struct Step
    {
        const char* what;
        size_t analysed;
        size_t well;
        bool readyFlag;
    };
    auto check = [&](const Step& step) {
        SCOPED_TRACE(step.what);
        // The ready count is read without waiting for the removals handed to the model.
        ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
        EXPECT_EQ(model.GetReadyItemCount(), step.analysed);
        EXPECT_EQ(model.GetSelectedItemStates(false).size(), step.well);
        EXPECT_EQ(bool(model.GetStatus() & TMS_HAS_READY_ITEMS), step.readyFlag);
    };
    check({"after probing", 4, 2, true});

    // One failed and one good item are copied, and a copy keeps the outcome of its original: 4
    // analysed become 6 and 2 good ones become 3.
    const auto copies = model.DuplicateItems({uids[0], uids[1]});
    ASSERT_EQ(copies.size(), 2u);
    model.WaitForOwnChanges(); // listed by the model's thread
    check({"copies of an analysed bad and good item", 6, 3, true});

    // From 6 and 3, two good originals go, which leaves 4 and 1; if the repeated removal were
    // counted it would be 3 and 0. The good one left is copies[1], and removing it next leaves
    // three failed items.
    model.RemoveItem(uids[1]);
    model.RemoveItem(uids[1]); // twice: counted once
    model.RemoveItem(uids[3]);
    check({"two good items removed", 4, 1, true});
    model.RemoveItem(copies[1]);
    check({"only failed items left", 3, 0, false});

    // Kept before the list is emptied, to compare with the name the same input gets afterwards. A
    // failed item has a destination too.
    const std::string firstDestination = CopyOf(model, uids[0])->GetDestinationPath();
    model.RemoveAllItems();
    check({"all removed", 0, 0, false});
    EXPECT_EQ(model.GetStatus(), 0u);

    // Remove all frees the destinations: the same input gets the same output name again.
    const unsigned again = model.AddItem(dir + "/bad1.mp4", nullptr);
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    EXPECT_EQ(CopyOf(model, again)->GetDestinationPath(), firstDestination);
    check({"added again", 1, 0, false});
}

TEST_F(ModelTest, FreedHeapIsReturnedOnceTheListIsIdle)
{
    Gate gate;
    TranscoderModel& model = Make(GatedAnalyzer(gate), 2);
    constexpr auto kDelay = std::chrono::milliseconds(100);
    std::mutex mutex;
    std::condition_variable cv;
    int trims = 0;
    // A counter takes the place of the real work of giving memory back, so the test can tell when
    // and how often the model asks for it.
    model.SetIdleTrim(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            ++trims;
            cv.notify_all();
        },
        kDelay);
    // Waits until the count reaches the wanted number or the time is up, then returns the count as
    // it is. It serves both ways: a long wait for a trim that must come, and a wait of 500 ms,
    // five times the delay, for one more that must not.
    auto trimsAfter = [&](int wanted, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait_for(lock, wait, [&] { return trims >= wanted; });
        return trims;
    };

    // Not while probing, however long a probe takes.
    model.AddListItems(
        std::vector<ioPath>{ioPath(Fixture("video_tone.mp4")), ioPath(Fixture("audio_mono.mp3"))}, nullptr);
    ASSERT_TRUE(gate.WaitForWaiters(2));
    EXPECT_EQ(trimsAfter(1, 5 * kDelay), 0);

    // As the last probe ends, before its result is stored (the list is not complete without
    // it); once more when the list has been idle for the delay, then no more while nothing
    // happens.
    gate.Open();
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    // No waiting time is allowed here: the first trim has to be done by the time the model says it
    // is idle.
    EXPECT_EQ(trimsAfter(1, std::chrono::milliseconds(0)), 1);
    EXPECT_EQ(trimsAfter(2, std::chrono::milliseconds(Velmora::Test::kGenerousMs)), 2);
    EXPECT_EQ(trimsAfter(3, 5 * kDelay), 2);

    // Not during a conversion; again after it, and once the list is emptied.
    model.SetTranscoding(true, false);
    EXPECT_EQ(trimsAfter(3, 5 * kDelay), 2);
    model.SetTranscoding(false, false);
    // The end of the conversion starts the idle delay again, so one more trim follows, the third.
    EXPECT_EQ(trimsAfter(3, std::chrono::milliseconds(Velmora::Test::kGenerousMs)), 3);
    model.RemoveAllItems();
    EXPECT_EQ(trimsAfter(4, std::chrono::milliseconds(Velmora::Test::kGenerousMs)), 4);
}

TEST_F(ModelTest, LowVolumeDetectionFollowsTheSwitchForFilesProbedAfterIt)
{
    TranscoderModel& model = Make();
    model.SetLowVolumeDetection(false);
    const unsigned off = model.AddItem(Fixture("audio_quiet.wav"), nullptr);
    // The first file has to be probed fully before the switch is turned, or its probe might
    // already run with detection on.
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    model.SetLowVolumeDetection(true);
    const unsigned on = model.AddItem(Fixture("audio_quiet.wav"), nullptr);
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    // The same quiet file gives two answers: the switch counts when a file is probed, and turning
    // it on later does not change an item already listed.
    EXPECT_FALSE(CopyOf(model, off)->IsLowVolume());
    EXPECT_TRUE(CopyOf(model, on)->IsLowVolume());
}
