/*
 * Turns an opened container into a plain MediaInfo: format, duration, size, bitrate, tags and one
 * StreamInfo per stream, all taken from what libavformat already gathered, with no decoding here.
 * Probe and ProbeParts open the input under the limits of ProbeLimits and pass it to
 * DescribeInput, which describes the streams one by one and then lets CheckUsable reject a file
 * without usable audio or video. Values that FFmpeg marks as unknown are turned into -1, 0 or
 * empty on the way. PeekPictureSize stands apart: it reads a PNG or JPEG header straight from the
 * file, without a demuxer.
 */
#include "MediaEngine/Probe.h"

#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/MediaInput.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Velmora::Media {

namespace {

// A time not set becomes -1, the value used here for an unknown duration. Otherwise 180000 in
// units of 1/90000 s gives 2000000; av_rescale_q keeps the product from overflowing on the way.
int64_t ToMicroseconds(int64_t value, AVRational timeBase)
{
    if (value == AV_NOPTS_VALUE)
        return -1;
    return av_rescale_q(value, timeBase, AVRational{1, AV_TIME_BASE});
}

std::map<std::string, std::string> ReadMetadata(const AVDictionary* dict)
{
    std::map<std::string, std::string> out;
    const AVDictionaryEntry* e = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches each entry, and passing the last one back
    // moves on from it. A null dictionary gives an empty map; of entries with the same key the
    // last one stays.
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
        out[e->key] = e->value ? e->value : "";
    return out;
}

// The map is sorted by bytes, so when a file holds both "TITLE" and "title" the upper-case one is
// found first. A key present with an empty value looks the same to the caller as a missing key.
std::string Lookup(const std::map<std::string, std::string>& m, const char* key)
{
    // Containers spell keys differently ("title", "TITLE"): compare without case.
    for (const auto& [k, v] : m)
        if (av_strcasecmp(k.c_str(), key) == 0)
            return v;
    return {};
}

std::vector<std::string> SplitList(const char* list)
{
    std::vector<std::string> out;
    if (!list)
        return out;
    std::string item;
    for (const char* p = list;; ++p) {
        // The terminator is handled like a comma, so the last item is stored before the loop ends.
        // Empty items are dropped: "mov,,mp4" gives "mov" and "mp4".
        if (*p == ',' || *p == '\0') {
            if (!item.empty())
                out.push_back(item);
            item.clear();
            if (!*p)
                break;
        } else {
            item += *p;
        }
    }
    return out;
}

StreamKind KindOf(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return StreamKind::Video;
    case AVMEDIA_TYPE_AUDIO:
        return StreamKind::Audio;
    case AVMEDIA_TYPE_SUBTITLE:
        return StreamKind::Subtitle;
    case AVMEDIA_TYPE_ATTACHMENT:
        return StreamKind::Attachment;
    case AVMEDIA_TYPE_DATA:
        return StreamKind::Data;
    default:
        return StreamKind::Unknown;
    }
}

// FFmpeg gives an unknown ratio as 0/1 or 0/0. Whatever is not positive becomes a default
// Rational, so callers need only one test.
Rational ToRational(AVRational r)
{
    if (r.num <= 0 || r.den <= 0)
        return {};
    return {r.num, r.den};
}

// Matroska muxers store the stream bitrate as a statistics tag ("BPS", "BPS-eng").
int64_t BitrateFromTags(const std::map<std::string, std::string>& tags)
{
    for (const auto& [k, v] : tags) {
        if (av_strcasecmp(k.c_str(), "BPS") == 0 || av_strncasecmp(k.c_str(), "BPS-", 4) == 0) {
            char* end = nullptr;
            const long long value = std::strtoll(v.c_str(), &end, 10);
            // Text without leading digits leaves `end` at the start and is passed over, as are
            // zero and negative numbers; the search then goes on to the next tag. The result is 0
            // when no tag fits.
            if (end != v.c_str() && value > 0)
                return value;
        }
    }
    return 0;
}

std::string LayoutName(const AVChannelLayout& layout)
{
    char buf[128] = {};
    // The call returns the length it needed, not an error, when the buffer is too small: a very
    // long name comes out cut short.
    if (av_channel_layout_describe(&layout, buf, sizeof buf) < 0)
        return {};
    return buf;
}

void FillAudio(const AVCodecParameters* par, StreamInfo& s)
{
    s.sampleRate = par->sample_rate;
    s.channels = par->ch_layout.nb_channels;
    // The name lookup returns null for a format it doesn't know, and a std::string must not be
    // built from null; hence the "" behind ?:.
    s.sampleFormat = par->format >= 0 ? std::string(av_get_sample_fmt_name(AVSampleFormat(par->format)) ?: "")
                                      : std::string();
    // The bits that carry signal come first, the coded size is the fallback: 24-bit sound stored
    // in wider samples should show as 24.
    s.bitsPerSample = par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : par->bits_per_coded_sample;
    if (par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE || par->ch_layout.order == AV_CHANNEL_ORDER_AMBISONIC
        || par->ch_layout.order == AV_CHANNEL_ORDER_CUSTOM) {
        s.channelLayout = LayoutName(par->ch_layout);
        // Only a native order keeps a plain speaker mask for all its channels in this union. In a
        // custom order the same bytes are a pointer to the channel map and must not be read as a
        // mask.
        if (par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
            s.channelMask = par->ch_layout.u.mask;
    } else if (s.channels > 0) {
        // Only a count (WAV without a channel mask): name the usual layout for it.
        AVChannelLayout guess{};
        // Two channels become stereo, for example. A count without a usual layout gets no native
        // order, so the mask is left alone.
        av_channel_layout_default(&guess, s.channels);
        s.channelLayout = LayoutName(guess);
        if (guess.order == AV_CHANNEL_ORDER_NATIVE)
            s.channelMask = guess.u.mask;
        // Tells readers of the layout that it was derived from the count and not read from the
        // file.
        s.channelLayoutGuessed = true;
        av_channel_layout_uninit(&guess);
    }
}

void FillVideo(const AVFormatContext* ctx, AVStream* st, StreamInfo& s)
{
    const AVCodecParameters* par = st->codecpar;
    s.width = par->width;
    s.height = par->height;
    s.avgFrameRate = ToRational(st->avg_frame_rate);
    s.realFrameRate = ToRational(st->r_frame_rate);
    s.pixelFormat =
        par->format >= 0 ? std::string(av_get_pix_fmt_name(AVPixelFormat(par->format)) ?: "") : std::string();
    // Weighs the container's ratio against the codec's. The function takes a non-const context,
    // hence the cast.
    const AVRational sar = av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(ctx), st, nullptr);
    s.sampleAspectRatio = ToRational(sar);
    if (s.width > 0 && s.height > 0) {
        const AVRational square{1, 1};
        const AVRational use = s.sampleAspectRatio.IsValid() ? sar : square;
        int num = 0, den = 0;
        // 720x576 with 16:15 pixels gives 11520:8640, reduced to 4:3. The products are made in 64
        // bits, and terms are held to 1024 * 1024, where a ratio may be approximated. Rotation
        // isn't applied: it is reported separately below.
        av_reduce(&num, &den, int64_t(s.width) * use.num, int64_t(s.height) * use.den, 1024 * 1024);
        s.displayAspectRatio = ToRational(AVRational{num, den});
    }
    s.rotation = DisplayRotation(st);
    s.attachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    s.bitsPerSample = par->bits_per_raw_sample;
}

StreamInfo DescribeStream(const AVFormatContext* ctx, AVStream* st)
{
    const AVCodecParameters* par = st->codecpar;
    StreamInfo s;
    s.index = st->index;
    s.streamId = st->id;
    s.kind = KindOf(par->codec_type);
    // Without a descriptor the codec name stays empty, which CheckUsable takes as an unknown
    // codec.
    if (const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id)) {
        s.codecName = desc->name ? desc->name : "";
        s.codecLongName = desc->long_name ? desc->long_name : "";
        s.textSubtitle = (desc->props & AV_CODEC_PROP_TEXT_SUB) != 0;
        s.bitmapSubtitle = (desc->props & AV_CODEC_PROP_BITMAP_SUB) != 0;
    }
    if (par->profile != FF_PROFILE_UNKNOWN)
        if (const char* profile = avcodec_profile_name(par->codec_id, par->profile))
            s.profile = profile;
    s.metadata = ReadMetadata(st->metadata);
    s.language = Lookup(s.metadata, "language");
    // "und" is the ISO 639 code for undetermined; cleared, it reads the same as a missing tag.
    if (s.language == "und")
        s.language.clear();
    s.title = TrackTitle(s.metadata);
    s.isDefault = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
    s.isForced = (st->disposition & AV_DISPOSITION_FORCED) != 0;
    // Needs the metadata read above: the tags are asked only when the codec parameters give no
    // bitrate.
    s.bitRate = par->bit_rate > 0 ? par->bit_rate : BitrateFromTags(s.metadata);
    s.durationUs = ToMicroseconds(st->duration, st->time_base);
    // The demuxer leaves 0 when it does not know the count, so 0 is reported as -1.
    s.frameCount = st->nb_frames > 0 ? st->nb_frames : -1;

    if (s.kind == StreamKind::Video) {
        FillVideo(ctx, st, s);
    } else if (s.kind == StreamKind::Audio) {
        FillAudio(par, s);
    } else if (s.kind == StreamKind::Subtitle) {
        s.width = par->width;
        s.height = par->height;
    }
    return s;
}

void CheckUsable(const MediaInfo& info, const ProbeOptions& options)
{
    if (!options.requireAudioOrVideo)
        return;
    // Cover pictures count as video streams here, unlike in HasVideo, so a file with nothing but a
    // cover passes this test.
    if (info.StreamsOf(StreamKind::Video).empty() && !info.HasAudio())
        Fail(MediaErrorKind::Unsupported, "probe", info.path, "no audio or video stream");
    bool decodable = false;
    // One stream with a named codec is enough; the others may be unknown. Whether a decoder is
    // present isn't tested.
    for (const StreamInfo& s : info.streams)
        if ((s.kind == StreamKind::Video || s.kind == StreamKind::Audio) && !s.codecName.empty())
            decodable = true;
    if (!decodable)
        Fail(MediaErrorKind::Unsupported, "probe", info.path, "no known audio or video codec");
}

} // namespace

std::string TrackTitle(const std::map<std::string, std::string>& tags)
{
    const std::string title = Lookup(tags, "title");
    if (!title.empty())
        return title;
    // MP4 files carry a handler name per track, often just a label of the writing software. Such
    // labels ("SoundHandler", "Core Media Audio") give an empty title, while "Commentary" is taken
    // as one.
    const std::string handler = Lookup(tags, "handler_name");
    const auto endsWith = [&handler](const char* tail) {
        const size_t n = std::strlen(tail);
        // The size test must come first: with a shorter handler the subtraction would wrap around.
        return handler.size() >= n && handler.compare(handler.size() - n, n, tail) == 0;
    };
    if (handler.empty() || endsWith("Handler") || handler.rfind("Core Media ", 0) == 0
        || handler.find("ISO Media") != std::string::npos || handler.find("GPAC") != std::string::npos)
        return {};
    return handler;
}

const char* StreamKindName(StreamKind kind)
{
    switch (kind) {
    case StreamKind::Video:
        return "video";
    case StreamKind::Audio:
        return "audio";
    case StreamKind::Subtitle:
        return "subtitle";
    case StreamKind::Attachment:
        return "attachment";
    case StreamKind::Data:
        return "data";
    // Listed instead of a default case, so that a compiler can warn when a new kind isn't handled.
    case StreamKind::Unknown:
        break;
    }
    return "unknown";
}

// The pointers lead into `streams`: they hold only while this object lives and that vector is not
// changed.
std::vector<const StreamInfo*> MediaInfo::StreamsOf(StreamKind kind) const
{
    std::vector<const StreamInfo*> out;
    for (const StreamInfo& s : streams)
        if (s.kind == kind)
            out.push_back(&s);
    return out;
}

bool MediaInfo::HasVideo() const
{
    return MainVideo() != nullptr;
}

bool MediaInfo::HasAudio() const
{
    return MainAudio() != nullptr;
}

// The first video stream in container order that isn't a cover, so a song with cover art has no
// main video.
const StreamInfo* MediaInfo::MainVideo() const&
{
    for (const StreamInfo& s : streams)
        if (s.kind == StreamKind::Video && !s.attachedPicture)
            return &s;
    return nullptr;
}

// The first stream flagged default wins over earlier ones without the flag; with no flag at all it
// is the first audio stream.
const StreamInfo* MediaInfo::MainAudio() const&
{
    const StreamInfo* first = nullptr;
    for (const StreamInfo& s : streams) {
        if (s.kind != StreamKind::Audio)
            continue;
        if (s.isDefault)
            return &s;
        if (!first)
            first = &s;
    }
    return first;
}

InputLimits ProbeLimits(const ProbeOptions& options)
{
    InputLimits limits;
    limits.openTimeout = options.timeout;
    limits.readTimeout = options.timeout;
    limits.probeSize = options.probeSize;
    limits.analyzeDuration = options.analyzeDurationUs;
    return limits;
}

MediaInfo DescribeInput(const MediaInput& input, const ProbeOptions& options)
{
    const AVFormatContext* ctx = input.Context();
    MediaInfo info;
    info.path = input.Path();
    info.sourceFiles = {input.Path()};
    if (const AVInputFormat* fmt = ctx->iformat) {
        info.formatName = fmt->name ? fmt->name : "";
        info.formatLongName = fmt->long_name ? fmt->long_name : "";
        info.formatExtensions = SplitList(fmt->extensions);
    }
    // The container's duration is already in AV_TIME_BASE units, which are microseconds, so
    // nothing is rescaled.
    info.durationUs = ctx->duration == AV_NOPTS_VALUE || ctx->duration < 0 ? -1 : ctx->duration;
    if (ctx->start_time != AV_NOPTS_VALUE)
        info.startTimeUs = ctx->start_time;
    // Size from the open handle, not the path: the file may be renamed or deleted meanwhile.
    if (ctx->pb) {
        const int64_t size = avio_size(ctx->pb);
        info.fileSize = size >= 0 ? size : -1;
    }
    info.bitRate = ctx->bit_rate > 0 ? ctx->bit_rate : 0;
    // An average over the whole file, container overhead included: 5,000,000 bytes in 20 s give
    // 2,000,000 bit/s. Size and duration must be set by now, and a duration of 0 would divide by
    // zero.
    if (info.bitRate == 0 && info.fileSize > 0 && info.durationUs > 0)
        info.bitRate = av_rescale(info.fileSize, 8 * int64_t(AV_TIME_BASE), info.durationUs);
    info.metadata = ReadMetadata(ctx->metadata);
    info.title = Lookup(info.metadata, "title");
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        info.streams.push_back(DescribeStream(ctx, ctx->streams[i]));

    const auto videos = info.StreamsOf(StreamKind::Video);
    // A picture demuxer alone doesn't decide it: there must be exactly one video stream and no
    // audio.
    info.stillImage =
        IsPictureDemuxer(ctx->iformat) && videos.size() == 1 && info.StreamsOf(StreamKind::Audio).empty();
    CheckUsable(info, options);
    return info;
}

// The size is the one stored in the header, with no orientation applied. Use `width` and `height`
// only after true: the JPEG branch may write a 0 before it returns false.
bool PeekPictureSize(const InputFile& file, int& width, int& height)
{
    unsigned char head[24] = {};
    const int64_t got = file.ReadAt(head, sizeof head, 0);
    if (got < 4)
        return false;
    auto big16 = [](const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; };
    auto big32 = [](const unsigned char* p) {
        // The bytes are widened to unsigned before the shift; a top byte of 0x80 or more would
        // overflow a signed int.
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    };
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // All 24 bytes are needed: signature (8), chunk length (4), "IHDR" (4), width (4) and height
    // (4). A JPEG can do with fewer, so a shorter read only rules out PNG.
    if (got == int64_t(sizeof head) && std::memcmp(head, kPng, 8) == 0
        && std::memcmp(head + 12, "IHDR", 4) == 0) {
        const uint32_t w = big32(head + 16), h = big32(head + 20);
        // PNG limits both sides to 2^31 - 1, which also keeps the casts to int in range.
        if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff)
            return false;
        width = int(w);
        height = int(h);
        return true;
    }
    if (head[0] != 0xff || head[1] != 0xd8)
        return false;
    // JPEG: walk the segments to the first start of frame (SOF0..SOF15 but DHT, JPG, DAC).
    int64_t at = 2;
    // Moves `at` on only after a full read, so a short read at the end of the file counts as
    // failure.
    const auto read = [&](unsigned char* to, int64_t n) {
        if (file.ReadAt(to, size_t(n), at) != n)
            return false;
        at += n;
        return true;
    };
    // The cap bounds the number of reads on a file with endless small segments.
    for (int segments = 0; segments < 256; ++segments) {
        unsigned char marker[4] = {};
        if (!read(marker, 2) || marker[0] != 0xff)
            return false;
        // A marker may be preceded by extra 0xff fill bytes; each is overwritten until the
        // marker's code arrives.
        while (marker[1] == 0xff && read(marker + 1, 1)) {}
        const unsigned char m = marker[1];
        if (m == 0xd8 || (m >= 0xd0 && m <= 0xd7) || m == 0x01)
            continue; // markers without a length
        if (!read(marker + 2, 2))
            return false;
        // The length counts its own two bytes, so less than 2 is invalid and would move the walk
        // backwards.
        const unsigned length = big16(marker + 2);
        if (length < 2)
            return false;
        if (m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc) {
            unsigned char sof[5] = {};
            if (!read(sof, sizeof sof))
                return false;
            // Byte 0 is the sample precision, then come height and width: 08 04 38 07 80 means
            // 1920x1080. A height of 0, which JPEG allows when it is given later, counts as not
            // found.
            height = int(big16(sof + 1));
            width = int(big16(sof + 3));
            return width > 0 && height > 0;
        }
        // The length field has already been read: a segment of length 16 has 14 bytes left to
        // skip.
        at += int64_t(length) - 2;
    }
    return false;
}

MediaInfo Probe(const std::string& utf8Path, const ExpectedInput& expected, JobControl* control,
                ProbeOptions options)
{
    MediaInput input(InputFile::Open(utf8Path, expected), control, ProbeLimits(options));
    return DescribeInput(input, options);
}

MediaInfo ProbeParts(const std::vector<InputFilePtr>& parts, const std::string& displayPath,
                     JobControl* control, ProbeOptions options)
{
    MediaInput input(parts, displayPath, control, ProbeLimits(options));
    MediaInfo info = DescribeInput(input, options);
    // Replaces what DescribeInput stored for a single input: the shown path is the caller's, the
    // source files are the real parts. The bitrate stays as computed there.
    info.path = displayPath;
    info.sourceFiles.clear();
    int64_t total = 0;
    // Each part must be non-null. A negative size adds 0, so it can't lower the total.
    for (const InputFilePtr& part : parts) {
        info.sourceFiles.push_back(part->Path());
        total += std::max<int64_t>(0, part->Identity().size);
    }
    info.fileSize = total;
    return info;
}

} // namespace Velmora::Media
