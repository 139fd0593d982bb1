#pragma once
// The playback engine: plays one video stream and one audio stream of a view (see
// TranscodeBase/ViewStreams.h) into a video renderer and an audio output, with the audio clock
// as master (the system clock when there is no sound).
//
// Usage:
//     boost::intrusive_ptr<PlayerCoreImpl> core(new PlayerCoreImpl);
//     core->GetEventSender()->RegisterObserver(this);     // HandlePosChange, HandleStatusChange
//     core->SetAudioOutput(device->GetAudioOutput());
//     core->SetVideoRenderer(renderer);
//     core->SetStreams(view.video, view.audio.front());   // confirmed by statuses 4 then 5
//     core->Seek(0);                                      // shows the frame there, reports it
//     core->Start();                                      // 3 then 2; at the end 6
//     core->Pause();                                      // 1 then 0
//
// Statuses (HandleStatusChange): 0 stopped (paused), 1 being stopped, 2 started, 3 being
// started, 4 video stream set, 5 audio stream set, 6 stopped at the end of the streams.
// Every SetStreams call is confirmed by 4 and 5, also when both streams are empty or cannot
// be opened (a stream that cannot be read is logged and plays as absent). A stream whose file
// cannot be opened (missing, unreadable, or not the file it must be) is told once more, to
// HandleStreamFailed, and the picture shown is cleared.
// Positions (HandlePosChange, µs on the view's timeline) arrive while playing and once after
// each seek or frame step.
//
// Threads: every command may be called from any thread, also from inside an observer callback:
// commands are queued and run in order on the engine's thread, which also delivers the
// callbacks, without holding any lock of the engine. Decoding runs on one thread per stream.
// Unregistering an observer waits for a callback that is being delivered to it.

#include "MediaEngine/PlaybackReader.h"
#include "PlayoutMotor/VideoRenderer.h"
#include "SoundOutlet/AudioOutputDevice.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <memory>

namespace Velmora::Player {

using StreamPtr = std::shared_ptr<const Media::PlaybackStream>;

class IPlayerControl
{
public:
    enum Statuses {
        psPlaybackStopped = 0,
        psPlaybackBeingStopped = 1,
        psPlaybackStarted = 2,
        psPlaybackBeingStarted = 3,
        psStreamVideoHasBeenSet = 4,
        psStreamAudioHasBeenSet = 5,
        psPlaybackStoppedOnEOS = 6,
    };

protected:
    ~IPlayerControl() = default;
};

class IPlayerEventObserver
{
public:
    virtual void HandlePosChange(long long position) = 0;
    virtual void HandleStatusChange(IPlayerControl::Statuses status) = 0;
    // `stream` (one of those given to SetStreams) could not be read because its file could not
    // be opened; `replaced`: the file at its path is not the one it must be. At most once per
    // SetStreams.
    virtual void HandleStreamFailed(const StreamPtr& /*stream*/, bool /*replaced*/) {}

protected:
    ~IPlayerEventObserver() = default;
};

class IPlayerEventSender
{
public:
    virtual void RegisterObserver(IPlayerEventObserver* observer) = 0;
    virtual void UnregisterObserver(IPlayerEventObserver* observer) = 0;

protected:
    ~IPlayerEventSender() = default;
};

class PlayerCoreImpl final : public RefCounted<IRefCountable>, public IPlayerControl
{
public:
    struct Options
    {
        int decoderThreads = 0;   // per decoder; 0 = as many as the machine has
        int videoQueueFrames = 8; // decoded pictures kept ahead (also bounded to 64 MB)
    };

    struct Statistics
    {
        int64_t framesShown = 0;
        int64_t framesDropped = 0; // decoded in time but too late to show
        int64_t framesDecoded = 0; // pictures out of the video reader
        double decodeSeconds = 0;  // wall time the video reader spent making them
        int64_t wakeups = 0;       // times the engine's thread woke up (it sleeps while paused)
        bool sleeping = false;     // the engine's thread waits with no time set, until woken
    };

    PlayerCoreImpl();
    explicit PlayerCoreImpl(Options options);

    IPlayerEventSender* GetEventSender();

    void SetAudioOutput(boost::intrusive_ptr<IAudioOutput> output);
    void SetVideoRenderer(VideoRendererPtr renderer);

    // Replaces both streams (either may be empty); playback pauses, the position becomes 0.
    void SetStreams(StreamPtr video, StreamPtr audio);
    // Plays one file as it is (its main video and audio streams); empty drops the streams.
    // Not confirmed by statuses.
    void SetSource(StreamPtr stream);

    void Start();
    void Pause();
    void Seek(int64_t positionUs);
    // Frame steps: the next picture, or the one before the shown one; pause first.
    void NextFrame();
    void PreviousFrame();
    // Draws the shown picture again.
    void Refresh();

    // Last status reported and the current position (any thread).
    Statuses GetStatus() const;
    int64_t GetPosition() const;
    Statistics GetStatistics() const;

    // Waits until every command queued so far has run (not from an observer callback).
    void WaitForIdle();

private:
    ~PlayerCoreImpl() override;
    class Engine;
    std::unique_ptr<Engine> m_engine;
};

using PlayerCorePtr = boost::intrusive_ptr<PlayerCoreImpl>;

} // namespace Velmora::Player
