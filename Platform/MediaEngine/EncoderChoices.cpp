/*
 * Fits the wanted output to what an FFmpeg encoder can take: pixel format, colour tags, rate
 * control, sample rate and channel layout. The choosers read the lists the codec advertises, where
 * a null list means no restriction, and return a value without keeping state. ApplyVideoRate
 * instead writes into the encoder context and its option dictionary, so it belongs before the
 * encoder is opened. It may call ConstantQualityCeiling, which reads picture size and frame rate
 * from that context, so these have to be set first.
 */
#include "MediaEngine/EncoderChoices.h"

#include "MediaEngine/EncoderQuality.h"
#include "MediaEngine/MediaError.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <map>

namespace Velmora::Media::Transcoding {

std::string LayoutName(const AVChannelLayout& layout)
{
    char text[128] = {};
    av_channel_layout_describe(&layout, text, sizeof text);
    return text;
}

// Matches exact encoder names. The list also holds encoders that can be lossy, such as prores,
// dnxhd and libwebp; what membership does here is exempt a codec from the 4:2:0 preference in
// ChoosePixelFormat.
bool IsLosslessPictureCodec(const std::string& name)
{
    static const char* const kNames[] = {
        "png",     "apng",     "bmp",   "tiff",    "gif",          "ffv1",   "huffyuv",   "ffvhuff",
        "utvideo", "rawvideo", "qtrle", "libwebp", "libwebp_anim", "prores", "prores_ks", "dnxhd"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// The tests run from most to least specific and the first match wins: the caller's wish, the mjpeg
// case, ten-bit, plain 4:2:0, RGB for TIFF, then the closest listed format.
AVPixelFormat ChoosePixelFormat(const AVCodec* codec, AVPixelFormat source, const std::string& wanted,
                                const std::string& file)
{
    const AVPixelFormat* list = codec->pix_fmts;
    auto listed = [list](AVPixelFormat f) {
        if (!list)
            return true;
        for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p)
            if (*p == f)
                return true;
        return false;
    };
    // An explicit wish is met or refused, not replaced: an unknown name and a format the codec
    // doesn't list both fail.
    if (!wanted.empty()) {
        const AVPixelFormat f = av_get_pix_fmt(wanted.c_str());
        if (f == AV_PIX_FMT_NONE || !listed(f))
            Fail(MediaErrorKind::Unsupported, "choose pixel format", file,
                 std::string(codec->name) + " cannot take " + wanted);
        return f;
    }
    if (!list)
        return source != AV_PIX_FMT_NONE ? source : AV_PIX_FMT_YUV420P;
    // Has to precede the general 4:2:0 choice, which would take yuv420p where it is listed; JPEG
    // pictures are normally full range, as yuvj420p is.
    if (std::string(codec->name) == "mjpeg" && listed(AV_PIX_FMT_YUVJ420P))
        return AV_PIX_FMT_YUVJ420P;
    // Delivery codecs: 4:2:0 plays everywhere; lossless picture codecs keep the source's.
    const std::string name = codec->name;
    const bool tenBitProfiles = name == "libx265" || name == "libvpx-vp9" || name == "libaom-av1"
        || name == "libsvtav1" || name == "libdav1d";
    // Deeper sources also end at ten bits: yuv420p12 has depth 12 and becomes yuv420p10. Encoders
    // outside the name list, libx264 among them, go on to the 8-bit choice.
    if (tenBitProfiles && source != AV_PIX_FMT_NONE && BitDepth(source) > 8 && listed(AV_PIX_FMT_YUV420P10))
        return AV_PIX_FMT_YUV420P10;
    if (!IsLosslessPictureCodec(codec->name) && listed(AV_PIX_FMT_YUV420P))
        return AV_PIX_FMT_YUV420P;
    // Reached by the exempt codecs and by those that don't list yuv420p. The NONE test comes first
    // because that format has no descriptor to read flags from.
    const bool alpha =
        source != AV_PIX_FMT_NONE && (av_pix_fmt_desc_get(source)->flags & AV_PIX_FMT_FLAG_ALPHA);
    // TIFF can hold YCbCr, but common viewers show only RGB TIFFs right.
    if (std::string(codec->name) == "tiff") {
        const AVPixelFormat rgb = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
        if (listed(rgb))
            return rgb;
    }
    // Picks the listed format that loses least from the source; passing `alpha` makes dropped
    // transparency count as a loss.
    const AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(
        list, source != AV_PIX_FMT_NONE ? source : AV_PIX_FMT_YUV420P, alpha, nullptr);
    return best != AV_PIX_FMT_NONE ? best : list[0];
}

// Returns the depth of the deepest component, so rgb565 (5, 6, 5) gives 6. Unknown formats and
// those without components count as 8, which keeps callers on the 8-bit path.
int BitDepth(AVPixelFormat format)
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc || desc->nb_components == 0)
        return 8;
    int depth = 0;
    for (int i = 0; i < desc->nb_components; ++i)
        depth = std::max(depth, desc->comp[i].depth);
    return depth;
}

// The two HDR curves: SMPTE 2084 is PQ, ARIB STD-B67 is HLG.
bool IsHdrTransfer(AVColorTransferCharacteristic transfer)
{
    return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

// Tags describe the picture after conversion to `output`, not the decoded one. Fields that can't
// be told from the source keep the ColourTags defaults.
ColourTags OutputColourTags(const AVCodecContext* dec, AVPixelFormat output, bool toneMapped)
{
    ColourTags tags;
    const AVPixFmtDescriptor* in = av_pix_fmt_desc_get(dec->pix_fmt);
    const AVPixFmtDescriptor* out = av_pix_fmt_desc_get(output);
    if (!out)
        return tags;
    // Grey formats fail the component count and palettes the flag, so neither gets a matrix.
    // Accepts null, since the decoder's format may have no descriptor.
    auto isYuv = [](const AVPixFmtDescriptor* d) {
        return d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && !(d->flags & AV_PIX_FMT_FLAG_PAL)
            && d->nb_components >= 3;
    };
    const bool yuvOut = isYuv(out);
    const bool fullRangeFormat = output == AV_PIX_FMT_YUVJ420P || output == AV_PIX_FMT_YUVJ422P
        || output == AV_PIX_FMT_YUVJ444P || output == AV_PIX_FMT_YUVJ440P || output == AV_PIX_FMT_YUVJ411P;
    // Tone mapping has replaced the source's colours, so its HDR tags would make players show the
    // result wrongly; BT.709 is written instead.
    if (toneMapped) {
        tags.primaries = AVCOL_PRI_BT709;
        tags.transfer = AVCOL_TRC_BT709;
        if (yuvOut) {
            tags.matrix = AVCOL_SPC_BT709;
            tags.range = fullRangeFormat ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        }
        return tags;
    }
    tags.primaries = dec->color_primaries;
    tags.transfer = dec->color_trc;
    if (!yuvOut)
        return tags; // RGB and palette pictures: no matrix, always full range
    const bool sourceFullRangeFormat = dec->pix_fmt == AV_PIX_FMT_YUVJ420P
        || dec->pix_fmt == AV_PIX_FMT_YUVJ422P || dec->pix_fmt == AV_PIX_FMT_YUVJ444P
        || dec->pix_fmt == AV_PIX_FMT_YUVJ440P || dec->pix_fmt == AV_PIX_FMT_YUVJ411P;
    if (isYuv(in)) {
        tags.matrix = dec->colorspace;
        // The location refers to the source's chroma grid, so it survives only with equal
        // subsampling. From 4:2:0 (1, 1) to 4:2:2 (1, 0) it is dropped.
        if (in->log2_chroma_w == out->log2_chroma_w && in->log2_chroma_h == out->log2_chroma_h)
            tags.chromaLocation = dec->chroma_sample_location;
        if (fullRangeFormat)
            tags.range = AVCOL_RANGE_JPEG;
        else if (sourceFullRangeFormat)
            tags.range = AVCOL_RANGE_MPEG; // the scaler squeezes "J" formats into limited range
        else
            tags.range = dec->color_range;
    } else if (fullRangeFormat) {
        // RGB sources: the scaler's matrix is the players' default, so only the range is told.
        tags.range = AVCOL_RANGE_JPEG;
    }
    return tags;
}

// Allows one bit per pixel per frame, between 1 and 500 Mb/s. 1920x1080 at 30 fps gives 62208000;
// 320x240 at 10 fps gives 768000 and is raised to 1000000. An unknown frame rate counts as 30.
int64_t ConstantQualityCeiling(const AVCodecContext* enc)
{
    const double rate = enc->framerate.num > 0 && enc->framerate.den > 0 ? av_q2d(enc->framerate) : 30.0;
    const double bits =
        double(std::max(enc->width, 16)) * std::max(enc->height, 16) * std::clamp(rate, 1.0, 240.0);
    return std::clamp<int64_t>(int64_t(bits), 1000000, 500000000);
}

// Quality 1 (smallest) .. 6 (best) in each encoder's own terms.
void ApplyVideoRate(AVCodecContext* enc, const VideoSettings& s, DictPtr& opts)
{
    const std::string name = enc->codec->name;
    // A constant-rate-factor choice made for the software encoder, told in the hardware
    // encoder's own terms (the same 0..51 quantiser scale).
    if (const AVDictionaryEntry* crf = av_dict_get(opts.get(), "crf", nullptr, 0); crf
        && (name.find("_nvenc") != std::string::npos || name.find("_qsv") != std::string::npos
            || name.find("_amf") != std::string::npos)) {
        // Copied before the dictionary is changed, because a change can invalidate the entry `crf`
        // points to.
        const std::string value = crf->value;
        SetEntry(opts, "crf", nullptr);
        if (name.find("_nvenc") != std::string::npos) {
            SetEntry(opts, "rc", "vbr");
            SetEntry(opts, "cq", value.c_str());
        } else if (name.find("_qsv") != std::string::npos) {
            // This encoder takes its quality from the context field, not from a dictionary option.
            enc->global_quality = std::atoi(value.c_str());
        } else {
            SetEntry(opts, "rc", "cqp");
            SetEntry(opts, "qp_i", value.c_str());
            SetEntry(opts, "qp_p", value.c_str());
        }
    }
    // Out-of-range values are pulled in, so 9 acts as 6. 0 means no quality level: the bitrate, or
    // options already in the dictionary, decide.
    const int q = std::clamp(s.quality, 0, 6);
    if (s.bitrateMode == BitrateMode::Cbr && s.bitrate > 0) {
        // A target held to a one-second buffer. No minimum rate: encoders would pad up to it
        // with filler (H.264 HRD filler, MPEG stuffing), and a picture that needs fewer bits
        // is to stay small.
        enc->bit_rate = s.bitrate;
        enc->rc_max_rate = s.bitrate;
        // The field is an int while the bitrate has 64 bits: 3000000000 would overflow and is held
        // at 2147483647.
        enc->rc_buffer_size = int(std::min<int64_t>(s.bitrate, std::numeric_limits<int>::max()));
        return;
    }
    if (q == 0) {
        if (s.bitrate > 0)
            enc->bit_rate = s.bitrate;
        // VP8 takes its constant quality within a bitrate ceiling; without one it falls back
        // to libvpx's default of 256 kb/s whatever the quality.
        if (name == "libvpx" && enc->bit_rate <= 0 && av_dict_get(opts.get(), "crf", nullptr, 0))
            enc->bit_rate = ConstantQualityCeiling(enc);
        return;
    }
    const auto levels = QualityLevels(name);
    if (!levels) {
        if (s.bitrate > 0)
            enc->bit_rate = s.bitrate; // lossless and other codecs: no quality scale
        return;
    }
    // q is 1..6 here, as 0 has returned above, so the index stays within 0..5.
    const int value = (*levels)[q - 1];
    if (name == "libx264" || name == "libx264rgb" || name == "libx265" || name == "libvpx-vp9"
        || name == "libvpx" || name == "libaom-av1") {
        // For VP9 and AV1 a non-zero bit rate would turn crf into constrained quality, so it is
        // cleared below. VP8 needs the opposite, a ceiling: the caller's bitrate or the computed
        // one.
        SetEntry(opts, "crf", int64_t(value));
        if (name == "libvpx-vp9" || name == "libaom-av1")
            enc->bit_rate = 0; // constant quality
        else if (name == "libvpx")
            enc->bit_rate = s.bitrate > 0 ? s.bitrate : ConstantQualityCeiling(enc);
    } else if (name == "libwebp" || name == "libwebp_anim") {
        SetEntry(opts, "quality", int64_t(value));
    } else if (name.find("_nvenc") != std::string::npos) {
        SetEntry(opts, "cq", int64_t(value));
    } else if (name.find("_qsv") != std::string::npos || name.find("_vaapi") != std::string::npos) {
        enc->global_quality = value;
    } else {
        // Quantiser scales (Theora's quality value too) go through the encoder's qscale.
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        // FFmpeg holds these quantisers in lambda units, 118 per step, so a value of 5 is stored
        // as 590. The flag makes the encoder follow this field instead of a target bitrate.
        enc->global_quality = FF_QP2LAMBDA * value;
    }
}

// The list ends with 0. A tie goes to the higher rate: 46050 lies 1950 from both 44100 and 48000
// and yields 48000.
int NearestSampleRate(const AVCodec* codec, int wanted)
{
    if (!codec->supported_samplerates)
        return wanted;
    int best = codec->supported_samplerates[0];
    for (const int* p = codec->supported_samplerates; *p; ++p)
        if (std::abs(*p - wanted) < std::abs(best - wanted)
            || (std::abs(*p - wanted) == std::abs(best - wanted) && *p > best))
            best = *p;
    return best;
}

// Tries an exact match, then the first layout with as many channels, then the nearest smaller
// count, then the list's first entry. Without a list the wanted layout stands.
std::string ChooseLayout(const AVCodec* codec, const std::string& wanted)
{
    AVChannelLayout want{};
    // Text that doesn't parse as a layout is treated as stereo.
    if (av_channel_layout_from_string(&want, wanted.c_str()) < 0)
        av_channel_layout_default(&want, 2);
    std::string result = LayoutName(want);
    if (codec->ch_layouts) {
        const AVChannelLayout* sameCount = nullptr;
        bool found = false;
        for (const AVChannelLayout* p = codec->ch_layouts; p->nb_channels; ++p) {
            if (av_channel_layout_compare(p, &want) == 0) {
                found = true;
                break;
            }
            // Only remembered, as an exact match may still follow. It serves layouts that differ
            // just in speaker positions, such as 5.1(side) against 5.1.
            if (!sameCount && p->nb_channels == want.nb_channels)
                sameCount = p;
        }
        if (!found) {
            if (sameCount) {
                result = LayoutName(*sameCount);
            } else {
                // Fewer channels than the source: the nearest count below, else the first.
                const AVChannelLayout* pick = codec->ch_layouts;
                // A pick that is too large gives way to the first that fits, and later ones must
                // have more channels. For 3 wanted from 5.1, stereo, mono: 6 is too many, 2
                // replaces it, 1 doesn't. For mono from a list of stereo alone, stereo stays.
                for (const AVChannelLayout* p = codec->ch_layouts; p->nb_channels; ++p)
                    if (p->nb_channels <= want.nb_channels
                        && (pick->nb_channels > want.nb_channels || p->nb_channels > pick->nb_channels))
                        pick = p;
                result = LayoutName(*pick);
            }
        }
    }
    // A parsed layout can own a channel map, freed here; `result` is separate text and stays
    // valid.
    av_channel_layout_uninit(&want);
    return result;
}

} // namespace Velmora::Media::Transcoding
