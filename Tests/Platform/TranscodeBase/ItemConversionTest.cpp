// Items converted through the batch path (analysis, the item's job, the engine) from small
// sources the ffmpeg command line makes, and their outputs read back with ffprobe: DVD folders,
// still pictures, colour description and bit depth, stored rotations, DVD frame shapes.

#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/MediaAnalyzer.h"

#include "ConsumerFacade/PresetStorage.h"
#include "MediaEngine/TranscodeJob.h"
#include "Tests/Support/TestSupport.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/EffectSettingsChain.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace Velmora;

namespace {

Conf::PresetPtr CataloguePreset(const std::string& id)
{
    static ClientAPI::PresetStoragePtr storage = [] {
        auto s = ClientAPI::PresetStorage::Create();
        s->LoadPresets(ioPath(Test::ResourcePath("Presets/StandardPresets.json").toStdString()), ioPath());
        return s;
    }();
    return storage->GetPreset(id);
}

bool Ffmpeg(const QStringList& args)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        return false;
    QProcess p;
    p.start(ffmpeg, QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + args);
    return p.waitForFinished(Velmora::Test::kGenerousMs) && p.exitStatus() == QProcess::NormalExit
        && p.exitCode() == 0;
}

// ffprobe's "key=value" lines for `entries` ("stream=width,height", "format=duration") of the
// streams `select` picks (none: the format's).
std::map<std::string, std::string> Ffprobe(const std::string& path, const QString& entries,
                                           const QString& select = "v:0", const QStringList& extra = {})
{
    std::map<std::string, std::string> values;
    QProcess p;
    QStringList args = QStringList{"-v", "error", "-show_entries", entries, "-of", "default=nw=1"} + extra;
    if (!select.isEmpty())
        args << "-select_streams" << select;
    p.start(QStandardPaths::findExecutable("ffprobe"), args << QString::fromStdString(path));
    if (!p.waitForFinished(Velmora::Test::kGenerousMs))
        return values;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values[line.left(eq).toStdString()] = line.mid(eq + 1).trimmed().toStdString();
    }
    return values;
}

// An item analysed as the list analyses it, with `presetId`, converting into `folder`.
DataItemPtr AnalysedItem(const std::string& path, const std::string& presetId, bool lossless,
                         const QString& folder, bool dvd = false)
{
    auto item = std::make_shared<DataItem>(1, path, TrimmedPreset(CataloguePreset(presetId)));
    Media::JobControl control;
    const MediaAnalysis analysis = AnalyzeMedia(path, dvd, control);
    EXPECT_TRUE(analysis.ok) << path;
    item->SetMediaDescription(analysis.media);
    item->SetAnalysedInput(analysis.input);
    item->SetStatus(DIS_READY);
    item->SetLosslessAllowed(lossless);
    item->SetDestinationPath(folder.toStdString() + "/out." + item->GetTrimmedPreset().GetExtension(), false);
    return item;
}

Media::TranscodeResult Convert(const DataItem& item, const ItemJob::Options& options = {})
{
    const ItemJob::Plan plan = ItemJob::BuildItemJob(item, options);
    Media::TranscodeJob job(plan.job);
    return job.Run(nullptr);
}

double Seconds(const std::string& text)
{
    return text.empty() || text == "N/A" ? 0.0 : std::stod(text);
}

} // namespace

TEST(ItemConversionTest, DvdFolderConvertsEveryVobOfTheTitleInOrder)
{
    QTemporaryDir dir;
    const QString title = dir.path() + "/title.vob";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                        "sine=duration=2:sample_rate=48000", "-c:v", "mpeg2video", "-b:v", "2M", "-c:a",
                        "mp2", "-f", "dvd", title}));
    // The title cut in two parts at a pack boundary, as a disc stores it.
    QFile whole(title);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const int half = bytes.size() / 2 / 2048 * 2048;
    QDir(dir.path()).mkpath("DISC/VIDEO_TS");
    const QString videoTs = dir.path() + "/DISC/VIDEO_TS";
    for (const auto& [name, data] : {std::pair<QString, QByteArray>{"VIDEO_TS.IFO", "DVDVIDEO-VMG"},
                                     {"VTS_01_0.IFO", "DVDVIDEO-VTS"},
                                     {"VTS_01_1.VOB", bytes.left(half)},
                                     {"VTS_01_2.VOB", bytes.mid(half)}}) {
        QFile f(videoTs + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    for (const char* preset : {"mp4_h264_same", "mkv_h264_same"}) {
        SCOPED_TRACE(preset);
        const DataItemPtr item = AnalysedItem(videoTs.toStdString(), preset, false, dir.path(), true);
        ASSERT_EQ(item->GetMediaDescription().sourceFiles.size(), 2u);
        const Media::TranscodeResult result = Convert(*item);
        ASSERT_TRUE(result.Succeeded()) << result.errorStep << ": " << result.errorText;
        // Both parts: two seconds of pictures and sound, not the first part's one.
        auto facts = Ffprobe(result.outputPath, "format=duration:stream=codec_name", "a:0");
        EXPECT_NEAR(Seconds(facts["duration"]), 2.0, 0.15);
        EXPECT_EQ(facts["codec_name"], "aac");
        QFile::remove(QString::fromStdString(result.outputPath));
    }
}

TEST(ItemConversionTest, StillPictureMakesAOneFrameGif)
{
    QTemporaryDir dir;
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64", "-frames:v", "1",
                        dir.path() + "/still.png", "-frames:v", "1", dir.path() + "/still.jpg"}));
    for (const char* name : {"still.png", "still.jpg"}) {
        SCOPED_TRACE(name);
        const QString still = dir.path() + "/" + name;
        // The list shows the photo's thumbnail.
        Media::JobControl control;
        const MediaAnalysis analysis = AnalyzeMedia(still.toStdString(), false, control);
        ASSERT_TRUE(analysis.ok);
        EXPECT_EQ(analysis.preview.Size(), QSize(96, 64));
        for (const char* preset : {"gif_480", "gif_320"}) {
            SCOPED_TRACE(preset);
            const DataItemPtr item = AnalysedItem(still.toStdString(), preset, false, dir.path());
            const Media::TranscodeResult result = Convert(*item);
            ASSERT_TRUE(result.Succeeded()) << result.errorStep << ": " << result.errorText;
            auto facts = Ffprobe(result.outputPath, "stream=codec_name,width,height,nb_read_frames", "v:0",
                                 {"-count_frames"});
            EXPECT_EQ(facts["codec_name"], "gif");
            EXPECT_EQ(facts["width"], "96");
            EXPECT_EQ(facts["height"], "64");
            EXPECT_EQ(facts["nb_read_frames"], "1");
            QFile::remove(QString::fromStdString(result.outputPath));
        }
    }
}

TEST(ItemConversionTest, ColourDescriptionAndBitDepthCarryOver)
{
    QTemporaryDir dir;
    const QString sdr = dir.path() + "/bt709.mp4";
    const QString hdr = dir.path() + "/hdr10.mkv";
    // Both sources from one ffmpeg run.
    ASSERT_TRUE(Ffmpeg({"-f",
                        "lavfi",
                        "-i",
                        "testsrc2=size=128x72:rate=25:duration=0.2",
                        "-c:v",
                        "libx264",
                        "-preset",
                        "ultrafast",
                        "-pix_fmt",
                        "yuv420p",
                        "-color_primaries",
                        "bt709",
                        "-color_trc",
                        "bt709",
                        "-colorspace",
                        "bt709",
                        "-color_range",
                        "tv",
                        sdr,
                        "-c:v",
                        "libx265",
                        "-preset",
                        "ultrafast",
                        "-x265-params",
                        "log-level=error",
                        "-pix_fmt",
                        "yuv420p10le",
                        "-color_primaries",
                        "bt2020",
                        "-color_trc",
                        "smpte2084",
                        "-colorspace",
                        "bt2020nc",
                        "-color_range",
                        "tv",
                        hdr}));
    struct Case
    {
        QString source;
        const char* preset;
        const char* pixFmt;
        const char* primaries;
        const char* transfer;
        const char* matrix;
        const char* profile; // empty: not checked
    };
    const Case cases[] = {
        {sdr, "mp4_h264_same", "yuv420p", "bt709", "bt709", "bt709", ""},
        {sdr, "mkv_h264_same", "yuv420p", "bt709", "bt709", "bt709", ""},
        {sdr, "hevc_mp4_same", "yuv420p", "bt709", "bt709", "bt709", "Main"},
        // HEVC and VP9 keep ten bits and the HDR description.
        {hdr, "hevc_mp4_same", "yuv420p10le", "bt2020", "smpte2084", "bt2020nc", "Main 10"},
        {hdr, "hevc_mkv_1080p", "yuv420p10le", "bt2020", "smpte2084", "bt2020nc", "Main 10"},
        {hdr, "mkv_vp9_1080p", "yuv420p10le", "bt2020", "smpte2084", "bt2020nc", "Profile 2"},
        // H.264 presets write 8 bits: the pictures are mapped to BT.709, not left with HDR tags.
        {hdr, "mp4_h264_same", "yuv420p", "bt709", "bt709", "bt709", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString() + " to " + c.preset);
        const DataItemPtr item = AnalysedItem(c.source.toStdString(), c.preset, false, dir.path());
        const Media::TranscodeResult result = Convert(*item);
        ASSERT_TRUE(result.Succeeded()) << result.errorStep << ": " << result.errorText;
        auto facts = Ffprobe(result.outputPath,
                             "stream=pix_fmt,profile,color_range,color_primaries,color_transfer,color_space");
        EXPECT_EQ(facts["pix_fmt"], c.pixFmt);
        EXPECT_EQ(facts["color_primaries"], c.primaries);
        EXPECT_EQ(facts["color_transfer"], c.transfer);
        EXPECT_EQ(facts["color_space"], c.matrix);
        EXPECT_EQ(facts["color_range"], "tv");
        if (*c.profile)
            EXPECT_EQ(facts["profile"], c.profile);
        QFile::remove(QString::fromStdString(result.outputPath));
    }
}

namespace {

// Where the red mark of a picture is: "top-left", "top-right", "bottom-left", "bottom-right".
std::string RedCorner(const QImage& image)
{
    if (image.isNull())
        return {};
    const int w = image.width(), h = image.height();
    const char* vertical[2] = {"top", "bottom"};
    const char* horizontal[2] = {"left", "right"};
    for (int v = 0; v < 2; ++v)
        for (int u = 0; u < 2; ++u) {
            const QColor c = image.pixelColor(u ? w - 3 : 2, v ? h - 3 : 2);
            if (c.red() > 180 && c.blue() < 80)
                return std::string(vertical[v]) + "-" + horizontal[u];
        }
    return {};
}

// The first picture of `path` as a player shows it (the ffmpeg command line turns it).
QImage ShownPicture(const std::string& path, const QString& png)
{
    if (!Ffmpeg({"-i", QString::fromStdString(path), "-frames:v", "1", png}))
        return {};
    QImage image(png);
    QFile::remove(png);
    return image;
}

} // namespace

TEST(ItemConversionTest, TurningAPhoneClipAddsToItsStoredRotation)
{
    QTemporaryDir dir;
    const QString plain = dir.path() + "/plain.mp4";
    const QString phone = dir.path() + "/phone.mp4";
    // Stored 64x48 with a red mark top-left, shown a quarter turn away from that.
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i",
                        "color=c=blue:s=64x48:r=25:d=0.4,drawbox=x=0:y=0:w=16:h=12:color=red:t=fill", "-c:v",
                        "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", plain}));
    ASSERT_TRUE(Ffmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", phone}));
    const std::string shown = RedCorner(ShownPicture(phone.toStdString(), dir.path() + "/shown.png"));
    ASSERT_TRUE(shown == "top-right" || shown == "bottom-left") << shown;
    // The list's thumbnail stands up as the clip is shown.
    Media::JobControl control;
    const MediaAnalysis analysis = AnalyzeMedia(phone.toStdString(), false, control);
    ASSERT_TRUE(analysis.ok);
    EXPECT_EQ(analysis.preview.Size(), QSize(48, 64));
    EXPECT_EQ(RedCorner(analysis.preview.ToImage()), shown);

    // The user turns it once more clockwise: the shown picture turns a quarter clockwise.
    const std::map<std::string, std::string> clockwise{{"top-left", "top-right"},
                                                       {"top-right", "bottom-right"},
                                                       {"bottom-right", "bottom-left"},
                                                       {"bottom-left", "top-left"}};
    for (const bool lossless : {true, false}) {
        SCOPED_TRACE(lossless ? "lossless rotate" : "conversion");
        const DataItemPtr item = AnalysedItem(phone.toStdString(), "mp4_h264_same", lossless, dir.path());
        Proc::EffectSettingsChain chain;
        chain.Set(std::make_shared<Proc::SettingsEffectTranspose>(1));
        ItemJob::Options options;
        if (lossless) {
            TrimmedPreset preset = item->GetTrimmedPreset();
            preset.SetRotation(90);
            item->SetTrimmedPreset(preset);
            options.jobType = Converter::SIJT_LOSSLESS_ROTATE;
        } else {
            options.videoChain = &chain;
        }
        const ItemJob::Plan plan = ItemJob::BuildItemJob(*item, options);
        EXPECT_EQ(plan.videoCopied, lossless);
        Media::TranscodeJob job(plan.job);
        const Media::TranscodeResult result = job.Run(nullptr);
        ASSERT_TRUE(result.Succeeded()) << result.errorStep << ": " << result.errorText;
        EXPECT_EQ(RedCorner(ShownPicture(result.outputPath, dir.path() + "/out.png")), clockwise.at(shown));
        QFile::remove(QString::fromStdString(result.outputPath));
    }
}

TEST(ItemConversionTest, WebmPresetsKeepTheShapeOfAnamorphicSources)
{
    // Both shown 16:9: DVD-sized NTSC pixels, and HDV's 1440 wide pixels.
    QTemporaryDir dir;
    struct Source
    {
        const char* size;
        const char* sar;
    };
    for (const Source& source : {Source{"720x480", "32/27"}, Source{"1440x1080", "4/3"}}) {
        const QString path = dir.path() + "/anamorphic-" + source.size + ".mp4";
        ASSERT_TRUE(Ffmpeg(
            {"-f", "lavfi", "-i", QString("testsrc2=size=%1:rate=25:duration=0.4").arg(source.size), "-vf",
             QString("setsar=%1").arg(source.sar), "-c:v", "libx264", "-preset", "ultrafast", path}));
        for (const char* preset : {"webm_vp8_same", "html5_webm_vp9", "web_webm_vp8_480p"}) {
            SCOPED_TRACE(std::string(source.size) + " to " + preset);
            const DataItemPtr item = AnalysedItem(path.toStdString(), preset, false, dir.path());
            const Media::TranscodeResult result = Convert(*item);
            ASSERT_TRUE(result.Succeeded()) << result.errorStep << ": " << result.errorText;
            const auto facts = Ffprobe(result.outputPath, "stream=width,height,sample_aspect_ratio");
            const QStringList sar = QString::fromStdString(facts.at("sample_aspect_ratio")).split(':');
            ASSERT_EQ(sar.size(), 2) << facts.at("sample_aspect_ratio");
            const double shown = std::stod(facts.at("width")) * sar[0].toDouble()
                / (std::stod(facts.at("height")) * sar[1].toDouble());
            // Matroska keeps a display size in whole pixels.
            EXPECT_NEAR(shown, 16.0 / 9.0, 0.01) << facts.at("width") << "x" << facts.at("height") << " SAR "
                                                 << facts.at("sample_aspect_ratio");
            QFile::remove(QString::fromStdString(result.outputPath));
        }
    }
}

// A source of each shape, made once (one ffmpeg run) for every case of a DVD preset.
struct DvdCase
{
    const char* size;
    const char* preset;
    const char* height;
    const char* dar;
};

void PrintTo(const DvdCase& c, std::ostream* out)
{
    *out << c.size << " to " << c.preset;
}

// A suite whose sources are made once, into a folder of its own that ends with the suite.
template <typename Case>
class SourcesMadeOnce : public ::testing::TestWithParam<Case>
{
protected:
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString Source(const QString& name) { return s_dir->path() + "/" + name + ".mp4"; }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline bool s_made = false;
};

class DvdPresetTest : public SourcesMadeOnce<DvdCase>
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        QStringList inputs, outputs;
        int index = 0;
        for (const char* size : {"320x180", "320x256", "360x240", "470x200", "720x576"}) {
            inputs +=
                QStringList{"-f", "lavfi", "-i", QString("testsrc2=size=%1:rate=25:duration=0.2").arg(size)};
            outputs += QStringList{"-map",      QString("%1:v").arg(index++),
                                   "-c:v",      "libx264",
                                   "-preset",   "ultrafast",
                                   "-pix_fmt",  "yuv420p",
                                   Source(size)};
        }
        s_made = Ffmpeg(inputs + outputs);
    }
    static QString Source(const char* size) { return SourcesMadeOnce::Source(QString("source-") + size); }
};

TEST_P(DvdPresetTest, WritesFourThreeOrSixteenNineFrames)
{
    const DvdCase& c = GetParam();
    ASSERT_TRUE(s_made);
    const DataItemPtr item = AnalysedItem(Source(c.size).toStdString(), c.preset, false, s_dir->path());
    const Media::TranscodeResult result = Convert(*item);
    ASSERT_TRUE(result.Succeeded()) << result.errorStep << ": " << result.errorText;
    auto facts = Ffprobe(result.outputPath, "stream=width,height,display_aspect_ratio");
    EXPECT_EQ(facts["width"], "720");
    EXPECT_EQ(facts["height"], c.height);
    EXPECT_EQ(facts["display_aspect_ratio"], c.dar);
    QFile::remove(QString::fromStdString(result.outputPath));
}

const DvdCase kDvdCases[] = {
    {"320x180", "dvd_pal", "576", "16:9"}, {"320x180", "dvd_ntsc", "480", "16:9"},
    {"320x256", "dvd_pal", "576", "4:3"},  {"360x240", "dvd_ntsc", "480", "4:3"},
    {"470x200", "dvd_pal", "576", "16:9"}, {"720x576", "dvd_pal", "576", "4:3"},
};

INSTANTIATE_TEST_SUITE_P(Shapes, DvdPresetTest, ::testing::ValuesIn(kDvdCases), [](const auto& info) {
    return std::string(info.param.preset) + "_from_" + info.param.size;
});

TEST(ItemConversionTest, VariableRateClipsKeepEveryPicture)
{
    // Pictures 40 ms apart at first, then 120 ms: a Matroska copy states a rate of about 14
    // per second, slower than its fastest pictures.
    QTemporaryDir dir;
    const QString mp4 = dir.path() + "/vfr.mp4";
    const QString mkv = dir.path() + "/vfr.mkv";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=4.8", "-vf",
                        "select='not(mod(n\\,3))+lt(n\\,40)'", "-fps_mode", "vfr", "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", mp4}));
    ASSERT_TRUE(Ffmpeg({"-i", mp4, "-c", "copy", mkv}));
    for (const QString& source : {mp4, mkv}) {
        const std::string frames = Ffprobe(source.toStdString(), "stream=nb_read_frames", "v:0",
                                           {"-count_frames"})["nb_read_frames"];
        ASSERT_EQ(frames, "66");
        for (const char* preset : {"mp4_h264_same", "mkv_h264_same"}) {
            SCOPED_TRACE(source.toStdString() + " to " + preset);
            const DataItemPtr item = AnalysedItem(source.toStdString(), preset, false, dir.path());
            const Media::TranscodeResult result = Convert(*item);
            ASSERT_TRUE(result.Succeeded()) << result.errorStep << ": " << result.errorText;
            auto facts =
                Ffprobe(result.outputPath, "format=duration:stream=nb_read_frames", "v:0", {"-count_frames"});
            EXPECT_EQ(facts["nb_read_frames"], frames);
            // The pictures keep their times: the last one still starts at 4.68 s.
            EXPECT_NEAR(Seconds(facts["duration"]), 4.72, 0.1);
            QFile::remove(QString::fromStdString(result.outputPath));
        }
    }
}

// A cut whose end falls inside a picture, through the presets: the picture starting in the cut
// goes, the pictures after the join follow on without a gap (an AVI would store an empty
// picture in one, a preset's own rate a copy), and the clip's last picture is kept.
TEST(ItemConversionTest, CutInsideAPictureTakesOutOnlyThePicturesStartingInIt)
{
    QTemporaryDir dir;
    const QString source = dir.path() + "/clip.mp4";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=20", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264", "-preset",
                        "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", source}));
    auto pictures = [](const std::string& path) {
        return Ffprobe(path, "stream=nb_frames,nb_read_frames,nb_read_packets", "v:0",
                       {"-count_frames", "-count_packets"});
    };
    for (const char* preset : {"avi_mpeg4_same", "mp4_h264_same"}) {
        SCOPED_TRACE(preset);
        const DataItemPtr item = AnalysedItem(source.toStdString(), preset, false, dir.path());
        const Media::TranscodeResult whole = Convert(*item);
        ASSERT_TRUE(whole.Succeeded()) << whole.errorStep << ": " << whole.errorText;
        auto before = pictures(whole.outputPath);
        QFile::remove(QString::fromStdString(whole.outputPath));

        Proc::SettingsFilterCutController cut(0, AV_TIME_UNBOUNDED_END, AV_TIME_NONE, false);
        cut.AddInterval(2000000, 5500000, AV_TIME_NONE, true);
        ItemEffects::SetCut(*item, cut);
        const Proc::EffectSettingsChain video = item->GetVideoSettingsChain();
        ItemJob::Options options;
        options.videoChain = &video;
        const Media::TranscodeResult result = Convert(*item, options);
        ASSERT_TRUE(result.Succeeded()) << result.errorStep << ": " << result.errorText;
        // Pictures starting at 0.00..1.96 s and at 5.52..19.96 s are decoded and read; the
        // file's header counts the 88 starting at 2.00..5.48 s fewer than without the cut.
        auto facts = pictures(result.outputPath);
        EXPECT_EQ(facts["nb_read_frames"], "412");
        EXPECT_EQ(facts["nb_read_packets"], "412");
        EXPECT_EQ(std::stoi(before["nb_frames"]) - std::stoi(facts["nb_frames"]), 88);
        QFile::remove(QString::fromStdString(result.outputPath));
    }
}

namespace {

uint32_t Crc32(const QByteArray& bytes)
{
    uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

QByteArray Big32(uint32_t v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xff);
    return b;
}

QByteArray Chunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type) + data;
    return Big32(uint32_t(data.size())) + body + Big32(Crc32(body));
}

// A black one-bit PNG of `side` x `side` pixels (a few kilobytes on disk).
QByteArray BlackPng(uint32_t side)
{
    const int rowBytes = int(side + 7) / 8 + 1; // the filter byte, then the bits
    const QByteArray raw(rowBytes * int(side), '\0');
    const QByteArray zlib = qCompress(raw, 9).mid(4); // qCompress puts the size first
    const QByteArray header = Big32(side) + Big32(side) + QByteArray("\x01\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", zlib)
        + Chunk("IEND", QByteArray());
}

} // namespace

TEST(ItemConversionTest, HugePicturesAreRefusedFromTheirHeader)
{
    QTemporaryDir dir;
    // 16000x16000: decoding it for the list took 768 MB and most of a minute.
    const QString huge = dir.path() + "/huge.png";
    QFile png(huge);
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(BlackPng(16000));
    png.close();
    // A JPEG's header says the same.
    const QString hugeJpeg = dir.path() + "/huge.jpg";
    QFile jpg(hugeJpeg);
    ASSERT_TRUE(jpg.open(QIODevice::WriteOnly));
    jpg.write(QByteArray("\xff\xd8\xff\xe0\x00\x04\x00\x00\xff\xc0\x00\x11\x08\x3e\x80\x3e\x80\x03", 18)
              + QByteArray(9, '\x01') + QByteArray("\xff\xd9", 2));
    jpg.close();
    // The verdict comes before the file is opened for reading: a job already stopped, which
    // any read or decode would notice, still gets it.
    Media::JobControl stopped;
    stopped.Stop();
    for (const QString& path : {huge, hugeJpeg}) {
        SCOPED_TRACE(path.toStdString());
        const MediaAnalysis analysis = AnalyzeMedia(path.toStdString(), false, stopped);
        EXPECT_FALSE(analysis.ok);
        EXPECT_EQ(analysis.failStatus, DIS_UNSUPPORTED);
        EXPECT_EQ(analysis.error.GetErrorCode(), Proc::PICTURE_TOO_LARGE);
        EXPECT_EQ(analysis.error.GetErrorDescription(),
                  "picture size 16000x16000 is larger than 120000000 pixels");
    }
    // An ordinary picture still passes, and is read: the stopped job notices.
    QFile small(dir.path() + "/small.png");
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write(BlackPng(64));
    small.close();
    Media::JobControl control;
    const MediaAnalysis analysis = AnalyzeMedia((dir.path() + "/small.png").toStdString(), false, control);
    EXPECT_TRUE(analysis.ok);
    EXPECT_EQ(analysis.preview.Size(), QSize(64, 64));
    const MediaAnalysis smallStopped =
        AnalyzeMedia((dir.path() + "/small.png").toStdString(), false, stopped);
    EXPECT_FALSE(smallStopped.ok);
    EXPECT_NE(smallStopped.error.GetErrorCode(), Proc::UNSUPPORTED_RESOLUTION);
}
// Sizes predicted for catalogue presets against the sizes written, from sources made once (one
// ffmpeg run): each preset converts a 6 s source, its written size within 15% of the middle of
// its prediction, or, where the prediction is a range (quality-based encoders whose rate depends
// on the pictures and sounds), within that range.
struct PredictedCase
{
    const char* source; // "small", "mid" or "tall", or "fixture:<name>"
    const char* preset;
    bool lossless;
    int vbr = -1; // the main stream's quality on the editors' scale (0 best .. 31), -1: the preset's
};

void PrintTo(const PredictedCase& c, std::ostream* out)
{
    *out << c.source << " to " << c.preset << (c.lossless ? ", copied" : "");
    if (c.vbr >= 0)
        *out << ", VBR " << c.vbr;
}

class PredictedSizeTest : public SourcesMadeOnce<PredictedCase>
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // 6 s each: 320x240 H.264 with 96 kb/s AAC, 640x360 at 30 fps with 128 kb/s MP3 audio,
        // and a standing 360x640 picture (shown between black bars on a DVD).
        struct Made
        {
            const char* name;
            const char* picture;
            int sampleRate;
            QStringList video;
            const char* audioCodec;
            const char* audioRate;
        };
        const Made made[] = {
            {"small", "320x240:rate=25", 48000, {"-crf", "18"}, "aac", "96k"},
            {"mid", "640x360:rate=30", 44100, {"-b:v", "3M"}, "mp3", "128k"},
            {"tall", "360x640:rate=30", 48000, {"-crf", "18"}, "aac", "96k"},
        };
        QStringList inputs, outputs;
        for (const Made& m : made) {
            const int picture = int(inputs.size()) / 4;
            inputs +=
                QStringList{"-f", "lavfi",
                            "-i", QString("testsrc2=size=%1:duration=6").arg(m.picture),
                            "-f", "lavfi",
                            "-i", QString("sine=frequency=440:sample_rate=%1:duration=6").arg(m.sampleRate)};
            outputs += QStringList{"-map",    QString("%1:v").arg(picture),
                                   "-map",    QString("%1:a").arg(picture + 1),
                                   "-ac",     "2",
                                   "-c:v",    "libx264",
                                   "-preset", "veryfast"}
                + m.video + QStringList{"-c:a", m.audioCodec, "-b:a", m.audioRate, Source(m.name)};
        }
        s_made = Ffmpeg(inputs + outputs);
    }
};

TEST_P(PredictedSizeTest, IsNearTheOutput)
{
    const PredictedCase& c = GetParam();
    ASSERT_TRUE(s_made);
    const QString source = QString(c.source).startsWith("fixture:")
        ? Velmora::Test::FixturePath(QString(c.source).mid(8))
        : Source(c.source);
    const DataItemPtr item = AnalysedItem(source.toStdString(), c.preset, c.lossless, s_dir->path());
    if (c.vbr >= 0) {
        TrimmedPreset preset = item->GetTrimmedPreset();
        preset.SetScaledVBR(c.vbr);
        item->SetTrimmedPreset(preset);
    }
    const auto predicted = item->PredictSize();
    const Media::TranscodeResult result = Convert(*item);
    ASSERT_TRUE(result.Succeeded()) << result.errorStep << ": " << result.errorText;
    const double real = double(QFileInfo(QString::fromStdString(result.outputPath)).size());
    const double low = double(predicted.first), high = double(predicted.second);
    std::printf("size prediction: %-40s predicted %9.0f .. %9.0f  written %9.0f  (middle %+.0f%%)\n",
                ::testing::PrintToString(c).c_str(), low, high, real, ((low + high) / 2 / real - 1) * 100);
    ASSERT_GT(low, 0);
    if (high > low * 1.25) {
        // A range: the output falls into it, and it says something (not 0 to anything: quality-
        // based sound spans a plain tone's rate to music's, a PNG a drawing's to a photo's).
        EXPECT_LE(high, low * 5);
        EXPECT_GE(real, low);
        EXPECT_LE(real, high);
    } else {
        EXPECT_NEAR((low + high) / 2 / real, 1.0, 0.15)
            << "predicted " << low << ".." << high << ", written " << real;
    }
    QFile::remove(QString::fromStdString(result.outputPath));
}

// The estimate of an item with a cut is that of the part it keeps.
TEST_F(PredictedSizeTest, ACutShortensTheEstimate)
{
    ASSERT_TRUE(s_made);
    const DataItemPtr item = AnalysedItem(Source("mid").toStdString(), "mp4_h264_480p", false, s_dir->path());
    const auto whole = item->PredictSize();
    ItemEffects::SetCut(*item,
                        Proc::SettingsFilterCutController(0, 2000000, AV_TIME_NONE, false)); // 2 s of 6
    const auto cut = item->PredictSize();
    EXPECT_NEAR(double(cut.first) / double(whole.first), 2.0 / 6.0, 0.05);
    const Proc::EffectSettingsChain video = item->GetVideoSettingsChain();
    ItemJob::Options options;
    options.videoChain = &video;
    const Media::TranscodeResult result = Convert(*item, options);
    ASSERT_TRUE(result.Succeeded()) << result.errorStep << ": " << result.errorText;
    const double real = double(QFileInfo(QString::fromStdString(result.outputPath)).size());
    EXPECT_NEAR((double(cut.first) + double(cut.second)) / 2 / real, 1.0, 0.25)
        << "predicted " << cut.first << ".." << cut.second << ", written " << real;
    QFile::remove(QString::fromStdString(result.outputPath));
}

const PredictedCase kPredictedCases[] = {
    // Audio presets.
    {"small", "mp3_320", false},
    {"small", "aac_128", false},
    {"small", "wav_cd", false},
    // Animated GIF.
    {"small", "gif_480", false},
    // "Up to" presets on smaller sources: the bitrate the picture can use, not the target.
    {"small", "mp4_h264_1080p", false},
    {"small", "mp4_h264_720p", false},
    {"small", "avi_mpeg4_480p", false},
    // The video copied, the MP3 audio re-encoded to AAC.
    {"mid", "mp4_h264_same", true},
    // Constant rates and qualities.
    {"small", "3gp_h263_qcif", false},
    {"mid", "mp4_h264_480p", false},
    {"mid", "wmv_480p", false},
    {"mid", "mkv_vp9_1080p", false},
    {"small", "dvd_pal", false},
    {"tall", "dvd_pal", false},
    {"mid", "mkv_h264_same", false},
    {"mid", "hevc_mp4_same", false},
    // "Up to" presets far above the source, a constant rate on a smaller picture.
    {"small", "mkv_vp9_1080p", false},
    {"mid", "mp4_h264_720p", false},
    // Every stream copied.
    {"small", "mp4_h264_same", true},
    // The quality scale's ends.
    {"small", "mp3_128", false, 31},
    {"small", "mp3_128", false, 0},
    {"small", "ogg_vorbis_128", false, 31},
    // Pictures.
    {"small", "jpg_same", false},
    {"small", "png_same", false},
    {"fixture:image.png", "jpg_same", false},
    {"fixture:image.jpg", "png_same", false},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, PredictedSizeTest, ::testing::ValuesIn(kPredictedCases),
                         [](const auto& info) {
                             std::string source = info.param.source;
                             if (source.rfind("fixture:", 0) == 0)
                                 source = source.substr(8, source.find('.') - 8);
                             return std::string(info.param.preset) + "_from_" + source
                                 + (info.param.lossless ? "_copied" : "")
                                 + (info.param.vbr >= 0 ? "_vbr" + std::to_string(info.param.vbr) : "");
                         });
