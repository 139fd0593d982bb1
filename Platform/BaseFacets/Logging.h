#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// Text as it may stand in one log line: control characters (line breaks, tabs, escape
// sequences) become "\n", "\r", "\t" or "\xNN", so that a name from outside cannot start a
// line of its own. UTF-8 text stays as it is.
std::string EscapeControlCharacters(std::string_view text);

// Puts every log file of glog behind EscapeControlCharacters (the line's closing newline stays);
// warning, error and fatal lines are written through at once, in every file they go to.
// Call after glog's log destinations are set; once is enough.
void InstallEscapingLogFiles();

// The file that a crash report goes to besides stderr (normally the info log). The writer is
// safe in a signal handler: it only opens, writes and closes.
void SetCrashLogFile(const std::string& path);
void WriteToCrashLog(const char* data, std::size_t size);

} // namespace Velmora::Logging
