#pragma once

#include <deque>
#include <string>

namespace Velmora {

// The recently used presets (oldest first) and the preset current at the last exit, kept in
// the application settings. GUI thread only.
class PresetsHistoryManager
{
public:
    PresetsHistoryManager() = default;

    void LoadLastUsed();
    void SaveLastUsed();
    void AddPresetToLastUsedHistory(std::string presetId);
    void DeleteFromLastUsed(const std::string& presetId);
    std::string GetLastUsedPreset() const;
    void SaveLastUsedPreset(const std::string& presetId);

    const std::deque<std::string>& GetHistory() const { return m_history; }

private:
    std::deque<std::string> m_history;
};

} // namespace Velmora
