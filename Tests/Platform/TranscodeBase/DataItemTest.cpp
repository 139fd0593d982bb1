// Items without the model: trimmed presets, clones, subtitles, the low-volume measure, settings.

#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/TrimmedPreset.h"
#include "Tests/Support/TestSupport.h"

#include "SetupFacets/FormatConstants.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

using namespace Velmora;
using Conf::IFormatCodec;

namespace {

std::string Fixture(const char* name) { return Velmora::Test::FixturePath(name).toStdString(); }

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
    struct Case { const char* mode; bool video; std::optional<int64_t> bitrate, quality; };
    const Case cases[] = {
        {IFormatCodec::TAG_BITRATE_MODE_CBR, true, 1500000, std::nullopt},
        {IFormatCodec::TAG_BITRATE_MODE_VBR, true, std::nullopt, 20},
        {IFormatCodec::TAG_BITRATE_MODE_CBR, false, 160000, std::nullopt},   // audio is the main stream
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
        copy.ResetBitrateSettings();
        EXPECT_EQ(copy, preset);
    }
}

TEST(TrimmedPresetTest, ImageQualityRotationAndGeneralDefault)
{
    TrimmedPreset general;
    EXPECT_FALSE(general.HasPreset());
    EXPECT_EQ(general.GetExtension(), "mp4");
    EXPECT_FALSE(general.GetBitrateMode().empty());

    TrimmedPreset png(MakePreset("png", true, IFormatCodec::TAG_BITRATE_MODE_CBR));
    EXPECT_TRUE(png.IsImagePreset());
    EXPECT_TRUE(png.GetBitrateMode().empty());
    EXPECT_EQ(png.GetImageQuality(), 80);
    png.SetVideoValue(Converter::PRESET_KEY_IMAGE_QUALITY, 55);
    EXPECT_EQ(png.GetImageQuality(), 55);
    png.ResetBitrateSettings();                            // the image quality stays
    EXPECT_EQ(png.GetImageQuality(), 55);

    TrimmedPreset rotated = general;
    rotated.SetRotation(-90);
    EXPECT_EQ(rotated.GetRotation(), 270);
    TrimmedPreset other(MakePreset("mkv", true, IFormatCodec::TAG_BITRATE_MODE_CBR));
    other.CopyStreamMetadataFrom(rotated);
    EXPECT_EQ(other.GetRotation(), 270);
    rotated.SetRotation(360);
    EXPECT_EQ(rotated.GetRotation(), 0);
}

TEST(DataItemTest, CloneIsIndependent)
{
    const DataItemPtr item = ItemWithStreams();
    item->SetPreviewFrame(QImage(8, 6, QImage::Format_ARGB32));
    item->SetDestinationPath("/out/clip.mp4", true);
    const DataItemPtr clone = item->Clone(true);
    EXPECT_EQ(clone->GetUid(), item->GetUid());
    EXPECT_EQ(clone->GetDestinationPath(), "/out/clip.mp4");
    EXPECT_TRUE(clone->IsOutputPathSet());
    EXPECT_EQ(clone->GetPreviewFrame().format(), QImage::Format_RGBA8888);
    EXPECT_EQ(clone->GetAudioStreamsInfo().size(), 2u);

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
    EXPECT_FALSE(item->IsStreamEnabled(3));                // subtitles go through the manager
    item->EnableStream(99);                                // unknown stream: ignored
    EXPECT_FALSE(item->IsStreamEnabled(99));

    SubtitlesManager* subs = item->GetSubtitlesManager();
    ASSERT_EQ(subs->GetCount(), 2u);
    EXPECT_FALSE(subs->SetStreamChecked(5));
    EXPECT_TRUE(subs->SetStreamChecked(1));
    item->UpdateSubtitlesSettings();
    EXPECT_EQ(item->GetSubtitleStreamForConversion(), 3);
    EXPECT_FALSE(subs->CanSelectEncoding());
    EXPECT_NE(subs->GetSoftSubToolTip().find("subrip"), std::string::npos);
    EXPECT_FALSE(subs->AddExternalSubtitles(Fixture("video_tone.mp4")));
    ASSERT_TRUE(subs->AddExternalSubtitles(Fixture("subtitles.srt")));
    EXPECT_EQ(subs->GetCurrentIndexChecked(), 2u);
    EXPECT_TRUE(subs->CanSelectEncoding());
    item->UpdateSubtitlesSettings();
    EXPECT_EQ(item->GetSubtitleStreamForConversion(), -1);
    EXPECT_EQ(item->GetExternalSubtitlesPath(), Fixture("subtitles.srt"));

    // CBR 2 Mbit/s video + 2 x 128 kbit/s audio over 10 s.
    const auto [lo, hi] = item->PredictBitrates(item->GetTrimmedPreset(), false);
    EXPECT_NEAR(double(lo + hi) / 2, 2000000 + 2 * 128000, 50000);
    const auto videoOnly = item->PredictBitrates(item->GetTrimmedPreset(), true);
    EXPECT_LT(videoOnly.second, hi);
    const auto size = item->PredictSize();
    EXPECT_NEAR(double(size.first), double(lo) * 10 / 8, 1.0);
    item->SetTrim(0, 5000000);
    EXPECT_NEAR(double(item->PredictSize().first), double(lo) * 5 / 8, 1.0);
    item->DisableAllAudioStreams();
    EXPECT_EQ(item->PredictBitrates(item->GetTrimmedPreset(), false), videoOnly);
}

TEST(DataItemTest, LowVolumeMeasure)
{
    EXPECT_TRUE(IsQuietWavFile(Fixture("audio_quiet.wav")));
    EXPECT_FALSE(IsQuietWavFile(Fixture("audio_stereo.wav")));
    EXPECT_FALSE(IsQuietWavFile(Fixture("audio_mono.mp3")));   // not measured
    EXPECT_FALSE(IsQuietWavFile(Fixture("empty.mp4")));
    QTemporaryDir tmp;
    const std::string bad = tmp.path().toStdString() + "/bad.wav";
    std::ofstream(bad, std::ios::binary) << std::string("RIFF\xff\xff\xff\xffWAVEfmt \x02\x00\x00\x00", 20);
    double peak = 0, rms = 0;
    EXPECT_FALSE(MeasureWavLevels(bad, 1.0, peak, rms));
}

TEST(SettingsTest, KeysAndPresetPaths)
{
    EXPECT_STREQ(Converter::PRESET_KEY_IMAGE_QUALITY, "KBT_IMAGE_QUALITY");
    EXPECT_STRNE(Settings::targetHistory, Settings::watchFolderTargetHistory);
    EXPECT_GT(Settings::targetHistoryLengthDefault, 0);
    EXPECT_NE(Settings::StandardPresetsPath().find(Settings::standardPresetsFilenameDefault), std::string::npos);
    EXPECT_NE(Settings::UserPresetsPath(), Settings::PresetsOrderFilePath());
}
