/*
 * Decodes one audio stream and reduces its samples to a peak and a root mean square.
 * MeasureAudioLevels settles which stream to read and has the others discarded, then hands a
 * decoder to Measure, which feeds it packets and passes each decoded frame to Accumulator. A
 * decoder kept from the first frames is tried first, by matching the packets it has already
 * consumed; if they differ, the input is rewound and a new decoder starts over.
 */
#include "MediaEngine/AudioLevel.h"

#include "MediaEngine/FirstFrames.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/MediaInput.h"
#include "MediaEngine/Owners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace Velmora::Media {

namespace {

constexpr const char* kStep = "measure audio";

// Sample `i` of `data` (samples of type T), as a double in -1..1.
template <class T>
double SampleOf(const uint8_t* data, int i);
// Unsigned samples have their silence at 128: 0 becomes -1.0, 128 becomes 0.0 and 255 becomes
// about 0.992.
template <>
double SampleOf<uint8_t>(const uint8_t* data, int i)
{
    return (double(data[i]) - 128.0) / 128.0;
}
template <>
double SampleOf<int16_t>(const uint8_t* data, int i)
{
    int16_t v;
    // Copied bytewise, so the buffer needs no particular alignment. Dividing by 32768 maps -32768
    // to exactly -1.0 and 16384 to 0.5.
    std::memcpy(&v, data + size_t(i) * 2, 2);
    return v / 32768.0;
}
template <>
double SampleOf<int32_t>(const uint8_t* data, int i)
{
    int32_t v;
    std::memcpy(&v, data + size_t(i) * 4, 4);
    return v / 2147483648.0;
}
template <>
double SampleOf<int64_t>(const uint8_t* data, int i)
{
    int64_t v;
    std::memcpy(&v, data + size_t(i) * 8, 8);
    return double(v) / 9223372036854775808.0;
}
template <>
double SampleOf<float>(const uint8_t* data, int i)
{
    float v;
    std::memcpy(&v, data + size_t(i) * 4, 4);
    // One NaN or infinity would spoil the sum for the rest of the measurement, so it counts as
    // silence. Finite values beyond 1 are not clamped, so a float stream can have a peak above 0
    // dB.
    return std::isfinite(v) ? v : 0.0;
}
template <>
double SampleOf<double>(const uint8_t* data, int i)
{
    double v;
    std::memcpy(&v, data + size_t(i) * 8, 8);
    return std::isfinite(v) ? v : 0.0;
}

// Running totals over all frames of one measurement. `frames` counts points in time and is held
// against the limit; `samples` counts every channel and divides the sum of squares. A stereo frame
// of 1024 adds 1024 to the first and 2048 to the second.
struct Accumulator
{
    double peak = 0.0;
    double sumSquares = 0.0;
    int64_t samples = 0;
    int64_t frames = 0;

    void Add(const AVFrame* frame, int64_t maxFrames)
    {
        const AVSampleFormat format = AVSampleFormat(frame->format);
        const int channels = frame->ch_layout.nb_channels;
        // Cuts the last frame at the limit: with maxFrames 480000 and 479232 already counted, a
        // frame of 1024 gives only its first 768.
        const int count = int(std::min<int64_t>(frame->nb_samples, maxFrames - frames));
        if (channels <= 0 || count <= 0)
            return;
        // One loop per sample type, so that the type is not chosen again for every sample.
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            AddAll<uint8_t>(frame, format, channels, count);
            break;
        case AV_SAMPLE_FMT_S16:
            AddAll<int16_t>(frame, format, channels, count);
            break;
        case AV_SAMPLE_FMT_S32:
            AddAll<int32_t>(frame, format, channels, count);
            break;
        case AV_SAMPLE_FMT_S64:
            AddAll<int64_t>(frame, format, channels, count);
            break;
        case AV_SAMPLE_FMT_FLT:
            AddAll<float>(frame, format, channels, count);
            break;
        case AV_SAMPLE_FMT_DBL:
            AddAll<double>(frame, format, channels, count);
            break;
        default:
            // Unknown sample type: counted as silence.
            samples += int64_t(count) * channels;
            break;
        }
        // Advances for unknown sample types too, so that the time limit still ends the reading.
        frames += count;
    }

private:
    template <class T>
    void AddAll(const AVFrame* frame, AVSampleFormat format, int channels, int count)
    {
        if (av_sample_fmt_is_planar(format)) {
            // Planar audio has one buffer per channel; extended_data reaches them all, where
            // AVFrame's data array holds only eight pointers.
            for (int c = 0; c < channels; ++c)
                Take<T>(frame->extended_data[c], count);
        } else {
            Take<T>(frame->extended_data[0], count * channels);
        }
    }

    template <class T>
    void Take(const uint8_t* data, int count)
    {
        // Totals are kept in locals during the loop and stored once: `data` is a byte pointer that
        // may alias the members, which would otherwise force a reload for each sample.
        double p = peak;
        double sum = sumSquares;
        for (int i = 0; i < count; ++i) {
            const double v = SampleOf<T>(data, i);
            p = std::max(p, std::fabs(v));
            sum += v * v;
        }
        peak = p;
        sumSquares = sum;
        samples += count;
    }
};

// Full scale 1.0 gives 0 dB and 0.5 about -6.02 dB. Zero gives -200 instead of minus infinity.
double Db(double linear)
{
    return linear > 0 ? 20.0 * std::log10(linear) : -200.0;
}

} // namespace

double AudioLevels::PeakDb() const
{
    return Db(peak);
}
double AudioLevels::RmsDb() const
{
    return Db(rms);
}

AudioLevels MeasureAudioLevels(const std::string& path, const ExpectedInput& expected, double maxSeconds,
                               int streamIndex, JobControl* control, double stopAtPeakDb)
{
    MediaInput input(InputFile::Open(path, expected), control);
    return MeasureAudioLevels(input, maxSeconds, streamIndex, stopAtPeakDb);
}

CodecPtr OpenSoundDecoder(const AVStream* stream, const std::string& path)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        Fail(MediaErrorKind::Unsupported, kStep, path, "no audio decoder");
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        Fail(MediaErrorKind::OutOfMemory, kStep, path, "out of memory");
    Check(avcodec_parameters_to_context(decoder.get(), stream->codecpar), kStep, path);
    // The codec parameters carry no time base, so the decoder is told here in which unit packet
    // timestamps count.
    decoder->pkt_timebase = stream->time_base;
    // Checked before the codec opens; the sample rate later turns seconds into a frame limit.
    if (decoder->sample_rate <= 0 || decoder->sample_rate > 768000 || decoder->ch_layout.nb_channels > 64)
        Fail(MediaErrorKind::InvalidData, kStep, path, "bad audio format");
    Check(avcodec_open2(decoder.get(), codec, nullptr), kStep, path);
    return decoder;
}

namespace {

// Decodes the stream from where the input stands with `decoder` until `maxSeconds` or the peak
// are reached. With `kept`, the packets it was fed come first: they are skipped, what they gave
// is measured; nothing when the input gives other packets.
std::optional<AudioLevels> Measure(MediaInput& input, AVCodecContext* decoder, int streamIndex,
                                   double maxSeconds, double stopAtPeakDb, const FirstSound* kept)
{
    const std::string& path = input.Path();
    // Ten seconds at 48000 Hz make 480000 frames. Zero or negative seconds still give a limit of
    // one frame.
    const int64_t maxFrames = std::max<int64_t>(1, int64_t(std::max(0.0, maxSeconds) * decoder->sample_rate));
    Accumulator acc;
    PacketPtr packet = MakePacket();
    FramePtr frame = MakeFrame();
    // Takes out every frame the decoder has ready, since one packet can yield none or several. It
    // ends when the decoder wants more input or is fully drained.
    auto receive = [&]() {
        for (;;) {
            const int rc = avcodec_receive_frame(decoder, frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            if (rc == AVERROR_INVALIDDATA)
                return; // a damaged frame: go on with the next packet
            Check(rc, kStep, path);
            acc.Add(frame.get(), maxFrames);
            av_frame_unref(frame.get());
        }
    };
    size_t skipped = 0;
    int badPackets = 0;
    // Tested between packets, so the reported peak can lie above stopAtPeakDb.
    const auto enough = [&] { return acc.frames >= maxFrames || Db(acc.peak) >= stopAtPeakDb; };
    while (!enough() && input.Read(packet.get())) {
        if (packet->stream_index == streamIndex && kept && skipped < kept->fed.size()) {
            const FirstSound::Fed& fed = kept->fed[skipped++];
            // Position, timestamp and size together identify a packet. A mismatch means the kept
            // frames may not belong to what is being read, so the partial totals are dropped with
            // the empty result.
            const bool same = packet->pos == fed.pos && packet->pts == fed.pts && packet->size == fed.size;
            av_packet_unref(packet.get());
            if (!same)
                return std::nullopt;
            // A packet may have been fed without giving a frame; it is then skipped with nothing
            // to add.
            if (fed.frame)
                acc.Add(fed.frame.get(), maxFrames);
            continue;
        }
        if (packet->stream_index == streamIndex) {
            const int rc = avcodec_send_packet(decoder, packet.get());
            if (rc == AVERROR_INVALIDDATA) {
                // Damaged packets are counted over the whole measurement, not in a row: 100 are
                // tolerated and the next one fails.
                if (++badPackets > 100)
                    Fail(MediaErrorKind::InvalidData, kStep, path, "too many damaged packets");
            } else if (rc != AVERROR(EAGAIN)) {
                Check(rc, kStep, path);
            }
            receive();
        }
        av_packet_unref(packet.get());
    }
    // If a limit was met during the skipping, the remaining kept packets no longer matter and the
    // result stands.
    if (kept && skipped < kept->fed.size() && !enough())
        return std::nullopt; // the input ended before the packets it was fed
    if (!enough()) {
        // A null packet starts draining, which brings out frames the decoder still holds back.
        // Without it the end of a short file would go unmeasured.
        avcodec_send_packet(decoder, nullptr);
        receive();
    }

    AudioLevels levels;
    levels.peak = acc.peak;
    // The mean runs over the samples of all channels together; with none decoded, the result is 0
    // instead of a division by zero.
    levels.rms = acc.samples > 0 ? std::sqrt(acc.sumSquares / double(acc.samples)) : 0.0;
    levels.frames = acc.frames;
    levels.sampleRate = decoder->sample_rate;
    return levels;
}

} // namespace

AudioLevels MeasureAudioLevels(MediaInput& input, double maxSeconds, int streamIndex, double stopAtPeakDb)
{
    return MeasureAudioLevels(input, maxSeconds, streamIndex, stopAtPeakDb, nullptr);
}

AudioLevels MeasureAudioLevels(MediaInput& input, double maxSeconds, int streamIndex, double stopAtPeakDb,
                               FirstFrames* first)
{
    const std::string& path = input.Path();
    AVFormatContext* ctx = input.Context();
    if (streamIndex < 0) {
        streamIndex = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (streamIndex < 0)
            Fail(MediaErrorKind::Unsupported, kStep, path, "no audio stream");
    }
    if (streamIndex >= int(ctx->nb_streams)
        || ctx->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        Fail(MediaErrorKind::InvalidData, kStep, path, "not an audio stream");
    AVStream* stream = ctx->streams[streamIndex];
    // Lets the demuxer drop packets of other streams early. The setting stays on the input after
    // this call.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    if (first && size_t(streamIndex) < first->sounds.size() && first->sounds[size_t(streamIndex)].decoder) {
        // Moved out of `first` because measuring advances the decoder, so its kept packets can be
        // matched only once.
        const FirstSound kept = std::move(first->sounds[size_t(streamIndex)]);
        if (std::optional<AudioLevels> levels =
                Measure(input, kept.decoder.get(), streamIndex, maxSeconds, stopAtPeakDb, &kept))
            return *levels;
        input.Rewind(); // read otherwise the second time: measured afresh
    }
    CodecPtr decoder = OpenSoundDecoder(stream, path);
    // Measure returns nothing only when given kept packets, so this result can be dereferenced
    // directly.
    return *Measure(input, decoder.get(), streamIndex, maxSeconds, stopAtPeakDb, nullptr);
}

} // namespace Velmora::Media
