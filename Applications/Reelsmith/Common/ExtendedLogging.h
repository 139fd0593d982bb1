#pragma once

#include <string>

namespace Velmora {

// Extended logging on: verbose level 4000 and unbuffered lines. Off: the levels the
// environment gives (0 when it gives none).
void SetExtendedLogsEnabled(bool enabled);

} // namespace Velmora

namespace google {

// Sets up glog's log files in "$XDG_STATE_HOME/Velmora/<product>" ($HOME/.local/state when
// XDG_STATE_HOME is unset), removes this program's log files there whose status changed more
// than `daysToKeep` days ago, and starts glog. Severities below `minFileSeverity` go to no file.
// Returns false, touching nothing, when HOME or USER is unset; false when the folder is not
// available or the clock cannot be read.
bool InitVelmoraLogging(const std::string& productName, int minFileSeverity, long long daysToKeep);

// The log folder InitVelmoraLogging uses for the product (empty when HOME is unset).
std::string VelmoraLogFolder(const std::string& productName);

} // namespace google
