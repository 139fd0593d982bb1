#pragma once

namespace Velmora::Logging {

// Verbosity of the program's verbose log lines (glog's VLOG level, the "v" flag).
void SetLogLevel(int level);
int GetLogLevel();
// Buffering level of log lines (glog's "logbuflevel"): lines at or below it are buffered,
// -1 writes every line at once.
void SetLogBufLevel(int level);
int GetLogBufLevel();

// Take the levels from the environment ("GLOG_v", "GLOG_logbuflevel"). Return false, changing
// nothing, when the variable is unset or not an integer.
bool ResetLogLevelToEnvironment();
bool ResetLogBufLevelToEnvironment();

} // namespace Velmora::Logging
