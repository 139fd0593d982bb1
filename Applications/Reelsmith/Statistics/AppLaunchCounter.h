#pragma once

#include "ProgramShell/ISettingsManager.h"

#include <cstdint>
#include <memory>

namespace Velmora::Converter {

class IAppLaunchCounter
{
public:
    virtual ~IAppLaunchCounter() = default;
    virtual std::uint64_t GetLaunchCount() const = 0;
};

// How many times the program has been started, kept in the application settings. The first
// Initialize of a process counts the current start.
class AppLaunchCounter : public IAppLaunchCounter
{
public:
    // Throws std::invalid_argument "Invalid settingsManager" for a null store (nothing counted).
    static AppLaunchCounter& Initialize(const std::shared_ptr<App::ISettingsManager>& settings);
    // Throws std::logic_error before a successful Initialize.
    static AppLaunchCounter& GetInstance();

    bool IsInitialized() const { return m_settings != nullptr; }
    std::uint64_t GetLaunchCount() const override;
    void SetLaunchCount(std::uint64_t count);

private:
    explicit AppLaunchCounter(std::shared_ptr<App::ISettingsManager> settings);
    static AppLaunchCounter& PrivateGetInstance(const std::shared_ptr<App::ISettingsManager>* settings);

    std::shared_ptr<App::ISettingsManager> m_settings;
};

} // namespace Velmora::Converter
