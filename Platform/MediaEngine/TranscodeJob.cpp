#include "MediaEngine/TranscodeJob.h"

#include "MediaEngine/FilterGraph.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaCore.h"
#include "MediaEngine/MediaInput.h"
#include "MediaEngine/OutputFile.h"
#include "MediaEngine/Owners.h"
#include "MediaEngine/SubtitleRecoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace Velmora::Media {

namespace {

using Clock = std::chrono::steady_clock;

constexpr AVRational kMicro{1, 1000000};
constexpr int kMaxBadPackets = 100;
constexpr int kKeyframeSearchPackets = 20000;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

int64_t ToUs(int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, kMicro); }
int64_t FromUs(int64_t us, AVRational tb) { return av_rescale_q(us, kMicro, tb); }

// Output-side results: a file or folder that cannot be opened means "cannot write".
int CheckWrite(int rc, const char* step, const std::string& file)
{
    if (rc >= 0)
        return rc;
    MediaErrorKind kind = KindOfCode(rc);
    if (kind == MediaErrorKind::CannotOpen || rc == AVERROR(ENOTDIR) || rc == AVERROR(EROFS))
        kind = MediaErrorKind::CannotWrite;
    throw MediaError(kind, rc, step, file, ErrorText(rc));
}

std::string LayoutName(const AVChannelLayout& layout)
{
    char text[128] = {};
    av_channel_layout_describe(&layout, text, sizeof text);
    return text;
}

std::string RateText(AVRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

// ---------------------------------------------------------------------------------------------
// Encoder choices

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
    const AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(
        list, source != AV_PIX_FMT_NONE ? source : AV_PIX_FMT_YUV420P, alpha, nullptr);
    return best != AV_PIX_FMT_NONE ? best : list[0];
}

// Quality 1 (smallest) .. 6 (best) in each encoder's own terms.
void ApplyVideoRate(AVCodecContext* enc, const VideoSettings& s, AVDictionary** opts)
{
    const std::string name = enc->codec->name;
    const int q = std::clamp(s.quality, 0, 6);
    if (s.bitrateMode == BitrateMode::Cbr && s.bitrate > 0) {
        enc->bit_rate = s.bitrate;
        enc->rc_min_rate = s.bitrate;
        enc->rc_max_rate = s.bitrate;
        enc->rc_buffer_size = int(std::min<int64_t>(s.bitrate, std::numeric_limits<int>::max()));
        if (name == "libx264" || name == "libx265")
            av_dict_set(opts, "nal-hrd", "cbr", 0);
        return;
    }
    if (q == 0) {
        if (s.bitrate > 0)
            enc->bit_rate = s.bitrate;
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
        av_dict_set_int(opts, "crf", it->second[q - 1], 0);
        if (name == "libvpx-vp9" || name == "libaom-av1")
            enc->bit_rate = 0;  // constant quality
        else if (name == "libvpx")
            enc->bit_rate = s.bitrate > 0 ? s.bitrate : 4000000;  // crf caps at the bitrate
        return;
    }
    if (auto it = kQscale.find(name); it != kQscale.end()) {
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * it->second[q - 1];
        return;
    }
    if (name == "libwebp" || name == "libwebp_anim") {
        static const int kWebp[6] = {40, 55, 70, 80, 90, 100};
        av_dict_set_int(opts, "quality", kWebp[q - 1], 0);
        return;
    }
    if (name.find("_nvenc") != std::string::npos) {
        static const int kCq[6] = {36, 32, 28, 24, 21, 18};
        av_dict_set_int(opts, "cq", kCq[q - 1], 0);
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

// The filters after the effects: size, frame rate, and even sizes for subsampled formats.
std::string SizeFilter(int w, int h, ResizeMode mode)
{
    if (w <= 0 && h <= 0)
        return {};
    const std::string W = std::to_string(w), H = std::to_string(h);
    if (w <= 0)
        return "scale=-2:" + H;
    if (h <= 0)
        return "scale=" + W + ":-2";
    switch (mode) {
    case ResizeMode::Stretch:
        return "scale=" + W + ":" + H + ",setsar=1";
    case ResizeMode::Letterbox:
        return "scale=" + W + ":" + H + ":force_original_aspect_ratio=decrease:force_divisible_by=2,"
               "pad=" + W + ":" + H + ":(ow-iw)/2:(oh-ih)/2,setsar=1";
    case ResizeMode::CropToFill:
        return "scale=" + W + ":" + H + ":force_original_aspect_ratio=increase,crop=" + W + ":" + H
            + ",setsar=1";
    case ResizeMode::KeepAspect:
        return "scale=" + W + ":" + H
            + ":force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1";
    }
    return {};
}

// Joins the effect description (plain chain or "[in]...[out]") with our own chain and tail.
// `tail` receives the stream as "[fx]" and must end in "[out]".
std::string ComposeDescription(const std::string& effects, const std::string& chain,
                               const std::string& tail = {})
{
    std::string head;
    if (effects.empty()) {
        head = "[in]null[fx]";
    } else {
        const size_t pos = effects.rfind("[out]");
        if (pos != std::string::npos)
            head = effects.substr(0, pos) + "[fx]" + effects.substr(pos + 5);
        else
            head = (effects.find("[in]") == std::string::npos ? "[in]" : "") + effects + "[fx]";
    }
    const std::string body = chain.empty() ? std::string("null") : chain;
    if (tail.empty())
        return head + ";[fx]" + body + "[out]";
    return head + ";[fx]" + body + "[gx];[gx]" + tail;
}

std::string ComposeAudioDescription(const std::string& effects)
{
    if (effects.empty())
        return {};
    return effects;
}

// Whether the muxer takes the codec. Muxers without a codec list answer "don't know": then
// only their own default codecs count.
bool FormatHolds(const AVOutputFormat* format, AVCodecID id)
{
    const int answer = avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL);
    if (answer == 1)
        return true;
    if (answer < 0)
        return id == format->audio_codec || id == format->video_codec
            || id == format->subtitle_codec;
    return false;
}

// The text subtitle codec a container is written with (the MP4 family names none itself).
AVCodecID TextSubtitleCodec(const AVOutputFormat* format)
{
    if (format->subtitle_codec != AV_CODEC_ID_NONE)
        return format->subtitle_codec;
    static const char* const kMovFamily[] = {"mp4", "mov", "ipod", "3gp", "3g2", "psp", "ismv"};
    for (const char* name : kMovFamily)
        if (std::strcmp(format->name, name) == 0)
            return AV_CODEC_ID_MOV_TEXT;
    return AV_CODEC_ID_NONE;
}

// ---------------------------------------------------------------------------------------------
// Progress

class ProgressMeter {
public:
    explicit ProgressMeter(TranscodeJob::ProgressCallback callback)
        : m_callback(std::move(callback))
        , m_start(Clock::now())
        , m_lastSent(m_start)
    {
    }

    void SetPhase(double base, double span)
    {
        m_base = base;
        m_span = span;
    }

    void AddPaused(Clock::duration d) { m_paused += d; }

    void Report(double fraction)
    {
        if (!std::isfinite(fraction))
            return;
        const double p = std::clamp(m_base + m_span * std::clamp(fraction, 0.0, 1.0), 0.0, 1.0);
        m_fraction = std::max(m_fraction, p);
        const auto now = Clock::now();
        if (!m_callback || now - m_lastSent < kProgressInterval)
            return;
        m_lastSent = now;
        TranscodeProgress progress;
        progress.percent = std::min(99, int(m_fraction * 100.0));
        if (m_fraction > 0.02) {
            const double elapsed =
                std::chrono::duration<double>(now - m_start - m_paused).count();
            progress.remainingSeconds = int(std::lround(elapsed * (1.0 - m_fraction) / m_fraction));
        }
        m_callback(progress);
    }

    void Finish()
    {
        if (m_callback)
            m_callback(TranscodeProgress{100, 0});
    }

private:
    TranscodeJob::ProgressCallback m_callback;
    Clock::time_point m_start;
    Clock::time_point m_lastSent;
    Clock::duration m_paused{};
    double m_fraction = 0.0;
    double m_base = 0.0;
    double m_span = 1.0;
};

// ---------------------------------------------------------------------------------------------
// The job

struct InputPlan {
    std::string path;
    int64_t startUs = 0;        // the container's first timestamp
    int64_t durationUs = -1;    // -1 unknown
    int64_t fileSize = 0;
    int video = kNoStream;
    std::vector<int> audio;
    std::vector<int> subtitles;
    std::vector<KeepInterval> keep;  // never empty; ends clipped to the duration when known
    int64_t keptUs = -1;
};

enum class RouteKind { Video, Audio, Subtitle };

struct Route {
    RouteKind kind = RouteKind::Video;
    int slot = 0;                 // n-th route of its kind (maps the streams of later inputs)
    bool copy = false;
    AVStream* out = nullptr;      // owned by the output context
    const AVCodec* codec = nullptr;
    CodecPtr encoder;
    std::unique_ptr<SubtitleRecoder> recoder;

    // Targets fixed by the first input; later inputs are converted to them.
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    AVRational frameRate{0, 1};
    int sampleRate = 0;
    std::string layout;
    bool fixedFrameSize = false;

    // State for the input being read.
    AVStream* in = nullptr;
    CodecPtr decoder;
    AVRational sampleAspect{0, 1};  // video: the container's or the codec's, whichever is set
    std::unique_ptr<FilterGraph> graph;
    bool done = false;            // past the end of the current segment
    bool started = false;         // copied video: first key frame seen
    int64_t lastInUs = AV_NOPTS_VALUE;

    // Output timeline.
    int64_t nextSample = 0;       // audio encoder pts
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    int64_t lastDts = AV_NOPTS_VALUE;
    int64_t endUs = 0;            // end of what went out, output µs
};

struct Segment {
    int64_t startUs = 0;  // input-relative µs where the segment begins (after the key-frame cut)
    int64_t endUs = 0;    // input-relative µs where it ends (exclusive)
    int64_t offsetUs = 0; // output µs the segment starts at
    int64_t copyEndUs = AV_NOPTS_VALUE;  // copied video: the key frame the cut ended at
};

// Normal writes the output. Measure runs the video of the kept parts through the inputs'
// measuring filters (two-pass stabilisation) and discards the pictures. Palette makes the
// palette of an animated GIF.
enum class Pass { Normal, Measure, Palette };

class Conversion {
public:
    Conversion(const ConversionSetup& setup, JobControl* control, ProgressMeter& meter)
        : m_spec(setup)
        , m_control(control)
        , m_meter(meter)
        , m_packet(MakePacket())
        , m_frame(MakeFrame())
        , m_filtered(MakeFrame())
        , m_encoded(MakePacket())
    {
    }

    TranscodeResult Run();

private:
    void Plan();
    void ResolveStreams(const AVFormatContext* ctx, const InputSetup& in, InputPlan& plan);
    void PrepareOutput();
    void CreateRoutes(const MediaInput& first);
    void ProcessAll();
    void AttachInput(size_t index, MediaInput& input);
    void BuildGraph(Route& route, size_t index);
    void OpenEncoder(Route& route);
    void CreateCopyStream(Route& route);
    void CreateSubtitleStream(Route& route);
    void WriteHeader();
    void RunSegment(size_t index, MediaInput& input, const KeepInterval& part, bool seek);
    int64_t FindCutKeyframe(MediaInput& input, const InputPlan& plan, int64_t startUs);
    void CopyPacket(Route& route, AVPacket* pkt, Segment& seg, const InputPlan& plan);
    void RecodeSubtitle(Route& route, AVPacket* pkt, const Segment& seg, const InputPlan& plan);
    void Decode(Route& route, const AVPacket* pkt, const Segment& seg, const InputPlan& plan);
    void TakeFrame(Route& route, AVFrame* frame, const Segment& seg, const InputPlan& plan);
    void PullGraph(Route& route);
    void EncodeFiltered(Route& route, AVFrame* frame);
    void SendToEncoder(Route& route, AVFrame* frame);
    void FillSilence(Route& route, int64_t untilUs);
    void FinishInput(bool last);
    void Write(Route& route, AVPacket* pkt);
    void ReportProgress(const Route& route, int64_t outUs);
    void ReportBytes(MediaInput& input, size_t index);
    void CheckControl();
    void Finish();

    Route* RouteForStream(int streamIndex);
    bool AllDone() const;

    const ConversionSetup& m_spec;
    JobControl* m_control;
    ProgressMeter& m_meter;

    std::vector<InputPlan> m_plans;
    std::vector<Route> m_routes;
    std::map<int, Route*> m_streamRoutes;  // input stream index -> route (current input)
    Route* m_mainRoute = nullptr;
    bool m_copyJoin = true;
    int64_t m_totalUs = -1;
    int64_t m_totalBytes = 0;
    int64_t m_bytesBefore = 0;
    int64_t m_offsetUs = 0;
    int m_badPackets = 0;
    Pass m_pass = Pass::Normal;
    FramePtr m_palette;           // animated GIF: the palette of the first pass
    FramePtr m_imageCandidate;    // picture output: the last frame before the wanted time
    bool m_imageDone = false;
    std::vector<std::pair<std::string, std::string>> m_containerTags;

    const AVOutputFormat* m_format = nullptr;
    std::unique_ptr<OutputFile> m_file;  // before m_output: the context is closed first
    OutputPtr m_output;
    bool m_headerWritten = false;

    PacketPtr m_packet;
    FramePtr m_frame;
    FramePtr m_filtered;
    PacketPtr m_encoded;
};

void Conversion::CheckControl()
{
    if (!m_control)
        return;
    if (m_control->IsPaused()) {
        const auto since = Clock::now();
        const bool go = m_control->WaitWhilePaused();
        m_meter.AddPaused(Clock::now() - since);
        if (!go)
            Fail(MediaErrorKind::Stopped, "convert", {}, "stopped");
    }
    if (m_control->IsStopped())
        Fail(MediaErrorKind::Stopped, "convert", {}, "stopped");
}

void Conversion::ResolveStreams(const AVFormatContext* ctx, const InputSetup& in, InputPlan& plan)
{
    auto checkIndex = [&](int index, AVMediaType type) {
        if (index < 0 || index >= int(ctx->nb_streams)
            || ctx->streams[index]->codecpar->codec_type != type)
            Fail(MediaErrorKind::CannotOpen, "choose streams", in.path,
                 "no " + std::string(av_get_media_type_string(type)) + " stream "
                     + std::to_string(index));
        return index;
    };
    auto best = [&](AVMediaType type) {
        const int found = av_find_best_stream(const_cast<AVFormatContext*>(ctx), type, -1, -1,
                                              nullptr, 0);
        if (found < 0)
            return int(kNoStream);
        if (type == AVMEDIA_TYPE_VIDEO
            && (ctx->streams[found]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            for (unsigned i = 0; i < ctx->nb_streams; ++i)
                if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                    && !(ctx->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
                    return int(i);
            return int(kNoStream);
        }
        return found;
    };

    const bool wantVideo = m_spec.video.enabled;
    const bool wantAudio = m_spec.audio.enabled && m_spec.output.kind == OutputKind::Media;
    plan.video = kNoStream;
    if (wantVideo) {
        if (in.videoStream == kAutoStream)
            plan.video = best(AVMEDIA_TYPE_VIDEO);
        else if (in.videoStream != kNoStream)
            plan.video = checkIndex(in.videoStream, AVMEDIA_TYPE_VIDEO);
    }
    if (wantAudio) {
        for (int a : in.audioStreams) {
            int index = a == kAutoStream ? best(AVMEDIA_TYPE_AUDIO)
                                         : (a == kNoStream ? int(kNoStream)
                                                           : checkIndex(a, AVMEDIA_TYPE_AUDIO));
            if (index >= 0
                && std::find(plan.audio.begin(), plan.audio.end(), index) == plan.audio.end())
                plan.audio.push_back(index);
        }
    }
    if (m_spec.subtitles != SubtitleMode::Drop && m_spec.output.kind == OutputKind::Media)
        for (int s : in.subtitleStreams)
            plan.subtitles.push_back(checkIndex(s, AVMEDIA_TYPE_SUBTITLE));
}

void Conversion::Plan()
{
    if (m_spec.inputs.empty())
        Fail(MediaErrorKind::CannotOpen, "open input", {}, "nothing to convert");
    bool unknown = false;
    m_totalUs = 0;
    for (const InputSetup& in : m_spec.inputs) {
        MediaInput input(in.path, m_control);
        const AVFormatContext* ctx = input.Context();
        InputPlan plan;
        plan.path = in.path;
        plan.startUs = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
        plan.durationUs = ctx->duration > 0 ? ctx->duration : -1;
        plan.fileSize = ctx->pb ? std::max<int64_t>(0, avio_size(ctx->pb)) : 0;
        ResolveStreams(ctx, in, plan);
        if (m_plans.empty()) {
            const AVDictionaryEntry* tag = nullptr;
            while ((tag = av_dict_get(ctx->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
                const std::string key = tag->key;
                if (key != "encoder" && key != "major_brand" && key != "minor_version"
                    && key != "compatible_brands")
                    m_containerTags.emplace_back(key, tag->value);
            }
        }

        plan.keep = in.keep;
        if (plan.keep.empty())
            plan.keep.push_back(KeepInterval{});
        for (KeepInterval& part : plan.keep) {
            part.start = std::max<int64_t>(0, part.start);
            if (plan.durationUs > 0)
                part.end = std::min(part.end, plan.durationUs);
            if (part.end < part.start)
                Fail(MediaErrorKind::InvalidData, "cut", in.path, "bad interval");
        }
        if (plan.durationUs > 0) {
            plan.keptUs = 0;
            for (const KeepInterval& part : plan.keep)
                plan.keptUs += part.end - part.start;
            m_totalUs += plan.keptUs;
        } else {
            unknown = true;
        }
        m_totalBytes += plan.fileSize;
        m_plans.push_back(std::move(plan));
    }
    if (unknown)
        m_totalUs = -1;

    const InputPlan& first = m_plans.front();
    if (m_spec.output.kind != OutputKind::Media && first.video < 0)
        Fail(MediaErrorKind::Unsupported, "choose streams", first.path,
             "a file without video cannot become a picture");
    if (first.video < 0 && first.audio.empty())
        Fail(MediaErrorKind::Unsupported, "choose streams", first.path,
             "nothing to convert: no chosen video or audio stream");
    for (const InputPlan& plan : m_plans) {
        if ((plan.video >= 0) != (first.video >= 0))
            Fail(MediaErrorKind::Unsupported, "join", plan.path,
                 "some files to join have no video stream");
        if (plan.audio.size() != first.audio.size())
            Fail(MediaErrorKind::Unsupported, "join", plan.path,
                 "the files to join have different numbers of audio streams");
    }
    if (m_plans.size() > 1) {
        std::vector<std::string> paths;
        for (const InputPlan& plan : m_plans)
            paths.push_back(plan.path);
        m_copyJoin = CanJoinByCopy(paths);
        for (InputPlan& plan : m_plans)
            plan.subtitles.clear();  // subtitles are not carried through joins
    }
}

void Conversion::PrepareOutput()
{
    const std::string& target = m_spec.output.path;
    if (!m_spec.output.container.empty()) {
        m_format = av_guess_format(m_spec.output.container.c_str(), nullptr, nullptr);
        if (!m_format)
            Fail(MediaErrorKind::Unsupported, "choose output format", target,
                 "unknown format " + m_spec.output.container);
    } else if (m_spec.output.kind == OutputKind::Image) {
        m_format = av_guess_format("image2", nullptr, nullptr);
    } else {
        m_format = av_guess_format(nullptr, target.c_str(), nullptr);
        if (!m_format)
            Fail(MediaErrorKind::Unsupported, "choose output format", target,
                 "no format for this file name");
    }
    std::vector<std::string> sources;
    for (const InputPlan& plan : m_plans)
        sources.push_back(plan.path);
    m_file = std::make_unique<OutputFile>(target, sources, m_spec.output.overwrite);

    AVFormatContext* raw = nullptr;
    CheckWrite(avformat_alloc_output_context2(&raw, m_format, nullptr,
                                              m_file->TemporaryPath().c_str()),
               "create output", target);
    m_output.reset(raw);
}

void Conversion::CreateRoutes(const MediaInput& first)
{
    const InputPlan& plan = m_plans.front();
    const AVFormatContext* ctx = first.Context();
    const bool gif = m_spec.output.kind == OutputKind::AnimatedGif;
    const bool image = m_spec.output.kind != OutputKind::Media;

    auto holds = [this](AVCodecID id) { return FormatHolds(m_format, id); };
    // Formats whose only video is cover art: a video route there is dropped, not an error.
    const bool coverArtOnly = m_format->video_codec == AV_CODEC_ID_NONE
        || ((m_format->video_codec == AV_CODEC_ID_PNG || m_format->video_codec == AV_CODEC_ID_MJPEG)
            && !image);

    if (plan.video >= 0) {
        Route route;
        route.kind = RouteKind::Video;
        const AVStream* st = ctx->streams[plan.video];
        route.copy = m_spec.video.copy && !image && m_copyJoin && holds(st->codecpar->codec_id)
            && m_spec.inputs.front().videoFilter.empty();
        if (!route.copy) {
            const std::string name = gif && m_format->video_codec == AV_CODEC_ID_GIF
                ? std::string("gif")
                : m_spec.video.encoder;
            route.codec = avcodec_find_encoder_by_name(name.c_str());
            if (!route.codec || route.codec->type != AVMEDIA_TYPE_VIDEO)
                Fail(MediaErrorKind::Unsupported, "open video encoder", m_spec.output.path,
                     "no video encoder " + name);
            if (!holds(route.codec->id) && !image) {
                if (coverArtOnly) {
                    route.codec = nullptr;  // audio format: the video is left out
                } else {
                    Fail(MediaErrorKind::Unsupported, "open video encoder", m_spec.output.path,
                         std::string(route.codec->name) + " is not supported by "
                             + m_format->name);
                }
            }
        }
        if (route.copy || route.codec)
            m_routes.push_back(std::move(route));
    }
    int slot = 0;
    for (int index : plan.audio) {
        if (image)
            break;
        Route route;
        route.kind = RouteKind::Audio;
        route.slot = slot++;
        const AVStream* st = ctx->streams[index];
        route.copy = m_spec.audio.copy && m_copyJoin && holds(st->codecpar->codec_id)
            && m_spec.inputs.front().audioFilter.empty();
        if (!route.copy) {
            route.codec = avcodec_find_encoder_by_name(m_spec.audio.encoder.c_str());
            if (!route.codec || route.codec->type != AVMEDIA_TYPE_AUDIO)
                Fail(MediaErrorKind::Unsupported, "open audio encoder", m_spec.output.path,
                     "no audio encoder " + m_spec.audio.encoder);
            if (!holds(route.codec->id))
                Fail(MediaErrorKind::Unsupported, "open audio encoder", m_spec.output.path,
                     std::string(route.codec->name) + " is not supported by " + m_format->name);
        }
        m_routes.push_back(std::move(route));
    }
    slot = 0;
    for (int index : plan.subtitles) {
        const AVStream* st = ctx->streams[index];
        Route route;
        route.kind = RouteKind::Subtitle;
        route.slot = slot++;
        const AVCodecID id = st->codecpar->codec_id;
        if (holds(id)) {
            route.copy = true;
        } else if (m_spec.subtitles == SubtitleMode::Convert && IsTextSubtitle(id)
                   && IsTextSubtitle(TextSubtitleCodec(m_format))) {
            route.codec = avcodec_find_encoder(TextSubtitleCodec(m_format));
            if (!route.codec)
                continue;
        } else {
            LOG(INFO) << "Subtitle stream " << index << " (" << avcodec_get_name(id)
                      << ") cannot go into " << m_format->name << "; left out";
            continue;
        }
        m_routes.push_back(std::move(route));
    }
    if (m_routes.empty() || (m_routes.front().kind == RouteKind::Subtitle))
        Fail(MediaErrorKind::Unsupported, "choose streams", m_spec.output.path,
             "no stream of the input fits this format");
    for (Route& r : m_routes)
        if (r.kind == RouteKind::Video) {
            m_mainRoute = &r;
            break;
        }
    if (!m_mainRoute)
        m_mainRoute = &m_routes.front();
}

void Conversion::AttachInput(size_t index, MediaInput& input)
{
    const InputPlan& plan = m_plans[index];
    AVFormatContext* ctx = input.Context();
    m_streamRoutes.clear();
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = AVDISCARD_ALL;
    for (Route& route : m_routes) {
        route.in = nullptr;
        route.decoder.reset();
        route.graph.reset();
        route.recoder.reset();
        int stream = -1;
        if (route.kind == RouteKind::Video)
            stream = plan.video;
        else if (route.kind == RouteKind::Audio)
            stream = route.slot < int(plan.audio.size()) ? plan.audio[size_t(route.slot)] : -1;
        else
            stream = route.slot < int(plan.subtitles.size()) ? plan.subtitles[size_t(route.slot)]
                                                             : -1;
        if (stream < 0)
            continue;
        if (m_pass != Pass::Normal && route.kind != RouteKind::Video)
            continue;
        route.in = ctx->streams[stream];
        route.in->discard = AVDISCARD_DEFAULT;
        m_streamRoutes[stream] = &route;

        if (route.kind == RouteKind::Subtitle) {
            if (!route.copy)
                route.recoder = std::make_unique<SubtitleRecoder>(route.in, route.codec->name,
                                                                  plan.path);
            continue;
        }
        if (route.copy)
            continue;
        const AVCodec* decoder = avcodec_find_decoder(route.in->codecpar->codec_id);
        if (!decoder)
            Fail(MediaErrorKind::Unsupported, "open decoder", plan.path,
                 std::string("no decoder for ") + avcodec_get_name(route.in->codecpar->codec_id));
        route.decoder.reset(avcodec_alloc_context3(decoder));
        if (!route.decoder)
            Fail(MediaErrorKind::OutOfMemory, "open decoder", plan.path, "out of memory");
        Check(avcodec_parameters_to_context(route.decoder.get(), route.in->codecpar),
              "open decoder", plan.path);
        route.decoder->pkt_timebase = route.in->time_base;
        if (route.kind == RouteKind::Video) {
            const AVCodecParameters* par = route.in->codecpar;
            if (av_image_check_size2(par->width, par->height, INT64_MAX, AVPixelFormat(par->format),
                                     0, nullptr) < 0)
                Fail(MediaErrorKind::InvalidData, "open decoder", plan.path, "bad picture size");
            route.decoder->framerate = av_guess_frame_rate(ctx, route.in, nullptr);
            route.sampleAspect = av_guess_sample_aspect_ratio(ctx, route.in, nullptr);
        } else if (route.in->codecpar->sample_rate <= 0
                   || route.in->codecpar->sample_rate > 1536000
                   || route.in->codecpar->ch_layout.nb_channels > 64) {
            Fail(MediaErrorKind::InvalidData, "open decoder", plan.path, "bad audio format");
        }
        Check(avcodec_open2(route.decoder.get(), decoder, nullptr), "open decoder", plan.path);
        BuildGraph(route, index);
    }
}

void Conversion::BuildGraph(Route& route, size_t index)
{
    const InputSetup& in = m_spec.inputs[index];
    const AVCodecContext* dec = route.decoder.get();
    const bool first = !route.encoder;  // targets not fixed yet
    FilterGraph::Source source;
    source.timeBase = {route.in->time_base.num, route.in->time_base.den};
    FilterGraph::Sink sink;

    if (route.kind == RouteKind::Video) {
        source.kind = FilterGraph::Kind::Video;
        source.width = dec->width;
        source.height = dec->height;
        source.pixelFormat = dec->pix_fmt;
        const AVRational sar = route.sampleAspect.num > 0 && route.sampleAspect.den > 0
            ? route.sampleAspect : dec->sample_aspect_ratio;
        source.sampleAspect = {sar.num, sar.den};
        const AVRational rate = dec->framerate;
        if (rate.num > 0 && rate.den > 0)
            source.frameRate = {rate.num, rate.den};
        const VideoSettings& s = m_spec.video;

        std::string chain;
        auto add = [&chain](const std::string& f) {
            if (!f.empty())
                chain += (chain.empty() ? "" : ",") + f;
        };
        if (first) {
            add(SizeFilter(s.width, s.height, s.resizeMode));
            if (s.frameRateNum > 0 && s.frameRateDen > 0)
                add("fps=" + std::to_string(s.frameRateNum) + "/" + std::to_string(s.frameRateDen));
            else if (route.codec && (route.codec->id == AV_CODEC_ID_MPEG2VIDEO
                                     || route.codec->id == AV_CODEC_ID_MPEG1VIDEO)
                     && !(rate.num > 0 && rate.den > 0))
                add("fps=25");
            if (m_pass == Pass::Normal) {
                route.pixelFormat = m_spec.output.kind == OutputKind::AnimatedGif
                    ? AV_PIX_FMT_PAL8
                    : ChoosePixelFormat(route.codec, dec->pix_fmt, s.pixelFormat, in.path);
                const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(route.pixelFormat);
                if (desc && (desc->log2_chroma_w || desc->log2_chroma_h))
                    add("scale=trunc(iw/2)*2:trunc(ih/2)*2");
            }
        } else {
            // Later inputs of a join: the first one's size, shape and rate.
            if (dec->width != route.width || dec->height != route.height)
                add(SizeFilter(route.width, route.height, ResizeMode::Letterbox));
            if (route.frameRate.num > 0 && av_cmp_q(rate, route.frameRate) != 0)
                add("fps=" + RateText(route.frameRate));
        }

        std::string description;
        std::vector<FilterGraph::Still> stills = in.videoStills;
        if (m_pass == Pass::Measure) {
            route.graph = std::make_unique<FilterGraph>(source, sink, in.videoMeasureFilter);
            return;
        }
        if (m_pass == Pass::Palette) {
            description = ComposeDescription(in.videoFilter, chain, "palettegen[out]");
        } else if (m_spec.output.kind == OutputKind::AnimatedGif) {
            FilterGraph::Still palette;
            palette.label = "gifpalette";
            palette.width = m_palette->width;
            palette.height = m_palette->height;
            palette.rgba.resize(size_t(palette.width) * size_t(palette.height) * 4);
            for (int y = 0; y < palette.height; ++y)
                for (int x = 0; x < palette.width; ++x) {
                    uint32_t v = 0;
                    std::memcpy(&v, m_palette->data[0] + y * m_palette->linesize[0] + x * 4, 4);
                    uint8_t* px = &palette.rgba[(size_t(y) * size_t(palette.width) + size_t(x)) * 4];
                    px[0] = uint8_t(v >> 16);
                    px[1] = uint8_t(v >> 8);
                    px[2] = uint8_t(v);
                    px[3] = uint8_t(v >> 24);
                }
            stills.push_back(std::move(palette));
            description = ComposeDescription(in.videoFilter, chain,
                                             "[gifpalette]paletteuse=dither=bayer[out]");
        } else {
            description = ComposeDescription(in.videoFilter, chain);
        }
        if (m_pass == Pass::Normal)
            sink.pixelFormats = {int(route.pixelFormat)};
        route.graph = std::make_unique<FilterGraph>(source, sink, description, stills);
        if (m_pass == Pass::Normal && !first
            && (route.graph->SinkWidth() != route.width
                || route.graph->SinkHeight() != route.height))
            Fail(MediaErrorKind::Unsupported, "join", in.path,
                 "the effects of this file change the picture size");
        return;
    }

    // Audio
    source.kind = FilterGraph::Kind::Audio;
    source.sampleRate = dec->sample_rate;
    source.sampleFormat = dec->sample_fmt;
    source.channels = dec->ch_layout.nb_channels;
    if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        source.channelLayout = LayoutName(dec->ch_layout);
    source.timeBase = {1, dec->sample_rate};
    if (first) {
        const AudioSettings& s = m_spec.audio;
        route.sampleRate = NearestSampleRate(route.codec, s.sampleRate > 0 ? s.sampleRate
                                                                           : dec->sample_rate);
        std::string layout = s.channelLayout;
        if (layout.empty()) {
            if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
                layout = LayoutName(dec->ch_layout);
            } else {
                AVChannelLayout guess{};
                av_channel_layout_default(&guess, dec->ch_layout.nb_channels);
                layout = LayoutName(guess);
            }
        }
        route.layout = ChooseLayout(route.codec, layout);
    }
    if (route.codec->sample_fmts)
        for (const AVSampleFormat* f = route.codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            sink.sampleFormats.push_back(*f);
    if (route.encoder)
        sink.sampleFormats = {int(route.encoder->sample_fmt)};
    sink.sampleRates = {route.sampleRate};
    sink.channelLayouts = {route.layout};
    route.graph = std::make_unique<FilterGraph>(
        source, sink, ComposeAudioDescription(m_spec.inputs[index].audioFilter));
    if (route.fixedFrameSize)
        route.graph->SetFrameSize(route.encoder->frame_size);
}

void Conversion::OpenEncoder(Route& route)
{
    const std::string& target = m_spec.output.path;
    route.encoder.reset(avcodec_alloc_context3(route.codec));
    AVCodecContext* enc = route.encoder.get();
    if (!enc)
        Fail(MediaErrorKind::OutOfMemory, "open encoder", target, "out of memory");
    AVDictionary* rawOpts = nullptr;
    const FilterGraph& g = *route.graph;
    const auto& extra = route.kind == RouteKind::Video ? m_spec.video.options
                                                       : m_spec.audio.options;
    for (const auto& [key, value] : extra)
        av_dict_set(&rawOpts, key.c_str(), value.c_str(), 0);

    if (route.kind == RouteKind::Video) {
        enc->width = g.SinkWidth();
        enc->height = g.SinkHeight();
        enc->pix_fmt = AVPixelFormat(g.SinkPixelFormat());
        const FilterGraph::Ratio sar = g.SinkSampleAspect();
        enc->sample_aspect_ratio = {sar.num, sar.den};
        const FilterGraph::Ratio rate = g.SinkFrameRate();
        const FilterGraph::Ratio tb = g.SinkTimeBase();
        if (rate.num > 0 && rate.den > 0) {
            enc->framerate = {rate.num, rate.den};
            enc->time_base = av_inv_q(enc->framerate);
        } else {
            enc->time_base = {tb.num, tb.den};
        }
        if (m_spec.output.kind == OutputKind::Image)
            enc->time_base = {1, 25};
        route.width = enc->width;
        route.height = enc->height;
        route.frameRate = enc->framerate;
        if (enc->width <= 0 || enc->height <= 0
            || av_image_check_size2(enc->width, enc->height, INT64_MAX, enc->pix_fmt, 0, nullptr) < 0)
            Fail(MediaErrorKind::InvalidData, "open video encoder", target, "bad picture size");
        ApplyVideoRate(enc, m_spec.video, &rawOpts);
    } else {
        enc->sample_fmt = AVSampleFormat(g.SinkSampleFormat());
        enc->sample_rate = g.SinkSampleRate();
        Check(av_channel_layout_from_string(&enc->ch_layout, g.SinkChannelLayout().c_str()),
              "open audio encoder", target);
        enc->time_base = {1, enc->sample_rate};
        if (m_spec.audio.bitrate > 0)
            enc->bit_rate = m_spec.audio.bitrate;
        if (m_spec.audio.bitrateMode == BitrateMode::Cbr && m_spec.audio.bitrate > 0) {
            enc->rc_min_rate = enc->rc_max_rate = m_spec.audio.bitrate;
            if (std::string(route.codec->name) == "libopus")
                av_dict_set(&rawOpts, "vbr", "off", 0);
        }
    }
    if (m_format->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int rc = avcodec_open2(enc, route.codec, &rawOpts);
    AVDictionaryEntry* left = nullptr;
    while ((left = av_dict_get(rawOpts, "", left, AV_DICT_IGNORE_SUFFIX)))
        LOG(WARNING) << route.codec->name << " ignored the option " << left->key;
    av_dict_free(&rawOpts);
    Check(rc, route.kind == RouteKind::Video ? "open video encoder" : "open audio encoder",
          target);

    if (route.kind == RouteKind::Audio && enc->frame_size > 0
        && !(route.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        route.fixedFrameSize = true;
        route.graph->SetFrameSize(enc->frame_size);
    }

    route.out = avformat_new_stream(m_output.get(), nullptr);
    if (!route.out)
        Fail(MediaErrorKind::OutOfMemory, "add output stream", target, "out of memory");
    CheckWrite(avcodec_parameters_from_context(route.out->codecpar, enc), "add output stream",
               target);
    route.out->time_base = enc->time_base;
    if (route.kind == RouteKind::Video && enc->framerate.num > 0)
        route.out->avg_frame_rate = enc->framerate;
}

void Conversion::CreateCopyStream(Route& route)
{
    const std::string& target = m_spec.output.path;
    route.out = avformat_new_stream(m_output.get(), nullptr);
    if (!route.out)
        Fail(MediaErrorKind::OutOfMemory, "add output stream", target, "out of memory");
    CheckWrite(avcodec_parameters_copy(route.out->codecpar, route.in->codecpar),
               "add output stream", target);
    route.out->codecpar->codec_tag = 0;
    route.out->time_base = route.in->time_base;
    route.out->avg_frame_rate = route.in->avg_frame_rate;
    route.out->r_frame_rate = route.in->r_frame_rate;
    route.out->sample_aspect_ratio = route.in->sample_aspect_ratio;
    for (int i = 0; i < route.in->nb_side_data; ++i) {
        const AVPacketSideData& sd = route.in->side_data[i];
        if (route.kind == RouteKind::Video && m_spec.video.rotation >= 0
            && sd.type == AV_PKT_DATA_DISPLAYMATRIX)
            continue;
        uint8_t* copy = av_stream_new_side_data(route.out, sd.type, sd.size);
        if (!copy)
            Fail(MediaErrorKind::OutOfMemory, "add output stream", target, "out of memory");
        std::memcpy(copy, sd.data, sd.size);
    }
}

void Conversion::CreateSubtitleStream(Route& route)
{
    const std::string& target = m_spec.output.path;
    if (route.copy) {
        CreateCopyStream(route);
        return;
    }
    route.recoder->Open(m_format->flags & AVFMT_GLOBALHEADER);
    route.out = avformat_new_stream(m_output.get(), nullptr);
    if (!route.out)
        Fail(MediaErrorKind::OutOfMemory, "add output stream", target, "out of memory");
    CheckWrite(avcodec_parameters_from_context(route.out->codecpar, route.recoder->Encoder()),
               "add output stream", target);
    route.out->time_base = AV_TIME_BASE_Q;
}

void Conversion::WriteHeader()
{
    const std::string& target = m_spec.output.path;
    AVFormatContext* out = m_output.get();
    for (Route& route : m_routes) {
        if (!route.in) {
            Fail(MediaErrorKind::Unsupported, "add output stream", target, "stream without source");
        }
        if (route.kind == RouteKind::Subtitle)
            CreateSubtitleStream(route);
        else if (route.copy)
            CreateCopyStream(route);
        else
            OpenEncoder(route);

        av_dict_copy(&route.out->metadata, route.in->metadata, 0);
        av_dict_set(&route.out->metadata, "handler_name", nullptr, 0);
        av_dict_set(&route.out->metadata, "encoder", nullptr, 0);
        av_dict_set(&route.out->metadata, "rotate", nullptr, 0);
        route.out->disposition = route.in->disposition & (AV_DISPOSITION_DEFAULT
                                                          | AV_DISPOSITION_FORCED);
        if (route.kind == RouteKind::Video && !route.copy) {
            // The pictures are not turned: keep telling players how to show them.
            const uint8_t* matrix = av_stream_get_side_data(route.in, AV_PKT_DATA_DISPLAYMATRIX,
                                                            nullptr);
            if (matrix && m_spec.video.rotation < 0) {
                uint8_t* copy = av_stream_new_side_data(route.out, AV_PKT_DATA_DISPLAYMATRIX,
                                                        sizeof(int32_t) * 9);
                if (copy)
                    std::memcpy(copy, matrix, sizeof(int32_t) * 9);
            }
        }
        if (route.kind == RouteKind::Video && m_spec.video.rotation >= 0
            && m_spec.video.rotation % 360 != 0) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(route.out, AV_PKT_DATA_DISPLAYMATRIX,
                                        sizeof(int32_t) * 9));
            if (!matrix)
                Fail(MediaErrorKind::OutOfMemory, "add output stream", target, "out of memory");
            // Clockwise degrees, as the "rotate" tag counts them.
            av_display_rotation_set(matrix, -double(m_spec.video.rotation % 360));
        }
    }

    // Container tags: the first input's, then the job's own.
    for (const auto& [key, value] : m_containerTags)
        av_dict_set(&out->metadata, key.c_str(), value.c_str(), 0);
    for (const auto& [key, value] : m_spec.output.metadata)
        av_dict_set(&out->metadata, key.c_str(), value.c_str(), 0);

    if (!(m_format->flags & AVFMT_NOFILE))
        CheckWrite(avio_open(&out->pb, m_file->TemporaryPath().c_str(), AVIO_FLAG_WRITE),
                   "open output file", target);
    AVDictionary* opts = nullptr;
    if (m_spec.output.kind == OutputKind::Image)
        av_dict_set(&opts, "update", "1", 0);
    const int rc = avformat_write_header(out, &opts);
    av_dict_free(&opts);
    CheckWrite(rc, "write header", target);
    m_headerWritten = true;
}

Route* Conversion::RouteForStream(int streamIndex)
{
    auto it = m_streamRoutes.find(streamIndex);
    return it == m_streamRoutes.end() ? nullptr : it->second;
}

bool Conversion::AllDone() const
{
    if (m_imageDone)
        return true;
    bool any = false;
    for (const Route& r : m_routes) {
        if (!r.in || r.kind == RouteKind::Subtitle)
            continue;
        if (m_pass != Pass::Normal && r.kind != RouteKind::Video)
            continue;
        any = true;
        if (!r.done)
            return false;
    }
    return any;
}

void Conversion::ProcessAll()
{
    m_offsetUs = 0;
    m_bytesBefore = 0;
    for (size_t i = 0; i < m_plans.size(); ++i) {
        const InputPlan& plan = m_plans[i];
        MediaInput input(plan.path, m_control);
        AttachInput(i, input);
        if (m_pass == Pass::Normal && !m_headerWritten)
            WriteHeader();
        for (size_t k = 0; k < plan.keep.size() && !m_imageDone; ++k)
            RunSegment(i, input, plan.keep[k], k > 0 || plan.keep[k].start > 0);
        FinishInput(i + 1 == m_plans.size());
        m_bytesBefore += plan.fileSize;
        if (m_imageDone)
            break;
    }
}

int64_t Conversion::FindCutKeyframe(MediaInput& input, const InputPlan& plan, int64_t startUs)
{
    Route* video = nullptr;
    for (Route& r : m_routes)
        if (r.kind == RouteKind::Video && r.copy && r.in)
            video = &r;
    if (!video)
        return startUs;
    AVFormatContext* ctx = input.Context();
    Check(av_seek_frame(ctx, -1, plan.startUs + startUs, AVSEEK_FLAG_BACKWARD), "seek",
          plan.path);
    int64_t found = startUs;
    for (int n = 0; n < kKeyframeSearchPackets && input.Read(m_packet.get()); ++n) {
        const bool hit = m_packet->stream_index == video->in->index
            && (m_packet->flags & AV_PKT_FLAG_KEY) && m_packet->pts != AV_NOPTS_VALUE;
        if (hit)
            found = ToUs(m_packet->pts, video->in->time_base) - plan.startUs;
        av_packet_unref(m_packet.get());
        if (hit)
            break;
    }
    return std::min(found, startUs);
}

void Conversion::RunSegment(size_t index, MediaInput& input, const KeepInterval& part, bool seek)
{
    const InputPlan& plan = m_plans[index];
    Segment seg;
    seg.startUs = part.start;
    seg.endUs = part.end;
    seg.offsetUs = m_offsetUs;
    if (seek) {
        seg.startUs = FindCutKeyframe(input, plan, part.start);
        Check(av_seek_frame(input.Context(), -1, plan.startUs + seg.startUs, AVSEEK_FLAG_BACKWARD),
              "seek", plan.path);
        for (Route& r : m_routes)
            if (r.decoder)
                avcodec_flush_buffers(r.decoder.get());
    }
    for (Route& r : m_routes) {
        r.done = false;
        r.started = false;
        r.lastInUs = AV_NOPTS_VALUE;
    }

    while (!AllDone()) {
        if (!input.Read(m_packet.get()))
            break;
        Route* route = RouteForStream(m_packet->stream_index);
        if (route) {
            if (route->kind == RouteKind::Subtitle && !route->copy)
                RecodeSubtitle(*route, m_packet.get(), seg, plan);
            else if (route->copy)
                CopyPacket(*route, m_packet.get(), seg, plan);
            else if (!route->done)
                Decode(*route, m_packet.get(), seg, plan);
        }
        av_packet_unref(m_packet.get());
        CheckControl();
        if (m_totalUs <= 0)
            ReportBytes(input, index);
    }
    // Drain the decoders: their last frames still belong to this segment.
    for (Route& r : m_routes) {
        if (!r.decoder || !r.in)
            continue;
        const int rc = avcodec_send_packet(r.decoder.get(), nullptr);
        if (rc < 0 && rc != AVERROR_EOF)
            Check(rc, "drain decoder", plan.path);
        for (;;) {
            const int got = avcodec_receive_frame(r.decoder.get(), m_frame.get());
            if (got == AVERROR_EOF || got == AVERROR(EAGAIN))
                break;
            Check(got, "decode", plan.path);
            TakeFrame(r, m_frame.get(), seg, plan);
            av_frame_unref(m_frame.get());
        }
    }
    int64_t end = m_offsetUs;
    for (const Route& r : m_routes)
        if (r.in && r.kind != RouteKind::Subtitle)
            end = std::max(end, r.endUs);
    if (end == m_offsetUs)
        end += std::max<int64_t>(0, std::min(part.end, plan.durationUs > 0 ? plan.durationUs
                                                                            : part.end)
                                        - part.start);
    m_offsetUs = end;
}

void Conversion::CopyPacket(Route& route, AVPacket* pkt, Segment& seg, const InputPlan& plan)
{
    const AVRational inTb = route.in->time_base;
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE)
        return;
    const int64_t tUs = ToUs(ts, inTb) - plan.startUs;
    const int64_t durUs = pkt->duration > 0 ? ToUs(pkt->duration, inTb) : 0;

    if (route.kind == RouteKind::Video) {
        if (!route.started) {
            if (!(pkt->flags & AV_PKT_FLAG_KEY) || tUs < seg.startUs - 1000)
                return;
            route.started = true;
        }
        if (seg.endUs < kEffectUnboundedEnd && tUs >= seg.endUs && (pkt->flags & AV_PKT_FLAG_KEY)) {
            // Cut at the next key frame so the last group of pictures stays whole.
            route.done = true;
            seg.copyEndUs = tUs;
            return;
        }
        if (route.done || tUs < seg.startUs)
            return;  // leading pictures of an open group refer to the part cut away
    } else {
        const bool videoCopy = std::any_of(m_routes.begin(), m_routes.end(), [](const Route& r) {
            return r.kind == RouteKind::Video && r.copy && r.in;
        });
        const int64_t limit = videoCopy ? (seg.copyEndUs != AV_NOPTS_VALUE ? seg.copyEndUs
                                                                          : kEffectUnboundedEnd)
                                        : seg.endUs;
        if (tUs >= limit && limit < kEffectUnboundedEnd) {
            route.done = true;
            return;
        }
        if (tUs + durUs <= seg.startUs && !(durUs == 0 && tUs >= seg.startUs))
            return;
        if (route.kind == RouteKind::Subtitle && tUs < seg.startUs)
            return;
    }

    const int64_t shift = FromUs(plan.startUs + seg.startUs, inTb);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= shift;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts -= shift;
    av_packet_rescale_ts(pkt, inTb, route.out->time_base);
    const int64_t offset = FromUs(seg.offsetUs, route.out->time_base);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts += offset;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += offset;
    pkt->stream_index = route.out->index;
    pkt->pos = -1;
    const int64_t outUs = ToUs(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts,
                               route.out->time_base);
    route.endUs = std::max(route.endUs, outUs + durUs);
    Write(route, pkt);
}

void Conversion::RecodeSubtitle(Route& route, AVPacket* pkt, const Segment& seg,
                                const InputPlan& plan)
{
    if (!route.recoder->Recode(pkt, m_encoded.get()))
        return;
    AVPacket* out = m_encoded.get();
    const int64_t tUs = out->pts - plan.startUs;  // microseconds
    if (tUs < seg.startUs || tUs >= seg.endUs) {
        av_packet_unref(out);
        return;
    }
    out->pts = out->dts = tUs - seg.startUs + seg.offsetUs;
    av_packet_rescale_ts(out, AV_TIME_BASE_Q, route.out->time_base);
    out->stream_index = route.out->index;
    Write(route, out);
}

void Conversion::Decode(Route& route, const AVPacket* pkt, const Segment& seg,
                        const InputPlan& plan)
{
    int rc = avcodec_send_packet(route.decoder.get(), pkt);
    if (rc == AVERROR_INVALIDDATA) {
        if (++m_badPackets > kMaxBadPackets)
            Check(rc, "decode", plan.path);
        return;
    }
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
        Check(rc, "decode", plan.path);
    for (;;) {
        rc = avcodec_receive_frame(route.decoder.get(), m_frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (rc == AVERROR_INVALIDDATA) {
            if (++m_badPackets > kMaxBadPackets)
                Check(rc, "decode", plan.path);
            continue;
        }
        Check(rc, "decode", plan.path);
        TakeFrame(route, m_frame.get(), seg, plan);
        av_frame_unref(m_frame.get());
    }
}

void Conversion::TakeFrame(Route& route, AVFrame* frame, const Segment& seg,
                           const InputPlan& plan)
{
    const AVRational inTb = route.in->time_base;
    int64_t tUs = AV_NOPTS_VALUE;
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        ts = frame->pts;
    int64_t durUs = 0;
    if (route.kind == RouteKind::Audio) {
        durUs = av_rescale(frame->nb_samples, 1000000, std::max(1, frame->sample_rate));
    } else if (frame->pkt_duration > 0) {
        durUs = ToUs(frame->pkt_duration, inTb);
    } else if (route.decoder->framerate.num > 0) {
        durUs = av_rescale_q(1, av_inv_q(route.decoder->framerate), kMicro);
    }
    if (ts != AV_NOPTS_VALUE)
        tUs = ToUs(ts, inTb) - plan.startUs;
    else if (route.lastInUs != AV_NOPTS_VALUE)
        tUs = route.lastInUs + durUs;
    else
        tUs = seg.startUs;
    route.lastInUs = tUs;

    if (tUs >= seg.endUs) {
        route.done = true;
        return;
    }
    if (route.kind == RouteKind::Video ? tUs < seg.startUs : tUs + durUs <= seg.startUs)
        return;

    const int64_t outUs = tUs - seg.startUs + seg.offsetUs;
    frame->pts = FromUs(outUs, inTb);
    route.endUs = std::max(route.endUs, outUs + durUs);
    if (m_pass != Pass::Normal && &route == m_mainRoute)
        ReportProgress(route, outUs);
    route.graph->Push(frame);
    PullGraph(route);
}

void Conversion::PullGraph(Route& route)
{
    for (;;) {
        const FilterGraph::PullResult r = route.graph->Pull(m_filtered.get());
        if (r != FilterGraph::PullResult::Got)
            break;
        EncodeFiltered(route, m_filtered.get());
        av_frame_unref(m_filtered.get());
        if (m_imageDone)
            break;
    }
}

void Conversion::EncodeFiltered(Route& route, AVFrame* frame)
{
    if (m_pass == Pass::Measure)
        return;  // the measuring filters wrote what they found; the pictures are not needed
    if (m_pass == Pass::Palette) {
        m_palette = MakeFrame();
        Check(av_frame_ref(m_palette.get(), frame), "make palette", m_spec.output.path);
        return;
    }
    if (m_imageDone)
        return;
    const FilterGraph::Ratio sinkTb = route.graph->SinkTimeBase();
    const AVRational tb{sinkTb.num, sinkTb.den};
    AVCodecContext* enc = route.encoder.get();
    if (route.kind == RouteKind::Video) {
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        if (m_spec.output.kind == OutputKind::Image) {
            const int64_t tUs = frame->pts != AV_NOPTS_VALUE ? ToUs(frame->pts, tb) : 0;
            if (tUs < m_spec.output.imageTimeUs) {
                m_imageCandidate = MakeFrame();
                Check(av_frame_ref(m_imageCandidate.get(), frame), "keep picture",
                      m_spec.output.path);
                return;
            }
            frame->pts = 0;
            SendToEncoder(route, frame);
            m_imageCandidate.reset();
            m_imageDone = true;
            return;
        }
        if (frame->pts == AV_NOPTS_VALUE)
            frame->pts = route.lastVideoPts == AV_NOPTS_VALUE ? 0 : route.lastVideoPts + 1;
        else
            frame->pts = av_rescale_q(frame->pts, tb, enc->time_base);
        if (route.lastVideoPts != AV_NOPTS_VALUE && frame->pts <= route.lastVideoPts)
            return;  // two pictures in one output slot: keep the first
        route.lastVideoPts = frame->pts;
    } else {
        frame->pts = route.nextSample;
        route.nextSample += frame->nb_samples;
    }
    SendToEncoder(route, frame);
}

void Conversion::SendToEncoder(Route& route, AVFrame* frame)
{
    AVCodecContext* enc = route.encoder.get();
    // Fixed quality scale encoders (mjpeg, mpeg4, ...) read the scale from each picture, not
    // from the context: without this every picture is coded at the best quality.
    if (frame && enc->codec_type == AVMEDIA_TYPE_VIDEO && (enc->flags & AV_CODEC_FLAG_QSCALE))
        frame->quality = enc->global_quality;
    int rc = avcodec_send_frame(enc, frame);
    if (rc == AVERROR_EOF)
        return;
    Check(rc, "encode", m_spec.output.path);
    for (;;) {
        rc = avcodec_receive_packet(enc, m_encoded.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        Check(rc, "encode", m_spec.output.path);
        m_encoded->stream_index = route.out->index;
        av_packet_rescale_ts(m_encoded.get(), enc->time_base, route.out->time_base);
        Write(route, m_encoded.get());
    }
}

void Conversion::FillSilence(Route& route, int64_t untilUs)
{
    AVCodecContext* enc = route.encoder.get();
    const int64_t target = av_rescale(untilUs, enc->sample_rate, 1000000);
    const int chunk = enc->frame_size > 0 ? enc->frame_size : 1024;
    if (target - route.nextSample < chunk)
        return;
    FramePtr silence = MakeFrame();
    while (target - route.nextSample >= chunk) {
        av_frame_unref(silence.get());
        silence->format = enc->sample_fmt;
        silence->sample_rate = enc->sample_rate;
        silence->nb_samples = chunk;
        Check(av_channel_layout_copy(&silence->ch_layout, &enc->ch_layout), "fill silence");
        Check(av_frame_get_buffer(silence.get(), 0), "fill silence");
        av_samples_set_silence(silence->extended_data, 0, chunk, enc->ch_layout.nb_channels,
                               enc->sample_fmt);
        silence->pts = route.nextSample;
        route.nextSample += chunk;
        SendToEncoder(route, silence.get());
    }
}

void Conversion::FinishInput(bool last)
{
    for (Route& r : m_routes) {
        if (!r.graph || m_imageDone)
            continue;
        r.graph->Push(nullptr);
        PullGraph(r);
    }
    for (Route& r : m_routes) {
        r.graph.reset();
        r.decoder.reset();
    }
    if (!last && m_pass == Pass::Normal)
        for (Route& r : m_routes)
            if (r.kind == RouteKind::Audio && r.encoder)
                FillSilence(r, m_offsetUs);
}

void Conversion::Write(Route& route, AVPacket* pkt)
{
    if (pkt->dts != AV_NOPTS_VALUE && route.lastDts != AV_NOPTS_VALUE
        && pkt->dts <= route.lastDts) {
        // Copied streams joined or cut at key frames may overlap by a tick.
        assert(route.copy || route.kind == RouteKind::Subtitle);
        const int64_t fixed = route.lastDts + 1;
        if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < fixed)
            pkt->pts = fixed;
        pkt->dts = fixed;
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        route.lastDts = pkt->dts;
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    const int64_t outUs = ts != AV_NOPTS_VALUE ? ToUs(ts, route.out->time_base) : -1;
    CheckWrite(av_interleaved_write_frame(m_output.get(), pkt), "write packet",
               m_spec.output.path);
    if (&route == m_mainRoute && outUs >= 0)
        ReportProgress(route, outUs);
}

void Conversion::ReportProgress(const Route&, int64_t outUs)
{
    if (m_totalUs > 0)
        m_meter.Report(double(outUs) / double(m_totalUs));
}

void Conversion::ReportBytes(MediaInput& input, size_t)
{
    if (m_totalBytes <= 0 || !input.Context()->pb)
        return;
    const int64_t pos = avio_tell(input.Context()->pb);
    if (pos >= 0)
        m_meter.Report(double(m_bytesBefore + pos) / double(m_totalBytes));
}

void Conversion::Finish()
{
    if (m_pass == Pass::Normal && m_spec.output.kind == OutputKind::Image && !m_imageDone) {
        for (Route& r : m_routes)
            if (r.kind == RouteKind::Video && m_imageCandidate) {
                m_imageCandidate->pts = 0;
                SendToEncoder(r, m_imageCandidate.get());
                m_imageDone = true;
            }
        if (!m_imageDone)
            Fail(MediaErrorKind::InvalidData, "decode", m_plans.front().path,
                 "no picture could be decoded");
    }
    for (Route& r : m_routes)
        if (r.encoder)
            SendToEncoder(r, nullptr);
    const std::string& target = m_spec.output.path;
    CheckWrite(av_write_trailer(m_output.get()), "write trailer", target);
    if (m_output->pb) {
        avio_flush(m_output->pb);
        const int error = m_output->pb->error;
        CheckWrite(avio_closep(&m_output->pb), "close output file", target);
        CheckWrite(error, "write output file", target);
    }
    m_output.reset();
}

TranscodeResult Conversion::Run()
{
    Plan();
    PrepareOutput();
    {
        MediaInput first(m_plans.front().path, m_control);
        CreateRoutes(first);
    }
    // Passes before the one that writes share the progress evenly with it.
    const bool measure = m_mainRoute && m_mainRoute->kind == RouteKind::Video
        && std::any_of(m_routes.begin(), m_routes.end(),
                       [](const Route& r) { return r.kind == RouteKind::Video && !r.copy; })
        && std::any_of(m_spec.inputs.begin(), m_spec.inputs.end(),
                       [](const InputSetup& in) { return !in.videoMeasureFilter.empty(); });
    const bool gif = m_spec.output.kind == OutputKind::AnimatedGif;
    const double span = 1.0 / double(1 + int(measure) + int(gif));
    double base = 0.0;
    if (measure) {
        m_pass = Pass::Measure;
        m_meter.SetPhase(base, span);
        ProcessAll();
        base += span;
        m_pass = Pass::Normal;
        for (Route& r : m_routes) {
            r.endUs = 0;
            r.lastDts = AV_NOPTS_VALUE;
        }
    }
    if (gif) {
        m_pass = Pass::Palette;
        m_meter.SetPhase(base, span);
        ProcessAll();
        base += span;
        if (!m_palette)
            Fail(MediaErrorKind::InvalidData, "make palette", m_plans.front().path,
                 "no picture could be decoded");
        m_pass = Pass::Normal;
        for (Route& r : m_routes) {
            r.endUs = 0;
            r.lastDts = AV_NOPTS_VALUE;
        }
    }
    m_meter.SetPhase(base, 1.0 - base);
    ProcessAll();
    Finish();

    TranscodeResult result;
    result.status = TranscodeResult::Status::Finished;
    for (const Route& r : m_routes)
        if (r.kind != RouteKind::Subtitle)
            result.durationUs = std::max(result.durationUs, r.endUs);
    result.outputPath = m_file->Commit();
    return result;
}

} // namespace

TranscodeJob::TranscodeJob(ConversionSetup setup)
    : m_spec(std::move(setup))
{
}

TranscodeJob::~TranscodeJob() = default;

void TranscodeJob::SetProgressCallback(ProgressCallback callback)
{
    m_progress = std::move(callback);
}

void TranscodeResult::SetError(const MediaError& e)
{
    status = e.Kind() == MediaErrorKind::Stopped ? Status::Stopped : Status::Failed;
    errorKind = e.Kind();
    errorText = e.what();
    errorStep = e.Step();
}

TranscodeResult TranscodeJob::Run(JobControl* control)
{
    InitializeMediaCore();
    ClearRecentLogLines();
    ProgressMeter meter(m_progress);
    TranscodeResult result;
    try {
        Conversion conversion(m_spec, control, meter);
        result = conversion.Run();
    } catch (const MediaError& e) {
        result.SetError(e);
        if (result.status == TranscodeResult::Status::Failed)
            result.logLines = RecentLogLines();
    } catch (const std::bad_alloc&) {
        result.status = TranscodeResult::Status::Failed;
        result.errorKind = MediaErrorKind::OutOfMemory;
        result.errorText = "out of memory";
    } catch (const std::exception& e) {
        result.status = TranscodeResult::Status::Failed;
        result.errorKind = MediaErrorKind::Unknown;
        result.errorText = e.what();
        result.logLines = RecentLogLines();
    }
    if (result.Succeeded())
        meter.Finish();
    else
        LOG(WARNING) << "Conversion to " << m_spec.output.path << " ended: " << result.errorText;
    return result;
}

// ---------------------------------------------------------------------------------------------

std::string GuessContainer(const std::string& outputPath)
{
    const AVOutputFormat* f = av_guess_format(nullptr, outputPath.c_str(), nullptr);
    return f ? f->name : std::string();
}

bool CanStreamCopy(const std::string& input, int streamIndex, const std::string& container,
                   const std::string& outputPath)
{
    const AVOutputFormat* f = container.empty()
        ? av_guess_format(nullptr, outputPath.c_str(), nullptr)
        : av_guess_format(container.c_str(), nullptr, nullptr);
    if (!f)
        return false;
    MediaInput in(input);
    if (streamIndex < 0 || streamIndex >= int(in.Context()->nb_streams))
        Fail(MediaErrorKind::CannotOpen, "choose streams", input, "no stream " +
             std::to_string(streamIndex));
    return FormatHolds(f, in.Context()->streams[streamIndex]->codecpar->codec_id);
}

bool CanJoinByCopy(const std::vector<std::string>& inputs)
{
    if (inputs.empty())
        return false;
    std::vector<std::unique_ptr<MediaInput>> opened;
    std::vector<std::vector<AVCodecParameters*>> all;
    for (const std::string& path : inputs) {
        opened.push_back(std::make_unique<MediaInput>(path));
        AVFormatContext* ctx = opened.back()->Context();
        std::vector<AVCodecParameters*> pars;
        for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
            const int i = av_find_best_stream(ctx, type, -1, -1, nullptr, 0);
            pars.push_back(i >= 0 ? ctx->streams[i]->codecpar : nullptr);
        }
        all.push_back(pars);
        if (opened.size() > 1) {
            // Compare with the first file only; keep just the first and the current open.
            const auto& a = all.front();
            const auto& b = all.back();
            for (size_t k = 0; k < a.size(); ++k) {
                if (!a[k] != !b[k])
                    return false;
                if (!a[k])
                    continue;
                const AVCodecParameters& x = *a[k];
                const AVCodecParameters& y = *b[k];
                if (x.codec_id != y.codec_id || x.format != y.format)
                    return false;
                if (x.codec_type == AVMEDIA_TYPE_VIDEO
                    && (x.width != y.width || x.height != y.height
                        || x.extradata_size != y.extradata_size
                        || (x.extradata_size > 0
                            && std::memcmp(x.extradata, y.extradata, size_t(x.extradata_size)))))
                    return false;
                if (x.codec_type == AVMEDIA_TYPE_AUDIO
                    && (x.sample_rate != y.sample_rate
                        || av_channel_layout_compare(&x.ch_layout, &y.ch_layout) != 0))
                    return false;
            }
            all.pop_back();
            opened.pop_back();
        }
    }
    return true;
}

} // namespace Velmora::Media
