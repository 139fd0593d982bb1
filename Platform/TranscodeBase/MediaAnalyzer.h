#pragma once
// What the model learns about one input: probe facts, a preview frame and the low-volume mark.
// The default analyzer runs MediaEngine's probe and preview on the calling (worker) thread.

#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/PreviewPicture.h"

#include <QImage>

#include "MediaEngine/FileIdentity.h"
#include "MediaEngine/InputFile.h"
#include "MediaEngine/JobControl.h"

#include <atomic>
#include <string>

namespace Velmora {

struct MediaAnalysis
{
    bool ok = false;
    DataItemStatus failStatus = DIS_CANNOT_OPEN; // 5, 6 or 7 when !ok
    Proc::ProcessingError error;                 // when !ok
    MediaDescription media;
    PreviewPicture preview; // made on the probing worker; null when none
    bool lowVolume = false;
    // The file analysed (read through the descriptor that took it), for a conversion to read
    // that file or nothing; unset for a DVD folder and a file that could not be opened.
    Media::ExpectedInput input;
};

// Preview frames fit in this box, of about the shape of the box rows show them in (112 x 64): a
// lying picture up to 2.5:1 and a standing one keep at least the pixels a row shows, and none is
// kept much taller than shown (a long list keeps one picture per item).
constexpr int kPreviewWidth = 160;
constexpr int kPreviewHeight = 90;

struct AnalysisOptions
{
    // Measure the audio for the low-volume mark (the user's "Detect low volume in files"
    // preference). Off, the mark stays false and no audio is decoded: opening many files at
    // once is faster.
    bool detectLowVolume = true;
};

// Probes `utf8Path` (a DVD VIDEO_TS folder when `dvd`), a file added to the list and analysed
// for the first time: opened unchecked (InputFile::OpenUnchecked; the folder's VOBs too), and
// every step reads that descriptor, whose identity the result keeps. Never throws: failures
// come back as !ok with a status and a processing error.
MediaAnalysis AnalyzeMedia(const std::string& utf8Path, bool dvd, Media::JobControl& control,
                           const AnalysisOptions& options = {});

// The same for a file the caller opened (InputFile): every step reads that descriptor, and the
// result's identity is the descriptor's.
MediaAnalysis AnalyzeFile(const Media::InputFilePtr& file, Media::JobControl& control,
                          const AnalysisOptions& options = {});

// Low-volume test on uncompressed PCM WAV files (16/24/32-bit integer, 32-bit float): reads at
// most `maxSeconds` and reports whether the peak stays below -30 dBFS and the RMS below
// -45 dBFS. Other files: false (not measured).
bool IsQuietWavFile(const Media::InputFile& file, double maxSeconds = 10.0);

// Low-volume test on any audio FFmpeg decodes, of the file `expected` names at `utf8Path`: the
// first `maxSeconds` of the main audio stream are measured by MediaEngine; quiet = peak below
// -30 dBFS and RMS below -45 dBFS. Files that cannot be measured: false. Throws MediaError
// (Stopped) only when `control` is stopped.
bool IsQuietAudio(const std::string& utf8Path, const Media::ExpectedInput& expected,
                  Media::JobControl* control = nullptr, double maxSeconds = 10.0);

// Peak and RMS (linear, 0..1) of the first `maxSeconds` of a PCM WAV file; false when the file
// is not a PCM WAV we can read.
bool MeasureWavLevels(const Media::InputFile& file, double maxSeconds, double& peak, double& rms);

} // namespace Velmora
