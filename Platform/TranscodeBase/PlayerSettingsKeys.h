#pragma once
// Names and defaults of the player's persistent settings (see Settings.h for the convention).

namespace Settings {

inline constexpr const char audioVolume[] = "audioVolume"; // int 0..100
inline constexpr int audioVolumeDefault = 80;
inline constexpr const char audioIsMuted[] = "audioIsMuted"; // bool
inline constexpr bool audioIsMutedDefault = false;
inline constexpr const char backgroundColor[] = "backgroundColor"; // int, packed RGB
inline constexpr int backgroundColorDefault = 0x1c202a;
inline constexpr const char CONTROL_PANEL_SHOWHIDE_DURATION[] = "CONTROL_PANEL_SHOWHIDE_DURATION"; // int, ms
inline constexpr int CONTROL_PANEL_SHOWHIDE_DURATION_DEFAULT = 250;
inline constexpr const char FULLSCREEN_INACTIVITY_TIMEOUT[] = "FULLSCREEN_INACTIVITY_TIMEOUT"; // int, ms
inline constexpr int FULLSCREEN_INACTIVITY_TIMEOUT_DEFAULT = 3000;
inline constexpr const char playerViewMode[] = "playerViewMode"; // int 1 Input, 2 Output
inline constexpr int playerViewModeDefault = 1;
inline constexpr const char snapshotFormat[] = "snapshotFormat"; // string: bmp, jpg, png, tiff
inline constexpr const char snapshotFormatDefault[] = "png";
inline constexpr const char snapshotDestinationPath[] = "snapshotDestinationPath"; // string, folder

} // namespace Settings
