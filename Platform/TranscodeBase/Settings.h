#pragma once
// Names and defaults of the program's persistent settings. Keys are plain UTF-8 texts used with
// the settings stores (std::string keys); every key that has a default carries it as
// `<key>Default`, of the type under which the key is read and written.

#include <string>

namespace Settings {

// Command line --------------------------------------------------------------------------------
// The switch that starts the program in watch-folder mode (exact, case-sensitive argument).
inline constexpr const char WatchFolderCommandLineKey[] = "--watch-folder";

// Logging -------------------------------------------------------------------------------------
inline constexpr const char extendedLogsEnabled[] = "extendedLogsEnabled"; // bool
inline constexpr bool extendedLogsEnabledDefault = false;

// Conversion ----------------------------------------------------------------------------------
inline constexpr const char losslessConversion[] = "losslessConversion"; // bool
inline constexpr bool losslessConversionDefault = true;
inline constexpr const char openFoldersAfterConversion[] = "openFoldersAfterConversion"; // bool
inline constexpr bool openFoldersAfterConversionDefault = true;
inline constexpr const char playSoundAfterConversion[] = "playSoundAfterConversion"; // bool
inline constexpr bool playSoundAfterConversionDefault = true;
inline constexpr const char overWriteExistingFiles[] = "overWriteExistingFiles"; // bool
inline constexpr bool overWriteExistingFilesDefault = false;
inline constexpr const char confirmTrancodingCancel[] = "confirmTrancodingCancel"; // bool
inline constexpr bool confirmTrancodingCancelDefault = true;
inline constexpr const char enableMultiCoreSupport[] = "enableMultiCoreSupport"; // bool
inline constexpr bool enableMultiCoreSupportDefault = true;
inline constexpr const char detectLowVolume[] = "detectLowVolume"; // bool
inline constexpr bool detectLowVolumeDefault = true;
inline constexpr const char enableAutoDeinterlace[] = "enableAutoDeinterlace"; // bool
inline constexpr bool enableAutoDeinterlaceDefault = false;
inline constexpr const char deinterlaceMethod[] = "deinterlaceMethod"; // string
inline constexpr const char deinterlaceMethodStandard[] = "standard";
inline constexpr const char deinterlaceMethodDoubleFps[] = "doubleFps";
inline constexpr const char deinterlaceMethodDefault[] = "standard";

// Output folders ------------------------------------------------------------------------------
inline constexpr const char targetHistory[] = "targetHistory";             // string
inline constexpr const char targetHistoryLength[] = "targetHistoryLength"; // int
inline constexpr int targetHistoryLengthDefault = 10;
inline constexpr const char velmoraLibrary[] = "velmoraLibrary"; // string
inline constexpr const char velmoraLibraryDefault[] = "Velmora";

// Watch folder --------------------------------------------------------------------------------
inline constexpr const char watchFolderTargetHistory[] = "watchFolderTargetHistory";             // string
inline constexpr const char watchFolderTargetHistoryLength[] = "watchFolderTargetHistoryLength"; // int
inline constexpr int watchFolderTargetHistoryLengthDefault = 10;
inline constexpr const char watchFolderDirectory[] = "watchFolderDirectory"; // string
inline constexpr const char watchFolderDirectoryDefault[] = "";
inline constexpr const char watchFolderMoveOriginals[] = "watchFolderMoveOriginals"; // bool
inline constexpr bool watchFolderMoveOriginalsDefault = true;
inline constexpr const char watchFolderShowTrayMessages[] = "watchFolderShowTrayMessages"; // bool
inline constexpr bool watchFolderShowTrayMessagesDefault = true;
inline constexpr const char watchFolderLogEntryes[] = "watchFolderLogEntryes"; // int
inline constexpr int watchFolderLogEntryesDefault = 0;

// Presets and devices -------------------------------------------------------------------------
inline constexpr const char featuredPresetsHistoryLength[] = "featuredPresetsHistoryLength"; // int
inline constexpr int featuredPresetsHistoryLengthDefault = 8;
inline constexpr const char deviceAutoDetect[] = "deviceAutoDetect"; // bool
inline constexpr bool deviceAutoDetectDefault = true;
inline constexpr const char autoDetectTooltipWasShown[] = "autoDetectTooltipWasShown"; // bool
inline constexpr bool autoDetectTooltipWasShownDefault = false;
inline constexpr const char disabledDevices[] = "disabledDevices";                 // string
inline constexpr const char disabledDevicesMaxCount[] = "disabledDevicesMaxCount"; // int
inline constexpr int disabledDevicesMaxCountDefault = 20;
// File name of the standard preset catalogue inside the resources' "Presets" folder.
inline constexpr const char standardPresetsFilenameDefault[] = "StandardPresets.json";
inline constexpr const char userPresetsFilenameDefault[] = "UserPresets.json";
inline constexpr const char presetsOrderFilenameDefault[] = "PresetsOrder.json";

// Paths of the preset files, UTF-8. The standard catalogue lives in the resources folder
// (beside the program, "Resources/Presets"); the user presets and the order file in the
// application data folder (QStandardPaths::AppDataLocation), created on first use.
std::string StandardPresetsPath();
std::string UserPresetsPath();
std::string PresetsOrderFilePath();

// Remembered folders of the open dialogs ------------------------------------------------------
inline constexpr const char lastVideoDirectory[] = "lastVideoDirectory";         // string
inline constexpr const char lastAudioDirectory[] = "lastAudioDirectory";         // string
inline constexpr const char lastImageDirectory[] = "lastImageDirectory";         // string
inline constexpr const char lastAddFolderDirectory[] = "lastAddFolderDirectory"; // string
inline constexpr const char lastDVDDirectory[] = "lastDVDDirectory";             // string
inline constexpr const char lastWatermarkPath[] = "lastWatermarkPath";           // string

// Main window ---------------------------------------------------------------------------------
inline constexpr const char selectedCloseAction[] = "selectedCloseAction"; // int
inline constexpr int selectedCloseActionDefault = 1;
inline constexpr const char dontShowCloseDialog[] = "dontShowCloseDialog"; // bool
inline constexpr bool dontShowCloseDialogDefault = false;
inline constexpr const char appWindowGeometry[] = "appWindowGeometry";         // bytes
inline constexpr const char appWindowState[] = "appWindowState";               // bytes
inline constexpr const char appWindowGeometryFixX[] = "appWindowGeometryFixX"; // int
inline constexpr int appWindowGeometryFixXDefault = -1;
inline constexpr const char appWindowGeometryFixY[] = "appWindowGeometryFixY"; // int
inline constexpr int appWindowGeometryFixYDefault = -1;
inline constexpr const char appWindowGeometryFixW[] = "appWindowGeometryFixW"; // int
inline constexpr int appWindowGeometryFixWDefault = 1024;
inline constexpr const char appWindowGeometryFixH[] = "appWindowGeometryFixH"; // int
inline constexpr int appWindowGeometryFixHDefault = 720;
inline constexpr const char appWindowGeometryFixMax[] = "appWindowGeometryFixMax"; // bool
inline constexpr bool appWindowGeometryFixMaxDefault = false;
inline constexpr const char playerSizeRatio[] = "playerSizeRatio";                   // double
inline constexpr const char playerMaximizedSizeRatio[] = "playerMaximizedSizeRatio"; // double
inline constexpr const char localeDefault[] = "en";

// Effects -------------------------------------------------------------------------------------
inline constexpr const char rememberedEffectAction[] = "rememberedEffectAction"; // int
inline constexpr int rememberedEffectActionUndefined = 0;
inline constexpr int rememberedEffectActionApply = 1;
inline constexpr int rememberedEffectActionReject = 2;
inline constexpr int rememberedEffectActionDefault = rememberedEffectActionUndefined;

// Preferences, tutorials, updates -------------------------------------------------------------
inline constexpr const char autoDownloadUpdate[] = "autoDownloadUpdate"; // bool
inline constexpr bool autoDownloadUpdateDefault = false;
inline constexpr const char walkthroughEnabled[] = "walkthroughEnabled"; // bool
inline constexpr bool walkthroughEnabledDefault = true;
inline constexpr const char showIntroTutorial[] = "showIntroTutorial"; // bool
inline constexpr bool showIntroTutorialDefault = true;
inline constexpr const char showSettingsIntroTutorialCheckbox[] = "showSettingsIntroTutorialCheckbox"; // bool
inline constexpr bool showSettingsIntroTutorialCheckboxDefault = true;

} // namespace Settings

namespace Velmora::Converter {
// Key of the image quality (a 64-bit integer, percent) inside a trimmed preset's video settings.
inline constexpr const char PRESET_KEY_IMAGE_QUALITY[] = "KBT_IMAGE_QUALITY";
} // namespace Velmora::Converter

namespace Velmora {
using Converter::PRESET_KEY_IMAGE_QUALITY;
} // namespace Velmora
