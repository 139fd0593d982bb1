#pragma once
// Runs one stream of a file through an effect description without encoding anything: the
// frames come out in a fixed format and are summarised (checksums, timestamps, levels).
// Used to check what an effect does and to measure audio before normalising.

#include "MediaEngine/EffectGraph.h"
#include "MediaEngine/FileIdentity.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Media {

struct RenderedVideo
{
    int width = 0;
    int height = 0;
    std::vector<std::string> frameMd5; // per frame: MD5 (hex) of the tightly packed planes
    std::vector<int64_t> framePts;     // per frame, µs
    int64_t durationUs = 0;            // last pts + one frame, from the sink frame rate or
                                       // the last frame gap
};

struct RenderedAudio
{
    int sampleRate = 0;
    int channels = 0;
    int64_t samples = 0; // per channel
    std::string md5;     // of all samples, interleaved signed 16-bit
    double rmsDb = -120; // over all samples, dBFS
    double peakDb = -120;
    int64_t firstPts = 0; // µs
};

// Both read the file `expected` names at `path` (InputFile::Open).

// `pixelFormat` e.g. "rgb24". Throws MediaError.
RenderedVideo RenderVideoEffects(const std::string& path, const ExpectedInput& expected,
                                 const CompiledEffects& effects, const std::string& pixelFormat = "rgb24");

// Output as interleaved signed 16-bit; `sampleRate` 0 keeps the source rate.
RenderedAudio RenderAudioEffects(const std::string& path, const ExpectedInput& expected,
                                 const std::string& description, int sampleRate = 0);

} // namespace Velmora::Media
