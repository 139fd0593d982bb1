/*
 * Wraps one conversion so that its outcome, good or bad, comes back as a TranscodeResult. The
 * setters store callbacks that Run() passes to the meter and the conversion it builds for that
 * call, so they belong before Run().
 */
#include "MediaEngine/TranscodeJob.h"

#include "MediaEngine/Conversion.h"
#include "MediaEngine/MediaCore.h"
#include "MediaEngine/ProgressMeter.h"

#include <glog/logging.h>

namespace Velmora::Media {

TranscodeJob::TranscodeJob(ConversionSetup setup)
    : m_setup(std::move(setup))
{
}

TranscodeJob::~TranscodeJob() = default;

void TranscodeJob::SetProgressCallback(ProgressCallback callback)
{
    m_progress = std::move(callback);
}

void TranscodeJob::SetInputsOpenedCallback(std::function<void()> callback)
{
    m_inputsOpened = std::move(callback);
}

void TranscodeResult::SetError(const MediaError& e)
{
    // A job ended through its control also arrives here as a MediaError; its kind alone tells
    // Stopped from Failed.
    status = e.Kind() == MediaErrorKind::Stopped ? Status::Stopped : Status::Failed;
    errorKind = e.Kind();
    errorText = e.what();
    errorStep = e.Step();
    errorFile = e.File();
}

TranscodeResult TranscodeJob::Run(JobControl* control)
{
    InitializeMediaCore();
    // Emptied first, so that lines attached to a failure below do not stem from an earlier job.
    ClearRecentLogLines();
    // Declared outside the try block because Finish() is called on it afterwards, once success is
    // known.
    Transcoding::ProgressMeter meter(m_progress);
    TranscodeResult result;
    try {
        Transcoding::Conversion conversion(m_setup, control, meter);
        conversion.SetInputsOpened(m_inputsOpened);
        result = conversion.Run();
    } catch (const MediaError& e) {
        result.SetError(e);
        if (result.status == TranscodeResult::Status::Failed)
            result.logLines = RecentLogLines();
    } catch (const std::bad_alloc&) {
        // This handler must precede the std::exception one, its base class, or running out of
        // memory would be reported as Unknown.
        result.status = TranscodeResult::Status::Failed;
        result.errorKind = MediaErrorKind::OutOfMemory;
        result.errorText = "out of memory";
    } catch (const std::exception& e) {
        result.status = TranscodeResult::Status::Failed;
        result.errorKind = MediaErrorKind::Unknown;
        result.errorText = e.what();
        result.logLines = RecentLogLines();
    }
    if (result.Succeeded())
        meter.Finish();
    else
        LOG(WARNING) << "Conversion to " << m_setup.output.path << " ended: " << result.errorText;
    return result;
}

} // namespace Velmora::Media
