#pragma once

#include "ProgramShell/ICustomizationManager.h"

#include <memory>

namespace Velmora::Tracking {

// Crash reports stay on this machine (in the log folder); this only records which product
// they belong to. Nothing is ever sent.
void InitializeCrashSender(const std::shared_ptr<App::ICustomizationManager>& customization);
bool IsCrashSenderInitialized();

} // namespace Velmora::Tracking
