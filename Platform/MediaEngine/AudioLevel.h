#pragma once
// Loudness of a file's audio: decodes a bounded stretch from the start of one audio stream and
// measures its peak and RMS over all channels. Any format FFmpeg decodes.
//
// Threads: any thread; opens its own input, or reads one the caller opened. Errors: throws MediaError (CannotOpen, Unsupported
// for a file without audio or without a decoder, Stopped when `control` is stopped).

#include "MediaEngine/FileIdentity.h"

#include <cstdint>
#include <string>

namespace Velmora::Media {

class JobControl;
class MediaInput;

struct AudioLevels
{
    double peak = 0.0;  // largest absolute sample, linear 0..1 (may exceed 1 for float)
    double rms = 0.0;   // root mean square of all samples, linear
    int64_t frames = 0; // sample frames measured (per channel)
    int sampleRate = 0;

    // Decibels relative to full scale; -200 for silence.
    double PeakDb() const;
    double RmsDb() const;
};

// No peak stops a measurement.
inline constexpr double kMeasureAll = 1e9;

// `streamIndex`: container stream index, or -1 for the file's main audio stream. At most
// `maxSeconds` of audio are decoded; fewer once the peak reaches `stopAtPeakDb` (a caller that
// only asks whether the audio stays below a peak learns no more from the rest), the RMS then
// being that of what was measured.
// The file is the one `expected` names at `path` (InputFile::Open).
AudioLevels MeasureAudioLevels(const std::string& path, const ExpectedInput& expected,
                               double maxSeconds = 10.0, int streamIndex = -1, JobControl* control = nullptr,
                               double stopAtPeakDb = kMeasureAll);

// Same on an input the caller opened (its own stop flag applies), read from where it stands: a
// fresh input from its start.
AudioLevels MeasureAudioLevels(MediaInput& input, double maxSeconds = 10.0, int streamIndex = -1,
                               double stopAtPeakDb = kMeasureAll);

} // namespace Velmora::Media
