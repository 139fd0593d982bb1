#pragma once
// Where the player's sound goes: the default audio device through Qt Multimedia (QAudioOutput in
// push mode), or a null sink that plays nothing and keeps a sample clock, used when no device
// exists (tests, CI, a machine without sound).
//
// Usage:
//     auto device = Velmora::Player::CreateAudioOutputDevice();
//     core->SetAudioOutput(device->GetAudioOutput());      // the engine writes samples
//     device->GetVolumeOutput()->SetVolume(muted ? 0 : volume);   // 0..100
//
// The engine is the only writer. The output's clock (PlayedFrames) is the player's master clock:
// it counts the sample frames actually played since the last Flush.
//
// Threads: every operation may be called from any thread; an output serialises them itself.

#include "BaseFacets/RefCount.h"

#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <cstdint>

namespace Velmora::Player {

// Interleaved signed 16-bit samples.
struct AudioFormat
{
    int sampleRate = 48000;
    int channels = 2;
};

class IAudioOutput : public virtual IRefCountable
{
public:
    virtual AudioFormat GetFormat() const = 0;
    // Takes up to `frames` sample frames (each `channels` values) without blocking; returns how
    // many it took (less when its buffer is full).
    virtual size_t Write(const int16_t* samples, size_t frames) = 0;
    // Sample frames Write would take now.
    virtual size_t FreeFrames() const = 0;
    // Frames written but not yet played.
    virtual size_t QueuedFrames() const = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Drops what is queued and restarts the clock at 0 (paused).
    virtual void Flush() = 0;
    // The clock: frames played since the last Flush.
    virtual int64_t PlayedFrames() const = 0;

protected:
    ~IAudioOutput() override = default;
};

class IVolumeOutput : public virtual IRefCountable
{
public:
    virtual void SetVolume(int volume) = 0; // 0 (silent) .. 100
    virtual int GetVolume() const = 0;

protected:
    ~IVolumeOutput() override = default;
};

class IAudioOutputDevice : public virtual IRefCountable
{
public:
    virtual boost::intrusive_ptr<IAudioOutput> GetAudioOutput() const = 0;
    virtual boost::intrusive_ptr<IVolumeOutput> GetVolumeOutput() const = 0;
    // False for the null sink.
    virtual bool IsRealDevice() const = 0;

protected:
    ~IAudioOutputDevice() override = default;
};

using AudioOutputDevicePtr = boost::intrusive_ptr<IAudioOutputDevice>;

// The default output device; the null sink when there is none or it cannot take the format.
// The environment variable REELSMITH_AUDIO=null forces the null sink.
AudioOutputDevicePtr CreateAudioOutputDevice();

// A sink that plays nothing: its clock advances with the wall clock times `speed` while
// playing, never past what was written (like a device that runs dry).
AudioOutputDevicePtr CreateNullAudioOutputDevice(double speed = 1.0, AudioFormat format = {});

} // namespace Velmora::Player
