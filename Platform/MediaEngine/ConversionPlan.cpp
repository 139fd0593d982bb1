// Planning a conversion: which streams of each input, which parts are kept, how long the
// output will be, whether a join can copy, and the output file with its muxer.

#include "MediaEngine/ContainerQueries.h"
#include "MediaEngine/Conversion.h"
#include "MediaEngine/DvdFolder.h"

#include <algorithm>

namespace Velmora::Media::Transcoding {

// Turns the job's settings into what a conversion works from: opened input files, one plan per
// input with its chosen streams and kept time, totals for length and size, and an output context.
// Plan walks the inputs in order, opens the files of each, picks streams from its demuxer context,
// compares it with the first input, and then checks that the plans can be joined. PrepareOutput
// has to run after Plan, because it uses the source paths and the combined source mode stored
// there. Errors go through Fail, which the code relies on not to return.
std::vector<InputFilePtr> Conversion::OpenFiles(const InputSetup& in)
{
    std::vector<InputFilePtr> files;
    if (!in.parts.empty()) {
        // Each part brings its own expected identity. Plan refuses in.expected together with
        // parts, so nothing is lost by not looking at it here.
        for (const FileToRead& part : in.parts)
            files.push_back(InputFile::Open(part.path, part.expected));
        return files;
    }
    if (IsDvdFolder(in.path)) {
        // A folder has no identity of its own to check its files against.
        if (in.expected.IsSet())
            Fail(MediaErrorKind::CannotOpen, "open input", in.path, "an expected file is read alone");
        // The VOBs of the main title set become one input, in the order the scan lists them.
        // in.expected is unset at this point, so the files open without an identity check.
        for (const std::string& vob : MainTitleSet(ScanDvdFolder(in.path)).vobPaths)
            files.push_back(InputFile::Open(vob, in.expected));
        return files;
    }
    files.push_back(InputFile::Open(in.path, in.expected));
    return files;
}

// Fills plan with stream indexes valid for ctx. An explicit index that is out of range or of the
// wrong type fails the job, while an automatic choice that finds nothing just leaves the stream
// out.
void Conversion::ResolveStreams(const AVFormatContext* ctx, const InputSetup& in, InputPlan& plan)
{
    auto checkIndex = [&](int index, AVMediaType type) {
        if (index < 0 || index >= int(ctx->nb_streams) || ctx->streams[index]->codecpar->codec_type != type)
            Fail(MediaErrorKind::CannotOpen, "choose streams", in.path,
                 "no " + std::string(av_get_media_type_string(type)) + " stream " + std::to_string(index));
        return index;
    };
    auto best = [&](AVMediaType type) {
        const int found = av_find_best_stream(const_cast<AVFormatContext*>(ctx), type, -1, -1, nullptr, 0);
        if (found < 0)
            return int(kNoStream);
        // Cover art counts as a video stream in libavformat and can be the best one found. The
        // first real video stream is taken instead, and a file with nothing but cover art has no
        // video.
        if (type == AVMEDIA_TYPE_VIDEO && (ctx->streams[found]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            for (unsigned i = 0; i < ctx->nb_streams; ++i)
                if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                    && !(ctx->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
                    return int(i);
            return int(kNoStream);
        }
        return found;
    };

    const bool wantVideo = m_setup.video.enabled;
    // Pictures and GIFs carry no sound, so audio is not even looked up for them.
    const bool wantAudio = m_setup.audio.enabled && m_setup.output.kind == OutputKind::Media;
    plan.video = kNoStream;
    if (wantVideo) {
        if (in.videoStream == kAutoStream)
            plan.video = best(AVMEDIA_TYPE_VIDEO);
        else if (in.videoStream != kNoStream)
            plan.video = checkIndex(in.videoStream, AVMEDIA_TYPE_VIDEO);
    }
    if (wantAudio) {
        for (int a : in.audioStreams) {
            int index = a == kAutoStream
                ? best(AVMEDIA_TYPE_AUDIO)
                : (a == kNoStream ? int(kNoStream) : checkIndex(a, AVMEDIA_TYPE_AUDIO));
            // The same stream asked for twice gives one output stream: with {kAutoStream, 1} and
            // stream 1 the best audio, plan.audio ends up as {1}. Negative results are skipped, so
            // plan.audio holds real indexes.
            if (index >= 0 && std::find(plan.audio.begin(), plan.audio.end(), index) == plan.audio.end())
                plan.audio.push_back(index);
        }
    }
    if (m_setup.subtitles != SubtitleMode::Drop && m_setup.output.kind == OutputKind::Media)
        for (int s : in.subtitleStreams)
            plan.subtitles.push_back(checkIndex(s, AVMEDIA_TYPE_SUBTITLE));
}

// Opens and measures the inputs in turn, then checks them against each other. m_plans, m_inputs
// and m_inputRead grow together, so one index addresses the same input in all three.
void Conversion::Plan()
{
    if (m_setup.inputs.empty())
        Fail(MediaErrorKind::CannotOpen, "open input", {}, "nothing to convert");
    bool unknown = false;
    m_totalUs = 0;
    for (const InputSetup& in : m_setup.inputs) {
        InputPlan plan;
        plan.path = in.path;
        if (in.expected.IsSet() && !in.parts.empty())
            Fail(MediaErrorKind::CannotOpen, "open input", in.path, "an expected file is read alone");
        plan.files = OpenFiles(in);
        for (const FileToRead& subtitles : in.subtitleFiles)
            plan.subtitleFiles.push_back(InputFile::Open(subtitles.path, subtitles.expected));
        auto input = std::make_unique<MediaInput>(plan.files, plan.path, m_control);
        // The AND keeps just the mode bits that all inputs share, so the output gets no permission
        // that one of its sources lacks.
        m_sourceMode &= input->SourceMode();
        const AVFormatContext* ctx = input->Context();
        // The first input is the reference for copying, and one mismatch turns copying off for the
        // whole join. m_inputs.front() has to be a live object here, so kKeptInputs must stay at
        // least 1.
        if (!m_inputs.empty())
            m_copyJoin = m_copyJoin && SameCopyParameters(m_inputs.front()->Context(), ctx);
        plan.startUs = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
        // -1 stands for an unknown duration; a zero or negative value from the demuxer is treated
        // the same way.
        plan.durationUs = ctx->duration > 0 ? ctx->duration : -1;
        // avio_size returns a negative error when the size cannot be told, and that must not
        // reduce the byte total.
        plan.fileSize = ctx->pb ? std::max<int64_t>(0, avio_size(ctx->pb)) : 0;
        plan.stillPicture = IsPictureDemuxer(ctx->iformat);
        ResolveStreams(ctx, in, plan);
        if (m_plans.empty()) {
            // An empty key with AV_DICT_IGNORE_SUFFIX matches each entry in turn. The four skipped
            // tags describe the source's own container and muxer and would be false in the output.
            const AVDictionaryEntry* tag = nullptr;
            while ((tag = av_dict_get(ctx->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
                const std::string key = tag->key;
                if (key != "encoder" && key != "major_brand" && key != "minor_version"
                    && key != "compatible_brands")
                    m_containerTags.emplace_back(key, tag->value);
            }
        }

        plan.keep = in.keep;
        // No kept parts means the whole input, expressed as one default interval so that later
        // loops need no special case.
        if (plan.keep.empty())
            plan.keep.push_back(KeepInterval{});
        for (KeepInterval& part : plan.keep) {
            part.start = std::max<int64_t>(0, part.start);
            // A part to the stated end runs to the real end: a container's duration can end
            // before its last picture does (a variable-rate clip's last frame).
            if (plan.durationUs > 0 && part.end >= plan.durationUs)
                part.end = kEffectUnboundedEnd;
            if (part.end < part.start)
                Fail(MediaErrorKind::InvalidData, "cut", in.path, "bad interval");
        }
        if (plan.durationUs > 0) {
            plan.keptUs = 0;
            // Both ends are clipped to the duration, which also undoes the unbounded end set
            // above. In a 10 s file, a part from 2 s to the end counts 8 s, and a part starting at
            // 12 s counts 0.
            for (const KeepInterval& part : plan.keep)
                plan.keptUs += std::min(part.end, plan.durationUs) - std::min(part.start, plan.durationUs);
            m_totalUs += plan.keptUs;
        } else {
            unknown = true;
        }
        m_totalBytes += plan.fileSize;
        m_plans.push_back(std::move(plan));
        // Inputs past kKeptInputs are closed here and leave a null entry, so a long join does not
        // hold them all open. Code that reads m_inputs has to expect null.
        m_inputs.push_back(m_inputs.size() < kKeptInputs ? std::move(input) : nullptr);
        m_inputRead.push_back(false);
    }
    // One input of unknown length makes the sum meaningless, so the total becomes unknown too.
    if (unknown)
        m_totalUs = -1;

    const InputPlan& first = m_plans.front();
    if (m_setup.output.kind != OutputKind::Media && first.video < 0)
        Fail(MediaErrorKind::Unsupported, "choose streams", first.path,
             "a file without video cannot become a picture");
    if (first.video < 0 && first.audio.empty())
        Fail(MediaErrorKind::Unsupported, "choose streams", first.path,
             "nothing to convert: no chosen video or audio stream");
    // Routes are made from the first input and looked up by position in the others, so each input
    // must have the same kinds and number of streams. Stream indexes may differ.
    for (const InputPlan& plan : m_plans) {
        if ((plan.video >= 0) != (first.video >= 0))
            Fail(MediaErrorKind::Unsupported, "join", plan.path, "some files to join have no video stream");
        if (plan.audio.size() != first.audio.size())
            Fail(MediaErrorKind::Unsupported, "join", plan.path,
                 "the files to join have different numbers of audio streams");
    }
    if (m_plans.size() > 1) {
        for (InputPlan& plan : m_plans)
            plan.subtitles.clear(); // subtitles are not carried through joins
    }
}

// Chooses the muxer by explicit name, then by output kind, then by the target's file name. It
// needs m_plans filled, since the source paths come from there.
void Conversion::PrepareOutput()
{
    const std::string& target = m_setup.output.path;
    if (!m_setup.output.container.empty()) {
        m_format = av_guess_format(m_setup.output.container.c_str(), nullptr, nullptr);
        if (!m_format)
            Fail(MediaErrorKind::Unsupported, "choose output format", target,
                 "unknown format " + m_setup.output.container);
    } else if (m_setup.output.kind == OutputKind::Image) {
        m_format = av_guess_format("image2", nullptr, nullptr);
    } else {
        m_format = av_guess_format(nullptr, target.c_str(), nullptr);
        if (!m_format)
            Fail(MediaErrorKind::Unsupported, "choose output format", target, "no format for this file name");
    }
    // The full list of files, including single parts and VOBs, goes to the output file together
    // with the target path, not just the path named for each input.
    std::vector<std::string> sources;
    for (const InputPlan& plan : m_plans)
        for (const InputFilePtr& file : plan.files)
            sources.push_back(file->Path());
    m_file = std::make_unique<OutputFile>(target, sources, m_setup.output.overwrite, m_sourceMode,
                                          m_setup.output.folder);

    AVFormatContext* raw = nullptr;
    // The format is passed explicitly, so the temporary name's extension has no say in it.
    // Messages still name the target, the path the user knows.
    CheckWrite(avformat_alloc_output_context2(&raw, m_format, nullptr, m_file->TemporaryPath().c_str()),
               "create output", target);
    // From here m_output owns the context; raw must not be freed separately.
    m_output.reset(raw);
}

} // namespace Velmora::Media::Transcoding
