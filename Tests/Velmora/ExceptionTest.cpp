/*
 * Checks how call stacks are taken and attached to exceptions, and what a handler can read from
 * them. AddStack is tested on both of its paths: a standard exception comes back as a new object
 * with the stack in its message, while a Velmora exception stays the same object and carries the
 * stack as Boost error info. VELMORA_THROW is then tested for the source location it adds, for
 * capture and later rethrow, and for catching through each base class.
 */
#include "Velmora/Exception.h"
#include "Velmora/CallStack.h"
#include "Velmora/Core/Interfaces/Exceptions.h"

#include <boost/exception/get_error_info.hpp>
#include <boost/exception_ptr.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Velmora::AddStack;
using Velmora::Core::MethodIsNotApplicable;

// Counts line ends, so a last line without one is not included.
int CountLines(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

// Kept out of line so that the function has a frame of its own on the stack.
__attribute__((noinline)) std::string StackFromNamedFunction()
{
    return Velmora::GetCallStack();
}

TEST(CallStack, IsReadableAndMultiLine)
{
    const std::string stack = StackFromNamedFunction();
    EXPECT_GE(CountLines(stack), 3) << stack;
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(stack.rfind("#0 ", 0), 0u) << stack;
}

TEST(AddStack, StandardErrorGetsMessageNewlineAndStackAndKeepsItsType)
{
    const std::invalid_argument original("abc");
    const auto decorated = AddStack(original);
    static_assert(std::is_same<std::decay_t<decltype(decorated)>, std::invalid_argument>::value);

    const std::string text = decorated.what();
    EXPECT_EQ(text.rfind("abc\n", 0), 0u) << text;
    // Skips the four characters of "abc\n", leaving only the stack to be counted.
    EXPECT_GE(CountLines(text.substr(4)), 2) << "expected a multi-line call stack";
    EXPECT_STREQ(original.what(), "abc");
}

TEST(AddStack, VelmoraExceptionIsTheSameObjectWithTheStackAttached)
{
    // Const on purpose: Boost lets error info be added through a const reference, so a caught
    // exception can be decorated in place.
    const MethodIsNotApplicable e;
    EXPECT_EQ(boost::get_error_info<Velmora::TagCallStack>(e), nullptr);
    const MethodIsNotApplicable& result = AddStack(e);
    // Comparing addresses rules out a copy, which would carry the stack while e itself stayed
    // without it.
    EXPECT_EQ(&result, &e);
    const std::string* stack = boost::get_error_info<Velmora::TagCallStack>(e);
    ASSERT_NE(stack, nullptr);
    EXPECT_GE(CountLines(*stack), 2);
}

void ThrowLogicError()
{
    VELMORA_THROW(std::logic_error("broken precondition"));
}

TEST(AddStack, ThrowIdiomCarriesLocationAndCanBeCaptured)
{
    boost::exception_ptr captured;
    try {
        ThrowLogicError();
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("broken precondition\n", 0), 0u);
        // std::logic_error is not related to boost::exception, so only a dynamic_cast on the
        // thrown object, which derives from both, can reach the error info.
        const auto* be = dynamic_cast<const boost::exception*>(&e);
        ASSERT_NE(be, nullptr);
        const char* const* function = boost::get_error_info<boost::throw_function>(*be);
        const char* const* file = boost::get_error_info<boost::throw_file>(*be);
        ASSERT_NE(function, nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_NE(std::string(*function).find("ThrowLogicError"), std::string::npos);
        EXPECT_NE(std::string(*file).find("ExceptionTest.cpp"), std::string::npos);
        EXPECT_NE(boost::get_error_info<boost::throw_line>(*be), nullptr);
        // Has to be taken inside the handler, while the exception is still current; the rethrow
        // below shows that the copy outlives it with its type kept.
        captured = boost::current_exception();
    }
    ASSERT_TRUE(captured);
    EXPECT_THROW(boost::rethrow_exception(captured), std::logic_error);
}

TEST(Exceptions, HierarchyIsCatchableThroughEveryBase)
{
    auto raise = [] { VELMORA_THROW(MethodIsNotApplicable()); };
    EXPECT_THROW(raise(), Velmora::Core::PropertyException);
    EXPECT_THROW(raise(), Velmora::Core::CoreException);
    EXPECT_THROW(raise(), Velmora::Exception);
    EXPECT_THROW(raise(), std::exception);
    EXPECT_THROW(raise(), boost::exception);
    try {
        raise();
    } catch (const Velmora::Exception& e) {
        EXPECT_NE(boost::get_error_info<Velmora::TagCallStack>(e), nullptr);
        EXPECT_NE(boost::get_error_info<boost::throw_line>(e), nullptr);
        EXPECT_FALSE(Velmora::DiagnosticText(e).empty());
    }
}

TEST(Exceptions, DescriptionIsTheMessage)
{
    const Velmora::Core::IOException e("disk gone");
    EXPECT_STREQ(e.what(), "disk gone");
    // Without a description, the message falls back to the name of the class.
    EXPECT_STREQ(Velmora::Exception().what(), "Velmora::Exception");
}

} // namespace
