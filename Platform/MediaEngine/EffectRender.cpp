/*
 * Decodes one stream of a file, feeds it through a FilterGraph and keeps only a summary of what
 * comes out. DecodeStream drives both renderers: it calls onOpen once, when the decoder is open,
 * and there the graph is built from the stream's parameters; onFrame then pushes each decoded
 * frame and `take` pulls until the graph has nothing ready. A closing nullptr goes the same way,
 * so totals are worked out only after DecodeStream returns. Video gets one checksum per frame,
 * audio one over the whole output.
 */
#include "MediaEngine/EffectRender.h"

#include "MediaEngine/MediaError.h"
#include "MediaEngine/MediaInput.h"
#include "MediaEngine/Owners.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <functional>
#include <memory>

namespace Velmora::Media {

namespace {

// The context comes from av_md5_alloc, so it has to go back through av_free rather than delete.
struct Md5Free
{
    void operator()(AVMD5* m) const { av_free(m); }
};
using Md5Ptr = std::unique_ptr<AVMD5, Md5Free>;

// The context returned is already initialised for av_md5_update; a failed allocation ends in Fail,
// so callers need no null test.
Md5Ptr MakeMd5()
{
    Md5Ptr md5(av_md5_alloc());
    if (!md5)
        Fail(MediaErrorKind::OutOfMemory, "allocate checksum", {}, "av_md5_alloc failed");
    av_md5_init(md5.get());
    return md5;
}

// Finishes the checksum, so the context must be initialised again before it takes more data. Each
// byte becomes two digits, high half first: 0xA7 gives digits[10] and digits[7], "a7", 32
// characters in total.
std::string Md5Text(AVMD5* md5)
{
    uint8_t sum[16];
    av_md5_final(md5, sum);
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : sum) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Decodes the best stream of `type` and hands every decoded frame (then nullptr) to `onFrame`.
void DecodeStream(const std::string& path, const ExpectedInput& expected, AVMediaType type,
                  const std::function<void(AVFormatContext*, AVCodecContext*, AVStream*)>& onOpen,
                  const std::function<void(AVFrame*)>& onFrame)
{
    MediaInput input(InputFile::Open(path, expected));
    AVFormatContext* fmt = input.Context();
    const AVCodec* codec = nullptr;
    // Also picks the decoder. The result is negative too when a stream exists but no decoder for
    // it does.
    const int index = av_find_best_stream(fmt, type, -1, -1, &codec, 0);
    if (index < 0)
        Fail(MediaErrorKind::Unsupported, "find stream", path, "no such stream");
    AVStream* stream = fmt->streams[index];
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        Fail(MediaErrorKind::OutOfMemory, "open decoder", path, "out of memory");
    Check(avcodec_parameters_to_context(decoder.get(), stream->codecpar), "open decoder", path);
    // Tells the decoder the unit of the packet timestamps, which it needs when it has to adjust or
    // derive frame times.
    decoder->pkt_timebase = stream->time_base;
    Check(avcodec_open2(decoder.get(), codec, nullptr), "open decoder", path);
    // Must come before the first packet: the callback creates the graph that onFrame uses.
    onOpen(fmt, decoder.get(), stream);

    PacketPtr packet = MakePacket();
    FramePtr frame = MakeFrame();
    // Empties the decoder after each send. EAGAIN means it wants another packet, EOF that it is
    // fully flushed; other errors fail.
    auto drain = [&] {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            Check(rc, "decode", path);
            // The graph reads pts, so the decoder's estimate is put there for frames whose own
            // timestamp is missing or unreliable.
            frame->pts = frame->best_effort_timestamp;
            onFrame(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (input.Read(packet.get())) {
        if (packet->stream_index == index) {
            const int rc = avcodec_send_packet(decoder.get(), packet.get());
            if (rc != AVERROR(EAGAIN))
                Check(rc, "decode", path);
            drain();
        }
        av_packet_unref(packet.get());
    }
    // A null packet starts the flush. Frames held back for reordering come out in the last drain,
    // and only then may onFrame be told that the stream has ended.
    Check(avcodec_send_packet(decoder.get(), nullptr), "decode", path);
    drain();
    onFrame(nullptr);
}

} // namespace

RenderedVideo RenderVideoEffects(const std::string& path, const ExpectedInput& expected,
                                 const CompiledEffects& effects, const std::string& pixelFormat)
{
    // Checked before the file is opened, so a misspelt format fails without any decoding.
    const AVPixelFormat outFormat = av_get_pix_fmt(pixelFormat.c_str());
    if (outFormat == AV_PIX_FMT_NONE)
        Fail(MediaErrorKind::InvalidData, "render effects", path, "unknown pixel format");
    RenderedVideo result;
    std::unique_ptr<FilterGraph> graph;
    AVRational timeBase{1, 1};
    FramePtr out = MakeFrame();
    std::vector<uint8_t> buffer;

    auto take = [&] {
        for (;;) {
            const FilterGraph::PullResult r = graph->Pull(out.get());
            if (r != FilterGraph::PullResult::Got)
                return;
            // Alignment 1 drops the padding at row ends, so the checksum depends on the pixels
            // alone. A 5 pixel wide rgb24 row counts 15 bytes, whatever its linesize.
            const int size =
                Check(av_image_get_buffer_size(AVPixelFormat(out->format), out->width, out->height, 1),
                      "render effects", path);
            buffer.resize(size_t(size));
            Check(av_image_copy_to_buffer(buffer.data(), size, out->data, out->linesize,
                                          AVPixelFormat(out->format), out->width, out->height, 1),
                  "render effects", path);
            Md5Ptr md5 = MakeMd5();
            av_md5_update(md5.get(), buffer.data(), size_t(size));
            result.frameMd5.push_back(Md5Text(md5.get()));
            // Converted from the sink's time base, which filters may have changed from the
            // stream's: pts 3 at 1/25 becomes 120000 µs. A frame without a timestamp is recorded
            // as 0.
            const FilterGraph::Ratio tb = graph->SinkTimeBase();
            result.framePts.push_back(
                out->pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(out->pts, {tb.num, tb.den}, {1, 1000000}));
            result.width = out->width;
            result.height = out->height;
        }
    };

    DecodeStream(
        path, expected, AVMEDIA_TYPE_VIDEO,
        [&](AVFormatContext* fmt, AVCodecContext* dec, AVStream* stream) {
            timeBase = stream->time_base;
            FilterGraph::Source source;
            source.kind = FilterGraph::Kind::Video;
            source.timeBase = {timeBase.num, timeBase.den};
            source.width = dec->width;
            source.height = dec->height;
            source.pixelFormat = dec->pix_fmt;
            const AVRational sar = av_guess_sample_aspect_ratio(fmt, stream, nullptr);
            source.sampleAspect = {sar.num, sar.den};
            const AVRational rate = stream->avg_frame_rate;
            source.frameRate = {rate.num, rate.den};
            FilterGraph::Sink sink;
            sink.pixelFormats = {int(outFormat)};
            graph = std::make_unique<FilterGraph>(source, sink, effects.description, effects.stills);
        },
        [&](AVFrame* frame) {
            graph->Push(frame);
            take();
        });

    // Measured from the first pts, so a late start adds nothing. At 25 fps the step is 40000, and
    // frames at 0, 40000 and 80000 give 120000 µs. With neither a rate nor a second frame the step
    // stays 0; with no frames so does the duration.
    if (!result.framePts.empty()) {
        const FilterGraph::Ratio rate = graph->SinkFrameRate();
        int64_t step = 0;
        if (rate.num > 0)
            step = av_rescale(1000000, rate.den, rate.num);
        else if (result.framePts.size() > 1)
            step = result.framePts.back() - result.framePts[result.framePts.size() - 2];
        result.durationUs = result.framePts.back() + step - result.framePts.front();
    }
    return result;
}

RenderedAudio RenderAudioEffects(const std::string& path, const ExpectedInput& expected,
                                 const std::string& description, int sampleRate)
{
    RenderedAudio result;
    std::unique_ptr<FilterGraph> graph;
    FramePtr out = MakeFrame();
    // One context runs across the frames, so the way the graph splits the sound into frames
    // doesn't affect the checksum.
    Md5Ptr md5 = MakeMd5();
    double sumSquares = 0;
    double peak = 0;
    bool first = true;

    auto take = [&] {
        for (;;) {
            if (graph->Pull(out.get()) != FilterGraph::PullResult::Got)
                return;
            const int channels = out->ch_layout.nb_channels;
            const size_t count = size_t(out->nb_samples) * size_t(channels);
            // Packed 16-bit sound keeps its channels interleaved in data[0]. 1024 stereo samples
            // are 2048 values, hence 4096 bytes for the checksum.
            const auto* samples = reinterpret_cast<const int16_t*>(out->data[0]);
            av_md5_update(md5.get(), out->data[0], count * 2);
            for (size_t i = 0; i < count; ++i) {
                // Dividing by 32768 maps the most negative sample to exactly -1, so the peak can't
                // exceed 0 dBFS.
                const double v = samples[i] / 32768.0;
                sumSquares += v * v;
                peak = std::max(peak, std::abs(v));
            }
            if (first && out->pts != AV_NOPTS_VALUE) {
                const FilterGraph::Ratio tb = graph->SinkTimeBase();
                result.firstPts = av_rescale_q(out->pts, {tb.num, tb.den}, {1, 1000000});
                first = false;
            }
            result.samples += out->nb_samples;
            result.channels = channels;
            result.sampleRate = out->sample_rate;
        }
    };

    DecodeStream(
        path, expected, AVMEDIA_TYPE_AUDIO,
        [&](AVFormatContext*, AVCodecContext* dec, AVStream* stream) {
            FilterGraph::Source source;
            source.kind = FilterGraph::Kind::Audio;
            source.timeBase = {stream->time_base.num, stream->time_base.den};
            source.sampleRate = dec->sample_rate;
            source.sampleFormat = dec->sample_fmt;
            source.channels = dec->ch_layout.nb_channels;
            char layout[128] = {};
            // An unspecified order has no layout to name; the text then stays empty and only the
            // channel count describes the source.
            if (dec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
                av_channel_layout_describe(&dec->ch_layout, layout, sizeof(layout));
            source.channelLayout = layout;
            FilterGraph::Sink sink;
            sink.sampleFormats = {int(AV_SAMPLE_FMT_S16)};
            if (sampleRate > 0)
                sink.sampleRates = {sampleRate};
            graph = std::make_unique<FilterGraph>(source, sink, description);
        },
        [&](AVFrame* frame) {
            graph->Push(frame);
            take();
        });

    result.md5 = Md5Text(md5.get());
    // `samples` counts per channel while the squares were summed over every channel, so the mean
    // needs the product. A constant 16384 is 0.5, mean square 0.25, about -6.02 dB for both rms
    // and peak. Silence or no output skips the logarithm of zero and keeps the defaults.
    const double total = double(result.samples) * std::max(1, result.channels);
    if (total > 0 && sumSquares > 0)
        result.rmsDb = 10 * std::log10(sumSquares / total);
    if (peak > 0)
        result.peakDb = 20 * std::log10(peak);
    return result;
}

} // namespace Velmora::Media
