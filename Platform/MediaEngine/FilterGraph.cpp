/*
 * Runs frames through an FFmpeg filter graph with one main source, one sink and optional still
 * pictures as further sources. The constructor does all the building: it checks the values, limits
 * what the sink accepts, parses and configures the graph, then loads the stills, and it throws if
 * a step fails. After that the caller hands frames to Push, ends with a null one, and takes
 * results with Pull until it answers End. Push also tracks where the stream ends, so that the last
 * frame keeps its length. The Sink getters report what the configured graph settled on.
 */
#include "MediaEngine/FilterGraph.h"

#include "MediaEngine/MediaError.h"
#include "MediaEngine/Owners.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Velmora::Media {

namespace {

constexpr const char* kBuildStep = "build filter graph";

// Memory shortage keeps its own error kind; any other failure counts as bad data. The text quotes
// the description or arguments, as FFmpeg's code alone does not tell which filter was at fault.
[[noreturn]] void GraphFail(int rc, const char* step, const std::string& description)
{
    throw MediaError(rc == AVERROR(ENOMEM) ? MediaErrorKind::OutOfMemory : MediaErrorKind::InvalidData, rc,
                     step, {}, ErrorText(rc) + " in \"" + description + "\"");
}

void GraphCheck(int rc, const char* step, const std::string& description)
{
    if (rc < 0)
        GraphFail(rc, step, description);
}

// Limits the list option `option` of `sink` to `values`, as entries of type T ended by
// `terminator`.
template <class T>
void LimitSink(AVFilterContext* sink, const char* option, const std::vector<int>& values, T terminator,
               const char* step, const std::string& description)
{
    std::vector<T> list;
    for (int v : values)
        list.push_back(T(v));
    // FFmpeg gets no length and counts up to the terminator, so a value equal to it would cut the
    // list short. T must have the size of the option's elements. The option keeps its own copy, so
    // the local list may go.
    list.push_back(terminator);
    GraphCheck(av_opt_set_int_list(sink, option, list.data(), terminator, AV_OPT_SEARCH_CHILDREN), step,
               description);
}

std::string RatioText(FilterGraph::Ratio r)
{
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

// FFmpeg's usual layout for a channel count, by name: 2 gives "stereo", 6 gives "5.1".
std::string DefaultLayoutName(int channels)
{
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    char text[128] = {};
    av_channel_layout_describe(&layout, text, sizeof(text));
    av_channel_layout_uninit(&layout);
    return text;
}

// Buffer source arguments. Values are numbers or layout names checked below, so nothing from
// outside can change the meaning of the argument string.
std::string VideoSourceArgs(const FilterGraph::Source& s)
{
    // Beyond being positive, the size must pass FFmpeg's own limit, which keeps later buffer size
    // calculations from overflowing.
    if (s.width <= 0 || s.height <= 0
        || av_image_check_size2(s.width, s.height, INT64_MAX, AV_PIX_FMT_NONE, 0, nullptr) < 0)
        Fail(MediaErrorKind::InvalidData, kBuildStep, {}, "bad video size");
    if (!av_pix_fmt_desc_get(AVPixelFormat(s.pixelFormat)))
        Fail(MediaErrorKind::InvalidData, kBuildStep, {}, "bad pixel format");
    // Video has no fallback here, because its timestamps mean nothing without a time base.
    if (s.timeBase.num <= 0 || s.timeBase.den <= 0)
        Fail(MediaErrorKind::InvalidData, kBuildStep, {}, "bad time base");
    FilterGraph::Ratio sar = s.sampleAspect;
    if (sar.num <= 0 || sar.den <= 0)
        sar = {1, 1}; // unknown: square pixels, as filters that place things by aspect expect
    std::string args = "video_size=" + std::to_string(s.width) + "x" + std::to_string(s.height)
        + ":pix_fmt=" + std::to_string(s.pixelFormat) + ":time_base=" + RatioText(s.timeBase)
        + ":pixel_aspect=" + RatioText(sar);
    // Left out when unknown, so that filters do not take a made-up rate for a constant one.
    if (s.frameRate.num > 0 && s.frameRate.den > 0)
        args += ":frame_rate=" + RatioText(s.frameRate);
    return args;
}

std::string AudioSourceArgs(const FilterGraph::Source& s)
{
    if (s.sampleRate <= 0 || s.sampleRate > 1536000)
        Fail(MediaErrorKind::InvalidData, kBuildStep, {}, "bad sample rate");
    if (!av_get_sample_fmt_name(AVSampleFormat(s.sampleFormat)))
        Fail(MediaErrorKind::InvalidData, kBuildStep, {}, "bad sample format");
    std::string layout = s.channelLayout;
    // A named layout wins over the channel count, which is not even looked at then.
    if (layout.empty()) {
        if (s.channels <= 0 || s.channels > 64)
            Fail(MediaErrorKind::InvalidData, kBuildStep, {}, "bad channel count");
        layout = DefaultLayoutName(s.channels);
    }
    AVChannelLayout parsed{};
    // These characters separate or quote arguments and filters. The name goes into the argument
    // string as it stands, so one holding ":" could add an option of its own. Parsing it then
    // shows that FFmpeg knows the layout.
    if (layout.find_first_of(":=,[];'\\") != std::string::npos
        || av_channel_layout_from_string(&parsed, layout.c_str()) < 0)
        Fail(MediaErrorKind::InvalidData, kBuildStep, {}, "bad channel layout");
    av_channel_layout_uninit(&parsed);
    // Without a time base one tick is one sample, 1/48000 at 48 kHz.
    FilterGraph::Ratio tb = s.timeBase;
    if (tb.num <= 0 || tb.den <= 0)
        tb = {1, s.sampleRate};
    return "time_base=" + RatioText(tb) + ":sample_rate=" + std::to_string(s.sampleRate) + ":sample_fmt="
        + av_get_sample_fmt_name(AVSampleFormat(s.sampleFormat)) + ":channel_layout=" + layout;
}

// Puts an entry in front of `next` and takes that list over, so the returned head owns the whole
// chain. `next` is released only once the allocation has worked; if it throws, the list still has
// its owner.
InOutPtr MakeInOut(const char* name, AVFilterContext* ctx, InOutPtr next)
{
    InOutPtr io(avfilter_inout_alloc());
    if (!io)
        throw MediaError(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM), kBuildStep, {}, "out of memory");
    // FFmpeg frees the name with the entry, so it must come from FFmpeg's allocator.
    io->name = av_strdup(name);
    io->filter_ctx = ctx;
    io->pad_idx = 0;
    io->next = next.release();
    return io;
}

} // namespace

// Frees the filters in the graph as well, so m_source and m_sink only borrow and must not be used
// after it.
void FilterGraph::GraphDeleter::operator()(AVFilterGraph* g) const
{
    avfilter_graph_free(&g);
}

FilterGraph::FilterGraph(const Source& source, const Sink& sink, const std::string& description,
                         const std::vector<Still>& stills)
    : m_kind(source.kind)
    , m_description(description)
    , m_timeBase(source.timeBase)
    , m_frameRate(source.frameRate)
    , m_sampleRate(source.sampleRate)
    , m_channels(source.channels)
    , m_endPts(AV_NOPTS_VALUE)
{
    const bool video = m_kind == Kind::Video;
    // The parser needs at least one filter between source and sink; these two pass frames through
    // unchanged.
    if (m_description.empty())
        m_description = video ? "null" : "anull";

    m_graph.reset(avfilter_graph_alloc());
    if (!m_graph)
        throw MediaError(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM), kBuildStep, {}, "out of memory");
    // 0 lets FFmpeg choose the number of threads. It has to be set before the first filter is
    // added.
    m_graph->nb_threads = std::max(0, source.threads);
    // Fixed scaler settings, so the same description gives the same pixels everywhere.
    m_graph->scale_sws_opts = av_strdup("flags=bicubic");

    const std::string srcArgs = video ? VideoSourceArgs(source) : AudioSourceArgs(source);
    GraphCheck(avfilter_graph_create_filter(&m_source, avfilter_get_by_name(video ? "buffer" : "abuffer"),
                                            "in", srcArgs.c_str(), nullptr, m_graph.get()),
               "create filter source", srcArgs);

    // Sink: allocated first so the format lists are set before it is initialised.
    m_sink = avfilter_graph_alloc_filter(m_graph.get(),
                                         avfilter_get_by_name(video ? "buffersink" : "abuffersink"), "out");
    if (!m_sink)
        throw MediaError(MediaErrorKind::OutOfMemory, AVERROR(ENOMEM), kBuildStep, {}, "out of memory");
    // An empty list leaves the sink open to any format. With a list, configuring the graph adds a
    // conversion where the last filter's output is not in it.
    if (video && !sink.pixelFormats.empty())
        LimitSink(m_sink, "pix_fmts", sink.pixelFormats, AV_PIX_FMT_NONE, "limit pixel formats",
                  m_description);
    if (!video) {
        if (!sink.sampleFormats.empty())
            LimitSink(m_sink, "sample_fmts", sink.sampleFormats, AV_SAMPLE_FMT_NONE, "limit sample formats",
                      m_description);
        if (!sink.sampleRates.empty())
            LimitSink(m_sink, "sample_rates", sink.sampleRates, -1, "limit sample rates", m_description);
        if (!sink.channelLayouts.empty()) {
            std::string joined;
            for (const std::string& name : sink.channelLayouts) {
                AVChannelLayout parsed{};
                // The names are joined with "|" below, so a name must not hold one: {"stereo",
                // "5.1"} becomes "stereo|5.1".
                if (name.find('|') != std::string::npos
                    || av_channel_layout_from_string(&parsed, name.c_str()) < 0)
                    Fail(MediaErrorKind::InvalidData, kBuildStep, {}, "bad channel layout");
                av_channel_layout_uninit(&parsed);
                joined += (joined.empty() ? "" : "|") + name;
            }
            GraphCheck(av_opt_set(m_sink, "ch_layouts", joined.c_str(), AV_OPT_SEARCH_CHILDREN),
                       "limit channel layouts", m_description);
        }
    }
    GraphCheck(avfilter_init_str(m_sink, nullptr), "create filter sink", m_description);

    // Still pictures: one RGBA buffer source each.
    std::vector<AVFilterContext*> stillSources;
    // The lists are named from the caller's side: "outputs" holds the open ends of sources, which
    // feed labels such as [in] in the description, and "inputs" holds the sink, which takes [out].
    InOutPtr outputs = MakeInOut("in", m_source, nullptr);
    for (const Still& still : stills) {
        // The pixels must cover width x height x 4 bytes, as the row copies below read that much:
        // 64x32 needs 8192. Widening to size_t first keeps the product from overflowing an int.
        if (still.width <= 0 || still.height <= 0
            || av_image_check_size2(still.width, still.height, INT64_MAX, AV_PIX_FMT_RGBA, 0, nullptr) < 0
            || still.rgba.size() < size_t(still.width) * size_t(still.height) * 4)
            Fail(MediaErrorKind::InvalidData, kBuildStep, {}, "bad picture " + still.label);
        // The label names both the filter and the link in the description, so characters with a
        // meaning to the parser are refused. The cast is needed because isalnum is undefined for
        // negative values.
        for (char c : still.label)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
                Fail(MediaErrorKind::InvalidData, kBuildStep, {}, "bad picture label");
        const std::string args = "video_size=" + std::to_string(still.width) + "x"
            + std::to_string(still.height) + ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_RGBA))
            + ":time_base=" + RatioText(source.timeBase) + ":pixel_aspect=1/1";
        AVFilterContext* ctx = nullptr;
        GraphCheck(avfilter_graph_create_filter(&ctx, avfilter_get_by_name("buffer"), still.label.c_str(),
                                                args.c_str(), nullptr, m_graph.get()),
                   "create picture source", args);
        // Kept in the order of `stills`; the loading loop at the end pairs them by index.
        stillSources.push_back(ctx);
        outputs = MakeInOut(still.label.c_str(), ctx, std::move(outputs));
    }
    InOutPtr inputs = MakeInOut("out", m_sink, nullptr);

    // The parser takes both lists over and writes back what it left unlinked. The owners let go
    // before the call and take the rest back before the check, so nothing is freed twice and a
    // throw leaks nothing.
    AVFilterInOut* rawInputs = inputs.release();
    AVFilterInOut* rawOutputs = outputs.release();
    const int rc =
        avfilter_graph_parse_ptr(m_graph.get(), m_description.c_str(), &rawInputs, &rawOutputs, nullptr);
    inputs.reset(rawInputs);
    outputs.reset(rawOutputs);
    GraphCheck(rc, "parse filter graph", m_description);
    // An end left open means a label matched nothing, for example a still "logo" that the
    // description never uses as [logo].
    if (inputs || outputs)
        GraphFail(AVERROR(EINVAL), "parse filter graph", m_description);
    // Settles formats and sizes along all links. Frames can enter, and the Sink getters have an
    // answer, only after this.
    GraphCheck(avfilter_graph_config(m_graph.get(), nullptr), "configure filter graph", m_description);

    // Each picture is one frame followed by its end; overlay keeps showing the last frame.
    for (size_t i = 0; i < stills.size(); ++i) {
        const Still& still = stills[i];
        FramePtr frame = MakeFrame();
        frame->format = AV_PIX_FMT_RGBA;
        frame->width = still.width;
        frame->height = still.height;
        frame->sample_aspect_ratio = AVRational{1, 1};
        frame->pts = 0;
        GraphCheck(av_frame_get_buffer(frame.get(), 0), "load picture", still.label);
        // Copied row by row, because the frame's rows may be padded for alignment while the
        // source's are packed.
        for (int y = 0; y < still.height; ++y)
            std::memcpy(frame->data[0] + ptrdiff_t(y) * frame->linesize[0],
                        still.rgba.data() + size_t(y) * size_t(still.width) * 4, size_t(still.width) * 4);
        // Without the keep flag the source takes over the frame's buffer, so `frame` is empty
        // afterwards.
        GraphCheck(av_buffersrc_add_frame_flags(stillSources[i], frame.get(), 0), "load picture",
                   still.label);
        GraphCheck(av_buffersrc_add_frame_flags(stillSources[i], nullptr, 0), "load picture", still.label);
    }
}

FilterGraph::~FilterGraph() = default;

// Makes Pull hand out audio in blocks of `samples`, for encoders with a fixed frame size. With
// 1024, Pull answers Again until that many have gathered.
void FilterGraph::SetFrameSize(int samples)
{
    if (m_kind == Kind::Audio && samples > 0)
        av_buffersink_set_frame_size(m_sink, unsigned(samples));
}

// Tells whether a decoded audio frame still has the rate and channel count the graph was built
// for; a 44100 Hz frame does not fit a 48000 Hz graph. A value of 0 was unknown at the start and
// matches everything. Video is not compared.
bool FilterGraph::Fits(const AVFrame* frame) const
{
    if (m_kind != Kind::Audio || !frame)
        return true;
    return (m_sampleRate <= 0 || frame->sample_rate == m_sampleRate)
        && (m_channels <= 0 || frame->ch_layout.nb_channels == m_channels);
}

// Queues a frame, or ends the stream when `frame` is null; calls after the end do nothing.
// Timestamps must be in the source's time base. Filtering happens when Pull asks for output.
void FilterGraph::Push(AVFrame* frame)
{
    if (m_flushed)
        return;
    if (!frame) {
        m_flushed = true;
        // Closing at the end time, not at the last frame's start, lets filters such as fps give
        // the last frame its full length. If no frame had a timestamp, the plain null frame below
        // ends the stream.
        if (m_endPts != AV_NOPTS_VALUE) {
            const int rc = av_buffersrc_close(m_source, m_endPts, AV_BUFFERSRC_FLAG_PUSH);
            // The graph may have finished by itself, as after a trim; that is no error.
            if (rc != AVERROR_EOF)
                GraphCheck(rc, "filter frame", m_description);
            return;
        }
    } else if (frame->pts != AV_NOPTS_VALUE) {
        const AVRational tb{m_timeBase.num, m_timeBase.den};
        int64_t duration = 0;
        // The length in time base ticks. At 1/90000, 1024 samples at 48 kHz make 1920 and a
        // picture at 25 fps makes 3600. A picture's own duration comes before the frame rate; with
        // neither, the length counts as 0.
        if (m_kind == Kind::Audio) {
            if (frame->sample_rate > 0)
                duration = av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, tb);
        } else if (frame->pkt_duration > 0) {
            duration = frame->pkt_duration;
        } else if (m_frameRate.num > 0 && m_frameRate.den > 0) {
            duration = av_rescale_q(1, AVRational{m_frameRate.den, m_frameRate.num}, tb);
        }
        const int64_t end = frame->pts + std::max<int64_t>(duration, 0);
        // Moves forward only, so a frame arriving out of order cannot shorten the stream.
        if (m_endPts == AV_NOPTS_VALUE || end > m_endPts)
            m_endPts = end;
    }
    // The graph takes its own reference, and the caller's frame stays usable.
    const int rc = av_buffersrc_add_frame_flags(m_source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (rc == AVERROR_EOF)
        return;
    GraphCheck(rc, "filter frame", m_description);
}

// Clears `out`, then fetches the next result. Again asks for another Push, End is final. One
// pushed frame can yield several, as when fps doubles the rate, so call it until it stops
// answering Got.
FilterGraph::PullResult FilterGraph::Pull(AVFrame* out)
{
    av_frame_unref(out);
    const int rc = av_buffersink_get_frame(m_sink, out);
    if (rc == AVERROR(EAGAIN))
        return PullResult::Again;
    if (rc == AVERROR_EOF)
        return PullResult::End;
    GraphCheck(rc, "take filtered frame", m_description);
    return PullResult::Got;
}

// The unit of the timestamps Pull returns. It can differ from the source's: after fps=25 it is
// 1/25.
FilterGraph::Ratio FilterGraph::SinkTimeBase() const
{
    const AVRational r = av_buffersink_get_time_base(m_sink);
    return {r.num, r.den};
}

// 0/1 stands for an unknown or varying rate, so the denominator is never 0.
FilterGraph::Ratio FilterGraph::SinkFrameRate() const
{
    const AVRational r = av_buffersink_get_frame_rate(m_sink);
    if (r.num <= 0 || r.den <= 0)
        return {0, 1};
    return {r.num, r.den};
}

// Passed on as it is; a numerator of 0 means unknown.
FilterGraph::Ratio FilterGraph::SinkSampleAspect() const
{
    const AVRational r = av_buffersink_get_sample_aspect_ratio(m_sink);
    return {r.num, r.den};
}

int FilterGraph::SinkWidth() const
{
    return av_buffersink_get_w(m_sink);
}
int FilterGraph::SinkHeight() const
{
    return av_buffersink_get_h(m_sink);
}
// An AVPixelFormat value, or -1 for an audio graph.
int FilterGraph::SinkPixelFormat() const
{
    return m_kind == Kind::Video ? av_buffersink_get_format(m_sink) : -1;
}
int FilterGraph::SinkSampleRate() const
{
    return av_buffersink_get_sample_rate(m_sink);
}
int FilterGraph::SinkSampleFormat() const
{
    return m_kind == Kind::Audio ? av_buffersink_get_format(m_sink) : -1;
}
int FilterGraph::SinkChannels() const
{
    return av_buffersink_get_channels(m_sink);
}

// The layout by name, in a form the sink's channelLayouts take as well; empty for video or when
// FFmpeg gives none. The fetched layout is a copy, released here.
std::string FilterGraph::SinkChannelLayout() const
{
    if (m_kind != Kind::Audio)
        return {};
    AVChannelLayout layout{};
    if (av_buffersink_get_ch_layout(m_sink, &layout) < 0)
        return {};
    char text[128] = {};
    av_channel_layout_describe(&layout, text, sizeof(text));
    av_channel_layout_uninit(&layout);
    return text;
}

} // namespace Velmora::Media
