#pragma once
// A lock for a mutex that threads hold only briefly (some microseconds to some tens of them):
// when it is taken, the caller tries again for a while before it sleeps. Being put to sleep and
// woken costs about 0.1 ms on a busy machine, often far more when the holder is a background
// thread that lost its core while holding the mutex; for the GUI thread, which reads what
// workers write, that turned a dozen brief waits into milliseconds of a turn.

#include <chrono>
#include <mutex>

namespace Velmora::Core {

// How long a taken mutex is tried before the caller sleeps on it.
constexpr std::chrono::microseconds kBriefLockTrying{100};

// Tries `mutex` until it is taken or `trying` has passed; true when taken.
bool TryLockFor(std::mutex& mutex, std::chrono::microseconds trying);

// Locks `mutex`, trying for kBriefLockTrying before sleeping on it.
inline void LockBriefly(std::mutex& mutex)
{
    if (!mutex.try_lock() && !TryLockFor(mutex, kBriefLockTrying))
        mutex.lock();
}

// Locks `mutex` for its lifetime (LockBriefly).
class BriefLock
{
public:
    explicit BriefLock(std::mutex& mutex)
        : m_mutex(mutex)
    {
        LockBriefly(m_mutex);
    }
    ~BriefLock() { m_mutex.unlock(); }
    BriefLock(const BriefLock&) = delete;
    BriefLock& operator=(const BriefLock&) = delete;

private:
    std::mutex& m_mutex;
};

} // namespace Velmora::Core
