#pragma once
// What a muxer can hold. Used by the conversion's routes and by the copy queries of
// TranscodeJob.h (CanStreamCopy, CanJoinByCopy, GuessContainer).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Velmora::Media::Transcoding {

// Whether the muxer takes the codec.
bool FormatHolds(const AVOutputFormat* format, AVCodecID id);

// Whether the main video and audio streams of `a` and `b` can follow each other in one copied
// stream: same codecs, formats, sizes, extradata, sample rates and channel layouts.
bool SameCopyParameters(const AVFormatContext* a, const AVFormatContext* b);

// The text subtitle codec a container is written with (the MP4 family names none itself).
AVCodecID TextSubtitleCodec(const AVOutputFormat* format);

} // namespace Velmora::Media::Transcoding
