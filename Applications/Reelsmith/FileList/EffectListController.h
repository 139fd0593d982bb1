#pragma once
// The applied effects of one item, grouped under display names ("Trim", "Transform video",
// "Watermark", ...), shown in a pop-up at the row's effects button; Remove takes a whole group
// off the item (RemoveEffects carries the group's editor ids). The owner sets the item before
// each showing.

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"

#include "TranscodeBase/DataItem.h"

#include <QObject>

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

class QWidget;

Q_DECLARE_METATYPE(std::set<Velmora::GUIEffectId>)

namespace Velmora {

class EffectListWidget;

class EffectListController : public QObject
{
    Q_OBJECT

public:
    EffectListController();
    ~EffectListController() override;

    void SetCurrentItem(std::shared_ptr<DataItem> item);
    const std::shared_ptr<DataItem>& GetCurrentItem() const { return m_item; }

    // Groups the current item's effects and pops the list up at `widget` (a drop-down button;
    // any other widget only fills the list). Nothing without an item.
    void ShowEffectsList(QWidget* widget);
    void RemoveEffectGroup(const QString& effectGroup);

    EffectListWidget* GetPopup() const { return m_popup.get(); }
    // The groups of the last showing: untranslated name to editor ids.
    const std::unordered_map<std::string, std::set<GUIEffectId>>& GetGroups() const { return m_groups; }

signals:
    void RemoveEffects(uint32_t itemUid, std::set<GUIEffectId> effectIds);
    void NeedToTrackRemoveEffect(std::string effectName);

private:
    std::unique_ptr<EffectListWidget> m_popup;
    std::shared_ptr<DataItem> m_item;
    std::unordered_map<std::string, std::set<GUIEffectId>> m_groups;
};

} // namespace Velmora
