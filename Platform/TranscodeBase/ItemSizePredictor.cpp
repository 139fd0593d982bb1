/*
 * Measures an item's output size by converting a private copy on a worker thread and reading the
 * size of the file written. Start() clones the item and posts the work to a pool shared by the
 * predictors; the worker sends its result through a mailbox to the predictor's own thread, where
 * Deliver() sets the status and tells the observers. Each run carries a generation number, so a
 * result that arrives after a restart or a change of item is recognised and dropped.
 */
#include "TranscodeBase/ItemSizePredictor.h"

#include "TranscodeBase/ItemJob.h"

#include "BaseFacets/WorkPool.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/TranscodeJob.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <glog/logging.h>

#include <QDir>
#include <QObject>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Velmora::Converter {

namespace {

std::atomic<int> g_running{0};

// Measurements run on a few named threads shared by every predictor, started when first needed
// and joined at shutdown (or when the program ends). A queued measurement waits for a free one.
class MeasurePool
{
public:
    static constexpr unsigned int kThreads = 2;

    static MeasurePool& Instance()
    {
        static MeasurePool pool;
        return pool;
    }

    ~MeasurePool() { Shutdown(); }

    void Post(const std::shared_ptr<Media::JobControl>& control, std::function<void()> work)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pool)
            m_pool = std::make_unique<Core::WorkPool>(Core::WorkPool::Background("rs-measure", kThreads));
        // Finished measurements leave expired entries behind. Clearing them on each post keeps the
        // list from growing with the number of measurements ever made.
        m_controls.erase(
            std::remove_if(m_controls.begin(), m_controls.end(),
                           [](const std::weak_ptr<Media::JobControl>& c) { return c.expired(); }),
            m_controls.end());
        m_controls.push_back(control);
        m_pool->Post(std::move(work));
    }

    // Stops every running measurement (each still cleans up after itself) and drops the queued
    // ones, then joins the threads. Later measurements start new ones.
    void Shutdown()
    {
        std::unique_ptr<Core::WorkPool> pool;
        {
            // The lock covers the stopping and the swap but not the join below, so another
            // thread's Post() need not wait for running conversions to end. The swap leaves
            // `m_pool` null, which makes the next Post() build a new pool.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& weak : m_controls)
                if (const auto control = weak.lock())
                    control->Stop();
            m_controls.clear();
            pool.swap(m_pool);
        }
        if (pool)
            pool->Join();
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<Core::WorkPool> m_pool;
    std::vector<std::weak_ptr<Media::JobControl>> m_controls; // of the measurements posted
};

// Converts `item` into a private folder inside `scratchDir`; the size in bytes, or 0.
uint64_t MeasureImageSize(const DataItemPtr& item, const std::string& scratchDir, Media::JobControl& control)
{
    // A measurement abandoned while it was still queued ends here, before anything is written to
    // disk.
    if (control.IsStopped())
        return 0;
    const QString base = scratchDir.empty() ? QDir::tempPath() : QString::fromStdString(scratchDir);
    QDir().mkpath(base);
    // The folder is removed by its destructor, so the early returns and an exception clean up as
    // well as the normal end does.
    QTemporaryDir folder(base + "/size-prediction-XXXXXX");
    if (!folder.isValid())
        return 0;
    std::string extension = item->GetTrimmedPreset().GetExtension();
    if (extension.empty())
        extension = "jpg";
    // This changes the item's destination, which is why the caller must pass a clone and not the
    // item itself.
    item->SetDestinationPath(folder.filePath(QString::fromStdString("measure." + extension)).toStdString(),
                             false);
    ItemJob::Options options;
    options.overwrite = true;
    options.scratchDir = folder.path().toStdString();
    // The options hold only the addresses of these chains, so both must be locals that outlive the
    // building of the plan.
    const Proc::EffectSettingsChain video = item->GetVideoSettingsChain();
    const Proc::EffectSettingsChain audio = item->GetAudioSettingsChain();
    options.videoChain = &video;
    options.audioChain = &audio;
    const ItemJob::Plan plan = ItemJob::BuildItemJob(*item, options);
    Media::TranscodeJob job(plan.job);
    const Media::TranscodeResult result = job.Run(&control);
    if (!result.Succeeded()) {
        LOG(WARNING) << "Size prediction of \"" << item->GetInputPath() << "\" failed: " << result.errorText;
        return 0;
    }
    // With an error code file_size() reports failure without throwing, and a file that cannot be
    // read counts as size 0, which callers take as a failed measurement.
    std::error_code ec;
    const auto size = std::filesystem::file_size(result.outputPath, ec);
    return ec ? 0 : uint64_t(size);
}

// The way back to the predictor's thread. The worker posts only under the lock, and the
// predictor clears `context` under the lock before it goes, so nothing is posted to a dead object.
struct Mailbox
{
    std::mutex mutex;
    QObject* context = nullptr;

    template <class F>
    void Post(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (context)
            QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
    }
};

class ImageSizePredictor : public IItemSizePredictor
{
public:
    explicit ImageSizePredictor(std::string scratchDir)
        : m_scratchDir(std::move(scratchDir))
        , m_context(std::make_unique<QObject>())
        , m_mailbox(std::make_shared<Mailbox>())
    {
        m_mailbox->context = m_context.get();
    }

    ~ImageSizePredictor() override
    {
        // The order matters: the run is stopped and made stale first, then the context is cleared
        // under the lock, and only afterwards do the members go. Results already queued to
        // `m_context` are discarded by Qt when that object is destroyed, so their captured `this`
        // is not used.
        Abandon();
        std::lock_guard<std::mutex> lock(m_mailbox->mutex);
        m_mailbox->context = nullptr;
    }

    void RegisterObserver(IItemSizePredictorObserver* observer) override
    {
        m_observers.RegisterEventHandler(observer);
    }

    void UnregisterObserver(IItemSizePredictorObserver* observer) override
    {
        m_observers.UnregisterEventHandler(observer);
    }

    void SetItem(const DataItemPtr& item) override
    {
        // Setting the same item again keeps the running measurement or the finished result.
        if (item == m_item)
            return;
        Abandon();
        m_item = item;
        m_status = STATUS_NONE;
        m_size = 0;
    }

    void Start() override
    {
        Abandon();
        // Abandon() has already raised the number once, so the first run of a new predictor gets
        // 2: 0 becomes 1 there and 2 here.
        const unsigned generation = ++m_generation;
        m_status = STATUS_RUNNING;
        m_size = 0;
        if (!m_item) {
            // The failure is queued too, so that observers are not called from inside Start().
            m_mailbox->Post([this, generation] { Deliver(generation, false, 0); });
            return;
        }
        auto control = std::make_shared<Media::JobControl>();
        m_control = control;
        // The worker converts the clone; `target` is merely carried along and is touched in the
        // queued call, back on the predictor's thread.
        const DataItemPtr work = m_item->Clone(true);
        const DataItemPtr target = m_item;
        const std::string scratch = m_scratchDir;
        std::shared_ptr<Mailbox> mailbox = m_mailbox;
        // Counted until the measurement has run or was dropped unrun.
        struct Running
        {
            Running() { ++g_running; }
            ~Running() { --g_running; }
        };
        // Shared because std::function copies its captures. The count rises once, here, and falls
        // when the last copy of the work is gone, whether it ran or not.
        auto running = std::make_shared<Running>();
        MeasurePool::Instance().Post(control,
                                     [this, mailbox, control, work, target, scratch, generation, running] {
                                         uint64_t size = 0;
                                         try {
                                             size = MeasureImageSize(work, scratch, *control);
                                         } catch (const std::exception& e) {
                                             LOG(WARNING) << "Size prediction failed: " << e.what();
                                         }
                                         if (control->IsStopped())
                                             return;
                                         // The item is told on the predictor's thread, never on this worker (dropped when
                                         // the predictor is gone by then).
                                         const int64_t quality = work->GetTrimmedPreset().GetImageQuality();
                                         // The worker may outlive the predictor, so it goes
                                         // through the mailbox it co-owns and does not use `this`
                                         // itself. The item is told before Deliver(), so an
                                         // observer that asks the item finds the new size there.
                                         mailbox->Post([this, generation, size, target, quality] {
                                             if (size > 0 && generation == m_generation)
                                                 target->SetPredictedImageSize(quality, size);
                                             Deliver(generation, size > 0, size);
                                         });
                                     });
    }

    Status GetStatus() const override { return m_status; }
    uint64_t GetSize() const override { return m_size; }

private:
    // Only asks the worker to stop and does not wait for it. Raising the generation also makes
    // stale a result that is already queued.
    void Abandon()
    {
        if (m_control)
            m_control->Stop();
        m_control.reset();
        ++m_generation;
    }

    void Deliver(unsigned generation, bool success, uint64_t size)
    {
        if (generation != m_generation)
            return; // started again or dropped since
        // The state is complete before the observers are called, so they can read the status and
        // the size from within the callback.
        m_control.reset();
        m_status = success ? STATUS_AVAILABLE : STATUS_FAILED;
        m_size = success ? size : 0;
        m_observers.PerformForEachEventHandler([this, success](IItemSizePredictorObserver* o) {
            o->OnSizePredicted(success, static_cast<unsigned long>(m_size));
        });
    }

    const std::string m_scratchDir;
    std::unique_ptr<QObject> m_context; // lives on the creating thread; results queue to it
    std::shared_ptr<Mailbox> m_mailbox;
    Core::EventHandlerList<IItemSizePredictorObserver> m_observers;
    DataItemPtr m_item;
    std::shared_ptr<Media::JobControl> m_control;
    // Read and changed on the predictor's thread only; the worker just carries a copy of the
    // number, so no lock is needed.
    unsigned m_generation = 0;
    Status m_status = STATUS_NONE;
    uint64_t m_size = 0;
};

} // namespace

void ItemSizePredictorFactory::Shutdown()
{
    MeasurePool::Instance().Shutdown();
}

int ItemSizePredictorFactory::RunningMeasurements()
{
    // Includes measurements still waiting in the queue, since the count rises when Start() posts
    // them.
    return g_running.load();
}

std::shared_ptr<IItemSizePredictor>
ItemSizePredictorFactory::CreateImageSizePredictor(const std::string& scratchDir)
{
    return std::make_shared<ImageSizePredictor>(scratchDir);
}

} // namespace Velmora::Converter
