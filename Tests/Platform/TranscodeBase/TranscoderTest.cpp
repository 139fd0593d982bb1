// The transcoder over real fixtures and catalogue presets: outputs checked by probing, callback
// order and threads, failures with their codes, stop, pause and resume.

#include "Tests/Platform/TranscodeBase/TranscoderTestSupport.h"
#include "TranscodeBase/BatchRemainingTime.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Velmora;
using namespace Velmora::TranscoderTests;

namespace {

// ---------------------------------------------------------------------------------------------
// One item per preset kind of the catalogue; the output is probed.

struct PresetCase
{
    const char* fixture;
    const char* preset;
    const char* videoCodec; // nullptr: no video stream expected
    int width, height;
    const char* audioCodec; // nullptr: no audio stream expected
    int sampleRate, channels;
    double seconds; // expected duration, < 0: not checked
};

class TranscoderPresetTest : public TranscoderTest, public ::testing::WithParamInterface<PresetCase>
{};

TEST_P(TranscoderPresetTest, ConvertsAndOutputMatchesPreset)
{
    const PresetCase& c = GetParam();
    DataItemPtr item = Add(Fixture(c.fixture), c.preset);
    ASSERT_EQ(item->GetStatus(), DIS_READY);
    m_model.SetLosslessConversionEnabled(false);

    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    ASSERT_TRUE(Converted(t, rec, item));
    ASSERT_EQ(rec.result->paths.size(), 1u);
    const std::string out = rec.result->paths.front().utf8();
    EXPECT_EQ(out, item->GetDestinationPath());
    EXPECT_EQ(fs::path(out).parent_path(), fs::path(OutDir()));
    EXPECT_EQ(item->GetStatus(), DIS_FINISHED);
    EXPECT_FALSE(HasPartialFile(OutDir()));

    const Media::MediaInfo info = Media::Probe(out, Media::ExpectedInput::Unchecked(), nullptr, [] {
        Media::ProbeOptions o;
        o.requireAudioOrVideo = false;
        return o;
    }());
    ExpectStream(out, info.MainVideo(), c.videoCodec, &Media::StreamInfo::width, c.width,
                 &Media::StreamInfo::height, c.height);
    ExpectStream(out, info.MainAudio(), c.audioCodec, &Media::StreamInfo::sampleRate, c.sampleRate,
                 &Media::StreamInfo::channels, c.channels);
    if (c.seconds >= 0) {
        EXPECT_NEAR(info.durationUs / 1e6, c.seconds, 0.15) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, TranscoderPresetTest,
    ::testing::Values(
        // video presets; "up to" sizes never enlarge the 64x48 source
        PresetCase{"video_tone.mp4", "mp4_h264_480p", "h264", 64, 48, "aac", 44100, 2, 1.0},
        PresetCase{"video_tone.mp4", "avi_mpeg4_same", "mpeg4", 64, 48, "mp3", 44100, 1, 1.0},
        PresetCase{"video_tone.mp4", "webm_vp8_same", "vp8", 64, 48, "vorbis", 44100, 1, 1.0},
        // fixed size and frame rate: fitted into 176x144
        PresetCase{"video_tone.mp4", "3gp_h263_qcif", "h263", 176, 144, "aac", 22050, 1, 1.0},
        // device preset
        PresetCase{"video_tone.mp4", "apple_iphone", "h264", 64, 48, "aac", 48000, 2, 1.0},
        // audio only, from audio and from video
        PresetCase{"audio_stereo.wav", "mp3_128", nullptr, 0, 0, "mp3", 44100, 2, 1.0},
        PresetCase{"video_tone.mp4", "aac_128", nullptr, 0, 0, "aac", 44100, 2, 1.0},
        PresetCase{"audio_mono.mp3", "wav_48k", nullptr, 0, 0, "pcm_s16le", 48000, 2, 1.0},
        // pictures and GIF
        PresetCase{"image.png", "jpg_same", "mjpeg", 64, 48, nullptr, 0, 0, -1},
        PresetCase{"video_2s.mp4", "png_same", "png", 64, 48, nullptr, 0, 0, -1},
        PresetCase{"video_tone.mp4", "gif_320", "gif", 64, 48, nullptr, 0, 0, -1}),
    [](const auto& info) {
        std::string name = std::string(info.param.fixture) + "_" + info.param.preset;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// ---------------------------------------------------------------------------------------------

TEST_F(TranscoderTest, BatchReportsInOrderOnWorkerAndProgressEndsAt100)
{
    DataItemPtr first = Add(Fixture("video_tone.mp4"), "mp4_h264_480p");
    DataItemPtr second = Add(Fixture("audio_stereo.wav"), "mp3_128");
    Recorder rec, again; // outlive the transcoder, whose worker calls them until the end
    Transcoder t;
    rec.Install(t, {first, second});

    ASSERT_TRUE(t.ReadyToStart());
    t.Start({first, second});
    EXPECT_FALSE(t.ReadyToStart());
    EXPECT_THROW(t.Start({first}), std::logic_error);
    EXPECT_THROW(t.ExtractSubtitles(first, 0, ioPath(OutDir() + "/x.srt"), "srt"), std::logic_error);
    ASSERT_TRUE(rec.WaitResult());

    EXPECT_TRUE(rec.result->success);
    EXPECT_FALSE(rec.result->aborted);
    ASSERT_EQ(rec.result->paths.size(), 2u);
    EXPECT_EQ(rec.result->paths[0].utf8(), first->GetDestinationPath());
    EXPECT_EQ(rec.result->paths[1].utf8(), second->GetDestinationPath());
    EXPECT_TRUE(rec.readyInResult);
    EXPECT_TRUE(t.ReadyToStart());

    // Each item: waiting from the start of the batch, converting, then finished; they start in
    // list order.
    const std::vector<DataItemStatus> converted{DIS_WAITING, DIS_CONVERTING, DIS_FINISHED};
    EXPECT_EQ(rec.StatusesOf(first->GetUid()), converted);
    EXPECT_EQ(rec.StatusesOf(second->GetUid()), converted);
    size_t firstStart = rec.changes.size(), secondStart = rec.changes.size();
    for (size_t i = 0; i < rec.changes.size(); ++i) {
        if (rec.changes[i].status != DIS_CONVERTING)
            continue;
        if (rec.changes[i].uid == first->GetUid())
            firstStart = std::min(firstStart, i);
        if (rec.changes[i].uid == second->GetUid())
            secondStart = std::min(secondStart, i);
    }
    EXPECT_LT(firstStart, secondStart);
    EXPECT_EQ(first->GetProgress(), 100);

    // Progress: never decreasing, 100 exactly once and last, remaining time never hidden.
    ASSERT_FALSE(rec.progress.empty());
    for (size_t i = 1; i < rec.progress.size(); ++i)
        EXPECT_LE(rec.progress[i - 1].first, rec.progress[i].first);
    EXPECT_EQ(rec.progress.back(), std::make_pair(100, 0));
    EXPECT_EQ(
        std::count_if(rec.progress.begin(), rec.progress.end(), [](const auto& p) { return p.first == 100; }),
        1);
    for (const auto& p : rec.progress)
        EXPECT_GE(p.second, 0);
    EXPECT_EQ(rec.order.back(), "result");

    // On the transcoder's threads, never the caller's.
    ASSERT_FALSE(rec.threads.empty());
    EXPECT_EQ(rec.threads.count(std::this_thread::get_id()), 0u);
    // Threads the transcoder starts carry its names.
    for (const std::string& name : rec.threadNames)
        EXPECT_TRUE(name == "rs-transcoder" || name == "rs-item") << name;
    EXPECT_FALSE(HasPartialFile(OutDir()));

    // Ready again: a second batch runs on the same transcoder, and its finished item waits
    // again before it converts: no "finished" of the first batch stays on it.
    again.Install(t, {first});
    t.Start({first});
    ASSERT_TRUE(again.WaitResult());
    EXPECT_TRUE(again.result->success);
    EXPECT_EQ(again.StatusesOf(first->GetUid()), converted);
}

TEST_F(TranscoderTest, FailingItemsGetTheirCodesAndTheOthersConvert)
{
    const std::string doomed = CopyFixture("video_tone.mp4", "doomed.mp4");
    DataItemPtr ok1 = Add(Fixture("video_tone.mp4"), "mp4_h264_480p");
    DataItemPtr audioToImage = Add(Fixture("audio_mono.mp3"), "png_same");
    DataItemPtr silentToAudio = Add(Fixture("odd_63x47.mkv"), "mp3_128");
    DataItemPtr missing = Add(doomed, "mp4_h264_480p");
    DataItemPtr ok2 = Add(Fixture("audio_stereo.wav"), "mp3_128");
    DataItemPtr badFolder = Add(Fixture("video_2s.mp4"), "mp4_h264_480p");
    const std::string blocker = OutDir() + "/not_a_folder";
    std::ofstream(blocker) << "x";
    badFolder->SetDestinationPath(blocker + "/out.mp4", true);
    fs::remove(doomed);

    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    std::vector<DataItemPtr> all{ok1, audioToImage, silentToAudio, missing, ok2, badFolder};
    rec.Install(t, all);
    t.Start(all);
    ASSERT_TRUE(rec.WaitResult());

    EXPECT_FALSE(rec.result->success);
    EXPECT_FALSE(rec.result->aborted);
    ASSERT_EQ(rec.result->paths.size(), 2u);
    EXPECT_EQ(ok1->GetStatus(), DIS_FINISHED);
    EXPECT_EQ(ok2->GetStatus(), DIS_FINISHED);
    EXPECT_EQ(ok1->GetProcessingError().GetErrorCode(), Proc::NO_ERRORS);

    const std::vector<std::pair<DataItemPtr, Proc::TranscodingErrors>> failures{
        {audioToImage, Proc::NO_ELIGIBLE_STREAMS},
        {silentToAudio, Proc::NO_INPUT_AUDIO_STREAM_FOR_AUDIO_PRESET},
        {missing, Proc::CANT_OPEN_FILE},
        {badFolder, Proc::CAN_NOT_CREATE_OUTPUT_FILE},
    };
    for (const auto& [item, code] : failures) {
        SCOPED_TRACE(item->GetInputPath());
        EXPECT_EQ(item->GetStatus(), DIS_CONVERSION_ERROR);
        EXPECT_EQ(item->GetProcessingError().GetErrorCode(), code);
        EXPECT_EQ(rec.StatusesOf(item->GetUid()),
                  (std::vector<DataItemStatus>{DIS_WAITING, DIS_CONVERTING, DIS_CONVERSION_ERROR}));
    }
    EXPECT_EQ(rec.progress.back().first, 100);
    EXPECT_FALSE(HasPartialFile(OutDir()));
    EXPECT_FALSE(fs::exists(fs::path(OutDir()) / "doomed.mp4"));
}

TEST_F(TranscoderTest, StopInTheMiddleLeavesNoFileMarksTheStoppedItemAndReadiesTheRest)
{
    DataItemPtr a = Add(Fixture("video_2s.mp4"), "mp4_h264_480p");
    DataItemPtr b = Add(Fixture("video_tone.mp4"), "mp4_h264_480p");
    DataItemPtr c = Add(Fixture("audio_stereo.wav"), "mp3_128");
    const auto before = FilesIn(OutDir());
    const std::string sourceBytes = ReadAll(Fixture("video_2s.mp4"));

    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    // Hold the first job as soon as it starts, so it is caught with its output open.
    rec.onItem = [&t, uid = a->GetUid()](unsigned int changed, DataItemStatus status) {
        if (changed == uid && status == DIS_CONVERTING)
            t.Pause();
    };
    rec.Install(t, {a, b, c});
    t.Start({a, b, c});
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPartialFile(OutDir()); }, Velmora::Test::kGenerousMs));
    EXPECT_TRUE(t.IsPaused());

    t.Stop(); // returns at once
    ASSERT_TRUE(rec.WaitResult());
    EXPECT_TRUE(rec.result->aborted);
    EXPECT_FALSE(rec.result->success);
    EXPECT_TRUE(rec.result->paths.empty());
    for (const auto& item : {a, b, c}) {
        EXPECT_EQ(item->GetStatus(), item == a ? DIS_STOPPED : DIS_READY);
        EXPECT_EQ(item->GetProgress(), 0);
        EXPECT_EQ(item->GetProcessingError().GetErrorCode(), Proc::NO_ERRORS);
    }
    EXPECT_EQ(rec.StatusesOf(a->GetUid()),
              (std::vector<DataItemStatus>{DIS_WAITING, DIS_CONVERTING, DIS_STOPPED}));
    EXPECT_EQ(rec.StatusesOf(b->GetUid()), (std::vector<DataItemStatus>{DIS_WAITING, DIS_READY}))
        << "not reached: waiting, then ready again";
    for (const auto& p : rec.progress)
        EXPECT_LT(p.first, 100);
    EXPECT_EQ(FilesIn(OutDir()), before);
    EXPECT_EQ(ReadAll(Fixture("video_2s.mp4")), sourceBytes);
    EXPECT_TRUE(t.ReadyToStart());
}

// Small pictures cannot keep the machine busy one at a time: several convert side by side,
// each reported on its own, and the batch ends with every status and path in item order.
TEST_F(TranscoderTest, SmallItemsConvertSideBySide)
{
    std::vector<DataItemPtr> items;
    for (int i = 0; i < 6; ++i)
        items.push_back(
            Add(CopyFixture("video_2s.mp4", "clip" + std::to_string(i) + ".mp4"), "mp4_h264_480p"));
    DataItemPtr broken = Add(Fixture("video_tone.mp4"), "mp4_h264_480p");
    const std::string blocker = OutDir() + "/not_a_folder";
    std::ofstream(blocker) << "x";
    broken->SetDestinationPath(blocker + "/out.mp4", true);
    items.insert(items.begin() + 2, broken);

    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    rec.Install(t, items);
    t.Start(items);
    ASSERT_TRUE(rec.WaitResult());

    EXPECT_FALSE(rec.result->success); // one item failed
    EXPECT_FALSE(rec.result->aborted);
    ASSERT_EQ(rec.result->paths.size(), 6u);
    size_t next = 0;
    for (const auto& item : items) {
        if (item == broken) {
            EXPECT_EQ(item->GetStatus(), DIS_CONVERSION_ERROR);
            EXPECT_EQ(item->GetProcessingError().GetErrorCode(), Proc::CAN_NOT_CREATE_OUTPUT_FILE);
            continue;
        }
        EXPECT_EQ(item->GetStatus(), DIS_FINISHED);
        EXPECT_EQ(item->GetProgress(), 100);
        EXPECT_EQ(rec.result->paths[next++].utf8(), item->GetDestinationPath());
        EXPECT_TRUE(fs::exists(item->GetDestinationPath()));
    }
    EXPECT_FALSE(HasPartialFile(OutDir()));
    ASSERT_FALSE(rec.progress.empty());
    for (size_t i = 1; i < rec.progress.size(); ++i)
        EXPECT_LE(rec.progress[i - 1].first, rec.progress[i].first);
    EXPECT_EQ(rec.progress.back(), std::make_pair(100, 0));

    // Started in list order; with two cores or more, some ran at the same time.
    std::vector<unsigned int> started;
    std::set<unsigned int> converting;
    size_t mostAtOnce = 0;
    for (const auto& change : rec.changes) {
        if (change.status == DIS_CONVERTING) {
            if (std::find(started.begin(), started.end(), change.uid) == started.end())
                started.push_back(change.uid);
            converting.insert(change.uid);
        } else {
            converting.erase(change.uid);
        }
        mostAtOnce = std::max(mostAtOnce, converting.size());
    }
    std::vector<unsigned int> order;
    for (const auto& item : items)
        order.push_back(item->GetUid());
    EXPECT_EQ(started, order);
    if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_GE(mostAtOnce, 2u);
    }
}

// The thread count x264 wrote into `file`'s settings, or 0 if none is found.
int EncoderThreadsOf(const std::string& file)
{
    const std::string bytes = ReadAll(file);
    const size_t settings = bytes.find("x264 - core");
    const size_t at = settings == std::string::npos ? settings : bytes.find(" threads=", settings);
    return at == std::string::npos ? 0 : std::atoi(bytes.c_str() + at + 9);
}

// Small items convert one core each, the last ones too (more threads for them while the others
// still run would put more threads than cores to work, for more memory); a batch that fits on
// the cores at once shares them out.
TEST_F(TranscoderTest, SmallItemsTakeOneCoreEachUnlessTheBatchFitsAtOnce)
{
    const int cores = Core::UsableCoreCount();
    if (cores < 2)
        GTEST_SKIP() << "one core: items run one at a time";
    struct Case
    {
        int items;
        int firstThreads, lastThreads;
    };
    for (const Case& c : {Case{cores + 2, 1, 1}, Case{2, (cores + 1) / 2, (cores + 1) / 2}}) {
        SCOPED_TRACE(c.items);
        std::vector<DataItemPtr> items;
        for (int i = 0; i < c.items; ++i)
            items.push_back(Add(
                CopyFixture("video_2s.mp4", std::to_string(c.items) + "_clip" + std::to_string(i) + ".mp4"),
                "mp4_h264_same"));
        Recorder rec;
        Transcoder t;
        rec.Install(t, items);
        t.Start(items);
        ASSERT_TRUE(rec.WaitResult());
        ASSERT_TRUE(rec.result->success);
        EXPECT_EQ(EncoderThreadsOf(items.front()->GetDestinationPath()), c.firstThreads);
        EXPECT_EQ(EncoderThreadsOf(items.back()->GetDestinationPath()), c.lastThreads);
    }
}

// The batch's percentage is its work done: each item counts as its output's length by its
// picture's area, so two short small clips done and a long large one a third of the way through
// are far from the end.
TEST_F(TranscoderTest, TotalProgressWeighsItemsByTheirLengthAndPicture)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(ffmpeg.isEmpty()) << "the ffmpeg command line makes the clips";
    const auto makeClip = [&](const QString& name, const QString& size, int seconds) {
        const QString path = QString::fromStdString(OutDir()) + "/" + name;
        QProcess make;
        make.start(ffmpeg,
                   {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                    QString("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(seconds), "-c:v", "libx264",
                    "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
        EXPECT_TRUE(make.waitForFinished(Velmora::Test::kGenerousMs) && make.exitCode() == 0)
            << make.readAllStandardError().data();
        return path.toStdString();
    };

    // Work: seconds by picture area.
    const std::vector<std::pair<DataItemPtr, double>> items{
        {Add(makeClip("short1.mp4", "320x180", 2), "mp4_h264_480p"), 2.0 * 320 * 180},
        {Add(makeClip("short2.mp4", "320x180", 2), "mp4_h264_480p"), 2.0 * 320 * 180},
        {Add(makeClip("long.mp4", "640x360", 12), "mp4_h264_480p"), 12.0 * 640 * 360}};

    // Each report beside the work its items had done at that moment, in percent of the batch.
    struct Report
    {
        int percent;
        double expected;
        int longItem;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Report> reports;
    bool ended = false;
    Transcoder t;
    t.SetTotalProgressCallback([&](int percent, int) {
        double done = 0;
        double total = 0;
        for (const auto& [item, work] : items) {
            done += work * item->GetProgress() / 100.0;
            total += work;
        }
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back({percent, 100.0 * done / total, items.back().first->GetProgress()});
    });
    t.SetTranscondingResultCallback([&](const Transcoder::TranscondingResult&) {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        cv.notify_all();
    });
    std::vector<DataItemPtr> batch;
    for (const auto& entry : items)
        batch.push_back(entry.first);
    t.Start(batch);
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::minutes(5), [&] { return ended; }));

    for (const auto& item : batch)
        EXPECT_EQ(item->GetStatus(), DIS_FINISHED);
    size_t midway = 0;
    for (const Report& r : reports) {
        EXPECT_NEAR(r.percent, r.expected, 2.0) << "long item at " << r.longItem << " %";
        if (r.longItem >= 10 && r.longItem <= 90)
            ++midway;
    }
    EXPECT_GT(midway, 0u) << "no report while the long item ran";
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().percent, 100);
}

// Stop acts on every item running: each is marked stopped, nothing partial stays, items not
// reached go from waiting back to ready.
TEST_F(TranscoderTest, StopEndsEveryItemRunningSideBySide)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: items run one at a time";
    std::vector<DataItemPtr> items;
    for (int i = 0; i < 12; ++i)
        items.push_back(
            Add(CopyFixture("video_2s.mp4", "clip" + std::to_string(i) + ".mp4"), "mp4_h264_480p"));
    const auto before = FilesIn(OutDir());
    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    // Stop as soon as a second item has started.
    rec.onItem = [&t, second = items[1]->GetUid()](unsigned int uid, DataItemStatus status) {
        if (uid == second && status == DIS_CONVERTING)
            t.Stop();
    };
    rec.Install(t, items);
    t.Start(items);
    ASSERT_TRUE(rec.WaitResult());
    EXPECT_TRUE(rec.result->aborted);
    EXPECT_FALSE(rec.result->success);
    size_t started = 0;
    for (const auto& item : items) {
        const auto statuses = rec.StatusesOf(item->GetUid());
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.front(), DIS_WAITING);
        if (std::find(statuses.begin(), statuses.end(), DIS_CONVERTING) == statuses.end()) {
            EXPECT_EQ(item->GetStatus(), DIS_READY);
            EXPECT_EQ(statuses, (std::vector<DataItemStatus>{DIS_WAITING, DIS_READY}));
            continue;
        }
        ++started;
        if (item->GetStatus() == DIS_FINISHED)
            continue; // done before the stop took effect
        EXPECT_EQ(item->GetStatus(), DIS_STOPPED);
        EXPECT_EQ(statuses, (std::vector<DataItemStatus>{DIS_WAITING, DIS_CONVERTING, DIS_STOPPED}));
    }
    EXPECT_GE(started, 2u);
    EXPECT_LT(started, items.size());
    EXPECT_FALSE(HasPartialFile(OutDir()));
    EXPECT_EQ(rec.result->paths.size(), FilesIn(OutDir()).size() - before.size());
    EXPECT_TRUE(t.ReadyToStart());
}

TEST_F(TranscoderTest, PauseHoldsProgressAndResumeFinishes)
{
    DataItemPtr a = Add(Fixture("video_2s.mp4"), "mp4_h264_480p");
    DataItemPtr b = Add(Fixture("video_tone.mp4"), "mp4_h264_480p");
    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    std::atomic<bool> paused{false};
    rec.onItem = [&](unsigned int uid, DataItemStatus status) {
        if (uid == a->GetUid() && status == DIS_CONVERTING && !paused.exchange(true))
            t.Pause();
    };
    rec.Install(t, {a, b});
    t.Start({a, b});
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPartialFile(OutDir()); }, Velmora::Test::kGenerousMs));

    const size_t held = rec.ProgressCount();
    EXPECT_FALSE(rec.WaitFor([&] { return rec.progress.size() > held; }, 600));
    EXPECT_FALSE(t.ReadyToStart());
    EXPECT_EQ(a->GetStatus(), DIS_CONVERTING);

    t.Resume();
    EXPECT_FALSE(t.IsPaused());
    ASSERT_TRUE(rec.WaitResult());
    EXPECT_TRUE(rec.result->success);
    EXPECT_EQ(rec.result->paths.size(), 2u);
    EXPECT_EQ(rec.progress.back().first, 100);
}

TEST_F(TranscoderTest, AbortDropsTheCallbacks)
{
    DataItemPtr a = Add(Fixture("video_2s.mp4"), "mp4_h264_480p");
    Recorder rec; // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    rec.onItem = [&t](unsigned int, DataItemStatus status) {
        if (status == DIS_CONVERTING)
            t.Pause();
    };
    rec.Install(t, {a});
    t.Start({a});
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPartialFile(OutDir()); }, Velmora::Test::kGenerousMs));
    const size_t calls = rec.CallCount();
    t.Abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.ReadyToStart(); }, Velmora::Test::kGenerousMs));
    EXPECT_EQ(rec.CallCount(), calls);
    EXPECT_FALSE(rec.HasResult());
    EXPECT_FALSE(HasPartialFile(OutDir()));

    // Destroying a busy transcoder stops and waits for its job; nothing is left behind.
    auto busy = std::make_unique<Transcoder>();
    Recorder second;
    second.onItem = [t = busy.get()](unsigned int, DataItemStatus status) {
        if (status == DIS_CONVERTING)
            t->Pause();
    };
    second.Install(*busy, {a});
    busy->Start({a});
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPartialFile(OutDir()); }, Velmora::Test::kGenerousMs));
    busy.reset();
    EXPECT_FALSE(HasPartialFile(OutDir()));
    EXPECT_FALSE(second.HasResult());
    EXPECT_EQ(FilesIn(OutDir()), std::set<std::string>{});
}

// `folder` on a read-only file system: a child process mounts a read-only tmpfs on it in a mount
// namespace of its own (inside a user namespace, so that no privilege is needed) and holds it
// while this object lives; Path() reaches it through the child's root. Empty where the system
// allows no user namespaces.
class ReadOnlyMount
{
public:
    explicit ReadOnlyMount(const std::string& folder)
    {
        fs::create_directories(folder);
        char uidMap[32], gidMap[32];
        std::snprintf(uidMap, sizeof uidMap, "0 %u 1", unsigned(::geteuid()));
        std::snprintf(gidMap, sizeof gidMap, "0 %u 1", unsigned(::getegid()));
        int ready[2], hold[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            // System calls only: the test process has other threads, whose locks a fork keeps.
            ::close(ready[0]);
            ::close(hold[1]);
            const bool mounted = ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0
                && Put("/proc/self/setgroups", "deny") && Put("/proc/self/uid_map", uidMap)
                && Put("/proc/self/gid_map", gidMap)
                && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                && ::mount("reelsmith-test", folder.c_str(), "tmpfs", MS_RDONLY, "size=16k") == 0;
            const char said = mounted ? '1' : '0';
            if (::write(ready[1], &said, 1) == 1 && mounted) {
                char ignored;
                while (::read(hold[0], &ignored, 1) < 0 && errno == EINTR) {}
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        char said = '0';
        if (m_child > 0 && ::read(ready[0], &said, 1) == 1 && said == '1')
            m_path = "/proc/" + std::to_string(m_child) + "/root" + folder;
        ::close(ready[0]);
    }
    ~ReadOnlyMount()
    {
        ::close(m_hold);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    const std::string& Path() const { return m_path; }

private:
    static bool Put(const char* file, const char* text)
    {
        const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        const ssize_t size = ssize_t(std::strlen(text));
        const bool put = fd >= 0 && ::write(fd, text, size_t(size)) == size;
        if (fd >= 0)
            ::close(fd);
        return put;
    }

    pid_t m_child = -1;
    int m_hold = -1;
    std::string m_path;
};

// An 8 s 320x240 clip with sound: long enough for progress reports while it converts.
std::string EightSecondClip()
{
    static const std::string path = [] {
        const QString out = Test::RunFolder() + "/transcoder-8s.mp4";
        QProcess p;
        p.start(QStandardPaths::findExecutable("ffmpeg"),
                {"-hide_banner",
                 "-loglevel",
                 "error",
                 "-nostdin",
                 "-y",
                 "-f",
                 "lavfi",
                 "-i",
                 "testsrc2=size=320x240:rate=25:duration=8",
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=frequency=440:sample_rate=48000:duration=8",
                 "-c:v",
                 "libx264",
                 "-preset",
                 "ultrafast",
                 "-c:a",
                 "aac",
                 "-shortest",
                 out});
        const bool made = p.waitForFinished(Velmora::Test::kGenerousMs)
            && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        return made ? out.toStdString() : std::string();
    }();
    return path;
}

// The row names why an output could not be made: a folder on a read-only file system, and a
// temporary output whose name another file took while it was written (at a progress report).
TEST_F(TranscoderTest, OutputFailuresNameTheirCause)
{
    ASSERT_FALSE(EightSecondClip().empty());
    const ReadOnlyMount readOnly(OutDir() + "/mounted");
    DataItemPtr replaced = Add(EightSecondClip(), "mp4_h264_480p");
    const std::string shared = OutDir() + "/shared";
    fs::create_directories(shared);
    replaced->SetDestinationPath(shared + "/out.mp4", true);
    std::vector<DataItemPtr> items{replaced};
    DataItemPtr toReadOnly = Add(Fixture("video_2s.mp4"), "mp4_h264_480p");
    if (!readOnly.Path().empty()) {
        toReadOnly->SetDestinationPath(readOnly.Path() + "/out.mp4", true);
        items.push_back(toReadOnly);
    }

    const std::string theirs = "another user's own file\n";
    std::string taken; // the temporary name the other file took
    Recorder rec;      // outlives the transcoder, whose worker calls it until the end
    Transcoder t;
    rec.onItem = [&](unsigned int uid, DataItemStatus status) {
        if (uid != replaced->GetUid() || status != DIS_CONVERTING || !taken.empty())
            return;
        for (const std::string& name : FilesIn(shared))
            if (name.find(".part-") != std::string::npos) {
                std::ofstream(shared + "/theirs") << theirs;
                fs::rename(shared + "/theirs", shared + "/" + name);
                taken = name;
            }
    };
    rec.Install(t, items);
    t.Start(items);
    ASSERT_TRUE(rec.WaitResult());

    ASSERT_FALSE(taken.empty()) << "no progress was reported while the output was written";
    EXPECT_EQ(replaced->GetStatus(), DIS_CONVERSION_ERROR);
    EXPECT_EQ(replaced->GetProcessingError().GetErrorCode(), Proc::OUTPUT_FILE_REPLACED)
        << replaced->GetProcessingError().GetErrorDescription();
    EXPECT_EQ(FilesIn(shared), std::set<std::string>{taken});
    EXPECT_EQ(ReadAll(shared + "/" + taken), theirs);
    if (readOnly.Path().empty())
        GTEST_SKIP() << "no user namespaces here: the read-only file system was not tried";
    EXPECT_EQ(toReadOnly->GetStatus(), DIS_CONVERSION_ERROR);
    EXPECT_EQ(toReadOnly->GetProcessingError().GetErrorCode(), Proc::OUTPUT_READ_ONLY)
        << toReadOnly->GetProcessingError().GetErrorDescription();
}

// The time a batch still takes, as a driven clock sees it: two quick items first (10 units of
// work in 2 s), then a slow one (90 units at 1 a second). The estimate first takes the quick
// pace, rises as the slow one shows, and once its recent stretch holds only the slow pace it is
// the time the batch really still takes.
TEST(BatchRemainingTimeTest, RisesWhenTheSlowItemShowsItsPace)
{
    BatchRemainingTime estimate(100.0);
    const auto doneAt = [](double t) { return t <= 2.0 ? 5.0 * t : 10.0 + (t - 2.0); };
    const auto at = [&](double t) {
        estimate.Add(t, doneAt(t));
        return estimate.Seconds();
    };
    EXPECT_EQ(at(0.2), 0) << "1 % done: still estimating";
    int last = at(0.5);
    for (double t = 1.0; t <= 2.0; t += 0.5)
        last = at(t);
    EXPECT_EQ(last, 18) << "90 units left at the quick pace";
    int highest = last;
    for (double t = 2.5; t <= 22.0; t += 0.5)
        highest = std::max(highest, at(t));
    EXPECT_GE(highest, 60) << "the slow item's pace moved the estimate up";
    for (double t = 22.5; t <= 90.0; t += 0.5) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(at(t), 92.0 - t, 1.0);
    }
}

// A steady batch (300 units at 1 a second) whose machine is briefly less busy (1.5 a second from
// 200 s to 220 s): the estimate moves by much less than that stretch's pace would say (at 220 s
// it would give 47 s for the 70 s left).
TEST(BatchRemainingTimeTest, ABriefFasterStretchMovesItLittle)
{
    BatchRemainingTime estimate(300.0);
    const auto doneAt = [](double t) {
        return t <= 200.0 ? t : 200.0 + 1.5 * std::min(t - 200.0, 20.0) + std::max(t - 220.0, 0.0);
    };
    const auto endAt = 220.0 + (300.0 - doneAt(220.0));
    for (double t = 1.0; t <= 260.0; t += 1.0) {
        estimate.Add(t, doneAt(t));
        if (t >= 100.0) {
            SCOPED_TRACE(t);
            EXPECT_NEAR(estimate.Seconds(), endAt - t, 0.2 * (endAt - t));
        }
    }
}

} // namespace
