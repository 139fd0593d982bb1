/*
 * Opens one file and serves its description, preview and loudness from a single input. The
 * constructor leaves either decoders in m_first, with packets already read, or an input analysed
 * by FFmpeg. Preview and Levels call Restart before reading, and m_read tells it whether there is
 * anything to go back over.
 */
#include "MediaEngine/AnalysisInput.h"

#include "MediaEngine/FirstFrames.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/MediaInput.h"

namespace Velmora::Media {

AnalysisInput::AnalysisInput(InputFilePtr file, JobControl* control, ProbeOptions options)
    : m_file(std::move(file))
    , m_control(control)
    , m_options(options)
    , m_input(std::make_unique<MediaInput>(m_file, control, ProbeLimits(options), InputRead::HeaderOnly))
{
    if (CanReadFromFirstFrames(m_input->Context())) {
        try {
            m_first = ReadFirstFrames(*m_input);
        } catch (const MediaError& e) {
            // A stop or a timeout reaches the caller; other media errors leave m_first null and
            // lead to the full analysis below.
            if (e.Kind() == MediaErrorKind::Stopped || e.Kind() == MediaErrorKind::TimedOut)
                throw;
        }
        if (m_first) {
            m_fromFirstFrames = true;
            m_read = true;
            return;
        }
        // Packets were read: FFmpeg's analysis starts from a fresh input.
        m_input = std::make_unique<MediaInput>(m_file, control, ProbeLimits(options));
        return;
    }
    m_input->ReadStreamInfo();
}

AnalysisInput::~AnalysisInput() = default;

MediaInfo AnalysisInput::Describe() const
{
    return DescribeInput(*m_input, m_options);
}

QImage AnalysisInput::Preview(QSize box, PreviewOptions options)
{
    Restart();
    // Set before reading, so that a step that throws halfway still makes the next one restart.
    m_read = true;
    return PreviewFrame(*m_input, box, m_control, options, m_first.get());
}

AudioLevels AnalysisInput::Levels(double maxSeconds, double stopAtPeakDb)
{
    Restart();
    m_read = true;
    return MeasureAudioLevels(*m_input, maxSeconds, -1, stopAtPeakDb, m_first.get());
}

void AnalysisInput::Restart()
{
    if (!m_read)
        return;
    try {
        m_input->Rewind();
        m_read = false;
        return;
    } catch (const MediaError& e) {
        if (e.Kind() == MediaErrorKind::Stopped)
            throw;
    }
    m_input.reset();
    // These decoders belong to packets of the old input, so later steps get a null m_first.
    m_first.reset();
    m_input = std::make_unique<MediaInput>(m_file, m_control, ProbeLimits(m_options));
    m_read = false;
}

} // namespace Velmora::Media
