#pragma once
// Text subtitles from one codec to another (SubRip -> mov_text, ASS -> SubRip, ...): decodes a
// packet into its events and encodes them again. Used by conversion and extraction.
// Internal to MediaEngine (FFmpeg types).

#include "MediaEngine/Owners.h"

#include <string>

namespace Velmora::Media {

class SubtitleRecoder
{
public:
    // `input` is the source stream; `encoderName` an FFmpeg subtitle encoder ("subrip", "ass",
    // "mov_text", "webvtt"). Throws MediaError (Unsupported for bitmap subtitles).
    SubtitleRecoder(const AVStream* input, const std::string& encoderName, const std::string& file);

    // The encoder, to set flags before Open() and to copy parameters to the output stream.
    AVCodecContext* Encoder() const { return m_encoder.get(); }
    void Open(bool globalHeader);

    // Recodes `in` (source stream time base). On true, `out` holds one packet whose pts and
    // duration are in microseconds (AV_TIME_BASE_Q), pts measured like the input's.
    bool Recode(const AVPacket* in, AVPacket* out);

private:
    std::string m_file;
    CodecPtr m_decoder;
    CodecPtr m_encoder;
    std::string m_buffer;
};

// Whether the codec of `id` is a text subtitle codec.
bool IsTextSubtitle(AVCodecID id);

} // namespace Velmora::Media
