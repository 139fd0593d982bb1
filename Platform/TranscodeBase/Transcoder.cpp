#include "TranscodeBase/Transcoder.h"

#include "TranscodeBase/ItemJob.h"

#include "MediaEngine/JobControl.h"
#include "MediaEngine/SubtitleExtract.h"
#include "MediaEngine/TranscodeJob.h"
#include "Velmora/Exception.h"

#include <glog/logging.h>

#include <boost/throw_exception.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace Velmora {

namespace {

using Clock = std::chrono::steady_clock;

// Items without a known length still count as one second of work.
constexpr int64_t kMinimumItemWeightUs = 1000000;

bool CanConvert(DataItemStatus status)
{
    return status != DIS_ANALYSING && status != DIS_CANNOT_OPEN && status != DIS_UNSUPPORTED
        && status != DIS_PROTECTED;
}

std::optional<Media::SubtitleFormat> ParseSubtitleFormat(std::string format)
{
    std::transform(format.begin(), format.end(), format.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (!format.empty() && format.front() == '.')
        format.erase(0, 1);
    if (format == "srt")
        return Media::SubtitleFormat::Srt;
    if (format == "ass")
        return Media::SubtitleFormat::Ass;
    if (format == "ssa")
        return Media::SubtitleFormat::Ssa;
    return std::nullopt;
}

} // namespace

struct Transcoder::Impl : std::enable_shared_from_this<Transcoder::Impl> {
    struct Task {
        enum class Kind { Convert, Extract } kind = Kind::Convert;
        std::vector<DataItemPtr> items;
        Converter::SingleItemJobType jobType = Converter::SIJT_NONE;
        int64_t previewDurationUs = Converter::kDefaultPreviewClipDurationUs;
        DataItemPtr item;
        unsigned int streamIndex = 0;
        std::string path;
        Media::SubtitleFormat format = Media::SubtitleFormat::Srt;
        bool overwrite = false;
        std::string scratchDir;
    };

    // Work and state, under `mutex`.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::optional<Task> pending;
    bool busy = false;
    bool quit = false;
    std::shared_ptr<Media::JobControl> control;
    ioPath temporaryDir;
    bool overwrite = false;
    // Time spent paused during the running task (for the remaining-time estimate).
    Clock::time_point pausedSince;
    Clock::duration pausedTotal{};
    bool paused = false;

    // Callbacks, under `callbackMutex`; held while one is being called.
    std::recursive_mutex callbackMutex;
    ItemChangedCallback itemChanged;
    ResultCallback result;
    ProgressCallback progress;

    std::thread thread;

    void Run();
    void Convert(const Task& task);
    void Extract(const Task& task);

    void NotifyItemChanged(unsigned int uid)
    {
        std::lock_guard<std::recursive_mutex> lock(callbackMutex);
        if (itemChanged)
            itemChanged(uid);
    }
    void NotifyProgress(int percent, int remaining)
    {
        std::lock_guard<std::recursive_mutex> lock(callbackMutex);
        if (progress)
            progress(percent, remaining);
    }
    // Marks the transcoder ready, then reports: a Start from inside the result callback works.
    void Finish(const TranscondingResult& r)
    {
        std::lock_guard<std::recursive_mutex> lock(callbackMutex);
        const ResultCallback callback = result;
        {
            std::lock_guard<std::mutex> stateLock(mutex);
            busy = false;
            control.reset();
            paused = false;
        }
        if (callback)
            callback(r);
    }

    Clock::duration PausedTime() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return pausedTotal + (paused ? Clock::now() - pausedSince : Clock::duration{});
    }

    void Post(Task task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (busy)
                boost::throw_exception(AddStack(std::logic_error("The transcoder is busy")));
            task.overwrite = overwrite;
            task.scratchDir = temporaryDir.utf8();
            busy = true;
            control = std::make_shared<Media::JobControl>();
            paused = false;
            pausedTotal = Clock::duration{};
            pending = std::move(task);
            if (!thread.joinable())
                StartThread();
        }
        wake.notify_all();
    }

    void StartThread();
};

// Keeps the state alive for the worker even when the transcoder is destroyed from a callback.
void Transcoder::Impl::StartThread()
{
    thread = std::thread([self = shared_from_this()] { self->Run(); });
}

void Transcoder::Impl::Run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return quit || pending.has_value(); });
            if (quit && !pending)
                return;
            task = std::move(*pending);
            pending.reset();
        }
        try {
            if (task.kind == Task::Kind::Convert)
                Convert(task);
            else
                Extract(task);
        } catch (const std::exception& e) {
            // Only a callback can get here; the work itself reports every error.
            LOG(ERROR) << "Transcoder task failed: " << e.what();
            Finish(TranscondingResult{false, false, {}});
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (quit && !pending)
            return;
    }
}

void Transcoder::Impl::Convert(const Task& task)
{
    std::shared_ptr<Media::JobControl> ctl;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ctl = control;
    }

    // Each item weighs its output duration, so the total progress moves evenly.
    std::vector<int64_t> weights;
    int64_t totalWeight = 0;
    for (const auto& item : task.items) {
        int64_t w = 0;
        if (item && CanConvert(item->GetStatus())) {
            w = item->GetDestinationDuration(true);
            if (task.jobType == Converter::SIJT_PREVIEW_CLIP && task.previewDurationUs > 0)
                w = std::min(w, task.previewDurationUs);
            w = std::max(w, kMinimumItemWeightUs);
        }
        weights.push_back(w);
        totalWeight += w;
    }

    const Clock::time_point started = Clock::now();
    int lastPercent = -1;
    int lastRemaining = -2;
    int64_t doneWeight = 0;
    auto report = [&](double fraction) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        const int percent = std::max(lastPercent, std::min(99, int(fraction * 100.0)));
        int remaining = 0;
        if (fraction > 0.02) {
            const double elapsed =
                std::chrono::duration<double>(Clock::now() - started - PausedTime()).count();
            remaining = std::max(1, int(elapsed * (1.0 - fraction) / fraction + 0.5));
        }
        if (percent == lastPercent && remaining == lastRemaining)
            return;
        lastPercent = percent;
        lastRemaining = remaining;
        NotifyProgress(percent, remaining);
    };
    report(0.0);

    TranscondingResult outcome;
    bool stopped = false;
    bool failed = false;
    size_t converted = 0;

    for (size_t i = 0; i < task.items.size() && !stopped; ++i) {
        const DataItemPtr& item = task.items[i];
        if (!item || !CanConvert(item->GetStatus()))
            continue;
        if (!ctl->WaitWhilePaused()) {
            stopped = true;
            break;
        }
        const unsigned int uid = item->GetUid();
        item->SetStatus(DIS_CONVERTING);
        item->SetProgress(0);
        item->SetProcessingError(Proc::ProcessingError());
        item->SetTranscodingFeatures(TF_NONE);
        NotifyItemChanged(uid);

        const DataItemPtr work = item->Clone(true);
        ItemJob::Options options;
        options.overwrite = task.overwrite;
        options.jobType = task.jobType;
        options.previewDurationUs = task.previewDurationUs;
        options.scratchDir = task.scratchDir;
        const Proc::EffectSettingsChain videoChain = work->GetVideoSettingsChain();
        const Proc::EffectSettingsChain audioChain = work->GetAudioSettingsChain();
        options.videoChain = &videoChain;
        options.audioChain = &audioChain;

        Proc::ProcessingError error;
        std::optional<ItemJob::Plan> plan;
        Media::TranscodeResult result;
        try {
            if (!options.scratchDir.empty()) {
                std::error_code ec;
                std::filesystem::create_directories(options.scratchDir, ec);
            }
            plan = ItemJob::BuildItemJob(*work, options);
        } catch (const Proc::ProcException& e) {
            error = e.GetError();
        } catch (const Media::MediaError& e) {
            error = ItemJob::ProcessingErrorOf(e);
        } catch (const std::exception& e) {
            error = Proc::ProcessingError(Proc::TRANSCODING_EXCEPTION, {}, e.what());
        }

        if (plan) {
            item->SetTranscodingFeatures(plan->StreamCopy() ? TF_SWIFTPASS : TF_NONE);
            Media::TranscodeJob job(plan->job);
            int itemPercent = 0;
            const int64_t weight = weights[i];
            job.SetProgressCallback([&](const Media::TranscodeProgress& p) {
                if (ctl->IsPaused() || ctl->IsStopped())
                    return;
                const int percent = std::clamp(p.percent, 0, 100);
                if (percent > itemPercent) {
                    itemPercent = percent;
                    item->SetProgress(percent);
                    NotifyItemChanged(uid);
                }
                report(double(doneWeight + weight * itemPercent / 100) / double(totalWeight));
            });
            result = job.Run(ctl.get());
            if (!result.Succeeded())
                error = ItemJob::ProcessingErrorOf(result, &*plan);
        }
        if (plan) {
            // Helper files of the job go however it ended.
            for (const std::string& file : plan->scratchFiles) {
                std::error_code ec;
                std::filesystem::remove(file, ec);
            }
        }

        const bool written = plan && result.Succeeded();
        const bool jobStopped = plan && result.status == Media::TranscodeResult::Status::Stopped;
        if (!written && (ctl->IsStopped() || jobStopped)) {
            // Back to where it was before the batch: ready, no progress, no error.
            item->SetStatus(DIS_READY);
            item->SetProgress(0);
            item->SetTranscodingFeatures(TF_NONE);
            item->SetProcessingError(Proc::ProcessingError());
            NotifyItemChanged(uid);
            stopped = true;
            break;
        }
        if (written) {
            // Finished before a stop took effect: the file is complete and stays.
            if (!result.outputPath.empty() && result.outputPath != item->GetDestinationPath())
                item->SetDestinationPath(result.outputPath, item->IsOutputPathSet());
            item->SetProgress(100);
            item->SetStatus(DIS_FINISHED);
            outcome.paths.push_back(ioPath(result.outputPath.empty() ? item->GetDestinationPath()
                                                                     : result.outputPath));
            ++converted;
        } else {
            LOG(ERROR) << "Conversion of \"" << item->GetInputPath() << "\" failed with code "
                       << int(error.GetErrorCode()) << ": " << error.GetErrorDescription();
            for (const auto& line : result.logLines)
                LOG(ERROR) << "  " << line;
            item->SetProcessingError(error);
            item->SetStatus(DIS_CONVERSION_ERROR);
            failed = true;
        }
        NotifyItemChanged(uid);
        doneWeight += weights[i];
        if (ctl->IsStopped()) {
            stopped = true;
            break;
        }
        if (totalWeight > 0)
            report(double(doneWeight) / double(totalWeight));
    }

    outcome.aborted = stopped;
    outcome.success = !stopped && !failed && converted > 0;
    if (!stopped)
        NotifyProgress(100, 0);
    Finish(outcome);
}

void Transcoder::Impl::Extract(const Task& task)
{
    std::shared_ptr<Media::JobControl> ctl;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ctl = control;
    }
    NotifyProgress(0, -1);
    int lastPercent = 0;
    const Media::TranscodeResult r = Media::ExtractSubtitles(
        task.item->GetInputPath(), int(task.streamIndex), task.path, task.format, task.overwrite,
        ctl.get(), [&](const Media::TranscodeProgress& p) {
            if (ctl->IsPaused() || ctl->IsStopped())
                return;
            const int percent = std::clamp(p.percent, 0, 99);
            if (percent > lastPercent) {
                lastPercent = percent;
                NotifyProgress(percent, -1);
            }
        });

    TranscondingResult outcome;
    if (r.Succeeded()) {
        outcome.success = true;
        outcome.paths.push_back(ioPath(r.outputPath));
        NotifyProgress(100, -1);
    } else if (r.status == Media::TranscodeResult::Status::Stopped || ctl->IsStopped()) {
        outcome.aborted = true;
    } else {
        LOG(ERROR) << "Subtitle extraction from \"" << task.item->GetInputPath() << "\" (stream "
                   << task.streamIndex << ") failed: " << r.errorStep << ": " << r.errorText;
        NotifyProgress(100, -1);
    }
    Finish(outcome);
}

Transcoder::Transcoder() : m_impl(std::make_shared<Impl>())
{
}

Transcoder::~Transcoder()
{
    Abort();
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->quit = true;
    }
    m_impl->wake.notify_all();
    if (!m_impl->thread.joinable())
        return;
    if (m_impl->thread.get_id() == std::this_thread::get_id()) {
        // Destroyed from one of its own callbacks: the worker ends by itself after returning;
        // it holds the state alive until then.
        m_impl->thread.detach();
        return;
    }
    m_impl->thread.join();
}

bool Transcoder::ReadyToStart() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return !m_impl->busy;
}

void Transcoder::SetTemporaryDir(const ioPath& dir)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->temporaryDir = dir;
}

ioPath Transcoder::GetTemporaryDir() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->temporaryDir;
}

void Transcoder::SetOverwriteExistingFiles(bool overwrite)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->overwrite = overwrite;
}

bool Transcoder::GetOverwriteExistingFiles() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->overwrite;
}

void Transcoder::SetItemChangedCallback(const ItemChangedCallback& callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->callbackMutex);
    m_impl->itemChanged = callback;
}

void Transcoder::SetTranscondingResultCallback(const ResultCallback& callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->callbackMutex);
    m_impl->result = callback;
}

void Transcoder::SetTotalProgressCallback(const ProgressCallback& callback)
{
    std::lock_guard<std::recursive_mutex> lock(m_impl->callbackMutex);
    m_impl->progress = callback;
}

void Transcoder::Start(const std::vector<DataItemPtr>& items)
{
    Start(items, Converter::SIJT_NONE);
}

void Transcoder::Start(const std::vector<DataItemPtr>& items, Converter::SingleItemJobType type,
                       int64_t previewDurationUs)
{
    Impl::Task task;
    task.kind = Impl::Task::Kind::Convert;
    task.items = items;
    task.jobType = type;
    task.previewDurationUs = previewDurationUs > 0 ? previewDurationUs
                                                   : Converter::kDefaultPreviewClipDurationUs;
    m_impl->Post(std::move(task));
}

void Transcoder::ExtractSubtitles(const DataItemPtr& item, unsigned int streamIndex,
                                  const ioPath& path, const std::string& format)
{
    if (!item)
        boost::throw_exception(AddStack(std::invalid_argument("No item to take subtitles from")));
    const auto parsed = ParseSubtitleFormat(format);
    if (!parsed)
        boost::throw_exception(
            AddStack(std::invalid_argument("Unknown subtitle format: " + format)));
    Impl::Task task;
    task.kind = Impl::Task::Kind::Extract;
    task.item = item->Clone(true);
    task.streamIndex = streamIndex;
    task.path = path.utf8();
    task.format = *parsed;
    m_impl->Post(std::move(task));
}

void Transcoder::Stop()
{
    std::shared_ptr<Media::JobControl> ctl;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        ctl = m_impl->control;
        if (m_impl->paused) {
            m_impl->pausedTotal += Clock::now() - m_impl->pausedSince;
            m_impl->paused = false;
        }
    }
    if (ctl)
        ctl->Stop();
}

void Transcoder::Pause()
{
    std::shared_ptr<Media::JobControl> ctl;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        ctl = m_impl->control;
        if (!ctl || m_impl->paused)
            return;
        m_impl->paused = true;
        m_impl->pausedSince = Clock::now();
    }
    ctl->Pause();
}

void Transcoder::Resume()
{
    std::shared_ptr<Media::JobControl> ctl;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        ctl = m_impl->control;
        if (!ctl || !m_impl->paused)
            return;
        m_impl->paused = false;
        m_impl->pausedTotal += Clock::now() - m_impl->pausedSince;
    }
    ctl->Resume();
}

void Transcoder::Abort()
{
    Stop();
    std::lock_guard<std::recursive_mutex> lock(m_impl->callbackMutex);
    m_impl->itemChanged = nullptr;
    m_impl->result = nullptr;
    m_impl->progress = nullptr;
}

bool Transcoder::IsPaused() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->paused;
}

} // namespace Velmora
