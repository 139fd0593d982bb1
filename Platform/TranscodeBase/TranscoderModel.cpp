/*
 * Keeps callers from waiting for the model: a setter records what must be readable at once, then
 * hands the change itself to the model's change thread. There it is made under m_mutex, a fresh
 * read view is published, and events are queued for the event thread, which calls the observers.
 * Probe threads analyse files beside this, and the event thread stores their results before it
 * delivers further events. Changes are numbered as they are handed over, so that a thread can wait
 * for its own. Locked steps run inside a WorkerHold, which publishes the view before it lets
 * m_mutex go.
 */
#include "TranscodeBase/TranscoderModelImpl.h"

namespace Velmora {

using ModelInternals::Event;
using ModelInternals::ProbeResult;

// A given analyzer replaces the built-in one. With `threads` 0 the number of probe threads follows
// the usable cores, kept within 2 to 8: one core gives 2, sixteen give 8.
TranscoderModel::Impl::Impl(Analyzer analyzer, unsigned int threads)
    : m_analyzer(analyzer ? std::move(analyzer)
                          : Analyzer([this](const std::string& path, bool dvd, Media::JobControl& control) {
                                AnalysisOptions options;
                                // Read when an analysis begins, so switching the setting affects
                                // later analyses and leaves finished ones as they are.
                                options.detectLowVolume = m_detectLowVolume.load(std::memory_order_relaxed);
                                return AnalyzeMedia(path, dvd, control, options);
                            }))
{
    {
        // The first view and the first asked settings exist before any thread starts, so no reader
        // finds them null.
        const std::lock_guard<std::mutex> lock(m_mutex);
        PublishLocked();
        m_asked = std::make_shared<const AskedSettings>(AskedSettings{
            std::make_shared<const TrimmedPreset>(m_general), m_destDir, m_sameAsSource, m_lossless});
    }
    // A probing thread per core (a pinned run: per core of its own): the GUI side takes none of
    // the model's or the items' locks while it draws, so it need not keep cores free of them.
    if (threads == 0)
        threads = unsigned(std::clamp(Core::UsableCoreCount(), 2, 8));
    m_heapTrim = std::make_shared<Core::IdleHeapTrim>(std::chrono::seconds(1));
    m_eventThread = Core::WorkThread("rs-model-events", [this] { EventLoop(); });
    Core::WorkPool::Options changes;
    changes.name = "rs-model-change";
    m_changes = std::make_unique<Core::WorkPool>(std::move(changes));
    // Its thread starts now, at the owner's priority: started by a lowered thread's hand-over
    // (a worker's NotifyItemChanged), it would run lowered for good.
    m_changes->Post([] {});
    m_eventThreadId = m_eventThread.Id();
    m_workers = std::make_unique<Core::WorkPool>(Core::WorkPool::Background("rs-probe", threads));
    for (unsigned int i = 0; i < threads; ++i)
        m_workers->Post([this] { WorkerLoop(); });
}

// The threads end in the order work flows: first the changes, which can queue probes and events,
// then the probes, then the event thread. Joining the event thread earlier would leave later posts
// without a reader.
TranscoderModel::Impl::~Impl()
{
    m_changes->Join(); // the changes not made yet are dropped
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        for (auto& [uid, control] : m_running)
            control->Stop();
    }
    m_workCv.notify_all();
    m_workers->Join();
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        // EventLoop takes results ahead of events, so leftovers would be stored before the empty
        // event is reached. Events not delivered by now are dropped.
        m_results.clear();
        m_events.clear();
        m_events.push_back({}); // empty event: leave the loop
    }
    m_eventCv.notify_all();
    m_eventThread.Join();
}

// While this thread holds the model, the wake is only noted in t_eventWakeDeferred. Waking the
// event thread at once could start an observer that then has to wait for m_mutex.
void TranscoderModel::Impl::Post(Event event)
{
    // An observer told of a change sees it in the view.
    if (ModelInternals::t_holding == this)
        PublishLocked();
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_events.push_back(std::move(event));
    }
    if (ModelInternals::t_holding == this)
        ModelInternals::t_eventWakeDeferred = true;
    else
        m_eventCv.notify_one();
}

// Runs `prepare` without the lock and then `locked` under it, both on the change thread; if
// `prepare` throws, `locked` is skipped. Each call takes a ticket, and waiters compare it with the
// count of changes made, so a change that fails must be counted as well.
void TranscoderModel::Impl::HandOver(std::function<void()> prepare, std::function<void()> locked)
{
    // For a ticket whose task will not run. The count is raised under m_mutex, because a waiter
    // tests it under that lock and could otherwise miss the wake between its test and its sleep.
    const auto made = [this] {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_handedOver.CountMade();
        }
        m_handedOver.madeCv.notify_all();
    };
    ModelInternals::t_handedModel = this;
    // fetch_add returns the old count: with 4 changes handed over so far, this one gets ticket 5
    // and is made once the made count reaches 5.
    ModelInternals::t_handedTicket = m_handedOver.handed.fetch_add(1, std::memory_order_acq_rel) + 1;
    bool posted = false;
    try {
        posted = m_changes->Post([this, prepare = std::move(prepare), locked = std::move(locked)] {
            // Counted as made whatever it throws: callers wait for the count.
            std::exception_ptr failed;
            try {
                if (prepare)
                    prepare();
            } catch (...) {
                failed = std::current_exception();
            }
            {
                WorkerHold hold(*this);
                if (!failed) {
                    try {
                        locked();
                    } catch (...) {
                        failed = std::current_exception();
                    }
                }
                // Readers that see the change made see it in the view too.
                PublishLocked();
                // Counted after the view is published and before the lock is released, so whoever
                // waited for this ticket reads a view that contains the change.
                m_handedOver.CountMade();
            }
            // Notified after the hold has ended, so the woken threads do not run straight into a
            // locked m_mutex.
            m_handedOver.madeCv.notify_all();
            m_workCv.notify_all();
            if (failed)
                std::rethrow_exception(failed);
        });
    } catch (...) {
        made();
        throw;
    }
    if (!posted)
        made(); // the model is going away
}

// Waits for the changes handed over up to this call; later ones do not prolong it. `lock` must
// hold m_mutex, which is free during the wait so that the change thread can go on. Returns false
// when the deadline passes first.
bool TranscoderModel::Impl::WaitForHandedOver(std::unique_lock<std::mutex>& lock,
                                              std::chrono::steady_clock::time_point deadline) const
{
    const uint64_t before = m_handedOver.handed.load(std::memory_order_acquire);
    return m_handedOver.madeCv.wait_until(
        lock, deadline, [&] { return m_handedOver.made.load(std::memory_order_acquire) >= before; });
}

TranscoderModel::Impl::WorkerHold::WorkerHold(Impl& impl)
    : m_impl(impl)
{
    m_lock = std::unique_lock<std::mutex>(impl.m_mutex);
    ModelInternals::MarkHolding(&impl, impl.m_eventCv);
    ItemOwner::Join(&impl);
}

TranscoderModel::Impl::WorkerHold::~WorkerHold()
{
    Unlock();
}

// May be called before the destructor, which then finds the lock gone and does nothing. The view
// is published and the items are left while m_mutex is still held; the holding mark is cleared
// only after the unlock.
void TranscoderModel::Impl::WorkerHold::Unlock()
{
    if (!m_lock.owns_lock())
        return;
    m_impl.PublishLocked();
    ItemOwner::Leave(&m_impl);
    m_lock.unlock();
    ModelInternals::MarkHolding(nullptr, m_impl.m_eventCv);
}

// Each turn handles either the whole batch of waiting probe results or a single event. The work is
// taken out under m_eventMutex and done without it, since storing results posts events and Post
// locks the same mutex.
void TranscoderModel::Impl::EventLoop()
{
    for (;;) {
        Event event;
        std::deque<ProbeResult> results;
        {
            // Probe results first: storing them posts the events that tell of them.
            std::unique_lock<std::mutex> lock(m_eventMutex);
            m_eventCv.wait(lock, [this] { return !m_events.empty() || !m_results.empty(); });
            if (!m_results.empty()) {
                results.swap(m_results);
            } else {
                event = std::move(m_events.front());
                m_events.pop_front();
                if (!event.toHandlers && !event.plain)
                    return;
            }
            // Set under the same lock that removed the work. Otherwise WaitUntilIdle could see an
            // empty queue while its last event is still being delivered.
            m_eventBusy = true;
        }
        if (!results.empty()) {
            StoreResults(results);
        } else {
            // Held for the whole delivery, which is what Unregister waits on.
            std::lock_guard<std::mutex> delivery(m_deliveryMutex);
            try {
                if (event.plain) {
                    event.plain();
                } else {
                    m_handlers.PerformForEachEventHandler(event.toHandlers);
                }
            } catch (const std::exception& e) {
                // The exception stops here so that the loop goes on to clear m_eventBusy and later
                // events still arrive.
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

// The delivery mutex is taken and released at once, purely as a wait. After a return on another
// thread, a delivery that was under way has ended; on the event thread itself the current delivery
// is still running.
void TranscoderModel::Impl::Unregister(ITranscoderModelEvent* h)
{
    m_handlers.UnregisterEventHandler(h);
    // Also wait for the rest of a delivery that may be running (not from inside one: that
    // would wait for itself).
    if (std::this_thread::get_id() != m_eventThreadId)
        std::lock_guard<std::mutex> delivery(m_deliveryMutex);
}

// Needs m_mutex. Builds a new view only if a published value differs, and a view is not altered
// once published, so readers can keep one without a lock.
void TranscoderModel::Impl::PublishLocked() const
{
    const unsigned int status = ComputeStatusLocked();
    const bool joinPossible = IsJoinModePossibleLocked();
    const bool allEqual = AllFormatsEqualLocked();
    const DataItemPtr joined = m_join ? m_joined : nullptr;
    const ReadView* now = m_view.get();
    if (now && m_itemsPublished == m_itemsVersion && now->status == status
        && now->joinPossible == joinPossible && now->allFormatsEqual == allEqual && now->joined == joined
        && now->itemsWithEffects == m_itemsWithEffects)
        return;
    std::shared_ptr<const std::vector<unsigned int>> uids = now ? now->uids : nullptr;
    // The uid list is rebuilt only when the item list has a new version. A mere status change in a
    // list of 3000 items shares the previous view's list.
    if (m_itemsPublished != m_itemsVersion || !uids) {
        auto listed = std::make_shared<std::vector<unsigned int>>();
        listed->reserve(m_items.size());
        for (const DataItemPtr& item : m_items)
            listed->push_back(item->GetUid());
        uids = std::move(listed);
        m_itemsPublished = m_itemsVersion;
    }
    std::shared_ptr<const ReadView> old = std::make_shared<const ReadView>(
        ReadView{std::move(uids), status, joinPossible, allEqual, joined, m_itemsWithEffects});
    {
        // After the swap `old` holds the previous view and outlives this guard, so if that was the
        // last reference, its memory is freed outside m_viewMutex.
        const std::lock_guard<std::mutex> lock(m_viewMutex);
        m_view.swap(old);
    }
}

// Copies, changes and replaces the settings under one lock, so two callers changing different
// settings do not lose each other's change. Readers with the earlier object keep it unaltered.
// `change` runs under m_viewMutex and must not call Ask.
void TranscoderModel::Impl::Ask(const std::function<void(AskedSettings&)>& change)
{
    const std::lock_guard<std::mutex> lock(m_viewMutex);
    auto asked = std::make_shared<AskedSettings>(*m_asked);
    change(*asked);
    m_asked = std::move(asked);
}

// Unknown uids and items refused by `keep` are left out, so the result can be shorter than `uids`
// and positions need not match. `keep` runs under m_lookupMutex.
std::vector<DataItemPtr> TranscoderModel::Impl::ItemsOf(const std::vector<unsigned int>& uids,
                                                        bool (*keep)(const DataItem&)) const
{
    std::vector<DataItemPtr> out;
    out.reserve(uids.size());
    const std::lock_guard<std::mutex> lookup(m_lookupMutex);
    for (unsigned int uid : uids) {
        const auto it = m_byUid.find(uid);
        if (it != m_byUid.end() && (!keep || keep(*it->second)))
            out.push_back(it->second);
    }
    return out;
}

// Unknown uids are skipped here too. Only m_lookupMutex is taken, so a long change under m_mutex
// does not by itself hold up the caller.
std::vector<ItemStatePtr> TranscoderModel::Impl::StatesOf(const std::vector<unsigned int>& uids) const
{
    std::vector<ItemStatePtr> out;
    out.reserve(uids.size());
    const std::lock_guard<std::mutex> lookup(m_lookupMutex);
    for (unsigned int uid : uids) {
        const auto it = m_states.find(uid);
        if (it != m_states.end())
            out.push_back(it->second);
    }
    return out;
}

// Waiting for the thread's latest ticket covers its earlier ones. Must not be called with m_mutex
// held, since the change needs that lock to be made.
void TranscoderModel::Impl::WaitForOwnChanges() const
{
    if (ModelInternals::t_handedModel == this) {
        // (A number beyond those handed is of a model gone before this one took its place.)
        const uint64_t mine = ModelInternals::t_handedTicket;
        if (mine <= m_handedOver.handed.load(std::memory_order_acquire))
            m_handedOver.WaitForMade(mine);
    }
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
    // Uses the flags as made on the change thread, not as asked; GetStatus puts the asked ones in
    // their place.
    if (m_transcodingMade) {
        status |= TMS_CONVERTING;
        if (!m_paused)
            status |= TMS_CAN_PAUSE;
    }
    return status;
}

// Announces a status that differs from the last one announced. With three probes running, the end
// of the first leaves the status at analysing, yet it is announced because m_analysedCount moved
// on; the end of the last one changes the status itself.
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
    // Wakes WaitUntilIdle, which tests the queue and the running probes again for itself.
    if (!(status & TMS_ANALYSING))
        m_idleCv.notify_all();
    // The heap is trimmed only in a quiet spell: analysing or converting calls the trim off, and
    // the change to neither sets it going.
    if (status & (TMS_ANALYSING | TMS_CONVERTING))
        m_heapTrim->Disarm();
    else
        m_heapTrim->Arm();
}

TranscoderModel::TranscoderModel()
    : m_impl(std::make_unique<Impl>(Analyzer(), 0))
{
}

TranscoderModel::TranscoderModel(Analyzer analyzer, unsigned int workerThreads)
    : m_impl(std::make_unique<Impl>(std::move(analyzer), workerThreads))
{
}

TranscoderModel::~TranscoderModel() = default;

void TranscoderModel::RegisterEventHandler(ITranscoderModelEvent* handler)
{
    m_impl->Register(handler);
}

void TranscoderModel::UnregisterEventHandler(ITranscoderModelEvent* handler)
{
    m_impl->Unregister(handler);
}

unsigned int TranscoderModel::GetStatus() const
{
    // The conversion flags as the caller last set them, the rest as the model last published.
    const Impl& d = *m_impl;
    // The view may lag behind a SetTranscoding not made yet, so its two conversion bits are
    // dropped and set again from the atomics.
    unsigned int status = d.View()->status & ~(TMS_CONVERTING | TMS_CAN_PAUSE);
    if (d.m_transcoding.load())
        status |= TMS_CONVERTING | (d.m_pausedAsked.load() ? 0 : TMS_CAN_PAUSE);
    return status;
}

void TranscoderModel::SetTranscoding(bool transcoding, bool paused)
{
    Impl& d = *m_impl;
    // Stored before m_transcoding, which GetStatus reads first: a conversion that starts paused is
    // then not shown as one that can be paused.
    d.m_pausedAsked = transcoding && paused;
    d.m_transcoding = transcoding; // IsTranscoding and GetStatus answer at once
    d.HandOver({}, [&d, transcoding, paused] {
        d.m_transcodingMade = transcoding;
        d.m_paused = transcoding && paused;
        d.UpdateStatusLocked();
    });
}

void TranscoderModel::SetIdleTrim(std::function<void()> trim, std::chrono::milliseconds delay)
{
    Impl& d = *m_impl;
    auto heapTrim = std::make_shared<Core::IdleHeapTrim>(delay, std::move(trim));
    // The new trim is not armed here; that comes with the next status change UpdateStatusLocked
    // announces.
    d.HandOver({}, [&d, heapTrim] { d.m_heapTrim = heapTrim; });
}

void TranscoderModel::SetLowVolumeDetection(bool enabled)
{
    m_impl->m_detectLowVolume = enabled;
}

bool TranscoderModel::IsTranscoding() const
{
    // Asked by the window before it adds files: no lock.
    return m_impl->m_transcoding.load();
}

void TranscoderModel::OnAllTranscodingCompleted(bool success, std::vector<ioPath> paths)
{
    Impl& d = *m_impl;
    auto shared = std::make_shared<const std::vector<ioPath>>(std::move(paths));
    // Handed over instead of posted directly, so observers hear of the end after the changes
    // handed over before it. The paths are shared, so copying the event does not copy the list.
    d.HandOver({}, [&d, success, shared] {
        d.PostToHandlers(
            [success, shared](ITranscoderModelEvent* h) { h->OnAllTranscodingCompleted(success, *shared); });
    });
}

void TranscoderModel::OnAllTranscodingAborted(std::vector<ioPath> paths)
{
    Impl& d = *m_impl;
    auto shared = std::make_shared<const std::vector<ioPath>>(std::move(paths));
    d.HandOver({}, [&d, shared] {
        d.PostToHandlers([shared](ITranscoderModelEvent* h) { h->OnAllTranscodingAborted(*shared); });
    });
}

void TranscoderModel::SetLosslessConversionEnabled(bool enabled)
{
    Impl& d = *m_impl;
    // The getter answers with the new value from here on, while the items follow on the change
    // thread. That is why the task compares with m_lossless, the value last made, and not with the
    // asked one.
    d.Ask([enabled](Impl::AskedSettings& asked) { asked.lossless = enabled; });
    d.HandOver({}, [&d, enabled] {
        if (d.m_lossless == enabled)
            return;
        d.m_lossless = enabled;
        d.m_parts.clear(); // every item changes
        for (const auto& item : d.m_items) {
            item->SetLosslessAllowed(enabled);
            const unsigned int uid = item->GetUid();
            d.AnnounceChangedLocked(uid);
        }
        // The joined item is not reached by the loop over m_items. It is kept up to date even with
        // join mode off.
        if (d.m_joined)
            d.m_joined->SetLosslessAllowed(enabled);
    });
}

bool TranscoderModel::IsLosslessConversionEnabled() const
{
    return m_impl->Asked()->lossless;
}

void TranscoderModel::SetMediaInfoExtractionQueue(const std::shared_ptr<MediaInfoExtractorQueue>& queue)
{
    Impl& d = *m_impl;
    d.HandOver({}, [&d, queue] { d.m_extractionQueue = queue; });
}

void TranscoderModel::ApplyEffectToAllItems(
    unsigned int uid, const std::vector<std::pair<std::string, std::string>>& classAndEffectIds)
{
    Impl& d = *m_impl;
    if (classAndEffectIds.empty())
        return;
    // On the model's thread, after the caller's own changes (its edits of the source item).
    d.HandOver({}, [&d, uid, classAndEffectIds] {
        // Looked up when the change is made: if the source has been removed since the call,
        // nothing happens.
        const auto found = d.m_byUid.find(uid);
        if (found == d.m_byUid.end())
            return;
        const DataItemPtr source = found->second;
        std::vector<unsigned int> targets;
        for (const auto& item : d.m_items) {
            if (item == source || item->GetStatus() == DIS_ANALYSING)
                continue;
            item->ApplyEffectsFrom(*source, classAndEffectIds);
            targets.push_back(item->GetUid());
        }
        // Announced only after all targets have their effects, so the first announcement already
        // finds the whole set changed.
        for (unsigned int target : targets) {
            d.ForgetPartLocked(target);
            d.AnnounceChangedLocked(target);
        }
        d.RefreshJoinedLocked(&targets);
    });
}

void TranscoderModel::SetTranscodingFeaturesCapabilitiesForItem(unsigned int uid,
                                                                TranscodingFeatures features, bool flag)
{
    Impl& d = *m_impl;
    // Called from the features worker: the item is changed on the model's thread.
    d.HandOver({}, [&d, uid, features, flag] {
        const DataItemPtr item = d.FindLocked(uid);
        if (!item)
            return;
        item->SetFeaturesCapability(features, flag);
        d.ForgetPartLocked(uid);
        // A registered features manager checks the item again on such news. This does not go round
        // endlessly, because it reports only a feature that differs from its last answer.
        d.AnnounceChangedLocked(uid);
    });
}

void TranscoderModel::NotifyChangesRejected(unsigned int uid)
{
    // The item goes through the ordinary change path with its values as they are, so observers can
    // read them again.
    NotifyItemChanged(uid);
}

void TranscoderModel::NotifyItemChanged(unsigned int uid)
{
    Impl& d = *m_impl;
    d.HandOver({}, [&d, uid] {
        if (const DataItemPtr item = d.FindLocked(uid))
            d.ItemChangedLocked(*item);
    });
}

// An empty `apply` changes and announces nothing. `then` runs even if the item is gone, on the
// event thread and behind the events the change has posted.
void TranscoderModel::UpdateItem(unsigned int uid, std::function<void(DataItem&)> apply,
                                 std::function<void()> then)
{
    Impl& d = *m_impl;
    d.HandOver({}, [&d, uid, apply = std::move(apply), then = std::move(then)] {
        const DataItemPtr item = apply ? d.FindLocked(uid) : nullptr;
        if (item) {
            apply(*item);
            d.ItemChangedLocked(*item);
        }
        if (then)
            d.Post({{}, then});
    });
}

// The copy is made under m_mutex, so it cannot catch the item halfway through a change. `then`
// gets it on the event thread, or null if the uid is unknown.
void TranscoderModel::CopyItem(unsigned int uid, std::function<void(DataItemPtr)> then)
{
    if (!then)
        return;
    Impl& d = *m_impl;
    d.HandOver({}, [&d, uid, then = std::move(then)] {
        const DataItemPtr item = d.FindLocked(uid);
        DataItemPtr copy = item ? item->Clone(true) : nullptr;
        d.Post({{}, [then, copy] { then(copy); }});
    });
}

// `read` runs on the calling thread with m_mutex held. It must be short and must neither call
// ReadItem again nor wait for a handed-over change, as both would block for good. Changes not made
// yet are not seen.
bool TranscoderModel::ReadItem(unsigned int uid, const std::function<void(const DataItemPtr&)>& read) const
{
    Impl& d = *m_impl;
    Impl::WorkerHold hold(d);
    const DataItemPtr item = d.FindLocked(uid);
    if (!item)
        return false;
    read(item);
    return true;
}

// The counts come first and the status last, because the status is computed from them.
void TranscoderModel::Impl::ItemChangedLocked(DataItem& item)
{
    const unsigned int uid = item.GetUid();
    RecountLocked(item);
    ForgetPartLocked(uid);
    AnnounceChangedLocked(uid);
    // The joined item's length and parts follow its parts' (in join mode); news of the joined
    // item itself (its status after a conversion or a refusal) leaves it as it is.
    if (!m_joined || m_joined->GetUid() != uid) {
        const std::vector<unsigned int> changed{uid};
        RefreshJoinedLocked(&changed);
    }
    UpdateStatusLocked();
}

void TranscoderModel::WaitForOwnChanges() const
{
    m_impl->WaitForOwnChanges();
}

// One deadline covers all the waits: with 500 ms, changes that take 200 leave 300 for probes and
// events. The order follows the work, as changes can queue probes and their results post events. A
// timeout of 0 only tests the state. Called from an observer it cannot succeed, since m_eventBusy
// stays set until that observer returns.
bool TranscoderModel::WaitUntilIdle(int timeoutMs) const
{
    Impl& d = *m_impl;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock<std::mutex> lock(d.m_mutex);
        if (!d.WaitForHandedOver(lock, deadline))
            return false;
        if (!d.m_idleCv.wait_until(lock, deadline, [&] { return d.m_queue.empty() && d.m_running.empty(); }))
            return false;
    }
    std::unique_lock<std::mutex> lock(d.m_eventMutex);
    return d.m_eventIdleCv.wait_until(lock, deadline, [&] { return d.m_events.empty() && !d.m_eventBusy; });
}

} // namespace Velmora
