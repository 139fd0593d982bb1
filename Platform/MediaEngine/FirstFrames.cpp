#include "MediaEngine/FirstFrames.h"

#include "MediaEngine/MediaError.h"
#include "MediaEngine/MediaInput.h"

#include <algorithm>
#include <cstring>

namespace Velmora::Media {

namespace {

// A stream's first frame comes within its first packets; past this many packets of the whole
// file the input goes through FFmpeg's analysis instead.
constexpr int kMaxPackets = 64;

bool IsPlainVideo(const AVStream* st)
{
    const AVCodecParameters* par = st->codecpar;
    return par->codec_id == AV_CODEC_ID_H264 && par->extradata_size > 0 && par->width > 0 && par->height > 0
        && st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 && st->r_frame_rate.num > 0
        && st->r_frame_rate.den > 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

bool IsPlainAudio(const AVStream* st)
{
    const AVCodecParameters* par = st->codecpar;
    return par->codec_id == AV_CODEC_ID_AAC && par->extradata_size > 0 && par->sample_rate > 0
        && par->ch_layout.nb_channels > 0;
}

// The input's start, duration and bitrate from its streams, as FFmpeg's analysis sets them for
// a file whose header tells the durations: the earliest stream start, the duration of the header
// (else the span of the streams), the bitrate of the whole file over that duration.
void CompleteTimings(AVFormatContext* ctx)
{
    int64_t start = INT64_MAX;
    int64_t end = INT64_MIN;
    int64_t duration = INT64_MIN;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->start_time != AV_NOPTS_VALUE && st->time_base.den) {
            const int64_t streamStart = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
            start = std::min(start, streamStart);
            if (st->duration != AV_NOPTS_VALUE)
                end = std::max(end,
                               streamStart
                                   + av_rescale_q_rnd(st->duration, st->time_base, AV_TIME_BASE_Q,
                                                      AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX)));
        }
        if (st->duration != AV_NOPTS_VALUE && st->time_base.den)
            duration = std::max(duration, av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q));
    }
    if (start != INT64_MAX) {
        ctx->start_time = start;
        if (end != INT64_MIN && end >= start)
            duration = std::max(duration, end - start);
    }
    if (duration != INT64_MIN && duration > 0 && ctx->duration == AV_NOPTS_VALUE)
        ctx->duration = duration;
    const int64_t fileSize = ctx->pb ? avio_size(ctx->pb) : -1;
    if (fileSize > 0 && ctx->duration > 0) {
        const double bitrate = double(fileSize) * 8.0 * AV_TIME_BASE / double(ctx->duration);
        if (bitrate >= 0 && bitrate <= double(INT64_MAX))
            ctx->bit_rate = int64_t(bitrate);
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (st->start_time != AV_NOPTS_VALUE)
            continue;
        if (ctx->start_time != AV_NOPTS_VALUE)
            st->start_time = av_rescale_q(ctx->start_time, AV_TIME_BASE_Q, st->time_base);
        if (ctx->duration != AV_NOPTS_VALUE)
            st->duration = av_rescale_q(ctx->duration, AV_TIME_BASE_Q, st->time_base);
    }
}

// Decodes `packet` into `frame`; with `alone` the decoder is drained right after it (a key frame
// that a reordering decoder would hold back). False when no frame comes out.
bool DecodeFirst(AVCodecContext* decoder, const AVPacket* packet, AVFrame* frame, bool alone)
{
    if (avcodec_send_packet(decoder, packet) < 0)
        return false;
    int rc = avcodec_receive_frame(decoder, frame);
    if (rc == AVERROR(EAGAIN) && alone) {
        avcodec_send_packet(decoder, nullptr);
        rc = avcodec_receive_frame(decoder, frame);
    }
    return rc >= 0;
}

} // namespace

bool CanReadFromFirstFrames(const AVFormatContext* ctx)
{
    if (!ctx->iformat || !ctx->iformat->name
        || std::strcmp(ctx->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") != 0)
        return false;
    if (ctx->duration <= 0 || ctx->duration == AV_NOPTS_VALUE || !ctx->pb
        || !(ctx->pb->seekable & AVIO_SEEKABLE_NORMAL) || ctx->nb_streams == 0 || ctx->nb_streams > 8)
        return false;
    int videos = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->nb_frames <= 0)
            return false;
        if (IsPlainVideo(st))
            ++videos;
        else if (!IsPlainAudio(st))
            return false;
    }
    return videos <= 1;
}

std::unique_ptr<FirstFrames> ReadFirstFrames(MediaInput& input)
{
    AVFormatContext* ctx = input.Context();
    auto first = std::make_unique<FirstFrames>();
    first->decoders.resize(ctx->nb_streams);
    first->sounds.resize(ctx->nb_streams);
    // The audio decoders first: the video decoder, which the preview keeps, then sits above
    // them. The other way round, two probing threads' heaps were handed back to the system and
    // fetched again page by page after almost every file (20 times the page faults).
    for (const bool video : {false, true})
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVStream* st = ctx->streams[i];
            if ((st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) == video)
                first->decoders[i] =
                    video ? OpenPictureDecoder(st, input.Path()) : OpenSoundDecoder(st, input.Path());
        }

    std::vector<bool> done(ctx->nb_streams, false);
    std::vector<bool> refused(ctx->nb_streams, false); // an audio decoder that refused a packet
    size_t remaining = ctx->nb_streams;
    PacketPtr packet = MakePacket();
    FramePtr frame = MakeFrame();
    for (int packets = 0; remaining > 0 && packets < kMaxPackets && input.Read(packet.get()); ++packets) {
        const int index = packet->stream_index;
        if (index < 0 || unsigned(index) >= done.size() || done[size_t(index)]) {
            av_packet_unref(packet.get());
            continue;
        }
        AVCodecContext* decoder = first->decoders[size_t(index)].get();
        const bool video = decoder->codec_type == AVMEDIA_TYPE_VIDEO;
        if (video && !(packet->flags & AV_PKT_FLAG_KEY))
            return nullptr; // a stream that starts without a key frame: leave it to FFmpeg
        const int64_t pts = packet->pts;
        if (!video) {
            // As DecodeFirst, noting what the packet gave for the loudness check; a packet the
            // decoder refuses leaves the decoder to no one (a fresh one counts the refusal).
            FirstSound& sound = first->sounds[size_t(index)];
            sound.fed.push_back({packet->pos, pts, packet->size, nullptr});
            const int sent = avcodec_send_packet(decoder, packet.get());
            av_packet_unref(packet.get());
            const int rc = sent < 0 ? sent : avcodec_receive_frame(decoder, frame.get());
            if (sent < 0 || (rc < 0 && rc != AVERROR(EAGAIN)))
                refused[size_t(index)] = true;
            if (rc < 0)
                continue; // some decoders need a packet or two
            sound.fed.back().frame = std::move(frame);
            frame = MakeFrame();
        } else {
            const bool got = DecodeFirst(decoder, packet.get(), frame.get(), true);
            av_packet_unref(packet.get());
            if (!got)
                return nullptr;
            first->keyFrameStream = index;
            first->keyFramePts = pts;
            first->keyFrame = std::move(frame);
            frame = MakeFrame();
        }
        done[size_t(index)] = true;
        --remaining;
    }
    if (remaining > 0)
        return nullptr;

    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        CodecPtr& decoder = first->decoders[i];
        AVCodecParameters* par = ctx->streams[i]->codecpar;
        const int headerRate = par->sample_rate;
        const int headerChannels = par->ch_layout.nb_channels;
        Check(avcodec_parameters_from_context(par, decoder.get()), "read stream info", input.Path());
        if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
            avcodec_flush_buffers(decoder.get());
            continue;
        }
        // Kept when a fresh decoder, opened from the parameters now stored, starts as this one
        // did (the first frames did not change its rate or channels: the loudness check counts
        // its samples by the rate it opens with).
        FirstSound& sound = first->sounds[i];
        if (!refused[i] && !sound.fed.empty() && par->sample_rate == headerRate
            && par->ch_layout.nb_channels == headerChannels)
            sound.decoder = std::move(decoder);
        else
            sound.fed.clear();
        decoder.reset();
    }
    CompleteTimings(ctx);
    return first;
}

} // namespace Velmora::Media
