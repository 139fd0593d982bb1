#pragma once

#include <string>

namespace Velmora::Core {

// A per-thread stack of named scopes, for diagnostics (crash and log reports).
class StackDebugInfo
{
public:
    // Pushes "function (file)" for its lifetime on the current thread.
    class Descr
    {
    public:
        Descr(const char* file, const char* function);
        ~Descr();
        Descr(const Descr&) = delete;
        Descr& operator=(const Descr&) = delete;
    };

    // The current thread's scopes, outermost first, one per line.
    static std::string Current();
};

} // namespace Velmora::Core
