#pragma once

#include <string>

// Keys and ids of formats and codecs. Format ids are lower-case container names ("mp4", "mp3",
// "jpg"); codec ids are FFmpeg codec names ("h264", "aac"); encoder names are FFmpeg encoder
// names ("libx264"). The "TAG_" strings are keys in preset and stream property trees.

namespace Velmora::Conf {

struct IFormatFile
{
    // Format ids the program compares with.
    static constexpr const char* FORMAT_GIF = "gif";
    static constexpr const char* FORMAT_SRT = "srt";
    static constexpr const char* FORMAT_ASS = "ass";
    static constexpr const char* FORMAT_SSA = "ssa";

    // Format groups (for input extension lists and open-dialog hints).
    static constexpr const char* GROUP_ALL_VIDEO = "group_all_video";
    static constexpr const char* GROUP_ALL_AUDIO = "group_all_audio";
    static constexpr const char* GROUP_ALL_IMAGES = "group_all_images";

    // Keys of a format description.
    static constexpr const char* TAG_CONTAINER = "container"; // the format id
    static constexpr const char* TAG_MUXER = "muxer";         // FFmpeg muxer name
    static constexpr const char* TAG_EXTENSION = "extension"; // without dot
    static constexpr const char* TAG_LIMITS = "limits";
    static constexpr const char* TAG_LIMITS_AUDIO = "audio"; // most audio tracks, 0 = no audio
    static constexpr const char* TAG_LIMITS_VIDEO = "video";
    static constexpr const char* TAG_ROTATION = "rotate"; // stream metadata: "90", "180", "270"
};

struct IFormatCodec
{
    static constexpr const char* TAG_CODEC_ID = "codec_id";
    static constexpr const char* TAG_ENCODER = "encoder";
    static constexpr const char* TAG_BITRATE_MODE = "bitrate_mode";
    static constexpr const char* TAG_BITRATE_MODE_CBR = "CBR"; // TAG_BITRATE in bit/s
    static constexpr const char* TAG_BITRATE_MODE_VBR = "VBR"; // TAG_QUALITY, in the encoder's own terms
    static constexpr const char* TAG_BITRATE = "bitrate";
    static constexpr const char* TAG_QUALITY = "quality";
    static constexpr const char* TAG_ALLOWED_BITRATES = "allowed_bitrates";
    static constexpr const char* TAG_STREAM_METADATA = "metadata";
};

struct IFormatCodecVideo : IFormatCodec
{
    static constexpr const char* TAG_WIDTH = "width";
    static constexpr const char* TAG_HEIGHT = "height";
    static constexpr const char* TAG_FPS = "fps"; // 0 = as input
    static constexpr const char* TAG_ASPECTX = "aspect_x";
    static constexpr const char* TAG_ASPECTY = "aspect_y";

    static constexpr const char* CODEC_ID_H264 = "h264";
    static constexpr const char* CODEC_ID_H265 = "hevc";
    static constexpr const char* CODEC_ID_VP8 = "vp8";
    static constexpr const char* CODEC_ID_VP9 = "vp9";
    static constexpr const char* CODEC_ID_FLV1 = "flv1";
    static constexpr const char* CODEC_ID_H263 = "h263";
    static constexpr const char* CODEC_ID_MPEG4 = "mpeg4";
    static constexpr const char* CODEC_ID_MPEG1VIDEO = "mpeg1video";
    static constexpr const char* CODEC_ID_MPEG2VIDEO = "mpeg2video";
    static constexpr const char* CODEC_ID_THEORA = "theora";
    static constexpr const char* CODEC_ID_WMV2 = "wmv2";
    static constexpr const char* CODEC_ID_PRORES = "prores";
    static constexpr const char* CODEC_ID_MJPEG = "mjpeg";
    static constexpr const char* CODEC_ID_PNG = "png";
    static constexpr const char* CODEC_ID_GIF = "gif";
    static constexpr const char* CODEC_ID_WEBP = "webp";
    static constexpr const char* CODEC_ID_TIFF = "tiff";
    static constexpr const char* CODEC_ID_BMP = "bmp";

    // Hardware accelerators; numbers are stored in the settings.
    enum AcceleratorType : int {
        ACCELERATOR_NVIDIA = 0,
        ACCELERATOR_SYSTEM = 1, // the system codec framework; none on this platform
        ACCELERATOR_INTEL_HW = 2,
        ACCELERATOR_INTEL_SW = 3,
        ACCELERATOR_AMD = 4,
        ACCELERATOR_NVIDIA_ALT = 5,
    };
};

struct IFormatCodecAudio : IFormatCodec
{
    static constexpr const char* TAG_SAMPLE_RATE = "sample_rate";   // -1 = as input
    static constexpr const char* TAG_LAYOUT = "layout";             // LayoutRecord name
    static constexpr const char* TAG_CH_LAYOUT_UNKNOWN = "unknown"; // = as input

    static constexpr const char* CODEC_ID_AAC = "aac";
    static constexpr const char* CODEC_ID_MP3 = "mp3";
    static constexpr const char* CODEC_ID_AC3 = "ac3";
    static constexpr const char* CODEC_ID_AMR_NB = "amr_nb";
    static constexpr const char* CODEC_ID_OPUS = "opus";
    static constexpr const char* CODEC_ID_VORBIS = "vorbis";
    static constexpr const char* CODEC_ID_FLAC = "flac";
    static constexpr const char* CODEC_ID_ALAC = "alac";
    static constexpr const char* CODEC_ID_WMAV2 = "wmav2";
    static constexpr const char* CODEC_ID_MP2 = "mp2";
    static constexpr const char* CODEC_ID_PCM_S16LE = "pcm_s16le";
    static constexpr const char* CODEC_ID_PCM_S16BE = "pcm_s16be";
};

struct IFormatCodecSubtitle : IFormatCodec
{
    static constexpr const char* CODEC_ID_SRT = "srt";
    static constexpr const char* CODEC_ID_SUBRIP = "subrip";
    static constexpr const char* CODEC_ID_TEXT = "text";
    static constexpr const char* CODEC_ID_ASS = "ass";
    static constexpr const char* CODEC_ID_SSA = "ssa";
    static constexpr const char* CODEC_ID_MOV_TEXT = "mov_text";
};

// The implementation name under which the media core lists an accelerator's codecs:
// 0 and 5 "nvenc", 2 "qsv", 3 "vaapi", 4 "amf"; anything else "" (software).
std::string AcceleratorTypeToImplName(IFormatCodecVideo::AcceleratorType type);

} // namespace Velmora::Conf

namespace Velmora::Proc {
struct ImplNames
{
    static constexpr const char* DEFAULT = "default"; // software codecs
};
} // namespace Velmora::Proc
