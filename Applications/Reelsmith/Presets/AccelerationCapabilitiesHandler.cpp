#include "Applications/Reelsmith/Presets/AccelerationCapabilitiesHandler.h"

#include "Applications/Reelsmith/Presets/PresetItemRoles.h"

#include <QListWidgetItem>

namespace Velmora {

AccelerationCapabilitiesHandler::AccelerationCapabilitiesHandler(QObject* parent)
    : QObject(parent)
{
}

AccelerationCapabilitiesHandler::~AccelerationCapabilitiesHandler() = default;

void AccelerationCapabilitiesHandler::SetPresetsCapabilities(
    std::map<std::string, TranscodingFeatures> capabilities)
{
    m_capabilities = std::move(capabilities);
}

void AccelerationCapabilitiesHandler::UpdateAdditionalIconRoleForItem(QListWidgetItem* item) const
{
    if (!item)
        return;
    const QVariant id = item->data(PresetIdRole);
    if (!id.isValid())
        return;
    int role = NoAccelerationIconRole;
    const auto it = m_capabilities.find(id.toString().toStdString());
    if (it != m_capabilities.end()) {
        // 1 stream copy, 2 Intel, 3 Intel (second kind: no badge), 4 NVIDIA, 5 AMD.
        switch (static_cast<int>(it->second)) {
        case 1: role = SwiftpassIconRole; break;
        case 2: role = IntelIconRole; break;
        case 4: role = NvidiaIconRole; break;
        case 5: role = AmdIconRole; break;
        default: role = NoAccelerationIconRole; break;
        }
    }
    const QVariant current = item->data(AccelerationIconRole);
    if (!current.isValid() || current.toInt() != role)
        item->setData(AccelerationIconRole, role);
}

} // namespace Velmora
