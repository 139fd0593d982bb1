/*
 * Makes small media files with the ffmpeg command line and reads files back through libavformat
 * and libavcodec, so that tests can compare a conversion's result with plain values. Inspect
 * probes a file, then walks its packets to fill one StreamFacts per stream. For orientation and
 * pixel shape, a MarkedClip goes through the conversion, ShownPicture renders the result to a PNG,
 * and RedCorner tells where the mark ended up. Failure shows as an empty, null or false result, or
 * as `opened` left false, not as a test failure, so callers have to check.
 */
#pragma once
// What a converted file holds, read back with libavformat, and small helpers the conversion
// tests share.

#include "MediaEngine/Owners.h"
#include "Support/TestSupport.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace Velmora::Test {

struct StreamFacts
{
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    std::string codec;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    int packets = 0;
    int keyPackets = 0;
    double rotation = 0; // av_display_rotation_get, 0 without a matrix
    bool hasRotation = false;
    double durationSeconds = 0; // from the packets' timestamps
    double startSeconds = 0;
    int sarNum = 0; // sample aspect ratio as a player would take it; 0 = unknown
    int sarDen = 1;
};

struct FileFacts
{
    // Set only once both opening and stream probing have succeeded; while it is false, the other
    // fields keep their defaults.
    bool opened = false;
    std::string format;
    // The container's own figure, which can differ from the streams' durations measured from
    // packets; 0 when unknown.
    double durationSeconds = 0;
    std::vector<StreamFacts> streams;

    // Points into these facts: asking a temporary is refused, the pointer would dangle.
    const StreamFacts* First(AVMediaType type) const&& = delete;
    // The first match in container order, or null. The pointer lasts only as long as these facts
    // live and `streams` is not changed.
    const StreamFacts* First(AVMediaType type) const&
    {
        for (const StreamFacts& s : streams)
            if (s.type == type)
                return &s;
        return nullptr;
    }
    int Count(AVMediaType type) const
    {
        int n = 0;
        for (const StreamFacts& s : streams)
            n += s.type == type;
        return n;
    }
};

inline FileFacts Inspect(const std::string& path)
{
    FileFacts facts;
    AVFormatContext* raw = nullptr;
    // On failure avformat_open_input leaves no context behind, so the owner below takes over only
    // after success.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    Velmora::Media::InputPtr ctx(raw);
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0)
        return facts;
    facts.opened = true;
    facts.format = ctx->iformat->name;
    // The context counts in microseconds: 2500000 becomes 2.5. An unknown duration is a negative
    // marker and ends as 0.
    facts.durationSeconds = ctx->duration > 0 ? ctx->duration / 1e6 : 0;
    // Earliest start and latest end per stream, in microseconds. The marker in `first` tells a
    // stream without timestamps from one that starts at 0.
    std::vector<int64_t> first(ctx->nb_streams, AV_NOPTS_VALUE), last(ctx->nb_streams, 0);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        StreamFacts s;
        s.type = st->codecpar->codec_type;
        s.codec = avcodec_get_name(st->codecpar->codec_id);
        s.width = st->codecpar->width;
        s.height = st->codecpar->height;
        s.sampleRate = st->codecpar->sample_rate;
        s.channels = st->codecpar->ch_layout.nb_channels;
        // Takes the container's ratio before the codec's and gives 0/1 when neither is usable,
        // hence sarNum 0 for unknown.
        const AVRational sar = av_guess_sample_aspect_ratio(ctx.get(), ctx->streams[i], nullptr);
        s.sarNum = sar.num;
        s.sarDen = sar.den;
        // Presence is recorded apart from the angle because an identity matrix also gives 0
        // degrees.
        if (const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
            s.hasRotation = true;
            s.rotation = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
        }
        facts.streams.push_back(s);
    }
    Velmora::Media::PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
        const int i = pkt->stream_index;
        // Each stream has its own time base, so times are rescaled before use: with 1/12800, a
        // timestamp of 512 becomes 40000 microseconds.
        const AVRational tb = ctx->streams[i]->time_base;
        StreamFacts& s = facts.streams[size_t(i)];
        ++s.packets;
        if (pkt->flags & AV_PKT_FLAG_KEY)
            ++s.keyPackets;
        // Packets without a timestamp are still counted above but have no say in the times.
        if (pkt->pts != AV_NOPTS_VALUE) {
            const int64_t pts = av_rescale_q(pkt->pts, tb, AVRational{1, 1000000});
            const int64_t end = pts + av_rescale_q(pkt->duration, tb, AVRational{1, 1000000});
            // Packets arrive in decoding order, so with B-frames the timestamps go back and forth;
            // hence a minimum here and a maximum for the end.
            if (first[size_t(i)] == AV_NOPTS_VALUE || pts < first[size_t(i)])
                first[size_t(i)] = pts;
            last[size_t(i)] = std::max(last[size_t(i)], end);
        }
        // The packet is reused, and av_read_frame does not release what it held before.
        av_packet_unref(pkt.get());
    }
    // A first start of 40000 and a last end of 1040000 give start 0.04 and duration 1.0; a stream
    // without timestamps keeps 0 for both.
    for (size_t i = 0; i < facts.streams.size(); ++i)
        if (first[i] != AV_NOPTS_VALUE) {
            facts.streams[i].startSeconds = first[i] / 1e6;
            facts.streams[i].durationSeconds = (last[i] - first[i]) / 1e6;
        }
    return facts;
}

// An empty array means the file could not be opened; an empty file still gives a full 32-byte
// digest.
inline QByteArray FileHash(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Names in `folder`, hidden ones included.
inline QStringList FolderEntries(const QString& folder)
{
    // Subfolders are left out. Sorting by name lets a test compare the result with a fixed list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Makes a test clip with the ffmpeg command line (testsrc2 + sine); empty on failure.
inline std::string MakeClip(const QString& path, int seconds, const QString& size,
                            const QStringList& codecArgs)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        return {};
    QStringList args{"-hide_banner",
                     "-loglevel",
                     "error",
                     "-nostdin",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     QString("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(seconds),
                     "-f",
                     "lavfi",
                     "-i",
                     QString("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds)};
    // ffmpeg applies options to the file named after them, so the codec arguments must stand
    // between the inputs and the output path.
    args << codecArgs << path;
    QProcess p;
    p.start(ffmpeg, args);
    if (!p.waitForFinished(Velmora::Test::kGenerousMs) || p.exitCode() != 0)
        return {};
    return path.toStdString();
}

// Runs the ffmpeg command line with `args`; false when it is missing or fails.
inline bool RunFfmpeg(const QStringList& args)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        return false;
    QProcess p;
    p.start(ffmpeg, QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    // waitForFinished is false on a timeout and also when the process never started. The exit code
    // means something only after a normal exit, so that is checked first.
    return p.waitForFinished(Velmora::Test::kGenerousMs) && p.exitStatus() == QProcess::NormalExit
        && p.exitCode() == 0;
}

// A 64x48 H.264 clip, blue with a red box in its stored top-left corner (0.4 s, no audio);
// `extra` goes before the output name (metadata, aspect). Empty on failure.
inline std::string MarkedClip(const QString& path, const QStringList& extra = {})
{
    // Made in two passes: the picture is encoded here, then remuxed below with `extra`. The
    // intermediate file stays next to the result.
    const QString plain = path + ".plain.mp4";
    if (!RunFfmpeg({"-f", "lavfi", "-i",
                    "color=c=blue:s=64x48:r=25:d=0.4,drawbox=x=0:y=0:w=16:h=12:color=red:t=fill", "-c:v",
                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", plain}))
        return {};
    // Stream copy leaves the encoded picture as it is, so clips that differ only in `extra` hold
    // the same stored pixels.
    if (!RunFfmpeg(QStringList{"-i", plain, "-c", "copy"} + extra + QStringList{path}))
        return {};
    return path.toStdString();
}

// The first picture of `path` as a player shows it (display rotation and pixel shape
// applied by the ffmpeg command line); null on failure.
inline QImage ShownPicture(const std::string& path, const QString& scratchPng)
{
    // ffmpeg applies the rotation before this filter. The width is then stretched by the pixel
    // shape and rounded down to even: 64 at 4:3 gives 85.3, so 84.
    if (!RunFfmpeg({"-i", QString::fromStdString(path), "-frames:v", "1", "-vf",
                    "scale=trunc(iw*sar/2)*2:ih,setsar=1", scratchPng}))
        return {};
    return QImage(scratchPng);
}

// Where the red mark of a MarkedClip is: "top-left", "top-right", "bottom-left",
// "bottom-right", or "" when no corner is red.
inline std::string RedCorner(const QImage& image)
{
    if (image.isNull())
        return {};
    const int w = image.width(), h = image.height();
    auto red = [&image](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        // Wide margins, since lossy coding and scaling shift the pure colours a little.
        return c.red() > 180 && c.blue() < 80;
    };
    const std::string vertical[2] = {"top", "bottom"};
    const std::string horizontal[2] = {"left", "right"};
    // Samples two pixels in from each edge: at width 64, x is 2 or 61. The top row is tried first,
    // and the first red corner wins.
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 2; ++u)
            if (red(u ? w - 3 : 2, v ? h - 3 : 2))
                return vertical[v] + "-" + horizontal[u];
    return {};
}

// The first `count` samples of the first channel of the main audio stream, decoded as a
// player decodes them (encoder delay skipped), as floats.
inline std::vector<float> DecodedAudio(const std::string& path, int count)
{
    std::vector<float> samples;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return samples;
    Velmora::Media::InputPtr ctx(raw);
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0)
        return samples;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return samples;
    Velmora::Media::CodecPtr dec(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec.get(), ctx->streams[index]->codecpar);
    // Tells the decoder the unit of the packet timestamps, which it needs to correct them when it
    // drops the encoder delay.
    dec->pkt_timebase = ctx->streams[index]->time_base;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return samples;
    Velmora::Media::PacketPtr pkt(av_packet_alloc());
    Velmora::Media::FramePtr frame(av_frame_alloc());
    // Empties the decoder after each packet, so that it has room for the next one. Frames beyond
    // `count` are still received but add no samples.
    auto take = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            for (int i = 0; i < frame->nb_samples && int(samples.size()) < count; ++i) {
                // In planar formats data[0] holds the first channel alone. 16-bit samples are
                // scaled to floats, so -16384 becomes -0.5; other formats add nothing.
                if (frame->format == AV_SAMPLE_FMT_FLTP)
                    samples.push_back(reinterpret_cast<const float*>(frame->data[0])[i]);
                else if (frame->format == AV_SAMPLE_FMT_S16P)
                    samples.push_back(reinterpret_cast<const int16_t*>(frame->data[0])[i] / 32768.f);
            }
            av_frame_unref(frame.get());
        }
    };
    bool ended = false;
    while (int(samples.size()) < count && !ended) {
        if (av_read_frame(ctx.get(), pkt.get()) < 0) {
            // A null packet makes the decoder hand out the frames it still holds; the take() below
            // collects them before the loop ends. The result may therefore be shorter than
            // `count`.
            avcodec_send_packet(dec.get(), nullptr);
            ended = true;
        } else if (pkt->stream_index == index) {
            avcodec_send_packet(dec.get(), pkt.get());
        }
        av_packet_unref(pkt.get());
        take();
    }
    return samples;
}

} // namespace Velmora::Test
