#include "TranscodeBase/Transcoder.h"

#include "TranscodeBase/BatchRemainingTime.h"
#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/MediaAnalyzer.h"

#include "BaseFacets/IdleHeapTrim.h"
#include "BaseFacets/ScopedFunctionCall.h"
#include "BaseFacets/ThreadName.h"
#include "BaseFacets/WorkPool.h"
#include "MediaEngine/InputFile.h"
#include "MediaEngine/JobControl.h"
#include "MediaEngine/MediaInput.h"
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
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace Velmora {

namespace {

using Clock = std::chrono::steady_clock;

// Items without a known length still count as one second of work.
constexpr int64_t kMinimumItemWeightUs = 1000000;

// The picture area a second of sound alone costs about as much to convert as a second of (a
// 1080p picture costs some fifty times more than its sound).
constexpr int64_t kSoundAlonePixels = 1920 * 1080 / 50;

// Pixels per frame that keep about one core busy converting (a 1080p picture keeps eight).
constexpr int64_t kPixelsPerCore = 1920 * 1080 / 8;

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

struct Transcoder::Impl : std::enable_shared_from_this<Transcoder::Impl>
{
    struct Task
    {
        enum class Kind {
            Convert,
            Extract
        } kind = Kind::Convert;
        std::vector<DataItemPtr> items; // the job's own copies when `updater` is set
        ItemUpdater updater;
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
    ItemUpdater updater;                                   // under `mutex`
    std::function<void(const std::string&)> rewrittenHook; // under `mutex`

    Core::WorkThread thread;

    struct Batch;
    void Run();
    void Convert(const Task& task);
    // Converts the task's item `index`; true when its job ran a decoder or an encoder (not only
    // copied streams), whose buffers the heap now holds.
    bool ConvertItem(const Task& task, size_t index, int threads, Batch& batch,
                     const std::shared_ptr<Media::JobControl>& ctl);
    void ReportLocked(Batch& batch);
    void Extract(const Task& task);
    // Makes `apply` on the job's item `index`, then hands it to the items' owner (which makes it
    // on its own item and then tells the observers) or, without one, tells the observers.
    void Change(const Task& task, size_t index, std::function<void(DataItem&)> apply);
    // Readies the input of item `index` for its conversion: a file rewritten in place since it
    // was analysed is analysed again, only when it is still the same file, read through the
    // descriptor checked (the item then shows what is converted); one replaced by another is
    // not read. False, with `error`, when the item is not to be converted.
    bool ReadyInput(const Task& task, size_t index, Media::JobControl& control, Proc::ProcessingError& error);
    // Reports the result once the changes handed to the items' owner so far are made.
    void FinishAfterChanges(const Task& task, const TranscondingResult& r);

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

    // Throws as Post does, before a caller copies anything: an item given to a running batch
    // may be its job's meanwhile.
    void ThrowIfBusy() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (busy)
            boost::throw_exception(AddStack(std::logic_error("The transcoder is busy")));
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
            if (!thread.Joinable())
                StartThread();
        }
        wake.notify_all();
    }

    void StartThread();
};

// Keeps the state alive for the worker even when the transcoder is destroyed from a callback.
void Transcoder::Impl::StartThread()
{
    thread = Core::WorkThread("rs-transcoder", [self = shared_from_this()] { self->Run(); });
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
            TranscondingResult failed;
            failed.error = Proc::ProcessingError(Proc::TRANSCODING_EXCEPTION, {}, e.what());
            Finish(failed);
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (quit && !pending)
            return;
    }
}

// How many cores one item's conversion keeps busy by itself: a large picture feeds threaded
// decoders and encoders; a small one (or sound alone) leaves most of the machine idle, so
// several such items run side by side. Items whose size is unknown take the whole machine.
static int CoresOneItemUses(const DataItem& item, int cores)
{
    if (!item.HasVideo())
        return item.HasAudio() ? 1 : cores;
    const ModelStreamInfoList video = item.GetVideoStreamsInfo();
    if (video.empty() || video.front().width <= 0 || video.front().height <= 0)
        return cores;
    const int64_t pixels = int64_t(video.front().width) * video.front().height;
    const int64_t perCore = kPixelsPerCore;
    return int(std::clamp<int64_t>((pixels + perCore - 1) / perCore, 1, cores));
}

// The picture area of an item's conversion, for the cost of a second of it: its first video
// stream's, or a small share of a picture for sound alone or a size not known.
static int64_t PictureAreaOf(const DataItem& item)
{
    if (item.HasVideo()) {
        const ModelStreamInfoList video = item.GetVideoStreamsInfo();
        if (!video.empty() && video.front().width > 0 && video.front().height > 0)
            return std::max(kSoundAlonePixels, int64_t(video.front().width) * video.front().height);
    }
    return kSoundAlonePixels;
}

// The threads of an item that runs side by side with others: a batch whose `total` items all fit
// on the cores at once shares them out evenly; otherwise each item takes the cores it uses by
// itself (`need`), to the end of the batch. Giving the last items more threads while the others
// still ran put more threads than cores to work, and their codecs' frames and heaps raised the
// batch's memory peak.
static int ThreadsOfSideBySideItem(int need, int cores, int total)
{
    if (int64_t(total) * need > cores)
        return need;
    // Rounded up: a core too few idles, a thread too many only waits its turn.
    return std::clamp((cores + std::max(1, total) - 1) / std::max(1, total), need, cores);
}

// The batch's shared bookkeeping while items run side by side (under `mutex`).
struct Transcoder::Impl::Batch
{
    std::mutex mutex;
    std::condition_variable changed;
    int freeCores = 0;
    int running = 0;
    Clock::time_point nextTrim; // the heap is given back at most once a second

    // True at most once a second: the caller gives the heap back.
    bool TakeTrimTurn()
    {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        if (now < nextTrim)
            return false;
        nextTrim = now + std::chrono::seconds(1);
        return true;
    }
    std::vector<double> weights; // each item's share of the total progress
    std::vector<int> percents;   // progress of the items running
    double totalWeight = 0;
    double doneWeight = 0;
    Clock::time_point started;
    std::optional<BatchRemainingTime> remaining; // made once the weights are known
    int lastPercent = -1;
    int lastRemaining = -2;
    std::vector<std::optional<ioPath>> written; // by item position
    bool stopped = false;
    bool failed = false;
    // The failure of the first item in list order that failed (items may end out of order).
    size_t firstFailed = SIZE_MAX;
    Proc::ProcessingError firstError;
};

// Reports the progress of the whole batch (call with `batch.mutex` held, so reports keep
// their order and the percentage never decreases).
void Transcoder::Impl::ReportLocked(Batch& batch)
{
    if (batch.totalWeight <= 0)
        return;
    double done = batch.doneWeight;
    for (size_t i = 0; i < batch.percents.size(); ++i)
        done += batch.weights[i] * batch.percents[i] / 100.0;
    const double fraction = std::clamp(done / batch.totalWeight, 0.0, 1.0);
    const int percent = std::max(batch.lastPercent, std::min(99, int(fraction * 100.0)));
    batch.remaining->Add(std::chrono::duration<double>(Clock::now() - batch.started - PausedTime()).count(),
                         done);
    const int remaining = batch.remaining->Seconds();
    if (percent == batch.lastPercent && remaining == batch.lastRemaining)
        return;
    batch.lastPercent = percent;
    batch.lastRemaining = remaining;
    NotifyProgress(percent, remaining);
}

bool Transcoder::Impl::ConvertItem(const Task& task, size_t index, int threads, Batch& batch,
                                   const std::shared_ptr<Media::JobControl>& ctl)
{
    const DataItemPtr& item = task.items[index];
    Proc::ProcessingError error;
    const bool ready = ReadyInput(task, index, *ctl, error);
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

    std::optional<ItemJob::Plan> plan;
    Media::TranscodeResult result;
    try {
        if (!options.scratchDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(options.scratchDir, ec);
        }
        // An input not ready is not read, and nothing is written: the error tells why.
        if (ready)
            plan = ItemJob::BuildItemJob(*work, options);
    } catch (const Proc::ProcException& e) {
        error = e.GetError();
    } catch (const Media::MediaError& e) {
        error = ItemJob::ProcessingErrorOf(e);
    } catch (const std::exception& e) {
        error = Proc::ProcessingError(Proc::TRANSCODING_EXCEPTION, {}, e.what());
    }

    if (plan) {
        const TranscodingFeatures used = plan->CopiesEveryStream() ? TF_SWIFTPASS : plan->acceleration;
        Change(task, index, [used](DataItem& i) { i.SetTranscodingFeatures(used); });
        plan->job.threads = threads;
        Media::TranscodeJob job(plan->job);
        int itemPercent = 0;
        job.SetProgressCallback([&](const Media::TranscodeProgress& p) {
            if (ctl->IsPaused() || ctl->IsStopped())
                return;
            const int percent = std::clamp(p.percent, 0, 100);
            std::lock_guard<std::mutex> lock(batch.mutex);
            if (percent > itemPercent) {
                itemPercent = percent;
                batch.percents[index] = percent;
                Change(task, index, [percent](DataItem& i) { i.SetProgress(percent); });
            }
            ReportLocked(batch);
        });
        result = job.Run(ctl.get());
        if (!result.Succeeded())
            error = ItemJob::ProcessingErrorOf(result, &*plan);
        // Helper files of the job go however it ended.
        for (const std::string& file : plan->scratchFiles) {
            std::error_code ec;
            std::filesystem::remove(file, ec);
        }
    }

    const bool ranCodecs = plan && !plan->CopiesEveryStream();
    std::lock_guard<std::mutex> lock(batch.mutex);
    batch.percents[index] = 0;
    const bool written = plan && result.Succeeded();
    const bool jobStopped = plan && result.status == Media::TranscodeResult::Status::Stopped;
    if (!written && (ctl->IsStopped() || jobStopped)) {
        // No progress, no error: a batch's item says it was stopped, a single job's is ready.
        const DataItemStatus status = task.jobType == Converter::SIJT_NONE ? DIS_STOPPED : DIS_READY;
        Change(task, index, [status](DataItem& i) {
            i.SetStatus(status);
            i.SetProgress(0);
            i.SetTranscodingFeatures(TF_NONE);
            i.SetProcessingError(Proc::ProcessingError());
        });
        batch.stopped = true;
        return ranCodecs;
    }
    if (written) {
        // Finished before a stop took effect: the file is complete and stays.
        const std::string output = result.outputPath;
        const int damaged = result.damagedFrames;
        Change(task, index, [output, damaged](DataItem& i) {
            if (!output.empty() && output != i.GetDestinationPath())
                i.SetDestinationPath(output, i.IsOutputPathSet());
            i.SetProgress(100);
            i.SetDamagedFrames(damaged);
            i.SetStatus(DIS_FINISHED);
        });
        if (result.damagedFrames > 0)
            LOG(WARNING) << "\"" << item->GetInputPath()
                         << "\": " << ItemJob::DamagedFramesText(result.damagedFrames);
        batch.written[index] =
            ioPath(result.outputPath.empty() ? item->GetDestinationPath() : result.outputPath);
    } else {
        // A join's error that concerns one of its parts names it (the joined item has no path).
        if (item->IsJoinedItem())
            for (const DataItemPtr& part : item->GetJoinParts())
                if (part && !result.errorFile.empty() && part->GetInputPath() == result.errorFile)
                    error.SetFile(result.errorFile);
        const std::string what = !item->IsJoinedItem() ? "\"" + item->GetInputPath() + "\""
            : error.GetFile().empty()                  ? std::string("the joined files")
                                                       : "the joined files, at \"" + error.GetFile() + "\",";
        LOG(ERROR) << "Conversion of " << what << " failed with code " << int(error.GetErrorCode()) << ": "
                   << error.GetErrorDescription();
        for (const auto& line : result.logLines)
            LOG(ERROR) << "  " << line;
        Change(task, index, [error](DataItem& i) {
            i.SetDamagedFrames(0);
            i.SetProcessingError(error);
            i.SetStatus(DIS_CONVERSION_ERROR);
        });
        batch.failed = true;
        if (index < batch.firstFailed) {
            batch.firstFailed = index;
            batch.firstError = error;
        }
    }
    batch.doneWeight += batch.weights[index];
    if (!ctl->IsStopped())
        ReportLocked(batch);
    return ranCodecs;
}

void Transcoder::Impl::Convert(const Task& task)
{
    std::shared_ptr<Media::JobControl> ctl;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ctl = control;
    }

    // Each item weighs what converting it costs, its output duration by its picture area, so
    // the total progress moves evenly and the time left is that of the work left.
    Batch batch;
    batch.weights.assign(task.items.size(), 0);
    batch.percents.assign(task.items.size(), 0);
    batch.written.resize(task.items.size());
    for (size_t i = 0; i < task.items.size(); ++i) {
        const DataItemPtr& item = task.items[i];
        int64_t w = 0;
        if (item && IsProbedWell(item->GetStatus())) {
            w = item->GetDestinationDuration(true);
            if (task.jobType == Converter::SIJT_PREVIEW_CLIP && task.previewDurationUs > 0)
                w = std::min(w, task.previewDurationUs);
            w = std::max(w, kMinimumItemWeightUs);
        }
        batch.weights[i] = w == 0 ? 0.0 : double(w) * double(PictureAreaOf(*item));
        batch.totalWeight += batch.weights[i];
    }
    batch.remaining.emplace(batch.totalWeight);
    batch.started = Clock::now();
    // Every item of a batch waits for its turn, whatever an earlier batch left on it.
    const bool list = task.jobType == Converter::SIJT_NONE;
    if (list)
        for (size_t i = 0; i < task.items.size(); ++i)
            if (task.items[i] && IsProbedWell(task.items[i]->GetStatus()))
                Change(task, i, [](DataItem& item) {
                    item.SetStatus(DIS_WAITING);
                    item.SetProgress(0);
                    item.SetProcessingError(Proc::ProcessingError());
                    item.SetTranscodingFeatures(TF_NONE);
                });
    {
        std::lock_guard<std::mutex> lock(batch.mutex);
        ReportLocked(batch);
    }

    // Items start in list order. A batch of several items runs as many side by side as keep
    // the cores busy: each takes the cores it can use and starts when they are free (the
    // first always starts); single-item jobs run alone with the whole machine.
    const int cores = Core::UsableCoreCount();
    const bool sideBySide = task.jobType == Converter::SIJT_NONE && task.items.size() > 1;
    batch.freeCores = cores;
    Core::WorkPool::Options side;
    side.name = "rs-item";
    side.threads = unsigned(cores);
    Core::WorkPool runners(side);
    const int toRun = int(std::count_if(task.items.begin(), task.items.end(), [](const DataItemPtr& item) {
        return item && IsProbedWell(item->GetStatus());
    }));
    for (size_t i = 0; i < task.items.size(); ++i) {
        const DataItemPtr& item = task.items[i];
        if (!item || !IsProbedWell(item->GetStatus()))
            continue;
        if (!ctl->WaitWhilePaused()) {
            std::lock_guard<std::mutex> lock(batch.mutex);
            batch.stopped = true; // stopped before this item was reached
            break;
        }
        const int need = sideBySide ? CoresOneItemUses(*item, cores) : cores;
        {
            std::unique_lock<std::mutex> lock(batch.mutex);
            batch.changed.wait(lock, [&] {
                return batch.stopped || ctl->IsStopped() || batch.running == 0 || batch.freeCores >= need;
            });
            if (batch.stopped || ctl->IsStopped()) {
                batch.stopped = true;
                break;
            }
            if (ctl->IsPaused()) {
                // Paused while waiting: the cores only get freer meanwhile.
                lock.unlock();
                if (!ctl->WaitWhilePaused()) {
                    lock.lock();
                    batch.stopped = true;
                    break;
                }
                lock.lock();
            }
            batch.freeCores -= need;
            ++batch.running;
            Change(task, i, [](DataItem& converting) {
                converting.SetStatus(DIS_CONVERTING);
                converting.SetProgress(0);
                converting.SetProcessingError(Proc::ProcessingError());
                converting.SetTranscodingFeatures(TF_NONE);
            });
        }
        // A job that has the machine to itself lets the engine choose its threads.
        const int threads = sideBySide && need < cores ? ThreadsOfSideBySideItem(need, cores, toRun) : 0;
        auto run = [this, &task, &batch, ctl, i, need, threads, sideBySide] {
            const Core::ScopedFunctionCall giveBack({}, [&batch, need] {
                {
                    std::lock_guard<std::mutex> lock(batch.mutex);
                    batch.freeCores += need;
                    --batch.running;
                }
                batch.changed.notify_all();
            });
            const bool ranCodecs = ConvertItem(task, i, threads, batch, ctl);
            // The ended job's codec buffers go back to the system before the next item starts:
            // the heap keeps freed memory, and over a batch each running
            // thread's heap came to hold far more than its job used. A trim holds each heap's
            // lock, the GUI thread's too, while it works (the window waited up to 70 ms on it):
            // short items that end many times a second trim once a second, not once each, and a
            // job that only copied streams held no codec buffers and leaves nothing to trim.
            if (sideBySide && ranCodecs && batch.TakeTrimTurn())
                Core::IdleHeapTrim::ReturnFreeHeap();
        };
        if (!sideBySide) {
            run();
            continue;
        }
        runners.Post([run, &batch] {
            try {
                run();
            } catch (const std::exception& e) {
                // Only a callback can get here: the conversion reports its own errors.
                LOG(ERROR) << "A batch item's task failed: " << e.what();
                std::lock_guard<std::mutex> lock(batch.mutex);
                batch.failed = true;
            }
        });
    }
    runners.WaitIdle();
    runners.Join();
    // Items a stop kept from their turn are ready again.
    if (list)
        for (size_t i = 0; i < task.items.size(); ++i)
            if (task.items[i] && task.items[i]->GetStatus() == DIS_WAITING)
                Change(task, i, [](DataItem& item) { item.SetStatus(DIS_READY); });

    TranscondingResult outcome;
    size_t converted = 0;
    for (const auto& path : batch.written)
        if (path) {
            outcome.paths.push_back(*path);
            ++converted;
        }
    // Aborted when the stop left an item unconverted; a stop that came as the last items were
    // being completed changes nothing.
    const bool stopped = batch.stopped;
    outcome.aborted = stopped;
    outcome.success = !stopped && !batch.failed && converted > 0;
    outcome.error = batch.firstError;
    // 100 % means something was written: a job whose every item failed does not claim it.
    if (!stopped && converted > 0)
        NotifyProgress(100, 0);
    FinishAfterChanges(task, outcome);
}

bool Transcoder::Impl::ReadyInput(const Task& task, size_t index, Media::JobControl& control,
                                  Proc::ProcessingError& error)
{
    const DataItem& item = *task.items[index];
    // A joined item's parts are checked as the job opens them; a file taken from a folder
    // others may write is the taker's to look after.
    if (item.IsJoinedItem() || item.GetExpectedInput().IsSet())
        return true;
    const Media::ExpectedInput analysed = item.GetInputToRead();
    if (!analysed.IsSet())
        return true;
    const std::string& path = item.GetInputPath();
    const auto replaced = [&] {
        LOG(WARNING) << "\"" << path << "\" leads to another file than the one analysed: it is not read";
        error = Proc::ProcessingError(Proc::INPUT_REPLACED, {},
                                      "open input: " + path + ": " + Media::kInputNotAsTaken);
        return false;
    };
    switch (Media::StandingOf(path, analysed)) {
    case Media::InputStanding::Unchanged:
    case Media::InputStanding::Missing: // the job says it cannot open it
        return true;
    case Media::InputStanding::Replaced:
        return replaced();
    case Media::InputStanding::Rewritten:
        break;
    }
    LOG(INFO) << "\"" << path << "\" was rewritten since it was analysed: it is analysed again";
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex);
        hook = rewrittenHook;
    }
    if (hook)
        hook(path);
    // The path is looked at again as it is opened: only the file analysed, rewritten, is read.
    Media::InputFilePtr file;
    try {
        file = Media::InputFile::OpenSameFile(path, analysed);
    } catch (const Media::MediaError& e) {
        if (e.Text().find(Media::kInputNotAsTaken) != std::string::npos)
            return replaced();
        error = ItemJob::ProcessingErrorOf(e);
        return false;
    }
    AnalysisOptions options;
    options.detectLowVolume = false; // the mark stays as it was
    MediaAnalysis analysis = AnalyzeFile(file, control, options);
    if (!analysis.ok) {
        error = analysis.error;
        return false;
    }
    auto media = std::make_shared<const MediaDescription>(std::move(analysis.media));
    auto preview = std::make_shared<const PreviewPicture>(std::move(analysis.preview));
    const Media::ExpectedInput input = analysis.input;
    Change(task, index, [media, preview, input](DataItem& i) {
        i.SetMediaDescription(*media);
        if (!preview->IsNull())
            i.SetPreviewPicture(*preview);
        i.SetAnalysedInput(input);
    });
    return true;
}

void Transcoder::Impl::Change(const Task& task, size_t index, std::function<void(DataItem&)> apply)
{
    DataItem& item = *task.items[index];
    apply(item);
    const unsigned int uid = item.GetUid();
    if (!task.updater) {
        NotifyItemChanged(uid);
        return;
    }
    task.updater(uid, std::move(apply), [self = weak_from_this(), uid] {
        if (const auto impl = self.lock())
            impl->NotifyItemChanged(uid);
    });
}

void Transcoder::Impl::FinishAfterChanges(const Task& task, const TranscondingResult& r)
{
    if (!task.updater) {
        Finish(r);
        return;
    }
    task.updater(0, {}, [self = weak_from_this(), r] {
        if (const auto impl = self.lock())
            impl->Finish(r);
    });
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
    // The file analysed, or nothing.
    const Media::TranscodeResult r = Media::ExtractSubtitles(
        task.item->GetInputPath(), task.item->GetInputToRead(), int(task.streamIndex), task.path, task.format,
        task.overwrite, ctl.get(), [&](const Media::TranscodeProgress& p) {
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
        outcome.error = ItemJob::ProcessingErrorOf(r);
    }
    Finish(outcome);
}

Transcoder::Transcoder()
    : m_impl(std::make_shared<Impl>())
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
    if (m_impl->thread.IsCurrent()) {
        // Destroyed from one of its own callbacks: the worker ends by itself after returning;
        // it holds the state alive until then.
        m_impl->thread.Detach();
        return;
    }
    m_impl->thread.Join();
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

void Transcoder::SetItemUpdater(ItemUpdater updater)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->updater = std::move(updater);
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
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        task.updater = m_impl->updater;
    }
    if (task.updater) {
        m_impl->ThrowIfBusy();
        // Copies taken here, on the thread that may touch the items: the jobs never touch them.
        for (const DataItemPtr& item : items)
            task.items.push_back(item ? item->Clone(true) : nullptr);
    } else {
        task.items = items;
    }
    task.jobType = type;
    task.previewDurationUs =
        previewDurationUs > 0 ? previewDurationUs : Converter::kDefaultPreviewClipDurationUs;
    m_impl->Post(std::move(task));
}

void Transcoder::StartOnCopies(std::vector<DataItemPtr> copies)
{
    Impl::Task task;
    task.kind = Impl::Task::Kind::Convert;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        task.updater = m_impl->updater;
    }
    task.items = std::move(copies);
    m_impl->Post(std::move(task));
}

void Transcoder::SetRewrittenInputHook(std::function<void(const std::string& path)> hook)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->rewrittenHook = std::move(hook);
}

void Transcoder::ExtractSubtitles(const DataItemPtr& item, unsigned int streamIndex, const ioPath& path,
                                  const std::string& format)
{
    if (!item)
        boost::throw_exception(AddStack(std::invalid_argument("No item to take subtitles from")));
    const auto parsed = ParseSubtitleFormat(format);
    if (!parsed)
        boost::throw_exception(AddStack(std::invalid_argument("Unknown subtitle format: " + format)));
    m_impl->ThrowIfBusy();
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
