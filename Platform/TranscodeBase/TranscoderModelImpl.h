#pragma once
// Inside the transcoder model: the state its parts share. Only the model's own files include
// this (TranscoderModel.cpp: construction, events and batch state; TranscoderModelItems.cpp:
// the list; TranscoderModelProbing.cpp: probing; TranscoderModelDestinations.cpp: output paths;
// TranscoderModelJoin.cpp: the join facts and the joined item).

#include "TranscodeBase/TranscoderModel.h"

#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/MediaInfoExtractorQueue.h"

#include "BaseFacets/FileUtils.h"
#include "BaseFacets/IdleHeapTrim.h"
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

namespace ModelInternals {

struct ProbeJob
{
    unsigned int uid = 0;
    std::string path;
    bool dvd = false;
    bool scanDvdFirst = false; // AddDVD: scan, then announce
    PresetPtr preset;
    TranscoderModel::DvdFailureCallback onFailure;
};

// The lock of a public operation: announced, so that workers do not take the lock before it.
class CallerLock
{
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

struct Event
{
    std::function<void(ITranscoderModelEvent*)> toHandlers; // delivered to every handler
    std::function<void()> plain;                            // run once (callbacks)
};

} // namespace ModelInternals

class TranscoderModel::Impl
{
public:
    Impl(Analyzer analyzer, unsigned int threads);
    ~Impl();

    // --- events ---------------------------------------------------------------------------
    void Post(ModelInternals::Event event);
    void PostToHandlers(std::function<void(ITranscoderModelEvent*)> fn) { Post({std::move(fn), {}}); }
    void EventLoop();
    void Register(ITranscoderModelEvent* h);
    void Unregister(ITranscoderModelEvent* h);

    // --- probing --------------------------------------------------------------------------
    void WorkerLoop();
    void RunJob(ModelInternals::ProbeJob job, const std::shared_ptr<Media::JobControl>& control);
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
    std::atomic<bool> m_detectLowVolume{true}; // read by the default analyzer

    mutable std::mutex m_mutex;
    // Callers (the GUI thread among them) waiting for m_mutex: workers let them go first.
    mutable std::atomic<int> m_callersWaiting{0};
    ModelInternals::CallerLock CallerLocked() const
    {
        return ModelInternals::CallerLock(m_mutex, m_callersWaiting);
    }
    std::unique_lock<std::mutex> WorkerLock() const
    {
        while (m_callersWaiting.load(std::memory_order_acquire) > 0)
            std::this_thread::yield();
        return std::unique_lock<std::mutex>(m_mutex);
    }
    std::vector<DataItemPtr> m_items;
    std::unordered_map<unsigned int, DataItemPtr> m_byUid;
    std::unordered_map<std::string, int> m_destinations; // taken destination paths
    std::unordered_map<std::string, int> m_sources;      // input paths of all items
    unsigned int m_nextUid = 1;
    TrimmedPreset m_general;
    bool m_sameAsSource = true;
    std::string m_destDir;
    bool m_lossless = false;
    std::atomic<bool> m_join{false}; // written under m_mutex, read also without it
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
    struct JoinFacts
    {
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
    std::deque<ModelInternals::ProbeJob> m_queue;
    std::unordered_map<unsigned int, std::shared_ptr<Media::JobControl>> m_running;
    std::vector<std::thread> m_workers;
    std::condition_variable m_workCv;
    mutable std::condition_variable m_idleCv;      // with m_mutex
    mutable std::condition_variable m_eventIdleCv; // with m_eventMutex
    bool m_stopping = false;
    // Armed whenever nothing is probed or converted (with m_mutex).
    std::unique_ptr<Core::IdleHeapTrim> m_heapTrim;

    // events
    std::mutex m_eventMutex;
    std::condition_variable m_eventCv;
    std::deque<ModelInternals::Event> m_events;
    bool m_eventBusy = false;
    std::thread m_eventThread;
    std::thread::id m_eventThreadId;
    Core::EventHandlerList<ITranscoderModelEvent> m_handlers;
    std::mutex m_deliveryMutex;
};

} // namespace Velmora
