// From an item, its preset and its effect chains to the job description; how MediaEngine's
// failures become processing errors; preset frame rates as fractions.

#include "TranscodeBase/ConverterCore.h"
#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/TranscoderFeaturesManager.h"
#include "TranscodeBase/TranscoderModel.h"
#include "TranscodeBase/WatermarkMixer.h"

#include "BaseFacets/ThreadName.h"
#include "ConsumerFacade/PresetStorage.h"
#include "MediaEngine/HardwareEncoders.h"
#include "MediaEngine/Probe.h"
#include "Tests/Support/TestSupport.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/EffectSettingsChain.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

using namespace Velmora;
using Media::MediaErrorKind;

namespace {

// One row of the mapping: the failure's kind and the step it happened in go in, the error code and
// the codec come out. An empty codec means the error names none.
struct ErrorCase
{
    MediaErrorKind kind;
    const char* step;
    Proc::TranscodingErrors code;
    const char* codec; // codec id the error names
};

// The kind alone does not decide the code. CannotOpen at "open input" is about the source, at
// "open output" about the file to be written; InvalidData is a bad source while decoding but a
// refused setting when the video encoder opens.
TEST(TranscoderItemJobTest, MediaErrorsMapToTheCodesTheUserIsShown)
{
    // The two codec ids differ, so a row shows whether the error took the video or the audio one:
    // "open audio encoder" has to name ac3, not mpeg2video.
    ItemJob::Plan plan;
    plan.videoCodecId = "mpeg2video";
    plan.audioCodecId = "ac3";
    const ErrorCase cases[] = {
        {MediaErrorKind::Stopped, "convert", Proc::OPERATION_ABORTED, ""},
        {MediaErrorKind::DiskFull, "write packet", Proc::NOT_ENOUGH_DISK_SPACE, ""},
        {MediaErrorKind::FolderGone, "check output folder", Proc::OUTPUT_FOLDER_REMOVED, ""},
        {MediaErrorKind::ReadOnly, "create output file", Proc::OUTPUT_READ_ONLY, ""},
        {MediaErrorKind::OutputReplaced, "check output file", Proc::OUTPUT_FILE_REPLACED, ""},
        {MediaErrorKind::CannotWrite, "open output", Proc::CAN_NOT_CREATE_OUTPUT_FILE, ""},
        {MediaErrorKind::CannotOpen, "open input", Proc::CANT_OPEN_FILE, ""},
        {MediaErrorKind::CannotOpen, "open output", Proc::CAN_NOT_CREATE_OUTPUT_FILE, ""},
        {MediaErrorKind::InvalidData, "decode", Proc::SOURCE_FILE_IO_ERROR, ""},
        {MediaErrorKind::TimedOut, "read packet", Proc::SOURCE_FILE_IO_ERROR, ""},
        {MediaErrorKind::OutOfMemory, "open video encoder", Proc::MEMORY_ENCODER_NOT_ENOUGH, "mpeg2video"},
        // An encoder that refuses the settings (the resolution, mostly) names its codec.
        {MediaErrorKind::InvalidData, "open video encoder", Proc::ENCODER_NOT_EXISTS, "mpeg2video"},
        {MediaErrorKind::Unsupported, "open audio encoder", Proc::ALL_ENCODERS_DISABLED, "ac3"},
        {MediaErrorKind::Unsupported, "open decoder", Proc::ALL_DECODERS_DISABLED, ""},
        {MediaErrorKind::Unsupported, "choose output format", Proc::UNSUPPORTED_CODEC_BY_FORMAT,
         "mpeg2video"},
        {MediaErrorKind::Unsupported, "choose streams", Proc::UNSUPPORTED_MEDIA_TYPE, ""},
        {MediaErrorKind::Unknown, "", Proc::TRANSCODING_EXCEPTION, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Media::KindName(c.kind)) + " at " + c.step);
        // The plan is passed for its codec ids, which the kind and step do not carry.
        const Proc::ProcessingError e = ItemJob::ProcessingErrorOf(c.kind, c.step, "text", &plan);
        EXPECT_EQ(e.GetErrorCode(), c.code);
        EXPECT_EQ(e.GetCodecID(), c.codec);
    }
}

// The engine's text tells causes apart that share a kind.
TEST(TranscoderItemJobTest, ErrorTextsNameTheCauseTheUserIsShown)
{
    // No codec is expected here, and the call below leaves the plan out: the mapping works without
    // one.
    struct TextCase
    {
        MediaErrorKind kind;
        const char* step;
        const char* text;
        Proc::TranscodingErrors code;
    };
    // The same text means different things at different steps. "Permission denied" has a code of
    // its own for the input but stays the general one for the output, and a missing file is a lost
    // source at "open input" but a removed folder at "rename output".
    const TextCase cases[] = {
        {MediaErrorKind::CannotOpen, "open input", "Permission denied", Proc::INPUT_NOT_READABLE},
        {MediaErrorKind::CannotOpen, "open input", "No such file or directory", Proc::CANT_OPEN_FILE},
        {MediaErrorKind::CannotOpen, "rename output", "No such file or directory",
         Proc::OUTPUT_FOLDER_REMOVED},
        {MediaErrorKind::CannotWrite, "write packet", "The output folder was removed",
         Proc::OUTPUT_FOLDER_REMOVED},
        {MediaErrorKind::CannotOpen, "open output", "Not a directory", Proc::CAN_NOT_CREATE_OUTPUT_FILE},
        {MediaErrorKind::CannotOpen, "open output", "Permission denied", Proc::CAN_NOT_CREATE_OUTPUT_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + ": " + c.text);
        EXPECT_EQ(ItemJob::ProcessingErrorOf(c.kind, c.step, c.text).GetErrorCode(), c.code);
    }
}

// A result is judged by its status first; its kind and step matter when it failed.
TEST(TranscoderItemJobTest, ResultsMapLikeTheirErrors)
{
    Media::TranscodeResult r;
    r.status = Media::TranscodeResult::Status::Finished;
    EXPECT_EQ(ItemJob::ProcessingErrorOf(r).GetErrorCode(), Proc::NO_ERRORS);
    r.status = Media::TranscodeResult::Status::Stopped;
    // Unknown by itself maps to TRANSCODING_EXCEPTION, so this shows that the Stopped status wins
    // over the kind.
    r.errorKind = MediaErrorKind::Unknown;
    EXPECT_EQ(ItemJob::ProcessingErrorOf(r).GetErrorCode(), Proc::OPERATION_ABORTED);
    r.status = Media::TranscodeResult::Status::Failed;
    r.errorKind = MediaErrorKind::DiskFull;
    r.errorStep = "write trailer";
    EXPECT_EQ(ItemJob::ProcessingErrorOf(r).GetErrorCode(), Proc::NOT_ENOUGH_DISK_SPACE);

    // A thrown error takes the same mapping as a failed result, and the engine's text has to
    // survive in the description.
    const Media::MediaError thrown(MediaErrorKind::CannotOpen, -2, "open input", "/x.mp4", "No such file");
    const Proc::ProcessingError e = ItemJob::ProcessingErrorOf(thrown);
    EXPECT_EQ(e.GetErrorCode(), Proc::CANT_OPEN_FILE);
    EXPECT_NE(e.GetErrorDescription().find("No such file"), std::string::npos);
}

// Numerator and denominator are compared separately, so the exact form counts. The NTSC rates
// become multiples of 1000 over 1001 (29.97 is 30000/1001), whole rates get the denominator 1, and
// 12.5 stays 12500/1000 without being reduced to 25/2. Zero and negative rates both give 0/1,
// which is no rate but still has a valid denominator.
TEST(TranscoderItemJobTest, PresetFrameRatesBecomeExactFractions)
{
    struct Case
    {
        double fps;
        int num, den;
    };
    for (const Case& c :
         {Case{0, 0, 1}, Case{-5, 0, 1}, Case{25, 25, 1}, Case{10, 10, 1}, Case{29.97, 30000, 1001},
          Case{23.976, 24000, 1001}, Case{59.94, 60000, 1001}, Case{12.5, 12500, 1000}}) {
        SCOPED_TRACE(c.fps);
        // Neither value is a possible result, so an output the function leaves untouched fails the
        // comparison.
        int num = -1, den = -1;
        ItemJob::FrameRateFraction(c.fps, num, den);
        EXPECT_EQ(num, c.num);
        EXPECT_EQ(den, c.den);
    }
}

// ---------------------------------------------------------------------------------------------
// The mapping from an item to its job description.

Conf::PresetPtr CataloguePreset(const std::string& id)
{
    // The catalogue is loaded once, on the first call, and shared by the tests after that. A test
    // that wants a different preset has to clone it, or it would change the preset for those that
    // run later.
    static ClientAPI::PresetStoragePtr storage = [] {
        auto s = ClientAPI::PresetStorage::Create();
        const QString file = Test::ResourcePath("Presets/StandardPresets.json");
        s->LoadPresets(ioPath(file.toStdString()), ioPath());
        return s;
    }();
    return storage->GetPreset(id);
}

// An item probed from a fixture, with `presetId`, ready to convert into the run folder.
DataItemPtr ProbedItem(const char* fixture, const std::string& presetId, bool lossless)
{
    // The steps do by hand what the model does for an added file: analyse it, store the
    // description together with the input that was analysed, and mark the item ready.
    const std::string path = Test::FixturePath(fixture).toStdString();
    auto item = std::make_shared<DataItem>(1, path, TrimmedPreset(CataloguePreset(presetId)));
    Media::JobControl control;
    MediaAnalysis analysis = AnalyzeMedia(path, false, control);
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
    // this function has one to return.
    EXPECT_TRUE(analysis.ok) << fixture;
    item->SetMediaDescription(analysis.media);
    item->SetAnalysedInput(analysis.input);
    item->SetStatus(DIS_READY);
    item->SetLosslessAllowed(lossless);
    const std::string extension = item->GetTrimmedPreset().GetExtension();
    // The extension comes from the preset, so path and format agree. The path has to be set:
    // BuildItemJob refuses an item that has none.
    item->SetDestinationPath(Test::RunFolder().toStdString() + "/out." + extension, false);
    return item;
}

// Follows three kinds of preset into the job: one that fixes everything, one driven by quality,
// and one that writes a picture.
TEST(TranscoderItemJobTest, PresetSettingsReachTheEncoders)
{
    // Fixed size, frame rate, sample rate and layout, constant bitrates.
    ItemJob::Plan plan = ItemJob::BuildItemJob(*ProbedItem("video_tone.mp4", "3gp_h263_qcif", true), {});
    const Media::ConversionSetup& job = plan.job;
    ASSERT_EQ(job.inputs.size(), 1u);
    // Copying is allowed for this item, yet it has to be encoded, as the preset asks for another
    // codec, size and sample rate.
    EXPECT_FALSE(plan.StreamCopy());
    EXPECT_EQ(job.video.encoder, "h263");
    EXPECT_EQ(job.video.width, 176);
    EXPECT_EQ(job.video.height, 144);
    EXPECT_EQ(job.video.resizeMode, Media::ResizeMode::Letterbox);
    // The frame rate reaches the job as a fraction, here 15/1.
    EXPECT_EQ(job.video.frameRateNum, 15);
    EXPECT_EQ(job.video.frameRateDen, 1);
    EXPECT_EQ(job.video.bitrateMode, Media::BitrateMode::Cbr);
    EXPECT_EQ(job.video.bitrate, 128000);
    EXPECT_EQ(job.audio.sampleRate, 22050);
    EXPECT_EQ(job.audio.channelLayout, "mono");
    EXPECT_EQ(job.audio.bitrate, 32000);
    EXPECT_EQ(job.output.container, CataloguePreset("3gp_h263_qcif")->GetMuxer());

    // Quality presets speak the encoder's own scale; a picture preset writes one picture.
    plan = ItemJob::BuildItemJob(*ProbedItem("video_tone.mp4", "mkv_h264_same", false), {});
    // A quality preset leaves the size alone, which the job expresses as a width of 0, and hands
    // its quality to the encoder as an option in text form.
    EXPECT_EQ(plan.job.video.bitrateMode, Media::BitrateMode::Vbr);
    EXPECT_EQ(plan.job.video.options.at("crf"), "20");
    EXPECT_EQ(plan.job.video.width, 0);
    plan = ItemJob::BuildItemJob(*ProbedItem("video_2s.mp4", "jpg_same", true), {});
    EXPECT_EQ(plan.job.output.kind, Media::OutputKind::Image);
    EXPECT_FALSE(plan.job.audio.enabled);
    // The picture is taken from inside the clip, not from its very first moment.
    EXPECT_GT(plan.job.output.imageTimeUs, 0);
}

// Presets give their limits for a landscape frame, so the job has to turn them when the display
// rotation makes the picture portrait. Working from the stored size would squeeze this clip into
// 854x480 lying down.
TEST(TranscoderItemJobTest, SizesFollowThePictureAsItIsShown)
{
    // A phone clip stored 1280x720 with a quarter display rotation is shown 720x1280.
    QTemporaryDir dir;
    // The second run reads what the first one wrote, so their order matters. It copies the stream
    // and adds the rotation as metadata, which leaves the stored picture at 1280x720.
    const QString plain = dir.path() + "/plain.mp4";
    const QString clip = dir.path() + "/phone.mp4";
    for (const QStringList& args :
         {QStringList{"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=0.2", "-c:v", "libx264",
                      "-preset", "ultrafast", plain},
          QStringList{"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", clip}}) {
        QProcess ffmpeg;
        ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"),
                     QStringList{"-hide_banner", "-loglevel", "error", "-nostdin"} + args);
        ASSERT_TRUE(ffmpeg.waitForFinished(Velmora::Test::kGenerousMs) && ffmpeg.exitCode() == 0);
    }
    // The expected width and height are those of the job; 0 by 0 means that no scaling is asked
    // for.
    struct Case
    {
        const char* preset;
        int w, h;
        Media::ResizeMode mode;
    };
    // "Up to" 854x480 holds a portrait picture to 480x854; a fixed vertical frame is filled.
    for (const Case& c : {Case{"mp4_h264_480p", 480, 854, Media::ResizeMode::KeepAspect},
                          Case{"online_vertical", 1080, 1920, Media::ResizeMode::Letterbox},
                          Case{"mp4_h264_720p", 0, 0, Media::ResizeMode::Letterbox}}) {
        // The shown picture is 720x1280. For 480p the turned limit is 480x854. The 720p limit
        // turned the same way is 720x1280, which the picture already has, so its size stays 0. The
        // vertical preset's 1080x1920 is upright already and is not turned.
        SCOPED_TRACE(c.preset);
        auto item =
            std::make_shared<DataItem>(1, clip.toStdString(), TrimmedPreset(CataloguePreset(c.preset)));
        Media::JobControl control;
        const MediaAnalysis analysis = AnalyzeMedia(clip.toStdString(), false, control);
        ASSERT_TRUE(analysis.ok);
        item->SetMediaDescription(analysis.media);
        item->SetAnalysedInput(analysis.input);
        item->SetStatus(DIS_READY);
        // Copying is switched off so that the size is decided for an encoder in all three cases.
        item->SetLosslessAllowed(false);
        item->SetDestinationPath(dir.path().toStdString() + "/out.mp4", false);
        const ItemJob::Plan plan = ItemJob::BuildItemJob(*item, {});
        EXPECT_EQ(plan.job.video.width, c.w);
        EXPECT_EQ(plan.job.video.height, c.h);
        EXPECT_EQ(plan.job.video.resizeMode, c.mode);
    }
}

// A machine with a working NVENC H.264 encoder and nothing else.
struct NvencOnly : Media::HardwareProbe
{
    bool IsBuilt(const std::string& encoder) override { return encoder == "h264_nvenc"; }
    bool CreateDevice(const std::string& api, std::string&) override { return api == "cuda"; }
    // A session opens whenever it is asked for, so the two answers above decide alone which
    // encoder counts as working.
    bool OpenSession(const std::string&, std::string&) override { return true; }
};

// Keeps what the manager reports, for a test that waits on another thread. The reports arrive on
// the manager's worker, so the fields are written under the mutex and have to be read under it
// too.
struct FeatureRecorder : ITranscoderFeaturesHandler
{
    std::mutex mutex;
    std::condition_variable changed;
    // Empty until the first report, which tells "nothing reported yet" from a report without
    // presets.
    std::optional<std::map<std::string, TranscodingFeatures>> presets;
    std::map<unsigned int, TranscodingFeatures> items;
    std::string thread;
    void SetPresetsCapabilities(std::map<std::string, TranscodingFeatures> c) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        presets = std::move(c);
        // Taken inside the call, as this is the thread whose name the test wants to know.
        thread = Core::CurrentThreadName();
        changed.notify_all();
    }
    void SetItemCapabilities(unsigned int uid, TranscodingFeatures f, bool) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        items[uid] = f;
        changed.notify_all();
    }
};

TEST(TranscoderItemJobTest, WorkingHardwareEncodesItsCodecsAndIsReported)
{
    // The probe is global to the engine, so it is replaced before anything asks for acceleration
    // and put back further down; otherwise later tests would see this machine too.
    Media::SetHardwareProbe(std::make_shared<NvencOnly>());
    EXPECT_TRUE(ConverterCore::IsExistAcceleration("h264"));
    EXPECT_FALSE(ConverterCore::IsExistAcceleration("hevc"));

    // H.264 goes to NVENC with the software encoder behind it; H.265 stays in software.
    ItemJob::Plan plan = ItemJob::BuildItemJob(*ProbedItem("video_tone.mp4", "mp4_h264_480p", false), {});
    // The job names both encoders: the hardware one to try and the software one to use if it does
    // not open.
    EXPECT_EQ(plan.job.video.encoder, "h264_nvenc");
    EXPECT_EQ(plan.job.video.fallbackEncoder, "libx264");
    EXPECT_EQ(plan.acceleration, TF_NVIDIA);
    const ItemJob::Plan hevc =
        ItemJob::BuildItemJob(*ProbedItem("video_tone.mp4", "hevc_mp4_1080p", false), {});
    EXPECT_EQ(hevc.job.video.encoder, "libx265");
    EXPECT_EQ(hevc.acceleration, TF_NONE);

    // The presets panel and the rows learn it from the features manager.
    TranscoderModel model;
    // A copied stream uses no encoder, so with lossless conversion on the item would have no
    // acceleration to report.
    model.SetLosslessConversionEnabled(false);
    const unsigned int uid = model.AddItem(Velmora::Test::FixturePath("video_tone.mp4").toStdString(),
                                           CataloguePreset("mp4_h264_480p"));
    // The item has to be analysed before the manager can judge it.
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    // Declared outside the block, so the recorder outlives the manager that calls it.
    FeatureRecorder recorder;
    {
        // The second map gives the video codec of each preset that has one. The MP3 preset is
        // missing from it and is still reported, as TF_NONE.
        auto manager =
            TranscoderFeaturesManager::Create(model, {"mp4_h264_480p", "hevc_mp4_1080p", "mp3_128"},
                                              {{"mp4_h264_480p", "h264"}, {"hevc_mp4_1080p", "hevc"}});
        manager->RegisterHandler(&recorder);
        manager->UpdateCapabilities();
        std::unique_lock<std::mutex> lock(recorder.mutex);
        // Presets and items are reported by separate calls, so the wait needs both. A report that
        // arrived before the lock was taken is found by the first look at the condition.
        ASSERT_TRUE(recorder.changed.wait_for(lock, std::chrono::seconds(30),
                                              [&] { return recorder.presets && recorder.items.count(uid); }));
        const std::map<std::string, TranscodingFeatures> expected{
            {"mp4_h264_480p", TF_NVIDIA}, {"hevc_mp4_1080p", TF_NONE}, {"mp3_128", TF_NONE}};
        EXPECT_EQ(*recorder.presets, expected);
        EXPECT_EQ(recorder.items[uid], TF_NVIDIA);
        EXPECT_EQ(recorder.thread, "rs-features");
        // Released before unregistering, so that a report still under way can get the mutex and
        // finish instead of blocking against this thread.
        lock.unlock();
        manager->UnregisterHandler(&recorder);
    }

    // Run where the encoder cannot open: the software encoder writes the file.
    Media::SetHardwareProbe(nullptr);
    const Media::TranscodeResult result = Media::TranscodeJob(plan.job).Run(nullptr);
    ASSERT_TRUE(result.Succeeded()) << result.errorText;
    const Media::MediaInfo out = Media::Probe(result.outputPath, Media::ExpectedInput::Unchecked());
    ASSERT_NE(out.MainVideo(), nullptr);
    EXPECT_EQ(out.MainVideo()->codecName, "h264");
}

// A stream can be copied only while nothing changes its content. The rotation and the volume each
// touch one stream, while a cut concerns both.
TEST(TranscoderItemJobTest, EffectsAndCutsTurnCopyIntoConversion)
{
    // Without effects the lossless item is copied as it is.
    DataItemPtr item = ProbedItem("video_tone.mp4", "mp4_h264_same", true);
    ItemJob::Plan plan = ItemJob::BuildItemJob(*item, {});
    EXPECT_TRUE(plan.videoCopied);
    EXPECT_TRUE(plan.audioCopied);
    EXPECT_TRUE(plan.job.inputs.front().videoFilter.empty());

    Proc::EffectSettingsChain video, audio;
    video.Set(std::make_shared<Proc::SettingsEffectTranspose>(1));
    // The times are microseconds and name the part that is kept: of this clip of about one second,
    // 0.2 s to 0.8 s remain.
    video.Set(std::make_shared<Proc::SettingsFilterCutController>(200000, 800000, AV_TIME_NONE, false));
    audio.Set(std::make_shared<Proc::SettingsFilterAudioVolume>(2.0, false));
    ItemJob::Options options;
    // The options hold plain pointers, so the chains have to live until the job is built.
    options.videoChain = &video;
    options.audioChain = &audio;
    plan = ItemJob::BuildItemJob(*item, options);
    // This refers into the plan, so it is no longer used once the plan is assigned again; the
    // checks after that start from the plan.
    const Media::InputSetup& in = plan.job.inputs.front();
    EXPECT_FALSE(plan.videoCopied);
    EXPECT_FALSE(plan.audioCopied);
    EXPECT_FALSE(in.videoFilter.empty());
    EXPECT_FALSE(in.audioFilter.empty());
    ASSERT_EQ(in.keep.size(), 1u);
    EXPECT_EQ(in.keep.front().start, 200000);
    EXPECT_EQ(in.keep.front().end, 800000);

    // The item's own trim wins over a cut in the chain; a trim alone also stops copying.
    item->SetTrim(100000, 500000);
    plan = ItemJob::BuildItemJob(*item, options);
    ASSERT_EQ(plan.job.inputs.front().keep.size(), 1u);
    EXPECT_EQ(plan.job.inputs.front().keep.front().start, 100000);
    // Built without the chains, so the trim is the one thing left that can prevent copying.
    plan = ItemJob::BuildItemJob(*item, {});
    EXPECT_FALSE(plan.StreamCopy());
}

// Covers the effects that need more than a filter text: pictures laid over the video, and a first
// pass that leaves a file for the second.
TEST(TranscoderItemJobTest, OverlaysAndStabilisationShapeTheJob)
{
    // A mixer without a picture draws nothing: the lossless item is still copied.
    DataItemPtr item = ProbedItem("video_tone.mp4", "mp4_h264_same", true);
    Proc::EffectSettingsChain video;
    // The tag keeps this mixer apart from the captions mixer set later, although both have the
    // same type.
    video.Set(std::make_shared<Proc::SettingsWatermarkMixer>(), Proc::kWatermarkTag);
    ItemJob::Options options;
    options.videoChain = &video;
    EXPECT_TRUE(ItemJob::BuildItemJob(*item, options).videoCopied);

    // Captions are laid in output pixels: the preset's size (176x144) is made before them.
    item = ProbedItem("video_tone.mp4", "3gp_h263_qcif", false);
    auto captions = std::make_shared<Proc::SettingsWatermarkMixer>();
    // The job is built but not run, so the picture's size matters here and its pixels are left
    // unset.
    captions->SetImage(QImage(20, 10, QImage::Format_RGBA8888), Conf::FrameInfo{20, 10, 2, 1});
    video.Set(captions, Proc::kCaptionsTag);
    ItemJob::Plan plan = ItemJob::BuildItemJob(*item, options);
    const Media::InputSetup& in = plan.job.inputs.front();
    // The empty watermark mixer is still in the chain, so a single still also shows that it adds
    // none.
    ASSERT_EQ(in.videoStills.size(), 1u);
    EXPECT_EQ(in.videoStills.front().label, "cap0");
    // Filters run in the order of the text, so scaling and padding have to stand before the
    // overlay. The other way round, captions laid out for 176x144 would be placed on the source's
    // size and then scaled with it.
    const size_t scale = in.videoFilter.find("pad=176:144");
    ASSERT_NE(scale, std::string::npos) << in.videoFilter;
    EXPECT_LT(scale, in.videoFilter.find("overlay")) << in.videoFilter;
    // The captions travel inside the job as a still, so no helper file has to be written or
    // removed.
    EXPECT_TRUE(plan.scratchFiles.empty());

    // Stabilisation measures first into a helper file of the scratch folder, when there is one.
    QTemporaryDir scratch;
    // The captions are removed, leaving the stabiliser alone in the chain.
    video.Clear();
    video.Set(std::make_shared<Proc::SettingsEffectStabilizer>());
    plan = ItemJob::BuildItemJob(*item, options);
    EXPECT_TRUE(plan.job.inputs.front().videoMeasureFilter.empty()); // no folder: one pass
    EXPECT_NE(plan.job.inputs.front().videoFilter.find("deshake"), std::string::npos);
    options.scratchDir = scratch.path().toStdString();
    plan = ItemJob::BuildItemJob(*item, options);
    // The two-pass filters are an optional part of FFmpeg, so these checks run where they are
    // available.
    if (Media::HasTwoPassStabilizer()) {
        ASSERT_EQ(plan.scratchFiles.size(), 1u);
        EXPECT_EQ(std::filesystem::path(plan.scratchFiles.front()).parent_path(),
                  std::filesystem::path(options.scratchDir));
        EXPECT_NE(plan.job.inputs.front().videoMeasureFilter.find("vidstabdetect"), std::string::npos);
        EXPECT_NE(plan.job.inputs.front().videoFilter.find("vidstabtransform"), std::string::npos);
        // Building the same job again gives another file name, so two conversions sharing a
        // scratch folder do not overwrite each other's measurements.
        EXPECT_NE(ItemJob::BuildItemJob(*item, options).scratchFiles, plan.scratchFiles);
    }
}

// A job that cannot work is refused by an exception while it is being built, before any output
// exists, and its code says what is missing.
TEST(TranscoderItemJobTest, ItemsThatCannotBeConvertedAreRefusedWithTheirCode)
{
    struct Case
    {
        const char* fixture;
        const char* preset;
        Proc::TranscodingErrors code;
    };
    // The first file has no picture for a GIF, the second no sound for a WAV.
    for (const Case& c : {Case{"audio_mono.mp3", "gif_320", Proc::NO_ELIGIBLE_STREAMS},
                          Case{"odd_63x47.mkv", "wav_cd", Proc::NO_INPUT_AUDIO_STREAM_FOR_AUDIO_PRESET}}) {
        SCOPED_TRACE(c.preset);
        try {
            ItemJob::BuildItemJob(*ProbedItem(c.fixture, c.preset, false), {});
            // Reached when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << "not refused";
        } catch (const Proc::ProcException& e) {
            EXPECT_EQ(e.GetError().GetErrorCode(), c.code);
        }
    }
    // All audio tracks switched off: nothing for an audio preset either.
    DataItemPtr item = ProbedItem("video_tone.mp4", "mp3_128", false);
    // The file does have sound, so this shows that the user's selection of tracks counts, not just
    // what the file contains.
    item->DisableAllAudioStreams();
    EXPECT_THROW(ItemJob::BuildItemJob(*item, {}), Proc::ProcException);
    // No output path: nothing can be written.
    item = ProbedItem("video_tone.mp4", "mp3_128", false);
    item->SetDestinationPath(std::string(), false);
    try {
        ItemJob::BuildItemJob(*item, {});
        ADD_FAILURE() << "not refused";
    } catch (const Proc::ProcException& e) {
        EXPECT_EQ(e.GetError().GetErrorCode(), Proc::CAN_NOT_CREATE_OUTPUT_FILE);
    }
}

// The user's VBR quality (0 best .. 31 smallest) becomes each encoder's own quality option;
// a chosen constant bitrate becomes the encoder's target.
TEST(TranscoderItemJobTest, ChosenQualityReachesEachEncodersOwnOption)
{
    // One row gives a preset, the quality the user chose and what the encoder has to receive. The
    // options are a subset: others may be present without failing the test.
    struct Case
    {
        const char* preset;
        int64_t vbr;
        bool audio;                                 // the option is the audio encoder's
        std::map<std::string, std::string> options; // expected, among others
        int64_t bitrate;                            // expected bitrate, -1: not checked
    };
    // FFmpeg counts global_quality in steps of 118 per quantiser, so MPEG-4 quality 12 gives 12 x
    // 118 = 1416, and 0 is raised to 1 and gives 118. For MP3 the range 0 to 31 is mapped to V0 to
    // V9, so 31 gives 9 x 118 = 1062. Vorbis runs the other way, its best being 10: 10 x 118 =
    // 1180. VP8 needs qmin lowered to admit a crf of 2, and VP9 needs a bitrate of 0 for pure
    // quality.
    const Case cases[] = {
        {"mp4_h264_720p", 18, false, {{"crf", "18"}}, -1},
        {"hevc_mp4_1080p", 0, false, {{"crf", "0"}}, -1},
        {"webm_vp8_720p", 2, false, {{"crf", "2"}, {"qmin", "2"}}, -1},
        {"webm_vp8_720p", 20, false, {{"crf", "20"}}, -1},
        {"html5_webm_vp9", 31, false, {{"crf", "31"}, {"b", "0"}}, -1},
        {"avi_mpeg4_720p", 12, false, {{"flags", "+qscale"}, {"global_quality", "1416"}}, -1},
        {"avi_mpeg4_720p",
         0,
         false,
         {{"flags", "+qscale"}, {"global_quality", "118"}},
         -1},                                                                         // 0 is no quantiser
        {"mp3_192", 0, true, {{"flags", "+qscale"}, {"global_quality", "0"}}, 0},     // LAME V0
        {"mp3_192", 31, true, {{"flags", "+qscale"}, {"global_quality", "1062"}}, 0}, // LAME V9
        {"ogg_vorbis_192", 0, true, {{"flags", "+qscale"}, {"global_quality", "1180"}}, 0},
        {"aac_192", 31, true, {{"flags", "+qscale"}, {"global_quality", "12"}}, 0},
        {"opus_128", 12, true, {{"vbr", "on"}}, 128000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " VBR " + std::to_string(c.vbr));
        DataItemPtr item = ProbedItem("video_tone.mp4", c.preset, false);
        // The quality is set on a local preset, which takes effect when it is handed back to the
        // item.
        TrimmedPreset preset = item->GetTrimmedPreset();
        preset.SetVBR(c.vbr);
        item->SetTrimmedPreset(preset);
        const ItemJob::Plan plan = ItemJob::BuildItemJob(*item, {});
        const auto& options = c.audio ? plan.job.audio.options : plan.job.video.options;
        for (const auto& [key, value] : c.options) {
            // Checked first because at() throws on a missing key, which would hide the name of the
            // option.
            ASSERT_TRUE(options.count(key)) << key;
            EXPECT_EQ(options.at(key), value) << key;
        }
        if (c.bitrate >= 0) {
            // Encoders steered by quality get no target, so 0 is expected. Opus keeps its 128000,
            // as its variable mode works around a target bitrate.
            EXPECT_EQ(plan.job.audio.bitrate, c.bitrate);
        }
    }

    DataItemPtr item = ProbedItem("video_tone.mp4", "mp4_h264_720p", false);
    TrimmedPreset preset = item->GetTrimmedPreset();
    preset.SetCBR(1234000);
    item->SetTrimmedPreset(preset);
    const ItemJob::Plan plan = ItemJob::BuildItemJob(*item, {});
    EXPECT_EQ(plan.job.video.bitrateMode, Media::BitrateMode::Cbr);
    EXPECT_EQ(plan.job.video.bitrate, 1234000);
    // A crf left beside the bitrate would compete with it for the encoder's rate control, so it
    // has to be gone.
    EXPECT_FALSE(plan.job.video.options.count("crf"));
}

// An untouched JPEG or WebP picture is encoded at the quality its editor shows (the default),
// and a higher quality is a finer encoder setting.
TEST(TranscoderItemJobTest, PictureQualityIsTheOneTheEditorShows)
{
    // The flag tells which way the option moves as the quality goes up: down for the JPEG
    // quantiser, up for the WebP quality.
    const struct
    {
        const char* preset;
        const char* option;
        bool rises;
    } cases[] = {
        {"jpg_same", "global_quality", false}, // a quantiser: lower is finer
        {"webp_same", "quality", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        // A new item is made for each call, so a quality set in one call cannot reach the next.
        // Without a value the preset is left untouched.
        const auto optionAt = [&](std::optional<int64_t> percent) {
            DataItemPtr item = ProbedItem("video_2s.mp4", c.preset, true);
            if (percent) {
                TrimmedPreset preset = item->GetTrimmedPreset();
                preset.SetImageQuality(*percent);
                item->SetTrimmedPreset(preset);
            }
            const auto options = ItemJob::BuildItemJob(*item, {}).job.video.options;
            EXPECT_TRUE(options.count(c.option));
            // A missing option gives -1 instead of an exception, after the expectation above has
            // recorded it.
            return options.count(c.option) ? std::stoll(options.at(c.option)) : -1;
        };
        const int64_t untouched = optionAt(std::nullopt);
        // The default is read from an empty preset and then set explicitly; both ways have to give
        // the same encoder setting.
        EXPECT_EQ(untouched, optionAt(TrimmedPreset().GetImageQuality()));
        const int64_t finer = optionAt(95);
        // Equal values would satisfy the next check for JPEG, where no rise is expected, so a real
        // difference is required first.
        EXPECT_NE(finer, untouched);
        EXPECT_EQ(finer > untouched, c.rises);
    }
}

// With lossless conversion on, a stream that fits the preset is copied, unless the user chose
// a bitrate of their own for it: that bitrate is encoded.
TEST(TranscoderItemJobTest, ChosenBitrateIsEncodedWhereTheStreamCouldBeCopied)
{
    // An MP3 preset that keeps the input's channels, so the mono fixture fits it.
    const auto mp3 = static_cast<const Conf::Preset&>(*CataloguePreset("mp3_128")).Clone();
    // Changed on the clone, so the shared catalogue keeps its own layout.
    mp3->AudioSettings()->layout = Conf::IFormatCodecAudio::TAG_CH_LAYOUT_UNKNOWN;
    for (const bool audioPreset : {false, true}) {
        SCOPED_TRACE(audioPreset ? "audio preset" : "video preset");
        // Both rounds start from the video preset. The audio round then swaps in the changed MP3
        // preset and a path with the matching extension.
        DataItemPtr item =
            ProbedItem(audioPreset ? "audio_mono.mp3" : "video_tone.mp4", "mp4_h264_same", true);
        if (audioPreset) {
            item->UpdatePreset(Conf::PresetPtr(mp3));
            item->SetDestinationPath(Velmora::Test::RunFolder().toStdString() + "/out.mp3", false);
        }
        ItemJob::Plan plan = ItemJob::BuildItemJob(*item, {});
        // Copying has to work before the bitrate is chosen; otherwise the later checks would prove
        // nothing about the choice.
        EXPECT_TRUE(audioPreset ? plan.audioCopied : plan.videoCopied);

        TrimmedPreset preset = item->GetTrimmedPreset();
        // The bitrate goes to the stream the preset is mainly about: 96000 to the sound of the
        // MP3, 700000 to the picture of the MP4.
        preset.SetCBR(audioPreset ? 96000 : 700000);
        item->SetTrimmedPreset(preset);
        plan = ItemJob::BuildItemJob(*item, {});
        if (audioPreset) {
            EXPECT_FALSE(plan.audioCopied);
            EXPECT_EQ(plan.job.audio.bitrate, 96000);
        } else {
            EXPECT_FALSE(plan.videoCopied);
            EXPECT_EQ(plan.job.video.bitrate, 700000);
            EXPECT_TRUE(plan.audioCopied); // the audio's own settings were not changed
        }
        // The estimate follows the chosen bitrate, not the input's.
        EXPECT_EQ(item->PredictBitrates(preset, true).second, audioPreset ? 96000u : 700000u);
    }
}

} // namespace
