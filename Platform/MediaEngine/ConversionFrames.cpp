// One packet or frame on its way: copied packets cut and shifted onto the output timeline,
// subtitles recoded, packets decoded, frames cut, filtered and encoded, silence filled in.

#include "MediaEngine/Conversion.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>

namespace Velmora::Media::Transcoding {

namespace {

// x265 gives its first pictures the decoding time pts minus a delay it learns only when the
// third picture arrives. An encode of one or two pictures never sets it, so their decoding times
// are whatever its memory held, and the MP4 writer refuses them ("pts/dts pair unsupported").
// Such an encode gives all its packets at the drain: they get the times x265 means, the n-th
// earliest pts less the span of the pictures sent.
void MendShortX265DecodingTime(const Route& route, AVPacket* pkt, int64_t drained)
{
    if (route.kind != RouteKind::Video || !route.codec || std::strcmp(route.codec->name, "libx265") != 0
        || route.firstPts.size() > 2 || route.packetsBeforeDrain > 0)
        return;
    std::vector<int64_t> order = route.firstPts;
    std::sort(order.begin(), order.end());
    if (size_t(drained) < order.size())
        pkt->dts = order[size_t(drained)] - (order.back() - order.front());
}

// A cue (output time base `tb`) moves as far as the re-encoded pictures do, never before the
// segment's start: it starts with the same picture as in the source.
void MoveCueWithPictures(AVPacket* pkt, const Segment& seg, AVRational tb)
{
    if (seg.pictureShiftUs == 0 || pkt->pts == AV_NOPTS_VALUE)
        return;
    const int64_t moved = std::max(FromUs(seg.offsetUs, tb), pkt->pts + FromUs(seg.pictureShiftUs, tb));
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts += moved - pkt->pts;
    pkt->pts = moved;
}

} // namespace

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
        if (route.done || tUs < seg.startUs)
            return; // leading pictures of an open group refer to the part cut away
        if (seg.endUs < kEffectUnboundedEnd && !CopyVideoTail(route, pkt, seg, plan, tUs))
            return;
    } else {
        const bool videoCopy = std::any_of(m_routes.begin(), m_routes.end(), [](const Route& r) {
            return r.kind == RouteKind::Video && r.copy && r.in;
        });
        // With copied video the sound ends where the pictures do: past the end it waits until
        // that is known.
        const bool pending = videoCopy && seg.copyEndUs == AV_NOPTS_VALUE;
        if (pending && seg.endUs < kEffectUnboundedEnd && tUs >= seg.endUs) {
            PacketPtr copy = MakePacket();
            Check(av_packet_ref(copy.get(), pkt), "copy packet", plan.path);
            seg.heldOther.emplace_back(&route, std::move(copy));
            return;
        }
        const int64_t limit = videoCopy && !pending ? std::max(seg.copyEndUs, seg.endUs) : seg.endUs;
        if (tUs >= limit && limit < kEffectUnboundedEnd) {
            route.done = true;
            return;
        }
        // At the very start of the output, packets before the first picture stay: an AAC
        // stream's encoder-delay packet (negative time, skipped by decoders) is needed to
        // decode the first samples as the source does.
        const bool outputStart = seg.startUs <= 0 && seg.offsetUs == 0;
        if (!outputStart && tUs + durUs <= seg.startUs && !(durUs == 0 && tUs >= seg.startUs))
            return;
        if (route.kind == RouteKind::Subtitle && tUs < seg.startUs)
            return;
    }
    WriteCopied(route, pkt, seg, plan);
}

// The copy of a video ends at the last packet before the end, in decoding order: a picture at
// or after the end is held back, and written only when a picture before the end follows it (a
// reordered picture may refer to it). A key frame, or more pictures in a row past the end than
// any decoder reorders, ends the copy; what is still held is dropped.
bool Conversion::CopyVideoTail(Route& route, AVPacket* pkt, Segment& seg, const InputPlan& plan, int64_t tUs)
{
    constexpr size_t kMaxReordered = 16;
    if (tUs >= seg.endUs) {
        const size_t limit = kMaxReordered + size_t(std::max(0, route.in->codecpar->video_delay));
        if ((pkt->flags & AV_PKT_FLAG_KEY) || seg.held.size() >= limit) {
            route.done = true;
            EndCopiedVideo(seg, plan);
            return false;
        }
        PacketPtr copy = MakePacket();
        Check(av_packet_ref(copy.get(), pkt), "copy packet", plan.path);
        seg.held.push_back(std::move(copy));
        return false;
    }
    for (PacketPtr& held : seg.held)
        WriteCopied(route, held.get(), seg, plan);
    seg.held.clear();
    return true;
}

void Conversion::EndCopiedVideo(Segment& seg, const InputPlan& plan)
{
    seg.held.clear();
    seg.copyEndUs = std::max(seg.videoWrittenEndUs, seg.endUs);
    std::vector<std::pair<Route*, PacketPtr>> waiting = std::move(seg.heldOther);
    seg.heldOther.clear();
    for (auto& [route, pkt] : waiting) {
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (!route->done && ToUs(ts, route->in->time_base) - plan.startUs < seg.copyEndUs)
            WriteCopied(*route, pkt.get(), seg, plan);
        else
            route->done = true;
    }
}

void Conversion::WriteCopied(Route& route, AVPacket* pkt, Segment& seg, const InputPlan& plan)
{
    const AVRational inTb = route.in->time_base;
    const int64_t durUs = pkt->duration > 0 ? ToUs(pkt->duration, inTb) : 0;
    if (route.kind == RouteKind::Video) {
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        seg.videoWrittenEndUs = std::max(seg.videoWrittenEndUs, ToUs(ts, inTb) - plan.startUs + durUs);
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
    if (route.kind == RouteKind::Subtitle)
        MoveCueWithPictures(pkt, seg, route.out->time_base);
    pkt->stream_index = route.out->index;
    pkt->pos = -1;
    const int64_t outUs = ToUs(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts, route.out->time_base);
    route.endUs = std::max(route.endUs, outUs + durUs);
    Write(route, pkt);
}

void Conversion::RecodeSubtitle(Route& route, AVPacket* pkt, const Segment& seg, const InputPlan& plan)
{
    if (!route.recoder->Recode(pkt, m_encoded.get()))
        return;
    AVPacket* out = m_encoded.get();
    const int64_t tUs = out->pts - plan.startUs; // microseconds
    if (tUs < seg.startUs || tUs >= seg.endUs) {
        av_packet_unref(out);
        return;
    }
    out->pts = out->dts = tUs - seg.startUs + seg.offsetUs;
    av_packet_rescale_ts(out, AV_TIME_BASE_Q, route.out->time_base);
    MoveCueWithPictures(out, seg, route.out->time_base);
    out->stream_index = route.out->index;
    Write(route, out);
}

void Conversion::Decode(Route& route, const AVPacket* pkt, const Segment& seg, const InputPlan& plan)
{
    int rc = avcodec_send_packet(route.decoder.get(), pkt);
    if (IsDamage(rc)) {
        SkipDamaged(rc, plan);
        return;
    }
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
        Check(rc, "decode", plan.path);
    for (;;) {
        rc = avcodec_receive_frame(route.decoder.get(), m_frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        if (IsDamage(rc)) {
            SkipDamaged(rc, plan);
            continue;
        }
        Check(rc, "decode", plan.path);
        if (route.graph && !route.graph->Fits(m_frame.get()))
            SkipDamaged(AVERROR_INVALIDDATA, plan); // decoded from damage to another rate or layout
        else
            TakeFrame(route, m_frame.get(), seg, plan);
        av_frame_unref(m_frame.get());
    }
}

bool Conversion::IsDamage(int rc)
{
    // What a decoder says of data it cannot take; running out of memory or a stop is not damage.
    return rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF && rc != AVERROR(ENOMEM)
        && rc != AVERROR_EXIT;
}

void Conversion::SkipDamaged(int rc, const InputPlan& plan)
{
    if (++m_badPackets > kMaxDamagedFrames)
        throw MediaError(MediaErrorKind::InvalidData, rc, "decode", plan.path,
                         "more than " + std::to_string(kMaxDamagedFrames) + " damaged frames");
}

void Conversion::TakeFrame(Route& route, AVFrame* frame, const Segment& seg, const InputPlan& plan)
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

    const bool video = route.kind == RouteKind::Video;
    if (tUs >= (video ? seg.pictureEndUs : seg.endUs)) {
        route.done = true;
        return;
    }
    if (video ? tUs < seg.pictureStartUs : tUs + durUs <= seg.startUs)
        return;
    if (route.kind == RouteKind::Audio && !TrimSamples(frame, seg, tUs, durUs))
        return;

    const int64_t outUs = tUs - seg.startUs + seg.offsetUs;
    route.endUs = std::max(route.endUs, outUs + durUs);
    if (m_pass != Pass::Normal && &route == m_mainRoute)
        ReportProgress(route, outUs);
    if (route.kind == RouteKind::Audio)
        PlaceSound(route, frame, outUs);
    else
        frame->pts = FromUs(outUs, inTb);
    route.graph->Push(frame);
    PullGraph(route);
}

// Sound enters its graph back to back, stamped in samples, and the encoder counts the samples
// it is given. In an output with pictures a stretch of sound that is missing before `outUs`
// (damaged frames skipped, a part whose sound ends before its pictures, sound that starts late)
// first becomes silence of its length, so that what follows stays with its pictures. Shorter
// gaps (timestamps rounded by the container) and overlaps are taken as they come. An output of
// sound alone closes the gap: it has nothing to keep in step with.
void Conversion::PlaceSound(Route& route, AVFrame* frame, int64_t outUs)
{
    constexpr int64_t kLeastGapUs = 10000;
    const int rate = std::max(1, frame->sample_rate);
    if (route.soundEnd == AV_NOPTS_VALUE) // a new input: its graph starts where the encoder is
        route.soundEnd = av_rescale(QueuedSamples(route), rate, std::max(1, route.encoder->sample_rate));
    const bool pictures = std::any_of(m_routes.begin(), m_routes.end(),
                                      [](const Route& r) { return r.kind == RouteKind::Video; });
    const int64_t gap = av_rescale(outUs, rate, 1000000) - route.soundEnd;
    if (pictures && gap >= av_rescale(kLeastGapUs, rate, 1000000))
        PushSilence(route, frame, gap);
    frame->pts = route.soundEnd;
    route.soundEnd += frame->nb_samples;
}

void Conversion::PushSilence(Route& route, const AVFrame* like, int64_t samples)
{
    constexpr int kChunk = 4096;
    const AVSampleFormat format = AVSampleFormat(like->format);
    FramePtr silence = MakeFrame();
    while (samples > 0) {
        const int n = int(std::min<int64_t>(samples, kChunk));
        av_frame_unref(silence.get());
        silence->format = like->format;
        silence->sample_rate = like->sample_rate;
        silence->nb_samples = n;
        Check(av_channel_layout_copy(&silence->ch_layout, &like->ch_layout), "fill silence");
        Check(av_frame_get_buffer(silence.get(), 0), "fill silence");
        Check(av_samples_set_silence(silence->extended_data, 0, n, like->ch_layout.nb_channels, format),
              "fill silence");
        silence->pts = route.soundEnd;
        route.soundEnd += n;
        samples -= n;
        route.graph->Push(silence.get());
        PullGraph(route);
        CheckControl();
    }
}

// A kept part takes the sound to the sample: of a frame across its start only the samples
// after it, of one across its end only those before it (else each part would add up to two
// frames of sound, and many short parts would run ahead of the pictures).
bool Conversion::TrimSamples(AVFrame* frame, const Segment& seg, int64_t& tUs, int64_t& durUs)
{
    const int rate = std::max(1, frame->sample_rate);
    if (seg.endUs < kEffectUnboundedEnd && tUs + durUs > seg.endUs)
        frame->nb_samples =
            int(std::clamp<int64_t>(av_rescale(seg.endUs - tUs, rate, 1000000), 0, frame->nb_samples));
    if (tUs < seg.startUs) {
        const int skip =
            int(std::min<int64_t>(av_rescale(seg.startUs - tUs, rate, 1000000), frame->nb_samples));
        const AVSampleFormat format = AVSampleFormat(frame->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int channels = frame->ch_layout.nb_channels;
        const int planes = planar ? channels : 1;
        const int step = skip * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
        const bool shared = frame->extended_data == frame->data;
        for (int i = 0; i < planes; ++i) {
            frame->extended_data[i] += step;
            if (!shared && i < AV_NUM_DATA_POINTERS)
                frame->data[i] += step;
        }
        frame->nb_samples -= skip;
        tUs += av_rescale(skip, 1000000, rate);
    }
    durUs = av_rescale(frame->nb_samples, 1000000, rate);
    return frame->nb_samples > 0;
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
        return; // the measuring filters wrote what they found; the pictures are not needed
    if (m_pass == Pass::Palette) {
        m_palette = MakeFrame();
        Check(av_frame_ref(m_palette.get(), frame), "make palette", m_setup.output.path);
        return;
    }
    if (m_imageDone)
        return;
    const FilterGraph::Ratio sinkTb = route.graph->SinkTimeBase();
    const AVRational tb{sinkTb.num, sinkTb.den};
    AVCodecContext* enc = route.encoder.get();
    if (route.kind == RouteKind::Video) {
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        if (m_setup.output.kind == OutputKind::Image) {
            const int64_t tUs = frame->pts != AV_NOPTS_VALUE ? ToUs(frame->pts, tb) : 0;
            if (tUs < m_setup.output.imageTimeUs) {
                m_imageCandidate = MakeFrame();
                Check(av_frame_ref(m_imageCandidate.get(), frame), "keep picture", m_setup.output.path);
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
            return; // two pictures in one output slot: keep the first
        route.lastVideoPts = frame->pts;
    } else {
        SendSound(route, frame);
        return;
    }
    SendToEncoder(route, frame);
}

// Encoders of a fixed frame size take whole frames but for the last one. What a joined file's
// graph leaves at its end (less than a frame) waits for the next file's sound: sent short, it
// would end the stream for the encoders that pad it (MP2, AC-3), and the others (AAC) would add
// their padding to the sound, putting all that follows out of step with its pictures.
void Conversion::SendSound(Route& route, AVFrame* frame)
{
    const int size = route.encoder->frame_size;
    if (!route.fixedFrameSize || (QueuedSamples(route) == route.nextSample && frame->nb_samples == size)) {
        frame->pts = route.nextSample;
        route.nextSample += frame->nb_samples;
        SendToEncoder(route, frame);
        return;
    }
    if (!route.held)
        route.held.reset(
            av_audio_fifo_alloc(route.encoder->sample_fmt, route.encoder->ch_layout.nb_channels, size));
    if (!route.held
        || av_audio_fifo_write(route.held.get(), reinterpret_cast<void**>(frame->extended_data),
                               frame->nb_samples)
            < frame->nb_samples)
        Fail(MediaErrorKind::OutOfMemory, "encode", m_setup.output.path, "out of memory");
    while (av_audio_fifo_size(route.held.get()) >= size)
        SendHeldSound(route, size);
}

void Conversion::SendHeldSound(Route& route, int samples)
{
    const AVCodecContext* enc = route.encoder.get();
    FramePtr chunk = MakeFrame();
    chunk->format = enc->sample_fmt;
    chunk->sample_rate = enc->sample_rate;
    chunk->nb_samples = samples;
    Check(av_channel_layout_copy(&chunk->ch_layout, &enc->ch_layout), "encode");
    Check(av_frame_get_buffer(chunk.get(), 0), "encode");
    if (av_audio_fifo_read(route.held.get(), reinterpret_cast<void**>(chunk->extended_data), samples)
        < samples)
        Fail(MediaErrorKind::Unknown, "encode", m_setup.output.path, "held sound lost");
    chunk->pts = route.nextSample;
    route.nextSample += samples;
    SendToEncoder(route, chunk.get());
}

// The samples given to the encoder and those waiting for it.
int64_t Conversion::QueuedSamples(const Route& route)
{
    return route.nextSample + (route.held ? av_audio_fifo_size(route.held.get()) : 0);
}

void Conversion::SendToEncoder(Route& route, AVFrame* frame)
{
    AVCodecContext* enc = route.encoder.get();
    // Fixed quality scale encoders (mjpeg, mpeg4, ...) read the scale from each picture, not
    // from the context: without this every picture is coded at the best quality.
    if (frame && enc->codec_type == AVMEDIA_TYPE_VIDEO && (enc->flags & AV_CODEC_FLAG_QSCALE))
        frame->quality = enc->global_quality;
    if (frame && route.kind == RouteKind::Video && route.firstPts.size() < 3)
        route.firstPts.push_back(frame->pts);
    int rc = avcodec_send_frame(enc, frame);
    if (rc == AVERROR_EOF)
        return;
    Check(rc, "encode", m_setup.output.path);
    for (int64_t drained = 0;;) {
        rc = avcodec_receive_packet(enc, m_encoded.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            break;
        Check(rc, "encode", m_setup.output.path);
        if (frame)
            ++route.packetsBeforeDrain;
        else
            MendShortX265DecodingTime(route, m_encoded.get(), drained++);
        m_encoded->stream_index = route.out->index;
        av_packet_rescale_ts(m_encoded.get(), enc->time_base, route.out->time_base);
        Write(route, m_encoded.get());
    }
}

void Conversion::FillSilence(Route& route, int64_t untilUs)
{
    const AVCodecContext* enc = route.encoder.get();
    int64_t missing = av_rescale(untilUs, enc->sample_rate, 1000000) - QueuedSamples(route);
    const int chunk = enc->frame_size > 0 ? enc->frame_size : 1024;
    FramePtr silence = MakeFrame();
    while (missing > 0) {
        const int n = int(std::min<int64_t>(missing, chunk));
        av_frame_unref(silence.get());
        silence->format = enc->sample_fmt;
        silence->sample_rate = enc->sample_rate;
        silence->nb_samples = n;
        Check(av_channel_layout_copy(&silence->ch_layout, &enc->ch_layout), "fill silence");
        Check(av_frame_get_buffer(silence.get(), 0), "fill silence");
        av_samples_set_silence(silence->extended_data, 0, n, enc->ch_layout.nb_channels, enc->sample_fmt);
        missing -= n;
        SendSound(route, silence.get());
    }
}

} // namespace Velmora::Media::Transcoding
