// Items without the model: trimmed presets, clones, subtitles, the low-volume measure, settings.

#include "TranscodeBase/DataItem.h"
#include "MediaEngine/PreviewFrame.h"
#include "MediaEngine/Probe.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/TrimmedPreset.h"
#include "TranscodeBase/WatermarkMixer.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/SettingsFilterCutController.h"

#include "SetupFacets/FormatConstants.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

#include <sys/inotify.h>
#include <unistd.h>

using namespace Velmora;
using Conf::IFormatCodec;

namespace {

// Returns std::string because the item, preset and media functions under test take such paths; the
// Qt calls further down convert back where they need a QString.
std::string Fixture(const char* name)
{
    return Velmora::Test::FixturePath(name).toStdString();
}

// Gives the video and the audio stream the same mode, and fills in both a bitrate and a quality,
// so that the mode alone decides which of the two a TrimmedPreset reports. Without video the audio
// stream becomes the main one. The codec ids stay h264 and aac whatever the format, which is
// enough because nothing is encoded.
Conf::PresetPtr MakePreset(const std::string& format, bool video, const std::string& mode)
{
    auto p = boost::intrusive_ptr<Conf::Preset>(new Conf::Preset());
    p->SetId("test_" + format);
    p->SetFormatId(format);
    p->SetExtension(format);
    if (video) {
        Conf::VideoStreamSettings v;
        v.codecId = "h264";
        v.bitrateMode = mode;
        v.bitrate = 1500000;
        v.quality = 20;
        p->SetVideoSettings(v);
    }
    Conf::AudioStreamSettings a;
    a.codecId = "aac";
    a.bitrateMode = mode;
    a.bitrate = 160000;
    a.quality = 3;
    p->SetAudioSettings(a);
    return p;
}

// The media is described by hand, so the path is never expected to exist. Stream ids run from 0 to
// 3 (video, two audio tracks with equal values, one subtitle track) over 10 seconds; later tests
// rely on these ids and on the empty preset. The status is set last, so each test starts from a
// ready item.
DataItemPtr ItemWithStreams()
{
    auto item = std::make_shared<DataItem>(7, "/media/in/clip.mkv", TrimmedPreset());
    MediaDescription media;
    media.durationUs = 10000000;
    ModelStreamInfo v;
    v.kind = ModelStreamInfo::Video;
    v.streamId = 0;
    v.codecId = "h264";
    v.width = 640;
    v.height = 360;
    v.bitrate = 1000000;
    ModelStreamInfo a1;
    a1.kind = ModelStreamInfo::Audio;
    a1.streamId = 1;
    a1.codecId = "aac";
    a1.bitrate = 128000;
    ModelStreamInfo a2 = a1;
    a2.streamId = 2;
    ModelStreamInfo s;
    s.kind = ModelStreamInfo::Subtitle;
    s.streamId = 3;
    s.codecId = "subrip";
    s.language = "eng";
    media.streams = {v, a1, a2, s};
    item->SetMediaDescription(media);
    item->SetStatus(DIS_READY);
    return item;
}

} // namespace

TEST(TrimmedPresetTest, BitrateModesAndReset)
{
    // The preset under test holds a bitrate and a quality at once, so std::nullopt stands for the
    // number its mode must hide: the first row expects 1500000 and no quality, the second expects
    // quality 20 and no bitrate.
    struct Case
    {
        const char* mode;
        bool video;
        std::optional<int64_t> bitrate, quality;
    };
    const Case cases[] = {
        {IFormatCodec::TAG_BITRATE_MODE_CBR, true, 1500000, std::nullopt},
        {IFormatCodec::TAG_BITRATE_MODE_VBR, true, std::nullopt, 20},
        {IFormatCodec::TAG_BITRATE_MODE_CBR, false, 160000, std::nullopt}, // audio is the main stream
        {IFormatCodec::TAG_BITRATE_MODE_VBR, false, std::nullopt, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.video ? " video" : " audio"));
        TrimmedPreset preset(MakePreset(c.video ? "mp4" : "mp3", c.video, c.mode));
        EXPECT_EQ(preset.GetBitrateMode(), c.mode);
        EXPECT_EQ(preset.GetBitrate(), c.bitrate);
        EXPECT_EQ(preset.GetQuality(), c.quality);
        EXPECT_EQ(preset.IsAudioOnlyPreset(), !c.video);
        EXPECT_FALSE(preset.IsCustomized());

        // The edits go to a copy, which leaves the first object as the reference for the
        // comparisons below. Choosing one mode has to drop the other's number: SetVBR(28) leaves
        // no bitrate, SetCBR(800000) leaves no quality.
        TrimmedPreset copy = preset;
        copy.SetVBR(28);
        EXPECT_EQ(copy.GetBitrateMode(), IFormatCodec::TAG_BITRATE_MODE_VBR);
        EXPECT_EQ(copy.GetQuality(), 28);
        EXPECT_FALSE(copy.GetBitrate());
        EXPECT_TRUE(copy.IsCustomized());
        copy.SetCBR(800000);
        EXPECT_EQ(copy.GetBitrate(), 800000);
        EXPECT_FALSE(copy.GetQuality());
        EXPECT_NE(copy, preset);
        // The copy is in CBR mode by now, whatever it started with. In a VBR row the reset must
        // therefore bring back the mode as well as the quality, or the two objects would still
        // differ.
        copy.ResetBitrateSettings();
        EXPECT_EQ(copy, preset);
    }
}

TEST(TrimmedPresetTest, MainStreamEncoderSettingsAndAllowedBitrates)
{
    // No bitrate mode is given here, so the stream settings' default applies. Under it the encoder
    // settings hold no quality key at all; the key appears once SetVBR(12) has been called.
    auto p = boost::intrusive_ptr<Conf::Preset>(new Conf::Preset());
    p->SetFormatId("mp4");
    Conf::VideoStreamSettings v;
    v.codecId = "h264";
    v.bitrate = 1500000;
    v.allowedBitrates = {500000, 1500000, 4000000};
    p->SetVideoSettings(v);
    TrimmedPreset preset{Conf::PresetPtr(p)};
    EXPECT_EQ(preset.GetMainStreamEncoderSettings().GetChildString(IFormatCodec::TAG_CODEC_ID), "h264");
    EXPECT_FALSE(preset.GetMainStreamEncoderSettings().ChildExists(IFormatCodec::TAG_QUALITY));
    preset.SetVBR(12);
    // The second argument is what an absent key yields; -1 can't be mistaken for the expected 12.
    EXPECT_EQ(preset.GetMainStreamEncoderSettings().GetChildT<long long>(IFormatCodec::TAG_QUALITY, -1), 12);

    const Conf::StreamDataHelperPtr helper = preset.GetMainStreamDataHelper();
    const auto& constraints = helper->GetPropertyConstraints();
    ASSERT_EQ(constraints.count(IFormatCodec::TAG_BITRATE), 1u);
    // A constraint hands out its content by being visited: Accept passes the allowed values to the
    // consumer, which keeps them for the comparison with the list given to the video stream.
    auto consumer = Conf::FakeConstraintConsumer::Create();
    constraints.at(IFormatCodec::TAG_BITRATE)->Accept(*consumer);
    EXPECT_EQ(consumer->GetValues(), v.allowedBitrates);
    // A default preset still returns a usable helper, just one without constraints, so the call
    // can be chained without a null check.
    EXPECT_TRUE(TrimmedPreset().GetMainStreamDataHelper()->GetPropertyConstraints().empty());

    // A stream without rate control (FLAC, PCM) has no bitrate mode to edit.
    auto flac = boost::intrusive_ptr<Conf::Preset>(new Conf::Preset());
    flac->SetFormatId("flac");
    Conf::AudioStreamSettings a;
    a.codecId = "flac";
    flac->SetAudioSettings(a);
    EXPECT_FALSE(TrimmedPreset(Conf::PresetPtr(flac)).HasBitrateMode());
    EXPECT_EQ(TrimmedPreset(Conf::PresetPtr(flac))
                  .GetMainStreamEncoderSettings()
                  .GetChildString(IFormatCodec::TAG_CODEC_ID),
              "flac");
}

TEST(TrimmedPresetTest, ImageQualityRotationAndGeneralDefault)
{
    // A TrimmedPreset without a preset behind it still answers with an extension and a bitrate
    // mode. ItemWithStreams depends on that: its item carries such a preset and is asked for
    // bitrate predictions.
    TrimmedPreset general;
    EXPECT_FALSE(general.HasPreset());
    EXPECT_EQ(general.GetExtension(), "mp4");
    EXPECT_FALSE(general.GetBitrateMode().empty());

    // The preset was built with CBR in its stream settings, yet the image format takes precedence
    // and the mode comes back empty. Image quality is a separate value, 80 until one is set.
    TrimmedPreset png(MakePreset("png", true, IFormatCodec::TAG_BITRATE_MODE_CBR));
    EXPECT_TRUE(png.IsImagePreset());
    EXPECT_TRUE(png.GetBitrateMode().empty());
    EXPECT_EQ(png.GetImageQuality(), 80);
    png.SetVideoValue(Converter::PRESET_KEY_IMAGE_QUALITY, 55);
    EXPECT_EQ(png.GetImageQuality(), 55);
    png.ResetBitrateSettings(); // the image quality stays
    EXPECT_EQ(png.GetImageQuality(), 55);

    // Angles are brought into the range from 0 up to but not including 360: -90 becomes 270, and a
    // full turn of 360 becomes 0.
    TrimmedPreset rotated = general;
    rotated.SetRotation(-90);
    EXPECT_EQ(rotated.GetRotation(), 270);
    TrimmedPreset other(MakePreset("mkv", true, IFormatCodec::TAG_BITRATE_MODE_CBR));
    // The rotation travels from one preset to another of a different format, already in its
    // normalised form.
    other.CopyStreamMetadataFrom(rotated);
    EXPECT_EQ(other.GetRotation(), 270);
    rotated.SetRotation(360);
    EXPECT_EQ(rotated.GetRotation(), 0);
}

TEST(DataItemTest, CloneIsIndependent)
{
    const DataItemPtr item = ItemWithStreams();
    // The pixels of this image are uninitialised, which does no harm: the test looks at whether a
    // preview exists and at its format. It goes in as ARGB32 and has to come out as RGBA8888.
    item->SetPreviewFrame(QImage(8, 6, QImage::Format_ARGB32));
    item->SetDestinationPath("/out/clip.mp4", true);
    // The argument decides whether the preview comes along: the clone made here has one, while
    // Clone(false) at the end of the test has none although the item still does.
    const DataItemPtr clone = item->Clone(true);
    EXPECT_EQ(clone->GetUid(), item->GetUid());
    EXPECT_EQ(clone->GetDestinationPath(), "/out/clip.mp4");
    EXPECT_TRUE(clone->IsOutputPathSet());
    EXPECT_EQ(clone->GetPreviewFrame().format(), QImage::Format_RGBA8888);
    EXPECT_EQ(clone->GetAudioStreamsInfo().size(), 2u);

    // Changes three separate parts of the clone: its streams, its status and its subtitles
    // manager. If the clone merely pointed at the item's manager, the item would now report entry
    // 1 as checked instead of 0.
    clone->DisableAllAudioStreams();
    clone->SetStatus(DIS_CONVERTING);
    clone->GetSubtitlesManager()->SetStreamChecked(1);
    EXPECT_EQ(item->GetEnabledAudioStreamsInfo().size(), 2u);
    EXPECT_EQ(item->GetStatus(), DIS_READY);
    EXPECT_EQ(item->GetSubtitlesManager()->GetCurrentIndexChecked(), 0u);
    EXPECT_FALSE(item->Clone(false)->HasPreviewFrame());
}

TEST(DataItemTest, StreamsSubtitlesAndSizePrediction)
{
    const DataItemPtr item = ItemWithStreams();
    EXPECT_TRUE(item->IsStreamEnabled(0));
    EXPECT_FALSE(item->IsStreamEnabled(3)); // subtitles go through the manager
    item->EnableStream(99);                 // unknown stream: ignored
    EXPECT_FALSE(item->IsStreamEnabled(99));

    SubtitlesManager* subs = item->GetSubtitlesManager();
    // A manager without any tracks already counts one entry, so the single embedded track makes
    // two. Entry 1 is that track, and index 5 lies outside the list and is refused.
    ASSERT_EQ(subs->GetCount(), 2u);
    EXPECT_FALSE(subs->SetStreamChecked(5));
    EXPECT_TRUE(subs->SetStreamChecked(1));
    // Carries the checked entry over to the item before the item is asked. The answer is the
    // stream id 3, not the manager's index 1.
    item->UpdateSubtitlesSettings();
    EXPECT_EQ(item->GetSubtitleStreamForConversion(), 3);
    EXPECT_FALSE(subs->CanSelectEncoding());
    EXPECT_NE(subs->GetSoftSubToolTip().find("subrip"), std::string::npos);
    EXPECT_FALSE(subs->AddExternalSubtitles(Fixture("video_tone.mp4")));
    // Adding a file also checks it, so the current index moves from 1 to 2 without a call to
    // SetStreamChecked. After the next update the item names the file and gives -1 for the
    // embedded stream: one source replaces the other.
    ASSERT_TRUE(subs->AddExternalSubtitles(Fixture("subtitles.srt")));
    EXPECT_EQ(subs->GetCurrentIndexChecked(), 2u);
    EXPECT_TRUE(subs->CanSelectEncoding());
    item->UpdateSubtitlesSettings();
    EXPECT_EQ(item->GetSubtitleStreamForConversion(), -1);
    EXPECT_EQ(item->GetExternalSubtitlesPath(), Fixture("subtitles.srt"));

    // CBR 2 Mbit/s video + 2 x 128 kbit/s audio over 10 s: the targets are the upper estimate.
    const auto [lo, hi] = item->PredictBitrates(item->GetTrimmedPreset(), false);
    // That is 2256000 bit/s at the top. The lower estimate has to lie below it but above eight
    // tenths of it, 1804800, so the range stays narrow when the targets are fixed.
    EXPECT_EQ(hi, 2000000u + 2 * 128000u);
    EXPECT_GT(lo, hi * 8 / 10);
    EXPECT_LT(lo, hi);
    const auto videoOnly = item->PredictBitrates(item->GetTrimmedPreset(), true);
    EXPECT_LT(videoOnly.second, hi);
    const auto size = item->PredictSize();
    // Rate times 10 seconds gives bits, divided by 8 gives bytes. The tolerance of one byte allows
    // for rounding to whole numbers.
    EXPECT_NEAR(double(size.first), double(lo) * 10 / 8, 1.0);
    // Trim positions are in microseconds. Keeping the first 5 of 10 seconds halves the predicted
    // size while the bitrates stay as they were.
    item->SetTrim(0, 5000000);
    EXPECT_NEAR(double(item->PredictSize().first), double(lo) * 5 / 8, 1.0);
    // With both audio tracks off, a prediction for all streams must equal the video-only one at
    // both ends of the range. This shows that disabled tracks add nothing.
    item->DisableAllAudioStreams();
    EXPECT_EQ(item->PredictBitrates(item->GetTrimmedPreset(), false), videoOnly);
}

// A finished item whose output settings change is ready again: its output no longer matches.
// Settings given again unchanged leave it finished.
TEST(DataItemTest, AnEditOfAFinishedItemMakesItReadyAgain)
{
    // The flag says whether the edit really alters the output. If so, a finished item must go back
    // to ready with its progress at 0; otherwise both values stay.
    struct Case
    {
        const char* name;
        std::function<void(DataItem&)> edit;
        bool edited;
    };
    // Several changes are paired with a call that repeats the present value. SetTrim(0, 0) is the
    // trim of a fresh item, and stream 1 starts out enabled, so neither may cost the item its
    // finished state.
    const std::vector<Case> cases{
        {"trim", [](DataItem& i) { i.SetTrim(0, 5000000); }, true},
        {"same trim", [](DataItem& i) { i.SetTrim(0, 0); }, false},
        {"audio track off", [](DataItem& i) { i.EnableStream(1, false); }, true},
        {"audio track already on", [](DataItem& i) { i.EnableStream(1, true); }, false},
        {"no audio", [](DataItem& i) { i.DisableAllAudioStreams(); }, true},
        {"effect", [](DataItem& i) { i.SetVideoEffect(Proc::SettingsEffectCrop(0, 0, 32, 24)); }, true},
        {"same chain", [](DataItem& i) { i.SetVideoSettingsChain(i.GetVideoSettingsChain()); }, false},
        {"edited chain",
         [](DataItem& i) {
             // The editor changes the chain in place and returns nothing, so the call alone can't
             // tell whether anything happened. The empty editor two cases below has to leave the
             // item finished, which requires a comparison of the chain's content.
             i.EditAudioSettings([](Proc::EffectSettingsChain& c) {
                 c.Set(std::make_shared<Proc::SettingsFilterAudioVolume>(2.0, false));
             });
         },
         true},
        {"edit that changes nothing",
         [](DataItem& i) { i.EditVideoSettings([](Proc::EffectSettingsChain&) {}); }, false},
        {"subtitle track",
         [](DataItem& i) {
             // Checking an entry happens in the manager; the update then takes the choice into the
             // item. The case covers the two calls as a pair.
             i.GetSubtitlesManager()->SetStreamChecked(1);
             i.UpdateSubtitlesSettings();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DataItemPtr item = ItemWithStreams();
        // A new item per case keeps one edit from influencing the next. Status and progress are
        // set before the edit, with 100 chosen so that a reset to 0 can be seen.
        item->SetStatus(DIS_FINISHED);
        item->SetProgress(100);
        c.edit(*item);
        EXPECT_EQ(item->GetStatus(), c.edited ? DIS_READY : DIS_FINISHED);
        EXPECT_EQ(item->GetProgress(), c.edited ? 0 : 100);
    }
    // Only a finished item changes status: one that failed keeps telling why.
    const DataItemPtr failed = ItemWithStreams();
    failed->SetStatus(DIS_CONVERSION_ERROR);
    failed->SetTrim(0, 5000000);
    EXPECT_EQ(failed->GetStatus(), DIS_CONVERSION_ERROR);
}

// A chosen subtitle file must be text of a modest size; a refused one is not added.
TEST(DataItemTest, SubtitleFilesThatAreNotTextAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    using Check = SubtitlesManager::FileCheck;
    // The fixed seed gives the same noise on each run, so the outcome of the check doesn't vary
    // from run to run.
    std::mt19937 random(46);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise)
        c = char(random());
    // A valid subtitle entry with one accented letter written as two UTF-8 bytes, so a check that
    // accepted plain ASCII alone would fail here.
    const std::string text = "1\n00:00:00,500 --> 00:00:01,000\nHELLO \xC3\xA9\n\n";
    // Starts with the little-endian UTF-16 byte order mark and then follows each byte with a zero.
    // Half of the content is zero bytes, so a check that took a zero byte as the mark of a binary
    // file would refuse it. The braces matter: they build a string of two characters, where
    // parentheses would mean a count and a fill character.
    std::string utf16 = "\xFF\xFE";
    for (char c : text)
        utf16 += std::string{c, '\0'};
    std::string controls = text;
    // Adds five control characters to otherwise good text. The character and "abc" are joined at
    // run time because in one literal the letters would be read as further hex digits of the
    // escape.
    for (int i = 0; i < 5; ++i)
        controls += std::string(1, '\x01') + "abc";
    // The first and the last row hold the same text, so the refusal of clip.mp4 can come from its
    // name alone. The check also has to tell apart an unsupported name and content that isn't
    // text.
    struct Case
    {
        const char* name;
        std::string content;
        Check expected;
    } cases[] = {
        {"plain.srt", text, Check::Usable},     {"wide.srt", utf16, Check::Usable},
        {"noise.srt", noise, Check::NotText},   {"controls.ass", controls, Check::NotText},
        {"clip.mp4", text, Check::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.filePath(c.name).toStdString();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is checked. Binary mode keeps the bytes as they are.
        std::ofstream(path, std::ios::binary) << c.content;
        // Each file meets an empty manager, so the count tells the outcome: 2 when the file was
        // added, 1 when the list stayed as it was.
        SubtitlesManager manager;
        EXPECT_EQ(SubtitlesManager::CheckSubtitleFile(path), c.expected);
        EXPECT_EQ(manager.AddExternalSubtitles(path), c.expected == Check::Usable);
        EXPECT_EQ(manager.GetCount(), c.expected == Check::Usable ? 2u : 1u);
    }
    EXPECT_EQ(SubtitlesManager::CheckSubtitleFile(dir.filePath("missing.srt").toStdString()),
              Check::Unreadable);
    // The name has a subtitle extension and exists, but it is a directory. It must be reported
    // just like a missing file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.srt"));
    EXPECT_EQ(SubtitlesManager::CheckSubtitleFile(dir.filePath("folder.srt").toStdString()),
              Check::Unreadable);
    // 50 MB of text-looking bytes are still no subtitle file.
    const std::string large = dir.filePath("large.srt").toStdString();
    {
        // The enclosing block closes the stream, so the full size is on disk before the check
        // looks at the file.
        std::ofstream out(large, std::ios::binary);
        out << text;
        // Seeking past the end and writing there extends the file without writing the bytes
        // between. The size becomes the limit plus the length of the text, just over what is
        // allowed, and the beginning still looks like a subtitle file.
        out.seekp(std::streamoff(SubtitlesManager::kMaxSubtitleFileBytes));
        out << text;
    }
    EXPECT_EQ(SubtitlesManager::CheckSubtitleFile(large), Check::TooLarge);
}

TEST(DataItemTest, BetterQualityPredictsALargerFileWhicheverWayTheEncoderCounts)
{
    // x264 counts down to better pictures, Theora up: for both, the better one is larger, and
    // the same level of quality predicts the same rate.
    struct Case
    {
        const char* encoder;
        int64_t lower, better;
    };
    // Collects the rate for the better level in the order of the cases, libx264 first and
    // libtheora second, for the comparison after the loop.
    std::vector<uint64_t> middles;
    for (const Case& c : {Case{"libx264", 31, 20}, Case{"libtheora", 4, 8}}) {
        SCOPED_TRACE(c.encoder);
        auto p = boost::intrusive_ptr<Conf::Preset>(new Conf::Preset());
        p->SetId("vbr");
        p->SetFormatId("mkv");
        Conf::VideoStreamSettings v;
        // One side is made a std::string so that the text is compared; two const char pointers
        // would be compared by address.
        v.codecId = c.encoder == std::string("libx264") ? "h264" : "theora";
        v.encoder = c.encoder;
        v.bitrateMode = IFormatCodec::TAG_BITRATE_MODE_VBR;
        v.quality = c.lower;
        p->SetVideoSettings(v);
        TrimmedPreset preset(p);
        const DataItemPtr item = ItemWithStreams();
        // The second argument leaves the audio out, and the same preset object is used before and
        // after SetVBR, so the quality level is the sole difference between the two rates.
        const uint64_t lower = item->PredictBitrates(preset, true).first;
        preset.SetVBR(c.better);
        const uint64_t better = item->PredictBitrates(preset, true).first;
        EXPECT_GT(better, lower);
        middles.push_back(better);
    }
    EXPECT_EQ(middles[0], middles[1]); // x264 20 and Theora 8 are both "high"
}

TEST(DataItemTest, LowVolumeMeasure)
{
    const auto quiet = [](const std::string& path) {
        return IsQuietWavFile(*Media::InputFile::OpenUnchecked(path));
    };
    EXPECT_TRUE(quiet(Fixture("audio_quiet.wav")));
    EXPECT_FALSE(quiet(Fixture("audio_stereo.wav")));
    EXPECT_FALSE(quiet(Fixture("audio_mono.mp3"))); // not measured
    EXPECT_FALSE(quiet(Fixture("empty.mp4")));
    QTemporaryDir tmp;
    const std::string bad = tmp.path().toStdString() + "/bad.wav";
    // The RIFF header claims the largest possible size, and the fmt chunk claims 2 bytes, too few
    // for a format description, with none following. The length of 20 has to be given because the
    // literal contains zero bytes; without it the string would end after 17.
    std::ofstream(bad, std::ios::binary) << std::string("RIFF\xff\xff\xff\xffWAVEfmt \x02\x00\x00\x00", 20);
    double peak = 0, rms = 0;
    EXPECT_FALSE(MeasureWavLevels(*Media::InputFile::OpenUnchecked(bad), 1.0, peak, rms));
}

TEST(DataItemTest, EffectSettingsAreCopiesNeverShared)
{
    const DataItemPtr item = ItemWithStreams();
    EXPECT_FALSE(item->HasVideoEffects());
    // A cut that keeps everything changes nothing.
    item->SetVideoEffect(Proc::SettingsFilterCutController());
    EXPECT_FALSE(item->HasVideoEffects());
    item->SetVideoEffect(Proc::SettingsEffectCrop(0, 0, 32, 24));
    item->SetAudioEffect(Proc::SettingsFilterAudioVolume(2.0, false));
    EXPECT_TRUE(item->HasVideoEffects());
    EXPECT_TRUE(item->HasAudioEffects());

    // What a getter returns is the caller's own: changing it changes nothing in the item.
    Proc::EffectSettingsChain chain = item->GetVideoSettingsChain();
    // Get gives access to the object inside the chain, so a copy of the chain that still shared
    // its objects would carry this 8 into the item. The item must go on reporting 32.
    chain.Get<Proc::SettingsEffectCrop>()->width = 8;
    EXPECT_EQ(item->GetVideoSettingsChain().Get<Proc::SettingsEffectCrop>()->width, 32u);

    // A clone owns its settings, the mixer's picture and its watermark settings included.
    Proc::SettingsWatermarkMixer mixer;
    mixer.SetImage(QImage(4, 4, QImage::Format_RGBA8888), Conf::FrameInfo{4, 4, 1, 1});
    auto captions = std::make_shared<Proc::CaptionsSettings>();
    captions->text = "hello";
    mixer.SetWatermarkSettings(captions);
    item->SetVideoEffect(mixer, Proc::kCaptionsTag);
    // Changed after the item has received the mixer and before it is cloned. Finding "hello" in
    // the clone therefore shows that copying reaches through the mixer to the settings it points
    // to.
    captions->text = "changed after";
    const DataItemPtr clone = item->Clone(true);
    const auto original = item->GetVideoSettingsChain();
    const auto cloned = clone->GetVideoSettingsChain();
    EXPECT_EQ(cloned, original);
    EXPECT_TRUE(clone->HasAudioEffects());
    // The class id alone doesn't identify a mixer: watermark and captions use the same class and
    // are told apart by their tag.
    const auto clonedMixer = std::dynamic_pointer_cast<Proc::SettingsWatermarkMixer>(
        cloned.Find(Proc::SettingsWatermarkMixer::CLASS_ID, Proc::kCaptionsTag));
    ASSERT_TRUE(clonedMixer);
    const auto* text = dynamic_cast<const Proc::CaptionsSettings*>(clonedMixer->GetWatermarkSettings().get());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "hello");
    clone->RemoveVideoEffect(Proc::SettingsEffectCrop::CLASS_ID);
    EXPECT_TRUE(item->GetVideoSettingsChain().Get<Proc::SettingsEffectCrop>());

    // An editor of a working copy keeps the very object it put into the chain.
    auto flip = std::make_shared<Proc::SettingsEffectFlip>();
    // SetVideoEffect copies what it is given, but an object placed through the editor goes into
    // the chain itself. That is why setting the flag on flip afterwards still shows up in the
    // clone, while the item it was cloned from has no flip.
    clone->EditVideoSettings([&](Proc::EffectSettingsChain& c) { c.Set(flip); });
    flip->horizontal = true;
    EXPECT_TRUE(clone->GetVideoSettingsChain().Get<Proc::SettingsEffectFlip>()->horizontal);
    EXPECT_FALSE(item->GetVideoSettingsChain().Get<Proc::SettingsEffectFlip>());
}

TEST(DataItemTest, ApplyingEffectsCopiesTheNamedSettingsOnly)
{
    // The two items are filled so that one call produces each outcome: a setting to copy, one to
    // remove because the source lacks it, one the call doesn't name, and one of the target's own
    // that must survive.
    const DataItemPtr source = ItemWithStreams();
    const DataItemPtr target = ItemWithStreams();
    Proc::SettingsWatermarkMixer mark;
    // The position marks this mixer: an x of 5 in the target later shows that the source's
    // settings arrived and not a default mixer.
    mark.SetPosition(5, 6);
    source->SetVideoEffect(mark, Proc::kWatermarkTag);
    source->SetVideoEffect(Proc::SettingsEffectCrop(0, 0, 32, 24));
    source->SetAudioEffect(Proc::SettingsFilterAudioVolume(3.0, false));
    target->SetVideoEffect(Proc::SettingsEffectFlip(true, false));
    target->SetVideoEffect(Proc::SettingsWatermarkMixer(), Proc::kCaptionsTag);

    // Both mixers named: the watermark comes over, the captions the source lacks go.
    target->ApplyEffectsFrom(*source,
                             {{Proc::SettingsWatermarkMixer::CLASS_ID, Proc::kWatermarkTag},
                              {Proc::SettingsWatermarkMixer::CLASS_ID, Proc::kCaptionsTag},
                              {Proc::SettingsFilterAudioVolume::CLASS_ID, ""}});
    // The one call covered both chains. Its list names video and audio settings together, and each
    // went to the chain it belongs to.
    const auto video = target->GetVideoSettingsChain();
    const auto copied = std::dynamic_pointer_cast<Proc::SettingsWatermarkMixer>(
        video.Find(Proc::SettingsWatermarkMixer::CLASS_ID, Proc::kWatermarkTag));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->x, 5);
    EXPECT_FALSE(video.Find(Proc::SettingsWatermarkMixer::CLASS_ID, Proc::kCaptionsTag));
    EXPECT_FALSE(video.Get<Proc::SettingsEffectCrop>()); // not named
    EXPECT_TRUE(video.Get<Proc::SettingsEffectFlip>());  // untouched
    ASSERT_TRUE(target->GetAudioSettingsChain().Get<Proc::SettingsFilterAudioVolume>());
    EXPECT_DOUBLE_EQ(target->GetAudioSettingsChain().Get<Proc::SettingsFilterAudioVolume>()->volume, 3.0);

    // The class-id form copies every tag of the class.
    const DataItemPtr other = ItemWithStreams();
    // The vector type is spelt out to select the form that takes class ids without tags. Only the
    // crop is named, so the source's volume setting stays behind.
    other->ApplyEffectsFrom(*source, std::vector<std::string>{Proc::SettingsEffectCrop::CLASS_ID});
    EXPECT_TRUE(other->GetVideoSettingsChain().Get<Proc::SettingsEffectCrop>());
    EXPECT_FALSE(other->GetAudioSettingsChain().Get<Proc::SettingsFilterAudioVolume>());
}

TEST(DataItemTest, QuietAudioIsFoundInAnyFormat)
{
    // The quiet tone as MP3, made with the ffmpeg command line.
    QTemporaryDir tmp;
    const QString mp3 = tmp.path() + "/quiet.mp3";
    QProcess p;
    p.start(QStandardPaths::findExecutable("ffmpeg"),
            {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i",
             QString::fromStdString(Fixture("audio_quiet.wav")), "-c:a", "libmp3lame", "-b:a", "64k", mp3});
    // If ffmpeg isn't found, no process runs and the wait returns false, which ends the test here.
    // The exit code is read second because it means something only once the process has finished.
    ASSERT_TRUE(p.waitForFinished(Velmora::Test::kGenerousMs) && p.exitCode() == 0);

    struct Case
    {
        std::string path;
        bool quiet;
    };
    for (const Case& c : {Case{mp3.toStdString(), true}, Case{Fixture("audio_quiet.wav"), true},
                          Case{Fixture("audio_mono.mp3"), false}, Case{Fixture("video_tone.mp4"), false},
                          Case{Fixture("odd_63x47.mkv"), false}, // no audio: not measured
                          Case{Fixture("empty.mp4"), false}}) {
        SCOPED_TRACE(c.path);
        // Two ways to the same answer are compared: the measurement on its own and the full
        // analysis. The former must say false for input it can't measure, whereas the analysis
        // result is looked at only when the analysis succeeded.
        EXPECT_EQ(IsQuietAudio(c.path, Media::ExpectedInput::Unchecked()), c.quiet);
        Media::JobControl control;
        const MediaAnalysis analysis = AnalyzeMedia(c.path, false, control);
        if (analysis.ok) {
            EXPECT_EQ(analysis.lowVolume, c.quiet);
        }
    }
}

TEST(DataItemTest, AudioIsMeasuredOnlyWhenLowVolumeIsToBeDetected)
{
    for (const bool detect : {true, false}) {
        SCOPED_TRACE(detect);
        Media::JobControl control;
        AnalysisOptions options;
        options.detectLowVolume = detect;
        // The file is the quiet one in both rounds. With detection off the result must be false
        // all the same, so a false value can also mean that nothing was measured.
        const MediaAnalysis analysis = AnalyzeMedia(Fixture("audio_quiet.wav"), false, control, options);
        ASSERT_TRUE(analysis.ok);
        EXPECT_EQ(analysis.lowVolume, detect);
    }
}

// Mean difference of two pictures' channels (0..255); 255 when their sizes differ.
double MeanDifference(const QImage& a, const QImage& b)
{
    // Two null images have equal sizes, so they need their own check; otherwise the division at
    // the end would be by zero. 255 is the largest possible mean and fails any tolerance used
    // here.
    if (a.size() != b.size() || a.isNull())
        return 255;
    // Gives both pictures four bytes per pixel in the same order, so the rows can be compared byte
    // by byte whatever formats came in.
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < 4 * x.width(); ++i)
            sum += std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i]));
    // Alpha counts as a channel. If red, green and blue each differ by 4 and alpha is equal, the
    // mean is (4 + 4 + 4 + 0) / 4 = 3, exactly the limit used below.
    return sum / (4.0 * x.width() * x.height());
}

// A kept preview differs from its bitmap by less than this on average: rows look the same.
constexpr double kLooksTheSame = 3.0;

// The item keeps its preview compressed, at a fraction of the bitmap's size, and gives back a
// picture that looks the same; a picture with transparency comes back exactly.
TEST(DataItemTest, PreviewIsKeptCompressedAndLooksTheSame)
{
    const QImage frame = Media::PreviewFrame(Fixture("video_2s.mp4"), Media::ExpectedInput::Unchecked(),
                                             QSize(kPreviewWidth, kPreviewHeight));
    ASSERT_FALSE(frame.isNull());
    // Scaling without an aspect mode stretches the picture to exactly this size, so the case
    // covers the largest preview whatever shape the source has.
    QImage large = QImage(Velmora::Test::FixturePath("image.jpg")).scaled(kPreviewWidth, kPreviewHeight);
    ASSERT_FALSE(large.isNull());
    QImage transparent(64, 48, QImage::Format_RGBA8888);
    // A new QImage has undefined pixels, and the exact comparison needs known ones. The loop then
    // draws a half-transparent diagonal: x * 47 / 63 maps columns 0 to 63 onto rows 0 to 47, and x
    // * 4 stays at 252 or below.
    transparent.fill(Qt::transparent);
    for (int x = 0; x < 64; ++x)
        transparent.setPixelColor(x, x * 47 / 63, QColor(200, 40, x * 4, 128));

    struct Case
    {
        const char* what;
        QImage picture;
        bool exact;
    };
    for (const Case& c : {Case{"video frame", frame, false}, Case{"picture", large, false},
                          Case{"transparency", transparent, true}}) {
        SCOPED_TRACE(c.what);
        DataItem item(1, "/in/clip.mp4", TrimmedPreset());
        EXPECT_FALSE(item.HasPreviewFrame());
        item.SetPreviewFrame(c.picture);
        ASSERT_TRUE(item.HasPreviewFrame());
        // The bitmap takes 4 bytes per pixel, and a quarter of that is allowed. For the 64x48
        // picture this means at most 3072 of 12288 bytes.
        EXPECT_LE(item.GetPreviewPicture().ByteSize(), c.picture.width() * c.picture.height() * 4 / 4);
        const QImage back = item.GetPreviewFrame();
        EXPECT_EQ(back.format(), QImage::Format_RGBA8888);
        if (c.exact) {
            // Image equality includes the format, which works out because the transparent picture
            // was created in the format the item returns.
            EXPECT_EQ(back, c.picture);
        } else {
            EXPECT_LE(MeanDifference(back, c.picture), kLooksTheSame);
        }
        // A copy of the item hands the same bytes on, not a picture compressed again.
        DataItem copy(2, "/in/clip.mp4", TrimmedPreset());
        copy.SetPreviewPicture(item.GetPreviewPicture());
        EXPECT_EQ(copy.GetPreviewFrame(), back);
    }
}

// An item keeps its picture at least as large as a row shows it (in a lying 112x64 box: a lying
// picture fills the box, a standing one is fitted whole) and not much larger: a long list keeps
// one picture per item.
TEST(DataItemTest, KeptPreviewIsAboutTheSizeARowShows)
{
    const QSize box(112, 64);
    QTemporaryDir dir;
    struct Case
    {
        const char* what;
        QSize source;
    };
    for (const Case& c : {Case{"4:3", {640, 480}}, Case{"16:9", {1280, 720}}, Case{"2.39:1", {956, 400}},
                          Case{"standing 3:4", {480, 640}}, Case{"standing 9:16", {720, 1280}}}) {
        SCOPED_TRACE(c.what);
        QImage source(c.source, QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x ^ y) % 256));
        // The width serves as the file name. It differs in all five cases, so none overwrites
        // another's picture.
        const QString path = dir.path() + "/" + QString::number(c.source.width()) + ".png";
        ASSERT_TRUE(source.save(path));
        Media::JobControl control;
        const MediaAnalysis analysis = AnalyzeMedia(path.toStdString(), false, control);
        ASSERT_TRUE(analysis.ok);
        const QSize kept = analysis.preview.Size();
        // A standing 480x640 picture is fitted to 48x64, while a lying one has to cover the whole
        // 112x64 box. Covering means one side may stick out: 956x400 needs about 153x64, which is
        // within the upper bound of 168x96 that the box allows.
        const QSize shown =
            c.source.height() > c.source.width() ? c.source.scaled(box, Qt::KeepAspectRatio) : box;
        EXPECT_GE(kept.width(), shown.width());
        EXPECT_GE(kept.height(), shown.height());
        EXPECT_LE(kept.width(), shown.width() * 3 / 2);
        EXPECT_LE(kept.height(), shown.height() * 3 / 2);
    }
}

// How many times `path` is opened while `work` runs (inotify sees every open of the file).
int OpensDuring(const std::string& path, const std::function<void()>& work)
{
    // Non-blocking mode lets the read loop below end once the queue is empty; a blocking read
    // would wait there for another event. A failure returns -1, which can't pass for the expected
    // count.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return -1;
    // The watch must be in place before the work runs, since inotify reports only what happens
    // after it was added.
    if (inotify_add_watch(fd, path.c_str(), IN_OPEN) < 0) {
        close(fd);
        return -1;
    }
    work();
    int opens = 0;
    // The kernel writes inotify_event structures into this buffer and the loop reads them through
    // a cast pointer, so the buffer needs their alignment. Records vary in length: each step skips
    // the fixed part plus the len bytes of a name that may follow.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        for (const char* p = buffer; p < buffer + n;
             p += sizeof(inotify_event) + reinterpret_cast<const inotify_event*>(p)->len)
            ++opens;
    close(fd);
    return opens;
}

// The analysis opens each file once, and learns from it what probing, the preview and the
// loudness measurement each learn on their own.
TEST(DataItemTest, AnalysisOpensTheFileOnceAndLearnsWhatEachStepLearns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* name;
        bool picture;
    };
    for (const Case& c : {Case{"video_tone.mp4", true}, Case{"rotated.mp4", true},
                          Case{"audio_cover.mp3", true}, Case{"audio_quiet.wav", false},
                          Case{"image.png", true}, Case{"two_audio_subs.mkv", true}, Case{"vfr.mkv", true}}) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        const std::string path = dir.filePath(name).toStdString();
        // The copy is finished before the watch begins, so creating the file isn't part of what is
        // observed.
        ASSERT_TRUE(QFile::copy(QString::fromStdString(Fixture(name)), QString::fromStdString(path)));
        Media::JobControl control;
        MediaAnalysis analysis;
        // Only the analysis runs under the watch. The probe, the preview and the loudness
        // measurement open the file again further down, after the watch has been closed.
        EXPECT_EQ(OpensDuring(path, [&] { analysis = AnalyzeMedia(path, false, control); }), 1);
        ASSERT_TRUE(analysis.ok);

        const Media::MediaInfo info = Media::Probe(path, Media::ExpectedInput::Unchecked());
        EXPECT_EQ(analysis.media.formatName, info.formatName);
        // A negative duration from the probe is expected as 0 in the analysis, so users of the
        // description never have to handle negative lengths.
        EXPECT_EQ(analysis.media.durationUs, std::max<int64_t>(0, info.durationUs));
        // Builds the list of streams an item should show: the probe's streams in their order,
        // without attached pictures, attachments and data. The cover of audio_cover.mp3 can thus
        // be missing among the streams while a preview is still expected.
        std::vector<std::string> codecs;
        for (const Media::StreamInfo& s : info.streams)
            if (!s.attachedPicture && s.kind != Media::StreamKind::Attachment
                && s.kind != Media::StreamKind::Data)
                codecs.push_back(s.codecName);
        std::vector<std::string> analysed;
        for (const ModelStreamInfo& s : analysis.media.streams)
            analysed.push_back(s.codecId);
        EXPECT_EQ(analysed, codecs);
        EXPECT_EQ(analysis.preview.IsNull(), !c.picture);
        if (c.picture) {
            const QImage alone = Media::PreviewFrame(path, Media::ExpectedInput::Unchecked(),
                                                     QSize(kPreviewWidth, kPreviewHeight));
            // The analysis keeps its preview compressed, hence a tolerance instead of equality.
            // Pictures of different size would score 255, so the dimensions are checked here too.
            EXPECT_LE(MeanDifference(analysis.preview.ToImage(), alone), kLooksTheSame);
        }
        EXPECT_EQ(analysis.lowVolume, IsQuietAudio(path, Media::ExpectedInput::Unchecked()));
    }
}

TEST(DataItemTest, StreamRotationIsToldClockwise)
{
    // rotated.mp4's display matrix turns the picture a quarter counter-clockwise, which is three
    // quarters clockwise: the item's streams (and the file information) count clockwise.
    for (const auto& [name, clockwise] : {std::pair{"rotated.mp4", 270}, std::pair{"video_tone.mp4", 0}}) {
        SCOPED_TRACE(name);
        Media::JobControl control;
        const MediaAnalysis analysis = AnalyzeMedia(Fixture(name), false, control);
        ASSERT_TRUE(analysis.ok);
        // Must stop the test when there are no streams, because front() on an empty list is
        // undefined.
        ASSERT_FALSE(analysis.media.streams.empty());
        EXPECT_EQ(analysis.media.streams.front().kind, ModelStreamInfo::Video);
        EXPECT_EQ(analysis.media.streams.front().rotation, clockwise);
    }
}

TEST(DataItemTest, StreamCodecValuesAsAPropertyTree)
{
    // No bitrate is set on this stream, so the tree must leave that key out instead of carrying a
    // placeholder value a reader could take for real.
    ModelStreamInfo video;
    video.kind = ModelStreamInfo::Video;
    video.codecId = "h264";
    video.width = 64;
    video.height = 48;
    video.frameRate = 25;
    const Core::Property v = video.GetCodecProperties();
    EXPECT_EQ(v.GetChildString(IFormatCodec::TAG_CODEC_ID), "h264");
    // The fallback of 0 differs from the expected value, so a missing key fails the check as well.
    EXPECT_EQ(v.GetChildT<long long>(Conf::IFormatCodecVideo::TAG_WIDTH, 0), 64);
    EXPECT_EQ(v.GetChildT<long long>(Conf::IFormatCodecVideo::TAG_HEIGHT, 0), 48);
    EXPECT_FALSE(v.ChildExists(Conf::IFormatCodecAudio::TAG_LAYOUT));
    EXPECT_FALSE(v.ChildExists(IFormatCodec::TAG_BITRATE)); // unknown: left out

    // The counterpart to the video stream: here the bitrate is known and has to appear, and the
    // keys that belong to pictures have to be absent.
    ModelStreamInfo audio;
    audio.kind = ModelStreamInfo::Audio;
    audio.codecId = "aac";
    audio.channels = 6;
    audio.channelLayout = "5.1";
    audio.sampleRate = 48000;
    audio.bitrate = 384000;
    const Core::Property a = audio.GetCodecProperties();
    EXPECT_EQ(a.GetChildString(Conf::IFormatCodecAudio::TAG_LAYOUT), "5.1");
    EXPECT_EQ(a.GetChildT<long long>(Conf::IFormatCodecAudio::TAG_SAMPLE_RATE, 0), 48000);
    EXPECT_EQ(a.GetChildT<long long>(IFormatCodec::TAG_BITRATE, 0), 384000);
    EXPECT_FALSE(a.ChildExists(Conf::IFormatCodecVideo::TAG_WIDTH));
}

TEST(SettingsTest, KeysAndPresetPaths)
{
    // Pins the text of the key itself. Code that uses the constant would still agree with itself
    // after the text changed, but values stored under the old text would no longer be found.
    EXPECT_STREQ(Converter::PRESET_KEY_IMAGE_QUALITY, "KBT_IMAGE_QUALITY");
    // With equal keys the two histories would share one entry and overwrite each other.
    EXPECT_STRNE(Settings::targetHistory, Settings::watchFolderTargetHistory);
    EXPECT_GT(Settings::targetHistoryLengthDefault, 0);
    EXPECT_NE(Settings::StandardPresetsPath().find(Settings::standardPresetsFilenameDefault),
              std::string::npos);
    // The user's presets and their order need separate files; with one path, saving either would
    // replace the other.
    EXPECT_NE(Settings::UserPresetsPath(), Settings::PresetsOrderFilePath());
}
