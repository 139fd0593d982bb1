/*
 * Records that crash reporting was set up and logs the product id, or "?" for a null
 * customization; a repeated call only logs again.
 */
#include "CrashSender.h"

#include <glog/logging.h>

#include <atomic>

namespace Velmora::Tracking {

namespace {
std::atomic<bool> g_initialized{false};
} // namespace

void InitializeCrashSender(const std::shared_ptr<App::ICustomizationManager>& customization)
{
    g_initialized = true;
    VLOG(30) << "Crash reports of " << (customization ? customization->GetProductId() : std::string("?"))
             << " are kept locally";
}

bool IsCrashSenderInitialized()
{
    return g_initialized;
}

} // namespace Velmora::Tracking
