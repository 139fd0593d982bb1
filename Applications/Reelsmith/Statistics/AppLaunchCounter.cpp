/*
 * Keeps the number of program starts in the settings store and offers it through one process-wide
 * object. Initialize and GetInstance both go through PrivateGetInstance, which holds the static
 * instance; its constructor reads the stored number, adds one and writes it back. Initialize has
 * to succeed before GetInstance is called. Later Initialize calls return the existing instance,
 * ignore their argument and count nothing.
 */
#include "AppLaunchCounter.h"

#include "Velmora/Exception.h"

#include <atomic>
#include <stdexcept>

namespace Velmora::Converter {

namespace {

const std::string KEY_LAUNCH_COUNT = "Statistics/LaunchCount";
std::atomic<bool> g_created{false};

} // namespace

AppLaunchCounter::AppLaunchCounter(std::shared_ptr<App::ISettingsManager> settings)
    : m_settings(std::move(settings))
{
    if (!m_settings)
        VELMORA_THROW(std::invalid_argument("Invalid settingsManager"));
    // A store without the key reads as 0, so the first start writes 1.
    SetLaunchCount(GetLaunchCount() + 1);
}

AppLaunchCounter& AppLaunchCounter::PrivateGetInstance(const std::shared_ptr<App::ISettingsManager>* settings)
{
    if (!settings && !g_created)
        VELMORA_THROW(std::logic_error("Usage of uninitialized AppLaunchCounter! Call Initialize() first!"));
    // A constructor that throws leaves the instance uncreated; the next call tries again.
    static AppLaunchCounter instance(*settings);
    g_created = true;
    return instance;
}

AppLaunchCounter& AppLaunchCounter::Initialize(const std::shared_ptr<App::ISettingsManager>& settings)
{
    return PrivateGetInstance(&settings);
}

AppLaunchCounter& AppLaunchCounter::GetInstance()
{
    return PrivateGetInstance(nullptr);
}

std::uint64_t AppLaunchCounter::GetLaunchCount() const
{
    return m_settings->ReadUInt64(KEY_LAUNCH_COUNT, 0);
}

void AppLaunchCounter::SetLaunchCount(std::uint64_t count)
{
    m_settings->Write(KEY_LAUNCH_COUNT, count);
    m_settings->Sync();
}

} // namespace Velmora::Converter
