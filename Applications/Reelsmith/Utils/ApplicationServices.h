#pragma once
// How the mediators reach the application's services. Without an application object (a test
// that builds the mediators alone) a settings store of their own stands in, kept for the whole
// process, and there is no customization.

#include "ProgramShell/Application.h"
#include "ProgramShell/SettingsManager.h"

#include <QCoreApplication>

#include <memory>

namespace Velmora::Mediators {

inline App::ISettingsManager& ApplicationSettings()
{
    if (auto* app = App::Application::Instance())
        if (const auto settings = app->GetSettingsManager())
            return *settings;
    // Written out when the Qt application object goes, while the folders it writes to are
    // still there: left to the end of the process, its last write made a test's temporary
    // home again after the test had removed it.
    static const std::shared_ptr<App::SettingsManager> fallback = [] {
        qAddPostRoutine([] { fallback->Sync(); });
        return std::make_shared<App::SettingsManager>("ReelsmithMediators", "Velmora");
    }();
    return *fallback;
}

inline std::shared_ptr<App::ICustomizationManager> Customization()
{
    if (auto* app = App::Application::Instance())
        return app->GetCustomizationManager();
    return nullptr;
}

} // namespace Velmora::Mediators
