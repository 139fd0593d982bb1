#include "TranscodeBase/TranscoderModel.h"

#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/MediaInfoExtractorQueue.h"

#include "BaseFacets/FileUtils.h"
#include "BaseFacets/ThreadName.h"
#include "MediaEngine/DvdFolder.h"
#include "MediaEngine/MediaError.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <glog/logging.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace Velmora {

namespace {

namespace fs = std::filesystem;

// A path is "Latin" when every character is below U+0100 (ASCII and Latin-1 supplement).
// Bytes that are not valid UTF-8 count as non-Latin.
bool IsLatinPath(const std::string& utf8)
{
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()
            && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

std::string StemOf(const std::string& title)
{
    const fs::path p(title);
    std::string stem = p.stem().string();
    return stem.empty() ? title : stem;
}

// Folder of the input an item's output goes to by default.
std::string SourceFolderOf(const DataItem& item)
{
    fs::path input(item.GetInputPath());
    if (!input.has_filename())
        input = input.parent_path();
    if (item.IsDVD())
        input = input.parent_path();          // beside the DVD folder, not inside VIDEO_TS
    return input.parent_path().string();
}

struct ProbeJob {
    unsigned int uid = 0;
    std::string path;
    bool dvd = false;
    bool scanDvdFirst = false;                // AddDVD: scan, then announce
    PresetPtr preset;
    TranscoderModel::DvdFailureCallback onFailure;
};

// The lock of a public operation: announced, so that workers do not take the lock before it.
class CallerLock {
public:
    CallerLock(std::mutex& mutex, std::atomic<int>& waiting)
    {
        waiting.fetch_add(1, std::memory_order_acq_rel);
        m_lock = std::unique_lock<std::mutex>(mutex);
        waiting.fetch_sub(1, std::memory_order_acq_rel);
    }

private:
    std::unique_lock<std::mutex> m_lock;
};

struct Event {
    std::function<void(ITranscoderModelEvent*)> toHandlers;   // delivered to every handler
    std::function<void()> plain;                              // run once (callbacks)
};

} // namespace

class TranscoderModel::Impl {
public:
    Impl(Analyzer analyzer, unsigned int threads);
    ~Impl();

    // --- events ---------------------------------------------------------------------------
    void Post(Event event);
    void PostToHandlers(std::function<void(ITranscoderModelEvent*)> fn) { Post({std::move(fn), {}}); }
    void EventLoop();
    void Register(ITranscoderModelEvent* h);
    void Unregister(ITranscoderModelEvent* h);

    // --- probing --------------------------------------------------------------------------
    void WorkerLoop();
    void RunJob(ProbeJob job, const std::shared_ptr<Media::JobControl>& control);
    // Store what probing found and end the job, both in one hold of the lock; anything that
    // touches the disk is done before it is taken.
    void ApplyResultLocked(unsigned int uid, MediaAnalysis& result, const Media::JobControl& control);
    void FinishJobLocked(unsigned int uid);

    // --- items (call with m_mutex held) -------------------------------------------------------
    DataItemPtr NewItemLocked(unsigned int uid, const std::string& path, const PresetPtr& preset);
    DataItemPtr FindLocked(unsigned int uid) const;
    void EraseLocked(unsigned int uid);
    void UpdateStatusLocked(bool probeEnded = false);
    unsigned int ComputeStatusLocked() const;
    // Keeps the analysed and probed-well counts and the join facts: `sign` +1 when an item of
    // m_items takes its status (added, or its probe ended), -1 when it gives it up (removed, or
    // re-probed).
    void CountLocked(const DataItem& item, int sign);
    void ClearCountsLocked();
    // Refreshes the join facts of `item` (probed well) after its holder changed it.
    void RecountLocked(const DataItem& item);
    void AssignDestinationLocked(const DataItemPtr& item, std::string wantedName = std::string());
    void ReleaseDestinationLocked(const DataItem& item);
    std::string FreeNameLocked(const std::string& wanted, const DataItem& item) const;
    void RefreshJoinedLocked();
    std::vector<DataItemPtr> ItemsProbedWellLocked() const;

    Analyzer m_analyzer;

    mutable std::mutex m_mutex;
    // Callers (the GUI thread among them) waiting for m_mutex: workers let them go first.
    mutable std::atomic<int> m_callersWaiting{0};
    CallerLock CallerLocked() const { return CallerLock(m_mutex, m_callersWaiting); }
    std::unique_lock<std::mutex> WorkerLock() const
    {
        while (m_callersWaiting.load(std::memory_order_acquire) > 0)
            std::this_thread::yield();
        return std::unique_lock<std::mutex>(m_mutex);
    }
    std::vector<DataItemPtr> m_items;
    std::unordered_map<unsigned int, DataItemPtr> m_byUid;
    std::unordered_map<std::string, int> m_destinations;     // taken destination paths
    std::unordered_map<std::string, int> m_sources;          // input paths of all items
    unsigned int m_nextUid = 1;
    TrimmedPreset m_general;
    bool m_sameAsSource = true;
    std::string m_destDir;
    bool m_lossless = false;
    std::atomic<bool> m_join{false};         // written under m_mutex, read also without it
    DataItemPtr m_joined;
    bool m_transcoding = false;
    bool m_paused = false;
    unsigned int m_lastStatus = 0;
    size_t m_lastAnalysed = 0;
    // Items of m_items whose probe ended, and those of them that probed well. Statuses 0, 5, 6
    // and 7 are only ever set here, so other holders of an item cannot move it in or out.
    size_t m_analysedCount = 0;
    size_t m_wellCount = 0;
    // What the join state needs of the items probed well, counted as they come and go (so no
    // question about the join scans the list): still pictures, items with video, audio-only
    // items, and how many items have each format signature (container and main streams).
    struct JoinFacts {
        bool still = false;
        bool video = false;
        bool audioOnly = false;
        std::string signature;
    };
    std::unordered_map<unsigned int, JoinFacts> m_joinFacts;
    size_t m_stillCount = 0;
    size_t m_videoCount = 0;
    size_t m_audioOnlyCount = 0;
    std::unordered_map<std::string, size_t> m_signatures;
    bool IsJoinModePossibleLocked() const;
    bool AllFormatsEqualLocked() const;
    std::shared_ptr<MediaInfoExtractorQueue> m_extractionQueue;

    // probing
    std::deque<ProbeJob> m_queue;
    std::unordered_map<unsigned int, std::shared_ptr<Media::JobControl>> m_running;
    std::vector<std::thread> m_workers;
    std::condition_variable m_workCv;
    mutable std::condition_variable m_idleCv;          // with m_mutex
    mutable std::condition_variable m_eventIdleCv;     // with m_eventMutex
    bool m_stopping = false;

    // events
    std::mutex m_eventMutex;
    std::condition_variable m_eventCv;
    std::deque<Event> m_events;
    bool m_eventBusy = false;
    std::thread m_eventThread;
    std::thread::id m_eventThreadId;
    Core::EventHandlerList<ITranscoderModelEvent> m_handlers;
    std::mutex m_deliveryMutex;
};

TranscoderModel::Impl::Impl(Analyzer analyzer, unsigned int threads)
    : m_analyzer(analyzer ? std::move(analyzer) : Analyzer(&AnalyzeMedia))
{
    if (threads == 0)
        threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    m_eventThread = std::thread([this] { EventLoop(); });
    m_eventThreadId = m_eventThread.get_id();
    for (unsigned int i = 0; i < threads; ++i)
        m_workers.emplace_back([this] { WorkerLoop(); });
}

TranscoderModel::Impl::~Impl()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        for (auto& [uid, control] : m_running)
            control->Stop();
    }
    m_workCv.notify_all();
    for (auto& t : m_workers)
        t.join();
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_events.clear();
        m_events.push_back({});             // empty event: leave the loop
    }
    m_eventCv.notify_all();
    m_eventThread.join();
}

// ---------------------------------------------------------------------------------------------
// Events

void TranscoderModel::Impl::Post(Event event)
{
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_events.push_back(std::move(event));
    }
    m_eventCv.notify_one();
}

void TranscoderModel::Impl::EventLoop()
{
    Core::SetCurrentThreadName("rs-model-events");
    for (;;) {
        Event event;
        {
            std::unique_lock<std::mutex> lock(m_eventMutex);
            m_eventCv.wait(lock, [this] { return !m_events.empty(); });
            event = std::move(m_events.front());
            m_events.pop_front();
            if (!event.toHandlers && !event.plain)
                return;
            m_eventBusy = true;
        }
        {
            std::lock_guard<std::mutex> delivery(m_deliveryMutex);
            try {
                if (event.plain) {
                    event.plain();
                } else {
                    m_handlers.PerformForEachEventHandler(event.toHandlers);
                }
            } catch (const std::exception& e) {
                LOG(ERROR) << "transcoder model observer threw: " << e.what();
            } catch (...) {
                LOG(ERROR) << "transcoder model observer threw";
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_eventMutex);
            m_eventBusy = false;
        }
        m_eventIdleCv.notify_all();
    }
}

void TranscoderModel::Impl::Register(ITranscoderModelEvent* h)
{
    m_handlers.RegisterEventHandler(h);
}

void TranscoderModel::Impl::Unregister(ITranscoderModelEvent* h)
{
    m_handlers.UnregisterEventHandler(h);
    // Also wait for the rest of a delivery that may be running (not from inside one: that
    // would wait for itself).
    if (std::this_thread::get_id() != m_eventThreadId)
        std::lock_guard<std::mutex> delivery(m_deliveryMutex);
}

// ---------------------------------------------------------------------------------------------
// Items

DataItemPtr TranscoderModel::Impl::NewItemLocked(unsigned int uid, const std::string& path,
                                                 const PresetPtr& preset)
{
    auto item = std::make_shared<DataItem>(uid, path, preset ? TrimmedPreset(preset) : m_general);
    item->SetLosslessAllowed(m_lossless);
    m_items.push_back(item);
    m_byUid[uid] = item;
    ++m_sources[fs::path(path).lexically_normal().string()];
    return item;
}

DataItemPtr TranscoderModel::Impl::FindLocked(unsigned int uid) const
{
    const auto it = m_byUid.find(uid);
    if (it != m_byUid.end())
        return it->second;
    if (m_joined && m_joined->GetUid() == uid)
        return m_joined;
    return nullptr;
}

void TranscoderModel::Impl::EraseLocked(unsigned int uid)
{
    const auto it = m_byUid.find(uid);
    if (it == m_byUid.end())
        return;
    ReleaseDestinationLocked(*it->second);
    CountLocked(*it->second, -1);
    const auto source = m_sources.find(fs::path(it->second->GetInputPath()).lexically_normal().string());
    if (source != m_sources.end() && --source->second <= 0)
        m_sources.erase(source);
    m_byUid.erase(it);
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [uid](const DataItemPtr& i) { return i->GetUid() == uid; }),
                  m_items.end());
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [uid](const ProbeJob& j) { return j.uid == uid; }),
                  m_queue.end());
    if (const auto running = m_running.find(uid); running != m_running.end())
        running->second->Stop();
}

static bool ProbedWell(const DataItem& item) { return IsProbedWell(item.GetStatus()); }

// The container and the formats of the main streams: items with equal signatures can be
// joined by stream copy.
static std::string FormatSignature(const MediaDescription& m)
{
    std::string sig = m.formatName;
    for (const auto& s : m.streams) {
        if (s.kind == ModelStreamInfo::Subtitle || s.kind == ModelStreamInfo::Other)
            continue;
        sig += "|" + std::to_string(int(s.kind)) + ":" + s.codecId + ":" + std::to_string(s.width) + "x"
            + std::to_string(s.height) + ":" + std::to_string(s.sampleRate) + ":"
            + std::to_string(s.channels);
    }
    return sig;
}

void TranscoderModel::Impl::CountLocked(const DataItem& item, int sign)
{
    const DataItemStatus status = item.GetStatus();
    if (status == DIS_ANALYSING)
        return;
    m_analysedCount += size_t(sign);
    if (!IsProbedWell(status))
        return;
    m_wellCount += size_t(sign);

    JoinFacts facts;
    if (sign > 0) {
        const MediaDescription media = item.GetMediaDescription();
        facts.still = media.stillImage;
        facts.video = item.HasVideo();
        facts.audioOnly = !facts.video && item.HasAudio();
        facts.signature = FormatSignature(media);
    } else {
        const auto it = m_joinFacts.find(item.GetUid());
        if (it == m_joinFacts.end())
            return;
        facts = std::move(it->second);
        m_joinFacts.erase(it);
    }
    m_stillCount += facts.still ? size_t(sign) : 0;
    m_videoCount += facts.video ? size_t(sign) : 0;
    m_audioOnlyCount += facts.audioOnly ? size_t(sign) : 0;
    if (sign > 0) {
        ++m_signatures[facts.signature];
        m_joinFacts[item.GetUid()] = std::move(facts);
    } else if (const auto it = m_signatures.find(facts.signature);
               it != m_signatures.end() && --it->second == 0) {
        m_signatures.erase(it);
    }
}

void TranscoderModel::Impl::RecountLocked(const DataItem& item)
{
    if (!m_joinFacts.count(item.GetUid()))
        return;
    CountLocked(item, -1);
    CountLocked(item, +1);
}

void TranscoderModel::Impl::ClearCountsLocked()
{
    m_analysedCount = 0;
    m_wellCount = 0;
    m_joinFacts.clear();
    m_stillCount = 0;
    m_videoCount = 0;
    m_audioOnlyCount = 0;
    m_signatures.clear();
}

bool TranscoderModel::Impl::IsJoinModePossibleLocked() const
{
    const size_t n = m_items.size();
    if (n < 2 || m_general.IsImagePreset() || m_wellCount != n || m_stillCount > 0)
        return false;
    return m_general.IsAudioOnlyPreset() || m_videoCount == n || m_audioOnlyCount == n;
}

bool TranscoderModel::Impl::AllFormatsEqualLocked() const
{
    return !m_items.empty() && m_wellCount == m_items.size() && m_signatures.size() == 1;
}

std::vector<DataItemPtr> TranscoderModel::Impl::ItemsProbedWellLocked() const
{
    std::vector<DataItemPtr> out;
    for (const auto& item : m_items) {
        if (ProbedWell(*item))
            out.push_back(item);
    }
    return out;
}

unsigned int TranscoderModel::Impl::ComputeStatusLocked() const
{
    unsigned int status = 0;
    if (!m_items.empty())
        status |= TMS_HAS_ITEMS;
    // Only queued or running probes count: items left unprobed by AbortPendingActions are not
    // "being analysed".
    if (!m_queue.empty() || !m_running.empty())
        status |= TMS_ANALYSING;
    if (m_wellCount > 0)
        status |= TMS_HAS_READY_ITEMS;
    if (m_transcoding) {
        status |= TMS_CONVERTING;
        if (!m_paused)
            status |= TMS_CAN_PAUSE;
    }
    return status;
}

void TranscoderModel::Impl::UpdateStatusLocked(bool probeEnded)
{
    const unsigned int status = ComputeStatusLocked();
    // While analysing, every finished probe is announced too: the loading bar counts them.
    bool progress = false;
    if (probeEnded && (status & TMS_ANALYSING)) {
        progress = m_analysedCount != m_lastAnalysed;
        m_lastAnalysed = m_analysedCount;
    }
    if (status == m_lastStatus && !progress)
        return;
    m_lastStatus = status;
    PostToHandlers([status](ITranscoderModelEvent* h) { h->OnModelStatusChanged(status); });
    if (!(status & TMS_ANALYSING))
        m_idleCv.notify_all();
}

std::string TranscoderModel::Impl::FreeNameLocked(const std::string& wanted, const DataItem& item) const
{
    const std::string own = item.GetDestinationPath();
    auto taken = [&](const std::string& candidate) {
        if (fs::path(candidate).lexically_normal() == fs::path(item.GetInputPath()).lexically_normal())
            return true;
        for (const auto& source : item.GetMediaDescription().sourceFiles)
            if (fs::path(candidate).lexically_normal() == fs::path(source).lexically_normal())
                return true;
        if (m_sources.count(fs::path(candidate).lexically_normal().string()))
            return true;                          // the source of another item
        const auto it = m_destinations.find(candidate);
        const int uses = it == m_destinations.end() ? 0 : it->second;
        return uses > (candidate == own ? 1 : 0);
    };
    return Core::FreeFileName(wanted, taken);
}

void TranscoderModel::Impl::ReleaseDestinationLocked(const DataItem& item)
{
    const std::string old = item.GetDestinationPath();
    if (old.empty())
        return;
    const auto it = m_destinations.find(old);
    if (it != m_destinations.end() && --it->second <= 0)
        m_destinations.erase(it);
}

void TranscoderModel::Impl::AssignDestinationLocked(const DataItemPtr& item, std::string wantedName)
{
    const TrimmedPreset preset = item->GetTrimmedPreset();
    const std::string ext = preset.GetExtension();
    const bool byUser = !wantedName.empty() || item->IsOutputPathSet();
    fs::path folder = (m_sameAsSource || m_destDir.empty()) ? fs::path(SourceFolderOf(*item)) : fs::path(m_destDir);
    std::string name;
    if (!wantedName.empty()) {
        fs::path wanted(wantedName);
        if (wanted.has_parent_path() && wanted.is_absolute())
            folder = wanted.parent_path();
        name = wanted.filename().string();
    } else if (item->IsOutputPathSet()) {
        name = fs::path(item->GetDestinationPath()).filename().string();
        // An earlier " (N)" was ours: start again from the chosen name.
    } else {
        std::string title = item->GetTitle();
        if (item->IsDVD()) {
            fs::path dvd(item->GetInputPath());
            if (!dvd.has_filename())
                dvd = dvd.parent_path();
            title = dvd.parent_path().filename().string();
            if (title.empty())
                title = "DVD";
        }
        name = StemOf(title);
    }
    if (name.empty())
        name = "output";
    fs::path file = folder / name;
    // The preset decides the container: replace any other extension.
    if (!ext.empty())
        file.replace_extension("." + ext);
    ReleaseDestinationLocked(*item);
    item->SetDestinationPath(std::string(), false);
    const std::string chosen = FreeNameLocked(file.string(), *item);
    item->SetDestinationPath(chosen, byUser);
    ++m_destinations[chosen];
}

void TranscoderModel::Impl::RefreshJoinedLocked()
{
    if (!m_join || !m_joined)
        return;
    std::vector<DataItemPtr> parts;
    for (const auto& item : ItemsProbedWellLocked())
        parts.push_back(item->Clone(false));
    m_joined->SetJoinParts(parts);
    m_joined->SetTrimmedPreset(m_general);
    if (!parts.empty()) {
        MediaDescription media = parts.front()->GetMediaDescription();
        media.durationUs = 0;
        media.size = 0;
        for (const auto& part : parts) {
            media.durationUs += part->GetDestinationDuration(true);
            media.size += part->GetSize();
        }
        m_joined->SetMediaDescription(media);
    }
    m_joined->SetStatus(parts.size() >= 2 ? DIS_READY : DIS_ANALYSING);
    if (!m_joined->IsOutputPathSet() && !parts.empty()) {
        const fs::path first(parts.front()->GetDestinationPath());
        const std::string name = first.stem().string() + " joined";
        ReleaseDestinationLocked(*m_joined);
        m_joined->SetDestinationPath(std::string(), false);
        const std::string chosen = FreeNameLocked((first.parent_path() / (name + first.extension().string())).string(), *m_joined);
        m_joined->SetDestinationPath(chosen, false);
        ++m_destinations[chosen];
    }
    const unsigned int uid = m_joined->GetUid();
    PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
}

// ---------------------------------------------------------------------------------------------
// Probing

void TranscoderModel::Impl::WorkerLoop()
{
    Core::SetCurrentThreadName("rs-probe");
    for (;;) {
        ProbeJob job;
        std::shared_ptr<Media::JobControl> control;
        {
            std::unique_lock<std::mutex> lock = WorkerLock();
            m_workCv.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            if (!job.scanDvdFirst && !FindLocked(job.uid)) {
                UpdateStatusLocked(true);         // removed while queued
                m_idleCv.notify_all();
                continue;
            }
            control = std::make_shared<Media::JobControl>();
            m_running[job.uid] = control;
        }
        RunJob(std::move(job), control);
    }
}

void TranscoderModel::Impl::RunJob(ProbeJob job, const std::shared_ptr<Media::JobControl>& control)
{
    const unsigned int uid = job.uid;
    auto finish = [&] {
        const auto lock = WorkerLock();
        FinishJobLocked(uid);
    };
    // The workers share one lock with every caller (the GUI thread among them): each probe
    // takes it once at the end, for as short a time as it can.
    auto apply = [&](MediaAnalysis& result) {
        if (!result.ok) {
            std::error_code ec;
            const auto size = fs::file_size(job.path, ec);
            result.media.size = ec ? 0 : uint64_t(size);
        }
        const auto lock = WorkerLock();
        ApplyResultLocked(uid, result, *control);
        FinishJobLocked(uid);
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
            std::unique_lock<std::mutex> lock = WorkerLock();
            if (m_stopping || control->IsStopped()) {
                lock.unlock();
                finish();                         // removed or aborted while scanning
                return;
            }
            NewItemLocked(uid, job.path, job.preset);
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

void TranscoderModel::Impl::FinishJobLocked(unsigned int uid)
{
    m_running.erase(uid);
    UpdateStatusLocked(true);
    m_idleCv.notify_all();
}

void TranscoderModel::Impl::ApplyResultLocked(unsigned int uid, MediaAnalysis& result,
                                              const Media::JobControl& control)
{
    const auto it = m_byUid.find(uid);
    if (it == m_byUid.end() || control.IsStopped())
        return;                                   // removed or aborted: drop the result
    const DataItemPtr& item = it->second;
    CountLocked(*item, -1);
    if (result.ok) {
        item->SetMediaDescription(std::move(result.media));
        item->SetPreviewFrame(std::move(result.preview));
        item->SetLowVolume(result.lowVolume);
        item->SetProcessingError(Proc::ProcessingError());
        item->SetStatus(DIS_READY);
    } else {
        MediaDescription media = item->GetMediaDescription();
        media.size = result.media.size;
        item->SetMediaDescription(std::move(media));
        item->SetProcessingError(result.error.HasError() ? result.error
                                                         : Proc::ProcessingError(Proc::CANT_OPEN_FILE));
        item->SetStatus(result.failStatus == DIS_READY || result.failStatus == DIS_ANALYSING
                            ? DIS_CANNOT_OPEN : result.failStatus);
    }
    CountLocked(*item, +1);
    AssignDestinationLocked(item);
    PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
    RefreshJoinedLocked();
}

// ---------------------------------------------------------------------------------------------
// TranscoderModel

TranscoderModel::TranscoderModel() : m_impl(std::make_unique<Impl>(Analyzer(), 0)) {}

TranscoderModel::TranscoderModel(Analyzer analyzer, unsigned int workerThreads)
    : m_impl(std::make_unique<Impl>(std::move(analyzer), workerThreads))
{
}

TranscoderModel::~TranscoderModel() = default;

void TranscoderModel::RegisterEventHandler(ITranscoderModelEvent* handler) { m_impl->Register(handler); }
void TranscoderModel::UnregisterEventHandler(ITranscoderModelEvent* handler) { m_impl->Unregister(handler); }

unsigned int TranscoderModel::AddItem(const ioPath& path, const PresetPtr& preset)
{
    return AddItem(path.utf8(), preset);
}

unsigned int TranscoderModel::AddItem(const std::string& utf8Path, const PresetPtr& preset)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    const unsigned int uid = d.m_nextUid++;
    d.NewItemLocked(uid, utf8Path, preset);
    d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemAdded(uid); });
    d.m_queue.push_back({uid, utf8Path, false, false, {}, {}});
    d.UpdateStatusLocked();
    d.RefreshJoinedLocked();
    d.m_workCv.notify_one();
    return uid;
}

std::vector<unsigned int> TranscoderModel::AddListItems(const std::vector<ioPath>& paths,
                                                        const PresetPtr& preset, const std::string&)
{
    std::vector<std::string> utf8;
    utf8.reserve(paths.size());
    for (const auto& p : paths)
        utf8.push_back(p.utf8());
    return AddListItems(utf8, preset);
}

std::vector<unsigned int> TranscoderModel::AddListItems(const std::vector<std::string>& utf8Paths,
                                                        const PresetPtr& preset)
{
    Impl& d = *m_impl;
    std::vector<unsigned int> uids;
    uids.reserve(utf8Paths.size());
    // Items are made before the lock is taken so the workers are held only for the append.
    TrimmedPreset trimmed = preset ? TrimmedPreset(preset) : GetGeneralPreset();
    std::vector<DataItemPtr> items;
    items.reserve(utf8Paths.size());
    {
        const auto lock = d.CallerLocked();
        const unsigned int first = d.m_nextUid;
        d.m_nextUid += unsigned(utf8Paths.size());
        for (size_t i = 0; i < utf8Paths.size(); ++i)
            uids.push_back(first + unsigned(i));
    }
    std::vector<std::string> normalized;
    normalized.reserve(utf8Paths.size());
    for (size_t i = 0; i < utf8Paths.size(); ++i) {
        items.push_back(std::make_shared<DataItem>(uids[i], utf8Paths[i], trimmed));
        normalized.push_back(fs::path(utf8Paths[i]).lexically_normal().string());
    }
    auto event = [uids](ITranscoderModelEvent* h) { h->OnItemListAdded(uids); };
    const auto lock = d.CallerLocked();
    d.m_byUid.reserve(d.m_byUid.size() + items.size());
    d.m_items.reserve(d.m_items.size() + items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        items[i]->SetLosslessAllowed(d.m_lossless);
        d.m_byUid.emplace(uids[i], items[i]);
        d.m_items.push_back(items[i]);
        ++d.m_sources[std::move(normalized[i])];
        d.m_queue.push_back({uids[i], utf8Paths[i], false, false, {}, {}});
    }
    d.PostToHandlers(std::move(event));
    d.UpdateStatusLocked();
    d.RefreshJoinedLocked();
    d.m_workCv.notify_all();
    return uids;
}

unsigned int TranscoderModel::AddDVD(const ioPath& videoTsPath, const PresetPtr& preset,
                                     DvdFailureCallback onFailure)
{
    Impl& d = *m_impl;
    const std::string path = videoTsPath.utf8();
    if (path.empty() || !IsLatinPath(path)) {
        if (onFailure) {
            const ioPath copy = videoTsPath;
            const Proc::TranscodingErrors error = path.empty() ? Proc::CANT_OPEN_FILE : Proc::INCORRECT_FILE_PATH;
            d.Post({{}, [onFailure, copy, error] { onFailure(copy, error); }});
        }
        return 0;
    }
    const auto lock = d.CallerLocked();
    const unsigned int uid = d.m_nextUid++;
    ProbeJob job{uid, path, true, true, preset, std::move(onFailure)};
    d.m_queue.push_back(std::move(job));
    d.UpdateStatusLocked();
    d.m_workCv.notify_one();
    return uid;
}

void TranscoderModel::RemoveItem(unsigned int uid)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    // A DVD still being scanned has no item yet: drop its job too.
    d.m_queue.erase(std::remove_if(d.m_queue.begin(), d.m_queue.end(),
                                   [uid](const ProbeJob& j) { return j.uid == uid; }),
                    d.m_queue.end());
    if (!d.m_byUid.count(uid)) {
        if (const auto running = d.m_running.find(uid); running != d.m_running.end())
            running->second->Stop();
        return;
    }
    d.EraseLocked(uid);
    d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemRemoved(uid); });
    d.RefreshJoinedLocked();
    d.UpdateStatusLocked();
}

void TranscoderModel::RemoveAllItems()
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    std::vector<unsigned int> uids;
    uids.reserve(d.m_items.size());
    for (const auto& item : d.m_items)
        uids.push_back(item->GetUid());
    for (const auto& [uid, control] : d.m_running)
        control->Stop();
    // Everything goes at once (erasing item by item would scan the list for each).
    d.m_queue.clear();
    d.m_items.clear();
    d.m_byUid.clear();
    d.m_sources.clear();
    d.ClearCountsLocked();
    // Only the joined item may still hold a destination.
    const std::string joinedDestination = d.m_joined ? d.m_joined->GetDestinationPath() : std::string();
    d.m_destinations.clear();
    if (!joinedDestination.empty())
        d.m_destinations[joinedDestination] = 1;
    for (unsigned int uid : uids)
        d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemRemoved(uid); });
    d.RefreshJoinedLocked();
    d.UpdateStatusLocked();
}

std::vector<unsigned int> TranscoderModel::DuplicateItems(const std::vector<unsigned int>& uids)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    std::vector<unsigned int> added;
    for (unsigned int source : uids) {
        const auto it = d.m_byUid.find(source);
        if (it == d.m_byUid.end())
            continue;
        const DataItem& from = *it->second;
        const unsigned int uid = d.m_nextUid++;
        auto copy = std::make_shared<DataItem>(uid, from.GetInputPath(), from.GetTrimmedPreset());
        // Same input facts and choices; a fresh destination and the status of an analysed item.
        auto clone = from.Clone(true);
        copy->SetTitle(clone->GetTitle());
        copy->SetMediaDescription(clone->GetMediaDescription());
        for (const auto& s : clone->GetMediaDescription().streams)
            copy->EnableStream(s.streamId, clone->IsStreamEnabled(s.streamId));
        copy->SetPreviewFrame(clone->GetPreviewFrame());
        copy->SetLowVolume(clone->IsLowVolume());
        copy->SetVideoChain(clone->GetVideoChain(true));
        copy->SetAudioChain(clone->GetAudioChain(true));
        copy->SetVideoSettingsChain(clone->GetVideoSettingsChain());
        copy->SetAudioSettingsChain(clone->GetAudioSettingsChain());
        const auto trim = clone->GetTrim();
        copy->SetTrim(trim.first, trim.second);
        copy->SetLosslessAllowed(clone->IsLosslessAllowed());
        copy->SetProcessingError(clone->GetProcessingError());
        const DataItemStatus status = clone->GetStatus();
        const bool analysed = status != DIS_ANALYSING;
        copy->SetStatus(analysed ? (IsProbeFailed(status) ? status : DIS_READY)
                                 : DIS_ANALYSING);
        d.m_items.push_back(copy);
        d.m_byUid[uid] = copy;
        d.CountLocked(*copy, +1);
        ++d.m_sources[fs::path(copy->GetInputPath()).lexically_normal().string()];
        if (analysed)
            d.AssignDestinationLocked(copy);
        else
            d.m_queue.push_back({uid, from.GetInputPath(), from.IsDVD(), false, {}, {}});
        added.push_back(uid);
    }
    if (!added.empty()) {
        d.PostToHandlers([added](ITranscoderModelEvent* h) { h->OnItemListAdded(added); });
        d.RefreshJoinedLocked();
        d.UpdateStatusLocked();
        d.m_workCv.notify_all();
    }
    return added;
}

bool TranscoderModel::ReorderItems(const std::vector<unsigned int>& uids)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    if (uids.size() != d.m_items.size())
        return false;
    std::vector<DataItemPtr> order;
    order.reserve(uids.size());
    std::unordered_set<unsigned int> seen;
    for (unsigned int uid : uids) {
        const auto it = d.m_byUid.find(uid);
        if (it == d.m_byUid.end() || !seen.insert(uid).second)
            return false;
        order.push_back(it->second);
    }
    d.m_items = std::move(order);
    d.RefreshJoinedLocked();
    return true;
}

void TranscoderModel::AbortPendingActions()
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    d.m_queue.clear();
    for (const auto& [uid, control] : d.m_running)
        control->Stop();
    d.UpdateStatusLocked();
}

std::vector<DataItemPtr> TranscoderModel::GetNotReadyItems() const
{
    const Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    std::vector<DataItemPtr> out;
    for (const auto& item : d.m_items)
        if (item->GetStatus() == DIS_ANALYSING)
            out.push_back(item);
    return out;
}

DataItemPtr TranscoderModel::GetItemByUid(unsigned int uid) const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->FindLocked(uid);
}

DataItemPtr TranscoderModel::GetItemByIndex(size_t position) const
{
    const auto lock = m_impl->CallerLocked();
    return position < m_impl->m_items.size() ? m_impl->m_items[position] : nullptr;
}

unsigned int TranscoderModel::GetFirstItemUid() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_items.empty() ? 0 : m_impl->m_items.front()->GetUid();
}

size_t TranscoderModel::GetItemCount() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_items.size();
}

size_t TranscoderModel::GetReadyItemCount() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_analysedCount;
}

std::vector<unsigned int> TranscoderModel::GetItemUids() const
{
    const auto lock = m_impl->CallerLocked();
    std::vector<unsigned int> out;
    for (const auto& item : m_impl->m_items)
        out.push_back(item->GetUid());
    return out;
}

std::vector<DataItemPtr> TranscoderModel::GetSelectedItems(bool forConversion) const
{
    const auto lock = m_impl->CallerLocked();
    if (forConversion && m_impl->m_join && m_impl->m_joined) {
        if (m_impl->m_joined->GetJoinParts().size() < 2)
            return {};
        return {m_impl->m_joined};
    }
    return m_impl->ItemsProbedWellLocked();
}

bool TranscoderModel::GetAutoConvertFlag(unsigned int uid) const
{
    const auto item = GetItemByUid(uid);
    return item && item->IsAutoConvert();
}

void TranscoderModel::SetAutoConvertFlag(unsigned int uid, bool autoConvert)
{
    if (const auto item = GetItemByUid(uid)) {
        item->SetAutoConvert(autoConvert);
        NotifyItemChanged(uid);
    }
}

unsigned int TranscoderModel::GetStatus() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->ComputeStatusLocked();
}

bool TranscoderModel::IsJoinModeEnabled() const
{
    // Asked by the list for every row it draws: no lock.
    return m_impl->m_join.load();
}

void TranscoderModel::SetJoinModeEnabled(bool enable)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    if (enable == d.m_join)
        return;
    d.m_join = enable;
    if (enable) {
        const unsigned int uid = d.m_nextUid++;
        d.m_joined = std::make_shared<DataItem>(uid, std::string(), d.m_general);
        d.m_joined->SetTitle("Joined");
        d.m_joined->SetLosslessAllowed(d.m_lossless);
        d.RefreshJoinedLocked();
    } else if (d.m_joined) {
        d.ReleaseDestinationLocked(*d.m_joined);
        d.m_joined.reset();
    }
    d.UpdateStatusLocked();
}

bool TranscoderModel::IsJoinModePossible() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->IsJoinModePossibleLocked();
}

TranscoderModel::JoinState TranscoderModel::GetJoinState() const
{
    const Impl& d = *m_impl;
    JoinState state;
    std::vector<DataItemPtr> items;
    {
        const auto lock = d.CallerLocked();
        state.possible = d.IsJoinModePossibleLocked();
        if (!d.AllFormatsEqualLocked())
            return state;
        items = d.m_items;
    }
    // Effects are the items' own (their editors change them): asked of each item, outside the
    // model's lock, and only once every item has probed well with the same formats.
    state.lossless = std::none_of(items.begin(), items.end(), [](const DataItemPtr& item) {
        return item->HasVideoEffects() || item->HasAudioEffects();
    });
    return state;
}

unsigned int TranscoderModel::GetJoinedItemUid() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_join && m_impl->m_joined ? m_impl->m_joined->GetUid() : 0;
}

int64_t TranscoderModel::GetJoinedDuration() const
{
    const auto lock = m_impl->CallerLocked();
    int64_t sum = 0;
    for (const auto& item : m_impl->ItemsProbedWellLocked())
        sum += item->GetDestinationDuration(true);
    return sum;
}

bool TranscoderModel::AreAllInputFormatsEqual() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->AllFormatsEqualLocked();
}

void TranscoderModel::SetTranscoding(bool transcoding, bool paused)
{
    const auto lock = m_impl->CallerLocked();
    m_impl->m_transcoding = transcoding;
    m_impl->m_paused = transcoding && paused;
    m_impl->UpdateStatusLocked();
}

bool TranscoderModel::IsTranscoding() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_transcoding;
}

void TranscoderModel::OnAllTranscodingCompleted(bool success, const std::vector<ioPath>& paths)
{
    const auto lock = m_impl->CallerLocked();
    m_impl->PostToHandlers([success, paths](ITranscoderModelEvent* h) { h->OnAllTranscodingCompleted(success, paths); });
}

void TranscoderModel::OnAllTranscodingAborted(const std::vector<ioPath>& paths)
{
    const auto lock = m_impl->CallerLocked();
    m_impl->PostToHandlers([paths](ITranscoderModelEvent* h) { h->OnAllTranscodingAborted(paths); });
}

void TranscoderModel::UpdateGeneralPreset(const PresetPtr& preset)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    d.m_general = TrimmedPreset(preset);
    for (const auto& item : d.m_items) {
        item->UpdatePreset(d.m_general);
        if (item->GetStatus() != DIS_ANALYSING)
            d.AssignDestinationLocked(item);
        const unsigned int uid = item->GetUid();
        d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
    }
    d.RefreshJoinedLocked();
    d.UpdateStatusLocked();
}

TrimmedPreset TranscoderModel::GetGeneralPreset() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_general;
}

void TranscoderModel::UpdateDestFilePathForItems()
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    for (const auto& item : d.m_items) {
        if (item->GetStatus() == DIS_ANALYSING)
            continue;
        const std::string before = item->GetDestinationPath();
        d.AssignDestinationLocked(item);
        if (item->GetDestinationPath() != before) {
            const unsigned int uid = item->GetUid();
            d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
        }
    }
    d.RefreshJoinedLocked();
}

void TranscoderModel::UpdateDestFilePathForItem(unsigned int uid, const ioPath& path)
{
    UpdateDestFilePathForItem(uid, path.utf8());
}

void TranscoderModel::UpdateDestFilePathForItem(unsigned int uid, const std::string& utf8Path)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    const DataItemPtr item = d.FindLocked(uid);
    if (!item || fs::path(utf8Path).filename().empty())
        return;
    if (item == d.m_joined) {
        const fs::path current(item->GetDestinationPath());
        fs::path wanted(utf8Path);
        if (!wanted.is_absolute())
            wanted = current.parent_path() / wanted.filename();
        wanted.replace_extension("." + item->GetTrimmedPreset().GetExtension());
        d.ReleaseDestinationLocked(*item);
        item->SetDestinationPath(std::string(), false);
        const std::string chosen = d.FreeNameLocked(wanted.string(), *item);
        item->SetDestinationPath(chosen, true);
        ++d.m_destinations[chosen];
    } else {
        d.AssignDestinationLocked(item, utf8Path);
    }
    d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
}

void TranscoderModel::SetDestinationTheSameAsSource(bool same)
{
    const auto lock = m_impl->CallerLocked();
    m_impl->m_sameAsSource = same;
}

void TranscoderModel::SetDestinationDirectoryPath(const ioPath& path, bool force)
{
    SetDestinationDirectoryPath(path.utf8(), force);
}

void TranscoderModel::SetDestinationDirectoryPath(const std::string& utf8Path, bool force)
{
    Impl& d = *m_impl;
    {
        const auto lock = d.CallerLocked();
        d.m_destDir = utf8Path;
        if (force && !utf8Path.empty())
            d.m_sameAsSource = false;
    }
    UpdateDestFilePathForItems();
}

std::string TranscoderModel::GetDestinationDirectoryPath() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_destDir;
}

bool TranscoderModel::IsDestinationTheSameAsSource() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_sameAsSource;
}

void TranscoderModel::SetLosslessConversionEnabled(bool enabled)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    if (d.m_lossless == enabled)
        return;
    d.m_lossless = enabled;
    for (const auto& item : d.m_items) {
        item->SetLosslessAllowed(enabled);
        const unsigned int uid = item->GetUid();
        d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
    }
    if (d.m_joined)
        d.m_joined->SetLosslessAllowed(enabled);
}

bool TranscoderModel::IsLosslessConversionEnabled() const
{
    const auto lock = m_impl->CallerLocked();
    return m_impl->m_lossless;
}

void TranscoderModel::SetMediaInfoExtractionQueue(const std::shared_ptr<MediaInfoExtractorQueue>& queue)
{
    const auto lock = m_impl->CallerLocked();
    m_impl->m_extractionQueue = queue;
}

void TranscoderModel::ApplyEffectToAllItems(unsigned int uid,
                                            const std::vector<std::pair<std::string, std::string>>& classAndEffectIds)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    const DataItemPtr source = d.FindLocked(uid);
    if (!source)
        return;
    std::vector<std::string> classIds;
    for (const auto& [classId, effectId] : classAndEffectIds)
        if (std::find(classIds.begin(), classIds.end(), classId) == classIds.end())
            classIds.push_back(classId);
    if (classIds.empty())
        return;
    for (const auto& item : d.m_items) {
        if (item == source || item->GetStatus() == DIS_ANALYSING)
            continue;
        item->ApplyEffectsFrom(*source, classAndEffectIds);
        const unsigned int target = item->GetUid();
        d.PostToHandlers([target](ITranscoderModelEvent* h) { h->OnItemChanged(target); });
    }
    d.RefreshJoinedLocked();
}

void TranscoderModel::SetTranscodingFeaturesCapabilitiesForItem(unsigned int uid, TranscodingFeatures features,
                                                                bool flag)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    if (const DataItemPtr item = d.FindLocked(uid)) {
        item->SetFeaturesCapability(features, flag);
        d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
    }
}

void TranscoderModel::NotifyChangesRejected(unsigned int uid) { NotifyItemChanged(uid); }

void TranscoderModel::NotifyItemChanged(unsigned int uid)
{
    Impl& d = *m_impl;
    const auto lock = d.CallerLocked();
    const DataItemPtr item = d.FindLocked(uid);
    if (!item)
        return;
    d.RecountLocked(*item);
    d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
    d.UpdateStatusLocked();
}

bool TranscoderModel::WaitUntilIdle(int timeoutMs) const
{
    Impl& d = *m_impl;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock<std::mutex> lock(d.m_mutex);
        if (!d.m_idleCv.wait_until(lock, deadline, [&] { return d.m_queue.empty() && d.m_running.empty(); }))
            return false;
    }
    std::unique_lock<std::mutex> lock(d.m_eventMutex);
    return d.m_eventIdleCv.wait_until(lock, deadline, [&] { return d.m_events.empty() && !d.m_eventBusy; });
}

} // namespace Velmora
