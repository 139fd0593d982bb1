/*
 * Answers what an output container can carry and whether several files can be joined without
 * re-encoding. The public queries turn names or paths into FFmpeg's own format and codec
 * descriptors, then rely on the helpers in Transcoding. Those take the muxer's published answer
 * where there is one and otherwise run a trial header in memory. Trial results sit in a map shared
 * by all threads behind a mutex; the other queries keep no state, so calls may come in any order.
 */
#include "MediaEngine/ContainerQueries.h"

#include "MediaEngine/MediaInput.h"
#include "MediaEngine/SubtitleRecoder.h"
#include "MediaEngine/TranscodeJob.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace Velmora::Media::Transcoding {

namespace {

// Sets up `format` with one stream of codec `id` and writes its header into memory: what the
// muxer itself says of the codec when it publishes no codec list (as the ffmpeg tool finds
// out, by trying).
bool MuxerTakes(const AVOutputFormat* format, AVCodecID id)
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get(id);
    // Other types, such as data and attachments, are refused here because the trial below has
    // parameters for only these three.
    if (!desc
        || (desc->type != AVMEDIA_TYPE_VIDEO && desc->type != AVMEDIA_TYPE_AUDIO
            && desc->type != AVMEDIA_TYPE_SUBTITLE))
        return false;
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, format, nullptr, nullptr) < 0 || !raw)
        return false;
    // Owns the context from here on, so each early return releases it. The memory buffer has to be
    // closed first: avformat_free_context does not close `pb`, and avio_close_dyn_buf hands over a
    // buffer that the caller must free.
    struct Trial
    {
        AVFormatContext* ctx;
        ~Trial()
        {
            if (ctx->pb) {
                uint8_t* buffer = nullptr;
                avio_close_dyn_buf(ctx->pb, &buffer);
                av_free(buffer);
                ctx->pb = nullptr;
            }
            avformat_free_context(ctx);
        }
    } trial{raw};
    AVStream* st = avformat_new_stream(raw, nullptr);
    if (!st)
        return false;
    AVCodecParameters* par = st->codecpar;
    par->codec_type = desc->type;
    par->codec_id = id;
    // Plausible values are enough, as no packet is ever written. Without a picture size or a
    // sample rate, avformat_write_header would usually refuse the stream whatever its codec.
    if (desc->type == AVMEDIA_TYPE_VIDEO) {
        par->width = 320;
        par->height = 240;
        par->format = AV_PIX_FMT_YUV420P;
        st->time_base = {1, 25};
        st->avg_frame_rate = {25, 1};
    } else if (desc->type == AVMEDIA_TYPE_AUDIO) {
        par->sample_rate = 48000;
        av_channel_layout_default(&par->ch_layout, 2);
        par->format = AV_SAMPLE_FMT_S16;
        par->frame_size = 1152;
        st->time_base = {1, 48000};
    } else {
        st->time_base = {1, 1000};
    }
    // AVFMT_NOFILE muxers do their own I/O and get no `pb`, which is why the destructor tests it
    // for null.
    if (!(format->flags & AVFMT_NOFILE) && avio_open_dyn_buf(&raw->pb) < 0)
        return false;
    // Success has more than one non-negative value, so only a negative result counts as refusal.
    return avformat_write_header(raw, nullptr) >= 0;
}

} // namespace

// Whether the muxer takes the codec: its codec list when it publishes one, else a trial of the
// muxer itself (answers are kept for the run).
bool FormatHolds(const AVOutputFormat* format, AVCodecID id)
{
    // 1 is yes and 0 a definite no; only a negative result, meaning the muxer cannot tell, leads
    // to the trial.
    const int answer = avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL);
    if (answer >= 0)
        return answer == 1;
    static std::mutex mutex;
    static std::map<std::pair<const AVOutputFormat*, AVCodecID>, bool> known;
    // Held during the trial too, so threads asking about the same pair run it once. Refusals are
    // remembered as well.
    std::lock_guard<std::mutex> lock(mutex);
    const auto key = std::make_pair(format, id);
    auto it = known.find(key);
    if (it == known.end())
        it = known.emplace(key, MuxerTakes(format, id)).first;
    return it->second;
}

AVCodecID TextSubtitleCodec(const AVOutputFormat* format)
{
    if (format->subtitle_codec != AV_CODEC_ID_NONE)
        return format->subtitle_codec;
    static const char* const kMovFamily[] = {"mp4", "mov", "ipod", "3gp", "3g2", "psp", "ismv"};
    for (const char* name : kMovFamily)
        if (std::strcmp(format->name, name) == 0)
            return AV_CODEC_ID_MOV_TEXT;
    return AV_CODEC_ID_NONE;
}

bool SameCopyParameters(const AVFormatContext* a, const AVFormatContext* b)
{
    for (AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        const int ia = av_find_best_stream(const_cast<AVFormatContext*>(a), type, -1, -1, nullptr, 0);
        const int ib = av_find_best_stream(const_cast<AVFormatContext*>(b), type, -1, -1, nullptr, 0);
        // A negative index means no such stream. Video in one file only is a mismatch; video in
        // neither is skipped, and the audio decides.
        if ((ia >= 0) != (ib >= 0))
            return false;
        if (ia < 0)
            continue;
        const AVCodecParameters& x = *a->streams[ia]->codecpar;
        const AVCodecParameters& y = *b->streams[ib]->codecpar;
        if (x.codec_id != y.codec_id || x.format != y.format)
            return false;
        // Sizes are compared before the bytes, so memcmp never reads past the shorter block and is
        // not called for empty extradata.
        if (type == AVMEDIA_TYPE_VIDEO
            && (x.width != y.width || x.height != y.height || x.extradata_size != y.extradata_size
                || (x.extradata_size > 0 && std::memcmp(x.extradata, y.extradata, size_t(x.extradata_size)))))
            return false;
        // A failed layout comparison is negative and so counts as different.
        if (type == AVMEDIA_TYPE_AUDIO
            && (x.sample_rate != y.sample_rate || av_channel_layout_compare(&x.ch_layout, &y.ch_layout) != 0))
            return false;
    }
    return true;
}

} // namespace Velmora::Media::Transcoding

namespace Velmora::Media {

using Transcoding::FormatHolds;
using Transcoding::TextSubtitleCodec;

// Goes by the name alone without opening the file; an unrecognised one gives an empty string.
std::string GuessContainer(const std::string& outputPath)
{
    const AVOutputFormat* f = av_guess_format(nullptr, outputPath.c_str(), nullptr);
    return f ? f->name : std::string();
}

// A single input yields true once it has been opened, as there is nothing to compare it with.
bool CanJoinByCopy(const std::vector<FileToRead>& inputs)
{
    if (inputs.empty())
        return false;
    // Compare with the first file only; keep just the first and the current one open.
    const MediaInput first(InputFile::Open(inputs.front().path, inputs.front().expected));
    for (size_t i = 1; i < inputs.size(); ++i) {
        const MediaInput other(InputFile::Open(inputs[i].path, inputs[i].expected));
        if (!Transcoding::SameCopyParameters(first.Context(), other.Context()))
            return false;
    }
    return true;
}

bool CanStreamCopyCodec(const std::string& codecName, const std::string& container,
                        const std::string& outputPath)
{
    // A given container name wins over the path: if FFmpeg does not know it, the answer is false
    // even when the path's extension is known.
    const AVOutputFormat* f = container.empty() ? av_guess_format(nullptr, outputPath.c_str(), nullptr)
                                                : av_guess_format(container.c_str(), nullptr, nullptr);
    // Looks up codec names, not encoder names: "h264" is found, "libx264" is not.
    const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(codecName.c_str());
    return f && desc && FormatHolds(f, desc->id);
}

bool CanKeepSubtitleCodec(const std::string& codecName, const std::string& container,
                          const std::string& outputPath)
{
    const AVOutputFormat* f = container.empty() ? av_guess_format(nullptr, outputPath.c_str(), nullptr)
                                                : av_guess_format(container.c_str(), nullptr, nullptr);
    const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(codecName.c_str());
    // Unlike CanStreamCopyCodec, this refuses audio and video codecs even when the container holds
    // them.
    if (!f || !desc || desc->type != AVMEDIA_TYPE_SUBTITLE)
        return false;
    // As the conversion's routes do: copied when the container holds the codec, else text
    // rewritten in the container's own text codec.
    return FormatHolds(f, desc->id) || (IsTextSubtitle(desc->id) && IsTextSubtitle(TextSubtitleCodec(f)));
}

bool IsTextSubtitleCodec(const std::string& codecName)
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(codecName.c_str());
    return desc && IsTextSubtitle(desc->id);
}

} // namespace Velmora::Media
