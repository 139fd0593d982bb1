/*
 * Works out which stretches of an input a stream copy writes and what becomes of each removed
 * part. The overload taking a path reads the length and finds the video, then hands a key frame
 * lookup to the other overload, which does only arithmetic on microseconds. That one first clips
 * the kept parts to the input, then moves their starts back while it records cuts and joins parts.
 * The parts must come in order, because each cut is measured from the end of the part before.
 */
#include "MediaEngine/LosslessTrimPlan.h"

#include "MediaEngine/Conversion.h"
#include "MediaEngine/MediaInput.h"

#include <algorithm>

namespace Velmora::Media {

// With a length of 100, parts 10-30 and 50-80 and key frames every 20, the starts move to 0 and
// 40. Written are 0-30 and 40-80; cut 0-10 vanishes, 30-50 shrinks to 30-40 and 80-100 is kept.
LosslessTrimPlan PlanLosslessTrim(const std::vector<KeepInterval>& keep, int64_t durationUs,
                                  const std::function<int64_t(int64_t)>& keyFrameAtOrBefore)
{
    LosslessTrimPlan plan;
    const int64_t end = durationUs > 0 ? durationUs : kEffectUnboundedEnd;
    std::vector<KeepInterval> chosen;
    for (const KeepInterval& part : keep) {
        const int64_t from = std::max<int64_t>(0, part.start);
        const int64_t to = std::min(part.end, end);
        if (to > from)
            chosen.push_back({from, to});
    }
    if (chosen.empty())
        return plan;

    int64_t previousEnd = 0; // end of the kept part before, as chosen
    for (const KeepInterval& part : chosen) {
        // The clamp holds whatever the lookup answers between 0 and the chosen start, so a part
        // never starts later than chosen.
        const int64_t start = std::clamp(keyFrameAtOrBefore(part.start), int64_t(0), part.start);
        if (part.start > previousEnd) {
            LosslessCut cut;
            cut.chosenStart = previousEnd;
            cut.chosenEnd = part.start;
            cut.writtenStart = previousEnd;
            // A key frame inside the part before would put the end ahead of the start. With
            // previousEnd 30 and a key frame at 20 the cut becomes the empty 30-30.
            cut.writtenEnd = std::max(previousEnd, start);
            cut.fate = cut.writtenEnd == cut.chosenEnd ? LosslessCut::Fate::Kept
                : cut.writtenEnd > cut.writtenStart    ? LosslessCut::Fate::Shrunk
                                                       : LosslessCut::Fate::Vanished;
            plan.cuts.push_back(cut);
        }
        // Parts that merely touch are joined as well, which keeps `written` free of overlaps.
        if (!plan.written.empty() && start <= plan.written.back().end)
            plan.written.back().end = std::max(plan.written.back().end, part.end);
        else
            plan.written.push_back({start, part.end});
        previousEnd = part.end;
    }
    if (durationUs > 0 && previousEnd < durationUs)
        plan.cuts.push_back({previousEnd, durationUs, previousEnd, durationUs, LosslessCut::Fate::Kept});
    return plan;
}

LosslessTrimPlan PlanLosslessTrim(const std::string& path, const ExpectedInput& expected,
                                  const std::vector<KeepInterval>& keep)
{
    MediaInput input(InputFile::Open(path, expected));
    AVFormatContext* ctx = input.Context();
    const int64_t startUs = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    // -1 tells the other overload that the length is unknown, so no cut is added after the last
    // part.
    const int64_t durationUs = ctx->duration != AV_NOPTS_VALUE ? ctx->duration : -1;
    int video = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
        // An attached picture is cover art stored as a video stream, and must not decide where the
        // copy starts.
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            video = int(i);
            break;
        }
    }
    PacketPtr packet = MakePacket();
    const auto keyFrame = [&](int64_t t) -> int64_t {
        // Without video, or at time 0, the start stays where it was chosen.
        if (video < 0 || t <= 0)
            return t;
        return Transcoding::CopiedVideoStartUs(input, video, startUs, t, packet.get());
    };
    return PlanLosslessTrim(keep, durationUs, keyFrame);
}

} // namespace Velmora::Media
