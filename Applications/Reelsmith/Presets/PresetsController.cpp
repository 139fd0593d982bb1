/*
 * Connects the preset catalogue to the panel. Construction loads the storage, has the filler build
 * the lists and then subscribes to the panel, whose signals lead to a new current preset, an
 * opened group or a device search. Storage events take the other direction: a preset added or
 * deleted is saved, reloaded and shown again. The open tab's index doubles as a PresetGroupType
 * and decides which group map a lookup uses. Slots that save, configure or delete catch exceptions
 * and show them in an alert.
 */
#include "Applications/Reelsmith/Presets/PresetsController.h"

#include "Applications/Reelsmith/DeviceDetector/DeviceDetector.h"
#include "Applications/Reelsmith/Presets/DeviceDetectionDialog.h"
#include "Applications/Reelsmith/Presets/PresetDialog.h"
#include "Applications/Reelsmith/Presets/PresetsWidget.h"
#include "Applications/Reelsmith/Presets/ProfilePanelsSettings.h"
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "LoomToolbox/AlertBox.h"
#include "ProgramShell/Paths.h"
#include "SetupFacets/Enums.h"
#include "TranscodeBase/Settings.h"
#include "Velmora/Core/Interfaces/Exceptions.h"
#include "Velmora/Exception.h"

#include <QListWidget>
#include <QListWidgetItem>

#include <glog/logging.h>

#include <algorithm>
#include <stdexcept>

namespace Velmora {
namespace {
const char* const videoPresetTabId = "VideoTab";
const char* const audioPresetTabId = "AudioTab";
const char* const photoPresetTabId = "PhotoTab";
const char* const DEFAULT_PRESET_ID = "DEFAULT_PRESET_ID";

void ShowError(const QString& text)
{
    Util::AlertBox::Exec(Util::AlertBox::Error, QString(), text, QMessageBox::NoButton, nullptr);
}
} // namespace

namespace Converter {

struct DefaultPresetInitializer::Impl
{
    std::string first;
    std::string defaultPresetId;
    ioPath resources;
};

DefaultPresetInitializer::DefaultPresetInitializer(std::string first, std::string defaultPresetId,
                                                   ioPath resources)
    : m_impl(new Impl{std::move(first), std::move(defaultPresetId), std::move(resources)})
{
}

// Defined here because unique_ptr needs the complete Impl to delete it.
DefaultPresetInitializer::~DefaultPresetInitializer() = default;

std::string DefaultPresetInitializer::GetDefaultPresetID() const
{
    return m_impl->defaultPresetId;
}

} // namespace Converter

// The order matters: the filler needs the loaded storage, and the panel is initialized before its
// lists are requested. Signals are connected last, so whatever the panel emits during the first
// fill doesn't reach these slots.
PresetsController::PresetsController(PresetsWidget* panel)
    : m_detector(std::make_unique<DeviceDetector>())
{
    // PresetConfigured may cross threads or be recorded by name.
    qRegisterMetaType<PresetSP<const Conf::IPreset>>("PresetSP<const Velmora::Conf::IPreset>");
    // The type is registered under both spellings because a lookup by name compares text, and an
    // alias written with its namespace is a different text.
    qRegisterMetaType<PresetSP<const Conf::IPreset>>("Velmora::PresetSP<const Velmora::Conf::IPreset>");
    m_storage = ClientAPI::PresetStorage::Create();
    m_storage->SetPresetOrderer(ClientAPI::PresetOrderer::Create(Settings::PresetsOrderFilePath()));
    // Registered before the load, so each failing path below has to undo it.
    m_storage->GetEventPublisher().RegisterEventHandler(this);
    try {
        m_storage->LoadPresets(Presets::StandardPresetsPath(), Presets::UserPresetsPath());
    } catch (const Core::IOException&) {
        // The catalogue must not call back into a controller that never finished.
        m_storage->GetEventPublisher().UnregisterEventHandler(this);
        ShowError(tr("The program can't start because %1 is missing from your computer. Try reinstalling "
                     "the program to fix the problem.")
                      .arg(QString::fromUtf8(Settings::standardPresetsFilenameDefault)));
        throw;
    } catch (...) {
        // A constructor that throws never runs its destructor, so the unregister call there can't
        // cover this case.
        m_storage->GetEventPublisher().UnregisterEventHandler(this);
        throw;
    }

    m_filler = std::make_unique<PresetsFiller>(m_storage);
    m_panel = panel;
    m_panel->Initialize(m_storage);
    FillAllPresets();
    FillSearchList();
    m_panel->UpdateUserPresetsTab();
    m_panel->SetLastUsedPresetsList({});

    // The setting is persistent: after a failed start of the detector, automatic searches return
    // early in DetectDevicePreset, while an explicit request still goes through.
    if (!m_detector->Initialize())
        Presets::GetSettings()->Write(Settings::deviceAutoDetect, false);
    m_detectionDialog = new DeviceDetectionDialog(m_storage, m_panel);

    connect(m_detectionDialog, &DeviceDetectionDialog::DontShowDeviceAgain, this,
            [this](const Device& device) { m_detector->DisableDevice(device); });
    // The index is later cast to PresetGroupType, so the panel's tab order must match that enum: 1
    // Devices, 2 Video, 3 Audio, 4 Images.
    connect(m_panel, &PresetsWidget::TabIndexChanged, this, [this](int tab) { m_currentTab = tab; });
    connect(m_panel, &PresetsWidget::GroupItemActivated, this, &PresetsController::OnGroupItemActivated);
    connect(m_panel, &PresetsWidget::CurrentPresetChanged, this, &PresetsController::OnCurrentPresetChanged);
    connect(m_panel, &PresetsWidget::RemoveFromFeaturedClicked, this,
            &PresetsController::OnRemoveFromFeaturedClicked);
    // This target is itself a signal, so the click is passed on to the controller's own listeners.
    connect(m_panel, &PresetsWidget::DevicesTabClicked, this, &PresetsController::OnDevicesTabClicked);
    connect(m_panel, &PresetsWidget::DeviceDetectButtonClicked, this, &PresetsController::DetectDevicePreset);
    // FillAllPresets leaves the search list alone, so it is rebuilt separately.
    connect(m_panel, &PresetsWidget::NeedToRefillPresets, this, [this] {
        FillAllPresets();
        FillSearchList();
    });
}

// Stores the id that LoadLastUsedPreset reads at the next start. Everything is caught, since an
// exception leaving a destructor would end the program.
PresetsController::~PresetsController()
{
    try {
        if (m_currentPreset && m_filler)
            m_filler->GetHistoryManager()->SaveLastUsedPreset(m_currentPreset->GetId());
    } catch (const std::exception& e) {
        LOG(ERROR) << "Can not store the last used preset: " << e.what();
    } catch (...) {
        LOG(ERROR) << "Can not store the last used preset";
    }
    // Unregistering twice is harmless; the owner normally does it first.
    if (m_storage)
        m_storage->GetEventPublisher().UnregisterEventHandler(this);
}

PresetsHistoryManager* PresetsController::GetHistoryManager() const
{
    return m_filler ? m_filler->GetHistoryManager() : nullptr;
}

// Unlike FillAllPresets, this lets exceptions through to the caller.
void PresetsController::FillSearchList()
{
    m_filler->FillSearchList(m_panel->GetSearchList(), m_storage->GetPresets());
}

// One try block spans all the lists, so a failure is logged and the lists after it are not filled
// in this pass: if Video throws, Audio, Images and Users are skipped. Callers get no sign of it.
void PresetsController::FillAllPresets()
{
    try {
        m_filler->FillFeaturedList(m_panel->GetListWidgetByGroup(TypeFeatured), {});
        m_filler->FillPresets(m_panel->GetListWidgetByGroup(TypeDevices), m_devicesGroups, TypeDevices);
        m_filler->FillPresets(m_panel->GetListWidgetByGroup(TypeVideo), m_videoGroups, TypeVideo,
                              isVideoFormat);
        m_filler->FillPresets(m_panel->GetListWidgetByGroup(TypeAudio), m_audioGroups, TypeAudio,
                              isAudioFormat);
        m_filler->FillPresets(m_panel->GetListWidgetByGroup(TypeImages), m_imagesGroups, TypeImages);
        m_filler->FillPresets(m_panel->GetListWidgetByGroup(TypeUsers), m_usersGroups, TypeUsers);
    } catch (const std::exception& e) {
        LOG(ERROR) << "Can not fill the preset lists: " << e.what();
    }
}

// Returns a copy, which stays valid if the lists are refilled meanwhile. Popular and Users fall to
// the default branch and give an empty map.
PresetsGroupMap PresetsController::GetPresetsGroup(PresetGroupType group) const
{
    switch (group) {
    case TypeDevices:
        return m_devicesGroups;
    case TypeVideo:
        return m_videoGroups;
    case TypeAudio:
        return m_audioGroups;
    case TypeImages:
        return m_imagesGroups;
    default:
        return {};
    }
}

// Searches the groups of the tab that is open now, not of the list the preset was picked from. A
// preset in a Video group is found while m_currentTab is 2, but gives an empty string on Popular
// (0) or Users (5). If several groups hold it, the first in map order wins.
std::string
PresetsController::GetGroupForPreset(const boost::intrusive_ptr<const Conf::IPreset>& preset) const
{
    if (!preset)
        return {};
    for (const auto& [tag, ids] : GetPresetsGroup(static_cast<PresetGroupType>(m_currentTab))) {
        if (std::find(ids.begin(), ids.end(), preset->GetId()) != ids.end())
            return tag;
    }
    return {};
}

void PresetsController::OnCurrentPresetChanged(QListWidgetItem* item)
{
    // A null item or a row without a preset id is ignored, so the current preset survives.
    if (!item || !item->data(PresetIdRole).isValid())
        return;
    const std::string id = item->data(PresetIdRole).toString().toStdString();
    const Conf::PresetPtr preset = m_storage->GetPreset(id);
    if (!preset) {
        // A row whose preset has gone: the conversion keeps the preset it has.
        LOG(WARNING) << "Chosen preset is not in the catalogue, current preset kept: " << id;
        return;
    }
    m_currentPreset = preset;
    // Written only once the preset is resolved, so a stale row can't change the stored type.
    // LoadLastUsedPreset reads it back to choose the list.
    if (item->data(PresetGroupTypeRole).isValid())
        Presets::GetSettings()->Write(Gui::Settings::lastUsedPresetType,
                                      item->data(PresetGroupTypeRole).toInt());
    // Sent after m_currentPreset is set, so a listener that calls GetCurrentPreset gets the new
    // one.
    emit PresetConfigured(m_currentPreset);
    m_panel->UpdateSelectedPreset();
}

void PresetsController::OnGroupItemActivated(QListWidgetItem* item)
{
    if (!item || !item->data(PresetGroupTagRole).isValid())
        return;
    const std::string tag = item->data(PresetGroupTagRole).toString().toStdString();
    const PresetsGroupMap groups = GetPresetsGroup(static_cast<PresetGroupType>(m_currentTab));
    const auto it = groups.find(tag);
    if (it == groups.end())
        return;
    // The rectangle is in the list's viewport coordinates, and null for an item that is in no
    // list.
    const QRect rect = item->listWidget() ? item->listWidget()->visualItemRect(item) : QRect();
    // The ids are passed in reverse: a group stored as a, b, c is shown as c, b, a.
    std::vector<std::string> ids(it->second.rbegin(), it->second.rend());
    try {
        m_panel->ShowPresetGroup(ids, rect);
    } catch (const std::exception& e) {
        LOG(ERROR) << "Can not show preset group " << tag << ": " << e.what();
    }
}

// Opens the dialog on the presets that share a tag with the current one. The group from the open
// tab is preferred; where the tab has none, as on Popular or Users, the preset's first own tag is
// used. Cancelling, or a dialog that returns no preset, leaves the current choice unchanged.
void PresetsController::OnConfigurePresetClicked()
{
    if (!m_currentPreset) {
        LOG(WARNING) << "No current preset to configure";
        return;
    }
    try {
        const std::string tag = GetGroupForPreset(m_currentPreset);
        Conf::PresetList presets;
        if (!tag.empty()) {
            presets = m_storage->GetPresetsByTag(tag);
        } else {
            // With neither a group nor a tag there is no list to offer, so this counts as an error
            // and the dialog isn't opened.
            const auto& tags = m_currentPreset->GetTags();
            if (tags.empty())
                VELMORA_THROW(
                    std::logic_error("Tags list is empty for preset with id " + m_currentPreset->GetId()));
            presets = m_storage->GetPresetsByTag(tags.front());
        }
        Gui::PresetDialog dialog(Presets::GetSettings(), m_storage, presets, m_currentPreset, false, m_panel);
        if (!tag.empty())
            dialog.SetTagList({tag});
        if (Util::ExecDialog(dialog) != QDialog::Accepted)
            return;
        const auto preset = dialog.GetConvertationPreset();
        if (!preset)
            return;
        // The result is shown under Users, whichever list the original came from.
        m_panel->SetCurrentPreset(preset, TypeUsers);
        emit PresetConfigured(preset);
        m_currentPreset = preset;
    } catch (const std::exception& e) {
        LOG(ERROR) << "Can not configure preset: " << e.what();
        ShowError(tr("The preset can't be configured: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Tries three sources in turn: the stored id, the customization's default id, then the first row
// of Popular. The last one needs the lists to be filled already. A stored id that is no longer in
// the catalogue counts as missing. m_currentPreset isn't assigned here; OnCurrentPresetChanged
// does that when the panel reports a row.
void PresetsController::LoadLastUsedPreset()
{
    PresetsHistoryManager* history = m_filler->GetHistoryManager();
    const std::string id = history->GetLastUsedPreset();
    const int type = Presets::GetSettings()->ReadInt(Gui::Settings::lastUsedPresetType,
                                                     Gui::Settings::lastUsedPresetTypeDefault);
    Conf::PresetPtr preset = id.empty() ? Conf::PresetPtr() : m_storage->GetPreset(id);
    if (!preset) {
        const std::string customId = Presets::GetCustomizationString(DEFAULT_PRESET_ID);
        Converter::DefaultPresetInitializer initializer(std::string(), customId, App::GetPathToResources());
        const std::string defaultId = initializer.GetDefaultPresetID();
        if (!defaultId.empty())
            preset = m_storage->GetPreset(defaultId);
        QListWidget* popular = m_panel->GetListWidgetByGroup(TypeFeatured);
        // The count is checked first because item(0) is null for an empty list.
        if (!preset && popular->count() > 0)
            preset = m_storage->GetPreset(popular->item(0)->data(PresetIdRole).toString().toStdString());
        if (!preset) {
            // Nothing to start with: keep the history and the selection as they are.
            LOG(ERROR) << "List widget by group TypeFeatured is empty.";
            return;
        }
        // Only a fallback is added to the history; a preset found by its stored id is not added
        // again.
        AddCurrentPresetToLastUsedHistory(history, preset->GetId());
    }
    try {
        // The type comes from a settings file, so it is forced into the enum's range: 9 becomes 6
        // and -1 becomes 0.
        m_panel->SetCurrentPreset(preset, static_cast<PresetGroupType>(std::clamp(type, 0, 6)));
        m_panel->SetSelectedPreset(preset);
    } catch (const std::exception& e) {
        LOG(ERROR) << "Can not show the start-up preset: " << e.what();
    }
}

// Adds to the recent list shown under Popular; the id for the next start is stored separately, in
// the destructor.
void PresetsController::SaveCurrentPresetToHistory()
{
    if (!m_currentPreset)
        return;
    AddCurrentPresetToLastUsedHistory(m_filler->GetHistoryManager(), m_currentPreset->GetId());
}

// Popular is built from the history, so each change is followed by a refill, otherwise the tab
// would show the old list.
void PresetsController::AddCurrentPresetToLastUsedHistory(PresetsHistoryManager* history,
                                                          const std::string& presetId)
{
    history->AddPresetToLastUsedHistory(presetId);
    m_filler->FillFeaturedList(m_panel->GetListWidgetByGroup(TypeFeatured), {});
}

// Changes the history and Popular only; the current preset stays selected even if it is the one
// removed.
void PresetsController::OnRemoveFromFeaturedClicked(const std::string& presetId)
{
    m_filler->GetHistoryManager()->DeleteFromLastUsed(presetId);
    m_filler->FillFeaturedList(m_panel->GetListWidgetByGroup(TypeFeatured), {});
}

// "VideoTab" opens the Featured mode, not a video list. An unknown id leaves the mode as it is.
void PresetsController::SwitchPresetsTab(const std::string& tabId)
{
    if (!m_panel)
        return;
    if (tabId == videoPresetTabId)
        m_panel->SetDisplayMode(PresetsWidget::Featured);
    else if (tabId == audioPresetTabId)
        m_panel->SetDisplayMode(PresetsWidget::Audio);
    else if (tabId == photoPresetTabId)
        m_panel->SetDisplayMode(PresetsWidget::Images);
}

// Saving must come first: the storage holds the change in memory, and loading before it is written
// would bring back the old user file. The empty path stands where the standard catalogue would go,
// so just the user presets are given a target. Exceptions go to the two event handlers, which show
// them.
void PresetsController::ReloadUserPresets()
{
    m_storage->SavePresets(ioPath(), Presets::UserPresetsPath());
    m_storage->LoadPresets(Presets::StandardPresetsPath(), Presets::UserPresetsPath());
    FillAllPresets();
    m_panel->UpdateUserPresetsTab();
}

// The argument is unused because the whole user catalogue is saved. Catching here keeps exceptions
// out of the storage that raised the event.
void PresetsController::OnNewPreset(const boost::intrusive_ptr<const Conf::IPreset>&)
{
    try {
        ReloadUserPresets();
        m_panel->SetDisplayMode(PresetsWidget::Users);
    } catch (const std::exception& e) {
        LOG(ERROR) << "Can not store the new preset: " << e.what();
        ShowError(tr("The preset can't be saved: %1").arg(QString::fromUtf8(e.what())));
    }
}

void PresetsController::OnDeleteUserPreset(const boost::intrusive_ptr<const Conf::IPreset>&)
{
    try {
        ReloadUserPresets();
        // The deleted preset may have been the last used one. After the reload its id is no longer
        // found, so the fallbacks apply. Users is selected afterwards because showing the start-up
        // preset can switch lists.
        LoadLastUsedPreset();
        m_panel->SetDisplayMode(PresetsWidget::Users);
    } catch (const std::exception& e) {
        LOG(ERROR) << "Can not delete the preset: " << e.what();
        ShowError(tr("The preset can't be deleted: %1").arg(QString::fromUtf8(e.what())));
    }
}

// detectAnyway is true for an explicit request, which ignores the auto-detect setting and always
// reports its outcome. An automatic run stays silent when nothing is found, apart from a one-time
// hint.
void PresetsController::DetectDevicePreset(bool detectAnyway)
{
    if (detectAnyway)
        emit NeedToTrackDeviceDetectClicked();
    const auto settings = Presets::GetSettings();
    if (!detectAnyway && !settings->ReadBool(Settings::deviceAutoDetect, Settings::deviceAutoDetectDefault))
        return;
    const std::vector<Device> devices = m_detector->GetDevices(detectAnyway);
    if (devices.empty()) {
        LOG(INFO) << "Device detector hasn't found any devices";
        // The hint needs an automatic run after the first launch, with no device found in this
        // session. The setting written below keeps it from appearing again.
        if (!Presets::IsFirstLaunch()
            && !settings->ReadBool(Settings::autoDetectTooltipWasShown,
                                   Settings::autoDetectTooltipWasShownDefault)
            && !detectAnyway && !m_deviceFound) {
            m_panel->ShowAutoDetectTooltip();
            settings->Write(Settings::autoDetectTooltipWasShown, true);
            return;
        }
        if (detectAnyway) {
            m_panel->ShowDeviceNotFoundTooltip();
            emit NeedToTrackDeviceDetected(false);
        }
        return;
    }
    m_deviceFound = true;
    emit NeedToTrackDeviceDetected(true);
    // A result other than 1 means no device was chosen. A chosen device whose preset isn't in the
    // catalogue adds no item.
    if (m_detectionDialog->ShowDialog(devices, !detectAnyway) != 1)
        return;
    const Conf::PresetPtr preset = m_storage->GetPreset(m_detectionDialog->GetDevice().presetID);
    if (preset)
        m_panel->CreateDevicePresetItem(preset);
}

} // namespace Velmora
