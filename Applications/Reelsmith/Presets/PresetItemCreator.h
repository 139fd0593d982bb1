#pragma once

#include "Applications/Reelsmith/Presets/PresetItemRoles.h"
#include "SetupFacets/IPreset.h"

#include <QIcon>

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <string>

class QListWidgetItem;

namespace Velmora {

class AccelerationCapabilitiesHandler;

// Makes every row of the preset browser: preset items with their data roles (PresetItemRoles)
// and group items. The caller owns the items. GUI thread only.
class PresetItemCreator
{
public:
    PresetItemCreator();
    ~PresetItemCreator();

    void SetAccelerationHandler(std::shared_ptr<AccelerationCapabilitiesHandler> handler);

    QListWidgetItem* CreatePresetGroupItem(const std::string& groupTag, const std::string& displayName);
    // Throws std::invalid_argument for a null preset.
    QListWidgetItem* CreatePresetItem(boost::intrusive_ptr<const Conf::IPreset> preset,
                                      const std::string& localizedName, PresetGroupType group);

    // The preset's own picture, else its icon key's, else the picture of `groupTag` or of its
    // first format or device tag; a preset with none of these gets the user preset picture
    // (logged). Throws std::invalid_argument for a null preset.
    QIcon PresetIcon(boost::intrusive_ptr<const Conf::IPreset> preset, const std::string& groupTag) const;
    // Throws std::invalid_argument for an empty tag.
    QIcon PresetGroupIcon(const std::string& groupTag) const;

    void FillAudioStreamDescription(const Core::Property& stream, QString& codec, QString& sampleRate,
                                    QString& channels);
    void FillVideoStreamDescription(const Core::Property& stream, QString& codec, QString& resolution);

private:
    std::shared_ptr<AccelerationCapabilitiesHandler> m_accelerationHandler;
    bool m_resourcesReady;
    QIcon m_swiftpassIcon;
    QIcon m_intelIcon;
    QIcon m_nvidiaIcon;
    QIcon m_amdIcon;
};

bool IsDeviceGroup(std::string tag);
bool IsFormatGroup(std::string tag);
// Tag filters that split the format groups between the Video and the Audio lists.
bool isVideoFormat(const std::string& tag);
bool isAudioFormat(const std::string& tag);

// Display text of a media-core identifier (codec, channel layout, frame-size mode).
QString LocalizeCoreId(const std::string& id);

} // namespace Velmora
