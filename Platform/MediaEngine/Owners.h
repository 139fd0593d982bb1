#pragma once
// Owning holders for every FFmpeg object MediaEngine allocates. Only MediaEngine includes this.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <memory>
#include <string>

namespace Velmora::Media {

class JobControl;
class OutputFile;

// Frees what OpenOutputIo attached to `ctx` (its output, flushed, and the descriptor's
// bookkeeping); returns the first write error, 0 if none. Other outputs are left alone.
int CloseOutputIo(AVFormatContext* ctx);
bool HasOutputIo(const AVFormatContext* ctx);

struct FrameFree
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecFree
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct GraphFree
{
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct InputFree
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputFree
{
    void operator()(AVFormatContext* c) const
    {
        if (HasOutputIo(c))
            CloseOutputIo(c);
        else if (c->oformat && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct DictFree
{
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
struct SwsFree
{
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree
{
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct InOutFree
{
    void operator()(AVFilterInOut* io) const { avfilter_inout_free(&io); }
};
struct AudioFifoFree
{
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;
using InputPtr = std::unique_ptr<AVFormatContext, InputFree>;
using OutputPtr = std::unique_ptr<AVFormatContext, OutputFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using DictPtr = std::unique_ptr<AVDictionary, DictFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutFree>;

// Allocating factories that throw MediaError on allocation failure.
FramePtr MakeFrame();
PacketPtr MakePacket();

// Sets (or with a null `value` removes) `key` in an owned dictionary; throws MediaError
// (OutOfMemory) when FFmpeg cannot store it.
void SetEntry(DictPtr& dict, const std::string& key, const char* value);
void SetEntry(DictPtr& dict, const std::string& key, int64_t value);

// Calls `use` with the dictionary as FFmpeg's in-out argument (what it leaves stays owned).
template <class Use>
auto WithDict(DictPtr& dict, Use use)
{
    struct Back
    {
        DictPtr& owner;
        AVDictionary* raw;
        ~Back() { owner.reset(raw); }
    } back{dict, dict.release()};
    return use(&back.raw);
}

// Sets an entry of a dictionary FFmpeg owns (stream and container tags); throws as above.
void SetEntry(AVDictionary** dict, const std::string& key, const char* value);

// Makes `ctx` write into `file` through the descriptor that created it: its own output (ctx->pb,
// unless the format opens its files itself), and whatever the format opens under the temporary
// file's name (picture writers); any other name is refused. Writes stop once `control` (may be
// null) is stopped. Close with CloseOutputIo (also done when `ctx` is freed by OutputPtr).
int OpenOutputIo(AVFormatContext* ctx, OutputFile& file, JobControl* control);

} // namespace Velmora::Media
