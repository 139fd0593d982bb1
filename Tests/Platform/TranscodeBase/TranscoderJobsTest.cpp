// The transcoder's other jobs over real fixtures: join, lossless conversion, effects drawn into the
// output, subtitles and audio tracks, single-item jobs and subtitle extraction.

#include "Tests/Platform/TranscodeBase/TranscoderTestSupport.h"
#include "TranscodeBase/ItemJob.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

using namespace Velmora;
using namespace Velmora::TranscoderTests;

namespace {

// ---------------------------------------------------------------------------------------------
// Join and lossless conversion.

struct JoinCase
{
    const char* name;
    bool lossless;
    bool sameFiles; // two copies of one file: equal formats
    bool expectCopy;
    double seconds;
};

class TranscoderJoinTest : public TranscoderTest, public ::testing::WithParamInterface<JoinCase>
{};

TEST_P(TranscoderJoinTest, JoinedOutputLastsTheSumOfItsParts)
{
    const JoinCase& c = GetParam();
    m_model.UpdateGeneralPreset(Catalogue()->GetPreset("mp4_h264_same"));
    m_model.SetLosslessConversionEnabled(c.lossless);
    Add(Fixture("video_tone.mp4"), "mp4_h264_same");
    const std::string second =
        c.sameFiles ? CopyFixture("video_tone.mp4", "again.mp4") : Fixture("video_2s.mp4");
    Add(second, "mp4_h264_same");
    m_model.SetJoinModeEnabled(true);
    m_model.UpdateDestFilePathForItems();
    m_model.WaitForOwnChanges(); // as a conversion start
    const auto selected = m_model.CopySelectedItemsForConversion();
    ASSERT_EQ(selected.size(), 1u);
    DataItemPtr joined = selected.front();
    ASSERT_TRUE(joined->IsJoinedItem());

    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    rec.Install(t, {joined});
    t.Start(selected);
    ASSERT_TRUE(rec.WaitResult());
    ASSERT_TRUE(rec.result->success) << joined->GetProcessingError().GetErrorDescription();
    EXPECT_EQ(joined->GetTranscodingFeatures(), c.expectCopy ? TF_SWIFTPASS : TF_NONE);
    const Media::MediaInfo info =
        Media::Probe(rec.result->paths.front().utf8(), Media::ExpectedInput::Unchecked());
    EXPECT_NEAR(info.durationUs / 1e6, c.seconds, 0.2);
    ASSERT_TRUE(info.MainVideo());
    EXPECT_EQ(info.MainVideo()->codecName, "h264");
    EXPECT_TRUE(info.MainAudio());
}

INSTANTIATE_TEST_SUITE_P(Join, TranscoderJoinTest,
                         ::testing::Values(JoinCase{"EqualFormatsCopied", true, true, true, 2.0},
                                           JoinCase{"EqualFormatsLosslessOffReencoded", false, true, false,
                                                    2.0},
                                           JoinCase{"DifferentFormatsReencoded", true, false, false, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscoderTest, JoinOfOneFileFailsWithItsCode)
{
    Add(Fixture("video_tone.mp4"), "mp4_h264_same");
    m_model.SetJoinModeEnabled(true);
    m_model.UpdateDestFilePathForItems();
    m_model.WaitForOwnChanges(); // as a conversion start
    DataItemPtr joined = CopyOf(m_model, m_model.GetJoinedItemUid());
    ASSERT_TRUE(joined);
    joined->SetStatus(DIS_READY);
    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    rec.Install(t, {joined});
    t.Start({joined});
    ASSERT_TRUE(rec.WaitResult());
    EXPECT_FALSE(rec.result->success);
    EXPECT_EQ(joined->GetProcessingError().GetErrorCode(), Proc::NOT_ENOUGH_FILES_FOR_JOIN);
}

TEST_F(TranscoderTest, LosslessConversionCopiesStreamsThatFit)
{
    for (bool lossless : {true, false}) {
        SCOPED_TRACE(lossless);
        m_model.SetLosslessConversionEnabled(lossless);
        DataItemPtr item = Add(Fixture("video_tone.mp4"), "mp4_h264_same");
        ASSERT_EQ(item->IsLosslessAllowed(), lossless);
        Recorder rec; // outlives the transcoder, whose worker calls it until the end
        Transcoder t;
        ASSERT_TRUE(Converted(t, rec, item));
        EXPECT_EQ(item->GetTranscodingFeatures(), lossless ? TF_SWIFTPASS : TF_NONE);
        const Media::MediaInfo out =
            Media::Probe(item->GetDestinationPath(), Media::ExpectedInput::Unchecked());
        const Media::MediaInfo in =
            Media::Probe(Fixture("video_tone.mp4"), Media::ExpectedInput::Unchecked());
        ASSERT_TRUE(out.MainVideo());
        EXPECT_EQ(out.MainVideo()->codecName, "h264");
        // A copied stream keeps every frame as it was.
        if (lossless) {
            EXPECT_EQ(out.MainVideo()->frameCount, in.MainVideo()->frameCount);
            EXPECT_EQ(out.MainVideo()->bitRate, in.MainVideo()->bitRate);
        }
        m_model.RemoveAllItems();
    }
}

// ---------------------------------------------------------------------------------------------
// The item's effect settings

TEST_F(TranscoderTest, EffectSettingsOfTheItemReachTheOutput)
{
    m_model.SetLosslessConversionEnabled(true);
    DataItemPtr item = Add(Fixture("video_2s.mp4"), "mp4_h264_same");
    ASSERT_TRUE(item->IsLosslessAllowed());
    item->SetVideoEffect(Proc::SettingsEffectCrop(16, 8, 32, 24));
    item->SetVideoEffect(Proc::SettingsFilterCutController(400000, 1600000, AV_TIME_NONE, false));
    item->SetAudioEffect(Proc::SettingsFilterAudioVolume(0.25, false));

    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    ASSERT_TRUE(Converted(t, rec, item));
    EXPECT_EQ(item->GetTranscodingFeatures(), TF_NONE); // effects: no stream copy
    const Media::MediaInfo out = Media::Probe(item->GetDestinationPath(), Media::ExpectedInput::Unchecked());
    ASSERT_TRUE(out.MainVideo() && out.MainAudio());
    EXPECT_EQ(out.MainVideo()->width, 32);
    EXPECT_EQ(out.MainVideo()->height, 24);
    EXPECT_NEAR(out.durationUs / 1e6, 1.2, 0.1);
}

// A picture of one colour.
QImage Plain(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

bool Near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST_F(TranscoderTest, WatermarkAndCaptionsAreDrawnWhereTheyWerePlaced)
{
    DataItemPtr item = Add(Fixture("video_2s.mp4"), "png_same");
    ASSERT_EQ(item->GetStatus(), DIS_READY);
    // The image watermark: a red picture drawn at 16x16 from (4, 4), opaque.
    Proc::SettingsWatermarkMixer watermark;
    watermark.SetImage(Plain(4, 4, Qt::red), Conf::FrameInfo{16, 16, 1, 1});
    watermark.SetPosition(4, 4);
    watermark.SetOpacity(255);
    auto image = std::make_shared<Proc::ImageWatermarkSettings>();
    image->path = "mark.png";
    watermark.SetWatermarkSettings(image);
    item->SetVideoEffect(watermark, Proc::kWatermarkTag);
    // The captions: a blue picture at its own size from (40, 24), half transparent.
    Proc::SettingsWatermarkMixer captions;
    captions.SetImage(Plain(16, 16, Qt::blue), Conf::FrameInfo{16, 16, 1, 1});
    captions.SetPosition(40, 24);
    captions.SetOpacity(128);
    item->SetVideoEffect(captions, Proc::kCaptionsTag);

    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    ASSERT_TRUE(Converted(t, rec, item));

    // Same picture without the overlays, for the half-transparent blend.
    DataItemPtr plainItem = Add(Fixture("video_2s.mp4"), "png_same");
    Recorder plainRec;
    Transcoder plain;
    ASSERT_TRUE(Converted(plain, plainRec, plainItem));

    const QImage out(QString::fromStdString(item->GetDestinationPath()));
    const QImage ref(QString::fromStdString(plainItem->GetDestinationPath()));
    ASSERT_FALSE(out.isNull());
    ASSERT_EQ(out.size(), QSize(64, 48));
    for (const QPoint p : {QPoint(4, 4), QPoint(12, 12), QPoint(19, 19)})
        EXPECT_TRUE(Near(out.pixelColor(p), Qt::red)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(2, 2), QPoint(21, 21), QPoint(30, 10)})
        EXPECT_TRUE(Near(out.pixelColor(p), ref.pixelColor(p))) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(41, 25), QPoint(50, 38)}) {
        const QColor under = ref.pixelColor(p);
        const QColor expected(under.red() / 2, under.green() / 2, (under.blue() + 255) / 2);
        EXPECT_TRUE(Near(out.pixelColor(p), expected, 16)) << p.x() << "," << p.y();
    }
}

TEST_F(TranscoderTest, StabilisationMeasuresFirstAndLeavesNoHelperFile)
{
    SKIP_STABILISER_UNDER_SANITIZER();
    const std::string scratch = OutDir() + "/scratch";
    DataItemPtr item = Add(Fixture("video_2s.mp4"), "mp4_h264_same");
    item->SetVideoEffect(Proc::SettingsEffectStabilizer());

    // Converted: both passes ran, the item's progress only rose, the transforms are gone.
    {
        Recorder rec; // outlives the transcoder, whose worker calls it until the end
        Transcoder t;
        t.SetTemporaryDir(ioPath(scratch));
        std::vector<int> progress;
        rec.onItem = [&](unsigned int, DataItemStatus status) {
            if (status == DIS_CONVERTING)
                progress.push_back(item->GetProgress());
        };
        ASSERT_TRUE(Converted(t, rec, item));
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(item->GetProgress(), 100);
        EXPECT_TRUE(FilesIn(scratch).empty());
        const Media::MediaInfo out =
            Media::Probe(item->GetDestinationPath(), Media::ExpectedInput::Unchecked());
        ASSERT_TRUE(out.MainVideo());
        EXPECT_EQ(out.MainVideo()->frameCount, 50);
    }

    // Stopped while measuring: no transforms file, no partial output, the item marked stopped.
    fs::remove(item->GetDestinationPath());
    item->SetStatus(DIS_READY);
    const auto before = FilesIn(OutDir());
    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    t.SetTemporaryDir(ioPath(scratch));
    rec.onItem = [&t](unsigned int, DataItemStatus status) {
        if (status == DIS_CONVERTING)
            t.Pause();
    };
    rec.Install(t, {item});
    t.Start({item});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FilesIn(scratch).empty(); }, Velmora::Test::kGenerousMs));
    t.Stop();
    ASSERT_TRUE(rec.WaitResult());
    EXPECT_TRUE(rec.result->aborted);
    EXPECT_TRUE(FilesIn(scratch).empty());
    EXPECT_FALSE(HasPartialFile(OutDir()));
    EXPECT_EQ(FilesIn(OutDir()), before);
    EXPECT_EQ(item->GetStatus(), DIS_STOPPED);
}

TEST_F(TranscoderTest, ExistingTargetIsReplacedOnlyWhenAllowed)
{
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        DataItemPtr item = Add(Fixture("audio_stereo.wav"), "mp3_128");
        const std::string target = item->GetDestinationPath();
        std::ofstream(target) << "keep me";
        Recorder rec; // outlives the transcoder, whose worker calls it until the end
        Transcoder t;
        t.SetOverwriteExistingFiles(overwrite);
        ASSERT_TRUE(Converted(t, rec, item));
        const std::string written = rec.result->paths.front().utf8();
        EXPECT_EQ(item->GetDestinationPath(), written);
        if (overwrite) {
            EXPECT_EQ(written, target);
            EXPECT_NE(ReadAll(target), "keep me");
        } else {
            EXPECT_NE(written, target);
            EXPECT_EQ(ReadAll(target), "keep me");
            EXPECT_TRUE(fs::exists(written));
        }
        m_model.RemoveAllItems();
        fs::remove(target);
        fs::remove(written);
    }
}

TEST_F(TranscoderTest, ChosenSubtitleIsEmbeddedWhereTheContainerHoldsIt)
{
    struct Case
    {
        const char* preset;
        bool subtitleStream;
    };
    for (const Case& c : {Case{"mkv_h264_same", true}, Case{"avi_mpeg4_same", false}}) {
        SCOPED_TRACE(c.preset);
        DataItemPtr item = Add(Fixture("two_audio_subs.mkv"), c.preset);
        SubtitlesManager* subs = item->GetSubtitlesManager();
        ASSERT_GE(subs->GetCount(), 2u);
        ASSERT_TRUE(subs->SetStreamChecked(1));
        item->UpdateSubtitlesSettings();
        ASSERT_GE(item->GetSubtitleStreamForConversion(), 0);
        Recorder rec; // outlives the transcoder, whose worker calls it until the end
        Transcoder t;
        ASSERT_TRUE(Converted(t, rec, item));
        const Media::MediaInfo out =
            Media::Probe(item->GetDestinationPath(), Media::ExpectedInput::Unchecked());
        EXPECT_EQ(out.StreamsOf(Media::StreamKind::Subtitle).empty(), !c.subtitleStream);
        m_model.RemoveAllItems();
    }
}

TEST_F(TranscoderTest, EveryEnabledAudioTrackIsKeptWithinTheFormatLimit)
{
    struct Case
    {
        const char* preset;
        size_t tracks;
    };
    for (const Case& c : {Case{"mkv_h264_same", 2}, Case{"mp3_128", 1}}) {
        SCOPED_TRACE(c.preset);
        DataItemPtr item = Add(Fixture("two_audio_subs.mkv"), c.preset);
        ASSERT_EQ(item->GetEnabledAudioStreamsInfo().size(), 2u);
        Recorder rec; // outlives the transcoder, whose worker calls it until the end
        Transcoder t;
        ASSERT_TRUE(Converted(t, rec, item));
        const Media::MediaInfo out =
            Media::Probe(item->GetDestinationPath(), Media::ExpectedInput::Unchecked());
        EXPECT_EQ(out.StreamsOf(Media::StreamKind::Audio).size(), c.tracks);
        m_model.RemoveAllItems();
    }
}

// ---------------------------------------------------------------------------------------------
// Single-item jobs.

TEST_F(TranscoderTest, PreviewClipIsCutToTheClipDuration)
{
    struct Case
    {
        int64_t clipUs;
        double seconds;
    };
    const int64_t standardClip = Converter::kDefaultPreviewClipDurationUs;
    for (const Case& c : {Case{1000000, 1.0}, Case{standardClip, 2.0}}) {
        SCOPED_TRACE(c.clipUs);
        DataItemPtr item = Add(Fixture("video_2s.mp4"), "mp4_h264_480p");
        Recorder rec; // outlives the transcoder, whose worker calls it until the end
        Transcoder t;
        ASSERT_TRUE(Converted(t, rec, item, Converter::SIJT_PREVIEW_CLIP, c.clipUs));
        const Media::MediaInfo out =
            Media::Probe(rec.result->paths.front().utf8(), Media::ExpectedInput::Unchecked());
        EXPECT_NEAR(out.durationUs / 1e6, c.seconds, 0.15);
        m_model.RemoveAllItems();
    }
}

TEST_F(TranscoderTest, SwiftpassOnlyWhenNothingIsReencoded)
{
    // The picture is re-encoded (H.264 to HEVC) while the sound fits and is copied: the item is
    // not converted losslessly.
    m_model.SetLosslessConversionEnabled(true);
    DataItemPtr item = Add(Fixture("video_tone.mp4"), "hevc_mp4_same");
    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    ASSERT_TRUE(Converted(t, rec, item));
    const Media::MediaInfo out = Media::Probe(item->GetDestinationPath(), Media::ExpectedInput::Unchecked());
    ASSERT_TRUE(out.MainVideo());
    EXPECT_EQ(out.MainVideo()->codecName, "hevc");
    EXPECT_EQ(item->GetTranscodingFeatures(), TF_NONE);
}

TEST_F(TranscoderTest, LosslessTrimCopiesTheKeptPart)
{
    DataItemPtr item = Add(Fixture("video_2s.mp4"), "mp4_h264_480p");
    item->SetTrim(1000000, 2000000);
    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    ASSERT_TRUE(Converted(t, rec, item, Converter::SIJT_LOSSLESS_TRIM));
    EXPECT_EQ(item->GetTranscodingFeatures(), TF_SWIFTPASS);
    const Media::MediaInfo out =
        Media::Probe(rec.result->paths.front().utf8(), Media::ExpectedInput::Unchecked());
    // Cut at key frames (every 0.4 s in the fixture): about one second is kept.
    EXPECT_GT(out.durationUs, 700000);
    EXPECT_LT(out.durationUs, 1500000);
    ASSERT_TRUE(out.MainVideo());
    EXPECT_EQ(out.MainVideo()->codecName, "h264");
    EXPECT_EQ(out.MainVideo()->width, 64);
}

TEST_F(TranscoderTest, LosslessRotateWritesTheDisplayRotation)
{
    struct Case
    {
        int degrees;
        bool rotated;
    };
    for (const Case& c : {Case{90, true}, Case{0, false}}) {
        SCOPED_TRACE(c.degrees);
        DataItemPtr item = Add(Fixture("video_tone.mp4"), "mp4_h264_480p");
        TrimmedPreset preset = item->GetTrimmedPreset();
        preset.SetRotation(c.degrees);
        item->SetTrimmedPreset(preset);
        Recorder rec; // outlives the transcoder, whose worker calls it until the end
        Transcoder t;
        ASSERT_TRUE(Converted(t, rec, item, Converter::SIJT_LOSSLESS_ROTATE));
        const Media::MediaInfo out =
            Media::Probe(rec.result->paths.front().utf8(), Media::ExpectedInput::Unchecked());
        ASSERT_TRUE(out.MainVideo());
        EXPECT_EQ(out.MainVideo()->rotation != 0, c.rotated) << out.MainVideo()->rotation;
        EXPECT_EQ(out.MainVideo()->codecName, "h264");
        EXPECT_NEAR(out.durationUs / 1e6, 1.0, 0.15);
        m_model.RemoveAllItems();
    }
}

// ---------------------------------------------------------------------------------------------
// Subtitle extraction.

TEST_F(TranscoderTest, ExtractedSubtitlesHoldTheCues)
{
    DataItemPtr item = Add(Fixture("two_audio_subs.mkv"), "mkv_h264_same");
    const auto subs = item->GetSubtitleStreamsInfo();
    ASSERT_EQ(subs.size(), 1u);
    for (const char* format : {"srt", "ASS", "ssa"}) {
        SCOPED_TRACE(format);
        Recorder rec; // outlives the transcoder, whose worker calls it until the end
        Transcoder t;
        rec.Install(t, {item});
        const std::string path = OutDir() + "/clip_English." + format;
        t.ExtractSubtitles(item, subs.front().streamId, ioPath(path), format);
        ASSERT_TRUE(rec.WaitResult());
        ASSERT_TRUE(rec.result->success);
        ASSERT_EQ(rec.result->paths.size(), 1u);
        const std::string text = ReadAll(rec.result->paths.front().utf8());
        EXPECT_NE(text.find("Hello subtitles"), std::string::npos);
        EXPECT_NE(text.find("Second cue"), std::string::npos);
        EXPECT_EQ(rec.progress.back().first, 100);
        EXPECT_TRUE(rec.changes.empty()); // the item itself does not change
    }
    EXPECT_EQ(item->GetStatus(), DIS_READY);
    EXPECT_FALSE(HasPartialFile(OutDir()));
}

TEST_F(TranscoderTest, SubtitleExtractionRefusesBadArguments)
{
    DataItemPtr item = Add(Fixture("two_audio_subs.mkv"), "mkv_h264_same");
    std::list<Recorder> recorders; // outlive the transcoder, whose worker calls them until the end
    Transcoder t;
    EXPECT_THROW(t.ExtractSubtitles(item, 3, ioPath(OutDir() + "/a.vtt"), "vtt"), std::invalid_argument);
    EXPECT_THROW(t.ExtractSubtitles(nullptr, 3, ioPath(OutDir() + "/a.srt"), "srt"), std::invalid_argument);
    EXPECT_TRUE(t.ReadyToStart());

    // Stream 0 is the video, and a source that went away: each job ends unsuccessfully with
    // its own reason, writing nothing and never claiming 100 %.
    const std::string doomed = CopyFixture("two_audio_subs.mkv", "gone.mkv");
    DataItemPtr gone = Add(doomed, "mkv_h264_same");
    const unsigned int subtitleStream = gone->GetSubtitleStreamsInfo().front().streamId;
    fs::remove(doomed);
    struct Case
    {
        DataItemPtr source;
        unsigned int stream;
        Proc::TranscodingErrors code;
    };
    for (const Case& c :
         {Case{item, 0, Proc::ALL_DECODERS_DISABLED}, Case{gone, subtitleStream, Proc::CANT_OPEN_FILE}}) {
        SCOPED_TRACE(c.source->GetInputPath());
        Recorder& rec = recorders.emplace_back();
        rec.Install(t, {c.source});
        t.ExtractSubtitles(c.source, c.stream, ioPath(OutDir() + "/cues.srt"), "srt");
        ASSERT_TRUE(rec.WaitResult());
        EXPECT_FALSE(rec.result->success);
        EXPECT_FALSE(rec.result->aborted);
        EXPECT_TRUE(rec.result->paths.empty());
        EXPECT_EQ(rec.result->error.GetErrorCode(), c.code) << rec.result->error.GetErrorDescription();
        for (const auto& p : rec.progress)
            EXPECT_LT(p.first, 100);
        EXPECT_FALSE(fs::exists(OutDir() + "/cues.srt"));
    }
}

TEST_F(TranscoderTest, FailedPreviewClipNeverReports100)
{
    const std::string doomed = CopyFixture("video_tone.mp4", "gone.mp4");
    DataItemPtr item = Add(doomed, "mp4_h264_480p");
    fs::remove(doomed);
    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    rec.Install(t, {item});
    t.Start({item}, Converter::SIJT_PREVIEW_CLIP);
    ASSERT_TRUE(rec.WaitResult());
    EXPECT_FALSE(rec.result->success);
    EXPECT_EQ(rec.result->error.GetErrorCode(), Proc::CANT_OPEN_FILE);
    ASSERT_FALSE(rec.progress.empty());
    for (const auto& p : rec.progress)
        EXPECT_LT(p.first, 100);
}

} // namespace

namespace {

TEST_F(TranscoderTest, DamagedFramesAreSkippedAndTheItemKeepsTheirCount)
{
    // Three AAC frames in the middle of the sound overwritten with noise (their places from
    // ffprobe's packet list, which gives time, size and position in that order).
    const std::string damaged = CopyFixture("video_tone.mp4", "damaged.mp4");
    QProcess probe;
    probe.start(QStandardPaths::findExecutable("ffprobe"),
                {"-v", "error", "-select_streams", "a", "-show_entries", "packet=pts_time,pos,size", "-of",
                 "csv=p=0", QString::fromStdString(damaged)});
    ASSERT_TRUE(probe.waitForFinished(Velmora::Test::kGenerousMs));
    QFile file(QString::fromStdString(damaged));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    int hit = 0;
    for (const QString& line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n')) {
        const QStringList fields = line.split(',');
        if (fields.size() < 3 || fields[0].toDouble() < 0.4 || hit == 3)
            continue;
        file.seek(fields[2].toLongLong());
        QByteArray noise(fields[1].toInt(), '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + hit * 104729) % 251);
        file.write(noise);
        ++hit;
    }
    file.close();
    ASSERT_EQ(hit, 3);

    DataItemPtr item = Add(damaged, "mp3_128");
    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    rec.Install(t, {item});
    t.Start({item});
    ASSERT_TRUE(rec.WaitResult());
    ASSERT_TRUE(rec.result->success) << item->GetProcessingError().GetErrorDescription();
    EXPECT_EQ(item->GetStatus(), DIS_FINISHED);
    EXPECT_GE(item->GetDamagedFrames(), 1);
    EXPECT_LE(item->GetDamagedFrames(), 3);
    EXPECT_EQ(ItemJob::DamagedFramesText(item->GetDamagedFrames()).rfind("Finished with ", 0), 0u);
    EXPECT_NEAR(Media::Probe(rec.result->paths.front().utf8(), Media::ExpectedInput::Unchecked()).durationUs
                    / 1e6,
                1.0, 0.1);
}

// A batch of the model's own items, started as the program starts one (on copies the model made):
// the jobs hand every change to the model's thread (the item updater), which makes it, publishes
// the item's state and announces it; the item-changed and result callbacks come after, on the
// model's event thread.
TEST_F(TranscoderTest, JobsHandTheirChangesOfTheModelsItemsToTheModel)
{
    const unsigned int uid = Add(Fixture("video_tone.mp4"), "mp4_h264_480p")->GetUid();
    const std::vector<DataItemPtr> items = m_model.CopySelectedItemsForConversion();
    ASSERT_EQ(items.size(), 1u);
    const DataItemPtr item = items[0];
    ASSERT_EQ(item->GetUid(), uid);
    EXPECT_EQ(item->GetOwner(), nullptr);
    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    rec.statusOf = [this](unsigned int changed) {
        const ItemStatePtr state = m_model.GetItemState(changed);
        return state ? state->status : DIS_ANALYSING;
    };
    Transcoder t;
    t.SetItemUpdater(
        [this](unsigned int changed, std::function<void(DataItem&)> apply, std::function<void()> then) {
            m_model.UpdateItem(changed, std::move(apply), std::move(then));
        });
    rec.Install(t, {item});
    t.Start({item});
    ASSERT_TRUE(rec.WaitResult());
    ASSERT_TRUE(rec.result->success) << m_model.GetItemState(uid)->error.GetErrorDescription();
    // Made before the result came: the item's published state says finished; the copy given to
    // the batch stays as it was.
    EXPECT_EQ(item->GetStatus(), DIS_READY);
    const ItemStatePtr state = m_model.GetItemState(uid);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, DIS_FINISHED);
    EXPECT_EQ(state->progress, 100);
    EXPECT_EQ(state->destination, rec.result->paths.front().utf8());
    // A callback reads the item as it is by then (a later change may be made already): the
    // statuses seen follow the batch's order and end finished.
    const std::vector<DataItemStatus> order{DIS_WAITING, DIS_CONVERTING, DIS_FINISHED};
    std::vector<long> seen;
    for (DataItemStatus status : rec.StatusesOf(uid))
        seen.push_back(std::find(order.begin(), order.end(), status) - order.begin());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 2) << "finished last";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())
                && std::adjacent_find(seen.begin(), seen.end()) == seen.end());
    std::lock_guard<std::mutex> lock(rec.mutex);
    EXPECT_EQ(rec.order.back(), "result");
    EXPECT_TRUE(rec.threadNames.count("rs-model-events")) << "the callbacks follow the model's changes";
}

} // namespace
