/*
 * Turns packets of a text subtitle stream into packets of another text format, through a
 * libavcodec decoder and encoder pair. The constructor opens the decoder and only prepares the
 * encoder. Open must follow once the muxer's header needs are known, and Recode may be called only
 * after that. Timestamps leave Recode in microseconds, whatever the input's time base.
 */
#include "MediaEngine/SubtitleRecoder.h"

#include "MediaEngine/MediaError.h"

#include <cstring>

namespace Velmora::Media {

namespace {

struct SubtitleFree
{
    void operator()(AVSubtitle* s) const { avsubtitle_free(s); }
};

constexpr size_t kMaxEncodedSubtitle = 256 * 1024;

} // namespace

bool IsTextSubtitle(AVCodecID id)
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get(id);
    // An id without a descriptor counts as not text.
    return desc && desc->type == AVMEDIA_TYPE_SUBTITLE && (desc->props & AV_CODEC_PROP_TEXT_SUB);
}

SubtitleRecoder::SubtitleRecoder(const AVStream* input, const std::string& encoderName,
                                 const std::string& file)
    : m_file(file)
{
    const AVCodecParameters* par = input->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_SUBTITLE)
        Fail(MediaErrorKind::Unsupported, "open subtitle decoder", file, "not a subtitle stream");
    if (!IsTextSubtitle(par->codec_id))
        Fail(MediaErrorKind::Unsupported, "open subtitle decoder", file,
             "picture subtitles cannot be saved as text");
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder)
        Fail(MediaErrorKind::Unsupported, "open subtitle decoder", file,
             std::string("no decoder for ") + avcodec_get_name(par->codec_id));
    m_decoder.reset(avcodec_alloc_context3(decoder));
    if (!m_decoder)
        Fail(MediaErrorKind::OutOfMemory, "open subtitle decoder", file, "out of memory");
    Check(avcodec_parameters_to_context(m_decoder.get(), par), "open subtitle decoder", file);
    // The decoder needs this to convert packet times into sub.pts. Without it sub.pts would stay
    // unset and Recode would drop every cue.
    m_decoder->pkt_timebase = input->time_base;
    Check(avcodec_open2(m_decoder.get(), decoder, nullptr), "open subtitle decoder", file);

    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName.c_str());
    if (!encoder || encoder->type != AVMEDIA_TYPE_SUBTITLE)
        Fail(MediaErrorKind::Unsupported, "open subtitle encoder", file,
             "no subtitle encoder " + encoderName);
    m_encoder.reset(avcodec_alloc_context3(encoder));
    if (!m_encoder)
        Fail(MediaErrorKind::OutOfMemory, "open subtitle encoder", file, "out of memory");
    m_encoder->time_base = AV_TIME_BASE_Q;
    if (m_decoder->subtitle_header && m_decoder->subtitle_header_size > 0) {
        // The ASS header with its styles passes from decoder to encoder, and must be in place
        // before the encoder opens. It comes from av_mallocz because libavcodec frees it with the
        // context; the extra byte keeps it zero-terminated.
        m_encoder->subtitle_header =
            static_cast<uint8_t*>(av_mallocz(size_t(m_decoder->subtitle_header_size) + 1));
        if (!m_encoder->subtitle_header)
            Fail(MediaErrorKind::OutOfMemory, "open subtitle encoder", file, "out of memory");
        std::memcpy(m_encoder->subtitle_header, m_decoder->subtitle_header,
                    size_t(m_decoder->subtitle_header_size));
        m_encoder->subtitle_header_size = m_decoder->subtitle_header_size;
    }
}

void SubtitleRecoder::Open(bool globalHeader)
{
    if (globalHeader)
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(m_encoder.get(), m_encoder->codec, nullptr), "open subtitle encoder", m_file);
}

// False means this packet gave no cue, and `out` then holds nothing to write. Encoder and
// allocation failures throw instead.
bool SubtitleRecoder::Recode(const AVPacket* in, AVPacket* out)
{
    AVSubtitle sub{};
    int got = 0;
    // The decoder takes a non-const packet but does not change it.
    const int rc = avcodec_decode_subtitle2(m_decoder.get(), &sub, &got, const_cast<AVPacket*>(in));
    if (rc < 0 || !got)
        return false; // a broken cue is skipped, like a player would
    // `sub` lives on the stack; the owner frees only what the decoder allocated inside it, on
    // every path out.
    std::unique_ptr<AVSubtitle, SubtitleFree> owner(&sub);
    if (sub.num_rects == 0 || sub.pts == AV_NOPTS_VALUE)
        return false;

    int64_t duration = sub.end_display_time > sub.start_display_time
        ? int64_t(sub.end_display_time - sub.start_display_time)
        : 0;
    // Without a usable display range the packet's duration is taken: 90000 ticks of 1/90000 become
    // 1000 ms.
    if (duration == 0 && in->duration > 0)
        duration = av_rescale_q(in->duration, m_decoder->pkt_timebase, AVRational{1, 1000});
    // The display offset is folded into the timestamp, since libavcodec refuses to encode a
    // non-zero start. With pts 10000000 and a display range of 500 to 2500 ms, the cue starts at
    // 10500000 and the range becomes 0 to 2000.
    const int64_t pts = sub.pts + av_rescale_q(sub.start_display_time, AVRational{1, 1000}, AV_TIME_BASE_Q);
    sub.pts = pts;
    sub.start_display_time = 0;
    sub.end_display_time = uint32_t(duration);

    // The encoder cannot grow its buffer. A cue that does not fit is an encoding error and throws.
    m_buffer.resize(kMaxEncodedSubtitle);
    const int size = avcodec_encode_subtitle(m_encoder.get(), reinterpret_cast<uint8_t*>(m_buffer.data()),
                                             int(m_buffer.size()), &sub);
    if (size < 0)
        Check(size, "encode subtitle", m_file);
    if (size == 0)
        return false;
    // av_new_packet overwrites the packet's fields without releasing them, so data left from an
    // earlier call must go first.
    av_packet_unref(out);
    Check(av_new_packet(out, size), "encode subtitle", m_file);
    std::memcpy(out->data, m_buffer.data(), size_t(size));
    out->pts = pts;
    out->dts = pts;
    out->duration = av_rescale_q(duration, AVRational{1, 1000}, AV_TIME_BASE_Q);
    return true;
}

} // namespace Velmora::Media
