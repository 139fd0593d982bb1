// Re-encoded cuts, picture by picture. The rule: a picture is kept when its start lies in a kept
// part ([start, end), times from the input's start). Each part then lasts as long as its kept
// pictures do, so the output's pictures follow one another without a gap, the sound keeps to
// them, and the pictures at the clip's end are all there.

#include "MediaEngine/TranscodeJob.h"
#include "TranscodeTestFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Velmora::Media;
using namespace Velmora::Test;

namespace CutFrames {

constexpr int64_t kSecond = 1000000;
constexpr int64_t kFrameUs = 40000;

// An 8 s, 25 fps clip whose n-th picture shows n in binary: 16 blocks of 8x24 pixels, white
// for a set bit. H.264 with reordered pictures, AAC sound; made once per run.
std::string NumberedClip()
{
    static const std::string path = [] {
        const QString file = RunFolder() + "/cut-numbered.mp4";
        const bool made =
            RunFfmpeg({"-f",
                       "lavfi",
                       "-i",
                       "testsrc2=size=64x48:rate=25:duration=8,"
                       "geq=lum='255*mod(floor(N/pow(2,floor(X/8)+8*floor(Y/24))),2)':cb=128:cr=128",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=440:sample_rate=48000:duration=8",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "veryfast",
                       "-bf",
                       "3",
                       "-g",
                       "25",
                       "-pix_fmt",
                       "yuv420p",
                       "-c:a",
                       "aac",
                       "-shortest",
                       file});
        return made ? file.toStdString() : std::string();
    }();
    return path;
}

// The same with its pictures 20 ms later than its sound: each starts halfway between two
// multiples of 40 ms.
std::string LateNumberedClip()
{
    static const std::string path = [] {
        const QString first = QString::fromStdString(NumberedClip());
        const QString file = RunFolder() + "/cut-numbered-late.mp4";
        const bool made = !first.isEmpty()
            && RunFfmpeg({"-itsoffset", "0.02", "-i", first, "-i", first, "-map", "0:v", "-map", "1:a", "-c",
                          "copy", file});
        return made ? file.toStdString() : std::string();
    }();
    return path;
}

struct Picture
{
    int64_t us = 0; // from the file's start
    int number = -1;
};

// The pictures of `path` as a player decodes them, each with the number it shows.
std::vector<Picture> DecodedPictures(const std::string& path)
{
    std::vector<Picture> pictures;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return pictures;
    InputPtr ctx(raw);
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0)
        return pictures;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return pictures;
    const AVStream* st = ctx->streams[index];
    CodecPtr dec(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec.get(), st->codecpar);
    dec->pkt_timebase = st->time_base;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return pictures;
    const int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    auto take = [&] {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            Picture p;
            p.us = av_rescale_q(frame->best_effort_timestamp, st->time_base, AVRational{1, 1000000}) - start;
            p.number = 0;
            for (int bit = 0; bit < 16; ++bit) {
                const int x0 = (bit % 8) * 8 + 2, y0 = (bit / 8) * 24 + 6;
                int sum = 0;
                for (int y = y0; y < y0 + 12; ++y)
                    for (int x = x0; x < x0 + 4; ++x)
                        sum += frame->data[0][y * frame->linesize[0] + x];
                if (sum > 128 * 48)
                    p.number |= 1 << bit;
            }
            pictures.push_back(p);
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == index && avcodec_send_packet(dec.get(), pkt.get()) >= 0)
            take();
        av_packet_unref(pkt.get());
    }
    avcodec_send_packet(dec.get(), nullptr);
    take();
    return pictures;
}

std::vector<int> Numbers(const std::vector<Picture>& pictures)
{
    std::vector<int> numbers;
    for (const Picture& p : pictures)
        numbers.push_back(p.number);
    return numbers;
}

} // namespace CutFrames

using namespace CutFrames;

TEST_F(TranscodeTest, ReencodedCutKeepsThePicturesStartingInTheKeptParts)
{
    const std::string clips[] = {NumberedClip(), LateNumberedClip()};
    if (clips[0].empty() || clips[1].empty())
        GTEST_SKIP() << "no ffmpeg program";
    std::vector<Picture> sources[2];
    for (int late = 0; late < 2; ++late) {
        sources[late] = DecodedPictures(clips[late]);
        ASSERT_EQ(sources[late].size(), 200u);
        for (size_t i = 0; i < sources[late].size(); ++i)
            ASSERT_EQ(sources[late][i].number, int(i)) << "the source's numbers cannot be read";
        EXPECT_EQ(sources[late][0].us, late ? 20000 : 0);
    }

    struct Case
    {
        const char* name;
        std::vector<KeepInterval> keep;
        size_t pictures; // by the rule, from the source's picture times
        const char* container = "mp4";
        const char* encoder = "libx264";
        int rate = 0;      // a rate of the output's own (a rate filter in the chain)
        bool late = false; // the clip whose pictures start at 0.02 + 0.04 n s
    };
    const Case cases[] = {
        // Cut 2.0-5.6 s: both edges on picture starts.
        {"on-edges", {{0, 2 * kSecond}, {5600000, kEffectUnboundedEnd}}, 50 + 60},
        // Cut 2.0-5.5 s: the picture 5.48-5.52 starts in the cut and goes.
        {"mid-picture", {{0, 2 * kSecond}, {5500000, kEffectUnboundedEnd}}, 50 + 62},
        // Cut 2.01-5.5 s: the picture 2.00-2.04 starts before the cut and stays.
        {"both-mid-picture", {{0, 2010000}, {5500000, kEffectUnboundedEnd}}, 51 + 62},
        // Cut 5.00-5.02 s, shorter than a picture: the picture starting at 5.00 goes.
        {"sub-picture", {{0, 5 * kSecond}, {5020000, kEffectUnboundedEnd}}, 199},
        // Cut 5.01-5.03 s: no picture starts in it, none goes.
        {"sub-picture-between", {{0, 5010000}, {5030000, kEffectUnboundedEnd}}, 200},
        // Cut 6.5 s to the end, and a part kept from mid-picture to mid-picture.
        {"at-the-end", {{0, 6500000}}, 163},
        {"inner-part", {{1010000, 2030000}}, 25},
        // Several parts.
        {"three-parts", {{0, 1010000}, {2030000, 3000000}, {7950000, kEffectUnboundedEnd}}, 26 + 24 + 1},
        // The same in an AVI file (no timestamps of its own: a gap is an empty picture).
        {"avi", {{0, 2 * kSecond}, {5500000, kEffectUnboundedEnd}}, 50 + 62, "avi", "mpeg4"},
        // An output rate (a rate filter in the chain) fills no gap with a copy.
        {"own-rate", {{0, 2 * kSecond}, {5500000, kEffectUnboundedEnd}}, 50 + 62, "mp4", "libx264", 25},
        // Pictures at 0.02 + 0.04 n s: cut 2.0-5.5 s keeps the one from 5.50 s, cut 5.00-5.02 s
        // takes none, cut 5.01-5.03 s the one from 5.02 s.
        {"late-mid-picture",
         {{0, 2 * kSecond}, {5500000, kEffectUnboundedEnd}},
         50 + 63,
         "mp4",
         "libx264",
         0,
         true},
        {"late-sub-picture",
         {{0, 5 * kSecond}, {5020000, kEffectUnboundedEnd}},
         200,
         "mp4",
         "libx264",
         0,
         true},
        {"late-sub-picture-across",
         {{0, 5010000}, {5030000, kEffectUnboundedEnd}},
         199,
         "mp4",
         "libx264",
         0,
         true},
        {"late-avi", {{0, 2 * kSecond}, {5500000, kEffectUnboundedEnd}}, 50 + 63, "avi", "mpeg4", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> expected;
        for (const Picture& p : sources[c.late])
            for (const KeepInterval& part : c.keep)
                if (p.us >= part.start && p.us < part.end)
                    expected.push_back(p.number);
        ASSERT_EQ(expected.size(), c.pictures);
        const bool avi = std::string(c.container) == "avi";

        ConversionSetup setup = SetupFor(clips[c.late], Out(QString("%1.%2").arg(c.name, c.container)));
        setup.inputs[0].keep = c.keep;
        setup.output.container = c.container;
        setup.video.encoder = c.encoder;
        if (avi)
            setup.audio.encoder = "libmp3lame";
        setup.video.frameRateNum = c.rate;
        const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
        ASSERT_TRUE(r.Succeeded()) << r.errorStep << ": " << r.errorText;

        const std::vector<Picture> output = DecodedPictures(r.outputPath);
        EXPECT_EQ(Numbers(output), expected);
        // One picture after another, none missing at a join.
        // Pictures not one picture's time after the one before. An AVI of MPEG-4 pictures reads
        // its second picture one place late, cut or not (so does the ffmpeg tool's own).
        std::vector<size_t> late;
        for (size_t i = avi ? 2 : 1; i < output.size(); ++i)
            if (std::abs(output[i].us - output[i - 1].us - kFrameUs) > 1000)
                late.push_back(i);
        EXPECT_EQ(late, std::vector<size_t>{});
        const FileFacts facts = Inspect(r.outputPath);
        const StreamFacts* v = facts.First(AVMEDIA_TYPE_VIDEO);
        const StreamFacts* a = facts.First(AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(v && a);
        EXPECT_EQ(v->packets, int(c.pictures));
        // The sound lasts as long as the pictures do.
        EXPECT_NEAR(a->durationSeconds, double(c.pictures * kFrameUs) / 1e6, 0.05);
    }
}
