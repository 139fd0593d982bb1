/*
 * Keeps running counts over the analysed items, so that whether they can be joined, and whether
 * their formats all match, is decided by comparing numbers instead of walking the list.
 * CountLocked adds an item or takes it out again, remembering per uid what it added.
 * RefreshJoinedLocked builds the joined item from copies of the counted items. Switching the mode
 * sets the flag and the uid at once, while a handed-over task makes or drops the item itself.
 */
#include "TranscodeBase/TranscoderModelImpl.h"

namespace Velmora {

namespace fs = std::filesystem;

// The container and the formats of the main streams: items with equal signatures can be
// joined by stream copy.
static std::string FormatSignature(const MediaDescription& m)
{
    std::string sig = m.formatName;
    for (const auto& s : m.streams) {
        if (s.kind == ModelStreamInfo::Subtitle || s.kind == ModelStreamInfo::Other)
            continue;
        // Streams are appended in the order they are listed, so the same streams in another order
        // give a different signature.
        sig += "|" + std::to_string(int(s.kind)) + ":" + s.codecId + ":" + std::to_string(s.width) + "x"
            + std::to_string(s.height) + ":" + std::to_string(s.sampleRate) + ":"
            + std::to_string(s.channels);
    }
    return sig;
}

// The item's status picks the counters touched, so a status change needs a call with -1 before it
// and one with +1 after it.
void TranscoderModel::Impl::CountLocked(const DataItem& item, int sign)
{
    const DataItemStatus status = item.GetStatus();
    if (status == DIS_ANALYSING)
        return;
    // size_t(-1) wraps to the largest value, so adding it subtracts one: 5 + size_t(-1) is 4.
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
        // Takes out what was added, not what the item says now: its description may have changed
        // since, and the counts would drift.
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
        // Counted before the facts are moved away on the next line, which would empty the
        // signature.
        ++m_signatures[facts.signature];
        m_joinFacts[item.GetUid()] = std::move(facts);
    } else if (const auto it = m_signatures.find(facts.signature);
               it != m_signatures.end() && --it->second == 0) {
        // Entries at zero must go, because the map's size serves as the number of distinct
        // formats.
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
    // With two video items and one audio-only item the counts are 2 and 1, neither equals 3, so
    // only an audio-only preset lets them join.
    return m_general.IsAudioOnlyPreset() || m_videoCount == n || m_audioOnlyCount == n;
}

bool TranscoderModel::Impl::AllFormatsEqualLocked() const
{
    // Items not probed well add no signature, so without the count check one good item among three
    // would pass as equal. A single good item does pass.
    return !m_items.empty() && m_wellCount == m_items.size() && m_signatures.size() == 1;
}

// A null list drops all the copies and makes them anew; otherwise just the listed uids are copied
// again.
void TranscoderModel::Impl::RefreshJoinedLocked(const std::vector<unsigned int>* changed)
{
    if (!m_join || !m_joined)
        return;
    if (!changed)
        m_parts.clear();
    else
        for (unsigned int uid : *changed)
            m_parts.erase(uid);
    // Copies of the items probed well (those with join facts), in list order; those of
    // unchanged items are kept.
    std::vector<DataItemPtr> parts;
    parts.reserve(m_wellCount);
    int64_t duration = 0;
    uint64_t size = 0;
    for (const auto& item : m_items) {
        const unsigned int uid = item->GetUid();
        if (!m_joinFacts.count(uid))
            continue;
        // A missing uid gets an empty entry here, and its null copy is the sign to fill it.
        JoinPart& part = m_parts[uid];
        if (!part.copy) {
            part.copy = item->Clone(false);
            part.duration = part.copy->GetDestinationDuration(true);
            part.size = part.copy->GetSize();
        }
        parts.push_back(part.copy);
        duration += part.duration;
        size += part.size;
    }
    const size_t count = parts.size();
    // Taken before the parts are moved into the joined item.
    const DataItemPtr first = count ? parts.front() : nullptr;
    m_joined->SetJoinParts(std::move(parts));
    m_joined->SetTrimmedPreset(m_general);
    if (first) {
        // The first part supplies the formats, the sums the rest: parts of 60 s and 30 s give 90
        // s.
        MediaDescription media = first->GetMediaDescription();
        media.durationUs = duration;
        media.size = size;
        m_joined->SetMediaDescription(media);
    }
    // With fewer than two usable parts the item stays in analysis and is not ready.
    m_joined->SetStatus(count >= 2 ? DIS_READY : DIS_ANALYSING);
    if (!m_joined->IsOutputPathSet() && first) {
        // A first part going to /out/a.mp4 gives /out/a joined.mp4. A path already set is kept.
        const fs::path path(first->GetDestinationPath());
        const std::string name = path.stem().string() + " joined";
        RenameLocked(*m_joined, (path.parent_path() / (name + path.extension().string())).string(), false);
    }
    const unsigned int uid = m_joined->GetUid();
    AnnounceChangedLocked(uid);
}

bool TranscoderModel::IsJoinModeEnabled() const
{
    // Asked by the list for every row it draws: no lock.
    return m_impl->m_join.load();
}

void TranscoderModel::SetJoinModeEnabled(bool enable)
{
    Impl& d = *m_impl;
    // The flag and the joined item's uid answer at once (the list draws its rows by them); the
    // model's thread then makes the item and fills it.
    if (d.m_join.exchange(enable) == enable)
        return;
    // Drawn from the model's uid counter; 0 stands for no joined item.
    const unsigned int uid = enable ? d.m_nextUid++ : 0;
    {
        const std::lock_guard<std::mutex> lookup(d.m_lookupMutex);
        d.m_joinedUidAsked = uid;
    }
    d.HandOver({}, [&d, uid] {
        if (uid && !d.m_joined) {
            auto joined = std::make_shared<DataItem>(uid, std::string(), d.m_general);
            joined->SetTitle("Joined");
            joined->SetLosslessAllowed(d.m_lossless);
            d.AdoptLocked(*joined);
            {
                const std::lock_guard<std::mutex> lookup(d.m_lookupMutex);
                d.m_joined = std::move(joined);
            }
            // Has to follow the assignment above, as it returns at once while m_joined is null.
            d.RefreshJoinedLocked();
        } else if (!uid && d.m_joined) {
            d.ReleaseDestinationLocked(*d.m_joined);
            d.m_keys.erase(d.m_joined->GetUid());
            d.m_parts.clear();
            // Declared before the lock, so it is destroyed after the lock is released: if this was
            // the last reference, the item is not torn down under m_lookupMutex.
            DataItemPtr gone;
            const std::lock_guard<std::mutex> lookup(d.m_lookupMutex);
            d.m_states.erase(d.m_joined->GetUid());
            gone.swap(d.m_joined);
        }
        d.UpdateStatusLocked();
    });
}

bool TranscoderModel::IsJoinModePossible() const
{
    return m_impl->View()->joinPossible;
}

TranscoderModel::JoinState TranscoderModel::GetJoinState() const
{
    const auto view = m_impl->View();
    JoinState state;
    state.possible = view->joinPossible;
    // The effects counter is read through a pointer at the time of the call, so it can be newer
    // than the rest of the view.
    state.lossless = view->allFormatsEqual && view->itemsWithEffects->load() == 0;
    return state;
}

unsigned int TranscoderModel::GetJoinedItemUid() const
{
    // The uid may be returned before the handed-over task has made the item.
    const std::lock_guard<std::mutex> lookup(m_impl->m_lookupMutex);
    return m_impl->m_join ? m_impl->m_joinedUidAsked : 0;
}

int64_t TranscoderModel::GetJoinedDuration() const
{
    // Adds up the item states, not the copies in m_parts, so it needs no joined item; with no
    // states the sum is 0.
    int64_t sum = 0;
    for (const ItemStatePtr& state : GetSelectedItemStates(false))
        sum += state->outputDuration; // less the item's cut
    return sum;
}

bool TranscoderModel::AreAllInputFormatsEqual() const
{
    return m_impl->View()->allFormatsEqual;
}

} // namespace Velmora
