#pragma once

// Settings keys of the preset browser and the preset editor.
namespace Velmora::Gui::Settings {

inline constexpr const char lastUsedPresetType[] = "lastUsedPresetType"; // int
inline constexpr int lastUsedPresetTypeDefault = 0;
inline constexpr const char lastUsedPresetsHistory[] = "lastUsedPresetsHistory"; // string
inline constexpr const char lastUsedPresetId[] = "lastUsedPresetId";             // string

} // namespace Velmora::Gui::Settings
