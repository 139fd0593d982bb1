#pragma once

#include <functional>

namespace Velmora::Core {

// Runs `enter` (at construction, or later through ScopeEnter when `enterNow` is false) and runs
// `exit` at destruction, but only when `enter` completed. An exception from `enter` leaves through
// the constructor or ScopeEnter and the exit function is then not run. An exception from `exit`
// is logged and swallowed (destructors do not throw).
class ScopedFunctionCall
{
public:
    ScopedFunctionCall(std::function<void()> enter, std::function<void()> exit, bool enterNow = true);
    ~ScopedFunctionCall();
    ScopedFunctionCall(const ScopedFunctionCall&) = delete;
    ScopedFunctionCall& operator=(const ScopedFunctionCall&) = delete;

    // Runs the enter function; does nothing when already entered.
    void ScopeEnter();
    // Runs the exit function now (once) when entered.
    void ScopeExit();
    bool IsEntered() const noexcept { return m_entered; }

private:
    std::function<void()> m_enter;
    std::function<void()> m_exit;
    bool m_entered = false;
};

} // namespace Velmora::Core
