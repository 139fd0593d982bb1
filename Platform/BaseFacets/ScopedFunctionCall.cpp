/*
 * Pairs an enter and an exit function around a lifetime, with m_entered as the one state that both
 * ScopeEnter and ScopeExit test, so the pair may be run again after an early exit.
 */
#include "BaseFacets/ScopedFunctionCall.h"

#include <glog/logging.h>

#include <exception>
#include <utility>

namespace Velmora::Core {

ScopedFunctionCall::ScopedFunctionCall(std::function<void()> enter, std::function<void()> exit, bool enterNow)
    : m_enter(std::move(enter))
    , m_exit(std::move(exit))
{
    if (enterNow)
        ScopeEnter();
}

ScopedFunctionCall::~ScopedFunctionCall()
{
    try {
        ScopeExit();
    } catch (const std::exception& e) {
        LOG(ERROR) << "Exception in a scoped exit function: " << e.what();
    } catch (...) {
        LOG(ERROR) << "Unknown exception in a scoped exit function";
    }
}

void ScopedFunctionCall::ScopeEnter()
{
    if (m_entered)
        return;
    if (m_enter)
        m_enter();
    m_entered = true; // only once enter has completed
}

void ScopedFunctionCall::ScopeExit()
{
    if (!m_entered)
        return;
    // Cleared before the call, so an exit function that throws is not run a second time by the
    // destructor.
    m_entered = false;
    if (m_exit)
        m_exit();
}

} // namespace Velmora::Core
