/*
 * Sorts engine failures into processing errors by the error kind, refined by words found in the
 * step name and message text. The overloads for a finished result and for an exception only unpack
 * their argument and hand over to the first one, which decides. There the wording that means a
 * vanished output folder is tested before the kind, so it wins over every kind.
 */
#include "TranscodeBase/ItemJob.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace Velmora::ItemJob {

namespace {

// Whether a failed step's name mentions `word` (lower case), in any case.
bool Mentions(const std::string& step, const char* word)
{
    // Only the step is lowered, on a copy; a capital letter in the searched word would never
    // match.
    std::string lower = step;
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of non-ASCII text can have where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

} // namespace

ProcessingError ProcessingErrorOf(Media::MediaErrorKind kind, const std::string& step,
                                  const std::string& text, const Plan* plan)
{
    using K = Media::MediaErrorKind;
    // These flags are substring tests and may be true together, so the order in which the branches
    // below ask them decides the outcome.
    const bool encoderStep = Mentions(step, "encoder") || Mentions(step, "encode");
    const bool decoderStep = Mentions(step, "decoder") || Mentions(step, "decode");
    const bool outputStep = Mentions(step, "output") || Mentions(step, "write") || Mentions(step, "mux")
        || Mentions(step, "header") || Mentions(step, "trailer") || Mentions(step, "rename")
        || Mentions(step, "temporary");
    const bool audioStep = Mentions(step, "audio");
    std::string codec;
    // The video codec is the default; the audio codec is named for an audio step or when the plan
    // has no video codec. Without a plan the codec stays empty.
    if (plan)
        codec = audioStep || plan->videoCodecId.empty() ? plan->audioCodecId : plan->videoCodecId;
    const std::string description = step.empty() ? text : step + ": " + text;

    // Said by the engine when the output folder goes away mid-conversion; a folder missing when
    // the output is written or renamed is the same case.
    if (Mentions(text, "output folder was removed")
        || (outputStep && (kind == K::CannotOpen || kind == K::CannotWrite)
            && Mentions(text, "no such file or directory")))
        return ProcessingError(Proc::OUTPUT_FOLDER_REMOVED, {}, description);
    // A missing folder reported as CannotOpen or CannotWrite has already returned above; here it
    // would become CAN_NOT_CREATE_OUTPUT_FILE.
    switch (kind) {
    case K::Stopped:
        return ProcessingError(Proc::OPERATION_ABORTED, {}, description);
    case K::FolderGone:
        // Passes the bare text, without the step prefix the other cases carry.
        return ProcessingError(Proc::OUTPUT_FOLDER_REMOVED, {}, text);
    case K::DiskFull:
        return ProcessingError(Proc::NOT_ENOUGH_DISK_SPACE, {}, description);
    case K::ReadOnly:
        return ProcessingError(Proc::OUTPUT_READ_ONLY, {}, description);
    case K::OutputReplaced:
        return ProcessingError(Proc::OUTPUT_FILE_REPLACED, {}, description);
    case K::CannotWrite:
        return ProcessingError(Proc::CAN_NOT_CREATE_OUTPUT_FILE, {}, description);
    case K::OutOfMemory:
        return ProcessingError(Proc::MEMORY_ENCODER_NOT_ENOUGH, codec, description);
    case K::CannotOpen:
        // CannotOpen can concern either end of the job, so output steps leave first and the tests
        // after this treat the failure as an input's.
        if (outputStep)
            return ProcessingError(Proc::CAN_NOT_CREATE_OUTPUT_FILE, {}, description);
        if (Mentions(text, Media::kInputNotAsTaken))
            return ProcessingError(Proc::INPUT_REPLACED, {}, description);
        return ProcessingError(Mentions(text, "permission denied") ? Proc::INPUT_NOT_READABLE
                                                                   : Proc::CANT_OPEN_FILE,
                               {}, description);
    case K::TimedOut:
        return ProcessingError(Proc::SOURCE_FILE_IO_ERROR, {}, description);
    case K::InvalidData:
        if (encoderStep)
            return ProcessingError(Proc::ENCODER_NOT_EXISTS, codec, description);
        return ProcessingError(Proc::SOURCE_FILE_IO_ERROR, {}, description);
    case K::Unsupported:
        // No encoder for the codec in this system's libraries (an encoder that refuses the
        // settings says InvalidData, above).
        if (encoderStep)
            return ProcessingError(Proc::ALL_ENCODERS_DISABLED, codec, description);
        if (decoderStep)
            return ProcessingError(Proc::ALL_DECODERS_DISABLED, {}, description);
        if (outputStep)
            return ProcessingError(Proc::UNSUPPORTED_CODEC_BY_FORMAT, codec, description);
        return ProcessingError(Proc::UNSUPPORTED_MEDIA_TYPE, {}, description);
    case K::Unknown:
        // Leaves the switch for the general error below, which still carries the step and text.
        break;
    }
    return ProcessingError(Proc::TRANSCODING_EXCEPTION, {}, description);
}

std::string DamagedFramesText(int count)
{
    // Only 1 takes the singular: 1 gives "1 damaged frame", 0 and 2 give "frames".
    return "Finished with " + std::to_string(count) + " damaged frame" + (count == 1 ? "" : "s") + " skipped";
}

ProcessingError ProcessingErrorOf(const Media::TranscodeResult& result, const Plan* plan)
{
    if (result.Succeeded())
        return ProcessingError();
    // The status outranks errorKind here, so a stopped run maps as Stopped whatever kind was
    // recorded with it.
    if (result.status == Media::TranscodeResult::Status::Stopped)
        return ProcessingErrorOf(Media::MediaErrorKind::Stopped, result.errorStep, result.errorText, plan);
    return ProcessingErrorOf(result.errorKind, result.errorStep, result.errorText, plan);
}

ProcessingError ProcessingErrorOf(const Media::MediaError& error, const Plan* plan)
{
    // An exception without its own text falls back to what(), so the wording tests and the
    // description still have something to work on.
    const std::string text = error.Text().empty() ? std::string(error.what()) : error.Text();
    return ProcessingErrorOf(error.Kind(), error.Step(), text, plan);
}

} // namespace Velmora::ItemJob
