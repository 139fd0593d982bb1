/*
 * A guard object calls its stored callable from its destructor while its active flag is set;
 * moving from it or dismissing it clears the flag.
 */
#pragma once

#include <type_traits>
#include <utility>

namespace Velmora {

// Runs a callable when the scope is left (normally or by an exception) unless dismissed.
template <class F>
class ScopeExit
{
public:
    explicit ScopeExit(F f) noexcept(std::is_nothrow_move_constructible<F>::value)
        : m_f(std::move(f))
    {
    }
    // The callable moves before the flag is taken, so if that move throws, the source stays armed.
    ScopeExit(ScopeExit&& other) noexcept(std::is_nothrow_move_constructible<F>::value)
        : m_f(std::move(other.m_f))
        , m_active(std::exchange(other.m_active, false))
    {
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ScopeExit& operator=(ScopeExit&&) = delete;
    // An exception escaping the callable ends in std::terminate.
    ~ScopeExit() noexcept
    {
        if (m_active)
            m_f();
    }

    void Dismiss() noexcept { m_active = false; }

private:
    F m_f;
    bool m_active = true;
};

// Decay makes the guard own a copy of an lvalue callable.
template <class F>
ScopeExit<std::decay_t<F>> MakeScopeExit(F&& f)
{
    return ScopeExit<std::decay_t<F>>(std::forward<F>(f));
}

} // namespace Velmora
