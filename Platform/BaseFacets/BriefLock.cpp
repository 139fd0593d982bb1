#include "BaseFacets/BriefLock.h"

namespace Velmora::Core {

namespace {

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

bool TryLockFor(std::mutex& mutex, std::chrono::microseconds trying)
{
    const auto until = std::chrono::steady_clock::now() + trying;
    do {
        // The clock is read every few dozen tries: a try with its pause takes some 50 ns.
        for (int i = 0; i < 32; ++i) {
            if (mutex.try_lock())
                return true;
            CpuRelax();
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

} // namespace Velmora::Core
