// The engine's thread: runs the queued commands, paces the pictures against the master clock,
// keeps the audio output fed and delivers the callbacks, holding no lock while it calls out.

#include "PlayoutMotor/PlayerCore.h"

#include "BaseFacets/WorkPool.h"
#include "PlayoutMotor/DecodeWorker.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Velmora::Player {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kLateSlackUs = 5000; // a picture this early counts as due
constexpr int64_t kAudioGapUs = 20000; // audio timestamps further off are corrected
// Longest sleep while playing or prerolling, so the audio output is topped up at least about this
// often.
constexpr auto kIdleTick = std::chrono::milliseconds(10);
// Bounds the wait for the first data before the clock starts, and the wait of a paused frame step.
constexpr auto kPrerollLimit = std::chrono::seconds(3);
// Without moving pictures, position reports are spaced by this much media time, about 25 a second.
constexpr int64_t kAudioOnlyPosStepUs = 40000;

class EventSender final : public IPlayerEventSender
{
public:
    void RegisterObserver(IPlayerEventObserver* observer) override
    {
        m_observers.RegisterEventHandler(observer);
    }
    void UnregisterObserver(IPlayerEventObserver* observer) override
    {
        m_observers.UnregisterEventHandler(observer);
    }
    // The delivery lock is the list's own, never the engine's: an observer may queue commands,
    // and unregistering waits until a delivery to that observer in progress is over.
    void Each(const std::function<void(IPlayerEventObserver*)>& call)
    {
        m_observers.PerformForEachEventHandler(call);
    }

private:
    Core::EventHandlerList<IPlayerEventObserver> m_observers;
};

} // namespace

// Owns two threads. The engine thread alternates between running posted commands and calling Tick,
// and the reaper thread destroys replaced decoders. The Do methods run as posted commands, so
// playback state needs no lock. Other threads get in through Post and Wake, and read results from
// the atomics.
class PlayerCoreImpl::Engine
{
public:
    explicit Engine(Options options)
        : m_options(options)
    {
        // Started before the engine thread, whose commands may hand decoders to it.
        m_reaper = Core::WorkThread("rs-player-reap", [this] { RunReaper(); });
        m_thread = Core::WorkThread("rs-player", [this] { Run(); });
    }
    ~Engine()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        // The engine thread goes first because its last commands may still call Reap; the reaper
        // then empties its list before it ends.
        m_thread.Join();
        {
            std::lock_guard<std::mutex> lock(m_reapMutex);
            m_reapStop = true;
        }
        m_reapCv.notify_all();
        m_reaper.Join();
    }

    // Destroying a DecodeWorker joins its thread, which could hold up playback, so that part is
    // left to the reaper. Null is accepted because DoSetStreams passes both slots whether or not
    // they are filled.
    void Reap(std::unique_ptr<DecodeWorker> worker)
    {
        if (!worker)
            return;
        worker->RequestStop(); // a read that blocks is interrupted, not waited for
        {
            std::lock_guard<std::mutex> lock(m_reapMutex);
            m_dying.push_back(std::move(worker));
        }
        m_reapCv.notify_all();
    }

    void RunReaper()
    {
        std::unique_lock<std::mutex> lock(m_reapMutex);
        for (;;) {
            m_reapCv.wait(lock, [this] { return m_reapStop || !m_dying.empty(); });
            // Stopping waits for an empty list, so decoders handed over before the stop are still
            // destroyed.
            if (m_dying.empty() && m_reapStop)
                return;
            std::vector<std::unique_ptr<DecodeWorker>> dying;
            // Taken out under the lock and destroyed without it, so Reap does not block while
            // decoder threads are joined.
            dying.swap(m_dying);
            lock.unlock();
            dying.clear();
            lock.lock();
        }
    }

    void Post(std::function<void()> command)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_commands.push_back(std::move(command));
        }
        m_cv.notify_all();
    }
    void Wake()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Remembered as a flag because the engine thread may be inside Tick rather than
            // waiting, where the notify alone would be lost.
            m_woken = true;
        }
        m_cv.notify_all();
    }
    // Posts a marker behind the commands already queued and waits until it has run. The Tick that
    // follows those commands may still be ahead. It must not be called on the engine thread, which
    // has to run the marker.
    void WaitForIdle()
    {
        std::mutex doneMutex;
        std::condition_variable doneCv;
        bool done = false;
        Post([&] {
            std::lock_guard<std::mutex> lock(doneMutex);
            done = true;
            // Notified with doneMutex held, so the waiter cannot return and destroy doneCv, which
            // lives on its stack, during the call.
            doneCv.notify_all();
        });
        std::unique_lock<std::mutex> lock(doneMutex);
        doneCv.wait(lock, [&] { return done; });
    }

    EventSender m_sender;
    // These atomics are the engine thread's results published for other threads. m_position
    // mirrors m_positionUs, which the engine itself works with.
    std::atomic<int> m_status{psPlaybackStopped};
    std::atomic<int64_t> m_position{0};
    std::atomic<int64_t> m_shown{0};
    std::atomic<int64_t> m_dropped{0};
    std::atomic<int64_t> m_decoded{0};
    std::atomic<int64_t> m_decodeUs{0};
    std::atomic<int64_t> m_wakeups{0};
    std::atomic<bool> m_sleeping{false};

    // Engine thread only, from here on.
    void DoSetOutput(boost::intrusive_ptr<IAudioOutput> output)
    {
        if (m_audioOut)
            m_audioOut->Flush();
        m_audioOut = std::move(output);
        // The new output has received nothing yet, so the count of written samples restarts from
        // the current position.
        ResetAudio(m_positionUs);
    }
    void DoSetRenderer(VideoRendererPtr renderer) { m_renderer = std::move(renderer); }
    void DoSetStreams(StreamPtr video, StreamPtr audio, bool confirm)
    {
        if (m_playing) {
            m_playing = false;
            m_started = false;
        }
        if (m_video) {
            // Statistics run on across streams: 100 pictures from the old decoder and 20 from its
            // successor are reported as 120.
            m_decodedBefore += m_video->FramesDecoded();
            m_decodeUsBefore += int64_t(m_video->DecodeSeconds() * 1e6);
            m_decoded.store(m_decodedBefore);
            m_decodeUs.store(m_decodeUsBefore);
        }
        // Old decoders finish their current frame and close on the reaper thread: the new
        // streams are confirmed at once, whatever the old ones were doing.
        Reap(std::move(m_video));
        Reap(std::move(m_audio));
        m_lastFrame.reset();
        m_positionUs = 0;
        m_position.store(0);
        m_eosSent = false;
        const AudioFormat format = m_audioOut ? m_audioOut->GetFormat() : AudioFormat{};
        if (video) {
            DecodeWorker::Limits limits;
            // At least two, because Tick looks at the second frame to decide whether the first is
            // too late to show.
            limits.frames = size_t(std::max(2, m_options.videoQueueFrames));
            m_video = std::make_unique<DecodeWorker>(video, format.sampleRate, format.channels,
                                                     m_options.decoderThreads, limits, [this] { Wake(); });
        }
        if (audio) {
            DecodeWorker::Limits limits;
            limits.frames = 64;
            // Two bytes per 16-bit sample: 48000 Hz stereo gives 192000 bytes. Decoding pauses at
            // this size or at 64 frames, whichever comes first.
            limits.bytes = size_t(format.sampleRate) * size_t(format.channels) * 2; // ~1 s
            m_audio = std::make_unique<DecodeWorker>(audio, format.sampleRate, format.channels, 1, limits,
                                                     [this] { Wake(); });
        }
        m_videoStream = video;
        m_audioStream = audio;
        // Lets a failure of the new streams be told, even if one was told for the old.
        m_failureTold = false;
        ResetAudio(0);
        m_awaitPicture = false;
        m_stepPending = false;
        // SetStreams asks for these two statuses and SetSource does not. Both are sent even when
        // one of the streams is null.
        if (confirm) {
            Status(psStreamVideoHasBeenSet);
            Status(psStreamAudioHasBeenSet);
        }
    }
    // Only announces the start. The clock begins later, in Tick through StartClock, when the
    // decoders have data or the preroll limit has passed.
    void DoStart()
    {
        if (m_playing)
            return;
        Status(psPlaybackBeingStarted);
        m_playing = true;
        m_started = false;
        m_startReported = false;
        // Cleared so that the end can be reported again for this run.
        m_eosSent = false;
        m_prerollSince = Clock::now();
    }
    void DoPause()
    {
        Status(psPlaybackBeingStopped);
        if (m_playing) {
            // Before StartClock has run the clock has no valid origin, so m_positionUs is kept as
            // it is.
            if (m_started)
                m_positionUs = std::max<int64_t>(0, ClockUs());
            m_playing = false;
            m_started = false;
            if (m_audioOut)
                m_audioOut->Pause();
        }
        m_position.store(m_positionUs);
        Status(psPlaybackStopped);
    }
    void DoSeek(int64_t us)
    {
        us = std::max<int64_t>(0, us);
        // The requested place is published and reported at once, before its picture has been
        // decoded.
        m_positionUs = us;
        m_position.store(us);
        m_eosSent = false;
        if (m_video)
            m_video->Seek(us);
        if (m_audio)
            m_audio->Seek(us);
        ResetAudio(us);
        // Makes the picture at the target appear whether playing or paused.
        m_awaitPicture = m_video != nullptr;
        // While playing, the clock stops counting as started and Tick prerolls again with a fresh
        // time limit.
        if (m_playing)
            m_started = false, m_prerollSince = Clock::now();
        Position(us);
    }
    void DoNextFrame()
    {
        if (!m_video || m_playing)
            return;
        // ShowPending completes the step when the next decoded picture is there. A second call
        // before that only renews the time limit.
        m_stepPending = true;
        m_stepSince = Clock::now();
    }
    void DoPreviousFrame()
    {
        if (!m_video || m_playing)
            return;
        // Steps back by seeking one frame duration before the shown picture: from 200000 with
        // 40000 per frame to 160000, and from 20000 to 0. The minimum of 1 keeps a zero duration
        // from seeking to the same place.
        const int64_t frame = std::max<int64_t>(1, m_video->FrameDurationUs());
        const int64_t shown = m_lastFrame ? m_lastFrame->GetPts() : m_positionUs;
        DoSeek(std::max<int64_t>(0, shown - frame));
    }
    void DoRefresh()
    {
        if (m_renderer && m_lastFrame)
            m_renderer->DisplayImage(m_lastFrame);
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            // The lock is held from this test until the wait begins, so a Post, Wake or stop in
            // between cannot be missed. The waits need no predicate: after a spurious wakeup Tick
            // merely looks again.
            if (m_commands.empty() && !m_woken) {
                if (m_nextTick)
                    m_cv.wait_until(lock, *m_nextTick);
                else {
                    m_sleeping.store(true);
                    m_cv.wait(lock); // nothing to do until a command or a decoder wakes it
                    m_sleeping.store(false);
                }
            }
            ++m_wakeups;
            m_woken = false;
            std::deque<std::function<void()>> commands;
            // Commands run without m_mutex, so they and the observers they call may post further
            // commands, which wait for the next round.
            commands.swap(m_commands);
            lock.unlock();
            for (auto& command : commands)
                command();
            // One Tick serves the whole batch of commands and decides how long the next wait may
            // last.
            m_nextTick = Tick();
            lock.lock();
        }
        // Must come before the resets: they join decoder threads, and such a thread may be in Wake
        // waiting for this mutex.
        lock.unlock();
        m_video.reset();
        m_audio.reset();
        if (m_audioOut)
            m_audioOut->Flush();
    }

    void Status(Statuses s)
    {
        // Stored before the callbacks, so an observer that asks for the status gets the new one.
        m_status.store(s);
        m_sender.Each([s](IPlayerEventObserver* o) { o->HandleStatusChange(s); });
    }
    void Position(int64_t us)
    {
        // Kept as the mark from which Tick spaces its reports when there are no moving pictures.
        m_lastReportedUs = us;
        m_sender.Each([us](IPlayerEventObserver* o) { o->HandlePosChange(us); });
    }

    // Base and counters must change together with the Flush, because the clock is the base plus
    // the frames played since then. Clearing m_audioDrainedAt gives the clock back to the sound.
    void ResetAudio(int64_t us)
    {
        if (m_audioOut)
            m_audioOut->Flush();
        m_audioBaseUs = us;
        m_audioWritten = 0;
        m_frontOffset = 0;
        m_audioDrainedAt.reset();
    }

    int SampleRate() const { return m_audioOut ? m_audioOut->GetFormat().sampleRate : 48000; }

    // Sound is the master clock while there is a decoder and an output and the sound has not run
    // out. Otherwise the system clock is used.
    bool AudioClocked() const { return m_audio && m_audioOut && !m_audioDrainedAt; }

    int64_t ClockUs() const
    {
        if (AudioClocked()) {
            // With a base of 2000000 and 24000 frames played at 48000 Hz this gives 2500000.
            // Multiplying first keeps the fraction of a second.
            return m_audioBaseUs + m_audioOut->PlayedFrames() * 1000000 / SampleRate();
        }
        const auto since = Clock::now() - m_clockStart;
        return m_clockStartUs + std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    }

    void StartClock()
    {
        m_clockStart = Clock::now();
        // Set even when sound drives the clock. Tick moves this origin when the sound runs out.
        m_clockStartUs = m_positionUs;
        if (m_audio && m_audioOut)
            m_audioOut->Play();
        m_started = true;
        // A seek while playing restarts the clock without a second "started".
        if (!m_startReported) {
            m_startReported = true;
            Status(psPlaybackStarted);
        }
    }

    // Moves decoded sound into the output while it has room; fills gaps and drops overlaps so
    // that sample count and timestamps agree (the clock is the sample count).
    void FeedAudio()
    {
        if (!m_audio || !m_audioOut)
            return;
        const AudioFormat fmt = m_audioOut->GetFormat();
        size_t free = m_audioOut->FreeFrames();
        while (free > 0) {
            Media::PlaybackFrame* f = nullptr;
            if (!m_audio->Front(f))
                break;
            const int channels = std::max(1, f->channels);
            // Samples are interleaved, so a frame with another channel count would be misread by
            // the output. It is dropped, and a long enough hole is filled with silence at the next
            // fitting frame.
            if (f->channels != fmt.channels) {
                m_audio->Pop();
                continue;
            }
            // Media time of the next sample to be written: a base of 1000000 and 48000 frames
            // written at 48000 Hz give 2000000.
            const int64_t expected = m_audioBaseUs + m_audioWritten * 1000000 / fmt.sampleRate;
            // Timestamps are compared at the start of a frame only. After a partial write,
            // expected has moved past ptsUs and the rest would look late.
            if (m_frontOffset == 0) {
                // With expected at 2000000 and a frame at 2100000, 4800 silent frames are due at
                // 48000 Hz. If less is free, the frame stays in front and the rest follows on a
                // later call.
                if (f->ptsUs > expected + kAudioGapUs) {
                    // A gap in the stream: silence up to the frame.
                    const size_t gap =
                        std::min<size_t>(free, size_t((f->ptsUs - expected) * fmt.sampleRate / 1000000));
                    const std::vector<int16_t> silence(gap * size_t(channels), 0);
                    const size_t took = m_audioOut->Write(silence.data(), gap);
                    m_audioWritten += int64_t(took);
                    free -= took;
                    continue;
                }
                // With expected at 2000000 and a frame at 1950000, 2400 sample frames are skipped.
                // A frame holding just 1024 is skipped whole and popped below.
                if (f->ptsUs + kAudioGapUs < expected) {
                    const int64_t late = expected - f->ptsUs;
                    m_frontOffset = std::min<size_t>(f->samples.size() / size_t(channels),
                                                     size_t(late * fmt.sampleRate / 1000000));
                }
            }
            const size_t total = f->samples.size() / size_t(channels);
            // A frame written to its end is popped here on the next pass, possibly in a later call
            // if the output filled up. Until then the decoder does not count as ended.
            if (m_frontOffset >= total) {
                m_audio->Pop();
                m_frontOffset = 0;
                continue;
            }
            const size_t took = m_audioOut->Write(f->samples.data() + m_frontOffset * size_t(channels),
                                                  std::min(free, total - m_frontOffset));
            m_audioWritten += int64_t(took);
            m_frontOffset += took;
            free -= took;
            // The output takes nothing now, so the rest waits for the next Tick.
            if (took == 0)
                break;
        }
    }

    void Show(Media::PlaybackFrame& f)
    {
        Proc::DataVideoPtr frame = Proc::DataVideoFF::FromImage(f.picture, f.ptsUs, f.durationUs,
                                                                f.sampleAspect.num, f.sampleAspect.den);
        if (!frame)
            return;
        if (m_renderer) {
            // The renderer is prepared for the first picture and again when the size changes.
            // Dropping m_lastFrame therefore also forces a new preparation.
            if (!m_lastFrame || m_lastFrame->GetWidth() != frame->GetWidth()
                || m_lastFrame->GetHeight() != frame->GetHeight())
                m_renderer->PrepareForRender(unsigned(frame->GetWidth()), unsigned(frame->GetHeight()));
            m_renderer->DisplayImage(frame);
        }
        // Kept for DoRefresh to redraw and for DoPreviousFrame to know which picture is on screen.
        m_lastFrame = frame;
        ++m_shown;
    }

    // The picture a seek or a frame step waits for, while paused.
    void ShowPending()
    {
        // A seek's picture comes before a pending step. The position stays at the seek target
        // here, whereas a step below takes over the timestamp of its picture.
        if (m_awaitPicture) {
            Media::PlaybackFrame* f = nullptr;
            if (m_video->Front(f)) {
                Show(*f);
                m_video->Pop();
                m_awaitPicture = false;
            } else if (m_video->Ended()) {
                m_awaitPicture = false;
            }
            return;
        }
        if (m_stepPending) {
            Media::PlaybackFrame* f = nullptr;
            if (m_video->Front(f)) {
                const int64_t pts = f->ptsUs;
                Show(*f);
                m_video->Pop();
                m_stepPending = false;
                m_positionUs = pts;
                m_position.store(pts);
                // Moves the sound to the stepped picture, so that playback started from here has
                // both in step.
                ResetAudioAfterStep(pts);
                Position(pts);
            } else if (m_video->Ended() || Clock::now() - m_stepSince > kPrerollLimit) {
                m_stepPending = false;
            }
        }
    }

    void ResetAudioAfterStep(int64_t pts)
    {
        // The decoder's queue still holds sound from the old place, so resetting the output alone
        // would not do.
        if (m_audio)
            m_audio->Seek(pts);
        ResetAudio(pts);
    }

    // A stream that is absent or has ended counts as ready, so a decoder that failed does not hold
    // up the start.
    bool Ready() const
    {
        const bool videoReady = !m_video || !m_video->Empty() || m_video->Ended();
        const bool audioReady = !m_audio || !m_audio->Empty() || m_audio->Ended();
        return videoReady && audioReady;
    }

    bool VideoEnded() const
    {
        if (!m_video)
            return true;
        if (m_videoStream && m_videoStream->stillImage && !m_video->Failed())
            return !m_audio; // a picture lasts as long as the sound beside it
        return m_video->Ended();
    }

    // A stream whose file could not be opened, told once: the picture of what was shown before
    // goes (it is not of this file).
    void TellFileFailure()
    {
        // One report per set of streams. The video decoder is looked at first, so if both fail it
        // is the one told, unless the sound's failure was already seen in an earlier Tick.
        if (m_failureTold)
            return;
        for (const auto& [worker, stream] :
             {std::pair{m_video.get(), m_videoStream}, {m_audio.get(), m_audioStream}}) {
            const DecodeWorker::FileFailure failure =
                worker ? worker->GetFileFailure() : DecodeWorker::FileFailure::None;
            if (failure == DecodeWorker::FileFailure::None)
                continue;
            m_failureTold = true;
            m_lastFrame.reset();
            if (m_renderer)
                m_renderer->DisplayImage(nullptr);
            const bool replaced = failure == DecodeWorker::FileFailure::Replaced;
            // A plain copy for the lambda, since capturing a structured binding is not allowed
            // before C++20.
            const StreamPtr failed = stream;
            m_sender.Each(
                [failed, replaced](IPlayerEventObserver* o) { o->HandleStreamFailed(failed, replaced); });
            return;
        }
    }

    // When the engine's thread must look again: a time, or nothing (wait to be woken).
    std::optional<Clock::time_point> Tick()
    {
        TellFileFailure();
        const Clock::time_point idle = Clock::now() + kIdleTick;
        if (m_video) {
            m_decoded.store(m_decodedBefore + m_video->FramesDecoded());
            m_decodeUs.store(m_decodeUsBefore + int64_t(m_video->DecodeSeconds() * 1e6));
        }
        if (!m_playing) {
            // Paused: the decoders wake the engine when a picture it waits for is ready.
            if (m_video && (m_awaitPicture || m_stepPending))
                ShowPending();
            // Wakes at the limit even if no decoder does, so that ShowPending can give the step
            // up.
            if (m_video && m_stepPending)
                return m_stepSince + kPrerollLimit;
            return std::nullopt;
        }
        if (!m_started) {
            // Fills the output before Play, so the sound has data from its first moment.
            FeedAudio();
            // Looks again every tick until both decoders have something, then starts. After the
            // limit it starts with what there is.
            if (!Ready() && Clock::now() - m_prerollSince < kPrerollLimit)
                return idle;
            // The picture of a seek is shown before the clock runs, whatever its timestamp, and
            // the wait for it ends here even if none came.
            if (m_video && m_awaitPicture) {
                Media::PlaybackFrame* f = nullptr;
                if (m_video->Front(f)) {
                    Show(*f);
                    m_video->Pop();
                }
                m_awaitPicture = false;
            }
            StartClock();
        }
        FeedAudio();
        if (m_audio && m_audioOut && !m_audioDrainedAt && m_audio->Ended()
            && m_audioOut->QueuedFrames() == 0) {
            // The sound is over: the system clock carries on from where it ended.
            const int64_t at = ClockUs();
            // Set after ClockUs was read: once it has a value, ClockUs switches to the system
            // clock, whose origin is moved here only in the next two lines.
            m_audioDrainedAt = at;
            m_clockStartUs = at;
            m_clockStart = Clock::now();
        }
        const int64_t clock = ClockUs();
        Clock::time_point next = idle;
        if (m_video) {
            Media::PlaybackFrame* f = nullptr;
            // Shows what is due and drops what is overtaken. With the clock at 100000 and pictures
            // at 40000, 80000 and 120000, the first is dropped because the second is due too, the
            // second is shown and the third waits.
            while (m_video->Front(f) && f->ptsUs <= clock + kLateSlackUs) {
                Media::PlaybackFrame* after = nullptr;
                if (m_video->Second(after) && after->ptsUs <= clock) {
                    m_video->Pop(); // too late: the next one is due already
                    ++m_dropped;
                    continue;
                }
                const int64_t pts = f->ptsUs;
                Show(*f);
                m_video->Pop();
                m_positionUs = pts;
                m_position.store(pts);
                Position(pts);
            }
            if (m_video->Front(f)) {
                // Aims for half the slack before the timestamp: a picture at 108000 with the clock
                // at 100000 waits 5500, and at 105500 it counts as due. The idle tick caps longer
                // waits.
                const int64_t wait = f->ptsUs - clock - kLateSlackUs / 2;
                next = std::min(next, Clock::now() + std::chrono::microseconds(std::max<int64_t>(0, wait)));
            }
        }
        // With no sequence of pictures to give timestamps, the position follows the clock itself.
        // A clock that went backwards is reported at once.
        if (!m_video || (m_videoStream && m_videoStream->stillImage)) {
            m_positionUs = clock;
            m_position.store(clock);
            if (clock - m_lastReportedUs >= kAudioOnlyPosStepUs || clock < m_lastReportedUs)
                Position(clock);
        }
        // Sound that has no output to go to, or whose decoder failed, must not hold back the end.
        const bool audioEnded = !m_audio || !m_audioOut || m_audioDrainedAt.has_value() || m_audio->Failed();
        if (VideoEnded() && audioEnded && !m_eosSent) {
            // Cleared before the status goes out. From the next Tick on, the engine takes the
            // paused path and sleeps until woken.
            m_playing = false;
            m_started = false;
            if (m_audioOut)
                m_audioOut->Pause();
            m_eosSent = true;
            Status(psPlaybackStoppedOnEOS);
        }
        return next;
    }

    const Options m_options;
    // Guards m_dying and m_reapStop, apart from m_mutex, so the reaper and the command queue do
    // not hold each other up.
    std::mutex m_reapMutex;
    std::condition_variable m_reapCv;
    std::vector<std::unique_ptr<DecodeWorker>> m_dying;
    bool m_reapStop = false;
    Core::WorkThread m_reaper;
    // Guards m_commands, m_woken and m_stop.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_commands;
    bool m_woken = false;
    bool m_stop = false;
    std::optional<Clock::time_point> m_nextTick;
    Core::WorkThread m_thread;

    // From here on the fields belong to the engine thread and have no lock.
    boost::intrusive_ptr<IAudioOutput> m_audioOut;
    VideoRendererPtr m_renderer;
    std::unique_ptr<DecodeWorker> m_video;
    std::unique_ptr<DecodeWorker> m_audio;
    StreamPtr m_videoStream;
    StreamPtr m_audioStream;
    bool m_failureTold = false;
    Proc::DataVideoPtr m_lastFrame;
    bool m_playing = false;
    bool m_started = false;
    bool m_startReported = false;
    bool m_eosSent = false;
    bool m_awaitPicture = false;
    bool m_stepPending = false;
    Clock::time_point m_stepSince;
    Clock::time_point m_prerollSince;
    int64_t m_positionUs = 0;
    int64_t m_lastReportedUs = 0;
    int64_t m_audioBaseUs = 0;
    // Sample frames given to the output since the last ResetAudio, inserted silence included.
    int64_t m_audioWritten = 0;
    // Sample frames of the front audio frame already written or skipped.
    size_t m_frontOffset = 0;
    // Clock value at which the sound ran out; empty while the sound can still drive the clock.
    std::optional<int64_t> m_audioDrainedAt;
    Clock::time_point m_clockStart;
    int64_t m_clockStartUs = 0;
    int64_t m_decodedBefore = 0;
    int64_t m_decodeUsBefore = 0;
};

PlayerCoreImpl::PlayerCoreImpl()
    : PlayerCoreImpl(Options{})
{
}

PlayerCoreImpl::PlayerCoreImpl(Options options)
    : m_engine(std::make_unique<Engine>(options))
{
}

// Defined here because destroying the unique_ptr needs the complete Engine type.
PlayerCoreImpl::~PlayerCoreImpl() = default;

IPlayerEventSender* PlayerCoreImpl::GetEventSender()
{
    // Owned by the engine, so the pointer is valid as long as this player.
    return &m_engine->m_sender;
}

void PlayerCoreImpl::SetAudioOutput(boost::intrusive_ptr<IAudioOutput> output)
{
    Engine* e = m_engine.get();
    // The raw pointer is enough: commands run on the engine's own thread, which is joined before
    // the Engine is gone.
    e->Post([e, output] { e->DoSetOutput(output); });
}

void PlayerCoreImpl::SetVideoRenderer(VideoRendererPtr renderer)
{
    Engine* e = m_engine.get();
    e->Post([e, renderer] { e->DoSetRenderer(renderer); });
}

void PlayerCoreImpl::SetStreams(StreamPtr video, StreamPtr audio)
{
    Engine* e = m_engine.get();
    e->Post([e, video, audio] { e->DoSetStreams(video, audio, true); });
}

void PlayerCoreImpl::SetSource(StreamPtr stream)
{
    Engine* e = m_engine.get();
    if (!stream) {
        e->Post([e] { e->DoSetStreams(nullptr, nullptr, false); });
        return;
    }
    // One source becomes two descriptions, one per decoder, made as copies so that the caller's
    // object stays unchanged.
    auto video = std::make_shared<Media::PlaybackStream>(*stream);
    video->kind = Media::PlaybackStream::Kind::Video;
    video->streamIndex = -2;
    auto audio = std::make_shared<Media::PlaybackStream>(*stream);
    audio->kind = Media::PlaybackStream::Kind::Audio;
    audio->streamIndex = -2;
    audio->filter.clear();
    audio->stills.clear();
    e->Post([e, video, audio] { e->DoSetStreams(video, audio, false); });
}

void PlayerCoreImpl::Start()
{
    Engine* e = m_engine.get();
    e->Post([e] { e->DoStart(); });
}

void PlayerCoreImpl::Pause()
{
    Engine* e = m_engine.get();
    e->Post([e] { e->DoPause(); });
}

void PlayerCoreImpl::Seek(int64_t positionUs)
{
    Engine* e = m_engine.get();
    e->Post([e, positionUs] { e->DoSeek(positionUs); });
}

void PlayerCoreImpl::NextFrame()
{
    Engine* e = m_engine.get();
    e->Post([e] { e->DoNextFrame(); });
}

void PlayerCoreImpl::PreviousFrame()
{
    Engine* e = m_engine.get();
    e->Post([e] { e->DoPreviousFrame(); });
}

void PlayerCoreImpl::Refresh()
{
    Engine* e = m_engine.get();
    e->Post([e] { e->DoRefresh(); });
}

PlayerCoreImpl::Statuses PlayerCoreImpl::GetStatus() const
{
    return Statuses(m_engine->m_status.load());
}

int64_t PlayerCoreImpl::GetPosition() const
{
    // Reflects what the engine thread has done so far; a Seek just posted may not show yet.
    return m_engine->m_position.load();
}

PlayerCoreImpl::Statistics PlayerCoreImpl::GetStatistics() const
{
    // The values are loaded one by one while the engine runs on, so together they are not an exact
    // snapshot.
    Statistics s;
    s.framesShown = m_engine->m_shown.load();
    s.framesDropped = m_engine->m_dropped.load();
    s.framesDecoded = m_engine->m_decoded.load();
    s.decodeSeconds = m_engine->m_decodeUs.load() / 1e6;
    s.wakeups = m_engine->m_wakeups.load();
    s.sleeping = m_engine->m_sleeping.load();
    return s;
}

void PlayerCoreImpl::WaitForIdle()
{
    m_engine->WaitForIdle();
}

} // namespace Velmora::Player
