#include "CrashlyticsTracker.h"

#include <glog/logging.h>

#include <atomic>

namespace Velmora {

namespace {
std::atomic<bool> g_initialized{false};
}

void CrashlyticsTracker::Initialize()
{
    if (g_initialized.exchange(true))
        return;
    google::InstallFailureSignalHandler();
}

bool CrashlyticsTracker::IsInitialized()
{
    return g_initialized;
}

} // namespace Velmora
