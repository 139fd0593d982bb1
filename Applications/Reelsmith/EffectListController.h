#pragma once
// The drop-down list of the effects applied to one item, grouped by display name; the user can
// remove a group. The owner sets the item before each showing.

#include "TranscodeBase/DataItem.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <memory>
#include <set>
#include <string>

class QWidget;

using GUIEffectId = std::string;
Q_DECLARE_METATYPE(std::set<GUIEffectId>)

namespace Velmora {

class EffectListController : public QObject
{
    Q_OBJECT

public:
    EffectListController();
    ~EffectListController() override;

    void SetCurrentItem(std::shared_ptr<DataItem> item);
    const std::shared_ptr<DataItem>& GetCurrentItem() const { return m_item; }

    // Shows the current item's effects under `requester`; nothing without an item.
    void ShowEffectsList(QWidget* requester);
    // The menu last shown (tests); null before the first showing.
    QMenu* GetMenu() const { return m_menu; }

signals:
    void RemoveEffects(uint32_t itemUid, std::set<GUIEffectId> effectIds);
    void NeedToTrackRemoveEffect(std::string effectName);

private:
    std::shared_ptr<DataItem> m_item;
    QPointer<QMenu> m_menu;
};

} // namespace Velmora
