// The image size predictor: measures by converting a private copy of the item, answers on the
// caller's thread through its event loop, drops answers nobody waits for any more.

#include "TranscodeBase/ItemSizePredictor.h"
#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/MediaAnalyzer.h"

#include "ConsumerFacade/PresetStorage.h"
#include "MediaEngine/TranscodeJob.h"
#include "Tests/Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <filesystem>
#include <fstream>

using namespace Velmora;
using Converter::IItemSizePredictor;

namespace {

// Measurements run on lowered background threads, which a machine busy with other work at normal
// priority (other tests converting beside these) lets run only now and then.
constexpr int kMeasureTimeout = 300000;

Conf::PresetPtr CataloguePreset(const std::string& id)
{
    static ClientAPI::PresetStoragePtr storage = [] {
        auto s = ClientAPI::PresetStorage::Create();
        s->LoadPresets(ioPath(Test::ResourcePath("Presets/StandardPresets.json").toStdString()), ioPath());
        return s;
    }();
    return storage->GetPreset(id);
}

DataItemPtr ProbedItem(const char* fixture, const std::string& presetId, const QString& outDir)
{
    const std::string path = Test::FixturePath(fixture).toStdString();
    auto item = std::make_shared<DataItem>(7, path, TrimmedPreset(CataloguePreset(presetId)));
    Media::JobControl control;
    const MediaAnalysis analysis = AnalyzeMedia(path, false, control);
    EXPECT_TRUE(analysis.ok);
    item->SetMediaDescription(analysis.media);
    item->SetAnalysedInput(analysis.input);
    item->SetStatus(DIS_READY);
    item->SetDestinationPath(
        (outDir + "/picture." + QString::fromStdString(item->GetTrimmedPreset().GetExtension()))
            .toStdString(),
        false);
    return item;
}

struct Observer : Converter::IItemSizePredictorObserver
{
    std::vector<std::pair<bool, unsigned long>> calls;
    std::vector<QThread*> threads;
    void OnSizePredicted(bool success, unsigned long size) override
    {
        calls.emplace_back(success, size);
        threads.push_back(QThread::currentThread());
    }
};

bool Empty(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
}

// Threads of this process named `name` right now.
int ThreadsNamed(const std::string& name)
{
    int count = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}

class ItemSizePredictorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.isValid() && m_out.isValid()); }
    QTemporaryDir m_scratch;
    QTemporaryDir m_out;
};

TEST_F(ItemSizePredictorTest, MeasuresThePictureTheConversionWrites)
{
    const DataItemPtr item = ProbedItem("video_2s.mp4", "jpg_same", m_out.path());
    const std::string destination = item->GetDestinationPath();
    const auto estimate = item->PredictSize();
    auto predictor =
        Converter::ItemSizePredictorFactory::CreateImageSizePredictor(m_scratch.path().toStdString());
    Observer observer;
    predictor->RegisterObserver(&observer);
    predictor->SetItem(item);
    EXPECT_EQ(predictor->GetStatus(), IItemSizePredictor::STATUS_NONE);
    predictor->Start();
    EXPECT_EQ(predictor->GetStatus(), IItemSizePredictor::STATUS_RUNNING);
    EXPECT_TRUE(observer.calls.empty()); // never from inside Start

    ASSERT_TRUE(QTest::qWaitFor([&] { return !observer.calls.empty(); }, kMeasureTimeout));
    ASSERT_EQ(observer.calls.size(), 1u);
    EXPECT_TRUE(observer.calls[0].first);
    EXPECT_EQ(observer.threads[0], QThread::currentThread());
    EXPECT_EQ(predictor->GetStatus(), IItemSizePredictor::STATUS_AVAILABLE);
    EXPECT_EQ(predictor->GetSize(), observer.calls[0].second);

    // The very size the conversion writes; the item was left alone and nothing stays behind.
    const ItemJob::Plan plan = ItemJob::BuildItemJob(*item, {});
    const Media::TranscodeResult written = Media::TranscodeJob(plan.job).Run(nullptr);
    ASSERT_TRUE(written.Succeeded()) << written.errorText;
    EXPECT_EQ(predictor->GetSize(), std::filesystem::file_size(written.outputPath));
    EXPECT_EQ(item->GetDestinationPath(), destination);
    EXPECT_TRUE(Empty(m_scratch.path()));

    // The item now reports the measured size, until the quality it was measured at changes.
    EXPECT_EQ(item->PredictSize(), std::make_pair(predictor->GetSize(), predictor->GetSize()));
    TrimmedPreset preset = item->GetTrimmedPreset();
    preset.SetImageQuality(preset.GetImageQuality() == 50 ? 60 : 50);
    item->SetTrimmedPreset(preset);
    EXPECT_NE(item->PredictSize().first, predictor->GetSize());
    EXPECT_GT(estimate.second, 0u);
}

TEST_F(ItemSizePredictorTest, AStillPictureMadeAGifIsMeasuredInItsFormat)
{
    for (const char* fixture : {"image.png", "image.jpg"}) {
        SCOPED_TRACE(fixture);
        const DataItemPtr item = ProbedItem(fixture, "gif_480", m_out.path());
        ASSERT_TRUE(item->IsOutputMeasured());
        EXPECT_GT(item->PredictSize().first, 0u) << "one frame is expected before it is measured";
        auto predictor =
            Converter::ItemSizePredictorFactory::CreateImageSizePredictor(m_scratch.path().toStdString());
        Observer observer;
        predictor->RegisterObserver(&observer);
        predictor->SetItem(item);
        predictor->Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !observer.calls.empty(); }, kMeasureTimeout));
        ASSERT_TRUE(observer.calls[0].first);

        const Media::TranscodeResult written =
            Media::TranscodeJob(ItemJob::BuildItemJob(*item, {}).job).Run(nullptr);
        ASSERT_TRUE(written.Succeeded()) << written.errorText;
        const uint64_t size = std::filesystem::file_size(written.outputPath);
        EXPECT_EQ(item->PredictSize(), std::make_pair(size, size));
        std::filesystem::remove(written.outputPath);

        // The size of a GIF is not that of a JPEG at the same quality.
        TrimmedPreset jpeg(CataloguePreset("jpg_same"));
        jpeg.SetImageQuality(item->GetTrimmedPreset().GetImageQuality());
        item->SetTrimmedPreset(jpeg);
        EXPECT_NE(item->PredictSize().first, size);
        predictor->UnregisterObserver(&observer);
    }
}

TEST_F(ItemSizePredictorTest, OnlyTheLatestAnswerArrivesAndOnlyToThoseStillListening)
{
    const DataItemPtr item = ProbedItem("video_tone.mp4", "png_same", m_out.path());
    auto predictor =
        Converter::ItemSizePredictorFactory::CreateImageSizePredictor(m_scratch.path().toStdString());
    Observer listening, gone;
    predictor->RegisterObserver(&listening);
    predictor->RegisterObserver(&gone);
    predictor->RegisterObserver(&listening); // once is enough
    predictor->SetItem(item);
    predictor->Start();
    predictor->Start(); // the first run is abandoned
    predictor->UnregisterObserver(&gone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listening.calls.empty(); }, kMeasureTimeout));
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return Converter::ItemSizePredictorFactory::RunningMeasurements() == 0; }, kMeasureTimeout));
    QCoreApplication::processEvents(); // a late answer of the first run would show now
    EXPECT_EQ(listening.calls.size(), 1u);
    EXPECT_TRUE(listening.calls[0].first);
    EXPECT_TRUE(gone.calls.empty());

    // Without an item: a failure, on the next turn of the event loop.
    predictor->SetItem(nullptr);
    EXPECT_EQ(predictor->GetStatus(), IItemSizePredictor::STATUS_NONE);
    predictor->Start();
    EXPECT_EQ(listening.calls.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listening.calls.size() == 2; }, Velmora::Test::kGenerousMs));
    EXPECT_FALSE(listening.calls[1].first);
    EXPECT_EQ(predictor->GetStatus(), IItemSizePredictor::STATUS_FAILED);
    EXPECT_EQ(predictor->GetSize(), 0u);

    // Destroyed while measuring: no answer, and the worker still cleans up after itself.
    predictor->SetItem(item);
    predictor->Start();
    predictor.reset();
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return Converter::ItemSizePredictorFactory::RunningMeasurements() == 0; }, kMeasureTimeout));
    EXPECT_TRUE(Empty(m_scratch.path()));
    QCoreApplication::processEvents();
    EXPECT_EQ(listening.calls.size(), 2u);
}

TEST_F(ItemSizePredictorTest, MeasurementsShareAFewNamedThreadsJoinedAtShutdown)
{
    const DataItemPtr item = ProbedItem("video_tone.mp4", "png_same", m_out.path());
    Observer observer;
    std::vector<std::shared_ptr<IItemSizePredictor>> predictors;
    for (int i = 0; i < 6; ++i) {
        predictors.push_back(
            Converter::ItemSizePredictorFactory::CreateImageSizePredictor(m_scratch.path().toStdString()));
        predictors.back()->RegisterObserver(&observer);
        predictors.back()->SetItem(item);
        predictors.back()->Start();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return observer.calls.size() == predictors.size(); }, kMeasureTimeout));
    for (const auto& call : observer.calls)
        EXPECT_TRUE(call.first);
    // Six requests, and the measuring threads stay, a few of them. (Counted once the work is
    // done: the codecs' own threads take the name of the thread that starts them.)
    // The codecs' threads end a moment after their measurement answered.
    EXPECT_TRUE(QTest::qWaitFor([] { return ThreadsNamed("rs-measure") <= 2; }, kMeasureTimeout))
        << ThreadsNamed("rs-measure") << " measuring threads";
    EXPECT_GE(ThreadsNamed("rs-measure"), 1);

    // At shutdown a measurement still running is stopped, cleans up, and the threads are gone.
    predictors.front()->Start();
    Converter::ItemSizePredictorFactory::Shutdown();
    EXPECT_EQ(ThreadsNamed("rs-measure"), 0);
    EXPECT_EQ(Converter::ItemSizePredictorFactory::RunningMeasurements(), 0);
    EXPECT_TRUE(Empty(m_scratch.path()));
    for (const auto& predictor : predictors)
        predictor->UnregisterObserver(&observer);
}

} // namespace
