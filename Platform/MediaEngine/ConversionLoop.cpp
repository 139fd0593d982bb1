// The main loop: the passes of a job (measure, palette, write), each input's kept parts read
// packet by packet, the decoders drained at the end of each part, stop, pause and progress.

#include "MediaEngine/Conversion.h"
#include "MediaEngine/LosslessTrimPlan.h"

#include <algorithm>

namespace Velmora::Media::Transcoding {

namespace {

constexpr int kKeyframeSearchPackets = 20000;
constexpr auto kOutputCheckInterval = std::chrono::milliseconds(100);

} // namespace

TranscodeResult Conversion::Run()
{
    Plan();
    if (m_inputsOpened)
        m_inputsOpened();
    PrepareOutput();
    CreateRoutes(*m_inputs.front());
    // Passes before the one that writes share the progress evenly with it.
    const bool measure = m_mainRoute && m_mainRoute->kind == RouteKind::Video
        && std::any_of(m_routes.begin(), m_routes.end(),
                       [](const Route& r) { return r.kind == RouteKind::Video && !r.copy; })
        && std::any_of(m_setup.inputs.begin(), m_setup.inputs.end(),
                       [](const InputSetup& in) { return !in.videoMeasureFilter.empty(); });
    const bool gif = m_setup.output.kind == OutputKind::AnimatedGif;
    const double span = 1.0 / double(1 + int(measure) + int(gif));
    double base = 0.0;
    if (measure) {
        m_pass = Pass::Measure;
        m_meter.SetPhase(base, span);
        ProcessAll();
        base += span;
        m_pass = Pass::Normal;
        for (Route& r : m_routes) {
            r.endUs = 0;
            r.lastDts = AV_NOPTS_VALUE;
        }
    }
    if (gif) {
        m_pass = Pass::Palette;
        m_meter.SetPhase(base, span);
        ProcessAll();
        base += span;
        if (!m_palette)
            Fail(MediaErrorKind::InvalidData, "make palette", m_plans.front().path,
                 "no picture could be decoded");
        m_pass = Pass::Normal;
        for (Route& r : m_routes) {
            r.endUs = 0;
            r.lastDts = AV_NOPTS_VALUE;
        }
    }
    m_meter.SetPhase(base, 1.0 - base);
    ProcessAll();
    if (m_badPackets > 0 && std::none_of(m_routes.begin(), m_routes.end(), [](const Route& r) {
            return r.kind != RouteKind::Subtitle && r.endUs > 0;
        }))
        Fail(MediaErrorKind::InvalidData, "decode", m_plans.front().path, "nothing could be decoded");
    Finish();

    TranscodeResult result;
    result.status = TranscodeResult::Status::Finished;
    for (const Route& r : m_routes)
        if (r.kind != RouteKind::Subtitle)
            result.durationUs = std::max(result.durationUs, r.endUs);
    result.damagedFrames = m_badPackets;
    // An input that changed while it was read does not give the output its name.
    for (const InputPlan& plan : m_plans)
        for (const InputFilePtr& file : plan.files)
            file->CheckUnchanged();
    result.outputPath = m_file->Commit();
    return result;
}

void Conversion::ProcessAll()
{
    m_badPackets = 0; // each pass reads the same input: the last one counts
    m_offsetUs = 0;
    m_bytesBefore = 0;
    for (size_t i = 0; i < m_plans.size(); ++i) {
        const InputPlan& plan = m_plans[i];
        MediaInput& input = InputForPass(i);
        AttachInput(i, input);
        if (m_pass == Pass::Normal && !m_headerWritten)
            WriteHeader();
        // A copied video writes the parts a plan of this input names: each starts at a key
        // frame, parts that then overlap are one, and a part that starts at the input's end
        // (the empty rest after a cut to the end) is no part at all.
        const bool videoCopy = std::any_of(m_routes.begin(), m_routes.end(), [](const Route& r) {
            return r.kind == RouteKind::Video && r.copy && r.in;
        });
        std::vector<KeepInterval> parts = plan.keep;
        if (videoCopy && (parts.size() > 1 || parts.front().start > 0)) {
            parts = PlanLosslessTrim(plan.keep, plan.durationUs, [&](int64_t t) {
                        return t > 0 ? FindCutKeyframe(input, plan, t) : t;
                    }).written;
            if (parts.empty())
                Fail(MediaErrorKind::InvalidData, "cut", plan.path, "the cut leaves nothing of the input");
            // A part to the stated end still runs to the real end (see Plan).
            if (plan.durationUs > 0 && parts.back().end >= plan.durationUs)
                parts.back().end = kEffectUnboundedEnd;
            if (parts.front().start == 0)
                input.Rewind(); // the search for key frames read elsewhere
        }
        for (size_t k = 0; k < parts.size() && !m_imageDone; ++k)
            RunSegment(i, input, parts[k], k > 0 || parts[k].start > 0);
        FinishInput(i + 1 == m_plans.size());
        m_bytesBefore += plan.fileSize;
        // Done with it unless a later pass reads it again; the last one stays open until the
        // end (the routes still point at its streams).
        if (i + 1 < m_plans.size() && (m_pass == Pass::Normal || i >= kKeptInputs))
            m_inputs[i].reset();
        if (m_imageDone)
            break;
    }
}

MediaInput& Conversion::InputForPass(size_t index)
{
    std::unique_ptr<MediaInput>& input = m_inputs[index];
    if (input && m_inputRead[index]) {
        try {
            input->Rewind();
        } catch (const MediaError& e) {
            if (e.Kind() == MediaErrorKind::Stopped)
                throw;
            input.reset(); // cannot seek: read it from a fresh open
        }
    }
    if (!input) {
        input = std::make_unique<MediaInput>(m_plans[index].files, m_plans[index].path, m_control);
        m_sourceMode &= input->SourceMode();
        if (m_file)
            m_file->NarrowTo(m_sourceMode);
    }
    m_inputRead[index] = true;
    return *input;
}

int64_t CopiedVideoStartUs(MediaInput& input, int stream, int64_t inputStartUs, int64_t t, AVPacket* packet)
{
    AVFormatContext* ctx = input.Context();
    Check(av_seek_frame(ctx, -1, inputStartUs + t, AVSEEK_FLAG_BACKWARD), "seek", input.Path());
    const AVRational tb = ctx->streams[stream]->time_base;
    int64_t found = t;
    for (int n = 0; n < kKeyframeSearchPackets && input.Read(packet); ++n) {
        const bool hit = packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_KEY)
            && packet->pts != AV_NOPTS_VALUE;
        if (hit)
            found = ToUs(packet->pts, tb) - inputStartUs;
        av_packet_unref(packet);
        if (hit)
            break;
    }
    return std::min(found, t);
}

int64_t Conversion::FindCutKeyframe(MediaInput& input, const InputPlan& plan, int64_t startUs)
{
    Route* video = nullptr;
    for (Route& r : m_routes)
        if (r.kind == RouteKind::Video && r.copy && r.in)
            video = &r;
    if (!video)
        return startUs;
    return CopiedVideoStartUs(input, video->in->index, plan.startUs, startUs, m_packet.get());
}

void Conversion::RunSegment(size_t index, MediaInput& input, const KeepInterval& part, bool seek)
{
    const InputPlan& plan = m_plans[index];
    Segment seg;
    seg.startUs = part.start;
    seg.endUs = part.end;
    seg.offsetUs = m_offsetUs;
    if (seek) {
        seg.startUs = FindCutKeyframe(input, plan, part.start);
        Check(av_seek_frame(input.Context(), -1, plan.startUs + seg.startUs, AVSEEK_FLAG_BACKWARD), "seek",
              plan.path);
        for (Route& r : m_routes)
            if (r.decoder)
                avcodec_flush_buffers(r.decoder.get());
    }
    seg.pictureStartUs = seg.startUs;
    seg.pictureEndUs = seg.endUs;
    FitToPictures(seg, plan);
    seg.pictureShiftUs = PictureShiftUs(seg, plan);
    for (Route& r : m_routes) {
        r.done = false;
        r.started = false;
        r.lastInUs = AV_NOPTS_VALUE;
    }

    while (!AllDone()) {
        if (!input.Read(m_packet.get()))
            break;
        Route* route = RouteForStream(m_packet->stream_index);
        if (route) {
            if (route->kind == RouteKind::Subtitle && !route->copy)
                RecodeSubtitle(*route, m_packet.get(), seg, plan);
            else if (route->copy)
                CopyPacket(*route, m_packet.get(), seg, plan);
            else if (!route->done)
                Decode(*route, m_packet.get(), seg, plan);
        }
        av_packet_unref(m_packet.get());
        CheckControl();
        if (m_totalUs <= 0)
            ReportBytes(input, index);
    }
    // Copied pictures past the end that no later picture needed, and the other streams'
    // packets that waited for the pictures' end.
    if (!seg.held.empty() || !seg.heldOther.empty())
        EndCopiedVideo(seg, plan);
    // Drain the decoders: their last frames still belong to this segment.
    for (Route& r : m_routes) {
        if (!r.decoder || !r.in)
            continue;
        const int rc = avcodec_send_packet(r.decoder.get(), nullptr);
        if (rc < 0 && rc != AVERROR_EOF)
            Check(rc, "drain decoder", plan.path);
        for (;;) {
            const int got = avcodec_receive_frame(r.decoder.get(), m_frame.get());
            if (got == AVERROR_EOF || got == AVERROR(EAGAIN))
                break;
            if (IsDamage(got)) {
                SkipDamaged(got, plan);
                continue;
            }
            Check(got, "decode", plan.path);
            if (r.graph && !r.graph->Fits(m_frame.get()))
                SkipDamaged(AVERROR_INVALIDDATA, plan);
            else
                TakeFrame(r, m_frame.get(), seg, plan);
            av_frame_unref(m_frame.get());
        }
    }
    int64_t end = m_offsetUs;
    for (const Route& r : m_routes)
        if (r.in && r.kind != RouteKind::Subtitle)
            end = std::max(end, r.endUs);
    if (end == m_offsetUs)
        end += std::max<int64_t>(
            0, std::min(seg.endUs, plan.durationUs > 0 ? plan.durationUs : seg.endUs) - seg.startUs);
    // Re-encoded, a part lasts as long as it is (fitted to its pictures): its last picture,
    // which may run past its end, is shown until the next part's first.
    const bool copied = std::any_of(m_routes.begin(), m_routes.end(), [](const Route& r) {
        return r.in && r.copy && r.kind != RouteKind::Subtitle;
    });
    if (!copied && part.end < kEffectUnboundedEnd)
        end = std::min(end, m_offsetUs + (seg.endUs - seg.startUs));
    m_offsetUs = end;
}

// Re-encoded pictures of a steady rate: a picture is kept when its start lies in the part. The
// part then runs from the start of its first kept picture to that of the first one after it
// (on the rate's grid from the stream's first picture), so that its pictures follow those of the
// part before without a gap, and its sound is cut where its pictures are. Edges before the
// first picture stay where they are.
void Conversion::FitToPictures(Segment& seg, const InputPlan& plan) const
{
    const Route* video = nullptr;
    for (const Route& r : m_routes)
        if (r.kind == RouteKind::Video && !r.copy && r.in && r.decoder)
            video = &r;
    if (!video)
        return;
    const AVRational rate = video->in->r_frame_rate;
    if (IsVariableRate(video->in->avg_frame_rate, rate))
        return;
    const int64_t first = video->in->start_time != AV_NOPTS_VALUE
        ? ToUs(video->in->start_time, video->in->time_base) - plan.startUs
        : 0;
    const int64_t perSecond = int64_t(rate.den) * 1000000;
    auto fit = [&](int64_t t) {
        if (t <= first || t >= kEffectUnboundedEnd)
            return t;
        const int64_t n = av_rescale_rnd(t - first, rate.num, perSecond, AV_ROUND_UP);
        return first + av_rescale(n, perSecond, rate.num);
    };
    seg.startUs = fit(seg.startUs);
    seg.endUs = std::max(seg.startUs, fit(seg.endUs));
}

// The encoder of a steady rate gives each picture the slot of its rate nearest the picture's
// time, slots counted from the output's start: pictures that start off that grid (21 ms into
// the file at 25 per second) all move by the same amount, here 19 ms. A recoded cue moves with
// them, so that it still starts with the picture it started with in the source. Pictures made
// anew at another rate, or kept at their own times, are not moved.
int64_t Conversion::PictureShiftUs(const Segment& seg, const InputPlan& plan) const
{
    const Route* video = nullptr;
    for (const Route& r : m_routes)
        if (r.kind == RouteKind::Video && !r.copy && r.in && r.encoder && r.graph && !r.variableRate)
            video = &r;
    if (!video || m_setup.output.kind != OutputKind::Media)
        return 0;
    const AVRational rate = video->in->r_frame_rate;
    const AVCodecContext* enc = video->encoder.get();
    if (IsVariableRate(video->in->avg_frame_rate, rate) || rate.num <= 0 || rate.den <= 0
        || av_cmp_q(enc->framerate, rate) != 0)
        return 0;
    const int64_t first = video->in->start_time != AV_NOPTS_VALUE
        ? ToUs(video->in->start_time, video->in->time_base) - plan.startUs
        : 0;
    // The segment's first picture, timed as TakeFrame and EncodeFiltered time it.
    const int64_t outUs = std::max(first, seg.startUs) - seg.startUs + seg.offsetUs;
    const AVRational inTb = video->in->time_base;
    const FilterGraph::Ratio sink = video->graph->SinkTimeBase();
    const AVRational sinkTb{sink.num, sink.den};
    if (sinkTb.num <= 0 || sinkTb.den <= 0)
        return 0;
    const int64_t slot =
        av_rescale_q(av_rescale_q(FromUs(outUs, inTb), inTb, sinkTb), sinkTb, enc->time_base);
    return ToUs(slot, enc->time_base) - outUs;
}

void Conversion::FinishInput(bool last)
{
    for (Route& r : m_routes) {
        if (!r.graph || m_imageDone)
            continue;
        r.graph->Push(nullptr);
        PullGraph(r);
    }
    for (Route& r : m_routes) {
        r.graph.reset();
        r.decoder.reset();
        r.soundEnd = AV_NOPTS_VALUE;
    }
    if (!last && m_pass == Pass::Normal)
        for (Route& r : m_routes)
            if (r.kind == RouteKind::Audio && r.encoder)
                FillSilence(r, m_offsetUs);
}

void Conversion::CheckControl()
{
    if (!m_control) {
        CheckOutput(false);
        return;
    }
    if (m_control->IsPaused()) {
        const auto since = Clock::now();
        const bool go = m_control->WaitWhilePaused();
        m_meter.AddPaused(Clock::now() - since);
        if (!go)
            Fail(MediaErrorKind::Stopped, "convert", {}, "stopped");
    }
    if (m_control->IsStopped())
        Fail(MediaErrorKind::Stopped, "convert", {}, "stopped");
    CheckOutput(false);
}

void Conversion::CheckOutput(bool now)
{
    // A folder removed meanwhile, or a temporary file whose name another file took, would take
    // the whole encode into a file no one can reach.
    const auto time = Clock::now();
    if (!m_file || (!now && time - m_outputChecked < kOutputCheckInterval))
        return;
    m_outputChecked = time;
    m_file->CheckFolder();
    m_file->CheckName();
}

Route* Conversion::RouteForStream(int streamIndex)
{
    auto it = m_streamRoutes.find(streamIndex);
    return it == m_streamRoutes.end() ? nullptr : it->second;
}

bool Conversion::AllDone() const
{
    if (m_imageDone)
        return true;
    bool any = false;
    for (const Route& r : m_routes) {
        if (!r.in || r.kind == RouteKind::Subtitle)
            continue;
        if (m_pass != Pass::Normal && r.kind != RouteKind::Video)
            continue;
        any = true;
        if (!r.done)
            return false;
    }
    return any;
}

// What the user sees as done is never ahead of a check of the output: each progress report
// checks it at once.
void Conversion::ReportProgress(const Route&, int64_t outUs)
{
    if (m_totalUs > 0 && m_meter.Report(double(outUs) / double(m_totalUs)))
        CheckOutput(true);
}

void Conversion::ReportBytes(MediaInput& input, size_t)
{
    if (m_totalBytes <= 0 || !input.Context()->pb)
        return;
    const int64_t pos = avio_tell(input.Context()->pb);
    if (pos >= 0 && m_meter.Report(double(m_bytesBefore + pos) / double(m_totalBytes)))
        CheckOutput(true);
}

} // namespace Velmora::Media::Transcoding
