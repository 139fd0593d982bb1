#pragma once

#include "BaseFacets/RefCount.h"
#include "BaseFacets/ioPath.h"
#include "SetupFacets/IPreset.h"
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include <boost/intrusive_ptr.hpp>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::ClientAPI {

// Observer of the user's presets. Called synchronously on the thread that changed the catalogue;
// a handler may save and reload the catalogue inside the call.
class IPresetStorageEvent
{
public:
    virtual ~IPresetStorageEvent() = default;
    virtual void OnNewPreset(const boost::intrusive_ptr<const Conf::IPreset>& preset) = 0;
    virtual void OnDeleteUserPreset(const boost::intrusive_ptr<const Conf::IPreset>& preset) = 0;
};

// The observers of the catalogue (not owned): handlers may register, unregister or reload while
// being called.
using PresetStorageEventPublisher = Core::EventHandlerList<IPresetStorageEvent>;

// Preferred order of presets: a JSON file {"order": ["id", ...]}. Listed presets come first, in
// that order; the others follow in catalogue order.
class IPresetOrderer : public virtual IRefCountable
{
public:
    virtual std::vector<std::string> GetOrder() const = 0;

protected:
    ~IPresetOrderer() override = default;
};

class PresetOrderer : public RefCounted<IPresetOrderer>
{
public:
    // A missing or unreadable file gives an empty order (logged when unreadable).
    static boost::intrusive_ptr<IPresetOrderer> Create(const ioPath& path);
    std::vector<std::string> GetOrder() const override { return m_order; }

private:
    std::vector<std::string> m_order;
};

// The preset catalogue: the standard presets shipped with the program and the user's own.
// Thread-safe; getters return shared, read-only presets that stay valid across reloads.
//
// File format (standard and user files alike), JSON:
// { "version": 1,
//   "groups": [ {"tag": "format_mp4", "name": "MP4", "icon": "format_mp4"}, ... ],   (optional)
//   "presets": [ { "id", "name", "translations": {"de": ...}, "format", "muxer", "extension",
//                  "icon", "tags": [...],
//                  "video": { "codec", "encoder", "bitrateMode": "CBR"|"VBR", "bitrate",
//                             "quality", "frameSize": "frame_size_original"|"custom",
//                             "width", "height", "resize", "frameRate", "allowedBitrates": [...] },
//                  "audio": { "codec", "encoder", "bitrateMode", "bitrate", "sampleRate",
//                             "layout", "allowedBitrates": [...] } }, ... ] }
class PresetStorage : public RefCounted<>
{
public:
    enum GroupSet {
        PresetGroupDevice, // tags with IPreset::DEVICE_TAG_PREFIX
        PresetGroupFormat, // tags with IPreset::FORMAT_TAG_PREFIX
        PresetGroupImages, // tags with IPreset::IMAGE_TAG_PREFIX
        PresetGroupCustom, // tags of the user's presets (IPreset::USER_TAG_PREFIX)
    };

    // Translation context of preset and group names.
    static constexpr const char* MESSAGE_DOMAIN = "presets";
    // Icon key given to a user preset that has neither an icon nor a format or device tag.
    static constexpr const char* DEFAULT_USER_PRESET_ICON = "user_default";
    static constexpr const char* FILE_VERSION_KEY = "version";
    static constexpr int FILE_VERSION = 1;

    static boost::intrusive_ptr<PresetStorage> Create();

    void SetPresetOrderer(const boost::intrusive_ptr<IPresetOrderer>& orderer);

    // Replaces the contents. `standard` is a catalogue file or a folder of *.json catalogue
    // files (read in name order); missing or unreadable: Core::IOException. `user` may be
    // missing or empty (first run). A user file that cannot be read is renamed aside
    // ("<name>.broken", or a free variant of it) and logged; loading goes on without it.
    // Bad single user presets are skipped or repaired and logged.
    void LoadPresets(const ioPath& standard, const ioPath& user);
    // Writes the standard presets to `standard` (skipped when empty) and the user presets to
    // `user` (skipped when empty), each through a temporary file renamed over the target.
    // Failures: Core::IOException.
    void SavePresets(const ioPath& standard, const ioPath& user) const;

    PresetStorageEventPublisher& GetEventPublisher() { return m_publisher; }

    // All presets: the orderer's order, then catalogue order; standard before user presets.
    Conf::PresetList GetPresets() const;
    // Null for an unknown id.
    Conf::PresetPtr GetPreset(const std::string& id) const;
    // The presets of a tag in GetPresets() order; `out` is cleared first.
    void GetPresetsByTag(const std::string& tag, Conf::PresetList& out) const;
    Conf::PresetList GetPresetsByTag(const std::string& tag) const;
    // Tags of one set in catalogue order (declared groups first, then first use).
    std::vector<std::string> GetGroupTags(GroupSet set) const;
    // Icon key of a group tag (from the catalogue's "groups"); empty when not declared.
    std::string GetGroupIcon(const std::string& tag) const;

    // Display name of a preset in the current locale (QLocale()): its own translation, else
    // the MESSAGE_DOMAIN translation of its name.
    std::string LocalizedName(const Conf::PresetPtr& preset) const;
    // Display name of a group tag or a format id; the text itself when neither is known.
    std::string LocalizedName(const std::string& tagOrFormatId) const;

    // Adds a user preset (marked as such, tagged IPreset::USER_PRESETS_TAG when it has no user
    // tag), or replaces the user preset of the same id; then OnNewPreset. A standard preset's
    // id or an empty id gets a fresh "user_preset_<n>" id. Returns the stored preset.
    Conf::PresetPtr AddUserPreset(const Conf::Preset& preset);
    // Removes a user preset, then OnDeleteUserPreset. False (and no event) for an unknown or
    // a standard preset.
    bool DeletePreset(const Conf::PresetPtr& preset);

    // Checks a preset for the catalogue; empty when fine, else the reasons.
    static std::vector<std::string> Validate(const Conf::IPreset& preset);

private:
    PresetStorage() = default;
    void Rebuild(); // under m_mutex

    mutable std::mutex m_mutex;
    boost::intrusive_ptr<IPresetOrderer> m_orderer;
    std::vector<Conf::PresetPtr> m_standard;
    std::vector<Conf::PresetPtr> m_user;
    std::vector<Conf::PresetPtr> m_ordered; // GetPresets()
    std::map<std::string, Conf::PresetPtr> m_byId;
    std::vector<std::pair<std::string, std::string>> m_groupNames; // tag -> name, declared order
    std::map<std::string, std::string> m_groupIcons;
    PresetStorageEventPublisher m_publisher;
};

using PresetStoragePtr = boost::intrusive_ptr<PresetStorage>;

} // namespace Velmora::ClientAPI
