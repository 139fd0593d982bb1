#include "MediaEngine/EncoderChoices.h"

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

bool IsLosslessPictureCodec(const std::string& name)
{
    static const char* const kNames[] = {"png", "apng", "bmp", "tiff", "gif", "ffv1", "huffyuv",
                                         "ffvhuff", "utvideo", "rawvideo", "qtrle", "libwebp",
                                         "libwebp_anim", "prores", "prores_ks", "dnxhd"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

AVPixelFormat ChoosePixelFormat(const AVCodec* codec, AVPixelFormat source,
                                const std::string& wanted, const std::string& file)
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
    if (!wanted.empty()) {
        const AVPixelFormat f = av_get_pix_fmt(wanted.c_str());
        if (f == AV_PIX_FMT_NONE || !listed(f))
            Fail(MediaErrorKind::Unsupported, "choose pixel format", file,
                 std::string(codec->name) + " cannot take " + wanted);
        return f;
    }
    if (!list)
        return source != AV_PIX_FMT_NONE ? source : AV_PIX_FMT_YUV420P;
    if (std::string(codec->name) == "mjpeg" && listed(AV_PIX_FMT_YUVJ420P))
        return AV_PIX_FMT_YUVJ420P;
    // Delivery codecs: 4:2:0 plays everywhere; lossless picture codecs keep the source's.
    if (!IsLosslessPictureCodec(codec->name) && listed(AV_PIX_FMT_YUV420P))
        return AV_PIX_FMT_YUV420P;
    const bool alpha = source != AV_PIX_FMT_NONE
        && (av_pix_fmt_desc_get(source)->flags & AV_PIX_FMT_FLAG_ALPHA);
    // TIFF can hold YCbCr, but common viewers show only RGB TIFFs right.
    if (std::string(codec->name) == "tiff") {
        const AVPixelFormat rgb = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
        if (listed(rgb))
            return rgb;
    }
    const AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(
        list, source != AV_PIX_FMT_NONE ? source : AV_PIX_FMT_YUV420P, alpha, nullptr);
    return best != AV_PIX_FMT_NONE ? best : list[0];
}

int64_t ConstantQualityCeiling(const AVCodecContext* enc)
{
    const double rate = enc->framerate.num > 0 && enc->framerate.den > 0
        ? av_q2d(enc->framerate) : 30.0;
    const double bits = double(std::max(enc->width, 16)) * std::max(enc->height, 16)
        * std::clamp(rate, 1.0, 240.0);
    return std::clamp<int64_t>(int64_t(bits), 1000000, 500000000);
}

// Quality 1 (smallest) .. 6 (best) in each encoder's own terms.
void ApplyVideoRate(AVCodecContext* enc, const VideoSettings& s, DictPtr& opts)
{
    const std::string name = enc->codec->name;
    // A constant-rate-factor choice made for the software encoder, told in the hardware
    // encoder's own terms (the same 0..51 quantiser scale).
    if (const AVDictionaryEntry* crf = av_dict_get(opts.get(), "crf", nullptr, 0);
        crf && (name.find("_nvenc") != std::string::npos || name.find("_qsv") != std::string::npos
                || name.find("_amf") != std::string::npos)) {
        const std::string value = crf->value;
        SetEntry(opts, "crf", nullptr);
        if (name.find("_nvenc") != std::string::npos) {
            SetEntry(opts, "rc", "vbr");
            SetEntry(opts, "cq", value.c_str());
        } else if (name.find("_qsv") != std::string::npos) {
            enc->global_quality = std::atoi(value.c_str());
        } else {
            SetEntry(opts, "rc", "cqp");
            SetEntry(opts, "qp_i", value.c_str());
            SetEntry(opts, "qp_p", value.c_str());
        }
    }
    const int q = std::clamp(s.quality, 0, 6);
    if (s.bitrateMode == BitrateMode::Cbr && s.bitrate > 0) {
        // A target held to a one-second buffer. No minimum rate: encoders would pad up to it
        // with filler (H.264 HRD filler, MPEG stuffing), and a picture that needs fewer bits
        // is to stay small.
        enc->bit_rate = s.bitrate;
        enc->rc_max_rate = s.bitrate;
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
    static const std::map<std::string, std::array<int, 6>> kCrf = {
        {"libx264", {35, 31, 27, 23, 20, 17}},
        {"libx264rgb", {35, 31, 27, 23, 20, 17}},
        {"libx265", {36, 32, 29, 26, 23, 20}},
        {"libvpx-vp9", {50, 44, 38, 33, 28, 23}},
        {"libvpx", {50, 42, 34, 26, 18, 10}},
        {"libaom-av1", {50, 44, 38, 32, 26, 20}},
    };
    static const std::map<std::string, std::array<int, 6>> kQscale = {
        {"mpeg4", {20, 12, 8, 5, 3, 2}},     {"libxvid", {20, 12, 8, 5, 3, 2}},
        {"mpeg2video", {20, 12, 8, 5, 3, 2}}, {"mpeg1video", {20, 12, 8, 5, 3, 2}},
        {"msmpeg4", {20, 12, 8, 5, 3, 2}},   {"msmpeg4v2", {20, 12, 8, 5, 3, 2}},
        {"wmv1", {20, 12, 8, 5, 3, 2}},      {"wmv2", {20, 12, 8, 5, 3, 2}},
        {"h263", {20, 12, 8, 5, 3, 2}},      {"flv", {20, 12, 8, 5, 3, 2}},
        {"mjpeg", {16, 10, 7, 5, 3, 2}},     {"libtheora", {2, 4, 5, 6, 8, 10}},
    };
    if (auto it = kCrf.find(name); it != kCrf.end()) {
        SetEntry(opts, "crf", int64_t(it->second[q - 1]));
        if (name == "libvpx-vp9" || name == "libaom-av1")
            enc->bit_rate = 0;  // constant quality
        else if (name == "libvpx")
            enc->bit_rate = s.bitrate > 0 ? s.bitrate : ConstantQualityCeiling(enc);
        return;
    }
    if (auto it = kQscale.find(name); it != kQscale.end()) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * it->second[q - 1];
        return;
    }
    if (name == "libwebp" || name == "libwebp_anim") {
        static const int kWebp[6] = {40, 55, 70, 80, 90, 100};
        SetEntry(opts, "quality", int64_t(kWebp[q - 1]));
        return;
    }
    if (name.find("_nvenc") != std::string::npos) {
        static const int kCq[6] = {36, 32, 28, 24, 21, 18};
        SetEntry(opts, "cq", int64_t(kCq[q - 1]));
        return;
    }
    if (name.find("_qsv") != std::string::npos || name.find("_vaapi") != std::string::npos) {
        static const int kQp[6] = {36, 32, 28, 24, 21, 18};
        enc->global_quality = kQp[q - 1];
        return;
    }
    if (s.bitrate > 0)
        enc->bit_rate = s.bitrate;  // lossless and other codecs: no quality scale
}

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

std::string ChooseLayout(const AVCodec* codec, const std::string& wanted)
{
    AVChannelLayout want{};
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
            if (!sameCount && p->nb_channels == want.nb_channels)
                sameCount = p;
        }
        if (!found) {
            if (sameCount) {
                result = LayoutName(*sameCount);
            } else {
                // Fewer channels than the source: the nearest count below, else the first.
                const AVChannelLayout* pick = codec->ch_layouts;
                for (const AVChannelLayout* p = codec->ch_layouts; p->nb_channels; ++p)
                    if (p->nb_channels <= want.nb_channels
                        && (pick->nb_channels > want.nb_channels
                            || p->nb_channels > pick->nb_channels))
                        pick = p;
                result = LayoutName(*pick);
            }
        }
    }
    av_channel_layout_uninit(&want);
    return result;
}

} // namespace Velmora::Media::Transcoding
