#include "TranscodeBase/TranscoderModelImpl.h"

namespace Velmora {

namespace fs = std::filesystem;

using ModelInternals::ProbeJob;
using ModelInternals::ProbeResult;

void TranscoderModel::Impl::WorkerLoop()
{
    for (;;) {
        ProbeJob job;
        std::shared_ptr<Media::JobControl> control;
        {
            WorkerHold hold(*this);
            m_workCv.wait(hold.Lock(), [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            if (!job.scanDvdFirst && !FindLocked(job.uid)) {
                UpdateStatusLocked(true); // removed while queued
                m_idleCv.notify_all();
                continue;
            }
            control = std::make_shared<Media::JobControl>();
            m_running[job.uid] = control;
            ++m_probing;
        }
        RunJob(std::move(job), control);
    }
}

void TranscoderModel::Impl::RunJob(ProbeJob job, const std::shared_ptr<Media::JobControl>& control)
{
    const unsigned int uid = job.uid;
    bool probed = false;
    auto endProbe = [&] {
        if (!probed)
            EndProbe();
        probed = true;
    };
    auto finish = [&] {
        endProbe();
        const WorkerHold hold(*this);
        FinishJobLocked(uid);
    };
    // The result is stored by the event thread (see m_results); anything that touches the disk
    // is done here, before.
    auto apply = [&](MediaAnalysis& result) {
        if (!result.ok) {
            std::error_code ec;
            const auto size = fs::file_size(job.path, ec);
            result.media.size = ec ? 0 : uint64_t(size);
        }
        endProbe();
        Deliver({uid, std::move(result), control});
    };
    std::string failure;
    try {
        if (job.scanDvdFirst) {
            Proc::TranscodingErrors error = Proc::NO_ERRORS;
            try {
                Media::ScanDvdFolder(job.path);
            } catch (const Media::MediaError&) {
                error = Proc::CANT_OPEN_FILE;
            }
            if (error != Proc::NO_ERRORS) {
                if (job.onFailure) {
                    auto cb = job.onFailure;
                    const ioPath path(job.path);
                    Post({{}, [cb, path, error] { cb(path, error); }});
                }
                finish();
                return;
            }
            std::string key = PathKey(job.path);
            WorkerHold hold(*this);
            if (m_stopping || control->IsStopped()) {
                hold.Unlock();
                finish(); // removed or aborted while scanning
                return;
            }
            NewItemLocked(uid, job.path, std::move(key), job.preset);
            PublishStateLocked(uid);
            PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemAdded(uid); });
            UpdateStatusLocked();
        }

        bool dvd = job.dvd;
        std::error_code ec;
        if (!dvd && fs::is_directory(job.path, ec) && Media::IsDvdFolder(job.path))
            dvd = true;
        MediaAnalysis result = m_analyzer(job.path, dvd, *control);
        apply(result);
        return;
    } catch (const std::exception& e) {
        LOG(ERROR) << "probing " << job.path << " failed: " << e.what();
        failure = e.what();
    }
    MediaAnalysis failed;
    failed.error = Proc::ProcessingError(Proc::INTERNAL_ERROR, std::string(), failure);
    apply(failed);
}

void TranscoderModel::Impl::EndProbe()
{
    // At most once a second: a list added in parts can run out of queued files between them.
    constexpr auto kEndTrimGap = std::chrono::seconds(1);
    // Only the job that leaves none running takes the lock (jobs are taken with it).
    if (m_probing.fetch_sub(1) != 1)
        return;
    std::shared_ptr<Core::IdleHeapTrim> trim;
    {
        const WorkerHold hold(*this);
        const auto now = std::chrono::steady_clock::now();
        if (m_probing.load() == 0 && m_queue.empty() && !m_stopping && now >= m_nextEndTrim) {
            m_nextEndTrim = now + kEndTrimGap;
            trim = m_heapTrim;
        }
    }
    if (trim)
        trim->TrimNow();
}

void TranscoderModel::Impl::Deliver(ModelInternals::ProbeResult result)
{
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_results.push_back(std::move(result));
    }
    m_eventCv.notify_one();
}

void TranscoderModel::Impl::StoreResults(std::deque<ModelInternals::ProbeResult>& results)
{
    // A few per hold, so that the changes callers handed over come in between. The joined item
    // follows once per hold, before the last job of the hold ends: the status that tells that
    // probing ended still comes last.
    constexpr size_t kPerHold = 8;
    std::vector<unsigned int> changed;
    while (!results.empty()) {
        const WorkerHold hold(*this);
        changed.clear();
        const size_t n = std::min(kPerHold, results.size());
        for (size_t i = 0; i < n; ++i) {
            ProbeResult& result = results[i];
            if (ApplyResultLocked(result.uid, result.analysis, *result.control))
                changed.push_back(result.uid);
            if (i + 1 < n)
                FinishJobLocked(result.uid);
        }
        if (!changed.empty())
            RefreshJoinedLocked(&changed);
        FinishJobLocked(results[n - 1].uid);
        results.erase(results.begin(), results.begin() + std::ptrdiff_t(n));
    }
}

void TranscoderModel::Impl::FinishJobLocked(unsigned int uid)
{
    m_running.erase(uid);
    UpdateStatusLocked(true);
    m_idleCv.notify_all();
}

bool TranscoderModel::Impl::ApplyResultLocked(unsigned int uid, MediaAnalysis& result,
                                              const Media::JobControl& control)
{
    const auto it = m_byUid.find(uid);
    if (it == m_byUid.end() || control.IsStopped())
        return false; // removed or aborted: drop the result
    const DataItemPtr& item = it->second;
    CountLocked(*item, -1);
    DataItemStatus status = DIS_READY;
    if (result.ok) {
        item->SetMediaDescription(std::move(result.media));
        item->SetPreviewPicture(std::move(result.preview));
        item->SetLowVolume(result.lowVolume);
        item->SetAnalysedInput(result.input);
        item->SetProcessingError(Proc::ProcessingError());
    } else {
        item->SetAnalysedInput({});
        MediaDescription media = item->GetMediaDescription();
        media.size = result.media.size;
        item->SetMediaDescription(std::move(media));
        item->SetProcessingError(result.error.HasError() ? result.error
                                                         : Proc::ProcessingError(Proc::CANT_OPEN_FILE));
        status = result.failStatus == DIS_READY || result.failStatus == DIS_ANALYSING ? DIS_CANNOT_OPEN
                                                                                      : result.failStatus;
    }
    // The status last: whoever sees the item analysed (its status is read without a lock) sees
    // all of it, its destination too.
    AssignDestinationLocked(item);
    item->SetStatus(status);
    CountLocked(*item, +1);
    AnnounceChangedLocked(uid);
    return true;
}

} // namespace Velmora
