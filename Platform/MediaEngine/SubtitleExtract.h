#pragma once
// Saves one text subtitle stream of a media file as a subtitle file (SRT, ASS or SSA), with
// the same temporary-file, free-name and permission rules as a conversion.
//
// Threads: runs on the caller's thread. Errors end in the result (never thrown): a bitmap
// stream or a stream that is not a subtitle is Unsupported, a bad index CannotOpen.

#include "MediaEngine/TranscodeJob.h"

#include <string>

namespace Velmora::Media {

enum class SubtitleFormat {
    Srt,
    Ass,
    Ssa
};

// Extension without the dot: "srt", "ass", "ssa".
const char* SubtitleFormatExtension(SubtitleFormat format);

// Reads the file `expected` names at `input` (InputFile::Open); `streamIndex` is the container
// stream index. `control` may be null.
TranscodeResult ExtractSubtitles(const std::string& input, const ExpectedInput& expected, int streamIndex,
                                 const std::string& outputPath, SubtitleFormat format, bool overwrite = false,
                                 JobControl* control = nullptr, TranscodeJob::ProgressCallback progress = {});

} // namespace Velmora::Media
