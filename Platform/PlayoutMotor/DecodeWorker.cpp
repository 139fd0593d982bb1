/*
 * Decodes one stream on its own thread into a queue that a consumer empties from another thread.
 * Run opens the reader and then loops: it serves a pending seek first, waits while the queue is
 * full or the stream has ended, and otherwise decodes a frame with the mutex released and queues
 * it. Seek and Pop change the shared state under m_mutex and notify m_cv, while Front and Second
 * lend pointers into the queue. m_generation ties the frame being decoded to the seek it was
 * started under, so a frame from an older place is thrown away.
 */
#include "PlayoutMotor/DecodeWorker.h"

#include "MediaEngine/MediaError.h"

#include <glog/logging.h>

namespace Velmora::Player {

DecodeWorker::DecodeWorker(std::shared_ptr<const Media::PlaybackStream> stream, int sampleRate, int channels,
                           int threads, Limits limits, std::function<void()> wake)
    : m_stream(std::move(stream))
    , m_sampleRate(sampleRate)
    , m_channels(channels)
    , m_threads(threads)
    , m_limits(limits)
    , m_wake(std::move(wake))
{
    // Started in the body, once the members that Run reads have been set up.
    m_thread = Core::WorkThread("rs-decode", [this] { Run(); });
}

DecodeWorker::~DecodeWorker()
{
    RequestStop();
    m_thread.Join();
}

void DecodeWorker::RequestStop()
{
    m_control.Stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that Run cannot test the flag, miss the change and then sleep
        // through the notify.
        m_stop = true;
    }
    m_cv.notify_all();
}

size_t DecodeWorker::Bytes(const Media::PlaybackFrame& f) const
{
    // Must give the same size when a frame is queued and when it is popped, or m_queuedBytes
    // drifts.
    return f.picture.isNull() ? f.samples.size() * sizeof(int16_t) : size_t(f.picture.sizeInBytes());
}

void DecodeWorker::Seek(int64_t us)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seekPending = true;
        // A newer target overwrites one that Run has not picked up yet.
        m_seekTarget = us;
        ++m_generation;
        m_queue.clear();
        m_queuedBytes = 0;
        m_ended = false;
    }
    m_cv.notify_all();
}

bool DecodeWorker::Front(Media::PlaybackFrame*& frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_seekPending || m_queue.empty())
        return false;
    // The pointer outlives the lock because push_back on a deque leaves references to its elements
    // valid. It ends with the next Pop or Seek, so those must come from the thread that uses the
    // frame.
    frame = &m_queue.front();
    return true;
}

bool DecodeWorker::Second(Media::PlaybackFrame*& frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_seekPending || m_queue.size() < 2)
        return false;
    frame = &m_queue[1];
    return true;
}

void DecodeWorker::Pop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queue.empty())
            return;
        m_queuedBytes -= Bytes(m_queue.front());
        m_queue.pop_front();
    }
    m_cv.notify_all();
}

bool DecodeWorker::Ended() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_seekPending && m_ended && m_queue.empty();
}

bool DecodeWorker::Failed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
}

DecodeWorker::FileFailure DecodeWorker::GetFileFailure() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileFailure;
}

bool DecodeWorker::Empty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seekPending || m_queue.empty();
}

void DecodeWorker::Run()
{
    std::unique_ptr<Media::PlaybackReader> reader;
    try {
        reader = std::make_unique<Media::PlaybackReader>(*m_stream, m_sampleRate, m_channels, m_threads,
                                                         &m_control);
        m_frameUs.store(reader->FrameDurationUs());
    } catch (const std::exception& e) {
        FileFailure failure = FileFailure::None;
        if (!m_control.IsStopped()) {
            LOG(ERROR) << "The player cannot read " << m_stream->path << ": " << e.what();
            const auto* error = dynamic_cast<const Media::MediaError*>(&e);
            if (error && error->Kind() == Media::MediaErrorKind::CannotOpen)
                failure = error->Text().find(Media::kInputNotAsTaken) != std::string::npos
                    ? FileFailure::Replaced
                    : FileFailure::CannotOpen;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failed = true;
            m_ended = true;
            m_fileFailure = failure;
        }
        m_wake();
    }
    const bool video = m_stream->kind == Media::PlaybackStream::Kind::Video;
    int64_t seekedTo = 0;
    bool gotSinceSeek = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (m_failed) {
            // There is no reader to seek, so the request is dropped and m_ended, which Seek
            // cleared, is set again.
            m_seekPending = false;
            m_ended = true;
            m_cv.wait(lock, [this] { return m_stop || m_seekPending; });
            continue;
        }
        if (m_seekPending) {
            const int64_t target = m_seekTarget;
            m_seekPending = false;
            m_ended = false;
            seekedTo = target;
            gotSinceSeek = false;
            lock.unlock();
            try {
                reader->Seek(target);
            } catch (const std::exception& e) {
                LOG(ERROR) << "The player cannot seek in " << m_stream->path << ": " << e.what();
            }
            lock.lock();
            continue;
        }
        // The limits are tested before decoding, and an empty queue is not full: a frame of 100 MB
        // is still queued under a 64 MB limit, then decoding waits until it is popped.
        const bool full =
            !m_queue.empty() && (m_queue.size() >= m_limits.frames || m_queuedBytes >= m_limits.bytes);
        if (m_ended || full) {
            m_cv.wait(lock);
            continue;
        }
        // If this is 4 when decoding starts and a Seek makes it 5 meanwhile, the frame is
        // discarded below and the loop turns to the seek.
        const uint64_t generation = m_generation;
        lock.unlock();
        Media::PlaybackFrame frame;
        bool got = false;
        const auto begin = std::chrono::steady_clock::now();
        bool last = false;
        try {
            got = reader->Next(frame);
            // Tried when the first read after a seek finds nothing. Setting last as well ends the
            // stream right behind this one picture.
            if (!got && !gotSinceSeek && video && seekedTo > 0)
                got = last = reader->LastBefore(seekedTo, frame); // past the end: its last picture
        } catch (const std::exception& e) {
            if (!m_control.IsStopped())
                LOG(ERROR) << "The player stops reading " << m_stream->path << ": " << e.what();
        }
        gotSinceSeek = true;
        const auto spent = std::chrono::steady_clock::now() - begin;
        m_decodeNs += std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count();
        // Counts pictures, not sound, including those a seek then discards.
        if (got && !frame.picture.isNull())
            ++m_decoded;
        lock.lock();
        if (generation != m_generation)
            continue; // a seek came in meanwhile: this frame belongs to the old place
        if (got) {
            m_queuedBytes += Bytes(frame);
            m_queue.push_back(std::move(frame));
            m_ended = last;
        } else {
            m_ended = true;
        }
        lock.unlock();
        m_wake();
        lock.lock();
    }
}

} // namespace Velmora::Player
