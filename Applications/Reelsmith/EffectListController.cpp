/*
 * Builds a menu from the tagged entries in an item's video and audio chains. Choosing a line only
 * emits signals; the chains are not changed here. SetCurrentItem has to come before
 * ShowEffectsList.
 */
#include "EffectListController.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <map>

namespace Velmora {

EffectListController::EffectListController()
{
    // Queued connections can carry these signal arguments only once their types are registered.
    qRegisterMetaType<std::set<GUIEffectId>>("std::set<GUIEffectId>");
    qRegisterMetaType<std::string>("std::string");
}

EffectListController::~EffectListController()
{
    delete m_menu;
}

void EffectListController::SetCurrentItem(std::shared_ptr<DataItem> item)
{
    m_item = std::move(item);
}

void EffectListController::ShowEffectsList(QWidget* requester)
{
    if (!m_item)
        return;
    delete m_menu;
    m_menu = new QMenu();
    m_menu->setObjectName("effectsListMenu");
    m_menu->setAttribute(Qt::WA_DeleteOnClose, false);

    // Group the applied effects by their name (the GUI effect id, else the class id).
    std::map<std::string, std::set<GUIEffectId>> groups;
    auto collect = [&groups](const EffectChain& chain) {
        for (const auto& entry : chain)
            if (!entry.tags.empty()) {
                const std::string name = entry.effectId.empty() ? entry.classId : entry.effectId;
                // An effect with id "A" in both chains gives one key "A" holding {"A"}, hence one
                // menu line.
                groups[name].insert(entry.effectId.empty() ? entry.classId : entry.effectId);
            }
    };
    collect(m_item->GetVideoChain(true));
    collect(m_item->GetAudioChain(true));

    const uint32_t uid = m_item->GetUid();
    for (const auto& [name, ids] : groups) {
        QAction* action = m_menu->addAction(QString::fromStdString(name));
        // The uid is copied, so a later SetCurrentItem does not redirect an open menu to another
        // item.
        connect(action, &QAction::triggered, this, [this, uid, name = name, ids = ids] {
            emit RemoveEffects(uid, ids);
            emit NeedToTrackRemoveEffect(name);
        });
    }
    if (requester)
        m_menu->popup(requester->mapToGlobal(QPoint(0, requester->height())));
}

} // namespace Velmora
