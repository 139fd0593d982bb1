/*
 * Turns error codes into names, descriptions and a list of codes, all drawn from one constant
 * table, so the lookups and the list cannot disagree about which codes are known. Separately, it
 * writes and reads back the sentence for an oversized picture, which lets the sizes travel inside
 * a plain description string. That writer and its parser share one wording and must be changed
 * together.
 */
#include "PipelineFacets/TranscodingErrors.h"

#include <cstdio>
#include <iterator>

namespace Velmora::Proc {
namespace {

// One known code with its texts. The strings are literals, so the pointers stay valid for the
// whole run.
struct ErrorRow
{
    int code;
    const char* name;
    const char* description;
};

// A new enum value needs a row here, or it is described as an unknown error and is absent from
// KnownTranscodingErrors(). Rows must stay in ascending order of code, since that list is copied
// from them unsorted. NO_ERRORS has no row on purpose; the functions below handle 0 separately or
// treat it as not found.
const ErrorRow kErrors[] = {
    {NO_ELIGIBLE_STREAMS, "NO_ELIGIBLE_STREAMS", "The input has no stream the output can take"},
    {UNSUPPORTED_MEDIA_TYPE, "UNSUPPORTED_MEDIA_TYPE", "Unsupported stream type in the preset"},
    {DATAHELPER_UNAVAILABLE, "DATAHELPER_UNAVAILABLE", "Invalid preset: unknown output format"},
    {UNSUPPORTED_STREAM_TYPE_BY_FORMAT, "UNSUPPORTED_STREAM_TYPE_BY_FORMAT",
     "The output format does not take this stream type"},
    {TOO_MANY_STREAMS_FOR_FORMAT, "TOO_MANY_STREAMS_FOR_FORMAT", "Too many streams for the output format"},
    {UNSUPPORTED_CODEC_BY_FORMAT, "UNSUPPORTED_CODEC_BY_FORMAT",
     "The output format does not take this codec"},
    {NO_INPUT_AUDIO_STREAM_FOR_AUDIO_PRESET, "NO_INPUT_AUDIO_STREAM_FOR_AUDIO_PRESET",
     "The input has no audio stream for an audio output"},
    {ENCODER_NOT_EXISTS, "ENCODER_NOT_EXISTS", "No encoder for the codec"},
    {DECODER_NOT_EXISTS, "DECODER_NOT_EXISTS", "No decoder for the codec"},
    {ALL_ENCODERS_DISABLED, "ALL_ENCODERS_DISABLED", "Every encoder of the codec is disabled"},
    {ALL_DECODERS_DISABLED, "ALL_DECODERS_DISABLED", "Every decoder of the codec is disabled"},
    {NEED_TO_DISABLE_IM_ACCELERATION, "NEED_TO_DISABLE_IM_ACCELERATION",
     "The hardware encoder failed; disable acceleration"},
    {MUXER_NOT_EXISTS, "MUXER_NOT_EXISTS", "No muxer for the output format"},
    {ALL_MUXERS_DISABLED, "ALL_MUXERS_DISABLED", "Every muxer of the output format is disabled"},
    {UNSUPPORTED_RESOLUTION, "UNSUPPORTED_RESOLUTION", "The codec does not support the frame size"},
    {TARGET_AREA_BEYOND_FRAME, "TARGET_AREA_BEYOND_FRAME", "The target area lies beyond the frame"},
    {SOURCE_FRAME_TOO_SMALL, "SOURCE_FRAME_TOO_SMALL", "The source frame is too small"},
    {INVALID_FRAME_PARAMETERS, "INVALID_FRAME_PARAMETERS", "Invalid frame parameters"},
    {TRANSCODING_EXCEPTION, "TRANSCODING_EXCEPTION", "Conversion failed"},
    {NOT_ENOUGH_DISK_SPACE, "NOT_ENOUGH_DISK_SPACE", "Not enough disk space"},
    {IPC_ERROR, "IPC_ERROR", "The conversion worker failed"},
    {INTERNAL_ERROR, "INTERNAL_ERROR", "Internal error"},
    {OPERATION_ABORTED, "OPERATION_ABORTED", "The operation was aborted"},
    {COPY_PROTECTED_MEDIA, "COPY_PROTECTED_MEDIA", "The input is copy protected"},
    {INCONSISTENT_VIDEO_STREAMS_FOR_JOIN, "INCONSISTENT_VIDEO_STREAMS_FOR_JOIN",
     "Some files to join have no video stream"},
    {INCONSISTENT_AUDIO_STREAMS_FOR_JOIN, "INCONSISTENT_AUDIO_STREAMS_FOR_JOIN",
     "Some files to join have no audio stream"},
    {AUDIO_STREAM_SELECTION_DEFICIT_FOR_JOIN, "AUDIO_STREAM_SELECTION_DEFICIT_FOR_JOIN",
     "Files to join need one audio track each"},
    {NO_VIDEO_STREAMS_FOR_VIDEO_JOIN, "NO_VIDEO_STREAMS_FOR_VIDEO_JOIN",
     "Files without video cannot be joined into a video format"},
    {NO_AUDIO_STREAMS_FOR_AUDIO_JOIN, "NO_AUDIO_STREAMS_FOR_AUDIO_JOIN",
     "Files without audio cannot be joined into an audio format"},
    {NOT_ENOUGH_FILES_FOR_JOIN, "NOT_ENOUGH_FILES_FOR_JOIN", "Joining needs two or more files"},
    {CAN_NOT_CREATE_OUTPUT_FILE, "CAN_NOT_CREATE_OUTPUT_FILE", "Cannot create the output file"},
    {MEMORY_ENCODER_NOT_ENOUGH, "MEMORY_ENCODER_NOT_ENOUGH", "Not enough memory for the encoder"},
    {MEMORY_FILTER_NOT_ENOUGH, "MEMORY_FILTER_NOT_ENOUGH", "Not enough memory for the filters"},
    {SOURCE_FILE_IO_ERROR, "SOURCE_FILE_IO_ERROR", "The input file cannot be read"},
    {CANT_OPEN_FILE, "CANT_OPEN_FILE", "The input file cannot be opened"},
    {FORMAT_DISABLED, "FORMAT_DISABLED", "The format is disabled"},
    {UNKNOWN_FORMAT, "UNKNOWN_FORMAT", "Unknown input format"},
    {STREAM_INFO_NOT_FOUND, "STREAM_INFO_NOT_FOUND", "No stream information found"},
    {DURATION_NOT_FOUND, "DURATION_NOT_FOUND", "The duration cannot be found"},
    {EXTRACTOR_PIPE_CRASHED, "EXTRACTOR_PIPE_CRASHED", "The media information reader failed"},
    {INCORRECT_FILE_PATH, "INCORRECT_FILE_PATH", "The path cannot be used (non-Latin DVD folder path)"},
    {PICTURE_TOO_LARGE, "PICTURE_TOO_LARGE", "The input picture is larger than the limit"},
    {INPUT_NOT_READABLE, "INPUT_NOT_READABLE", "The input file may not be read (permission denied)"},
    {OUTPUT_FOLDER_REMOVED, "OUTPUT_FOLDER_REMOVED", "The output folder was removed"},
    {OUTPUT_READ_ONLY, "OUTPUT_READ_ONLY", "The output folder is on a read-only file system"},
    {OUTPUT_FILE_REPLACED, "OUTPUT_FILE_REPLACED", "Another file took the name of the output being written"},
    {INPUT_REPLACED, "INPUT_REPLACED", "The input file was replaced after it was added"},
};

// Scans the table from the top, so the first row with a matching code wins. The result is null for
// 0, for gaps in the numbering such as 19 and 20, and for other numbers without a row.
const ErrorRow* FindRow(int code)
{
    for (const ErrorRow& row : kErrors)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Copies the codes out of the table into an array of the same length. The array is static because
// its address is handed to callers and must outlive this call.
int* BuildCodes()
{
    static int codes[std::size(kErrors)];
    for (std::size_t i = 0; i < std::size(kErrors); ++i)
        codes[i] = kErrors[i].code;
    return codes;
}

} // namespace

std::string TranscodingErrorName(int code)
{
    const ErrorRow* row = FindRow(code);
    return row ? row->name : std::string();
}

std::string TranscodingErrorDescription(int code)
{
    // Checked before the lookup: 0 has no row and would otherwise come out as "Unknown error 0".
    if (code == NO_ERRORS)
        return std::string();
    const ErrorRow* row = FindRow(code);
    return row ? row->description : "Unknown error " + std::to_string(code);
}

// ParsePictureTooLarge() matches this text literally. For 20000, 10000, 16384 and perSide it gives
// "picture size 20000x10000 is larger than 16384 pixels on a side".
std::string PictureTooLargeDescription(long long width, long long height, long long limit, bool perSide)
{
    return "picture size " + std::to_string(width) + "x" + std::to_string(height) + " is larger than "
        + std::to_string(limit) + (perSide ? " pixels on a side" : " pixels");
}

// Use the output values only when this returns true: a text that matches just in part may already
// have overwritten some of them.
bool ParsePictureTooLarge(const std::string& description, long long& width, long long& height,
                          long long& limit, bool& perSide)
{
    // Receives the number of characters read through %n, which sscanf does not count in its return
    // value. It stays 0 when the text stops matching after the third number, as in "16384 bytes",
    // where sscanf still returns 3; hence both checks.
    int used = 0;
    if (std::sscanf(description.c_str(), "picture size %lldx%lld is larger than %lld pixels%n", &width,
                    &height, &limit, &used)
            != 3
        || used <= 0)
        return false;
    // What follows "pixels" decides the kind of limit: nothing means a total, " on a side" a limit
    // per side, and other endings make the whole text invalid.
    const std::string tail = description.substr(size_t(used));
    perSide = tail == " on a side";
    return tail.empty() || perSide;
}

const int* KnownTranscodingErrors(int* count)
{
    // Filled on the first call only; C++ makes this initialisation thread-safe. Callers share the
    // array and must not free it, and `count` may be null.
    static const int* codes = BuildCodes();
    if (count)
        *count = static_cast<int>(std::size(kErrors));
    return codes;
}

} // namespace Velmora::Proc
