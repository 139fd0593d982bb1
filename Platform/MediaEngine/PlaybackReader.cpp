// The player's reader: demux one stream, decode it with frame threads, cut it to the view's
// kept parts, run it through the view's effect graph and copy the result out.

#include "MediaEngine/PlaybackReader.h"

#include "MediaEngine/EncoderChoices.h"
#include "MediaEngine/FilterChains.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/MediaInput.h"
#include "MediaEngine/Owners.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstring>
#include <deque>

namespace Velmora::Media {

namespace {

// The reader's one time unit. FFmpeg also gives a container's start and duration, and takes seek
// times without a stream, in microseconds, so those need no conversion; stream timestamps are
// rescaled to it.
constexpr AVRational kMicro{1, 1000000};
constexpr int kMaxDecodeErrors = 100;
// Frames before a seek's target that still go through the effects when the stream skips to it.
constexpr int64_t kSkipMarginFrames = 3;

// A kept stretch of the input, half-open, and its place on the timeline. An input time t inside it
// plays at t - start + offset.
struct Part
{
    int64_t start = 0;  // input µs
    int64_t end = 0;    // input µs, exclusive
    int64_t offset = 0; // timeline µs where the part begins
};

} // namespace

// The reading state. Fill drives it: ReadPacket feeds the decoder, Receive hands decoded frames to
// Take, Take cuts and retimes them into the graph, PullGraph copies results into `ready`, and Next
// pops them. Times before Take count from the container's start; from the graph on they are
// timeline times.
struct PlaybackReader::Impl
{
    PlaybackStream stream;
    int sampleRate = 48000;
    int channels = 2;
    int threads = 0;
    bool video = true;
    JobControl* control = nullptr;

    std::unique_ptr<MediaInput> input;
    // Held as long as the reader, because `filter` refers to their read paths and a graph is built
    // from it again after a seek.
    std::vector<InputFilePtr> subtitleFiles;
    std::string filter; // stream.filter, reading the opened files
    // Borrowed from the input's context, so it is valid only while `input` lives.
    AVStream* st = nullptr;
    CodecPtr decoder;
    std::unique_ptr<FilterGraph> graph;
    PacketPtr packet = MakePacket();
    FramePtr decoded = MakeFrame();
    FramePtr filtered = MakeFrame();

    int64_t startUs = 0;     // container start
    int64_t durationUs = -1; // input duration, -1 unknown
    int rotation = 0;
    AVRational sampleAspect{0, 1};
    AVRational frameRate{0, 1};
    std::vector<Part> parts;

    size_t part = 0;      // part being read
    // Accept drops or trims output against it. With skipToTarget, Take also drops video early: at
    // 40 ms a frame and a target of 10 s, frames up to 9.88 s never enter the graph and 9.92 s is
    // the first that does.
    int64_t targetUs = 0; // frames before it are skipped (timeline µs)
    // Input time of the last decoded frame. SeekInput clears it, which is also how Receive notices
    // that Take moved the input.
    int64_t lastInUs = AV_NOPTS_VALUE;
    bool inputDone = false; // decoder drained into the graph
    bool graphDone = false; // graph drained
    bool stillDone = false;
    // Shared by sending and receiving, and not reset by a seek: 100 errors are passed over in the
    // reader's lifetime, the next goes to Check.
    int decodeErrors = 0;
    std::deque<PlaybackFrame> ready;

    void Open();
    void BuildParts();
    void SeekInput(int64_t inputUs);
    void BuildGraph(const AVFrame* first);
    bool Fill(); // makes at least one frame ready; false at the end
    void ReadPacket();
    void Receive();
    void Take(AVFrame* frame);
    void EndInput();
    void PullGraph();
    bool Accept(PlaybackFrame& f);
    int64_t FrameUs() const;
};

void PlaybackReader::Impl::Open()
{
    input = std::make_unique<MediaInput>(InputFile::Open(stream.path, stream.expected), control);
    // Subtitles the effects draw are read from the files opened here, not by their names.
    filter = SubtitlesReadFrom(stream.filter, stream.path, input->ReadPath());
    for (const FileToRead& subtitles : stream.subtitleFiles) {
        subtitleFiles.push_back(InputFile::Open(subtitles.path, subtitles.expected));
        filter = SubtitlesReadFrom(filter, subtitles.path, subtitleFiles.back()->ReadPath());
    }
    AVFormatContext* ctx = input->Context();
    const AVMediaType type = video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    int index = stream.streamIndex;
    // A negative index means FFmpeg picks the stream. A given index is not replaced when it is out
    // of range or of the other type: opening fails.
    if (index < 0)
        index = av_find_best_stream(ctx, type, -1, -1, nullptr, 0);
    if (index < 0 || index >= int(ctx->nb_streams) || ctx->streams[index]->codecpar->codec_type != type)
        Fail(MediaErrorKind::Unsupported, "choose stream", stream.path,
             video ? "no video stream" : "no audio stream");
    // Lets the demuxer skip packets of the streams not wanted; ReadPacket still compares the
    // index.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = AVDISCARD_ALL;
    st = ctx->streams[index];
    st->discard = AVDISCARD_DEFAULT;
    // Subtracted from timestamps in Take and added back in SeekInput, so kept parts count from 0
    // even if the container starts at, say, 1.4 s.
    startUs = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    durationUs = ctx->duration > 0 ? ctx->duration : -1;

    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        Fail(MediaErrorKind::Unsupported, "open decoder", stream.path,
             std::string("no decoder for ") + avcodec_get_name(st->codecpar->codec_id));
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder)
        Fail(MediaErrorKind::OutOfMemory, "open decoder", stream.path, "out of memory");
    Check(avcodec_parameters_to_context(decoder.get(), st->codecpar), "open decoder", stream.path);
    // Tells the decoder the unit of the packet timestamps.
    decoder->pkt_timebase = st->time_base;
    if (video) {
        if (av_image_check_size2(st->codecpar->width, st->codecpar->height, INT64_MAX,
                                 AVPixelFormat(st->codecpar->format), 0, nullptr)
            < 0)
            Fail(MediaErrorKind::InvalidData, "open decoder", stream.path, "bad picture size");
        frameRate = av_guess_frame_rate(ctx, st, nullptr);
        decoder->framerate = frameRate;
        sampleAspect = av_guess_sample_aspect_ratio(ctx, st, nullptr);
        rotation = DisplayRotation(st);
        // 0 lets FFmpeg choose the number. Frame threads make frames come out some packets late,
        // so the decoder must be drained at the end of the input.
        decoder->thread_count = std::max(0, threads);
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    } else if (st->codecpar->sample_rate <= 0 || st->codecpar->sample_rate > 1536000
               || st->codecpar->ch_layout.nb_channels > 64) {
        Fail(MediaErrorKind::InvalidData, "open decoder", stream.path, "bad audio format");
    }
    Check(avcodec_open2(decoder.get(), codec, nullptr), "open decoder", stream.path);
    BuildParts();
}

// Lays the kept intervals end to end: [1 s, 3 s) and [5 s, 6 s) get offsets 0 and 2 s, 3 s in all.
// Leaves at least one part, the whole input if no interval remains, and Seek relies on that when
// it indexes `parts`.
void PlaybackReader::Impl::BuildParts()
{
    parts.clear();
    int64_t offset = 0;
    for (const KeepInterval& k : stream.keep) {
        int64_t end = k.end;
        // With a 10 s input, [8 s, 12 s) becomes [8 s, 10 s). When the duration is unknown an
        // unbounded end stays as it is, and DurationUs checks for it.
        if (durationUs > 0 && (end >= kEffectUnboundedEnd || end > durationUs))
            end = durationUs;
        if (end <= k.start)
            continue;
        parts.push_back({k.start, end, offset});
        offset += end - k.start;
    }
    if (parts.empty())
        parts.push_back({0, durationUs > 0 ? durationUs : kEffectUnboundedEnd, 0});
}

// One frame's length: 40000 at 25 fps, 33367 at 30000/1001. The graph's output rate goes first,
// since the effects may change the rate; without any known rate, 25 fps is assumed.
int64_t PlaybackReader::Impl::FrameUs() const
{
    AVRational rate = frameRate;
    if (graph && graph->SinkFrameRate().num > 0)
        rate = {graph->SinkFrameRate().num, graph->SinkFrameRate().den};
    if (rate.num > 0 && rate.den > 0)
        return av_rescale_q(1, av_inv_q(rate), kMicro);
    return 40000;
}

// Moves the input to a point at or before `inputUs`, since decoding has to start at a key frame;
// Take drops the frames before the part. Touches neither the graph nor `part`, so a jump between
// parts keeps the effects running.
void PlaybackReader::Impl::SeekInput(int64_t inputUs)
{
    input->ArmDeadline(std::chrono::milliseconds(15000));
    const int64_t ts = inputUs + startUs;
    int rc = avformat_seek_file(input->Context(), -1, INT64_MIN, ts, ts, 0);
    if (rc < 0)
        rc = av_seek_frame(input->Context(), -1, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) // a file that cannot seek is read again from its start
        input->Rewind();
    // Drops frames of the old position, and lets a decoder that was already drained take packets
    // again.
    avcodec_flush_buffers(decoder.get());
    lastInUs = AV_NOPTS_VALUE;
}

// Called with the first frame that passes Take's cuts, because the real size, pixel or sample
// format is known for certain only from a decoded frame.
void PlaybackReader::Impl::BuildGraph(const AVFrame* first)
{
    FilterGraph::Source source;
    // Take writes frame->pts in microseconds, not in the stream's time base.
    source.timeBase = {1, 1000000};
    source.threads = threads;
    FilterGraph::Sink sink;
    std::string description;
    if (video) {
        source.kind = FilterGraph::Kind::Video;
        source.width = first->width;
        source.height = first->height;
        source.pixelFormat = first->format;
        // The container's aspect ratio wins over the frame's own when it is set.
        const AVRational sar = sampleAspect.num > 0 ? sampleAspect : first->sample_aspect_ratio;
        source.sampleAspect = {sar.num, sar.den};
        if (frameRate.num > 0 && frameRate.den > 0)
            source.frameRate = {frameRate.num, frameRate.den};
        const std::string chain = Transcoding::OutputChain(stream.width, stream.height, stream.resizeMode,
                                                           stream.frameRate.num, stream.frameRate.den);
        std::string body;
        if (!filter.empty() || !chain.empty())
            body = Transcoding::ComposeDescription(filter, chain);
        description = Transcoding::TurnFirst(Transcoding::TurnFilter(rotation), body);
        // Four bytes a pixel in the order of QImage's RGBX8888, so PullGraph can copy rows as they
        // are.
        sink.pixelFormats = {AV_PIX_FMT_RGB0};
    } else {
        source.kind = FilterGraph::Kind::Audio;
        source.sampleRate = first->sample_rate;
        source.sampleFormat = first->format;
        source.channels = first->ch_layout.nb_channels;
        // A layout of unspecified order has no name to pass on; the graph then gets just the
        // channel count.
        if (first->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            source.channelLayout = Transcoding::LayoutName(first->ch_layout);
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels);
        sink.channelLayouts = {Transcoding::LayoutName(out)};
        av_channel_layout_uninit(&out);
        // Interleaved 16-bit samples, all in data[0], which is where PullGraph copies them from.
        sink.sampleFormats = {AV_SAMPLE_FMT_S16};
        sink.sampleRates = {sampleRate};
        description = filter;
    }
    graph = std::make_unique<FilterGraph>(source, sink, description, stream.stills);
}

// A null frame tells the graph to release what it holds. If no frame ever reached a graph there is
// nothing to wait for, so reading is finished at once.
void PlaybackReader::Impl::EndInput()
{
    inputDone = true;
    if (graph)
        graph->Push(nullptr);
    else
        graphDone = true;
}

// Places a decoded frame on the timeline and pushes it, drops it, or moves on to the next part.
// May call SeekInput or EndInput, so Receive checks the state after each call.
void PlaybackReader::Impl::Take(AVFrame* frame)
{
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        ts = frame->pts;
    int64_t durUs = 0;
    // 1024 samples at 48000 Hz last 21333 µs.
    if (!video)
        durUs = av_rescale(frame->nb_samples, 1000000, std::max(1, frame->sample_rate));
    else if (frame->pkt_duration > 0)
        durUs = av_rescale_q(frame->pkt_duration, st->time_base, kMicro);
    else
        durUs = FrameUs();
    int64_t tUs = 0;
    // A frame without a timestamp is placed right after the one before it.
    if (ts != AV_NOPTS_VALUE)
        tUs = av_rescale_q(ts, st->time_base, kMicro) - startUs;
    else if (lastInUs != AV_NOPTS_VALUE)
        tUs = lastInUs + durUs;
    lastInUs = tUs;

    // A frame at or past the part's end belongs to a later part. With parts ending at 3 s and
    // starting at 5 s, a 40 ms frame at 3 s causes a seek to 5 s; if the next part started at 3.02
    // s, decoding would simply go on and this frame be tested against it.
    while (part < parts.size() && tUs >= parts[part].end) {
        ++part;
        if (part == parts.size()) {
            EndInput();
            return;
        }
        // The next kept part starts later: jump there.
        if (parts[part].start > tUs + durUs) {
            SeekInput(parts[part].start);
            return;
        }
    }
    if (part >= parts.size())
        return;
    const Part& p = parts[part];
    // Wholly before the part, as after a seek to an earlier key frame. The second video test keeps
    // a picture that starts exactly at the cut even if its duration rounds to 0.
    if (video ? tUs + durUs <= p.start && tUs < p.start : tUs + durUs <= p.start)
        return;
    // With a part starting at 5 s and offset 2 s, a frame at 5.04 s gets 2.04 s. One that began
    // before the cut is placed at the cut.
    frame->pts = std::max<int64_t>(tUs, p.start) - p.start + p.offset;
    if (!video && tUs < p.start) {
        // Audio straddling the cut: keep it whole, placed at the cut (a few ms at most).
        frame->pts = p.offset;
    }
    // Far enough before the target that no kept frame looks at it.
    if (video && stream.skipToTarget && frame->pts + kSkipMarginFrames * durUs <= targetUs)
        return;
    if (!graph)
        BuildGraph(frame);
    graph->Push(frame);
}

// Takes frames until the decoder asks for more input, is drained, or Take has ended or moved the
// input.
void PlaybackReader::Impl::Receive()
{
    for (;;) {
        const int rc = avcodec_receive_frame(decoder.get(), decoded.get());
        if (rc == AVERROR(EAGAIN))
            return;
        if (rc == AVERROR_EOF) {
            EndInput();
            return;
        }
        if (rc < 0) {
            if (++decodeErrors > kMaxDecodeErrors)
                Check(rc, "decode", stream.path);
            continue;
        }
        // A changed part alone does not prove a seek, as close parts are read straight through;
        // the cleared lastInUs does.
        const size_t partBefore = part;
        const bool doneBefore = inputDone;
        Take(decoded.get());
        av_frame_unref(decoded.get());
        // Past the last part: what the decoder still holds is not wanted.
        if (inputDone && !doneBefore)
            return;
        if (part != partBefore && lastInUs == AV_NOPTS_VALUE)
            return; // the input was moved to the next part; what the decoder holds is stale
    }
}

void PlaybackReader::Impl::ReadPacket()
{
    if (!input->Read(packet.get())) {
        // A null packet starts draining, so the frames delayed inside the decoder still come out.
        avcodec_send_packet(decoder.get(), nullptr);
        Receive();
        if (!inputDone)
            EndInput();
        return;
    }
    if (packet->stream_index == st->index) {
        // Receive has emptied the decoder after the previous packet, or a seek has flushed it, so
        // it has room for this one.
        const int rc = avcodec_send_packet(decoder.get(), packet.get());
        if (rc < 0 && rc != AVERROR(EAGAIN) && ++decodeErrors > kMaxDecodeErrors)
            Check(rc, "decode", stream.path);
        Receive();
    }
    av_packet_unref(packet.get());
}

// Whether a result reaches past the seek's target. A picture still showing at the target is kept
// with its own, earlier time; audio is cut to begin exactly there.
bool PlaybackReader::Impl::Accept(PlaybackFrame& f)
{
    if (video) {
        if (f.ptsUs + f.durationUs <= targetUs)
            return false;
        return true;
    }
    const int64_t end = f.ptsUs + f.durationUs;
    if (end <= targetUs)
        return false;
    if (f.ptsUs < targetUs && f.channels > 0) {
        // Target 1000000, a stereo block of 1024 samples at 990000, 48000 Hz: 480 samples a
        // channel go, 960 values, and 544 a channel remain. Counting in whole channel groups keeps
        // left and right in place; the cap keeps the erase inside the block.
        const int64_t skip = av_rescale(targetUs - f.ptsUs, f.sampleRate, 1000000);
        const size_t values =
            size_t(std::min<int64_t>(skip, int64_t(f.samples.size()) / f.channels)) * size_t(f.channels);
        f.samples.erase(f.samples.begin(), f.samples.begin() + long(values));
        f.ptsUs = targetUs;
        f.durationUs = end - targetUs;
    }
    return !f.samples.empty();
}

// Empties the graph of all it can give now: returns when it wants more input, or sets graphDone at
// its end.
void PlaybackReader::Impl::PullGraph()
{
    if (!graph)
        return;
    for (;;) {
        const FilterGraph::PullResult r = graph->Pull(filtered.get());
        if (r == FilterGraph::PullResult::Again)
            return;
        if (r == FilterGraph::PullResult::End) {
            graphDone = true;
            return;
        }
        const AVRational tb{graph->SinkTimeBase().num, graph->SinkTimeBase().den};
        PlaybackFrame f;
        f.ptsUs = filtered->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(filtered->pts, tb, kMicro);
        if (video) {
            f.durationUs = FrameUs();
            if (!Accept(f)) { // before the seek's target: not copied out at all
                av_frame_unref(filtered.get());
                continue;
            }
            const int w = filtered->width, h = filtered->height;
            QImage image(w, h, QImage::Format_RGBX8888);
            // Row by row, because FFmpeg may pad its rows beyond the picture's width.
            for (int y = 0; y < h; ++y)
                std::memcpy(image.scanLine(y), filtered->data[0] + y * filtered->linesize[0], size_t(w) * 4);
            f.picture = std::move(image);
            const AVRational sar = filtered->sample_aspect_ratio;
            f.sampleAspect =
                sar.num > 0 && sar.den > 0 ? FilterGraph::Ratio{sar.num, sar.den} : FilterGraph::Ratio{1, 1};
            f.durationUs = FrameUs();
        } else {
            f.channels = filtered->ch_layout.nb_channels;
            f.sampleRate = filtered->sample_rate;
            const size_t values = size_t(filtered->nb_samples) * size_t(f.channels);
            f.samples.resize(values);
            std::memcpy(f.samples.data(), filtered->data[0], values * sizeof(int16_t));
            f.durationUs = av_rescale(filtered->nb_samples, 1000000, std::max(1, f.sampleRate));
        }
        av_frame_unref(filtered.get());
        if (Accept(f))
            ready.push_back(std::move(f));
    }
}

// Pulls before it reads, so a new packet is read only when the graph has nothing to give, which
// keeps few frames in memory. The stop check runs each round and throws; frames already in `ready`
// are handed out without it.
bool PlaybackReader::Impl::Fill()
{
    while (ready.empty()) {
        if (control && control->IsStopped())
            Fail(MediaErrorKind::Stopped, "read", stream.path, "stopped");
        if (graphDone)
            return false;
        if (stream.stillImage && stillDone)
            return false;
        PullGraph();
        if (!ready.empty())
            break;
        if (graphDone)
            return false;
        if (inputDone) {
            PullGraph();
            if (ready.empty() && !graphDone)
                graphDone = true; // a graph that holds its last frames back forever
            continue;
        }
        ReadPacket();
    }
    // A still needs no second round: once its frame is out, the next call ends until a seek clears
    // this.
    if (stream.stillImage)
        stillDone = true;
    return true;
}

PlaybackReader::PlaybackReader(const PlaybackStream& stream, int sampleRate, int channels, int threads,
                               JobControl* control)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->control = control;
    m_impl->stream = stream;
    m_impl->sampleRate = sampleRate > 0 ? sampleRate : 48000;
    m_impl->channels = channels > 0 ? channels : 2;
    m_impl->threads = threads;
    m_impl->video = stream.kind == PlaybackStream::Kind::Video;
    // Must come before Seek, which needs the input, the decoder and the parts.
    m_impl->Open();
    Seek(0);
}

PlaybackReader::~PlaybackReader() = default;

void PlaybackReader::Seek(int64_t us)
{
    Impl& d = *m_impl;
    us = std::max<int64_t>(0, us);
    size_t k = 0;
    while (k + 1 < d.parts.size() && us >= d.parts[k].offset + (d.parts[k].end - d.parts[k].start))
        ++k;
    const int64_t inputUs = d.parts[k].start + std::max<int64_t>(0, us - d.parts[k].offset);
    d.SeekInput(inputUs);
    d.part = k;
    d.targetUs = us;
    // Its filters hold frames of the old position, and a graph told of its end takes no more. Take
    // builds a new one.
    d.graph.reset();
    d.ready.clear();
    d.inputDone = false;
    d.graphDone = false;
    d.stillDone = false;
}

bool PlaybackReader::Next(PlaybackFrame& frame)
{
    if (!m_impl->Fill())
        return false;
    frame = std::move(m_impl->ready.front());
    m_impl->ready.pop_front();
    return true;
}

bool PlaybackReader::LastBefore(int64_t us, PlaybackFrame& frame)
{
    us = std::max<int64_t>(0, us);
    // The floor keeps the step above 0, so that multiplying it makes it grow.
    int64_t back = 2 * std::max<int64_t>(1000, m_impl->FrameUs());
    for (;;) {
        const int64_t from = std::max<int64_t>(0, us - back);
        Seek(from);
        bool found = false;
        PlaybackFrame f;
        while (Next(f) && f.ptsUs < us) {
            frame = std::move(f);
            found = true;
        }
        if (found || from == 0)
            return found;
        back *= 4;
    }
}

// The length of the kept parts together, or the duration given with the stream when the last part
// has no known end.
int64_t PlaybackReader::DurationUs() const
{
    const Impl& d = *m_impl;
    if (d.parts.empty() || d.parts.back().end >= kEffectUnboundedEnd)
        return d.stream.durationUs;
    return d.parts.back().offset + (d.parts.back().end - d.parts.back().start);
}

int64_t PlaybackReader::FrameDurationUs() const
{
    return m_impl->video ? m_impl->FrameUs() : 0;
}

const PlaybackStream& PlaybackReader::Stream() const
{
    return m_impl->stream;
}

unsigned PlaybackReader::SourceMode() const
{
    return m_impl->input->SourceMode();
}

} // namespace Velmora::Media
