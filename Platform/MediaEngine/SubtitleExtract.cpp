/*
 * Copies one text subtitle stream into a new subtitle file by decoding and re-encoding each cue.
 * ExtractSubtitles is the outer shell: it runs Extract and turns exceptions into a result. Extract
 * opens the input, sets up a SubtitleRecoder and the muxer, then loops: read a packet, recode it,
 * shift its time to start at zero, write it. Cue times stay in microseconds until they are
 * rescaled to the output stream's time base. The output is committed only after the trailer and
 * the close have succeeded.
 */
#include "MediaEngine/SubtitleExtract.h"

#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaCore.h"
#include "MediaEngine/MediaInput.h"
#include "MediaEngine/OutputFile.h"
#include "MediaEngine/Owners.h"
#include "MediaEngine/SubtitleRecoder.h"

#include <glog/logging.h>

#include <algorithm>
#include <chrono>

namespace Velmora::Media {

namespace {

struct FormatChoice
{
    const char* muxer;
    const char* encoder;
};

// SSA and ASS share one muxer and differ only in the encoder. The return after the switch covers a
// value outside the enumerators.
FormatChoice ChoiceOf(SubtitleFormat format)
{
    switch (format) {
    case SubtitleFormat::Srt:
        return {"srt", "subrip"};
    case SubtitleFormat::Ass:
        return {"ass", "ass"};
    case SubtitleFormat::Ssa:
        return {"ass", "ssa"};
    }
    return {"srt", "subrip"};
}

// Check for calls on the output side: a code that maps to CannotOpen is reported as CannotWrite,
// so the error does not point at the input. Codes of zero or more pass through.
int CheckOut(int rc, const char* step, const std::string& file)
{
    if (rc >= 0)
        return rc;
    MediaErrorKind kind = KindOfCode(rc);
    if (kind == MediaErrorKind::CannotOpen)
        kind = MediaErrorKind::CannotWrite;
    throw MediaError(kind, rc, step, file, ErrorText(rc));
}

std::string Extract(const std::string& input, const ExpectedInput& expected, int streamIndex,
                    const std::string& outputPath, SubtitleFormat format, bool overwrite, JobControl* control,
                    const TranscodeJob::ProgressCallback& progress)
{
    MediaInput in(InputFile::Open(input, expected), control);
    AVFormatContext* ctx = in.Context();
    if (streamIndex < 0 || streamIndex >= int(ctx->nb_streams))
        Fail(MediaErrorKind::CannotOpen, "choose subtitle stream", input,
             "no stream " + std::to_string(streamIndex));
    AVStream* source = ctx->streams[streamIndex];
    // Lets the demuxer drop the other streams early. This is only a hint to it, so the loop still
    // compares stream_index.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const FormatChoice choice = ChoiceOf(format);
    SubtitleRecoder recoder(source, choice.encoder, input); // refuses picture subtitles
    const AVOutputFormat* muxer = av_guess_format(choice.muxer, nullptr, nullptr);
    if (!muxer)
        Fail(MediaErrorKind::Unsupported, "create output", outputPath, "no subtitle writer");
    // The encoder must be open before its parameters are copied to the stream below, because
    // opening fills in the header data that the muxer needs.
    recoder.Open(muxer->flags & AVFMT_GLOBALHEADER);

    OutputFile file(outputPath, {input}, overwrite, in.SourceMode());
    AVFormatContext* raw = nullptr;
    CheckOut(avformat_alloc_output_context2(&raw, muxer, nullptr, file.TemporaryPath().c_str()),
             "create output", outputPath);
    // Declared after `file`, so when an exception unwinds, the muxer context is destroyed before
    // the output file.
    OutputPtr out(raw);
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    if (!stream)
        Fail(MediaErrorKind::OutOfMemory, "add output stream", outputPath, "out of memory");
    CheckOut(avcodec_parameters_from_context(stream->codecpar, recoder.Encoder()), "add output stream",
             outputPath);
    // A request only: avformat_write_header may replace it, which is why the loop rescales to
    // stream->time_base instead of assuming microseconds.
    stream->time_base = AV_TIME_BASE_Q;
    Check(av_dict_copy(&stream->metadata, source->metadata, 0), "copy tags", outputPath);
    CheckOut(OpenOutputIo(out.get(), file, control), "open output file", outputPath);
    CheckOut(avformat_write_header(out.get(), nullptr), "write header", outputPath);

    const int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    const int64_t duration = ctx->duration > 0 ? ctx->duration : 0;
    const int64_t size = ctx->pb ? avio_size(ctx->pb) : 0;
    auto lastReport = std::chrono::steady_clock::now();
    PacketPtr packet = MakePacket();
    PacketPtr encoded = MakePacket();
    int64_t lastDts = AV_NOPTS_VALUE;
    while (in.Read(packet.get())) {
        if (packet->stream_index == streamIndex && recoder.Recode(packet.get(), encoded.get())) {
            // The container's start time is removed so that the file counts from zero: with a
            // start of 1400000, a cue at 5000000 becomes 3600000, or 3600 in a 1/1000 time base.
            encoded->pts -= start;
            encoded->dts = encoded->pts;
            av_packet_rescale_ts(encoded.get(), AV_TIME_BASE_Q, stream->time_base);
            // Timestamps must increase for the muxer. Cues that start together, or collapse onto
            // one tick in a coarser time base, are moved one tick past the previous one: 3600,
            // 3600 becomes 3600, 3601.
            if (lastDts != AV_NOPTS_VALUE && encoded->dts <= lastDts)
                encoded->dts = encoded->pts = lastDts + 1;
            lastDts = encoded->dts;
            encoded->stream_index = stream->index;
            CheckOut(av_interleaved_write_frame(out.get(), encoded.get()), "write subtitle", outputPath);
        }
        av_packet_unref(packet.get());
        if (control) {
            // A false return from WaitWhilePaused ends the job as stopped. The exception leaves
            // before Commit.
            if (control->IsPaused() && !control->WaitWhilePaused())
                Fail(MediaErrorKind::Stopped, "extract subtitles", input, "stopped");
            if (control->IsStopped())
                Fail(MediaErrorKind::Stopped, "extract subtitles", input, "stopped");
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport >= std::chrono::milliseconds(200)) {
            lastReport = now;
            file.CheckFolder(); // a folder removed, or the file's name taken, stops it here
            file.CheckName();
            // The read position is preferred because it advances with every packet, while cue
            // times stand still through long gaps without speech. Cue time against duration is the
            // fallback when the size is unknown. Example: 30 MB read of 120 MB gives 25. The cap
            // of 99 leaves 100 to ExtractSubtitles, which sends it after the commit.
            double p = 0;
            if (size > 0 && ctx->pb)
                p = double(avio_tell(ctx->pb)) / double(size);
            else if (duration > 0 && lastDts != AV_NOPTS_VALUE)
                p = double(av_rescale_q(lastDts, stream->time_base, AV_TIME_BASE_Q)) / duration;
            if (progress)
                progress(TranscodeProgress{std::clamp(int(p * 100), 0, 99), 0});
        }
    }
    // The order matters: the trailer may still write data, closing reports late write errors, and
    // the context is released before the file is committed.
    CheckOut(av_write_trailer(out.get()), "write trailer", outputPath);
    CheckOut(CloseOutputIo(out.get()), "write output file", outputPath);
    out.reset();
    return file.Commit();
}

} // namespace

const char* SubtitleFormatExtension(SubtitleFormat format)
{
    switch (format) {
    case SubtitleFormat::Srt:
        return "srt";
    case SubtitleFormat::Ass:
        return "ass";
    case SubtitleFormat::Ssa:
        return "ssa";
    }
    return "srt";
}

TranscodeResult ExtractSubtitles(const std::string& input, const ExpectedInput& expected, int streamIndex,
                                 const std::string& outputPath, SubtitleFormat format, bool overwrite,
                                 JobControl* control, TranscodeJob::ProgressCallback progress)
{
    InitializeMediaCore();
    // Cleared first so that the lines attached to a failed result come from this run.
    ClearRecentLogLines();
    TranscodeResult result;
    try {
        result.outputPath =
            Extract(input, expected, streamIndex, outputPath, format, overwrite, control, progress);
        result.status = TranscodeResult::Status::Finished;
        if (progress)
            progress(TranscodeProgress{100, 0});
    } catch (const MediaError& e) {
        result.SetError(e);
        result.logLines = RecentLogLines();
        LOG(WARNING) << "Subtitle extraction from " << input << " ended: " << e.what();
    } catch (const std::exception& e) {
        // Other exceptions, such as a failed allocation, carry no error kind, so only their text
        // is kept.
        result.status = TranscodeResult::Status::Failed;
        result.errorText = e.what();
    }
    return result;
}

} // namespace Velmora::Media
