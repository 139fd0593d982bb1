// The null sink: a sample clock without a device.

#include "SoundOutlet/AudioOutputDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

namespace Velmora::Player {

namespace {

// Plays nothing but keeps time. The position is m_played frames at the moment m_since, plus the
// time gone by while playing. The methods ending in Locked expect m_mutex to be held; they must
// not lock it again, as it is not recursive.
class NullAudioOutput final : public RefCounted<IAudioOutput>
{
public:
    NullAudioOutput(double speed, AudioFormat format)
        : m_speed(speed > 0 ? speed : 1.0)
        , m_format(format)
    {
    }

    AudioFormat GetFormat() const override { return m_format; }

    size_t Write(const int16_t*, size_t frames) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // FreeLocked has to run before m_written grows: it brings the clock up to date, so time
        // spent with nothing to play is not charged to the new frames.
        const size_t take = std::min(frames, FreeLocked());
        m_written += int64_t(take);
        return take;
    }
    size_t FreeFrames() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return FreeLocked();
    }
    size_t QueuedFrames() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return size_t(m_written - PlayedLocked());
    }
    void Play() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second Play must not reset m_since, or the time since the first one would be lost.
        if (m_playing)
            return;
        m_playing = true;
        m_since = Clock::now();
    }
    void Pause() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_playing)
            return;
        // The position is saved while m_playing is still true, since PlayedLocked returns the
        // stored m_played once it is false.
        m_played = PlayedLocked();
        m_playing = false;
    }
    void Flush() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_since can keep its old value, because it is not read until Play sets it again.
        m_playing = false;
        m_played = 0;
        m_written = 0;
    }
    int64_t PlayedFrames() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return PlayedLocked();
    }

private:
    using Clock = std::chrono::steady_clock;

    // A quarter second of buffer, like a device.
    size_t Capacity() const { return size_t(m_format.sampleRate / 4); }
    size_t FreeLocked() const
    {
        const int64_t queued = m_written - PlayedLocked();
        return size_t(std::max<int64_t>(0, int64_t(Capacity()) - queued));
    }
    int64_t PlayedLocked() const
    {
        if (!m_playing)
            return m_played;
        const double seconds = std::chrono::duration<double>(Clock::now() - m_since).count();
        // The clock runs dry when nothing more was written; it then waits for new samples
        // from where it stopped.
        const int64_t advanced = int64_t(seconds * m_speed * m_format.sampleRate);
        const int64_t played = std::min(m_written, m_played + advanced);
        if (played == m_written && m_played + advanced > m_written) {
            m_played = m_written;
            m_since = Clock::now();
        }
        return played;
    }

    const double m_speed;
    const AudioFormat m_format;
    mutable std::mutex m_mutex;
    bool m_playing = false;
    // Mutable, with m_since, because a const query moves the base forward when the clock runs dry.
    mutable int64_t m_played = 0; // at m_since
    mutable Clock::time_point m_since;
    int64_t m_written = 0;
};

class NullVolumeOutput final : public RefCounted<IVolumeOutput>
{
public:
    void SetVolume(int volume) override { m_volume = std::clamp(volume, 0, 100); }
    int GetVolume() const override { return m_volume; }

private:
    // Atomic, so volume calls need no lock; the value is kept just to be read back.
    std::atomic<int> m_volume{100};
};

// Output and volume are made once and handed out again on each call, so all callers share one
// clock.
class NullAudioOutputDevice final : public RefCounted<IAudioOutputDevice>
{
public:
    NullAudioOutputDevice(double speed, AudioFormat format)
        : m_output(new NullAudioOutput(speed, format))
        , m_volume(new NullVolumeOutput)
    {
    }
    boost::intrusive_ptr<IAudioOutput> GetAudioOutput() const override { return m_output; }
    boost::intrusive_ptr<IVolumeOutput> GetVolumeOutput() const override { return m_volume; }
    bool IsRealDevice() const override { return false; }

private:
    boost::intrusive_ptr<IAudioOutput> m_output;
    boost::intrusive_ptr<IVolumeOutput> m_volume;
};

} // namespace

AudioOutputDevicePtr CreateNullAudioOutputDevice(double speed, AudioFormat format)
{
    return AudioOutputDevicePtr(new NullAudioOutputDevice(speed, format));
}

} // namespace Velmora::Player
