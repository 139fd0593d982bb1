#pragma once
// One libavfilter graph for one stream kind: a buffer (or abuffer) source fed with decoded
// frames, the filters of a description string, and a buffersink limited to what the encoder
// (or the player) takes. Optional still pictures (watermarks, captions) enter as extra
// sources, each holding one RGBA frame that the overlay repeats for the whole stream.
//
// Threads: a graph belongs to the thread that built it; no call is safe from two threads.
// Errors: every failure throws MediaError (step "build filter graph", "filter frame", ...).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;
struct AVFilterGraph;
struct AVFilterContext;

namespace Velmora::Media {

class FilterGraph
{
public:
    enum class Kind {
        Video,
        Audio
    };

    struct Ratio
    {
        int num = 0;
        int den = 1;
        bool operator==(const Ratio& o) const { return num == o.num && den == o.den; }
    };

    // What the decoder hands over. Pixel and sample formats are AVPixelFormat / AVSampleFormat
    // values. `timeBase` is the stream time base (frame pts are in it).
    struct Source
    {
        Kind kind = Kind::Video;
        Ratio timeBase{1, 1000000};
        // video
        int width = 0;
        int height = 0;
        int pixelFormat = -1;
        Ratio sampleAspect{0, 1}; // 0/1 = unknown, taken as square pixels
        Ratio frameRate{0, 1};    // 0/1 = unknown (variable)
        // audio
        int sampleRate = 0;
        int sampleFormat = -1;
        int channels = 0;
        std::string channelLayout; // "stereo", "5.1", ...; empty = default order for `channels`
        // Threads of the graph's slice-threaded filters; 0 = as many as the machine has.
        int threads = 0;
    };

    // What may leave the graph; empty lists accept anything.
    struct Sink
    {
        std::vector<int> pixelFormats;
        std::vector<int> sampleFormats;
        std::vector<int> sampleRates;
        std::vector<std::string> channelLayouts; // "mono", "stereo", "5.1", ...
        int frameSize = 0;                       // fixed samples per frame (0 = any)
    };

    // A still picture available to the description as "[label]" (tightly packed RGBA rows).
    struct Still
    {
        std::string label;
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };

    enum class PullResult {
        Got,
        Again,
        End
    };

    // Builds and configures the graph. In `description` the decoded stream is "[in]" and the
    // result "[out]"; a plain chain without labels ("scale=32:24,hflip") needs neither.
    // An empty description passes frames through unchanged.
    FilterGraph(const Source& source, const Sink& sink, const std::string& description,
                const std::vector<Still>& stills = {});
    ~FilterGraph();

    FilterGraph(const FilterGraph&) = delete;
    FilterGraph& operator=(const FilterGraph&) = delete;

    // Audio encoders with a fixed frame size: every pulled frame holds exactly `samples`
    // (the last one may be shorter).
    void SetFrameSize(int samples);

    // Adds a decoded frame (not consumed: the caller still owns and unrefs it).
    // nullptr marks the end of the stream, which closes at the end of the last frame (its pts
    // plus its duration), so rate filters such as fps keep the last picture.
    void Push(AVFrame* frame);

    // Whether an audio frame has the sample rate and channel count the graph was made for (a
    // damaged frame may decode to others); video frames always fit.
    bool Fits(const AVFrame* frame) const;

    // Takes the next filtered frame into `out` (unreffed first).
    PullResult Pull(AVFrame* out);

    Kind StreamKind() const { return m_kind; }
    const std::string& Description() const { return m_description; }

    // Facts of the configured output.
    Ratio SinkTimeBase() const;
    Ratio SinkFrameRate() const; // 0/1 when unknown (audio, variable rate)
    Ratio SinkSampleAspect() const;
    int SinkWidth() const;
    int SinkHeight() const;
    int SinkPixelFormat() const;
    int SinkSampleRate() const;
    int SinkSampleFormat() const;
    int SinkChannels() const;
    std::string SinkChannelLayout() const;

private:
    struct GraphDeleter
    {
        void operator()(AVFilterGraph* g) const;
    };

    Kind m_kind;
    std::string m_description;
    std::unique_ptr<AVFilterGraph, GraphDeleter> m_graph;
    AVFilterContext* m_source = nullptr; // owned by m_graph
    AVFilterContext* m_sink = nullptr;   // owned by m_graph
    bool m_flushed = false;
    Ratio m_timeBase{1, 1000000};
    Ratio m_frameRate{0, 1};
    int m_sampleRate = 0;
    int m_channels = 0;
    int64_t m_endPts = INT64_MIN; // end of the last frame pushed (source time base)
};

} // namespace Velmora::Media
