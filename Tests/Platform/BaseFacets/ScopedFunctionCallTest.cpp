/*
 * Checks the pairing of two callbacks over a scope: exit runs when the object is destroyed, and
 * only if enter has completed. Enter runs in the constructor, or later in ScopeEnter when the
 * third argument is false.
 */
#include "BaseFacets/ScopedFunctionCall.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Velmora::Core::ScopedFunctionCall;

TEST(ScopedFunctionCall, EnterNowRunsEnterThenExitOnce)
{
    std::string log;
    {
        ScopedFunctionCall call([&] { log += "enter;"; }, [&] { log += "exit;"; });
        EXPECT_EQ(log, "enter;");
        call.ScopeEnter(); // already entered: nothing
        EXPECT_EQ(log, "enter;");
    }
    EXPECT_EQ(log, "enter;exit;");
}

TEST(ScopedFunctionCall, DeferredEnterRunsNothingUntilScopeEnter)
{
    std::string log;
    {
        auto call =
            std::make_shared<ScopedFunctionCall>([&] { log += "enter;"; }, [&] { log += "exit;"; }, false);
        EXPECT_EQ(log, "");
    }
    EXPECT_EQ(log, "") << "exit must not run when enter never ran";
    {
        auto call =
            std::make_shared<ScopedFunctionCall>([&] { log += "enter;"; }, [&] { log += "exit;"; }, false);
        call->ScopeEnter();
        EXPECT_TRUE(call->IsEntered());
    }
    EXPECT_EQ(log, "enter;exit;");
}

TEST(ScopedFunctionCall, ThrowingEnterSkipsExit)
{
    int exits = 0;
    {
        ScopedFunctionCall call([] { throw std::runtime_error("init failed"); }, [&] { ++exits; }, false);
        // The object outlives the failed enter, so its destructor does run and has to see that
        // nothing was entered.
        EXPECT_THROW(call.ScopeEnter(), std::runtime_error);
        EXPECT_FALSE(call.IsEntered());
    }
    EXPECT_EQ(exits, 0);
    // Here the constructor itself throws, so no object exists and no destructor can call exit.
    EXPECT_THROW(ScopedFunctionCall([] { throw std::logic_error("x"); }, [&] { ++exits; }), std::logic_error);
    EXPECT_EQ(exits, 0);
}

TEST(ScopedFunctionCall, ThrowingExitIsContained)
{
    // Destructors are noexcept by default, so an exception leaving this one would end the program.
    EXPECT_NO_THROW({ ScopedFunctionCall call([] {}, [] { throw std::runtime_error("teardown"); }); });
}

} // namespace
