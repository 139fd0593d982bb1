#pragma once
// One file opened once and read for everything a list of inputs learns of it: its description,
// a preview picture and the loudness of its audio. Opening and analysing a file costs more than
// any of the steps after it, so the steps share the open input. Free of FFmpeg headers.
//
// A step after one that read packets goes back to the start of the file first (a file that
// cannot go back is opened afresh). A plain MP4 or MOV file (H.264, AAC) is described from the
// first frame of each stream, its preview reuses the video decoder and its loudness check the
// audio decoder (see FirstFrames.h); any other file from FFmpeg's stream analysis. Threads: one thread at a time. Errors: each step
// throws MediaError as Probe, PreviewFrame and MeasureAudioLevels do.

#include "MediaEngine/AudioLevel.h"
#include "MediaEngine/PreviewFrame.h"
#include "MediaEngine/Probe.h"

#include <memory>
#include <string>

namespace Velmora::Media {

struct FirstFrames;

class AnalysisInput
{
public:
    // Reads `file` (opened by the caller through InputFile) as Probe does; every step reads
    // that descriptor.
    explicit AnalysisInput(InputFilePtr file, JobControl* control = nullptr, ProbeOptions options = {});
    ~AnalysisInput();

    AnalysisInput(const AnalysisInput&) = delete;
    AnalysisInput& operator=(const AnalysisInput&) = delete;

    // What Probe tells of the file.
    MediaInfo Describe() const;
    // What PreviewFrame makes of the file.
    QImage Preview(QSize box, PreviewOptions options = {});
    // What MeasureAudioLevels measures of the file's main audio stream.
    AudioLevels Levels(double maxSeconds = 10.0, double stopAtPeakDb = kMeasureAll);

    // Whether the description came from the streams' first frames (not FFmpeg's analysis).
    bool ReadFromFirstFrames() const { return m_fromFirstFrames; }

private:
    void Restart();

    InputFilePtr m_file;
    JobControl* m_control;
    ProbeOptions m_options;
    std::unique_ptr<MediaInput> m_input;
    std::unique_ptr<FirstFrames> m_first; // decoders left by describing a plain file
    bool m_read = false;
    bool m_fromFirstFrames = false;
};

} // namespace Velmora::Media
