#pragma once

#include <string>

namespace Velmora::Proc {

// Why a media item could not be opened, converted or exported. The numbers are stable: they are
// stored in reports and compared by the program's error texts and usage statistics.
enum TranscodingErrors : int {
    NO_ERRORS = 0,
    NO_ELIGIBLE_STREAMS = 1,    // nothing in the input fits the output (audio into an image)
    UNSUPPORTED_MEDIA_TYPE = 2, // a stream type the output cannot take
    DATAHELPER_UNAVAILABLE = 3, // the preset names an unknown format
    UNSUPPORTED_STREAM_TYPE_BY_FORMAT = 4,
    TOO_MANY_STREAMS_FOR_FORMAT = 5,
    UNSUPPORTED_CODEC_BY_FORMAT = 6,
    NO_INPUT_AUDIO_STREAM_FOR_AUDIO_PRESET = 7,
    ENCODER_NOT_EXISTS = 8, // codec id in the error tells which one
    DECODER_NOT_EXISTS = 9,
    ALL_ENCODERS_DISABLED = 10,
    ALL_DECODERS_DISABLED = 11,
    NEED_TO_DISABLE_IM_ACCELERATION = 12,
    MUXER_NOT_EXISTS = 13,
    ALL_MUXERS_DISABLED = 14,
    UNSUPPORTED_RESOLUTION = 15,
    TARGET_AREA_BEYOND_FRAME = 16,
    SOURCE_FRAME_TOO_SMALL = 17,
    INVALID_FRAME_PARAMETERS = 18,
    TRANSCODING_EXCEPTION = 21,
    NOT_ENOUGH_DISK_SPACE = 22,
    IPC_ERROR = 23,
    INTERNAL_ERROR = 24,
    OPERATION_ABORTED = 25,
    COPY_PROTECTED_MEDIA = 26,
    INCONSISTENT_VIDEO_STREAMS_FOR_JOIN = 27,
    INCONSISTENT_AUDIO_STREAMS_FOR_JOIN = 28,
    AUDIO_STREAM_SELECTION_DEFICIT_FOR_JOIN = 29,
    NO_VIDEO_STREAMS_FOR_VIDEO_JOIN = 30,
    NO_AUDIO_STREAMS_FOR_AUDIO_JOIN = 31,
    NOT_ENOUGH_FILES_FOR_JOIN = 32,
    CAN_NOT_CREATE_OUTPUT_FILE = 33,
    MEMORY_ENCODER_NOT_ENOUGH = 34,
    MEMORY_FILTER_NOT_ENOUGH = 35,
    SOURCE_FILE_IO_ERROR = 36,
    CANT_OPEN_FILE = 37,
    FORMAT_DISABLED = 38,
    UNKNOWN_FORMAT = 39,
    STREAM_INFO_NOT_FOUND = 40,
    DURATION_NOT_FOUND = 41,
    EXTRACTOR_PIPE_CRASHED = 42,
    INCORRECT_FILE_PATH = 43, // e.g. a DVD folder whose path is not plain Latin
    // The input picture is larger than the program opens; the description names both sizes
    // (PictureTooLargeDescription).
    PICTURE_TOO_LARGE = 44,
    INPUT_NOT_READABLE = 45,    // the input may not be read (permission denied)
    OUTPUT_FOLDER_REMOVED = 46, // the output folder went away while the item was converted
    OUTPUT_READ_ONLY = 47,      // the output folder is on a read-only file system
    OUTPUT_FILE_REPLACED = 48,  // another file took the name of the output being written
    INPUT_REPLACED = 49,        // the input path leads to another file than the one added
};

// The description of PICTURE_TOO_LARGE: "picture size <w>x<h> is larger than <limit>", the limit
// being "<n> pixels" or "<n> pixels on a side".
std::string PictureTooLargeDescription(long long width, long long height, long long limit, bool perSide);
// Reads such a description back; false when it is not one.
bool ParsePictureTooLarge(const std::string& description, long long& width, long long& height,
                          long long& limit, bool& perSide);

// The code's name as written above ("CANT_OPEN_FILE"); empty for 0 and for unknown numbers.
std::string TranscodingErrorName(int code);

// An English technical description of the code for logs and reports (not shown to the user,
// who gets the program's translated texts); empty for 0, "Unknown error <n>" for unknown numbers.
std::string TranscodingErrorDescription(int code);

// Every known code, ascending, without NO_ERRORS.
const int* KnownTranscodingErrors(int* count);

} // namespace Velmora::Proc
