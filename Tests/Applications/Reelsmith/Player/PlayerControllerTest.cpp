// The player controller over a fake engine: statuses, the bounded wait for stream
// confirmations, engine-thread events turned into GUI-thread commands, volume and duration.

#include "PlayerTestSupport.h"

#include "Applications/Reelsmith/Effect/Overlay/PlayerEffectCoordinator.h"
#include "Applications/Reelsmith/Player/ControlPanelLogic.h"
#include "Applications/Reelsmith/Player/PlaybackEngine.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Player/PlayerController.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"

#include "PlayoutPanels/TimeEdit.h"
#include "PlayoutPanels/VolumeControl.h"
#include "TranscodeBase/PlayerSettingsKeys.h"

#include <QPushButton>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Velmora;
using Statuses = Player::IPlayerControl::Statuses;

namespace {
// Times in these tests count in microseconds, so 10 * S is ten seconds, which the panel is
// expected to show as QTime(0, 0, 10).
constexpr avTime S = 1000000;

// Records commands with the thread they came from; confirms new streams at once when asked to.
class FakeEngine : public IPlaybackEngine
{
public:
    // One engine command with its argument; the thread id lets a test tell commands sent from the
    // GUI thread from those sent by a thread it started.
    struct Call
    {
        std::string name;
        long long value;
        std::thread::id thread;
    };
    void RegisterObserver(Player::IPlayerEventObserver* o) override { observer = o; }
    // The argument is ignored, since one observer at a time is kept and the pointer is not owned.
    void UnregisterObserver(Player::IPlayerEventObserver*) override { observer = nullptr; }
    void SetVideoRenderer(Player::VideoRendererPtr) override {}
    // The recorded value is a bit mask: 1 for video, 2 for audio, so 3 means both and 0 means that
    // the streams were taken away. Both confirmations are sent whatever was passed, on the
    // caller's thread and before the call returns. With confirm false neither is sent, and a
    // caller waiting for them has to give up by itself.
    void SetStreams(Player::StreamPtr v, Player::StreamPtr a) override
    {
        Record("streams", (v ? 1 : 0) + (a ? 2 : 0));
        if (confirm && observer) {
            observer->HandleStatusChange(Player::IPlayerControl::psStreamVideoHasBeenSet);
            observer->HandleStatusChange(Player::IPlayerControl::psStreamAudioHasBeenSet);
        }
    }
    void SetSource(Player::StreamPtr) override { Record("source", 0); }
    void Start() override { Record("start", 0); }
    void Pause() override { Record("pause", 0); }
    void Seek(long long us) override { Record("seek", us); }
    void NextFrame() override { Record("next", 0); }
    void PreviousFrame() override { Record("previous", 0); }
    void Refresh() override { Record("refresh", 0); }
    void SetVolume(int v) override { Record("volume", v); }

    // Locked because the tests drive the controller from a second thread too, and a command sent
    // straight from there would be recorded beside the test's own reads.
    void Record(const std::string& name, long long value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({name, value, std::this_thread::get_id()});
    }
    // Returns copies in the order of the calls and removes nothing: a second Take() of the same
    // name counts the earlier calls again until Clear() is called.
    std::vector<Call> Take(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.name == name)
                out.push_back(c);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
    }

    Player::IPlayerEventObserver* observer = nullptr;
    // Read by SetStreams() without the lock, so a test changes it on its own thread between calls
    // to the controller.
    bool confirm = true;
    std::mutex mutex;
    std::vector<Call> calls;
};

// The streams are default-built and carry no media; here it counts only which pointers are set.
// The output view gets half of the item's length, so a 10 s item lasts 5 s there and a test can
// tell from the duration which view was asked for.
Proc::ViewStreams FakeView(const DataItem& item, Proc::PlayMode mode, const std::string&)
{
    Proc::ViewStreams view;
    if (item.HasVideo())
        view.video = std::make_shared<Media::PlaybackStream>();
    if (item.HasAudio())
        view.audio.push_back(std::make_shared<Media::PlaybackStream>());
    view.control = std::make_shared<Proc::ViewControl>();
    view.durationUs = mode == Proc::PM_OUTPUT ? item.GetDuration() / 2 : item.GetDuration();
    return view;
}

// The order of the members matters: they are destroyed from last to first, so the controller goes
// while the source, the stack and the panel it was given still exist. The engine pointer is only
// borrowed from the controller, which owns the fake.
struct Rig
{
    Rig()
    {
        auto owned = std::make_unique<FakeEngine>();
        // The raw pointer is taken before the move, as the unique_ptr is empty afterwards.
        engine = owned.get();
        // Two pages are needed: the tests expect index 0 for an item with sound only and index 1
        // for one with video.
        stack.addWidget(new QWidget);
        stack.addWidget(new QWidget);
        controller = std::make_unique<PlayerController>(source, std::move(owned), &FakeView);
        controller->SetPlayerStackedWidget(&stack);
        controller->SetPlaybackControlPanel(&panel);
        controller->Initialize(true);
        controller->SetPlayerViewMode(PVM_INPUT);
        controller->EnablePlayback();
    }
    // Runs what is queued for the GUI thread. After a helper thread has been joined, everything it
    // posted is already in the queue, so one call is enough and no test has to sleep.
    void Flush() { QCoreApplication::processEvents(); }

    Velmora::Test::FakeItemSource source;
    FakeEngine* engine = nullptr;
    QStackedWidget stack;
    PlayerControlPanel panel;
    std::unique_ptr<PlayerController> controller;
};
} // namespace

TEST(PlayerController, PreparingAnItemBuildsStreamsAndStartsWhenAsked)
{
    Rig p;
    p.source.Add(1, "/in/clip.mp4", 10 * S);
    std::vector<std::pair<std::string, bool>> files;
    QObject::connect(p.controller.get(), &PlayerController::PlayingFileChanged,
                     [&](const std::string& name, bool video) { files.emplace_back(name, video); });
    p.controller->SetFileForPlayback(1);
    EXPECT_EQ(p.controller->GetStatus(), PlayerController::Paused); // rebuilt streams start paused
    const auto streams = p.engine->Take("streams");
    ASSERT_EQ(streams.size(), 2u); // emptied, then video and audio
    EXPECT_EQ(streams[0].value, 0);
    EXPECT_EQ(streams[1].value, 3);
    // The signal may come more than once during preparation, so only the last emission is checked.
    ASSERT_GE(files.size(), 1u);
    EXPECT_EQ(files.back().first, "clip.mp4");
    EXPECT_TRUE(files.back().second);
    EXPECT_EQ(p.stack.currentIndex(), 1);
    EXPECT_EQ(p.panel.GetTotalEdit()->time(), QTime(0, 0, 10));

    p.controller->StartPlayback();
    EXPECT_EQ(p.engine->Take("start").size(), 1u);
    // The fake's Start() reports nothing back, so the status has to turn to Playing on the request
    // itself, before any psPlaybackStarted.
    EXPECT_EQ(p.controller->GetStatus(), PlayerController::Playing);
    // The statuses the engine then reports.
    const struct
    {
        Statuses status;
        int state;
    } steps[] = {{Player::IPlayerControl::psPlaybackStarted, PlayerController::Playing},
                 {Player::IPlayerControl::psPlaybackStopped, PlayerController::Paused},
                 {Player::IPlayerControl::psPlaybackStoppedOnEOS, PlayerController::Stopped}};
    // These calls are made on the test's own thread and checked without Flush(), so the status has
    // to change within HandleStatusChange() and not in a queued step.
    for (const auto& s : steps) {
        SCOPED_TRACE(int(s.status));
        p.controller->HandleStatusChange(s.status);
        EXPECT_EQ(p.controller->GetStatus(), s.state);
    }
}

TEST(PlayerController, StreamsAreTakenBackOnceUntilNewOnesAreGiven)
{
    Rig p;
    p.source.Add(1);
    p.controller->SetFileForPlayback(1);
    // Drops the calls made while preparing the item, so that the count below covers only the
    // stops.
    p.engine->Clear();
    // The list stops the hidden player at every change of an item.
    for (int i = 0; i < 3; ++i)
        p.controller->StopPlayback();
    auto streams = p.engine->Take("streams");
    // Three stops, one call: the first gives the engine empty streams, and the other two find
    // nothing left to take back.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].value, 0);
    // New streams are taken back again.
    p.controller->SetFileForPlayback(1);
    p.engine->Clear();
    p.controller->StopPlayback();
    streams = p.engine->Take("streams");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].value, 0);
}

TEST(PlayerController, UnconfirmedStreamsEndInAPlaybackErrorWithinASecondAndThePlayerStaysUsable)
{
    Rig p;
    p.source.Add(1);
    // Has to be set before the item is, because the confirmations are sent from inside
    // SetStreams().
    p.engine->confirm = false;
    QSignalSpy errors(p.controller.get(), &PlayerController::PlaybackError);
    p.controller->SetFileForPlayback(1); // returns: the wait is bounded
    EXPECT_GE(errors.count(), 1);
    EXPECT_EQ(p.controller->GetStatus(), PlayerController::Failed);
    // A failed item does not stay current: the uid falls back to 0, which stands for no item.
    EXPECT_EQ(p.controller->GetCurrentUid(), 0u);

    // The same controller and the same item are tried again, so nothing left over from the failed
    // wait may spoil the second attempt.
    p.engine->confirm = true;
    errors.clear();
    p.controller->SetFileForPlayback(1);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(p.controller->GetStatus(), PlayerController::Paused);
    EXPECT_EQ(p.controller->GetCurrentUid(), 1u);
}

TEST(PlayerController, EndOfStreamAndRangeEndAreHandledOnTheGuiThread)
{
    Rig p;
    p.source.Add(1);
    p.controller->SetFileForPlayback(1);
    p.controller->StartPlayback();
    p.engine->Clear();
    const std::thread::id gui = std::this_thread::get_id();

    // The plain thread plays the engine's thread. It is joined before the check, so the handler
    // has returned and the missing seek cannot be a matter of timing.
    std::thread([&] {
        p.controller->HandleStatusChange(Player::IPlayerControl::psPlaybackStoppedOnEOS);
    }).join();
    EXPECT_TRUE(p.engine->Take("seek").empty()); // nothing from the engine's thread
    p.Flush();
    auto seeks = p.engine->Take("seek");
    // The end of the stream leads to a single seek to 0, sent only once the GUI thread runs its
    // queue.
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].value, 0);
    EXPECT_EQ(seeks[0].thread, gui);
    EXPECT_TRUE(p.panel.GetPlayPauseButton()->property("isPlay").toBool());

    // Output view with a range end: one pause when the position crosses it from below.
    p.controller->SetPlayerViewMode(PVM_OUTPUT);
    p.controller->changeTranscodingRange(0, 4 * S);
    p.controller->StartPlayback();
    p.engine->Clear();
    // With the range ending at 4 s, the position is below the end at 3 s, reaches it at 4 s and is
    // past it at 5 s. Only the step from 3 to 4 is a crossing, so three positions give one pause.
    std::thread([&] {
        for (avTime t : {3 * S, 4 * S, 5 * S})
            p.controller->HandlePosChange(t);
    }).join();
    EXPECT_TRUE(p.engine->Take("pause").empty());
    p.Flush();
    auto pauses = p.engine->Take("pause");
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].thread, gui);
    EXPECT_EQ(p.controller->GetStatus(), PlayerController::Paused);
    p.controller->StartPlayback();
    p.controller->HandlePosChange(6 * S); // past it already: plays on
    p.Flush();
    // Still 1, because Take() keeps the earlier pause in the list: the position at 6 s has added
    // none.
    EXPECT_EQ(p.engine->Take("pause").size(), 1u);
    EXPECT_EQ(p.controller->GetPosition(), 6 * S);
    // The lowest value of the type must not come out as a position; the controller reports 0
    // instead.
    p.controller->HandlePosChange(LLONG_MIN);
    EXPECT_EQ(p.controller->GetPosition(), 0);
}

TEST(PlayerController, SignalsCausedByTheEngineAreEmittedOnTheGuiThread)
{
    // Receivers connected directly (a lambda without a context, a signal spy) ran on the engine's
    // thread, beside the GUI thread's own emissions into the same receiver.
    Rig p;
    p.source.Add(1);
    p.controller->SetFileForPlayback(1);
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    // Connected without a context object, the lambda runs on whichever thread emits the signal, so
    // the id it stores is the emitter's. The mutex keeps the vector whole even when that is not
    // the GUI thread.
    const auto record = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
    };
    QObject::connect(p.controller.get(), &PlayerController::PlayPlbck, record);
    QObject::connect(p.controller.get(), &PlayerController::StopPlbck, record);
    std::thread([&] {
        p.controller->HandleStatusChange(Player::IPlayerControl::psPlaybackStarted);
        p.controller->HandleStatusChange(Player::IPlayerControl::psPlaybackStoppedOnEOS);
    }).join();
    p.Flush();
    std::lock_guard<std::mutex> lock(mutex);
    // One PlayPlbck for the start and one StopPlbck for the end of the stream.
    ASSERT_EQ(threads.size(), 2u);
    for (const std::thread::id& thread : threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(PlayerController, EnginePositionsReachThePanelCoalescedToTheLatest)
{
    Rig p;
    p.source.Add(1);
    p.controller->SetFileForPlayback(1);
    // Delivers what the preparation queued, so that the spy sees only positions sent after this
    // point.
    p.Flush();
    QSignalSpy positions(p.controller->GetSwitcher(), &ControlPanelLogic::SetPositionSignal);
    // A burst from the engine's thread while the GUI is busy: the GUI gets the last one, not a
    // queue of a thousand.
    std::thread([&] {
        // A thousand positions from 1 ms to 1 s; the last is 1000 * 1000 microseconds, the value
        // expected below.
        for (avTime t = 1; t <= 1000; ++t)
            p.controller->HandlePosChange(t * 1000);
    }).join();
    p.Flush();
    ASSERT_GE(positions.size(), 1);
    EXPECT_LE(positions.size(), 2);
    EXPECT_EQ(positions.last().at(0).value<avTime>(), 1000 * 1000);
    EXPECT_EQ(p.controller->GetPosition(), 1000 * 1000);
    // Later positions are delivered again.
    std::thread([&] { p.controller->HandlePosChange(2 * S); }).join();
    p.Flush();
    EXPECT_EQ(positions.last().at(0).value<avTime>(), 2 * S);
}

TEST(PlayerController, ANewVideoStreamRefreshesTheOverlay)
{
    Rig p;
    PlayerEffectCoordinator coordinator;
    p.controller->SetEffectCoordinator(&coordinator);
    // Attaching the coordinator alone asks for no update, so the pending one seen below comes from
    // the new streams.
    EXPECT_FALSE(coordinator.IsOverlayUpdatePending());
    p.source.Add(1);
    p.controller->SetFileForPlayback(1);
    EXPECT_TRUE(coordinator.IsOverlayUpdatePending());
}

TEST(PlayerController, StopRewindsAndKeepsTheStreamsFrameStepsNeedAPause)
{
    Rig p;
    p.source.Add(1);
    p.controller->SetFileForPlayback(1);
    p.controller->StartPlayback();
    p.controller->HandleStatusChange(Player::IPlayerControl::psPlaybackStarted);
    p.engine->Clear();
    p.controller->OnButtonClicked(BTN_NEXT_FRAME); // playing: refused
    EXPECT_TRUE(p.engine->Take("next").empty());
    p.controller->OnButtonClicked(BTN_STOP);
    // The stop button pauses and seeks but leaves the engine its streams, unlike StopPlayback(),
    // which takes them back.
    EXPECT_EQ(p.engine->Take("pause").size(), 1u);
    ASSERT_EQ(p.engine->Take("seek").size(), 1u);
    EXPECT_TRUE(p.engine->Take("streams").empty());
    EXPECT_EQ(p.controller->GetStatus(), PlayerController::Stopped);

    // Pressing pause and stepping at once: the step follows the pause.
    p.controller->StartPlayback();
    p.controller->HandleStatusChange(Player::IPlayerControl::psPlaybackStarted);
    // The fake sends no psPlaybackStopped after a pause, so the step below has to be accepted on
    // the strength of the request alone.
    p.controller->PausePlayback();
    p.controller->OnButtonClicked(BTN_PREV_FRAME);
    EXPECT_EQ(p.engine->Take("previous").size(), 1u);
    p.controller->OnPositionChanged(90 * S);
    // The list still holds the rewind of the stop button, hence back() for the newest seek.
    EXPECT_EQ(p.engine->Take("seek").back().value, 90 * S);
}

TEST(PlayerController, VolumeAndMuteNeedAnItemAndPersist)
{
    auto& settings = Mediators::ApplicationSettings();
    // Written before the rig is built, so that the controller starts from known values and not
    // from what another test left in the settings.
    settings.Write(Settings::audioVolume, 50);
    settings.Write(Settings::audioIsMuted, false);
    Rig p;
    p.engine->Clear();
    p.controller->AudioVolumeSet(30); // no item yet
    p.controller->AudioMute(true);
    EXPECT_TRUE(p.engine->Take("volume").empty());

    p.source.Add(1);
    p.controller->SetFileForPlayback(1);
    p.controller->AudioMute(true);
    p.controller->AudioVolumeSet(30); // muted: stays silent
    p.controller->AudioMute(false);
    std::vector<long long> volumes;
    for (const auto& c : p.engine->Take("volume"))
        volumes.push_back(c.value);
    // Muting sends 0, setting 30 while muted sends 0 again, and unmuting sends the 30 that was set
    // in between.
    EXPECT_EQ(volumes, (std::vector<long long>{0, 0, 30}));
    // The defaults, 0 here and true below, differ from the expected values, so a setting that was
    // not stored fails the check.
    EXPECT_EQ(settings.ReadInt(Settings::audioVolume, 0), 30);
    EXPECT_FALSE(settings.ReadBool(Settings::audioIsMuted, true));
    EXPECT_EQ(p.panel.GetVolumeControl()->GetVolume(), 30);
}

TEST(PlayerController, PanelDurationFollowsTheShownStreams)
{
    const struct
    {
        bool video, audio, still;
        PlayerViewMode mode;
        avTime duration;
    } cases[] = {
        {true, true, false, PVM_INPUT, 10 * S},
        {true, false, false, PVM_OUTPUT, 5 * S}, // the output view's length
        {true, false, true, PVM_INPUT, 0},       // a picture alone: no length
        {false, true, false, PVM_INPUT, 10 * S},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        Rig p;
        auto item = p.source.Add(1, {}, 10 * S, c.video, c.audio);
        if (c.still) {
            // The description is changed in a local copy and set back, before SetFileForPlayback()
            // prepares the streams from the item.
            MediaDescription media = item->GetMediaDescription();
            media.stillImage = true;
            item->SetMediaDescription(media);
        }
        p.controller->SetPlayerViewMode(c.mode);
        p.controller->SetFileForPlayback(1);
        EXPECT_EQ(p.controller->GetSwitcher()->GetDuration(), c.duration);
        // A still picture has no length but counts as video, so it is shown on page 1 like a film.
        EXPECT_EQ(p.stack.currentIndex(), c.video ? 1 : 0);
    }
}

TEST(PlayerController, AClickOnTheSoundOnlyPageTogglesPlayback)
{
    Rig p;
    p.source.Add(1, {}, 10 * S, false, true);
    p.controller->SetFileForPlayback(1);
    p.engine->Clear();
    QTest::mouseClick(p.stack.widget(0), Qt::LeftButton);
    // Preparation leaves the player paused, so the first toggle has to be a start.
    EXPECT_EQ(p.engine->Take("start").size(), 1u);
}
