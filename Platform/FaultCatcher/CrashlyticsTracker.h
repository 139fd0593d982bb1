#pragma once

namespace Velmora {

// Crash reporting: on a fatal signal the stack is written to stderr and to the log file set by
// Logging::SetCrashLogFile (nothing is sent).
class CrashlyticsTracker
{
public:
    static void Initialize();
    static bool IsInitialized();
};

} // namespace Velmora
