/*
 * Declares the controller between the preset storage and the panel, with a small holder for the
 * customized default preset. Its public calls choose, save or configure the current preset, and
 * the outcome leaves through PresetConfigured. The storage calls back through the two overridden
 * handlers, so the controller stays registered with it from construction to destruction.
 */
#pragma once

#include "Applications/Reelsmith/Presets/PresetItemRoles.h"
#include "Applications/Reelsmith/Presets/PresetsFiller.h"
#include "ConsumerFacade/PresetStorage.h"

#include <QMetaType>
#include <QObject>

#include <boost/intrusive_ptr.hpp>

#include <memory>
#include <string>

class QListWidgetItem;
// These two classes live in the global namespace; declared inside Velmora they would be different
// types.
class DeviceDetector;
class DeviceDetectionDialog;

namespace Velmora {

class PresetsWidget;

// The signal below and the metatype registration rely on this alias, so renaming it means changing
// the registered names too.
template <class T>
using PresetSP = boost::intrusive_ptr<T>;

namespace Converter {

// The start-up preset named by the product customization.
class DefaultPresetInitializer
{
public:
    DefaultPresetInitializer(std::string first, std::string defaultPresetId, ioPath resources);
    virtual ~DefaultPresetInitializer();
    std::string GetDefaultPresetID() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Converter

// Owns the preset catalogue, fills the preset panel, turns the user's choice into the current
// preset (PresetConfigured), keeps the recent-preset history and chooses the start-up preset.
// GUI thread only.
class PresetsController : public QObject, public ClientAPI::IPresetStorageEvent
{
    Q_OBJECT

public:
    // Throws Core::IOException (after an alert) when the standard catalogue is missing.
    explicit PresetsController(PresetsWidget* panel);
    ~PresetsController() override;

    void OnGroupItemActivated(QListWidgetItem* item);
    void LoadLastUsedPreset();
    void SaveCurrentPresetToHistory();
    void SwitchPresetsTab(const std::string& tabId);
    // Shares ownership, so the storage can outlive the controller.
    boost::intrusive_ptr<ClientAPI::PresetStorage> GetPresetStorage() const { return m_storage; }

    void OnNewPreset(const boost::intrusive_ptr<const Conf::IPreset>& preset) override;
    void OnDeleteUserPreset(const boost::intrusive_ptr<const Conf::IPreset>& preset) override;

    // Null until a preset has been chosen or configured.
    boost::intrusive_ptr<const Conf::IPreset> GetCurrentPreset() const { return m_currentPreset; }
    int GetCurrentTab() const { return m_currentTab; }
    // The filler owns the result; don't delete it or keep it longer than the controller.
    PresetsHistoryManager* GetHistoryManager() const;

signals:
    void PresetChanged();
    // The argument is written with its full namespace because moc records the type as spelled.
    void PresetConfigured(const PresetSP<const Velmora::Conf::IPreset>& preset);
    void OnDevicesTabClicked(int tab);
    void NeedToTrackDeviceDetectClicked();
    void NeedToTrackDeviceDetected(bool found);

public slots:
    void OnConfigurePresetClicked();
    void OnCurrentPresetChanged(QListWidgetItem* item);
    void FillAllPresets();
    void OnRemoveFromFeaturedClicked(const std::string& presetId);
    void DetectDevicePreset(bool detectAnyway);

private:
    PresetsGroupMap GetPresetsGroup(PresetGroupType group) const;
    std::string GetGroupForPreset(const boost::intrusive_ptr<const Conf::IPreset>& preset) const;
    void AddCurrentPresetToLastUsedHistory(PresetsHistoryManager* history, const std::string& presetId);
    void FillSearchList();
    void ReloadUserPresets();

    // An incomplete type here, so the destructor is defined in the source file.
    std::unique_ptr<DeviceDetector> m_detector;
    boost::intrusive_ptr<ClientAPI::PresetStorage> m_storage;
    boost::intrusive_ptr<const Conf::IPreset> m_currentPreset;
    std::unique_ptr<PresetsFiller> m_filler;
    // Not deleted by the controller; set once the catalogue has loaded.
    PresetsWidget* m_panel = nullptr;
    DeviceDetectionDialog* m_detectionDialog = nullptr;
    // Each map leads from a group tag to the ids of its presets, and is passed to the filler along
    // with its list.
    PresetsGroupMap m_devicesGroups;
    PresetsGroupMap m_videoGroups;
    PresetsGroupMap m_audioGroups;
    PresetsGroupMap m_imagesGroups;
    PresetsGroupMap m_usersGroups;
    int m_currentTab = 0;
    // Set by the first successful search and never reset; it suppresses the auto-detect hint.
    bool m_deviceFound = false;
};

} // namespace Velmora

// Has to stand outside the namespaces, because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Velmora::PresetSP<const Velmora::Conf::IPreset>)
