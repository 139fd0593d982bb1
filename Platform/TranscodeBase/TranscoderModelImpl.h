#pragma once
// Inside the transcoder model: the state its parts share. Only the model's own files include
// this (TranscoderModel.cpp: construction, events and batch state; TranscoderModelItems.cpp:
// the list; TranscoderModelProbing.cpp: probing; TranscoderModelDestinations.cpp: output paths;
// TranscoderModelJoin.cpp: the join facts and the joined item).

#include "TranscodeBase/TranscoderModel.h"

#include "TranscodeBase/ItemOwner.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/MediaInfoExtractorQueue.h"

#include "BaseFacets/FileUtils.h"
#include "BaseFacets/IdleHeapTrim.h"
#include "BaseFacets/ThreadName.h"
#include "BaseFacets/WorkPool.h"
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

// The key a path is compared by: absolute, with ".", ".." and repeated slashes gone and the
// symbolic links of its existing part resolved ("ow/clip.mp4", "//ow/./clip.mp4" and
// "ow/../ow/clip.mp4" are one key). Touches the file system; never throws.
std::string PathKey(const std::string& utf8Path);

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

// The model whose lock the calling thread holds, and whether it posted an event meanwhile: the
// event thread is woken once the lock is released. Woken at once, it could take the core of the
// thread holding the lock, only to wait for that lock.
inline thread_local const void* t_holding = nullptr;
inline thread_local bool t_eventWakeDeferred = false;

// Marks the calling thread as holding `model`'s lock (null: released); on release, wakes the
// event thread if an event was posted meanwhile.
inline void MarkHolding(const void* model, std::condition_variable& eventCv)
{
    t_holding = model;
    if (!model && t_eventWakeDeferred) {
        t_eventWakeDeferred = false;
        eventCv.notify_one();
    }
}

// The model the calling thread last handed a change to, and that change's number (its count of
// changes handed over): readers that take no lock wait for their own changes only.
inline thread_local const void* t_handedModel = nullptr;
inline thread_local uint64_t t_handedTicket = 0;

// Changes that callers handed to the model's own thread (every change a caller asks for) and that
// it has not made yet. A caller that reads afterwards waits until those it handed over are made,
// so every caller sees its own changes; no caller takes the model's lock.
struct HandedOver
{
    std::atomic<uint64_t> handed{0};
    // Raised holding both the model's lock and madeMutex: the model's own threads wait for it
    // holding the former, callers holding only madeMutex (which nobody holds for more than that
    // raise).
    std::atomic<uint64_t> made{0};
    std::mutex madeMutex;
    std::condition_variable_any madeCv;
    // Counts one change made (call with the model's lock held), for the waiters to be notified.
    void CountMade()
    {
        const std::lock_guard<std::mutex> lock(madeMutex);
        made.fetch_add(1, std::memory_order_acq_rel);
    }
    // Waits until `count` changes are made, without the model's lock.
    void WaitForMade(uint64_t count)
    {
        if (made.load(std::memory_order_acquire) >= count)
            return;
        std::unique_lock<std::mutex> lock(madeMutex);
        madeCv.wait(lock, [&] { return made.load(std::memory_order_acquire) >= count; });
    }
};

// What a probe found, on its way from the probing worker to the event thread, which stores it.
struct ProbeResult
{
    unsigned int uid = 0;
    MediaAnalysis analysis;
    std::shared_ptr<Media::JobControl> control;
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
    // Store what probing found (false: dropped, the item is gone or its probe was stopped);
    // anything that touches the disk is done before the lock is taken.
    bool ApplyResultLocked(unsigned int uid, MediaAnalysis& result, const Media::JobControl& control);
    void FinishJobLocked(unsigned int uid);
    // Hands a probe's result to the event thread, which stores it and ends the job.
    void Deliver(ModelInternals::ProbeResult result);
    // A worker's job is done with probing (its result about to be delivered, if any). The last
    // job of a batch returns the freed heap first: the probing threads' heaps keep what their
    // probes freed (Velmora::KeepFreedHeap), and the list is complete only with that last
    // result, so it never shows every row while holding that memory.
    void EndProbe();
    // On the event thread: stores the delivered results (a few per hold of the lock).
    void StoreResults(std::deque<ModelInternals::ProbeResult>& results);

    // --- items (call with m_mutex held) -------------------------------------------------------
    // `key`: PathKey(path), found before the lock was taken.
    DataItemPtr NewItemLocked(unsigned int uid, const std::string& path, std::string key,
                              const PresetPtr& preset);
    DataItemPtr FindLocked(unsigned int uid) const;
    // Lists `item` as the model's: its threads own it from now on.
    void AdoptLocked(DataItem& item) { item.BindOwner(this); }
    // Publishes item `uid`'s state (GetItemState), then tells the observers it changed.
    void AnnounceChangedLocked(unsigned int uid);
    // Publishes item `uid`'s state as it is now; a uid neither listed nor joined drops it.
    void PublishStateLocked(unsigned int uid);
    // After item `item` (listed or joined) changed: recounts it, publishes and announces it, and
    // rebuilds the joined item from it.
    void ItemChangedLocked(DataItem& item);
    void RemoveLocked(unsigned int uid);
    void RemoveAllLocked();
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
    // Chooses every probed item's output name again (the folders are looked at anew) and
    // announces the items whose name changed.
    void NameOutputsLocked();
    // The private copies a conversion start asks for (see CopyForConversion).
    std::vector<DataItemPtr> ConversionCopiesLocked(const ConversionRequest& request) const;
    void ReleaseDestinationLocked(const DataItem& item);
    // The first free name from `wanted`, and in `key` its PathKey.
    std::string FreeNameLocked(const std::string& wanted, const DataItem& item, std::string& key);
    // Gives `item` the first free name from `wanted` in one step: a job starting meanwhile on
    // another thread reads either the old destination or the new one, never none.
    void RenameLocked(DataItem& item, const std::string& wanted, bool byUser);
    // Rebuilds the joined item from the items probed well. `changed`: only these items changed
    // since the last rebuild (besides those forgotten by ForgetPartLocked), and only they are
    // copied again; null: all are.
    void RefreshJoinedLocked(const std::vector<unsigned int>* changed = nullptr);
    // The copy of the item in the joined item is taken again at the next rebuild.
    void ForgetPartLocked(unsigned int uid) { m_parts.erase(uid); }
    // PathKey of `utf8Path`, with the key of its folder found once while the folder exists.
    std::string KeyLocked(const std::string& utf8Path);
    const std::string& InputKeyLocked(const DataItem& item);

    Analyzer m_analyzer;
    std::atomic<bool> m_detectLowVolume{true}; // read by the default analyzer

    // Held only by the model's own threads (the thread that makes the changes callers hand
    // over, the event thread, the probing workers); callers never take it.
    mutable std::mutex m_mutex;
    // What the readers that take no lock see of the list and its settings: made again by the
    // holder of m_mutex before it lets go of it, when any of it changed. A reader never waits
    // for a worker: it copies the pointer (m_viewMutex is held for nothing else).
    struct ReadView
    {
        // The list's uids in order (items are found in m_byUid: a copy of the uids is cheap
        // enough to make after every change, a copy of the items' pointers was not).
        std::shared_ptr<const std::vector<unsigned int>> uids;
        unsigned int status = 0;
        bool joinPossible = false;
        bool allFormatsEqual = false;
        DataItemPtr joined;                                  // in join mode only
        std::shared_ptr<std::atomic<long>> itemsWithEffects; // see m_itemsWithEffects
    };
    // The list's settings as the callers last asked for them: a setter replaces them at once
    // (under m_viewMutex) and hands the change to the model's thread, so a caller's getter after
    // its own setter answers without waiting for that thread.
    struct AskedSettings
    {
        std::shared_ptr<const TrimmedPreset> general;
        std::string destDir;
        bool sameAsSource = true;
        bool lossless = false;
    };
    std::shared_ptr<const AskedSettings> Asked() const
    {
        const std::lock_guard<std::mutex> lock(m_viewMutex);
        return m_asked;
    }
    // Replaces the asked settings with what `change` makes of a copy of them.
    void Ask(const std::function<void(AskedSettings&)>& change);
    // With m_mutex held: publishes the view when something in it changed.
    void PublishLocked() const;
    // The items of `uids` still listed, in that order (those `keep` accepts).
    std::vector<DataItemPtr> ItemsOf(const std::vector<unsigned int>& uids,
                                     bool (*keep)(const DataItem&) = nullptr) const;
    // The published states of `uids` still listed, in that order.
    std::vector<ItemStatePtr> StatesOf(const std::vector<unsigned int>& uids) const;
    // Waits until the changes the calling thread handed over are made.
    void WaitForOwnChanges() const;
    // The view as last published, without waiting for anything: a caller's own changes to the
    // list show once the model's thread made them (its settings show at once, see Asked).
    std::shared_ptr<const ReadView> View() const
    {
        const std::lock_guard<std::mutex> lock(m_viewMutex);
        return m_view;
    }
    mutable std::mutex m_viewMutex;
    mutable std::shared_ptr<const ReadView> m_view; // written with both locks held
    std::shared_ptr<const AskedSettings> m_asked;   // with m_viewMutex
    // The uid of the joined item as the caller last asked for it (0: join mode off): chosen by
    // the caller that turns join mode on; the model's thread then makes the item (m_joined).
    // With m_lookupMutex.
    unsigned int m_joinedUidAsked = 0;
    std::atomic<bool> m_pausedAsked{false}; // with m_transcoding: the status answers at once
    // Raised with m_mutex held whenever the order of m_items changes.
    uint64_t m_itemsVersion = 0;
    mutable uint64_t m_itemsPublished = ~uint64_t(0);
    // Hands a change of the list to the model's own thread (m_changes), which makes it holding
    // the lock: `prepare` first without the lock (what asks the disk or builds items), then
    // `locked`. Takes no lock: callers' adds and removals never wait for a worker.
    void HandOver(std::function<void()> prepare, std::function<void()> locked);
    // Waits until the changes handed over so far are made; false when `deadline` came first.
    bool WaitForHandedOver(std::unique_lock<std::mutex>& lock,
                           std::chrono::steady_clock::time_point deadline) const;
    // A hold of m_mutex by one of the model's own threads (a probing worker, the event thread,
    // the thread that makes the changes handed over): the only time they touch the listed items,
    // so those are touched by one thread at a time (the thread is the items' owner for as long
    // as it holds). The events posted meanwhile wake the event thread once the lock is released.
    class WorkerHold
    {
    public:
        explicit WorkerHold(Impl& impl);
        ~WorkerHold();
        WorkerHold(const WorkerHold&) = delete;
        WorkerHold& operator=(const WorkerHold&) = delete;
        // For waiting on a condition variable of m_mutex (wait before posting anything).
        std::unique_lock<std::mutex>& Lock() { return m_lock; }
        // Releases the lock early (then wakes the event thread if something was posted).
        void Unlock();

    private:
        Impl& m_impl;
        std::unique_lock<std::mutex> m_lock;
    };
    std::vector<DataItemPtr> m_items;
    // m_byUid and m_joined change with this lock held too (briefly, after m_mutex), so that
    // GetItemByUid takes only it: the GUI thread looks items up all the time, and m_mutex may be
    // held by a worker that lost its core. Holders of m_mutex read them without it.
    mutable std::mutex m_lookupMutex;
    std::unordered_map<unsigned int, DataItemPtr> m_byUid;
    // The items' states as last published, by uid (with m_lookupMutex; written by the holder of
    // m_mutex).
    std::unordered_map<unsigned int, ItemStatePtr> m_states;
    // Keyed by PathKey: one file under two spellings is one entry.
    std::unordered_map<std::string, int> m_destinations; // taken destination paths
    std::unordered_map<std::string, int> m_sources;      // input paths of all items
    // The keys each item (and the joined item) was counted under, found once: its input's, and
    // the destination it holds in m_destinations (released under the same key).
    struct ItemKeys
    {
        std::string input;
        bool inputKnown = false;
        std::string destination;
        bool holdsDestination = false;
    };
    std::unordered_map<unsigned int, ItemKeys> m_keys;
    // PathKey of folders that existed when asked, by spelling (forgotten with the list and
    // when the output folders are chosen again).
    std::unordered_map<std::string, std::string> m_folderKeys;
    std::atomic<unsigned int> m_nextUid{1}; // taken without the lock
    mutable ModelInternals::HandedOver m_handedOver;
    // The thread that makes the changes callers hand over, in the order handed.
    std::unique_ptr<Core::WorkPool> m_changes;
    TrimmedPreset m_general;
    bool m_sameAsSource = true;
    std::string m_destDir;
    bool m_lossless = false;
    std::atomic<bool> m_join{false}; // set by the caller at once; m_joined follows under m_mutex
    DataItemPtr m_joined;
    // The copies of the items probed well that the joined item holds as its parts, by uid, with
    // what each adds to the joined item's duration and size.
    struct JoinPart
    {
        DataItemPtr copy;
        int64_t duration = 0;
        uint64_t size = 0;
    };
    std::unordered_map<unsigned int, JoinPart> m_parts;
    std::atomic<bool> m_transcoding{false}; // as the caller last set it (read without a lock)
    bool m_transcodingMade = false;         // as the model's thread made it (the status it announces)
    bool m_paused = false;
    unsigned int m_lastStatus = 0;
    size_t m_lastAnalysed = 0;
    // Items of m_items whose probe ended, and those of them that probed well. Statuses 0, 5, 6
    // and 7 are only ever set here, so other holders of an item cannot move it in or out.
    std::atomic<size_t> m_analysedCount{0}; // written under m_mutex, read also without it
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
    // The items of m_items that have effects: each item keeps its own part of this count up to
    // date as its editors change it (DataItem::CountEffectsIn), so a lossless join is known
    // without asking every item. Remove All starts a new count; items gone keep the old one.
    std::shared_ptr<std::atomic<long>> m_itemsWithEffects = std::make_shared<std::atomic<long>>(0);
    bool IsJoinModePossibleLocked() const;
    bool AllFormatsEqualLocked() const;
    std::shared_ptr<MediaInfoExtractorQueue> m_extractionQueue;

    // probing
    std::deque<ModelInternals::ProbeJob> m_queue;
    std::unordered_map<unsigned int, std::shared_ptr<Media::JobControl>> m_running;
    std::unique_ptr<Core::WorkPool> m_workers; // one long loop on each thread
    std::condition_variable m_workCv;
    mutable std::condition_variable m_idleCv;      // with m_mutex
    mutable std::condition_variable m_eventIdleCv; // with m_eventMutex
    bool m_stopping = false;
    // Armed whenever nothing is probed or converted (with m_mutex). Shared: a worker that ends
    // the probing trims through it without the lock.
    std::shared_ptr<Core::IdleHeapTrim> m_heapTrim;
    // Jobs taken from m_queue whose result is not yet delivered (raised with m_mutex, lowered
    // without it), and when the end of the probing may trim the heap again (with m_mutex).
    std::atomic<size_t> m_probing{0};
    std::chrono::steady_clock::time_point m_nextEndTrim;

    // events
    std::mutex m_eventMutex;
    mutable std::condition_variable m_eventCv; // notified also by the holders of m_mutex
    std::deque<ModelInternals::Event> m_events;
    // Probe results waiting for the event thread. The probing workers run at a lower priority:
    // holding the model's lock to store a result, one often lost its core for milliseconds to
    // the other workers while the GUI thread waited for the lock. The event thread stores them
    // at normal priority, holding the lock for microseconds.
    std::deque<ModelInternals::ProbeResult> m_results;
    bool m_eventBusy = false;
    Core::WorkThread m_eventThread;
    std::thread::id m_eventThreadId;
    Core::EventHandlerList<ITranscoderModelEvent> m_handlers;
    std::mutex m_deliveryMutex;
};

} // namespace Velmora
