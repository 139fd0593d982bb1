// Every preset of the standard catalogue converts a short standard clip (H.264 + AAC,
// 320x240, 0.24 s at 25 fps, 48 kHz stereo), and the output holds what the preset says:
// container, codecs, frame size, frame rate, sample rate and channels. The expectations are
// read from the catalogue file itself, not from the program's preset classes.

#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/MediaAnalyzer.h"

#include "ConsumerFacade/PresetStorage.h"
#include "MediaEngine/Probe.h"
#include "MediaEngine/TranscodeJob.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Velmora;

namespace {

// SourceClip repeats these values as literal ffmpeg arguments; change both together, or the
// expectations no longer describe the clip.
constexpr int kSourceWidth = 320;
constexpr int kSourceHeight = 240;
constexpr double kSourceRate = 25.0;
constexpr int kSourceSampleRate = 48000;
constexpr int kSourceChannels = 2;

// Reads the file again on each call. If it cannot be opened or parsed the object is empty, and the
// callers then see a catalogue without presets.
QJsonObject CatalogueFile()
{
    QFile file(Test::ResourcePath("Presets/StandardPresets.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Runs while GoogleTest registers the tests, before any test body, so it must not depend on
// anything a test sets up.
std::vector<std::string> PresetIds()
{
    std::vector<std::string> ids;
    for (const QJsonValue& p : CatalogueFile().value("presets").toArray())
        ids.push_back(p.toObject().value("id").toString().toStdString());
    return ids;
}

// Returns the first entry with this id, or an empty object, which the test checks for before it
// reads any expectation.
QJsonObject PresetEntry(const std::string& id)
{
    for (const QJsonValue& p : CatalogueFile().value("presets").toArray())
        if (p.toObject().value("id").toString().toStdString() == id)
            return p.toObject();
    return {};
}

// The storage is loaded on the first call and shared by all later ones, so the presets are parsed
// once and not again for each parameter.
Conf::PresetPtr CataloguePreset(const std::string& id)
{
    static ClientAPI::PresetStoragePtr storage = [] {
        auto s = ClientAPI::PresetStorage::Create();
        s->LoadPresets(ioPath(Test::ResourcePath("Presets/StandardPresets.json").toStdString()), ioPath());
        return s;
    }();
    return storage->GetPreset(id);
}

// The standard clip, made once per test process with the ffmpeg command line.
std::string SourceClip()
{
    // A failure is remembered as well: the empty path stays for the rest of the process, and each
    // test stops at its own check instead of starting ffmpeg again. The clip has 6 pictures, 0.24
    // s at 25 per second.
    static const std::string path = [] {
        const QString out = Test::RunFolder() + "/catalogue-source.mp4";
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        if (ffmpeg.isEmpty())
            return std::string();
        QProcess p;
        p.start(ffmpeg,
                {"-hide_banner",
                 "-loglevel",
                 "error",
                 "-nostdin",
                 "-y",
                 "-f",
                 "lavfi",
                 "-i",
                 "testsrc2=size=320x240:rate=25:duration=0.24",
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=frequency=440:sample_rate=48000:duration=0.24",
                 "-ac",
                 "2",
                 "-c:v",
                 "libx264",
                 "-preset",
                 "ultrafast",
                 "-pix_fmt",
                 "yuv420p",
                 "-c:a",
                 "aac",
                 "-b:a",
                 "96k",
                 "-shortest",
                 out});
        // A timeout or a failed start makes the wait return false; the exit code means something
        // only once the process has finished, so it is tested second.
        if (!p.waitForFinished(Velmora::Test::kGenerousMs) || p.exitCode() != 0)
            return std::string();
        return out.toStdString();
    }();
    return path;
}

// The demuxer names that may read each catalogue format back.
const std::map<std::string, std::set<std::string>>& Demuxers()
{
    // FFmpeg reports one demuxer for this whole family, and its name is the complete
    // comma-separated string, so it must not be split.
    static const std::string mov = "mov,mp4,m4a,3gp,3g2,mj2";
    // Picture formats list two names because a still file may be opened by the general image
    // demuxer or by the one for its own type. A new catalogue format needs a row here.
    static const std::map<std::string, std::set<std::string>> table{
        {"mp4", {mov}},
        {"m4v", {mov}},
        {"mov", {mov}},
        {"3gp", {mov}},
        {"3g2", {mov}},
        {"m4a", {mov}},
        {"f4a", {mov}},
        {"mkv", {"matroska,webm"}},
        {"mka", {"matroska,webm"}},
        {"webm", {"matroska,webm"}},
        {"avi", {"avi"}},
        {"wmv", {"asf"}},
        {"wma", {"asf"}},
        {"flv", {"flv"}},
        {"swf", {"swf"}},
        {"m2ts", {"mpegts"}},
        {"ts", {"mpegts"}},
        {"mpg", {"mpeg"}},
        {"vob", {"mpeg"}},
        {"ogv", {"ogg"}},
        {"ogg", {"ogg"}},
        {"opus", {"ogg"}},
        {"mxf", {"mxf"}},
        {"mp3", {"mp3"}},
        {"aac", {"aac"}},
        {"flac", {"flac"}},
        {"wav", {"wav"}},
        {"aiff", {"aiff"}},
        {"ac3", {"ac3"}},
        {"au", {"au"}},
        {"jpg", {"image2", "jpeg_pipe"}},
        {"png", {"image2", "png_pipe"}},
        {"bmp", {"image2", "bmp_pipe"}},
        {"tiff", {"image2", "tiff_pipe"}},
        {"webp", {"image2", "webp_pipe"}},
        {"gif", {"gif"}},
    };
    return table;
}

// A layout that is missing or not listed counts as "keep the source's", which gives 2 channels.
int ChannelsOf(const QString& layout)
{
    if (layout == "mono")
        return 1;
    if (layout == "stereo")
        return 2;
    if (layout == "5.1")
        return 6;
    return kSourceChannels; // as the source
}

// Transport stream packets: 188 bytes, or 192 (a 4-byte time code before each) for M2TS.
int TransportPacketSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Room for four 192-byte packets, 768 bytes. The buffer starts as zeros, so a shorter file
    // fails the sync check instead of passing on leftover data.
    std::vector<unsigned char> b(192 * 4);
    in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
    // Each transport packet starts with the sync byte 0x47. With step 192 the offsets 4, 196, 388
    // and 580 are tested, with step 188 the offsets 0, 188, 376, 564 and 752; one mismatch rejects
    // the size.
    auto syncEvery = [&b](size_t first, size_t step) {
        for (size_t i = first; i < b.size(); i += step)
            if (b[i] != 0x47)
                return false;
        return true;
    };
    if (syncEvery(4, 192))
        return 192;
    if (syncEvery(0, 188))
        return 188;
    // Matches neither expected size, so a file that is no transport stream fails the comparison in
    // the test.
    return 0;
}

// Adds nothing but the parameter type: each instance receives one preset id.
class CatalogueConversionTest : public ::testing::TestWithParam<std::string>
{};

// Follows a whole conversion: the source is analysed, the result is stored on an item, a plan is
// built from the item, the job runs, and the written file is probed and compared with the JSON
// entry.
TEST_P(CatalogueConversionTest, ConvertsTheStandardClipAsThePresetSays)
{
    const std::string id = GetParam();
    const QJsonObject entry = PresetEntry(id);
    ASSERT_FALSE(entry.isEmpty()) << id;
    const std::string source = SourceClip();
    ASSERT_FALSE(source.empty()) << "the ffmpeg command line could not make the source clip";

    const Conf::PresetPtr preset = CataloguePreset(id);
    ASSERT_TRUE(preset) << id;
    auto item = std::make_shared<DataItem>(1, source, TrimmedPreset(preset));
    Media::JobControl control;
    const MediaAnalysis analysis = AnalyzeMedia(source, false, control);
    ASSERT_TRUE(analysis.ok);
    // The plan below is built from the item, so the analysis has to be stored on it first.
    item->SetMediaDescription(analysis.media);
    item->SetAnalysedInput(analysis.input);
    item->SetStatus(DIS_READY);
    item->SetLosslessAllowed(false);
    // Beyond Full HD a picture costs the encoder seconds: two of them show its size and rate.
    const QJsonObject box = entry.value("video").toObject();
    // Only "smart_fit" produces the full box size. 1920x1080 is not over the limit, while
    // 3840x2160 is; 80000 microseconds are two pictures of 40 ms. An audio preset has an empty
    // box, so its resize text is empty and nothing is trimmed.
    if (box.value("resize").toString() == "smart_fit"
        && box.value("width").toInt() * box.value("height").toInt() > 1920 * 1080)
        item->SetTrim(0, 80000);
    const std::string format = entry.value("format").toString().toStdString();
    // The id in the name keeps outputs apart in the shared run folder. The extension comes from
    // the preset, as it need not equal the format id.
    item->SetDestinationPath(Velmora::Test::RunFolder().toStdString() + "/" + id + "."
                                 + item->GetTrimmedPreset().GetExtension(),
                             false);

    const ItemJob::Plan plan = ItemJob::BuildItemJob(*item, {});
    Media::TranscodeJob job(plan.job);
    const Media::TranscodeResult result = job.Run(nullptr);
    ASSERT_TRUE(result.Succeeded()) << result.errorStep << ": " << result.errorText;

    const std::string out = result.outputPath;
    Media::ProbeOptions options;
    options.requireAudioOrVideo = false;
    const Media::MediaInfo info = Media::Probe(out, Media::ExpectedInput::Unchecked(), nullptr, options);
    // Guards the lookup on the next line, where at() would throw for a format without a row.
    ASSERT_TRUE(Demuxers().count(format)) << format;
    EXPECT_TRUE(Demuxers().at(format).count(info.formatName)) << info.formatName;
    // Both formats are read by the same demuxer, so its name cannot tell them apart; the packet
    // size can.
    if (format == "m2ts" || format == "ts") {
        EXPECT_EQ(TransportPacketSize(out), format == "m2ts" ? 192 : 188);
    }

    const QJsonObject video = entry.value("video").toObject();
    // For these formats the codec and size are compared but not the frame rate.
    const bool picture = format == "jpg" || format == "png" || format == "bmp" || format == "tiff"
        || format == "webp" || format == "gif";
    // A missing "video" key reads as an empty object, and the output must then have no video
    // stream at all.
    if (video.isEmpty()) {
        EXPECT_FALSE(info.MainVideo()) << out;
    } else {
        const Media::StreamInfo* v = info.MainVideo();
        ASSERT_TRUE(v) << out;
        EXPECT_EQ(v->codecName, video.value("codec").toString().toStdString());
        // The source size stands unless "smart_fit" replaces it with the box. "up_to" does not
        // enlarge: 320x240 in a 640x480 box stays 320x240.
        int width = kSourceWidth, height = kSourceHeight;
        const int boxW = video.value("width").toInt(), boxH = video.value("height").toInt();
        const QString resize = video.value("resize").toString();
        if (resize == "smart_fit") {
            width = boxW;
            height = boxH;
        } else if (resize == "up_to" && (kSourceWidth > boxW || kSourceHeight > boxH)) {
            // A box smaller than the source would need a scaled size that is not worked out here,
            // so such a preset fails with a clear message.
            ADD_FAILURE() << "the source is meant to fit every \"up to\" box";
        }
        EXPECT_EQ(v->width, width);
        EXPECT_EQ(v->height, height);
        if (!picture) {
            const double rate =
                video.value("frameRate").toDouble() > 0 ? video.value("frameRate").toDouble() : kSourceRate;
            // Without a frame rate in the entry the source's 25 is expected. The tolerance absorbs
            // rounded fractions, such as 29.97 against 30000/1001.
            EXPECT_NEAR(v->avgFrameRate.ToDouble(), rate, 0.05);
        }
    }

    const QJsonObject audio = entry.value("audio").toObject();
    if (audio.isEmpty()) {
        EXPECT_FALSE(info.MainAudio()) << out;
    } else {
        const Media::StreamInfo* a = info.MainAudio();
        ASSERT_TRUE(a) << out;
        EXPECT_EQ(a->codecName, audio.value("codec").toString().toStdString());
        const int rate = audio.value("sampleRate").toInt();
        // A missing or zero rate means the source's 48000 is kept.
        EXPECT_EQ(a->sampleRate, rate > 0 ? rate : kSourceSampleRate);
        EXPECT_EQ(a->channels, ChannelsOf(audio.value("layout").toString()));
    }
}

// The preset id becomes the test name, so ids must be unique and made only of letters, digits and
// underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(EveryPreset, CatalogueConversionTest, ::testing::ValuesIn(PresetIds()),
                         [](const auto& info) { return info.param; });

} // namespace
