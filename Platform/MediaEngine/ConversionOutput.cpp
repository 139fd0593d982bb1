// The output side: encoders and output streams, the header with its tags and display matrix,
// packet writes with rising timestamps, the trailer and the close.

#include "MediaEngine/Conversion.h"
#include "MediaEngine/EncoderChoices.h"
#include "MediaEngine/Probe.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include <glog/logging.h>

#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace Velmora::Media::Transcoding {

namespace {

std::map<std::string, std::string> TagsOf(const AVDictionary* dict)
{
    std::map<std::string, std::string> tags;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
        tags[e->key] = e->value ? e->value : "";
    return tags;
}

// The muxers of the MP4 family: they write a track's name into its handler box.
bool KeepsTitleAsHandlerName(const char* muxer)
{
    for (const char* name : {"mp4", "mov", "ipod", "3gp", "3g2", "psp", "ismv", "f4v"})
        if (std::strcmp(muxer, name) == 0)
            return true;
    return false;
}

// Blu-ray style transport streams: 192-byte packets with a time code.
bool IsM2tsName(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "m2ts" || ext == "mts" || ext == "m2t";
}

} // namespace

// Output-side results: a file or folder that cannot be opened means "cannot write".
int CheckWrite(int rc, const char* step, const std::string& file)
{
    if (rc >= 0)
        return rc;
    MediaErrorKind kind = KindOfCode(rc);
    if (kind == MediaErrorKind::CannotOpen || rc == AVERROR(ENOTDIR))
        kind = MediaErrorKind::CannotWrite;
    throw MediaError(kind, rc, step, file, ErrorText(rc));
}

void Conversion::OpenEncoder(Route& route)
{
    const std::string& fallback = m_setup.video.fallbackEncoder;
    try {
        OpenEncoderContext(route);
    } catch (const MediaError& e) {
        // A hardware encoder that was found working may still refuse (a busy device, a
        // session limit): the software encoder takes over, with a graph for its formats.
        if (route.kind != RouteKind::Video || fallback.empty() || route.out || fallback == route.codec->name
            || e.Kind() == MediaErrorKind::Stopped)
            throw;
        const AVCodec* software = avcodec_find_encoder_by_name(fallback.c_str());
        if (!software || software->type != AVMEDIA_TYPE_VIDEO)
            throw;
        LOG(WARNING) << route.codec->name << " could not open (" << e.what() << "); " << fallback
                     << " encodes instead";
        route.codec = software;
        route.encoder.reset();
        BuildGraph(route, 0);
        OpenEncoderContext(route);
    }
}

void Conversion::OpenEncoderContext(Route& route)
{
    const std::string& target = m_setup.output.path;
    route.encoder.reset(avcodec_alloc_context3(route.codec));
    AVCodecContext* enc = route.encoder.get();
    if (!enc)
        Fail(MediaErrorKind::OutOfMemory, "open encoder", target, "out of memory");
    DictPtr opts;
    const FilterGraph& g = *route.graph;
    const auto& extra = route.kind == RouteKind::Video ? m_setup.video.options : m_setup.audio.options;
    for (const auto& [key, value] : extra)
        SetEntry(opts, key, value.c_str());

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
        // Pictures of a variable rate keep their own timestamps: a slot of 1/rate would take
        // only one of two pictures closer than that. Encoders of any time base get the
        // stream's; the rate stays as a hint for their rate control.
        const std::string name = route.codec->name;
        const bool anyTimeBase = name == "libx264" || name == "libx265" || name == "libvpx"
            || name == "libvpx-vp9" || name == "libaom-av1" || name == "libsvtav1"
            || name.find("_nvenc") != std::string::npos || name.find("_vaapi") != std::string::npos
            || name.find("_qsv") != std::string::npos;
        if (route.variableRate && anyTimeBase && tb.num > 0 && tb.den > 0)
            enc->time_base = {tb.num, tb.den};
        if (m_setup.output.kind == OutputKind::Image)
            enc->time_base = {1, 25};
        enc->color_primaries = route.colour.primaries;
        enc->color_trc = route.colour.transfer;
        enc->colorspace = route.colour.matrix;
        enc->color_range = route.colour.range;
        enc->chroma_sample_location = route.colour.chromaLocation;
        route.width = enc->width;
        route.height = enc->height;
        route.frameRate = enc->framerate;
        if (enc->width <= 0 || enc->height <= 0
            || av_image_check_size2(enc->width, enc->height, INT64_MAX, enc->pix_fmt, 0, nullptr) < 0)
            Fail(MediaErrorKind::InvalidData, "open video encoder", target, "bad picture size");
        ApplyVideoRate(enc, m_setup.video, opts);
        // VP9 threads by rows: by tile columns alone a picture under 512 pixels wide codes on
        // one thread, and a wider one on a few. Its threads: the job's share, else every core.
        if (name == "libvpx-vp9") {
            if (!av_dict_get(opts.get(), "row-mt", nullptr, 0))
                SetEntry(opts, "row-mt", "1");
            if (!av_dict_get(opts.get(), "threads", nullptr, 0))
                SetEntry(opts, "threads",
                         int64_t(m_setup.threads > 0 ? m_setup.threads : std::min(av_cpu_count(), 64)));
        }
        // Encoders whose own default is one thread get the job's share too.
        if (!av_dict_get(opts.get(), "threads", nullptr, 0))
            SetEntry(opts, "threads", m_setup.threads > 0 ? std::to_string(m_setup.threads).c_str() : "auto");
    } else {
        enc->sample_fmt = AVSampleFormat(g.SinkSampleFormat());
        enc->sample_rate = g.SinkSampleRate();
        Check(av_channel_layout_from_string(&enc->ch_layout, g.SinkChannelLayout().c_str()),
              "open audio encoder", target);
        enc->time_base = {1, enc->sample_rate};
        if (m_setup.audio.bitrate > 0)
            enc->bit_rate = m_setup.audio.bitrate;
        if (m_setup.audio.bitrateMode == BitrateMode::Cbr && m_setup.audio.bitrate > 0) {
            enc->rc_min_rate = enc->rc_max_rate = m_setup.audio.bitrate;
            if (std::string(route.codec->name) == "libopus")
                SetEntry(opts, "vbr", "off");
        }
    }
    if (m_format->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int rc = WithDict(opts, [&](AVDictionary** d) { return avcodec_open2(enc, route.codec, d); });
    const AVDictionaryEntry* left = nullptr;
    while ((left = av_dict_get(opts.get(), "", left, AV_DICT_IGNORE_SUFFIX)))
        LOG(WARNING) << route.codec->name << " ignored the option " << left->key;
    Check(rc, route.kind == RouteKind::Video ? "open video encoder" : "open audio encoder", target);

    if (route.kind == RouteKind::Audio && enc->frame_size > 0
        && !(route.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        route.fixedFrameSize = true;
        route.graph->SetFrameSize(enc->frame_size);
    }

    route.out = avformat_new_stream(m_output.get(), nullptr);
    if (!route.out)
        Fail(MediaErrorKind::OutOfMemory, "add output stream", target, "out of memory");
    CheckWrite(avcodec_parameters_from_context(route.out->codecpar, enc), "add output stream", target);
    route.out->time_base = enc->time_base;
    if (route.kind == RouteKind::Video && enc->framerate.num > 0)
        route.out->avg_frame_rate = enc->framerate;
    // The container's pixel aspect too: Matroska and WebM write their display size from it, and
    // VP8/VP9 pictures carry none of their own.
    if (route.kind == RouteKind::Video && enc->sample_aspect_ratio.num > 0)
        route.out->sample_aspect_ratio = enc->sample_aspect_ratio;
    // What the encoder tells the muxer (buffer sizes for program streams and DVDs).
    for (int i = 0; i < enc->nb_coded_side_data; ++i) {
        const AVPacketSideData& sd = enc->coded_side_data[i];
        uint8_t* copy = av_stream_new_side_data(route.out, sd.type, sd.size);
        if (!copy)
            Fail(MediaErrorKind::OutOfMemory, "add output stream", target, "out of memory");
        std::memcpy(copy, sd.data, sd.size);
    }
    // HDR pictures kept as they are keep their mastering display and light levels.
    if (route.kind == RouteKind::Video && route.in && IsHdrTransfer(route.colour.transfer))
        for (const AVPacketSideDataType type :
             {AV_PKT_DATA_MASTERING_DISPLAY_METADATA, AV_PKT_DATA_CONTENT_LIGHT_LEVEL}) {
            size_t size = 0;
            const uint8_t* data = av_stream_get_side_data(route.in, type, &size);
            if (!data || size == 0 || av_stream_get_side_data(route.out, type, nullptr))
                continue;
            uint8_t* copy = av_stream_new_side_data(route.out, type, size);
            if (!copy)
                Fail(MediaErrorKind::OutOfMemory, "add output stream", target, "out of memory");
            std::memcpy(copy, data, size);
        }
}

void Conversion::CreateCopyStream(Route& route)
{
    const std::string& target = m_setup.output.path;
    route.out = avformat_new_stream(m_output.get(), nullptr);
    if (!route.out)
        Fail(MediaErrorKind::OutOfMemory, "add output stream", target, "out of memory");
    CheckWrite(avcodec_parameters_copy(route.out->codecpar, route.in->codecpar), "add output stream", target);
    route.out->codecpar->codec_tag = 0;
    route.out->time_base = route.in->time_base;
    route.out->avg_frame_rate = route.in->avg_frame_rate;
    route.out->r_frame_rate = route.in->r_frame_rate;
    route.out->sample_aspect_ratio = route.in->sample_aspect_ratio;
    for (int i = 0; i < route.in->nb_side_data; ++i) {
        const AVPacketSideData& sd = route.in->side_data[i];
        if (route.kind == RouteKind::Video && m_setup.video.rotation >= 0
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
    const std::string& target = m_setup.output.path;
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
    const std::string& target = m_setup.output.path;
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

        Check(av_dict_copy(&route.out->metadata, route.in->metadata, 0), "copy tags", target);
        const std::string title = TrackTitle(TagsOf(route.in->metadata));
        for (const char* key : {"handler_name", "encoder", "rotate"})
            SetEntry(&route.out->metadata, key, nullptr);
        // A track's title ("English", "Commentary") goes with it; MP4 and QuickTime files keep
        // it only as the name of the track's handler.
        if (!title.empty()) {
            SetEntry(&route.out->metadata, "title", title.c_str());
            if (KeepsTitleAsHandlerName(m_format->name))
                SetEntry(&route.out->metadata, "handler_name", title.c_str());
        }
        route.out->disposition = route.in->disposition & (AV_DISPOSITION_DEFAULT | AV_DISPOSITION_FORCED);
        if (route.kind == RouteKind::Video && m_setup.video.rotation >= 0
            && m_setup.video.rotation % 360 != 0) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(route.out, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
            if (!matrix)
                Fail(MediaErrorKind::OutOfMemory, "add output stream", target, "out of memory");
            // `rotation` turns the picture clockwise for display. A matrix made with angle `a`
            // reads back as -a and players turn the picture by minus what it reads: so `a` is
            // the clockwise angle itself.
            av_display_rotation_set(matrix, double(m_setup.video.rotation % 360));
        }
    }

    // Container tags: the first input's, then the job's own.
    for (const auto& [key, value] : m_containerTags)
        SetEntry(&out->metadata, key, value.c_str());
    for (const auto& [key, value] : m_setup.output.metadata)
        SetEntry(&out->metadata, key, value.c_str());

    // Writes go through the interrupt callback: a stop also breaks a write that blocks.
    CheckWrite(OpenOutputIo(out, *m_file, m_control), "open output file", target);
    DictPtr opts;
    if (m_setup.output.kind == OutputKind::Image)
        SetEntry(opts, "update", "1");
    // The transport stream muxer tells M2TS from TS by the file name, and ours is the
    // temporary one: the target's name decides.
    if (std::strcmp(m_format->name, "mpegts") == 0 && IsM2tsName(target))
        SetEntry(opts, "mpegts_m2ts_mode", "1");
    CheckWrite(WithDict(opts, [out](AVDictionary** d) { return avformat_write_header(out, d); }),
               "write header", target);
    m_headerWritten = true;
}

void Conversion::Write(Route& route, AVPacket* pkt)
{
    if (pkt->dts != AV_NOPTS_VALUE && route.lastDts != AV_NOPTS_VALUE && pkt->dts <= route.lastDts) {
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
    CheckWrite(av_interleaved_write_frame(m_output.get(), pkt), "write packet", m_setup.output.path);
    if (&route == m_mainRoute && outUs >= 0)
        ReportProgress(route, outUs);
}

void Conversion::Finish()
{
    if (m_pass == Pass::Normal && m_setup.output.kind == OutputKind::Image && !m_imageDone) {
        for (Route& r : m_routes)
            if (r.kind == RouteKind::Video && m_imageCandidate) {
                m_imageCandidate->pts = 0;
                SendToEncoder(r, m_imageCandidate.get());
                m_imageDone = true;
            }
        if (!m_imageDone)
            Fail(MediaErrorKind::InvalidData, "decode", m_plans.front().path, "no picture could be decoded");
    }
    for (Route& r : m_routes) {
        if (!r.encoder)
            continue;
        if (QueuedSamples(r) > r.nextSample)
            SendHeldSound(r, int(QueuedSamples(r) - r.nextSample)); // the last frame may be short
        SendToEncoder(r, nullptr);
    }
    const std::string& target = m_setup.output.path;
    CheckWrite(av_write_trailer(m_output.get()), "write trailer", target);
    CheckWrite(CloseOutputIo(m_output.get()), "write output file", target);
    m_output.reset();
}

} // namespace Velmora::Media::Transcoding
