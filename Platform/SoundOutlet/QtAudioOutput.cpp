// The real device: QAudioOutput in push mode on a thread of its own (an event loop on a
// WorkThread). The engine's samples wait
// in a ring buffer that a 10 ms timer moves into the device as it has room.

#include "SoundOutlet/AudioOutputDevice.h"

#include "BaseFacets/EventLoopThread.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QIODevice>
#include <QTimer>

#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>

namespace Velmora::Player {

AudioOutputDevicePtr CreateNullAudioOutputDevice(double speed, AudioFormat format);

namespace {

using Clock = std::chrono::steady_clock;

// Lives on the audio thread; owns the QAudioOutput.
class AudioPump : public QObject
{
public:
    // Only stores the settings. The Qt audio objects are made in Open, which has to run on the
    // audio thread.
    AudioPump(const QAudioDeviceInfo& info, const QAudioFormat& format)
        : m_info(info)
        , m_format(format)
    {
    }

    // Audio thread.
    void Open()
    {
        m_audio = new QAudioOutput(m_info, m_format, this);
        // Room for 100 ms, 19200 bytes at 48000 Hz stereo 16-bit, which spans several timer ticks.
        // It is set before start(), as Qt ignores a later change.
        m_audio->setBufferSize(m_format.bytesForDuration(100000));
        m_timer = new QTimer(this);
        // The timer also runs while paused; Pump then moves no samples and just refreshes the
        // clock stamp.
        m_timer->setInterval(10);
        connect(m_timer, &QTimer::timeout, this, [this] { Pump(); });
        m_timer->start();
        m_audio->setVolume(m_volume);
    }
    void Close()
    {
        if (m_audio)
            m_audio->stop();
        delete m_audio;
        m_audio = nullptr;
    }
    void DoPlay()
    {
        // A null m_io means the device is not started: start() opens it and returns the QIODevice
        // that Pump writes to. After a pause m_io is still set and resume() is enough.
        if (!m_io) {
            m_io = m_audio->start();
            m_base = 0;
        } else {
            m_audio->resume();
        }
        m_playing = true;
        // Feeds the device right away instead of leaving it empty until the next tick.
        Pump();
    }
    void DoPause()
    {
        if (m_io)
            m_audio->suspend();
        m_playing = false;
        // Stamped after m_playing is cleared, so Played stops adding elapsed time and the clock
        // holds still.
        Stamp();
    }
    void DoFlush()
    {
        m_audio->stop();
        // Makes the next DoPlay call start() again, from where Qt counts processed time anew.
        m_io = nullptr;
        m_playing = false;
        // The ring is shared with Write on other threads, so it is cleared under the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ring.clear();
        m_toDevice = 0;
        m_processed.store(0);
        m_stampPlaying.store(false);
    }
    void SetVolume(qreal v)
    {
        // Kept so that Open can give the volume to the device it creates.
        m_volume = v;
        if (m_audio)
            m_audio->setVolume(v);
    }

    // Any thread.
    size_t Write(const int16_t* samples, size_t frames, size_t capacityFrames, int channels)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const size_t queued = m_ring.size() / size_t(channels);
        // Takes what fits and never blocks: with 9000 frames queued and a capacity of 9600, a
        // write of 1000 takes 600. Whole frames are stored, so the ring never begins or ends
        // inside one.
        const size_t take = queued >= capacityFrames ? 0 : std::min(frames, capacityFrames - queued);
        m_ring.insert(m_ring.end(), samples, samples + take * size_t(channels));
        return take;
    }
    size_t RingFrames(int channels) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ring.size() / size_t(channels);
    }
    int64_t DeviceFrames() const { return m_toDeviceAtomic.load(); }
    // Estimates the position from the last stamp, so callers on other threads need not touch the
    // QAudioOutput. At 48000 Hz, a stamp of 500000 us that is 10 ms old gives 510000 us, or 24480
    // frames, unless the count of frames given to the device is lower.
    int64_t Played(int rate) const
    {
        int64_t us = m_processed.load();
        if (m_stampPlaying.load()) {
            const auto since = Clock::now() - Clock::time_point(Clock::duration(m_stampAt.load()));
            us += std::chrono::duration_cast<std::chrono::microseconds>(since).count();
        }
        const int64_t frames = us * rate / 1000000;
        return std::min(frames, m_toDeviceAtomic.load());
    }

private:
    // Audio thread only, because it asks the QAudioOutput. Between stamps Played fills in the time
    // itself, which keeps the clock smoother than the timer's 10 ms steps.
    void Stamp()
    {
        if (!m_audio)
            return;
        m_processed.store(m_audio->processedUSecs());
        m_stampAt.store(Clock::now().time_since_epoch().count());
        // Time is extrapolated only while the device is active; when it runs dry its state becomes
        // idle and the clock must not run on.
        m_stampPlaying.store(m_playing && m_audio->state() == QAudio::ActiveState);
    }
    void Pump()
    {
        if (m_io && m_playing) {
            const int frameBytes = m_format.bytesPerFrame();
            // Rounded down to whole frames, so channels cannot slip: with 4-byte frames, 1027 free
            // bytes become 1024, which is 512 values or 256 frames.
            int free = m_audio->bytesFree() / frameBytes * frameBytes;
            QByteArray chunk;
            {
                // The lock covers just the copy out of the ring. The device write comes after it,
                // so a writing thread does not wait for the device.
                std::lock_guard<std::mutex> lock(m_mutex);
                const size_t values = std::min(m_ring.size(), size_t(free) / sizeof(int16_t));
                chunk.resize(int(values * sizeof(int16_t)));
                std::copy(m_ring.begin(), m_ring.begin() + long(values),
                          reinterpret_cast<int16_t*>(chunk.data()));
                m_ring.erase(m_ring.begin(), m_ring.begin() + long(values));
            }
            if (!chunk.isEmpty()) {
                m_io->write(chunk);
                m_toDevice += chunk.size() / frameBytes;
                m_toDeviceAtomic.store(m_toDevice);
            }
        }
        Stamp();
    }

    QAudioDeviceInfo m_info;
    QAudioFormat m_format;
    QAudioOutput* m_audio = nullptr;
    QIODevice* m_io = nullptr;
    QTimer* m_timer = nullptr;
    qreal m_volume = 1.0;
    bool m_playing = false;
    int64_t m_base = 0;
    int64_t m_toDevice = 0;
    // Readable from other threads, while m_toDevice belongs to the audio thread.
    std::atomic<int64_t> m_toDeviceAtomic{0};
    std::atomic<int64_t> m_processed{0};
    std::atomic<Clock::rep> m_stampAt{0};
    std::atomic<bool> m_stampPlaying{false};
    mutable std::mutex m_mutex;
    // Single sample values, not frames, hence the divisions by the channel count.
    std::deque<int16_t> m_ring;
};

// Passes calls from any thread to the pump. Play, Pause and Flush run on the audio thread; Write
// and the queries go straight to the pump's lock and atomics.
class QtAudioOutput final : public RefCounted<IAudioOutput>
{
public:
    QtAudioOutput(const QAudioDeviceInfo& info, const QAudioFormat& qf, AudioFormat format)
        : m_format(format)
        , m_thread("rs-audio-out")
    {
        // Made on the audio thread, so its device, timer and notifications live there.
        m_thread.Call([this, info, qf] {
            // The other methods use m_pump without a null check, so it has to exist before the
            // constructor ends.
            m_pump = new AudioPump(info, qf);
            m_pump->Open();
        });
    }
    ~QtAudioOutput() override
    {
        // Pump, timer and device are taken down on the thread they live on, and only then is that
        // thread stopped.
        m_thread.Call([this] {
            m_pump->Close();
            delete m_pump;
        });
        m_thread.Stop();
    }

    AudioFormat GetFormat() const override { return m_format; }
    size_t Write(const int16_t* samples, size_t frames) override
    {
        return m_pump->Write(samples, frames, Capacity(), m_format.channels);
    }
    size_t FreeFrames() const override
    {
        // Read once, so that the test and the subtraction see the same value even if the pump
        // drains the ring in between.
        const size_t ring = m_pump->RingFrames(m_format.channels);
        return ring >= Capacity() ? 0 : Capacity() - ring;
    }
    size_t QueuedFrames() const override
    {
        const int64_t onDevice = m_pump->DeviceFrames() - m_pump->Played(m_format.sampleRate);
        return m_pump->RingFrames(m_format.channels) + size_t(std::max<int64_t>(0, onDevice));
    }
    void Play() override
    {
        Call([this] { m_pump->DoPlay(); });
    }
    void Pause() override
    {
        Call([this] { m_pump->DoPause(); });
    }
    void Flush() override
    {
        Call([this] { m_pump->DoFlush(); });
    }
    int64_t PlayedFrames() const override { return m_pump->Played(m_format.sampleRate); }
    void SetVolume(int volume)
    {
        // Loudness is heard roughly logarithmically, so the slider value is converted to the
        // linear factor Qt expects: 50 becomes about 0.15, while 0 and 100 stay 0 and 1.
        const qreal v = QAudio::convertVolume(std::clamp(volume, 0, 100) / 100.0,
                                              QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale);
        // Posted, not waited for: the caller (the GUI) never waits on the audio thread. Posts
        // run in order, before the close that the destructor queues after them.
        AudioPump* pump = m_pump;
        m_thread.Post([pump, v] { pump->SetVolume(v); });
    }

private:
    // A fifth of a second, 9600 frames at 48000 Hz, on top of what the device buffers itself.
    size_t Capacity() const { return size_t(m_format.sampleRate / 5); }
    void Call(const std::function<void()>& f) { m_thread.Call(f); }

    AudioFormat m_format;
    Core::EventLoopThread m_thread;
    AudioPump* m_pump = nullptr; // lives on m_thread
};

// Remembers the volume as it was set, 0 to 100, so GetVolume returns that and not the converted
// factor. Its reference keeps the output and its audio thread alive as long as someone holds the
// volume control.
class QtVolumeOutput final : public RefCounted<IVolumeOutput>
{
public:
    explicit QtVolumeOutput(boost::intrusive_ptr<QtAudioOutput> output)
        : m_output(std::move(output))
    {
    }
    void SetVolume(int volume) override
    {
        m_volume = std::clamp(volume, 0, 100);
        m_output->SetVolume(m_volume);
    }
    int GetVolume() const override { return m_volume; }

private:
    boost::intrusive_ptr<QtAudioOutput> m_output;
    // Starts at 100 to match the pump's initial factor of 1.0.
    std::atomic<int> m_volume{100};
};

class QtAudioOutputDevice final : public RefCounted<IAudioOutputDevice>
{
public:
    explicit QtAudioOutputDevice(boost::intrusive_ptr<QtAudioOutput> output)
        : m_output(output)
        , m_volume(new QtVolumeOutput(output))
    {
    }
    boost::intrusive_ptr<IAudioOutput> GetAudioOutput() const override { return m_output; }
    boost::intrusive_ptr<IVolumeOutput> GetVolumeOutput() const override { return m_volume; }
    bool IsRealDevice() const override { return true; }

private:
    boost::intrusive_ptr<QtAudioOutput> m_output;
    boost::intrusive_ptr<IVolumeOutput> m_volume;
};

} // namespace

// Each case without a usable device ends in the null sink, so callers get a working clock either
// way.
AudioOutputDevicePtr CreateAudioOutputDevice()
{
    if (qgetenv("REELSMITH_AUDIO") == "null")
        return CreateNullAudioOutputDevice();
    const QAudioDeviceInfo info = QAudioDeviceInfo::defaultOutputDevice();
    if (info.isNull()) {
        LOG(INFO) << "No audio output device: sound is not played";
        return CreateNullAudioOutputDevice();
    }
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleSize(16);
    format.setCodec("audio/pcm");
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    if (!info.isFormatSupported(format)) {
        // The device's nearest format may differ in rate and may be mono, but the samples have to
        // stay signed 16-bit, since the ring holds int16_t values.
        const QAudioFormat near = info.nearestFormat(format);
        if (near.sampleSize() != 16 || near.sampleType() != QAudioFormat::SignedInt || near.channelCount() < 1
            || near.channelCount() > 2) {
            LOG(WARNING) << "The audio device " << info.deviceName().toStdString()
                         << " takes no 16-bit sound: sound is not played";
            return CreateNullAudioOutputDevice();
        }
        format = near;
    }
    // Reports the format really opened. A device that takes only 44100 Hz mono gives {44100, 1},
    // and the writer has to supply samples in that form as read from GetFormat.
    AudioFormat ours{format.sampleRate(), format.channelCount()};
    boost::intrusive_ptr<QtAudioOutput> output(new QtAudioOutput(info, format, ours));
    return AudioOutputDevicePtr(new QtAudioOutputDevice(output));
}

} // namespace Velmora::Player
