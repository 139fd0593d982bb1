/*
 * Reads the steady and system clocks in microseconds, unless a process-wide override pointer names
 * another clock to ask. ScopedClockOverride swaps these pointers and puts the old ones back.
 */
#include "BaseClock/Clock.h"

#include <atomic>
#include <chrono>

namespace Velmora::Time {

namespace {
// Null means the real clock is read. The pointer does not own its clock.
std::atomic<const IClock*> g_steadyOverride{nullptr};
std::atomic<const IClock*> g_systemOverride{nullptr};

template <class C>
std::int64_t Microseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(C::now().time_since_epoch()).count();
}
} // namespace

std::int64_t SteadyClock::Now() const
{
    if (const IClock* clock = g_steadyOverride.load(std::memory_order_acquire))
        return clock->Now();
    return Microseconds<std::chrono::steady_clock>();
}

std::int64_t SystemClock::Now() const
{
    if (const IClock* clock = g_systemOverride.load(std::memory_order_acquire))
        return clock->Now();
    return Microseconds<std::chrono::system_clock>();
}

std::int64_t ManualClock::Now() const
{
    return m_now.load(std::memory_order_acquire);
}

void ManualClock::Set(std::int64_t microseconds)
{
    m_now.store(microseconds, std::memory_order_release);
}

void ManualClock::Advance(std::int64_t microseconds)
{
    m_now.fetch_add(microseconds, std::memory_order_acq_rel);
}

// A null argument stores the current pointer again, leaving that clock as it was.
ScopedClockOverride::ScopedClockOverride(const IClock* steady, const IClock* system)
    : m_previousSteady(g_steadyOverride.exchange(steady ? steady : g_steadyOverride.load()))
    , m_previousSystem(g_systemOverride.exchange(system ? system : g_systemOverride.load()))
{
}

// Restores what this object found, so nested overrides must end in reverse order of creation.
ScopedClockOverride::~ScopedClockOverride()
{
    g_steadyOverride.store(m_previousSteady);
    g_systemOverride.store(m_previousSystem);
}

} // namespace Velmora::Time
