#pragma once

#include "Applications/Reelsmith/Common/TranscoderFeaturesAdapter.h"
#include "Applications/Reelsmith/Presets/PresetItemRoles.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <map>
#include <string>

class QListWidget;
class QListWidgetItem;

namespace Velmora {

// Knows which acceleration a conversion with each preset would use, and marks preset items
// with the matching badge (role AccelerationIconRole). The features manager reaches it through
// GetFeaturesAdapter(), which re-runs every report on the GUI thread; the map and the items are
// touched on the GUI thread only.
class AccelerationCapabilitiesHandler : public QObject, public virtual ITranscoderFeaturesHandler
{
    Q_OBJECT

public:
    explicit AccelerationCapabilitiesHandler(QObject* parent = nullptr);
    ~AccelerationCapabilitiesHandler() override;

    // ITranscoderFeaturesHandler. A report equal to the stored map changes nothing; otherwise
    // the map is replaced, the items of the update list are refreshed and
    // UpdateCurrentPresetAcceleration() is emitted.
    void SetPresetsCapabilities(std::map<std::string, TranscodingFeatures> capabilities) override;
    // Item capabilities do not concern preset rows.
    void SetItemCapabilities(unsigned int uid, TranscodingFeatures features, bool flag) override;

    // The list widgets whose items are refreshed on every change of the map.
    void SetUpdateList(QList<QListWidget*> lists);
    // Writes the badge role of one preset item; items without a preset id are left alone.
    void UpdateAdditionalIconRoleForItem(QListWidgetItem* item) const;

    const std::map<std::string, TranscodingFeatures>& GetPresetsCapabilities() const
    {
        return m_capabilities;
    }
    // The object to register with the features manager in place of the handler.
    ITranscoderFeaturesHandler* GetFeaturesAdapter() { return &m_adapter; }

signals:
    void UpdateCurrentPresetAcceleration();

private:
    TranscoderFeaturesAdapter m_adapter;
    std::map<std::string, TranscodingFeatures> m_capabilities;
    // Guarded: a list may go away before the handler, which its creator co-owns.
    QList<QPointer<QListWidget>> m_updateList;
};

} // namespace Velmora
