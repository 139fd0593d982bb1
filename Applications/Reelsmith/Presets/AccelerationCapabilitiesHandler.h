#pragma once

#include "Applications/Reelsmith/Presets/PresetItemRoles.h"

#include <QObject>

#include <map>
#include <string>

class QListWidgetItem;

namespace Velmora {

// Knows which acceleration a conversion with each preset would use, and marks preset items
// with the matching badge (role AccelerationIconRole). GUI thread only.
class AccelerationCapabilitiesHandler : public QObject
{
    Q_OBJECT

public:
    explicit AccelerationCapabilitiesHandler(QObject* parent = nullptr);
    ~AccelerationCapabilitiesHandler() override;

    void SetPresetsCapabilities(std::map<std::string, TranscodingFeatures> capabilities);
    const std::map<std::string, TranscodingFeatures>& GetPresetsCapabilities() const
    {
        return m_capabilities;
    }

    void UpdateAdditionalIconRoleForItem(QListWidgetItem* item) const;

private:
    std::map<std::string, TranscodingFeatures> m_capabilities;
};

} // namespace Velmora
