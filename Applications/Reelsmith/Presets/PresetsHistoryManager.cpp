/*
 * Keeps the recently used preset ids in memory and mirrors them to the settings as a serialized
 * array, beside a separate setting that holds one preset id. Loading replaces the list with a
 * tidied copy of the stored one, while adding or deleting an id changes the list and saves it at
 * once. Saving writes only what is in memory, so LoadLastUsed has to run before the first change,
 * or the ids stored earlier are overwritten.
 */
#include "Applications/Reelsmith/Presets/PresetsHistoryManager.h"

#include "Applications/Reelsmith/Presets/ProfilePanelsSettings.h"
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "BaseFacets/PropertySerializer.h"
#include "TranscodeBase/Settings.h"

#include <glog/logging.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace Velmora {

// An empty setting leaves the list in memory as it was. Text that fails to parse or is not an
// array leaves it empty, because the list is cleared before parsing.
void PresetsHistoryManager::LoadLastUsed()
{
    const auto settings = Presets::GetSettings();
    const std::string text = settings->ReadString(Gui::Settings::lastUsedPresetsHistory, std::string());
    if (text.empty())
        return;
    m_history.clear();
    try {
        Core::Property root{std::string()};
        Core::PropertySerializer::FromString(root, text, true);
        if (root.GetType() != PT_ARRAY) {
            LOG(WARNING) << "Can not parse last used presets history";
            return;
        }
        std::vector<std::string> stored;
        for (const Core::Property& child : root) {
            if (child.GetType() == PT_STRING)
                stored.push_back(child.GetString());
        }
        // Newest last: a stored list with repeats or past its length (written by other versions
        // or by hand) keeps the newest use of each preset, as many as the length allows (the
        // default length when the setting gives none).
        const int length = settings->ReadInt(Settings::featuredPresetsHistoryLength,
                                             Settings::featuredPresetsHistoryLengthDefault);
        const std::size_t keep =
            std::size_t(length > 0 ? length : Settings::featuredPresetsHistoryLengthDefault);
        // Walks from the newest end and pushes to the front, which keeps the oldest-first order:
        // stored a, b, a, c with room for 2 gives a, c.
        std::unordered_set<std::string> seen;
        for (auto it = stored.rbegin(); it != stored.rend() && m_history.size() < keep; ++it)
            if (seen.insert(*it).second)
                m_history.push_front(*it);
    } catch (const std::exception& e) {
        LOG(ERROR) << "Exception caught while reading last used presets history. Details: " << e.what();
    }
}

void PresetsHistoryManager::SaveLastUsed()
{
    Core::Property root{std::string(Gui::Settings::lastUsedPresetsHistory)};
    root.SetArrayType();
    for (const std::string& id : m_history)
        root.Add(Core::Property(std::string(), id));
    Presets::GetSettings()->Write(Gui::Settings::lastUsedPresetsHistory,
                                  Core::PropertySerializer::ToString(root, true));
}

// The id is taken by value because a reference into m_history would change under std::remove. A
// known id moves to the newest place: a, b, c plus a gives b, c, a.
void PresetsHistoryManager::AddPresetToLastUsedHistory(std::string presetId)
{
    m_history.erase(std::remove(m_history.begin(), m_history.end(), presetId), m_history.end());
    m_history.push_back(presetId);
    const int length = Presets::GetSettings()->ReadInt(Settings::featuredPresetsHistoryLength,
                                                       Settings::featuredPresetsHistoryLengthDefault);
    // With a length of zero or less nothing is kept, so the loop below drops the new id too.
    const std::size_t keep = length > 0 ? std::size_t(length) : 0;
    while (m_history.size() > keep)
        m_history.pop_front();
    SaveLastUsed();
}

void PresetsHistoryManager::DeleteFromLastUsed(const std::string& presetId)
{
    // One match is enough, since loading and adding both keep each id unique. An unknown id causes
    // no write to the settings.
    const auto it = std::find(m_history.begin(), m_history.end(), presetId);
    if (it == m_history.end())
        return;
    m_history.erase(it);
    SaveLastUsed();
}

std::string PresetsHistoryManager::GetLastUsedPreset() const
{
    return Presets::GetSettings()->ReadString(Gui::Settings::lastUsedPresetId, std::string());
}

void PresetsHistoryManager::SaveLastUsedPreset(const std::string& presetId)
{
    Presets::GetSettings()->Write(Gui::Settings::lastUsedPresetId, presetId);
}

} // namespace Velmora
