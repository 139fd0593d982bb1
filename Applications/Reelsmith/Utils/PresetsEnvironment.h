#pragma once

#include "ProgramShell/ISettingsManager.h"

#include <functional>
#include <memory>
#include <string>

namespace Velmora::Presets {

// Where the preset browser finds the application's settings and customization. Normally the
// application object's; tests (which run without one) install their own stores here.
std::shared_ptr<App::ISettingsManager> GetSettings();
void SetSettingsOverride(std::shared_ptr<App::ISettingsManager> settings);

// A string of the product customization; empty when absent.
std::string GetCustomizationString(const std::string& key);
// Replaces the customization lookup (tests); an empty function restores it.
void SetCustomizationOverride(std::function<std::string(const std::string&)> lookup);

// True on the program's first start (and when the start count is unknown: false).
bool IsFirstLaunch();

} // namespace Velmora::Presets

namespace Velmora::Presets {
// The standard catalogue in the program's resources folder (which REELSMITH_RESOURCES_DIR may
// name), and the user's preset file.
std::string StandardPresetsPath();
std::string UserPresetsPath();
} // namespace Velmora::Presets
