#pragma once

namespace Velmora {

// Crash reporting: on a fatal signal the stack is written to the log (nothing is sent).
class CrashlyticsTracker
{
public:
    static void Initialize();
    static bool IsInitialized();
};

} // namespace Velmora
