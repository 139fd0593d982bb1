#pragma once
// One decoding thread of the engine: reads a stream with MediaEngine's PlaybackReader into a
// bounded queue. The engine seeks it (the queue is emptied and refilled from the new place) and
// takes frames from the front. A video seek past the last picture gives the last picture, so
// the end of a clip shows its last frame.

#include "BaseFacets/WorkPool.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/PlaybackReader.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Velmora::Player {

class DecodeWorker
{
public:
    struct Limits
    {
        size_t frames = 8;       // frames kept ahead
        size_t bytes = 64 << 20; // and their size
    };

    // `wake` is called (on the decoding thread, with no lock held) whenever a frame is added or
    // the stream ends.
    DecodeWorker(std::shared_ptr<const Media::PlaybackStream> stream, int sampleRate, int channels,
                 int threads, Limits limits, std::function<void()> wake);
    // Stops at once: a read, seek or open that blocks is interrupted, the thread is joined.
    ~DecodeWorker();

    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    void Seek(int64_t us);
    // Interrupts what the thread is reading and lets it end; the destructor joins it (any thread).
    void RequestStop();

    // The front frame of the current seek, if one is ready.
    bool Front(Media::PlaybackFrame*& frame);
    // The frame after the front one, if ready.
    bool Second(Media::PlaybackFrame*& frame);
    void Pop();
    // The current seek's frames are all out and taken (or the stream could not be opened).
    bool Ended() const;
    bool Failed() const;
    // Why the stream could not be opened, when its file could not be (a stream the file lacks,
    // or one no decoder reads, plays as absent and is not told).
    enum class FileFailure {
        None,
        CannotOpen, // missing, unreadable, not a regular file
        Replaced,   // not the file it must be (MediaEngine's kInputNotAsTaken)
    };
    FileFailure GetFileFailure() const;
    bool Empty() const;
    int64_t FrameDurationUs() const { return m_frameUs.load(); }

    int64_t FramesDecoded() const { return m_decoded.load(); }
    double DecodeSeconds() const { return m_decodeNs.load() / 1e9; }

private:
    void Run();
    size_t Bytes(const Media::PlaybackFrame& f) const;

    const std::shared_ptr<const Media::PlaybackStream> m_stream;
    const int m_sampleRate;
    const int m_channels;
    const int m_threads;
    const Limits m_limits;
    const std::function<void()> m_wake;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Media::PlaybackFrame> m_queue;
    size_t m_queuedBytes = 0;
    bool m_stop = false;
    Media::JobControl m_control;
    bool m_seekPending = false;
    int64_t m_seekTarget = 0;
    uint64_t m_generation = 0;
    bool m_ended = false;
    bool m_failed = false;
    FileFailure m_fileFailure = FileFailure::None;
    std::atomic<int64_t> m_frameUs{40000};
    std::atomic<int64_t> m_decoded{0};
    std::atomic<int64_t> m_decodeNs{0};
    Core::WorkThread m_thread;
};

} // namespace Velmora::Player
