/*
 * Keeps the model's list of items: adding, duplicating, reordering and removing them, and copying
 * them for a conversion. A public method that changes the list settles the uids on the calling
 * thread and passes the rest to HandOver, so the list itself changes later, on the model's thread,
 * with m_mutex held. Such a change edits m_items, m_byUid, m_sources and m_keys together, queues
 * any probe needed, then posts events and brings the status and the joined item up to date as the
 * edit requires. Readers work from the published view, the published states or a brief hold of
 * m_lookupMutex, so they may see the list as it was before a change still waiting.
 */
#include "TranscodeBase/TranscoderModelImpl.h"

#include <future>
#include <utility>

namespace Velmora {

namespace fs = std::filesystem;

using ModelInternals::ProbeJob;

namespace {

// A path is "Latin" when every character is below U+0100 (ASCII and Latin-1 supplement).
// Bytes that are not valid UTF-8 count as non-Latin.
bool IsLatinPath(const std::string& utf8)
{
    // The index advances inside the body, by one byte for ASCII and by two for a Latin-1
    // character. An empty string passes, which is why AddDVD tests for it separately.
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Lead byte C2 covers U+0080 to U+00BF and C3 covers U+00C0 to U+00FF. So C3 A9 (U+00E9)
        // is accepted, while C4 80 (U+0100) falls through to the refusal, as does a C3 that ends
        // the string or has no continuation byte after it.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()
            && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// New items are still to be probed: none of the joined item's parts changes.
const std::vector<unsigned int> kNoneChanged;

} // namespace

// Lists one new item and enters it in every index that EraseLocked later clears. It neither queues
// a probe nor posts an event nor publishes a state: the caller does that under the same hold of
// the lock.
DataItemPtr TranscoderModel::Impl::NewItemLocked(unsigned int uid, const std::string& path, std::string key,
                                                 const PresetPtr& preset)
{
    // Without a preset of its own the item starts from the list's general one, as it stands when
    // the change is made and not when the caller asked.
    auto item = std::make_shared<DataItem>(uid, path, preset ? TrimmedPreset(preset) : m_general);
    AdoptLocked(*item);
    item->SetLosslessAllowed(m_lossless);
    item->CountEffectsIn(m_itemsWithEffects);
    m_items.push_back(item);
    ++m_itemsVersion;
    {
        const std::lock_guard<std::mutex> lookup(m_lookupMutex);
        m_byUid[uid] = item;
    }
    // Counted before the key is moved into m_keys below. A file listed twice has the count 2 under
    // one key.
    ++m_sources[key];
    ItemKeys& keys = m_keys[uid];
    keys.input = std::move(key);
    keys.inputKnown = true;
    return item;
}

// Looks among the listed items first, then at the joined item, which is kept outside m_byUid. Null
// means that the uid is neither.
DataItemPtr TranscoderModel::Impl::FindLocked(unsigned int uid) const
{
    const auto it = m_byUid.find(uid);
    if (it != m_byUid.end())
        return it->second;
    if (m_joined && m_joined->GetUid() == uid)
        return m_joined;
    return nullptr;
}

// Undoes all that listing an item set up; an unlisted uid is left alone. It posts no event and
// leaves the status and the joined item to the caller, so it must be followed by those steps, as
// in RemoveLocked.
void TranscoderModel::Impl::EraseLocked(unsigned int uid)
{
    const auto it = m_byUid.find(uid);
    if (it == m_byUid.end())
        return;
    // The destination and input keys are read from m_keys, so both counts are given back before
    // that entry is erased. The calls also need the item, which `it` reaches only until it is
    // erased from m_byUid.
    ReleaseDestinationLocked(*it->second);
    CountLocked(*it->second, -1);
    it->second->CountEffectsIn(nullptr);
    const auto source = m_sources.find(InputKeyLocked(*it->second));
    // With the same file listed twice, the first removal takes the count from 2 to 1 and keeps the
    // entry; the second takes it to 0 and drops it.
    if (source != m_sources.end() && --source->second <= 0)
        m_sources.erase(source);
    m_keys.erase(uid);
    ForgetPartLocked(uid);
    {
        const std::lock_guard<std::mutex> lookup(m_lookupMutex);
        m_byUid.erase(it);
        m_states.erase(uid);
    }
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [uid](const DataItemPtr& i) { return i->GetUid() == uid; }),
                  m_items.end());
    ++m_itemsVersion;
    m_queue.erase(
        std::remove_if(m_queue.begin(), m_queue.end(), [uid](const ProbeJob& j) { return j.uid == uid; }),
        m_queue.end());
    // Stopping only asks the probe to end. The entry stays in m_running here, and a result that
    // still arrives is dropped because its item is gone.
    if (const auto running = m_running.find(uid); running != m_running.end())
        running->second->Stop();
}

static bool ProbedWell(const DataItem& item)
{
    return IsProbedWell(item.GetStatus());
}

unsigned int TranscoderModel::AddItem(const ioPath& path, const PresetPtr& preset)
{
    return AddItem(path.utf8(), preset);
}

// Returns the uid at once, before the item exists. Until the model's thread has made the change,
// GetItemByUid and GetItemState find nothing under it; OnItemAdded tells when it is listed.
unsigned int TranscoderModel::AddItem(const std::string& utf8Path, const PresetPtr& preset)
{
    Impl& d = *m_impl;
    const unsigned int uid = d.m_nextUid.fetch_add(1);
    // Shared by the two steps of the change: the first fills it without the lock, the second moves
    // it into the item's keys.
    auto key = std::make_shared<std::string>();
    d.HandOver([key, utf8Path] { *key = PathKey(utf8Path); }, // asks the disk
               [&d, uid, key, utf8Path, preset] {
                   d.NewItemLocked(uid, utf8Path, std::move(*key), preset);
                   // Published before the event is posted, so a handler of OnItemAdded that asks
                   // for the item's state can find it.
                   d.PublishStateLocked(uid);
                   d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemAdded(uid); });
                   // The job carries no preset and no failure callback: the item already has its
                   // preset, and only AddDVD passes a callback.
                   d.m_queue.push_back({uid, utf8Path, false, false, {}, {}});
                   d.UpdateStatusLocked();
                   d.RefreshJoinedLocked(&kNoneChanged);
               });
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

namespace {

// A list being added: built by the model's own thread before it takes the lock.
struct NewItems
{
    std::vector<unsigned int> uids;
    std::vector<std::string> paths;
    PresetPtr preset;
    std::vector<DataItemPtr> items;
    std::vector<std::string> keys;
};

} // namespace

// Adds many items with one event and one refresh of the status and the joined item, where calling
// AddItem for each would repeat them every time. The uids come back in the order of the paths,
// before any item is listed.
std::vector<unsigned int> TranscoderModel::AddListItems(const std::vector<std::string>& utf8Paths,
                                                        const PresetPtr& preset)
{
    Impl& d = *m_impl;
    auto added = std::make_shared<NewItems>();
    // Takes the whole range in one atomic step, so adds on other threads cannot land inside it.
    // With three paths and a counter at 7, the uids are 7, 8 and 9 and the next add gets 10.
    const unsigned int first = d.m_nextUid.fetch_add(unsigned(utf8Paths.size()));
    added->uids.reserve(utf8Paths.size());
    for (size_t i = 0; i < utf8Paths.size(); ++i)
        added->uids.push_back(first + unsigned(i));
    added->paths = utf8Paths;
    added->preset = preset;
    // The caller's own copy, taken before `added` is handed over: from then on the model's thread
    // works on that object.
    const std::vector<unsigned int> uids = added->uids;
    // The items are made (and their paths asked of the disk) before the lock is taken, so the
    // workers are held only for the append.
    d.HandOver(
        [&d, added] {
            const size_t count = added->paths.size();
            // One preset for all of them, shared until one changes it.
            std::shared_ptr<const TrimmedPreset> trimmed;
            if (added->preset) {
                trimmed = std::make_shared<const TrimmedPreset>(added->preset);
            } else {
                // This step runs without the lock, but m_general belongs to m_mutex, so the lock
                // is held just for this copy. The hold ends with the block, before the paths are
                // looked up on disk.
                Impl::WorkerHold hold(d);
                trimmed = std::make_shared<const TrimmedPreset>(d.m_general);
            }
            added->items.reserve(count);
            added->keys.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                added->items.push_back(std::make_shared<DataItem>(added->uids[i], added->paths[i], trimmed));
                added->keys.push_back(PathKey(added->paths[i]));
            }
        },
        [&d, added] {
            // No room is reserved for each part: reserving a part's exact room made a long list,
            // added a part at a time, move every item and rehash every uid again and again.
            const std::vector<DataItemPtr>& items = added->items;
            const std::vector<unsigned int>& uids = added->uids;
            {
                // One hold of the lookup lock for the whole list rather than one per item, so
                // readers on other threads are interrupted once.
                const std::lock_guard<std::mutex> lookup(d.m_lookupMutex);
                for (size_t i = 0; i < items.size(); ++i)
                    d.m_byUid.emplace(uids[i], items[i]);
            }
            for (size_t i = 0; i < items.size(); ++i) {
                d.AdoptLocked(*items[i]);
                items[i]->SetLosslessAllowed(d.m_lossless);
                items[i]->CountEffectsIn(d.m_itemsWithEffects);
                d.m_items.push_back(items[i]);
                ++d.m_itemsVersion;
                // The key is counted first, since the lines below move it out of `added`.
                ++d.m_sources[added->keys[i]];
                Impl::ItemKeys& keys = d.m_keys[uids[i]];
                keys.input = std::move(added->keys[i]);
                keys.inputKnown = true;
                d.m_queue.push_back({uids[i], added->paths[i], false, false, {}, {}});
                d.PublishStateLocked(uids[i]);
            }
            // Capturing `uids` by copy copies the vector, although the name is a reference here.
            // The event needs that, because it may run after `added` is gone.
            d.PostToHandlers([uids](ITranscoderModelEvent* h) { h->OnItemListAdded(uids); });
            d.UpdateStatusLocked();
            d.RefreshJoinedLocked(&kNoneChanged);
            // What the model's thread needs no more goes outside the lock.
            added->paths.clear();
            added->paths.shrink_to_fit();
        });
    return uids;
}

// Puts only a job in the queue: no item exists until the folder has been scanned, so the returned
// uid may never appear in the list. RemoveLocked and the other removals therefore have to look at
// the queue and the running jobs as well as at the items.
unsigned int TranscoderModel::AddDVD(const ioPath& videoTsPath, const PresetPtr& preset,
                                     DvdFailureCallback onFailure)
{
    Impl& d = *m_impl;
    const std::string path = videoTsPath.utf8();
    // The empty path is tested first because IsLatinPath accepts it, and the two cases report
    // different errors.
    if (path.empty() || !IsLatinPath(path)) {
        if (onFailure) {
            const ioPath copy = videoTsPath;
            const Proc::TranscodingErrors error =
                path.empty() ? Proc::CANT_OPEN_FILE : Proc::INCORRECT_FILE_PATH;
            // The failure is reported through the event queue and not from inside this call, so
            // the callback never runs before AddDVD's caller has its return path free of locks or
            // half-done work of the model.
            d.Post({{}, [onFailure, copy, error] { onFailure(copy, error); }});
        }
        // Uids are counted from 1, so 0 can stand for no item.
        return 0;
    }
    const unsigned int uid = d.m_nextUid.fetch_add(1);
    auto job = std::make_shared<ProbeJob>(ProbeJob{uid, path, true, true, preset, std::move(onFailure)});
    d.HandOver({}, [&d, job] {
        d.m_queue.push_back(std::move(*job));
        d.UpdateStatusLocked();
    });
    return uid;
}

void TranscoderModel::RemoveItem(unsigned int uid)
{
    Impl& d = *m_impl;
    d.HandOver({}, [&d, uid] { d.RemoveLocked(uid); });
}

void TranscoderModel::Impl::RemoveLocked(unsigned int uid)
{
    Impl& d = *this;
    // A DVD still being scanned has no item yet: drop its job too.
    d.m_queue.erase(
        std::remove_if(d.m_queue.begin(), d.m_queue.end(), [uid](const ProbeJob& j) { return j.uid == uid; }),
        d.m_queue.end());
    // Without an item there is nothing to announce or recount, and no OnItemRemoved is posted. A
    // scan that is already running is still told to stop.
    if (!d.m_byUid.count(uid)) {
        if (const auto running = d.m_running.find(uid); running != d.m_running.end())
            running->second->Stop();
        return;
    }
    d.EraseLocked(uid);
    d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemRemoved(uid); });
    // Called without a list of changed items, so every part of the joined item is copied again.
    d.RefreshJoinedLocked();
    d.UpdateStatusLocked();
}

void TranscoderModel::RemoveAllItems()
{
    Impl& d = *m_impl;
    d.HandOver({}, [&d] { d.RemoveAllLocked(); });
}

void TranscoderModel::Impl::RemoveAllLocked()
{
    Impl& d = *this;
    // Collected before the list is cleared, since the removal events further down still need them.
    std::vector<unsigned int> uids;
    uids.reserve(d.m_items.size());
    for (const auto& item : d.m_items)
        uids.push_back(item->GetUid());
    for (const auto& [uid, control] : d.m_running)
        control->Stop();
    // Everything goes at once (erasing item by item would scan the list for each).
    d.m_queue.clear();
    d.m_items.clear();
    ++d.m_itemsVersion;
    std::unordered_map<unsigned int, DataItemPtr> gone; // the items end outside the lookup lock
    {
        const std::lock_guard<std::mutex> lookup(d.m_lookupMutex);
        gone.swap(d.m_byUid);
        d.m_states.clear();
    }
    d.m_sources.clear();
    d.m_folderKeys.clear();
    d.m_parts.clear();
    d.ClearCountsLocked();
    d.m_itemsWithEffects = std::make_shared<std::atomic<long>>(0);
    // Only the joined item may still hold a destination.
    Impl::ItemKeys joinedKeys;
    // The joined item survives this, so its keys are saved before m_keys is cleared and put back
    // after. Losing them would free its output name for another item while it still holds it.
    if (d.m_joined) {
        if (const auto keys = d.m_keys.find(d.m_joined->GetUid()); keys != d.m_keys.end())
            joinedKeys = std::move(keys->second);
    }
    d.m_keys.clear();
    d.m_destinations.clear();
    if (d.m_joined) {
        // Read before the keys are moved back on the next line. The count is 1 because the joined
        // item is the sole holder left.
        if (joinedKeys.holdsDestination)
            d.m_destinations[joinedKeys.destination] = 1;
        d.m_keys[d.m_joined->GetUid()] = std::move(joinedKeys);
    }
    for (unsigned int uid : uids)
        d.PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemRemoved(uid); });
    d.RefreshJoinedLocked();
    d.UpdateStatusLocked();
}

// Returns the uids of the copies to come. One whose source is removed before the model's thread
// gets to it is skipped, so its uid is never listed or announced. A source given twice yields two
// copies.
std::vector<unsigned int> TranscoderModel::DuplicateItems(const std::vector<unsigned int>& uids)
{
    Impl& d = *m_impl;
    // The uids are chosen here for the items listed as last published (the joined item is not
    // copied); the model's thread makes each copy of its item as it is then and lists it.
    struct Copy
    {
        unsigned int uid = 0;
        unsigned int from = 0;
    };
    auto copies = std::make_shared<std::vector<Copy>>();
    std::vector<unsigned int> added;
    const unsigned int joined = GetJoinedItemUid();
    for (unsigned int source : uids) {
        // Unknown uids are passed over silently, so the result can be shorter than `uids` and does
        // not line up with it by index.
        const ItemStatePtr state = GetItemState(source);
        if (!state || source == joined || state->joined)
            continue;
        const unsigned int uid = d.m_nextUid.fetch_add(1);
        copies->push_back({uid, source});
        added.push_back(uid);
    }
    if (added.empty())
        return added;
    d.HandOver({}, [&d, copies] {
        std::vector<unsigned int> listed;
        for (const Copy& c : *copies) {
            const auto found = d.m_byUid.find(c.from);
            if (found == d.m_byUid.end())
                continue; // removed meanwhile
            // Refers to the item itself and not to its map entry, so it stays valid when adding
            // the copy to m_byUid below rehashes the map.
            const DataItem& from = *found->second;
            const unsigned int uid = c.uid;
            // Same input facts and choices; a fresh destination and the status of an analysed item.
            const DataItemPtr copy =
                std::make_shared<DataItem>(uid, from.GetInputPath(), from.GetTrimmedPreset());
            copy->SetTitle(from.GetTitle());
            const MediaDescription media = from.GetMediaDescription();
            copy->SetMediaDescription(media);
            // Set after the media description, whose streams supply the ids, so that streams
            // switched off in the source are off in the copy too.
            for (const auto& s : media.streams)
                copy->EnableStream(s.streamId, from.IsStreamEnabled(s.streamId));
            copy->SetPreviewPicture(from.GetPreviewPicture());
            copy->SetLowVolume(from.IsLowVolume());
            copy->SetVideoChain(from.GetVideoChain(true));
            copy->SetAudioChain(from.GetAudioChain(true));
            copy->SetVideoSettingsChain(from.GetVideoSettingsChain());
            copy->SetAudioSettingsChain(from.GetAudioSettingsChain());
            const auto trim = from.GetTrim();
            copy->SetTrim(trim.first, trim.second);
            copy->SetLosslessAllowed(from.IsLosslessAllowed());
            copy->SetProcessingError(from.GetProcessingError());
            const DataItemStatus status = from.GetStatus();
            // A failed probe keeps its failure and an unprobed item stays unprobed. Any other
            // status becomes DIS_READY, so the copy of an item that was already converted can be
            // converted afresh.
            copy->SetStatus(status != DIS_ANALYSING ? (IsProbeFailed(status) ? status : DIS_READY)
                                                    : DIS_ANALYSING);
            d.AdoptLocked(*copy);
            copy->CountEffectsIn(d.m_itemsWithEffects);
            d.m_items.push_back(copy);
            ++d.m_itemsVersion;
            {
                const std::lock_guard<std::mutex> lookup(d.m_lookupMutex);
                d.m_byUid[uid] = copy;
            }
            d.CountLocked(*copy, +1);
            // The reference holds even if InputKeyLocked adds an entry to m_keys, since an
            // unordered_map does not move its elements when it grows.
            Impl::ItemKeys& keys = d.m_keys[uid];
            keys.input = d.InputKeyLocked(from); // the same file
            keys.inputKnown = true;
            ++d.m_sources[keys.input];
            // A copy with a finished probe gets an output name now. One still to be analysed is
            // queued for a probe of its own, because the source's result is stored under the
            // source's uid only.
            if (copy->GetStatus() != DIS_ANALYSING)
                d.AssignDestinationLocked(copy);
            else
                d.m_queue.push_back({uid, from.GetInputPath(), from.IsDVD(), false, {}, {}});
            d.PublishStateLocked(uid);
            listed.push_back(uid);
        }
        if (listed.empty())
            return;
        d.PostToHandlers([listed](ITranscoderModelEvent* h) { h->OnItemListAdded(listed); });
        // Copies of items probed well are new parts of the joined item, so the shortcut used for
        // newly added files does not apply.
        d.RefreshJoinedLocked();
        d.UpdateStatusLocked();
        d.m_workCv.notify_all();
    });
    return added;
}

// Accepts only a permutation of the published list. True means the order was handed over, not that
// it is already in place.
bool TranscoderModel::ReorderItems(const std::vector<unsigned int>& uids)
{
    Impl& d = *m_impl;
    // Checked against the list as last published (without waiting for the model's thread); the
    // model's thread checks again against the list it reorders (changed meanwhile: the order is
    // not taken).
    const auto listed = d.View()->uids;
    if (uids.size() != listed->size())
        return false;
    // Equal sizes, no repeats and every listed uid present together prove a permutation. For a
    // list of 1, 2, 3 the order 1, 1, 2 fails on the repeat, and 1, 2, 4 fails because 3 is
    // missing.
    const std::unordered_set<unsigned int> seen(uids.begin(), uids.end());
    if (seen.size() != uids.size())
        return false;
    for (unsigned int uid : *listed)
        if (!seen.count(uid))
            return false;
    d.HandOver({}, [&d, uids] {
        if (uids.size() != d.m_items.size())
            return;
        // Built aside and moved in only when every uid was found, so giving up halfway leaves the
        // list as it was.
        std::vector<DataItemPtr> order;
        order.reserve(uids.size());
        for (unsigned int uid : uids) {
            const auto it = d.m_byUid.find(uid);
            if (it == d.m_byUid.end())
                return;
            order.push_back(it->second);
        }
        d.m_items = std::move(order);
        ++d.m_itemsVersion;
        d.RefreshJoinedLocked();
    });
    return true;
}

// Drops the waiting jobs and stops the running ones but removes no item, unlike
// RemoveNotReadyItems.
void TranscoderModel::AbortPendingActions()
{
    Impl& d = *m_impl;
    d.HandOver({}, [&d] {
        d.m_queue.clear();
        for (const auto& [uid, control] : d.m_running)
            control->Stop();
        d.UpdateStatusLocked();
    });
}

void TranscoderModel::RemoveNotReadyItems()
{
    Impl& d = *m_impl;
    d.HandOver({}, [&d] {
        d.m_queue.clear();
        for (const auto& [uid, control] : d.m_running)
            control->Stop();
        // The uids are gathered first because RemoveLocked erases from m_items, which would
        // invalidate the loop over it.
        std::vector<unsigned int> unprobed;
        for (const auto& item : d.m_items)
            if (item->GetStatus() == DIS_ANALYSING)
                unprobed.push_back(item->GetUid());
        for (unsigned int uid : unprobed)
            d.RemoveLocked(uid);
        // Needed even when no item was removed: the cleared queue may have held only DVD scans,
        // which have no items.
        d.UpdateStatusLocked();
    });
}

std::vector<DataItemPtr> TranscoderModel::GetNotReadyItems() const
{
    return m_impl->ItemsOf(*m_impl->View()->uids,
                           [](const DataItem& item) { return item.GetStatus() == DIS_ANALYSING; });
}

std::vector<unsigned int> TranscoderModel::GetNotReadyItemUids() const
{
    std::vector<unsigned int> out;
    for (const ItemStatePtr& state : m_impl->StatesOf(*m_impl->View()->uids))
        if (state->status == DIS_ANALYSING)
            out.push_back(state->uid);
    return out;
}

// Takes just m_lookupMutex, so it does not wait for a worker that holds the model's lock.
DataItemPtr TranscoderModel::GetItemByUid(unsigned int uid) const
{
    // An item not listed yet is not found (its add announces it), nor the joined item before
    // the model's thread made it.
    const std::lock_guard<std::mutex> lookup(m_impl->m_lookupMutex);
    const DataItemPtr& joined = m_impl->m_joined;
    if (joined && joined->GetUid() == uid)
        return joined;
    const auto it = m_impl->m_byUid.find(uid);
    return it != m_impl->m_byUid.end() ? it->second : nullptr;
}

ItemStatePtr TranscoderModel::GetItemState(unsigned int uid) const
{
    const std::lock_guard<std::mutex> lookup(m_impl->m_lookupMutex);
    const auto it = m_impl->m_states.find(uid);
    return it != m_impl->m_states.end() ? it->second : nullptr;
}

const void* TranscoderModel::OwnerOfItems() const
{
    return m_impl.get();
}

// The state is taken from the item before m_lookupMutex is locked, which keeps readers waiting for
// no more than the map update.
void TranscoderModel::Impl::PublishStateLocked(unsigned int uid)
{
    const DataItemPtr item = FindLocked(uid);
    ItemStatePtr state = item ? item->State() : nullptr;
    const std::lock_guard<std::mutex> lookup(m_lookupMutex);
    if (state)
        m_states[uid] = std::move(state);
    else
        m_states.erase(uid);
}

void TranscoderModel::Impl::AnnounceChangedLocked(unsigned int uid)
{
    PublishStateLocked(uid);
    PostToHandlers([uid](ITranscoderModelEvent* h) { h->OnItemChanged(uid); });
}

DataItemPtr TranscoderModel::GetItemByIndex(size_t position) const
{
    const auto view = m_impl->View();
    if (position >= view->uids->size())
        return nullptr;
    // The view and the index are read at different moments. An item removed in between is still in
    // the view but no longer in the index, and gives null.
    const std::lock_guard<std::mutex> lookup(m_impl->m_lookupMutex);
    const auto it = m_impl->m_byUid.find((*view->uids)[position]);
    return it != m_impl->m_byUid.end() ? it->second : nullptr;
}

ItemStatePtr TranscoderModel::GetItemStateByIndex(size_t position) const
{
    const auto view = m_impl->View();
    return position < view->uids->size() ? GetItemState((*view->uids)[position]) : nullptr;
}

unsigned int TranscoderModel::GetFirstItemUid() const
{
    const auto view = m_impl->View();
    return view->uids->empty() ? 0 : view->uids->front();
}

size_t TranscoderModel::GetItemCount() const
{
    return m_impl->View()->uids->size();
}

size_t TranscoderModel::GetReadyItemCount() const
{
    // Asked by the program while it adds files: no lock, no waiting for changes handed over.
    return m_impl->m_analysedCount.load();
}

std::vector<unsigned int> TranscoderModel::GetItemUids() const
{
    return *m_impl->View()->uids;
}

std::vector<DataItemPtr> TranscoderModel::GetSelectedItems(bool forConversion) const
{
    const auto view = m_impl->View();
    // Both conditions matter while join mode is changing, because m_join flips at once and the
    // view follows later. Until the joined item is made, or once join mode is switched off, the
    // separate items are returned.
    if (forConversion && view->joined && m_impl->m_join.load()) {
        // A join needs at least two parts; with fewer, nothing is offered for conversion, not even
        // the single item.
        if (view->joined->GetJoinParts().size() < 2)
            return {};
        return {view->joined};
    }
    return m_impl->ItemsOf(*view->uids, &ProbedWell);
}

std::vector<ItemStatePtr> TranscoderModel::GetSelectedItemStates(bool forConversion) const
{
    const auto view = m_impl->View();
    if (forConversion && view->joined && m_impl->m_join.load()) {
        const ItemStatePtr joined = GetItemState(view->joined->GetUid());
        if (!joined || joined->joinParts < 2)
            return {};
        return {joined};
    }
    std::vector<ItemStatePtr> out = m_impl->StatesOf(*view->uids);
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const ItemStatePtr& state) { return !IsProbedWell(state->status); }),
              out.end());
    return out;
}

// Chooses in this order: the uids asked for, else the joined item in join mode, else every item
// probed well. Uids asked for are not checked for a good probe, and unknown ones are skipped.
std::vector<DataItemPtr> TranscoderModel::Impl::ConversionCopiesLocked(const ConversionRequest& request) const
{
    std::vector<DataItemPtr> out;
    const auto take = [&](const DataItemPtr& item) {
        // With autoConvertOnly set, an item must have its flag on and be exactly DIS_READY; this
        // applies to all three ways of choosing.
        if (!request.autoConvertOnly || (item->IsAutoConvert() && item->GetStatus() == DIS_READY))
            out.push_back(item->Clone(true));
    };
    if (!request.uids.empty()) {
        out.reserve(request.uids.size());
        for (unsigned int uid : request.uids)
            if (const DataItemPtr item = FindLocked(uid))
                take(item);
    } else if (m_join.load() && m_joined) {
        if (m_joined->GetJoinParts().size() >= 2)
            take(m_joined);
    } else {
        out.reserve(m_wellCount);
        for (const DataItemPtr& item : m_items)
            if (ProbedWell(*item))
                take(item);
    }
    return out;
}

// Blocks until the model's thread has made the copies, so it must not be called from that thread,
// which would wait for itself.
std::vector<DataItemPtr> TranscoderModel::CopySelectedItemsForConversion() const
{
    Impl& d = *m_impl;
    // Held by a shared pointer because a std::function must be copyable and a promise is not.
    auto copies = std::make_shared<std::promise<std::vector<DataItemPtr>>>();
    std::future<std::vector<DataItemPtr>> made = copies->get_future();
    d.HandOver({}, [&d, copies] { copies->set_value(d.ConversionCopiesLocked(ConversionRequest())); });
    try {
        return made.get();
    } catch (const std::future_error&) {
        return {}; // dropped: the model is going away
    }
}

namespace {

// Lists each output folder once, in the order first met. "/out/a.mp4" and "/out/b.mp4" give one
// "/out"; a name without a slash, or one directly under the root, gives none.
std::vector<std::string> OutputFoldersOf(const std::vector<DataItemPtr>& items)
{
    std::vector<std::string> folders;
    std::unordered_set<std::string> seen;
    for (const DataItemPtr& item : items) {
        const std::string destination = item->GetDestinationPath();
        const size_t slash = destination.rfind('/');
        if (slash == std::string::npos || slash == 0)
            continue;
        std::string folder = destination.substr(0, slash);
        if (seen.insert(folder).second)
            folders.push_back(std::move(folder));
    }
    return folders;
}

// The answer to a conversion start's request, given once: with the copies, or without them by
// whoever drops the last hold of it unanswered (the request or its answer was dropped unrun).
class ConversionAnswer
{
public:
    using Then = std::function<void(TranscoderModel::ConversionCopies)>;
    explicit ConversionAnswer(Then then)
        : m_then(std::move(then))
    {
    }
    // Runs on whichever thread lets go last. Exceptions are caught here because one leaving a
    // destructor would end the program.
    ~ConversionAnswer()
    {
        if (!m_then)
            return;
        LOG(ERROR) << "A conversion start's request to the list was dropped unanswered";
        try {
            m_then(TranscoderModel::ConversionCopies());
        } catch (...) {
            LOG(ERROR) << "The answer to a dropped conversion start's request threw";
        }
    }
    ConversionAnswer(const ConversionAnswer&) = delete;
    ConversionAnswer& operator=(const ConversionAnswer&) = delete;

    void Give(TranscoderModel::ConversionCopies copies)
    {
        // The callback is taken out before it is called, so a second Give, or the destructor after
        // a callback that threw, finds nothing left to call.
        Then then = std::exchange(m_then, nullptr);
        if (then)
            then(std::move(copies));
    }

private:
    Then m_then;
};

} // namespace

// Does not block: `then` gets its answer through the event queue. If the copying fails it still
// gets an answer, with empty copies and without `made` being set here.
void TranscoderModel::CopyForConversion(ConversionRequest request, std::function<void(ConversionCopies)> then)
{
    if (!then)
        return;
    Impl& d = *m_impl;
    // Held by the request and then by the event that delivers it. Dropping either one unrun
    // destroys the last hold, and the destructor answers instead.
    auto answer = std::make_shared<ConversionAnswer>(std::move(then));
    try {
        d.HandOver({}, [&d, request = std::move(request), answer] {
            ConversionCopies copies;
            try {
                // Names are chosen before the copies are made, so the copies and their folders
                // carry the new destinations.
                if (request.nameOutputs)
                    d.NameOutputsLocked();
                copies.items = d.ConversionCopiesLocked(request);
                copies.folders = OutputFoldersOf(copies.items);
                copies.made = true;
            } catch (const std::exception& e) {
                LOG(ERROR) << "The items of a conversion could not be copied: " << e.what();
                // Resets what was filled in before the failure, so that no partial list is
                // delivered.
                copies = ConversionCopies();
            } catch (...) {
                LOG(ERROR) << "The items of a conversion could not be copied";
                copies = ConversionCopies();
            }
            // After the announcements of the new names.
            d.Post({{}, [answer, copies = std::move(copies)] { answer->Give(copies); }});
        });
    } catch (const std::exception& e) {
        // Nothing more to do here: the answer's destructor still calls `then` once the last hold
        // is gone.
        LOG(ERROR) << "A conversion start's request could not be handed over: " << e.what();
    }
}

// Reads the published state, so an unknown uid gives false and a flag just set shows once the
// change is made and published.
bool TranscoderModel::GetAutoConvertFlag(unsigned int uid) const
{
    const ItemStatePtr state = GetItemState(uid);
    return state && state->autoConvert;
}

void TranscoderModel::SetAutoConvertFlag(unsigned int uid, bool autoConvert)
{
    UpdateItem(uid, [autoConvert](DataItem& item) { item.SetAutoConvert(autoConvert); }, {});
}

} // namespace Velmora
