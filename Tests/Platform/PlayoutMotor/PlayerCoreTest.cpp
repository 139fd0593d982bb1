// The playback engine with a recording renderer and the null sink.

#include "PlayerTestSupport.h"

#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaError.h"
#include "PlayoutMotor/PlayerCore.h"
#include "SoundOutlet/AudioOutputDevice.h"

#include <QFile>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace Velmora::Test {
namespace {

using namespace std::chrono_literals;
using Player::IPlayerControl;
using Status = IPlayerControl::Statuses;

class PlayerCoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_clip = MakePlayerClip(s_dir->path() + "/clip.mp4", 3);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // An engine over the null sink running `speed` times faster than the wall clock.
    void Make(double speed = 1.0)
    {
        m_device = Player::CreateNullAudioOutputDevice(speed);
        Player::PlayerCoreImpl::Options options;
        options.decoderThreads = 2; // tiny pictures: more threads only add latency
        m_core.reset(new Player::PlayerCoreImpl(options));
        m_core->GetEventSender()->RegisterObserver(&m_observer);
        m_core->SetAudioOutput(m_device->GetAudioOutput());
        m_renderer.reset(new RecordingRenderer);
        m_core->SetVideoRenderer(m_renderer);
    }
    void TearDown() override
    {
        if (m_core)
            m_core->GetEventSender()->UnregisterObserver(&m_observer);
        m_core.reset();
    }

    // Sets the streams and waits for both confirmations.
    void SetStreams(Player::StreamPtr video, Player::StreamPtr audio)
    {
        const auto statuses = m_observer.Statuses();
        const int before = int(std::count(statuses.begin(), statuses.end(), 5));
        m_core->SetStreams(video, audio);
        ASSERT_TRUE(m_observer.WaitFor(IPlayerControl::psStreamAudioHasBeenSet, before + 1));
    }

    // Seeks and returns the picture shown for it.
    RecordingRenderer::Shown SeekAndShow(int64_t us)
    {
        const size_t count = m_renderer->Count();
        m_core->Seek(us);
        RecordingRenderer::Shown shown;
        EXPECT_TRUE(m_renderer->WaitBeyond(count, shown)) << "no picture for " << us;
        return shown;
    }

    static QTemporaryDir* s_dir;
    static std::string s_clip;
    Player::AudioOutputDevicePtr m_device;
    Player::PlayerCorePtr m_core;
    boost::intrusive_ptr<RecordingRenderer> m_renderer;
    RecordingObserver m_observer;
};

QTemporaryDir* PlayerCoreTest::s_dir = nullptr;
std::string PlayerCoreTest::s_clip;

TEST_F(PlayerCoreTest, EverySetStreamsIsConfirmedByVideoThenAudioSet)
{
    Make();
    const std::string missing = s_dir->path().toStdString() + "/missing.mp4";
    struct Case
    {
        const char* name;
        Player::StreamPtr video;
        Player::StreamPtr audio;
    } cases[] = {
        {"both", VideoOf(s_clip), AudioOf(s_clip)},         {"video only", VideoOf(s_clip), nullptr},
        {"audio only", nullptr, AudioOf(s_clip)},           {"empty", nullptr, nullptr},
        {"unreadable", VideoOf(missing), AudioOf(missing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_observer.Clear();
        m_core->SetStreams(c.video, c.audio);
        ASSERT_TRUE(m_observer.WaitFor(IPlayerControl::psStreamAudioHasBeenSet, 1));
        EXPECT_EQ(m_observer.Statuses(), (std::vector<int>{4, 5}));
    }
}

TEST_F(PlayerCoreTest, StartReportsBeingStartedThenStartedAndPauseTheReverse)
{
    Make();
    SetStreams(VideoOf(s_clip), AudioOf(s_clip));
    m_observer.Clear();
    m_core->Start();
    ASSERT_TRUE(m_observer.WaitFor(IPlayerControl::psPlaybackStarted, 1));
    m_core->Pause();
    ASSERT_TRUE(m_observer.WaitFor(IPlayerControl::psPlaybackStopped, 1));
    EXPECT_EQ(m_observer.Statuses(), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(m_core->GetStatus(), IPlayerControl::psPlaybackStopped);
}

TEST_F(PlayerCoreTest, SeekShowsThePictureShowingAtTheTarget)
{
    Make();
    SetStreams(VideoOf(s_clip), AudioOf(s_clip));
    const int64_t frame = 40000; // 25 fps
    for (int64_t target :
         {int64_t(0), int64_t(1000000), int64_t(1530000), int64_t(2990000), int64_t(720000)}) {
        SCOPED_TRACE(target);
        m_observer.Clear();
        const RecordingRenderer::Shown shown = SeekAndShow(target);
        EXPECT_LE(shown.pts, target);
        EXPECT_LT(target, shown.pts + frame);
        const auto positions = m_observer.Positions();
        ASSERT_FALSE(positions.empty());
        EXPECT_EQ(positions.front(), target);
    }
}

TEST_F(PlayerCoreTest, SeekToOrPastTheEndShowsTheLastPicture)
{
    // A transport stream cut short: its header promises more than the file holds.
    const QString damagedPath = s_dir->path() + "/damaged.ts";
    MakePlayerClip(damagedPath, 3, "64x48", 25, true, true, {"-f", "mpegts"});
    QFile damaged(damagedPath);
    ASSERT_TRUE(damaged.resize(damaged.size() * 6 / 10));
    Make();
    struct Case
    {
        const char* name;
        std::string path;
        int64_t target;
        int64_t lastFrom; // the last picture starts at or after this
    } cases[] = {
        {"at the end", s_clip, 3000000, 2960000},
        {"past the end", s_clip, 9000000, 2960000},
        {"damaged, at its nominal end", damagedPath.toStdString(), 3000000, 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetStreams(VideoOf(c.path), AudioOf(c.path));
        SeekAndShow(1000000);
        m_observer.Clear();
        const RecordingRenderer::Shown shown = SeekAndShow(c.target);
        EXPECT_GE(shown.pts, c.lastFrom);
        EXPECT_LT(shown.pts, c.target);
        m_core->WaitForIdle();
        EXPECT_EQ(m_core->GetPosition(), c.target) << "the position stays at the end";
        EXPECT_EQ(m_observer.Positions(), (std::vector<long long>{c.target}));
    }
}

TEST_F(PlayerCoreTest, ACutMadeWhilePausedShowsThePictureOfTheNewView)
{
    Make();
    // The player's controller after a cut: new streams, then a seek to where it was.
    const std::vector<Media::KeepInterval> cut{{0, 1000000}, {2000000, 3000000}}; // [1 s, 2 s) cut
    struct Case
    {
        const char* name;
        int64_t position;   // where the paused player stands
        int64_t inputFrom;  // the input time of the picture the new view shows there, from
        int64_t inputUntil; // and before
    } cases[] = {
        {"after the cut", 1500000, 2500000, 2540000},
        {"past the new end", 2500000, 2960000, 3000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetStreams(VideoOf(s_clip), nullptr);
        const RecordingRenderer::Shown before = SeekAndShow(c.position);
        SetStreams(VideoOf(s_clip, cut), nullptr);
        const RecordingRenderer::Shown after = SeekAndShow(c.position);
        ASSERT_TRUE(after.frame);
        // The same picture as the input shows at the mapped time.
        Player::PlayerCorePtr input(new Player::PlayerCoreImpl);
        boost::intrusive_ptr<RecordingRenderer> renderer(new RecordingRenderer);
        input->SetVideoRenderer(renderer);
        input->SetStreams(VideoOf(s_clip), nullptr);
        input->Seek(c.inputFrom);
        RecordingRenderer::Shown reference;
        ASSERT_TRUE(renderer->WaitBeyond(0, reference));
        EXPECT_EQ(after.frame->GetImage(), reference.frame->GetImage());
        EXPECT_NE(after.frame->GetImage(), before.frame->GetImage());
    }
}

TEST_F(PlayerCoreTest, APausedEngineSleepsUntilSomethingHappens)
{
    Make();
    SetStreams(VideoOf(s_clip), AudioOf(s_clip));
    SeekAndShow(1000000);
    // Paused, the engine sets itself no time to look again: it sleeps until a command or a
    // decoder wakes it (each decoded frame does while the queues fill after the seek).
    EXPECT_TRUE(WaitFor([this] { return m_core->GetStatistics().sleeping; }))
        << "the paused engine never went to sleep without a time set";
    // and still answers at once.
    const RecordingRenderer::Shown shown = SeekAndShow(2000000);
    EXPECT_LE(shown.pts, 2000000);
}

TEST_F(PlayerCoreTest, AStoppedReaderLeavesItsReadAtOnce)
{
    Media::JobControl control;
    Media::PlaybackReader reader(*VideoOf(s_clip), 48000, 2, 1, &control);
    Media::PlaybackFrame frame;
    ASSERT_TRUE(reader.Next(frame));
    control.Stop();
    try {
        reader.Next(frame);
        ADD_FAILURE() << "a stopped reader went on reading";
    } catch (const Media::MediaError& e) {
        EXPECT_EQ(e.Kind(), Media::MediaErrorKind::Stopped);
    }
    // A reader opened under a stopped control does not read the file at all.
    EXPECT_THROW(Media::PlaybackReader(*VideoOf(s_clip), 48000, 2, 1, &control), Media::MediaError);
}

TEST_F(PlayerCoreTest, FrameStepsMoveExactlyOneFrame)
{
    Make();
    SetStreams(VideoOf(s_clip), AudioOf(s_clip));
    const RecordingRenderer::Shown start = SeekAndShow(1000000);
    size_t count = m_renderer->Count();
    m_core->NextFrame();
    RecordingRenderer::Shown next;
    ASSERT_TRUE(m_renderer->WaitBeyond(count, next));
    EXPECT_EQ(next.pts, start.pts + 40000);
    count = m_renderer->Count();
    m_core->PreviousFrame();
    RecordingRenderer::Shown back;
    ASSERT_TRUE(m_renderer->WaitBeyond(count, back));
    EXPECT_EQ(back.pts, start.pts);
    count = m_renderer->Count();
    m_core->PreviousFrame();
    ASSERT_TRUE(m_renderer->WaitBeyond(count, back));
    EXPECT_EQ(back.pts, start.pts - 40000);
}

TEST_F(PlayerCoreTest, EndOfStreamReportsSixAndTheObserverMayCommandFromItsCallback)
{
    Make(8.0);
    // As the player's controller does: rewind and pause from inside the callback.
    m_observer.onStatus = [this](Status s) {
        if (s == IPlayerControl::psPlaybackStoppedOnEOS) {
            m_core->Seek(0);
            m_core->Pause();
        }
    };
    SetStreams(VideoOf(s_clip), AudioOf(s_clip));
    m_core->Seek(0);
    m_core->Start();
    ASSERT_TRUE(m_observer.WaitFor(IPlayerControl::psPlaybackStoppedOnEOS, 1));
    ASSERT_TRUE(m_observer.WaitFor(IPlayerControl::psPlaybackStopped, 1));
    m_core->WaitForIdle();
    EXPECT_EQ(m_core->GetPosition(), 0);
    const auto shown = m_renderer->All();
    ASSERT_FALSE(shown.empty());
    int64_t last = 0;
    for (const auto& s : shown)
        last = std::max(last, s.pts);
    EXPECT_GE(last, 2960000 - 40000);
    m_observer.onStatus = nullptr;
}

TEST_F(PlayerCoreTest, CutPartsPlayEndToEnd)
{
    Make();
    // Keep 0.5-1.0 s and 2.0-2.5 s: the view lasts 1 s; 0.7 s of it is input 2.2 s.
    const std::vector<Media::KeepInterval> keep{{500000, 1000000}, {2000000, 2500000}};
    SetStreams(VideoOf(s_clip, keep), AudioOf(s_clip, keep));
    const RecordingRenderer::Shown shown = SeekAndShow(700000);
    EXPECT_LE(shown.pts, 700000);
    EXPECT_LT(700000, shown.pts + 40000);
    // The same picture as the input at 2.2 s.
    Make();
    SetStreams(VideoOf(s_clip), nullptr);
    const RecordingRenderer::Shown input = SeekAndShow(2200000);
    EXPECT_EQ(shown.frame->GetImage(), input.frame->GetImage());
}

TEST_F(PlayerCoreTest, PictureAndSoundStayTogetherOverALongPlay)
{
    // 20 s of media played on the null sink's sample clock running twice as fast (10 s of
    // wall time), so that the decoder keeps ahead of it also on a busy machine.
    constexpr int kSeconds = 20;
    const std::string clip = MakePlayerClip(s_dir->path() + "/long.mp4", kSeconds);
    Make(2.0);
    const auto output = m_device->GetAudioOutput();
    const int rate = output->GetFormat().sampleRate;
    m_renderer->clock = [output, rate] { return output->PlayedFrames() * 1000000 / rate; };
    SetStreams(VideoOf(clip), AudioOf(clip));
    m_core->Seek(0);
    m_core->Start();
    ASSERT_TRUE(m_observer.WaitFor(IPlayerControl::psPlaybackStoppedOnEOS, 1));

    // Per second of media, the median distance between the picture shown and the sound
    // played at that moment; a moment of scheduling delay does not move a median.
    std::vector<std::vector<int64_t>> seconds(kSeconds);
    for (const auto& shown : m_renderer->All()) {
        const size_t second = size_t(shown.pts / 1000000);
        if (shown.pts > 0 && second < seconds.size())
            seconds[second].push_back(shown.clockUs - shown.pts);
    }
    for (size_t i = 0; i < seconds.size(); ++i) {
        SCOPED_TRACE(i);
        auto& d = seconds[i];
        ASSERT_GE(d.size(), 10u) << "pictures missing in this second";
        std::nth_element(d.begin(), d.begin() + long(d.size() / 2), d.end());
        EXPECT_LT(std::llabs(d[d.size() / 2]), 40000);
    }
}

} // namespace
} // namespace Velmora::Test
