#pragma once
// What each encoder is given: pixel format, rate control for our quality levels, sample rate
// and channel layout. All choices a conversion makes about an encoder's settings live here.

#include "MediaEngine/Owners.h"
#include "MediaEngine/TranscodeSetup.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include <string>

namespace Velmora::Media::Transcoding {

// "stereo", "5.1", ... as FFmpeg describes the layout.
std::string LayoutName(const AVChannelLayout& layout);

// Picture codecs that keep every pixel (their source's pixel format is kept).
bool IsLosslessPictureCodec(const std::string& name);

// The pixel format `codec` encodes: `wanted` when set (Unsupported when the codec cannot take
// it), else 4:2:0 for delivery codecs and the nearest to `source` for lossless ones. Codecs
// whose delivery profiles take 10 bits (HEVC Main 10, VP9 profile 2, AV1 Main) keep a deeper
// source at 10 bits; the others write 8.
AVPixelFormat ChoosePixelFormat(const AVCodec* codec, AVPixelFormat source, const std::string& wanted,
                                const std::string& file);

// Bits per sample of the deepest component of `format` (8 for unknown formats).
int BitDepth(AVPixelFormat format);

// High dynamic range transfers (PQ, HLG): pictures that need more than 8 bits.
bool IsHdrTransfer(AVColorTransferCharacteristic transfer);

// How the pictures of a video route are described to the encoder and the container.
struct ColourTags
{
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVChromaLocation chromaLocation = AVCHROMA_LOC_UNSPECIFIED;
};

// The tags of pictures decoded by `dec` and converted to `output` by the route's graph:
// primaries and transfer carry over, the matrix and the chroma siting only between YUV formats,
// the range as the scaler leaves it (full-range "J" formats become limited-range YUV). With
// `toneMapped` the graph made BT.709 SDR pictures out of HDR ones.
ColourTags OutputColourTags(const AVCodecContext* dec, AVPixelFormat output, bool toneMapped);

// The bitrate ceiling of a constant-quality VP8 encoder for its picture size and rate: about
// one bit per pixel, high enough that the quality decides.
int64_t ConstantQualityCeiling(const AVCodecContext* enc);

// Sets bitrate or quality on `enc` (and its options in `opts`) from the settings. Width,
// height and frame rate must be set first.
void ApplyVideoRate(AVCodecContext* enc, const VideoSettings& s, DictPtr& opts);

// The sample rate of `codec` nearest to `wanted` (ties: the higher).
int NearestSampleRate(const AVCodec* codec, int wanted);

// The layout `codec` takes for `wanted`: itself, one with as many channels, else fewer.
std::string ChooseLayout(const AVCodec* codec, const std::string& wanted);

} // namespace Velmora::Media::Transcoding
