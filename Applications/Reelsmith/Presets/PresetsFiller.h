#pragma once

#include "Applications/Reelsmith/Presets/PresetItemCreator.h"
#include "Applications/Reelsmith/Presets/PresetsHistoryManager.h"
#include "ConsumerFacade/PresetStorage.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QListWidget;

namespace Velmora {

using PresetsGroupMap = std::map<std::string, std::vector<std::string>>;

// Turns the preset catalogue into the rows of the preset panel's lists. GUI thread only.
class PresetsFiller
{
public:
    explicit PresetsFiller(boost::intrusive_ptr<ClientAPI::PresetStorage> storage);
    ~PresetsFiller();

    // Group rows (Devices, Video, Audio, Images; `groups` gets tag -> preset ids) or preset
    // rows (Users; `groups` untouched) of the tags `filter` accepts.
    void FillPresets(
        QListWidget* list, PresetsGroupMap& groups, PresetGroupType group,
        std::function<bool(std::string)> filter = [](std::string) { return true; });
    // The Popular list: history (newest first), `presets`, then default presets.
    void FillFeaturedList(QListWidget* list, Conf::PresetList presets);
    static void AppendDefaultPresets(const boost::intrusive_ptr<ClientAPI::PresetStorage>& storage,
                                     Conf::PresetList& presets);
    // One row widget per preset, all shown; the panel hides what a search does not match.
    void FillSearchList(QListWidget* list, Conf::PresetList presets);

    PresetsHistoryManager* GetHistoryManager() { return m_history.get(); }

private:
    boost::intrusive_ptr<ClientAPI::PresetStorage> m_storage;
    std::unique_ptr<PresetItemCreator> m_creator;
    std::unique_ptr<PresetsHistoryManager> m_history;
};

} // namespace Velmora
