// Stream-copied trims: which parts a copy keeps when it must start at key frames (the plan the
// user is shown before saving), and where a copied part ends.

#include "MediaEngine/LosslessTrimPlan.h"
#include "MediaEngine/TranscodeJob.h"
#include "TranscodeTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace Velmora::Media;
using namespace Velmora::Test;

namespace {

constexpr int64_t S = 1000000;
using Fate = LosslessCut::Fate;

int64_t EveryTwoSeconds(int64_t t)
{
    return t / (2 * S) * (2 * S);
}

struct Packet
{
    int64_t ptsUs = 0;
    bool key = false;
};

// The video packets of `path` in decoding order, their times from the file's first picture.
std::vector<Packet> VideoPackets(const std::string& path)
{
    std::vector<Packet> packets;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return packets;
    InputPtr ctx(raw);
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0)
        return packets;
    const int video = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return packets;
    const AVRational tb = ctx->streams[video]->time_base;
    PacketPtr pkt(av_packet_alloc());
    while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == video && pkt->pts != AV_NOPTS_VALUE)
            packets.push_back(
                {av_rescale_q(pkt->pts, tb, AVRational{1, 1000000}), (pkt->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(pkt.get());
    }
    int64_t first = INT64_MAX;
    for (const Packet& p : packets)
        first = std::min(first, p.ptsUs);
    for (Packet& p : packets)
        p.ptsUs -= first;
    return packets;
}

std::vector<int64_t> Times(const std::vector<Packet>& packets)
{
    std::vector<int64_t> times;
    for (const Packet& p : packets)
        times.push_back(p.ptsUs);
    return times;
}

// A 20 s clip with a key frame every 2 s and reordered pictures (B-frames); made once per run.
std::string TwoSecondGopClip()
{
    static const std::string path =
        MakeClip(RunFolder() + "/lossless-gop2.mp4", 20, "160x120",
                 {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "50", "-keyint_min", "50",
                  "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    return path;
}

} // namespace

TEST(LosslessTrimPlanTest, CutsShrinkOrVanishWithKeyFramesEveryTwoSeconds)
{
    struct Case
    {
        const char* name;
        std::vector<KeepInterval> keep;
        std::vector<KeepInterval> written;
        std::vector<Fate> fates;
    };
    const std::vector<Case> cases{
        // Three cuts of 20 s: the first shrinks, the second vanishes, the third shrinks.
        {"three cuts",
         {{0, 3 * S}, {5 * S, 9 * S}, {9500000, 13500000}, {15500000, 20 * S}},
         {{0, 3 * S}, {4 * S, 13500000}, {14 * S, 20 * S}},
         {Fate::Shrunk, Fate::Vanished, Fate::Shrunk}},
        // Cuts that end on key frames are removed as chosen.
        {"on key frames", {{0, 3 * S}, {6 * S, 20 * S}}, {{0, 3 * S}, {6 * S, 20 * S}}, {Fate::Kept}},
        // 1 s to 3 s: the copy starts at 0 s and ends at 3 s; the cut before it vanishes.
        {"one part", {{1 * S, 3 * S}}, {{0, 3 * S}}, {Fate::Vanished, Fate::Kept}},
        {"only 0.1 s", {{7 * S, 7100000}}, {{6 * S, 7100000}}, {Fate::Shrunk, Fate::Kept}},
        {"to the end",
         {{0, 5 * S}, {7 * S, kEffectUnboundedEnd}},
         {{0, 5 * S}, {6 * S, 20 * S}},
         {Fate::Shrunk}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LosslessTrimPlan plan = PlanLosslessTrim(c.keep, 20 * S, EveryTwoSeconds);
        ASSERT_EQ(plan.written.size(), c.written.size());
        for (size_t i = 0; i < c.written.size(); ++i) {
            EXPECT_EQ(plan.written[i].start, c.written[i].start) << i;
            EXPECT_EQ(plan.written[i].end, c.written[i].end) << i;
        }
        std::vector<Fate> fates;
        for (const LosslessCut& cut : plan.cuts)
            fates.push_back(cut.fate);
        EXPECT_EQ(fates, c.fates);
    }

    // What is removed of each cut.
    const LosslessTrimPlan plan = PlanLosslessTrim(cases[0].keep, 20 * S, EveryTwoSeconds);
    ASSERT_EQ(plan.cuts.size(), 3u);
    EXPECT_EQ(plan.cuts[0].chosenStart, 3 * S);
    EXPECT_EQ(plan.cuts[0].chosenEnd, 5 * S);
    EXPECT_EQ(plan.cuts[0].writtenEnd, 4 * S);
    EXPECT_EQ(plan.cuts[1].writtenStart, plan.cuts[1].writtenEnd);
    EXPECT_EQ(plan.cuts[2].writtenStart, 13500000);
    EXPECT_EQ(plan.cuts[2].writtenEnd, 14 * S);
}

// The plan read from a file with key frames every 2 s is the one a copy of the chosen parts
// writes: each part from its key frame, and nothing of the empty rest that a cut to the end
// leaves after it.
TEST_F(TranscodeTest, LosslessTrimWritesThePlannedParts)
{
    const std::string clip = TwoSecondGopClip();
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg program";
    const std::vector<Packet> source = VideoPackets(clip);
    ASSERT_EQ(source.size(), 500u);
    struct Case
    {
        const char* name;
        std::vector<KeepInterval> keep; // as a cut leaves them
        std::vector<KeepInterval> written;
    };
    const std::vector<Case> cases{
        {"three cuts",
         {{0, 3 * S}, {5 * S, 9 * S}, {9500000, 13500000}, {15500000, 20 * S}},
         {{0, 3 * S}, {4 * S, 13500000}, {14 * S, 20 * S}}},
        {"cut to the end", {{0, 3 * S}, {20 * S, kEffectUnboundedEnd}}, {{0, 3 * S}}},
        {"cut from the start", {{5 * S, kEffectUnboundedEnd}}, {{4 * S, 20 * S}}},
        {"cuts at both ends", {{5 * S, 15 * S}, {20 * S, kEffectUnboundedEnd}}, {{4 * S, 15 * S}}},
        {"only 0.1 s", {{7 * S, 7100000}, {20 * S, kEffectUnboundedEnd}}, {{6 * S, 7100000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LosslessTrimPlan plan = PlanLosslessTrim(clip, ExpectedInput::Unchecked(), c.keep);
        ASSERT_EQ(plan.written.size(), c.written.size());
        int64_t planned = 0;
        long keys = 0; // the source's key frames in the planned parts
        for (size_t i = 0; i < c.written.size(); ++i) {
            EXPECT_EQ(plan.written[i].start, c.written[i].start) << i;
            EXPECT_EQ(plan.written[i].end, c.written[i].end) << i;
            planned += plan.written[i].end - plan.written[i].start;
            const KeepInterval part = plan.written[i];
            keys += std::count_if(source.begin(), source.end(), [part](const Packet& p) {
                return p.key && p.ptsUs >= part.start && p.ptsUs < part.end;
            });
        }

        const TranscodeResult r = TranscodeJob(LosslessTrimSetup(clip, ExpectedInput::Unchecked(), c.keep,
                                                                 Out(QString("%1.mp4").arg(c.name))))
                                      .Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorText;
        const std::vector<Packet> packets = VideoPackets(r.outputPath);
        // Each part within the few reordered pictures past its end of its planned length.
        EXPECT_NEAR(double(packets.size()), double(planned) / 40000.0, 4.0 * double(c.written.size()));
        EXPECT_EQ(std::count_if(packets.begin(), packets.end(), [](const Packet& p) { return p.key; }), keys);
        const FileFacts facts = Inspect(r.outputPath);
        ASSERT_NE(facts.First(AVMEDIA_TYPE_AUDIO), nullptr);
        EXPECT_NEAR(facts.First(AVMEDIA_TYPE_AUDIO)->durationSeconds,
                    facts.First(AVMEDIA_TYPE_VIDEO)->durationSeconds, 0.1);
    }
    // The three cuts: 3 + 9.5 + 6 s, the second cut gone.
    const LosslessTrimPlan plan = PlanLosslessTrim(clip, ExpectedInput::Unchecked(), cases[0].keep);
    ASSERT_EQ(plan.cuts.size(), 3u);
    EXPECT_EQ(plan.cuts[1].fate, Fate::Vanished);
}

// A copied part ends at the last packet, in decoding order, of a picture before its end: the
// pictures after the end that a reordered picture before it refers to stay, the rest of the
// group goes. The ffmpeg tool's stream copy to the same end holds the same pictures before it.
TEST_F(TranscodeTest, LosslessTrimEndsAtTheLastPacketBeforeTheEnd)
{
    const std::string clip = TwoSecondGopClip();
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg program";
    const std::vector<Packet> source = VideoPackets(clip);
    ASSERT_GT(source.size(), 100u);
    for (const int64_t end : {1300000LL, 2500000LL, 3960000LL}) {
        SCOPED_TRACE(end);
        const TranscodeResult r = TranscodeJob(LosslessTrimSetup(clip, ExpectedInput::Unchecked(), {{0, end}},
                                                                 Out(QString("end%1.mp4").arg(end))))
                                      .Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorText;
        // From our own listing of the source: up to the last packet of a picture before the end.
        size_t last = 0;
        for (size_t i = 0; i < source.size(); ++i)
            if (source[i].ptsUs < end)
                last = i;
        const std::vector<Packet> expected(source.begin(), source.begin() + long(last) + 1);
        const std::vector<Packet> written = VideoPackets(r.outputPath);
        EXPECT_EQ(Times(written), Times(expected));
        // Nothing of the next group: at most the reordered pictures' references pass the end.
        EXPECT_EQ(std::count_if(written.begin(), written.end(), [](const Packet& p) { return p.key; }),
                  std::count_if(source.begin(), source.end(),
                                [end](const Packet& p) { return p.key && p.ptsUs < end; }));

        const QString peer = QString::fromStdString(Out(QString("peer%1.mp4").arg(end)));
        ASSERT_TRUE(RunFfmpeg({"-i", QString::fromStdString(clip), "-t",
                               QString::number(double(end) / 1e6, 'f', 3), "-c", "copy", "-an", peer}));
        std::set<int64_t> ours, theirs;
        for (const Packet& p : written)
            if (p.ptsUs < end)
                ours.insert(p.ptsUs);
        for (const Packet& p : VideoPackets(peer.toStdString()))
            if (p.ptsUs < end)
                theirs.insert(p.ptsUs);
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(ours.size(), size_t((end + 39999) / 40000));
    }
}

// Many short kept parts, re-encoded: the sound keeps to the pictures (each part takes its own
// samples only, not whole frames of sound across its ends).
TEST_F(TranscodeTest, ManyShortPartsKeepTheSoundWithThePictures)
{
    const std::string clip = LongClip();
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg program";
    ConversionSetup setup = SetupFor(clip, Out("parts.mp4"));
    std::vector<KeepInterval> keep;
    for (int i = 0; i < 30; ++i)
        keep.push_back({i * 300000 + 110000, i * 300000 + 210000}); // 0.1 s, across frame edges
    setup.inputs.front().keep = keep;
    const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
    ASSERT_TRUE(r.Succeeded()) << r.errorText;
    const FileFacts facts = Inspect(r.outputPath);
    const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
    const StreamFacts* a = facts.First(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(v && a);
    EXPECT_NEAR(a->durationSeconds, 3.0, 0.1);
    EXPECT_NEAR(v->durationSeconds, 3.0, 0.1);
}
