// The transcoder over real fixtures and catalogue presets: outputs checked by probing, callback
// order and threads, stop, pause and resume, failures with their codes, join, lossless
// conversion, single-item jobs and subtitle extraction.

#include "TranscodeBase/Transcoder.h"
#include "TranscodeBase/TranscoderModel.h"
#include "TranscodeBase/WatermarkMixer.h"

#include "BaseFacets/ThreadName.h"
#include "ConsumerFacade/PresetStorage.h"
#include "MediaEngine/Probe.h"
#include "Tests/Support/TestSupport.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

using namespace Velmora;
namespace fs = std::filesystem;

namespace {

std::string Fixture(const char* name)
{
    return Test::FixturePath(name).toStdString();
}

ClientAPI::PresetStoragePtr Catalogue()
{
    static ClientAPI::PresetStoragePtr storage = [] {
        auto s = ClientAPI::PresetStorage::Create();
        const QString file = Test::ResourcePath("Presets/StandardPresets.json");
        s->LoadPresets(ioPath(file.toStdString()), ioPath());
        return s;
    }();
    return storage;
}

// Files in `dir` (names only), hidden ones included.
std::set<std::string> FilesIn(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

bool HasPartialFile(const std::string& dir)
{
    for (const auto& name : FilesIn(dir))
        if (name.find(".part-") != std::string::npos)
            return true;
    return false;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records the transcoder's callbacks (on its worker thread) and lets the test wait for them.
struct Recorder
{
    struct Change
    {
        unsigned int uid;
        DataItemStatus status;
    };

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Change> changes;
    std::vector<std::pair<int, int>> progress;
    std::vector<std::string> order; // "item", "progress", "result"
    std::optional<Transcoder::TranscondingResult> result;
    std::set<std::thread::id> threads;
    std::set<std::string> threadNames;
    bool readyInResult = false;
    std::map<unsigned int, DataItemPtr> items;
    // Run on the worker inside the callbacks, after recording.
    std::function<void(unsigned int, DataItemStatus)> onItem;

    void Install(Transcoder& t, const std::vector<DataItemPtr>& watched)
    {
        for (const auto& i : watched)
            items[i->GetUid()] = i;
        t.SetItemChangedCallback([this](unsigned int uid) {
            DataItemStatus status = DIS_ANALYSING;
            std::function<void(unsigned int, DataItemStatus)> hook;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (items.count(uid))
                    status = items[uid]->GetStatus();
                if (changes.empty() || changes.back().uid != uid || changes.back().status != status)
                    changes.push_back({uid, status});
                order.push_back("item");
                threads.insert(std::this_thread::get_id());
                threadNames.insert(Core::CurrentThreadName());
                hook = onItem;
            }
            cv.notify_all();
            if (hook)
                hook(uid, status);
        });
        t.SetTotalProgressCallback([this](int percent, int remaining) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                progress.emplace_back(percent, remaining);
                order.push_back("progress");
                threads.insert(std::this_thread::get_id());
                threadNames.insert(Core::CurrentThreadName());
            }
            cv.notify_all();
        });
        t.SetTranscondingResultCallback([this, &t](const Transcoder::TranscondingResult& r) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                result = r;
                readyInResult = t.ReadyToStart();
                order.push_back("result");
                threads.insert(std::this_thread::get_id());
                threadNames.insert(Core::CurrentThreadName());
            }
            cv.notify_all();
        });
    }

    template <class Pred>
    bool WaitFor(Pred pred, int timeoutMs = 120000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(); });
    }
    bool WaitResult()
    {
        return WaitFor([this] { return result.has_value(); });
    }
    // While the worker may still call: read under the lock.
    size_t ProgressCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return progress.size();
    }
    size_t CallCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size();
    }
    bool HasResult()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return result.has_value();
    }
    std::vector<DataItemStatus> StatusesOf(unsigned int uid)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<DataItemStatus> out;
        for (const auto& c : changes)
            if (c.uid == uid && (out.empty() || out.back() != c.status))
                out.push_back(c.status);
        return out;
    }
};

// Installs `rec` on `t`, starts `item` (with the optional single-item job arguments) and waits
// for the result; fails with the item's error text unless it converted.
template <class... Job>
::testing::AssertionResult Converted(Transcoder& t, Recorder& rec, const DataItemPtr& item, Job... job)
{
    rec.Install(t, {item});
    t.Start({item}, job...);
    if (!rec.WaitResult())
        return ::testing::AssertionFailure() << "no result";
    if (!rec.result->success)
        return ::testing::AssertionFailure() << item->GetProcessingError().GetErrorDescription();
    return ::testing::AssertionSuccess();
}

// Checks one stream of an output: absent when `codec` is null, else of that codec and with the
// two given properties.
using StreamField = int Media::StreamInfo::*;
void ExpectStream(const std::string& out, const Media::StreamInfo* s, const char* codec, StreamField first,
                  int firstValue, StreamField second, int secondValue)
{
    if (!codec) {
        EXPECT_FALSE(s) << out;
        return;
    }
    ASSERT_TRUE(s) << out;
    EXPECT_EQ(s->codecName, codec);
    EXPECT_EQ(s->*first, firstValue);
    EXPECT_EQ(s->*second, secondValue);
}

class TranscoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_out.isValid());
        m_model.SetDestinationDirectoryPath(OutDir(), true);
    }

    std::string OutDir() const { return m_out.path().toStdString(); }

    // Adds `path` with the catalogue preset `presetId`, waits for probing, names its output in
    // the test folder.
    DataItemPtr Add(const std::string& path, const std::string& presetId)
    {
        const Conf::PresetPtr preset = Catalogue()->GetPreset(presetId);
        EXPECT_TRUE(preset) << presetId;
        const unsigned int uid = m_model.AddItem(path, preset);
        EXPECT_TRUE(m_model.WaitUntilIdle(30000));
        m_model.UpdateDestFilePathForItems();
        DataItemPtr item = m_model.GetItemByUid(uid);
        EXPECT_TRUE(item);
        return item;
    }

    // A private copy of a fixture in the test folder (for sources the test may delete).
    std::string CopyFixture(const char* name, const std::string& as)
    {
        const fs::path target = fs::path(OutDir()) / "src" / as;
        fs::create_directories(target.parent_path());
        fs::copy_file(Fixture(name), target, fs::copy_options::overwrite_existing);
        return target.string();
    }

    QTemporaryDir m_out;
    TranscoderModel m_model;
};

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

    const Media::MediaInfo info = Media::Probe(out, nullptr, [] {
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

    // Each item: converting, then finished; they start in list order.
    const std::vector<DataItemStatus> converted{DIS_CONVERTING, DIS_FINISHED};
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

    // Ready again: a second batch runs on the same transcoder.
    again.Install(t, {first});
    t.Start({first});
    ASSERT_TRUE(again.WaitResult());
    EXPECT_TRUE(again.result->success);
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
                  (std::vector<DataItemStatus>{DIS_CONVERTING, DIS_CONVERSION_ERROR}));
    }
    EXPECT_EQ(rec.progress.back().first, 100);
    EXPECT_FALSE(HasPartialFile(OutDir()));
    EXPECT_FALSE(fs::exists(fs::path(OutDir()) / "doomed.mp4"));
}

TEST_F(TranscoderTest, StopInTheMiddleLeavesNoFileAndItemsReady)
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPartialFile(OutDir()); }, 20000));
    EXPECT_TRUE(t.IsPaused());

    t.Stop(); // returns at once
    ASSERT_TRUE(rec.WaitResult());
    EXPECT_TRUE(rec.result->aborted);
    EXPECT_FALSE(rec.result->success);
    EXPECT_TRUE(rec.result->paths.empty());
    for (const auto& item : {a, b, c}) {
        EXPECT_EQ(item->GetStatus(), DIS_READY);
        EXPECT_EQ(item->GetProgress(), 0);
        EXPECT_EQ(item->GetProcessingError().GetErrorCode(), Proc::NO_ERRORS);
    }
    EXPECT_EQ(rec.StatusesOf(a->GetUid()), (std::vector<DataItemStatus>{DIS_CONVERTING, DIS_READY}));
    EXPECT_TRUE(rec.StatusesOf(b->GetUid()).empty());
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

// The batch's percentage is its work done: each item counts as long as its output lasts, so two
// short clips done and a long one a third of the way through are far from the end.
TEST_F(TranscoderTest, TotalProgressWeighsItemsByTheirLength)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ASSERT_FALSE(ffmpeg.isEmpty()) << "the ffmpeg command line makes the long clip";
    const QString longClip = QString::fromStdString(OutDir()) + "/long.mp4";
    QProcess make;
    make.start(ffmpeg,
               {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                "testsrc2=size=640x360:rate=25:duration=12", "-c:v", "libx264", "-preset", "ultrafast",
                "-pix_fmt", "yuv420p", longClip});
    ASSERT_TRUE(make.waitForFinished(120000) && make.exitCode() == 0) << make.readAllStandardError().data();

    const std::vector<std::pair<DataItemPtr, double>> items{
        {Add(CopyFixture("video_2s.mp4", "short1.mp4"), "mp4_h264_480p"), 2.0},
        {Add(CopyFixture("video_2s.mp4", "short2.mp4"), "mp4_h264_480p"), 2.0},
        {Add(longClip.toStdString(), "mp4_h264_480p"), 12.0}};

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
        for (const auto& [item, seconds] : items) {
            done += seconds * item->GetProgress() / 100.0;
            total += seconds;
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

// Stop acts on every item running: each goes back to ready, nothing partial stays, items not
// reached are never touched.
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
    size_t touched = 0;
    for (const auto& item : items) {
        const auto statuses = rec.StatusesOf(item->GetUid());
        if (statuses.empty())
            continue;
        ++touched;
        if (item->GetStatus() == DIS_FINISHED)
            continue; // done before the stop took effect
        EXPECT_EQ(item->GetStatus(), DIS_READY);
        EXPECT_EQ(statuses, (std::vector<DataItemStatus>{DIS_CONVERTING, DIS_READY}));
    }
    EXPECT_GE(touched, 2u);
    EXPECT_LT(touched, items.size());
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPartialFile(OutDir()); }, 20000));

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPartialFile(OutDir()); }, 20000));
    const size_t calls = rec.CallCount();
    t.Abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.ReadyToStart(); }, 20000));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasPartialFile(OutDir()); }, 20000));
    busy.reset();
    EXPECT_FALSE(HasPartialFile(OutDir()));
    EXPECT_FALSE(second.HasResult());
    EXPECT_EQ(FilesIn(OutDir()), std::set<std::string>{});
}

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
    const auto selected = m_model.GetSelectedItems(true);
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
    const Media::MediaInfo info = Media::Probe(rec.result->paths.front().utf8());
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
    DataItemPtr joined = m_model.GetItemByUid(m_model.GetJoinedItemUid());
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
        const Media::MediaInfo out = Media::Probe(item->GetDestinationPath());
        const Media::MediaInfo in = Media::Probe(Fixture("video_tone.mp4"));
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
    const Media::MediaInfo out = Media::Probe(item->GetDestinationPath());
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
        const Media::MediaInfo out = Media::Probe(item->GetDestinationPath());
        ASSERT_TRUE(out.MainVideo());
        EXPECT_EQ(out.MainVideo()->frameCount, 50);
    }

    // Stopped while measuring: no transforms file, no partial output, the item ready again.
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FilesIn(scratch).empty(); }, 20000));
    t.Stop();
    ASSERT_TRUE(rec.WaitResult());
    EXPECT_TRUE(rec.result->aborted);
    EXPECT_TRUE(FilesIn(scratch).empty());
    EXPECT_FALSE(HasPartialFile(OutDir()));
    EXPECT_EQ(FilesIn(OutDir()), before);
    EXPECT_EQ(item->GetStatus(), DIS_READY);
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
        const Media::MediaInfo out = Media::Probe(item->GetDestinationPath());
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
        const Media::MediaInfo out = Media::Probe(item->GetDestinationPath());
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
        const Media::MediaInfo out = Media::Probe(rec.result->paths.front().utf8());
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
    const Media::MediaInfo out = Media::Probe(item->GetDestinationPath());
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
    const Media::MediaInfo out = Media::Probe(rec.result->paths.front().utf8());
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
        const Media::MediaInfo out = Media::Probe(rec.result->paths.front().utf8());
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
