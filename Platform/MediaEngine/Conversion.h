#pragma once
// The inside of one TranscodeJob: a Conversion plans the inputs, makes one route per output
// stream (decode -> filter graph -> encode, or copy), runs the main loop over every kept part
// of every input and writes the output. Its stages live in their own files:
//   ConversionPlan.cpp    inputs, streams, cut parts, the output file and muxer
//   ConversionRoutes.cpp  routes, decoders and filter graphs per input
//   ConversionOutput.cpp  encoders, output streams, header, packet writes, trailer
//   ConversionLoop.cpp    passes, segments, reading, draining, stop/pause and progress
//   ConversionFrames.cpp  what happens to one packet or frame: copy, decode, filter, encode
// Only TranscodeJob.cpp creates it.

#include "MediaEngine/EncoderChoices.h"
#include "MediaEngine/FilterGraph.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaInput.h"
#include "MediaEngine/OutputFile.h"
#include "MediaEngine/Owners.h"
#include "MediaEngine/ProgressMeter.h"
#include "MediaEngine/SubtitleRecoder.h"
#include "MediaEngine/TranscodeJob.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::Media::Transcoding {

constexpr AVRational kMicro{1, 1000000};

inline int64_t ToUs(int64_t ts, AVRational tb)
{
    return av_rescale_q(ts, tb, kMicro);
}
inline int64_t FromUs(int64_t us, AVRational tb)
{
    return av_rescale_q(us, kMicro, tb);
}

// Where a copy of video stream `stream` starting at `t` (µs of the input, from `inputStartUs`)
// starts: the first key frame read after seeking back from `t`, never later than `t`. `packet`
// is scratch space.
int64_t CopiedVideoStartUs(MediaInput& input, int stream, int64_t inputStartUs, int64_t t, AVPacket* packet);

// A stream whose pictures keep to no one usual rate (its average and guessed rates).
bool IsVariableRate(AVRational average, AVRational guessed);

// Output-side results: a file or folder that cannot be opened means "cannot write".
int CheckWrite(int rc, const char* step, const std::string& file);

struct InputPlan
{
    std::string path;                        // as the setup names it (a DVD folder, for one)
    std::vector<InputFilePtr> files;         // the files read, back to back, opened once for the job
    std::vector<InputFilePtr> subtitleFiles; // InputSetup::subtitleFiles, opened
    int64_t startUs = 0;                     // the container's first timestamp
    int64_t durationUs = -1;                 // -1 unknown
    int64_t fileSize = 0;
    int video = kNoStream;
    std::vector<int> audio;
    std::vector<int> subtitles;
    std::vector<KeepInterval> keep; // never empty; ends clipped to the duration when known
    int64_t keptUs = -1;
    bool stillPicture = false; // one picture (a PNG or JPEG file), not a moving stream
};

enum class RouteKind {
    Video,
    Audio,
    Subtitle
};

// One output stream and what feeds it.
struct Route
{
    RouteKind kind = RouteKind::Video;
    int slot = 0; // n-th route of its kind (maps the streams of later inputs)
    bool copy = false;
    AVStream* out = nullptr; // owned by the output context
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
    ColourTags colour;         // video: what the encoder and the container are told of the pictures
    bool variableRate = false; // video kept at the source's own timestamps (no rate of its own)

    // State for the input being read.
    AVStream* in = nullptr;
    CodecPtr decoder;
    AVRational sampleAspect{0, 1}; // video: the container's or the codec's, whichever is set
    std::unique_ptr<FilterGraph> graph;
    bool done = false;    // past the end of the current segment
    bool started = false; // copied video: first key frame seen
    int64_t lastInUs = AV_NOPTS_VALUE;

    // Output timeline.
    int64_t nextSample = 0; // audio encoder pts
    AudioFifoPtr held;      // audio of a fixed frame size: samples short of a frame, waiting
    // Audio: where the sound sent into the current input's graph ends, in samples of the
    // decoded rate (AV_NOPTS_VALUE until its first frame).
    int64_t soundEnd = AV_NOPTS_VALUE;
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    int64_t lastDts = AV_NOPTS_VALUE;
    int64_t endUs = 0; // end of what went out, output µs

    // Video encoder: the pts of its first three pictures and the packets it gave before its drain.
    std::vector<int64_t> firstPts;
    int64_t packetsBeforeDrain = 0;
};

struct Segment
{
    // Input-relative µs where the segment begins (after the key-frame cut) and ends (exclusive).
    // Re-encoded pictures of a steady rate move both to the start of a picture: see
    // Conversion::FitToPictures.
    int64_t startUs = 0;
    int64_t endUs = 0;
    // The pictures kept: those whose start lies in [pictureStartUs, pictureEndUs).
    int64_t pictureStartUs = 0;
    int64_t pictureEndUs = 0;
    int64_t offsetUs = 0;               // output µs the segment starts at
    int64_t copyEndUs = AV_NOPTS_VALUE; // copied video: where its pictures end, once known
    int64_t videoWrittenEndUs = 0;      // copied video: the end of the pictures written so far
    // Re-encoded pictures of a steady rate: how far the encoder's slots move them on the output
    // timeline. The cues move with them (Conversion::PictureShiftUs).
    int64_t pictureShiftUs = 0;
    // Copied video: pictures at or after the end, read since the last one before it. They are
    // written when a later one before the end follows (it may refer to them), else dropped.
    std::vector<PacketPtr> held;
    // The other copied streams' packets past the end, until the pictures' end is known.
    std::vector<std::pair<Route*, PacketPtr>> heldOther;
};

// Normal writes the output. Measure runs the video of the kept parts through the inputs'
// measuring filters (two-pass stabilisation) and discards the pictures. Palette makes the
// palette of an animated GIF.
enum class Pass {
    Normal,
    Measure,
    Palette
};

// One run of a job; the setup must outlive it.
class Conversion
{
public:
    Conversion(const ConversionSetup& setup, JobControl* control, ProgressMeter& meter)
        : m_setup(setup)
        , m_control(control)
        , m_meter(meter)
        , m_packet(MakePacket())
        , m_frame(MakeFrame())
        , m_filtered(MakeFrame())
        , m_encoded(MakePacket())
    {
    }

    TranscodeResult Run();
    void SetInputsOpened(std::function<void()> callback) { m_inputsOpened = std::move(callback); }

private:
    void Plan();
    void ResolveStreams(const AVFormatContext* ctx, const InputSetup& in, InputPlan& plan);
    void PrepareOutput();
    void CreateRoutes(const MediaInput& first);
    void ProcessAll();
    void AttachInput(size_t index, MediaInput& input);
    void BuildGraph(Route& route, size_t index);
    void OpenEncoder(Route& route);
    void OpenEncoderContext(Route& route);
    void CreateCopyStream(Route& route);
    void CreateSubtitleStream(Route& route);
    void WriteHeader();
    void RunSegment(size_t index, MediaInput& input, const KeepInterval& part, bool seek);
    int64_t FindCutKeyframe(MediaInput& input, const InputPlan& plan, int64_t startUs);
    void FitToPictures(Segment& seg, const InputPlan& plan) const;
    int64_t PictureShiftUs(const Segment& seg, const InputPlan& plan) const;
    void CopyPacket(Route& route, AVPacket* pkt, Segment& seg, const InputPlan& plan);
    // Copied video at the end of a segment: what to do with `pkt`; true when it is written now.
    bool CopyVideoTail(Route& route, AVPacket* pkt, Segment& seg, const InputPlan& plan, int64_t tUs);
    void EndCopiedVideo(Segment& seg, const InputPlan& plan);
    void WriteCopied(Route& route, AVPacket* pkt, Segment& seg, const InputPlan& plan);
    void RecodeSubtitle(Route& route, AVPacket* pkt, const Segment& seg, const InputPlan& plan);
    void Decode(Route& route, const AVPacket* pkt, const Segment& seg, const InputPlan& plan);
    static bool IsDamage(int rc);
    void SkipDamaged(int rc, const InputPlan& plan);
    void TakeFrame(Route& route, AVFrame* frame, const Segment& seg, const InputPlan& plan);
    static bool TrimSamples(AVFrame* frame, const Segment& seg, int64_t& tUs, int64_t& durUs);
    void PlaceSound(Route& route, AVFrame* frame, int64_t outUs);
    void PushSilence(Route& route, const AVFrame* like, int64_t samples);
    void PullGraph(Route& route);
    void EncodeFiltered(Route& route, AVFrame* frame);
    void SendToEncoder(Route& route, AVFrame* frame);
    void SendSound(Route& route, AVFrame* frame);
    void SendHeldSound(Route& route, int samples);
    static int64_t QueuedSamples(const Route& route);
    void FillSilence(Route& route, int64_t untilUs);
    void FinishInput(bool last);
    void Write(Route& route, AVPacket* pkt);
    void ReportProgress(const Route& route, int64_t outUs);
    void ReportBytes(MediaInput& input, size_t index);
    void CheckControl();
    // The output folder and the temporary file's name, every kOutputCheckInterval or `now`.
    void CheckOutput(bool now);
    void Finish();

    // Opens the files of an input: each the file its identity names (InputFile::Open).
    static std::vector<InputFilePtr> OpenFiles(const InputSetup& in);

    // The input of plan `index`, ready to be read from its start: the one opened while
    // planning (rewound when an earlier pass read it), or opened now.
    MediaInput& InputForPass(size_t index);

    Route* RouteForStream(int streamIndex);
    bool AllDone() const;

    const ConversionSetup& m_setup;
    JobControl* m_control;
    ProgressMeter& m_meter;
    std::function<void()> m_inputsOpened;

    std::vector<InputPlan> m_plans;
    // The inputs opened while planning, kept for the passes so that each is opened and
    // analysed once; a long join keeps only the first kKeptInputs and opens the others again
    // when they are read. `m_inputRead`: read by an earlier pass (rewound before the next).
    static constexpr size_t kKeptInputs = 32;
    std::vector<std::unique_ptr<MediaInput>> m_inputs;
    std::vector<bool> m_inputRead;
    std::vector<Route> m_routes;
    std::map<int, Route*> m_streamRoutes; // input stream index -> route (current input)
    Route* m_mainRoute = nullptr;
    bool m_copyJoin = true;
    int64_t m_totalUs = -1;
    int64_t m_totalBytes = 0;
    unsigned m_sourceMode = 0777; // the AND of the permission bits of every file read
    int64_t m_bytesBefore = 0;
    int64_t m_offsetUs = 0;
    int m_badPackets = 0; // damaged packets and frames skipped, this pass
    Clock::time_point m_outputChecked{};
    Pass m_pass = Pass::Normal;
    FramePtr m_palette;        // animated GIF: the palette of the first pass
    FramePtr m_imageCandidate; // picture output: the last frame before the wanted time
    bool m_imageDone = false;
    std::vector<std::pair<std::string, std::string>> m_containerTags;

    const AVOutputFormat* m_format = nullptr;
    std::unique_ptr<OutputFile> m_file; // before m_output: the context is closed first
    OutputPtr m_output;
    bool m_headerWritten = false;

    PacketPtr m_packet;
    FramePtr m_frame;
    FramePtr m_filtered;
    PacketPtr m_encoded;
};

} // namespace Velmora::Media::Transcoding
