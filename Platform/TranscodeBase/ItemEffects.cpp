/*
 * Looks up, replaces and removes an item's effects by passing callbacks to its edit methods, with
 * Edit choosing the video or audio one. The callbacks capture locals by reference and hand results
 * out through them, so they must run before the edit method returns. Comparing and applying
 * settings between two items works on whole chains and the subtitles manager instead.
 */
#include "TranscodeBase/ItemEffects.h"

#include <algorithm>

namespace Velmora::ItemEffects {

namespace {

void Edit(DataItem& item, Stream stream, const std::function<void(Proc::EffectSettingsChain&)>& edit)
{
    if (stream == Stream::Video)
        item.EditVideoSettings(edit);
    else
        item.EditAudioSettings(edit);
}

} // namespace

std::shared_ptr<Proc::Settings> Find(DataItem& item, const std::string& classId, const std::string& tag)
{
    std::shared_ptr<Proc::Settings> found;
    for (Stream stream : {Stream::Video, Stream::Audio}) {
        Edit(item, stream, [&](Proc::EffectSettingsChain& chain) { found = chain.Find(classId, tag); });
        if (found)
            break;
    }
    return found;
}

bool Contains(DataItem& item, const std::vector<std::string>& classIds, const std::string& tag)
{
    // Each id costs up to two edits, one per stream, and the search stops at the first hit; an
    // empty list gives false.
    return std::any_of(classIds.begin(), classIds.end(),
                       [&](const std::string& id) { return Find(item, id, tag) != nullptr; });
}

void Set(DataItem& item, Stream stream, std::shared_ptr<Proc::Settings> settings, const std::string& tag)
{
    // Null settings leave the chain as it was and do not remove an existing entry. The pointer is
    // moved out, so the callback is good for one run only.
    if (settings)
        Edit(item, stream, [&](Proc::EffectSettingsChain& chain) { chain.Set(std::move(settings), tag); });
}

void Remove(DataItem& item, const std::vector<std::string>& classIds, const std::string& tag)
{
    for (Stream stream : {Stream::Video, Stream::Audio})
        Edit(item, stream, [&](Proc::EffectSettingsChain& chain) {
            for (const std::string& id : classIds)
                chain.Remove(id, tag);
        });
}

std::vector<std::string> ClassIds(DataItem& item, Stream stream)
{
    std::vector<std::string> ids;
    Edit(item, stream, [&](Proc::EffectSettingsChain& chain) {
        // Entries without settings are skipped, so positions here may not match those in the
        // chain, and a class stored under two tags is listed twice.
        for (const auto& entry : chain.Entries())
            if (entry.settings)
                ids.push_back(entry.settings->GetClassId());
    });
    return ids;
}

std::shared_ptr<Proc::SettingsFilterCutController> GetCut(DataItem& item)
{
    std::shared_ptr<Proc::SettingsFilterCutController> cut;
    item.EditVideoSettings(
        [&](Proc::EffectSettingsChain& chain) { cut = chain.Get<Proc::SettingsFilterCutController>(); });
    return cut;
}

Proc::SettingsFilterCutController GetCutOrDefault(DataItem& item)
{
    const auto cut = GetCut(item);
    return cut ? *cut : Proc::SettingsFilterCutController();
}

void SetCut(DataItem& item, const Proc::SettingsFilterCutController& cut)
{
    Set(item, Stream::Video, std::make_shared<Proc::SettingsFilterCutController>(cut), {});
}

void RemoveCut(DataItem& item)
{
    item.EditVideoSettings(
        [](Proc::EffectSettingsChain& chain) { chain.Remove(Proc::SettingsFilterCutController::CLASS_ID); });
}

int64_t OutputDuration(DataItem& item)
{
    const int64_t duration = item.GetDestinationDuration(true);
    const auto cut = GetCut(item);
    // A missing or disabled cut, or a duration of zero or less, passes the item's own duration
    // through unchanged.
    if (!cut || !cut->IsEnabled() || duration <= 0)
        return duration;
    return std::max<int64_t>(0, cut->CutToDuration(duration));
}

bool SameEffects(const DataItem& item, const DataItem& copy)
{
    // An effect removed from `copy` makes the chains differ just as an added one does.
    return item.GetVideoSettingsChain() == copy.GetVideoSettingsChain()
        && item.GetAudioSettingsChain() == copy.GetAudioSettingsChain()
        && *item.GetSubtitlesManager() == *copy.GetSubtitlesManager();
}

void ApplySettingsFromItem(DataItem& item, const DataItem& copy)
{
    if (&item == &copy)
        return;
    item.SetVideoSettingsChain(copy.GetVideoSettingsChain());
    item.SetAudioSettingsChain(copy.GetAudioSettingsChain());
    *item.GetSubtitlesManager() = *copy.GetSubtitlesManager();
    // Runs last, once both chains and the subtitle choice have been taken over, so that it works
    // from the new state.
    item.UpdateSubtitlesSettings();
}

} // namespace Velmora::ItemEffects
