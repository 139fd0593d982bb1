/*
 * Turns a map from preset id to acceleration feature into badge roles on the rows of preset lists.
 * A changed report replaces the stored map, then rewrites the rows of the registered lists, and
 * signals last, so that a listener finds both in their new state. Rows created in between have to
 * be passed to UpdateAdditionalIconRoleForItem() one by one.
 */
#include "Applications/Reelsmith/Presets/AccelerationCapabilitiesHandler.h"

#include "Applications/Reelsmith/Presets/PresetItemRoles.h"

#include <QListWidget>
#include <QListWidgetItem>

namespace Velmora {

namespace {

int BadgeRoleFor(TranscodingFeatures feature)
{
    // 1 stream copy, 2 Intel, 3 Intel (second kind: no badge), 4 NVIDIA, 5 AMD.
    switch (static_cast<int>(feature)) {
    case 1:
        return SwiftpassIconRole;
    case 2:
        return IntelIconRole;
    case 4:
        return NvidiaIconRole;
    case 5:
        return AmdIconRole;
    default:
        return NoAccelerationIconRole;
    }
}

} // namespace

AccelerationCapabilitiesHandler::AccelerationCapabilitiesHandler(QObject* parent)
    : QObject(parent)
    , m_adapter(this)
{
}

AccelerationCapabilitiesHandler::~AccelerationCapabilitiesHandler() = default;

void AccelerationCapabilitiesHandler::SetPresetsCapabilities(
    std::map<std::string, TranscodingFeatures> capabilities)
{
    if (capabilities == m_capabilities)
        return;
    m_capabilities = std::move(capabilities);
    // The loop walks a copy, because writing item data makes a list emit change signals and a slot
    // could call SetUpdateList() meanwhile.
    const QList<QPointer<QListWidget>> lists = m_updateList;
    for (const QPointer<QListWidget>& list : lists) {
        if (!list)
            continue;
        for (int row = 0; row < list->count(); ++row)
            UpdateAdditionalIconRoleForItem(list->item(row));
    }
    emit UpdateCurrentPresetAcceleration();
}

void AccelerationCapabilitiesHandler::SetItemCapabilities(unsigned int, TranscodingFeatures, bool) {}

void AccelerationCapabilitiesHandler::SetUpdateList(QList<QListWidget*> lists)
{
    m_updateList.clear();
    for (QListWidget* list : lists)
        m_updateList.append(list);
}

void AccelerationCapabilitiesHandler::UpdateAdditionalIconRoleForItem(QListWidgetItem* item) const
{
    if (!item)
        return;
    const QVariant id = item->data(PresetIdRole);
    if (!id.isValid())
        return;
    // A preset missing from the map gets this value too, which clears a badge left by an earlier
    // map.
    int role = NoAccelerationIconRole;
    const auto it = m_capabilities.find(id.toString().toUtf8().toStdString());
    if (it != m_capabilities.end())
        role = BadgeRoleFor(it->second);
    // Equal values are not written again, which spares the list a change signal and a repaint.
    const QVariant current = item->data(AccelerationIconRole);
    if (!current.isValid() || current.toInt() != role)
        item->setData(AccelerationIconRole, role);
}

} // namespace Velmora
