#pragma once
// Kinds of single-item jobs. The numbers are stable: the usage statistics store them.

#include <cstdint>

namespace Velmora::Converter {

enum SingleItemJobType : int {
    SIJT_NONE = 0,            // an ordinary (batch) conversion
    SIJT_PREVIEW_CLIP = 1,    // a short clip of the expected output
    SIJT_LOSSLESS_TRIM = 2,   // the kept parts copied without re-encoding, cut at key frames
    SIJT_LOSSLESS_ROTATE = 3, // the streams copied, the video's display rotation changed
};

// Length of a preview clip unless the request says otherwise (microseconds).
constexpr int64_t kDefaultPreviewClipDurationUs = 30000000;

} // namespace Velmora::Converter
