// Saving a cut without converting, picture by picture: the file holds exactly the parts that the
// plan shown before the save names. Read back with the ffmpeg tools from a clip whose pictures
// show their own number.

#include "Tests/Platform/TranscodeBase/TranscoderTestSupport.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/ItemJob.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Velmora;
using namespace Velmora::TranscoderTests;

namespace LosslessSave {

constexpr int64_t S = 1000000;
constexpr int64_t kFrameUs = 40000; // 25 pictures a second
constexpr int kPictures = 500;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// What the ffmpeg tool `name` writes to its standard output; false when it is missing or fails.
bool RunTool(const char* name, const QStringList& args, QByteArray* out = nullptr)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return false;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, QStringList{"-hide_banner", "-loglevel", "error"} + args);
    if (!p.waitForFinished(Test::kGenerousMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// A 20 s, 25 fps clip with a key frame every 2 s and reordered pictures (H.264 with B-frames,
// AAC sound). Its n-th picture shows n in binary: 16 blocks of 8x24 pixels, white for a set
// bit. Made once per run.
std::string NumberedClip()
{
    static const std::string path = [] {
        const QString file = Test::RunFolder() + "/lossless-numbered.mp4";
        const bool made =
            RunTool("ffmpeg",
                    {"-y",
                     "-f",
                     "lavfi",
                     "-i",
                     "testsrc2=size=64x48:rate=25:duration=20,"
                     "geq=lum='255*mod(floor(N/pow(2,floor(X/8)+8*floor(Y/24))),2)':cb=128:cr=128",
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=frequency=440:sample_rate=48000:duration=20",
                     "-c:v",
                     "libx264",
                     "-preset",
                     "veryfast",
                     "-bf",
                     "3",
                     "-g",
                     "50",
                     "-keyint_min",
                     "50",
                     "-sc_threshold",
                     "0",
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

// The numbers the pictures of `path` show, in the order a player shows them.
std::vector<int> NumbersShown(const std::string& path)
{
    QByteArray raw;
    std::vector<int> numbers;
    if (!RunTool("ffmpeg",
                 {"-i", QString::fromStdString(path), "-map", "0:v:0", "-fps_mode", "passthrough", "-f",
                  "rawvideo", "-pix_fmt", "gray", "-"},
                 &raw))
        return numbers;
    const int size = kWidth * kHeight;
    for (int at = 0; at + size <= raw.size(); at += size) {
        const auto* picture = reinterpret_cast<const unsigned char*>(raw.constData() + at);
        int number = 0;
        for (int bit = 0; bit < 16; ++bit) {
            const int x0 = (bit % 8) * 8 + 2, y0 = (bit / 8) * 24 + 6;
            int sum = 0;
            for (int y = y0; y < y0 + 12; ++y)
                for (int x = x0; x < x0 + 4; ++x)
                    sum += picture[y * kWidth + x];
            if (sum > 128 * 48)
                number |= 1 << bit;
        }
        numbers.push_back(number);
    }
    return numbers;
}

struct SourcePacket
{
    int number = 0; // of the picture it holds
    bool key = false;
};

// The source's video packets in decoding order.
std::vector<SourcePacket> PacketsOf(const std::string& path)
{
    QByteArray text;
    std::vector<SourcePacket> packets;
    if (!RunTool("ffprobe",
                 {"-select_streams", "v:0", "-show_entries", "packet=pts_time,flags", "-of", "csv=p=0",
                  QString::fromStdString(path)},
                 &text))
        return packets;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() >= 2)
            packets.push_back(
                {int(std::lround(fields[0].toDouble() * 1e6 / double(kFrameUs))), fields[1].contains('K')});
    }
    return packets;
}

// What a player shows of a stream copy of `parts` (each starting at a key frame): the pictures
// whose start lies in each part, then those after its end that a copy still holds because a
// reordered picture before the end refers to them (the copy ends at the last packet, in
// decoding order, of a picture before the end).
std::vector<int> ShownOfCopy(const std::vector<SourcePacket>& source,
                             const std::vector<Media::KeepInterval>& parts)
{
    std::vector<int> shown;
    for (const Media::KeepInterval& part : parts) {
        const int first = int((part.start + kFrameUs - 1) / kFrameUs);
        const int end = int(std::min<int64_t>(kPictures, (part.end + kFrameUs - 1) / kFrameUs));
        for (int n = first; n < end; ++n)
            shown.push_back(n);
        size_t from = 0;
        while (from < source.size() && !(source[from].key && source[from].number == first))
            ++from;
        size_t last = from;
        for (size_t i = from; i < source.size() && !(i > from && source[i].key && source[i].number >= end);
             ++i)
            if (source[i].number < end)
                last = i;
        std::vector<int> held;
        for (size_t i = from; i <= last && i < source.size(); ++i)
            if (source[i].number >= end)
                held.push_back(source[i].number);
        std::sort(held.begin(), held.end());
        shown.insert(shown.end(), held.begin(), held.end());
    }
    return shown;
}

} // namespace LosslessSave

using namespace LosslessSave;

TEST_F(TranscoderTest, LosslessSaveHoldsThePicturesOfThePlanShown)
{
    const std::string clip = NumberedClip();
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg program";
    const std::vector<SourcePacket> source = PacketsOf(clip);
    ASSERT_EQ(source.size(), size_t(kPictures));
    std::vector<int> all(kPictures);
    for (int n = 0; n < kPictures; ++n)
        all[size_t(n)] = n;
    ASSERT_EQ(NumbersShown(clip), all) << "the clip's numbers cannot be read";

    const int64_t atEnd = -1; // the clip's end as the item knows it, where the End marker stops
    struct Cut
    {
        int64_t start;
        int64_t end;
    };
    struct Case
    {
        const char* name;
        std::vector<Cut> cuts;                 // as the user makes them on the timeline
        std::vector<Media::KeepInterval> plan; // the parts the plan shows
    };
    const std::vector<Case> cases{
        {"end cut", {{3 * S, 20 * S}}, {{0, 3 * S}}},
        {"start cut", {{0, 5 * S}}, {{4 * S, 20 * S}}},
        {"both", {{0, 5 * S}, {15 * S, 20 * S}}, {{4 * S, 15 * S}}},
        {"keep only 0.1 s", {{0, 7 * S}, {7100000, 20 * S}}, {{6 * S, 7100000}}},
        {"end marker at the clip's end", {{10 * S, atEnd}}, {{0, 10 * S}}},
        {"cut inside and at the end", {{5 * S, 9 * S}, {13 * S, atEnd}}, {{0, 5 * S}, {8 * S, 13 * S}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataItemPtr item = Add(clip, "mp4_h264_480p");
        ASSERT_EQ(item->GetDuration(), 20 * S);
        Proc::SettingsFilterCutController cut(0, AV_TIME_UNBOUNDED_END, AV_TIME_NONE, false);
        for (const Cut& part : c.cuts)
            cut.AddInterval(part.start, part.end < 0 ? item->GetDuration() : part.end, AV_TIME_NONE, true);
        ItemEffects::SetCut(*item, cut);

        const Media::LosslessTrimPlan plan = ItemJob::PlanLosslessTrim(*item);
        ASSERT_EQ(plan.written.size(), c.plan.size());
        for (size_t i = 0; i < c.plan.size(); ++i) {
            EXPECT_EQ(plan.written[i].start, c.plan[i].start) << i;
            EXPECT_EQ(plan.written[i].end, c.plan[i].end) << i;
        }

        Recorder rec; // outlives the transcoder, whose worker calls it until the end
        Transcoder t;
        ASSERT_TRUE(Converted(t, rec, item, Converter::SIJT_LOSSLESS_TRIM));
        const std::string out = rec.result->paths.front().utf8();
        const std::vector<int> shown = NumbersShown(out);
        EXPECT_EQ(shown, ShownOfCopy(source, plan.written));
        // Nothing of the last group of pictures unless the plan keeps the clip's end.
        if (plan.written.back().end < 20 * S)
            EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](int n) { return n >= 450; }), 0);
        // The sound lasts as long as the pictures do.
        const Media::MediaInfo info = Media::Probe(out, Media::ExpectedInput::Unchecked());
        ASSERT_TRUE(info.MainVideo() && info.MainAudio());
        EXPECT_NEAR(double(info.MainAudio()->durationUs), double(shown.size()) * kFrameUs, 0.1 * S);
    }
}
