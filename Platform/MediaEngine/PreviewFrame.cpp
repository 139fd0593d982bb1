#include "MediaEngine/PreviewFrame.h"

#include "MediaEngine/FirstFrames.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/MediaInput.h"
#include "MediaEngine/Owners.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace Velmora::Media {

namespace {

using Clock = std::chrono::steady_clock;

// A scaler to RGBA for pictures of one size and format, kept on the calling thread for the next
// picture alike: a probing worker makes one picture after the other, of a few sizes (a list's
// files often alternate between two), and setting a scaler up costs more than using it. The
// least recently used of a few is replaced. Null when the conversion is not possible.
//
// Bilinear: shrinking a picture it averages over the source area as bicubic does, in a third of
// the time bicubic with accurate rounding took.
SwsContext* CachedScaler(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH)
{
    struct Entry
    {
        int srcW = 0, srcH = 0, dstW = 0, dstH = 0;
        AVPixelFormat srcFormat = AV_PIX_FMT_NONE;
        uint64_t used = 0;
        SwsPtr sws;
    };
    constexpr size_t kKept = 4;
    thread_local Entry entries[kKept];
    thread_local uint64_t uses = 0;
    Entry* chosen = &entries[0];
    for (Entry& e : entries) {
        if (e.sws && e.srcW == srcW && e.srcH == srcH && e.srcFormat == srcFormat && e.dstW == dstW
            && e.dstH == dstH) {
            chosen = &e;
            break;
        }
        if (e.used < chosen->used)
            chosen = &e;
    }
    chosen->used = ++uses;
    if (chosen->sws && chosen->srcW == srcW && chosen->srcH == srcH && chosen->srcFormat == srcFormat
        && chosen->dstW == dstW && chosen->dstH == dstH)
        return chosen->sws.get();
    chosen->sws.reset(sws_getContext(srcW, srcH, srcFormat, dstW, dstH, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr));
    chosen->srcW = srcW;
    chosen->srcH = srcH;
    chosen->srcFormat = srcFormat;
    chosen->dstW = dstW;
    chosen->dstH = dstH;
    return chosen->sws.get();
}

// The decoding side of one preview: the chosen stream, its decoder, the overall deadline.
class FrameGrabber
{
public:
    FrameGrabber(MediaInput& input, JobControl* control, const PreviewOptions& options, FirstFrames* first)
        : m_input(input)
        , m_first(first)
        , m_ctx(input.Context())
        , m_control(control)
        , m_options(options)
        , m_deadline(Clock::now() + options.timeout)
        , m_packet(MakePacket())
        , m_frame(MakeFrame())
    {
    }

    QImage Grab(QSize box)
    {
        if (box.width() <= 0 || box.height() <= 0)
            Fail(MediaErrorKind::Unknown, "make preview frame", m_input.Path(), "empty box");
        ChooseStream();
        OpenDecoder();
        const bool found = m_coverArt ? DecodeCoverArt() : DecodeRepresentative();
        if (!found)
            Fail(MediaErrorKind::InvalidData, "make preview frame", m_input.Path(),
                 "no frame could be decoded");
        return ToImage(box);
    }

private:
    void ChooseStream()
    {
        int video = -1;
        int cover = -1;
        for (unsigned i = 0; i < m_ctx->nb_streams; ++i) {
            const AVStream* st = m_ctx->streams[i];
            if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
                if (cover < 0 && st->attached_pic.size > 0)
                    cover = int(i);
            } else if (video < 0) {
                video = int(i);
            }
        }
        const int best = av_find_best_stream(m_ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (best >= 0 && !(m_ctx->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            video = best;
        if (video >= 0) {
            m_streamIndex = video;
        } else if (cover >= 0) {
            m_streamIndex = cover;
            m_coverArt = true;
        } else {
            Fail(MediaErrorKind::Unsupported, "make preview frame", m_input.Path(),
                 "the file holds no picture");
        }
        m_stream = m_ctx->streams[m_streamIndex];
        for (unsigned i = 0; i < m_ctx->nb_streams; ++i)
            if (int(i) != m_streamIndex)
                m_ctx->streams[i]->discard = AVDISCARD_ALL;
    }

    void OpenDecoder()
    {
        // The decoder that read the stream's first frame, when there is one.
        if (m_first && size_t(m_streamIndex) < m_first->decoders.size() && m_first->decoders[m_streamIndex]) {
            m_decoder = std::move(m_first->decoders[m_streamIndex]);
            return;
        }
        m_decoder = OpenPictureDecoder(m_stream, m_input.Path());
    }

    void CheckRunning()
    {
        if (m_control && m_control->IsStopped())
            Check(AVERROR_EXIT, "make preview frame", m_input.Path());
        if (Clock::now() > m_deadline)
            Check(AVERROR(ETIMEDOUT), "make preview frame", m_input.Path());
    }

    // Sends one packet (null drains); true once a frame is in m_frame.
    bool Feed(const AVPacket* packet)
    {
        int rc = avcodec_send_packet(m_decoder.get(), packet);
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
            if (rc != AVERROR_INVALIDDATA && KindOfCode(rc) != MediaErrorKind::Unknown)
                Check(rc, "decode preview frame", m_input.Path());
            if (++m_decodeErrors > m_options.maxDecodeErrors)
                Check(rc, "decode preview frame", m_input.Path());
        }
        rc = avcodec_receive_frame(m_decoder.get(), m_frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return false;
        if (rc < 0) {
            if (++m_decodeErrors > m_options.maxDecodeErrors)
                Check(rc, "decode preview frame", m_input.Path());
            return false;
        }
        return m_frame->width > 0 && m_frame->height > 0;
    }

    // Reads and decodes until a frame comes out, at most `maxPackets` of the stream. With
    // `keyAlone` the decoder is drained right after the first key frame, so that the frames
    // behind it (which a reordering decoder would want before giving the key frame out) are not
    // decoded; false when that gives no frame.
    bool DecodeNext(int maxPackets, bool keyAlone = false)
    {
        int packets = 0;
        for (;;) {
            CheckRunning();
            if (!m_input.Read(m_packet.get()))
                break;
            const bool ours = m_packet->stream_index == m_streamIndex;
            const bool key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (ours && key && keyAlone && TakeFirstKeyFrame(m_packet->pts)) {
                av_packet_unref(m_packet.get());
                return true;
            }
            bool got = false;
            if (ours) {
                got = Feed(m_packet.get());
                ++packets;
            }
            av_packet_unref(m_packet.get());
            if (got)
                return true;
            if (ours && key && keyAlone)
                return Feed(nullptr);
            if (packets > maxPackets)
                return false;
        }
        // End of input: drain what the decoder still holds.
        if (Feed(nullptr))
            return true;
        return false;
    }

    // The stream's first key frame, already decoded alone by the same decoder, when `pts` is its
    // packet's: the same picture without decoding it again.
    bool TakeFirstKeyFrame(int64_t pts)
    {
        if (!m_first || !m_first->keyFrame || m_first->keyFrameStream != m_streamIndex
            || pts == AV_NOPTS_VALUE || pts != m_first->keyFramePts)
            return false;
        av_frame_unref(m_frame.get());
        av_frame_move_ref(m_frame.get(), m_first->keyFrame.get());
        m_first->keyFrame.reset();
        return m_frame->width > 0 && m_frame->height > 0;
    }

    bool DecodeCoverArt()
    {
        PacketPtr copy = MakePacket();
        Check(av_packet_ref(copy.get(), &m_stream->attached_pic), "read cover art", m_input.Path());
        if (Feed(copy.get()))
            return true;
        return Feed(nullptr);
    }

    // The first frame after seeking to `target` (microseconds; the keyframe at or before it,
    // across all streams): the key frame alone first, then, when that gives nothing, by
    // decoding on from the same place.
    bool DecodeAt(int64_t target)
    {
        if (m_options.keyFrameAlone && DecodeFrom(target, true))
            return true;
        return DecodeFrom(target, false);
    }

    bool DecodeFrom(int64_t target, bool keyAlone)
    {
        if (avformat_seek_file(m_ctx, -1, INT64_MIN, target, target, 0) < 0)
            return false;
        avcodec_flush_buffers(m_decoder.get());
        m_decodeErrors = 0;
        return DecodeNext(m_options.maxPacketsAfterSeek, keyAlone);
    }

    bool DecodeRepresentative()
    {
        // A picture file has one picture; "image2" gives nothing after a seek.
        const bool picture = IsPictureDemuxer(m_ctx->iformat);
        const bool seekable = m_ctx->pb && (m_ctx->pb->seekable & AVIO_SEEKABLE_NORMAL) && !picture;
        if (seekable && m_ctx->duration > 0 && m_options.position > 0.0) {
            const int64_t start = m_ctx->start_time != AV_NOPTS_VALUE ? m_ctx->start_time : 0;
            const int64_t target =
                start + int64_t(double(m_ctx->duration) * std::clamp(m_options.position, 0.0, 1.0));
            if (DecodeAt(target))
                return true;
            // Fall back to the first frame of the file.
            avcodec_flush_buffers(m_decoder.get());
            if (avformat_seek_file(m_ctx, -1, INT64_MIN, start, start, 0) < 0)
                av_seek_frame(m_ctx, m_streamIndex, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE);
            m_decodeErrors = 0;
        }
        return DecodeNext(m_options.maxPacketsAfterSeek);
    }

    QImage ToImage(QSize box)
    {
        const AVFrame* f = m_frame.get();
        if (f->format < 0)
            Fail(MediaErrorKind::Unsupported, "convert preview frame", m_input.Path(),
                 "unknown pixel format");
        if (av_image_check_size2(unsigned(f->width), unsigned(f->height), int64_t(16384) * 16384,
                                 AVPixelFormat(f->format), 0, nullptr)
            < 0)
            Fail(MediaErrorKind::InvalidData, "convert preview frame", m_input.Path(),
                 "picture size out of range");

        // Display size: sample aspect applied to the width, then the rotation.
        AVRational sar = f->sample_aspect_ratio;
        if (sar.num <= 0 || sar.den <= 0)
            sar = m_stream->codecpar->sample_aspect_ratio;
        double displayW = f->width;
        if (sar.num > 0 && sar.den > 0)
            displayW = f->width * double(sar.num) / sar.den;
        double displayH = f->height;
        const int rotation = DisplayRotation(m_stream);
        const bool quarterTurn = rotation == 90 || rotation == 270;
        const double shownW = quarterTurn ? displayH : displayW;
        const double shownH = quarterTurn ? displayW : displayH;
        const double scale = std::min({1.0, box.width() / shownW, box.height() / shownH});
        // Size of the unrotated picture we scale to.
        const double outW = (quarterTurn ? shownH : shownW) * scale;
        const double outH = (quarterTurn ? shownW : shownH) * scale;
        const int dstW = std::max(1, int(std::lround(outW)));
        const int dstH = std::max(1, int(std::lround(outH)));

        SwsContext* sws = CachedScaler(f->width, f->height, AVPixelFormat(f->format), dstW, dstH);
        if (!sws)
            Fail(MediaErrorKind::Unsupported, "convert preview frame", m_input.Path(),
                 "no conversion from this pixel format");
        QImage image(dstW, dstH, QImage::Format_RGBA8888);
        if (image.isNull())
            Fail(MediaErrorKind::OutOfMemory, "convert preview frame", m_input.Path(),
                 "cannot allocate the picture");
        uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        const int rows = sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        if (rows <= 0)
            Fail(MediaErrorKind::Unknown, "convert preview frame", m_input.Path(), "scaling failed");
        if (rotation != 0) {
            // The display matrix turns counter-clockwise; Qt's y axis points down.
            QTransform turn;
            turn.rotate(-rotation);
            image = image.transformed(turn);
        }
        if (image.format() != QImage::Format_RGBA8888)
            image = image.convertToFormat(QImage::Format_RGBA8888);
        return image;
    }

    MediaInput& m_input;
    FirstFrames* m_first;
    AVFormatContext* m_ctx;
    JobControl* m_control;
    PreviewOptions m_options;
    Clock::time_point m_deadline;
    PacketPtr m_packet;
    FramePtr m_frame;
    CodecPtr m_decoder;
    AVStream* m_stream = nullptr;
    int m_streamIndex = -1;
    bool m_coverArt = false;
    int m_decodeErrors = 0;
};

InputLimits LimitsOf(const PreviewOptions& options)
{
    InputLimits limits;
    limits.openTimeout = options.timeout;
    limits.readTimeout = options.timeout;
    return limits;
}

} // namespace

CodecPtr OpenPictureDecoder(const AVStream* stream, const std::string& path)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        Fail(MediaErrorKind::Unsupported, "open decoder", path,
             std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        Fail(MediaErrorKind::OutOfMemory, "open decoder", path, "avcodec_alloc_context3 failed");
    Check(avcodec_parameters_to_context(decoder.get(), stream->codecpar), "open decoder", path);
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = 1; // one picture: threads only add buffered frames
    decoder->max_pixels = int64_t(16384) * 16384;
    Check(avcodec_open2(decoder.get(), codec, nullptr), "open decoder", path);
    return decoder;
}

QImage PreviewFrame(MediaInput& input, QSize box, JobControl* control, PreviewOptions options)
{
    return PreviewFrame(input, box, control, options, nullptr);
}

QImage PreviewFrame(MediaInput& input, QSize box, JobControl* control, PreviewOptions options,
                    FirstFrames* first)
{
    FrameGrabber grabber(input, control, options, first);
    return grabber.Grab(box);
}

QImage PreviewFrame(const std::string& utf8Path, const ExpectedInput& expected, QSize box,
                    JobControl* control, PreviewOptions options)
{
    MediaInput input(InputFile::Open(utf8Path, expected), control, LimitsOf(options));
    return PreviewFrame(input, box, control, options);
}

QImage PreviewFrameOfParts(const std::vector<InputFilePtr>& parts, QSize box, JobControl* control,
                           PreviewOptions options)
{
    MediaInput input(parts, parts.empty() || !parts.front() ? std::string() : parts.front()->Path(), control,
                     LimitsOf(options));
    return PreviewFrame(input, box, control, options);
}

namespace {

// A JPEG encoder for pictures of one size, kept from one picture to the next on a thread:
// opening the encoder costs more than encoding a small picture.
class JpegEncoder
{
public:
    JpegEncoder(int width, int height, int qscale)
        : m_width(width)
        , m_height(height)
        , m_qscale(qscale)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        m_encoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        m_frame = MakeFrame();
        m_packet = MakePacket();
        if (!m_encoder || !m_frame || !m_packet)
            return;
        // Full-range 4:4:4: what the JPEG format means by YCbCr, at the picture's own resolution.
        m_encoder->width = width;
        m_encoder->height = height;
        m_encoder->pix_fmt = AV_PIX_FMT_YUV444P;
        m_encoder->color_range = AVCOL_RANGE_JPEG;
        m_encoder->time_base = AVRational{1, 25};
        m_encoder->flags |= AV_CODEC_FLAG_QSCALE;
        m_encoder->global_quality = FF_QP2LAMBDA * qscale;
        m_encoder->thread_count = 1;
        // The standard Huffman tables: one pass over the picture instead of two (tables made for
        // it save a few hundred bytes; the picture is the same).
        av_opt_set(m_encoder->priv_data, "huffman", "default", 0);
        if (avcodec_open2(m_encoder.get(), codec, nullptr) < 0)
            return;
        m_frame->width = width;
        m_frame->height = height;
        m_frame->format = AV_PIX_FMT_YUV444P;
        m_frame->color_range = AVCOL_RANGE_JPEG;
        if (av_frame_get_buffer(m_frame.get(), 0) < 0)
            return;
        m_ready = true;
    }

    bool Fits(int width, int height, int qscale) const
    {
        return m_ready && width == m_width && height == m_height && qscale == m_qscale;
    }

    // The JPEG bytes of `rgba` (Format_RGBA8888, this encoder's size); empty on failure, after
    // which the encoder is not used again.
    QByteArray Encode(const QImage& rgba)
    {
        m_ready = false;
        if (av_frame_make_writable(m_frame.get()) < 0)
            return {};
        ToYCbCr(rgba);
        m_frame->quality = m_encoder->global_quality;
        m_frame->pts = m_pts++; // the encoder wants rising timestamps
        if (avcodec_send_frame(m_encoder.get(), m_frame.get()) < 0
            || avcodec_receive_packet(m_encoder.get(), m_packet.get()) < 0)
            return {};
        QByteArray bytes(reinterpret_cast<const char*>(m_packet->data), m_packet->size);
        av_packet_unref(m_packet.get());
        m_ready = true;
        return bytes;
    }

private:
    // The full-range BT.601 YCbCr of JPEG files (as swscale gives it, at most a level apart), in
    // 16-bit fixed point: swscale's generic path took three times as long for a preview.
    void ToYCbCr(const QImage& rgba)
    {
        constexpr int kHalf = 1 << 15;
        constexpr int kMid = 128 << 16;
        for (int y = 0; y < m_height; ++y) {
            const uint8_t* p = rgba.constScanLine(y);
            uint8_t* luma = m_frame->data[0] + ptrdiff_t(y) * m_frame->linesize[0];
            uint8_t* cb = m_frame->data[1] + ptrdiff_t(y) * m_frame->linesize[1];
            uint8_t* cr = m_frame->data[2] + ptrdiff_t(y) * m_frame->linesize[2];
            for (int x = 0; x < m_width; ++x, p += 4) {
                const int r = p[0], g = p[1], b = p[2];
                luma[x] = uint8_t((19595 * r + 38470 * g + 7471 * b + kHalf) >> 16);
                // Pure blue and pure red come to 256.
                cb[x] = uint8_t(std::min(255, (-11059 * r - 21709 * g + 32768 * b + kMid + kHalf) >> 16));
                cr[x] = uint8_t(std::min(255, (32768 * r - 27439 * g - 5329 * b + kMid + kHalf) >> 16));
            }
        }
    }

    int m_width;
    int m_height;
    int m_qscale;
    bool m_ready = false;
    int64_t m_pts = 0;
    CodecPtr m_encoder;
    FramePtr m_frame;
    PacketPtr m_packet;
};

} // namespace

QByteArray EncodeJpeg(const QImage& image, int qscale)
{
    if (image.isNull())
        return {};
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    qscale = std::clamp(qscale, 1, 31);
    // A few sizes kept, as for the scalers above; the least recently used is replaced.
    constexpr size_t kKept = 4;
    thread_local std::unique_ptr<JpegEncoder> encoders[kKept];
    auto fits = [&](const std::unique_ptr<JpegEncoder>& e) {
        return e && e->Fits(rgba.width(), rgba.height(), qscale);
    };
    auto* found = std::find_if(std::begin(encoders), std::end(encoders), fits);
    if (found == std::end(encoders)) {
        found = std::end(encoders) - 1;
        *found = std::make_unique<JpegEncoder>(rgba.width(), rgba.height(), qscale);
        if (!fits(*found))
            return {};
    }
    std::rotate(std::begin(encoders), found, found + 1); // most recently used first
    return encoders[0]->Encode(rgba);
}

} // namespace Velmora::Media
