#pragma once

#include <atomic>
#include <cstdint>

namespace Velmora::Time {

// A clock reading in microseconds.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual std::int64_t Now() const = 0;
};

// Monotonic time in microseconds from an arbitrary start; for measuring durations.
// Reads the installed test clock while a ScopedClockOverride is alive.
class SteadyClock : public IClock
{
public:
    std::int64_t Now() const override;
};

// Wall-clock time in microseconds since 1970-01-01 UTC.
// Reads the installed test clock while a ScopedClockOverride is alive.
class SystemClock : public IClock
{
public:
    std::int64_t Now() const override;
};

// A clock for tests that moves only when told. Thread-safe.
class ManualClock : public IClock
{
public:
    explicit ManualClock(std::int64_t start = 0)
        : m_now(start)
    {
    }
    std::int64_t Now() const override;
    void Set(std::int64_t microseconds);
    void Advance(std::int64_t microseconds);

private:
    std::atomic<std::int64_t> m_now;
};

// While alive, every SteadyClock (and SystemClock, when `system` is given) reads the given
// clocks. Overrides nest; the previous one is restored at destruction. The clocks must outlive
// the override.
class ScopedClockOverride
{
public:
    explicit ScopedClockOverride(const IClock* steady, const IClock* system = nullptr);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    const IClock* m_previousSteady;
    const IClock* m_previousSystem;
};

} // namespace Velmora::Time
