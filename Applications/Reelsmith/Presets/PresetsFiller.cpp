/*
 * Fills list widgets with rows built from a preset storage: rows that stand for a whole group,
 * rows for single presets, and rows with a widget of their own for searching. Each fill clears the
 * list first, lets PresetItemCreator build the items and hands them to the list, which then owns
 * them. The featured fill reloads the history from the settings before reading it and tops the
 * result up with default presets.
 */
#include "Applications/Reelsmith/Presets/PresetsFiller.h"

#include "Applications/Reelsmith/Presets/InGroupItem.h"
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "SetupFacets/Enums.h"
#include "TranscodeBase/Settings.h"

#include <QListWidget>

#include <glog/logging.h>

#include <algorithm>

namespace Velmora {

PresetsFiller::PresetsFiller(boost::intrusive_ptr<ClientAPI::PresetStorage> storage)
    : m_storage(std::move(storage))
    , m_creator(std::make_unique<PresetItemCreator>())
    , m_history(std::make_unique<PresetsHistoryManager>())
{
}

PresetsFiller::~PresetsFiller() = default;

// A null filter accepts every tag. A group type the switch does not name yields no tags, so the
// list and `groups` both end up empty.
void PresetsFiller::FillPresets(QListWidget* list, PresetsGroupMap& groups, PresetGroupType group,
                                std::function<bool(std::string)> filter)
{
    list->clear();
    std::vector<std::string> tags;
    if (group == TypeUsers) {
        tags = m_storage->GetGroupTags(ClientAPI::PresetStorage::PresetGroupCustom);
    } else {
        groups.clear();
        switch (group) {
        case TypeDevices:
            tags = m_storage->GetGroupTags(ClientAPI::PresetStorage::PresetGroupDevice);
            break;
        // Video and Audio read the same format tags, so only the caller's filter can tell the two
        // tabs apart.
        case TypeVideo:
        case TypeAudio:
            tags = m_storage->GetGroupTags(ClientAPI::PresetStorage::PresetGroupFormat);
            break;
        case TypeImages:
            tags = m_storage->GetGroupTags(ClientAPI::PresetStorage::PresetGroupImages);
            break;
        default:
            break;
        }
    }
    const bool groupRows = group >= TypeDevices && group <= TypeImages;
    for (const std::string& tag : tags) {
        if (filter && !filter(tag))
            continue;
        // Held by a smart pointer until addItem takes it over, so an exception from the storage
        // calls in between does not leak the row.
        std::unique_ptr<QListWidgetItem> groupItem;
        if (groupRows)
            groupItem.reset(m_creator->CreatePresetGroupItem(tag, m_storage->LocalizedName(tag)));
        std::vector<std::string> ids;
        for (const Conf::PresetPtr& preset : m_storage->GetPresetsByTag(tag)) {
            if (group == TypeUsers) {
                list->addItem(m_creator->CreatePresetItem(preset, m_storage->LocalizedName(preset), group));
            }
            ids.push_back(preset->GetId());
        }
        // A tag without presets still gets its row, with an empty id list.
        if (groupRows) {
            groups[tag] = std::move(ids);
            list->addItem(groupItem.release());
        }
    }
}

void PresetsFiller::FillFeaturedList(QListWidget* list, Conf::PresetList presets)
{
    list->clear();
    m_history->LoadLastUsed();
    // History runs from oldest to newest and each hit goes to the front, which reverses it:
    // history a, b with caller presets p gives b, a, p. Ids the storage does not find are skipped.
    for (const std::string& id : m_history->GetHistory()) {
        if (auto preset = m_storage->GetPreset(id))
            presets.insert(presets.begin(), preset);
        else
            LOG(WARNING) << "Can not load one of last used presets by id: " << id;
    }
    AppendDefaultPresets(m_storage, presets);
    for (const Conf::PresetPtr& preset : presets)
        list->addItem(m_creator->CreatePresetItem(preset, m_storage->LocalizedName(preset), TypeFeatured));
}

void PresetsFiller::AppendDefaultPresets(const boost::intrusive_ptr<ClientAPI::PresetStorage>& storage,
                                         Conf::PresetList& presets)
{
    const int length = Presets::GetSettings()->ReadInt(Settings::featuredPresetsHistoryLength,
                                                       Settings::featuredPresetsHistoryLengthDefault);
    // A negative length has to be turned away before the cast, which would make it a huge count. A
    // list that is already long enough is left as it is, not cut.
    if (length < 0 || presets.size() >= std::size_t(length))
        return;
    Conf::PresetList defaults = storage->GetPresetsByTag(Conf::IPreset::KEY_DEFAULT_PRESET);
    // Defaults already in the list are dropped first so that they do not use up free places. With
    // length 5 and three presets, up to two new defaults follow.
    defaults.erase(std::remove_if(defaults.begin(), defaults.end(),
                                  [&presets](const Conf::PresetPtr& d) {
                                      return std::any_of(presets.begin(), presets.end(),
                                                         [&d](const Conf::PresetPtr& p) {
                                                             return p->GetId() == d->GetId();
                                                         });
                                  }),
                   defaults.end());
    const std::size_t missing = std::size_t(length) - presets.size();
    for (std::size_t i = 0; i < defaults.size() && i < missing; ++i)
        presets.push_back(defaults[i]);
}

void PresetsFiller::FillSearchList(QListWidget* list, Conf::PresetList presets)
{
    list->clear();
    for (const Conf::PresetPtr& preset : presets) {
        auto* row = new InGroupItem(nullptr);
        QListWidgetItem* item =
            m_creator->CreatePresetItem(preset, m_storage->LocalizedName(preset), TypeOther);
        // The row widget shows the preset instead; text and icon left in the item would be painted
        // beneath it.
        item->setData(Qt::DisplayRole, QString());
        item->setData(Qt::DecorationRole, QIcon());
        row->SetGroupItem(item);
        row->SetPresetIcon(m_creator->PresetIcon(preset, std::string()));
        // setItemWidget works only on an item that is already in the list, and it makes the list
        // the owner of the row widget.
        list->addItem(item);
        item->setData(Qt::SizeHintRole, row->sizeHint());
        list->setItemWidget(item, row);
    }
}

} // namespace Velmora
