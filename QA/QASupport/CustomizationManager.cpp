/*
 * Wraps a customization and lets a test configuration file replace its product version. The
 * constructor opens that file and keeps the wrapped object alive; GetProductVersion looks in the
 * file at each call and falls back to the wrapped object.
 */
#include "CustomizationManager.h"

#include <glog/logging.h>

#include <stdexcept>

namespace Velmora::QA {

namespace {
const char* const VersionKey = "GetProductVersion";
} // namespace

CustomizationManager::CustomizationManager(const ioPath& testConfigPath,
                                           const std::shared_ptr<App::ICustomizationManager>& real)
    : m_impl(std::make_unique<Impl>())
    , m_real(real.get())
{
    if (!real)
        throw std::invalid_argument("The test customization needs a customization to wrap");
    m_impl->real = real;
    try {
        m_impl->testConfig = std::make_unique<App::ConfigFile>(testConfigPath);
    } catch (const App::ConfigFile::OpenFileError&) {
        // The failure is only logged: testConfig stays null, and GetProductVersion then gives the
        // real version.
        LOG(ERROR) << "Cannot open testing customization config file: " << testConfigPath.utf8();
    }
}

CustomizationManager::~CustomizationManager() = default;

Core::Version CustomizationManager::GetProductVersion() const
{
    if (m_impl->testConfig && m_impl->testConfig->HasKey(VersionKey))
        return Core::Util::VersionFromString(m_impl->testConfig->GetString(VersionKey), ".");
    return m_real->GetProductVersion();
}

} // namespace Velmora::QA
