#pragma once

#include "Velmora/CallStack.h"

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception/error_info.hpp>
#include <boost/exception/exception.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Velmora {

// The call stack at the point where the exception was decorated (see AddStack).
using TagCallStack = boost::error_info<struct TagCallStackTag, std::string>;
// An optional human-readable description; what() returns it when present.
using TagDescription = boost::error_info<struct TagDescriptionTag, std::string>;

// Root of the program's own exceptions. Carries Boost error information and can travel in a
// boost::exception_ptr. Derived classes add no data members; data travels as error_info tags.
class Exception : public virtual std::exception, public virtual boost::exception
{
public:
    Exception() = default;
    explicit Exception(const std::string& description) { *this << TagDescription(description); }

    const char* what() const noexcept override
    {
        if (const std::string* text = boost::get_error_info<TagDescription>(*this))
            return text->c_str();
        return "Velmora::Exception";
    }
};

namespace Details {
template <class E>
constexpr bool IsVelmoraException = std::is_base_of<Exception, E>::value;
template <class E>
constexpr bool IsStandardError = !std::is_base_of<Exception, E>::value
    && (std::is_base_of<std::logic_error, E>::value || std::is_base_of<std::runtime_error, E>::value);
} // namespace Details

// Standard errors: returns a new error of the same type whose text is the old text, a newline
// and the current call stack. The given error is left unchanged.
template <class E>
std::enable_if_t<Details::IsStandardError<E>, const E> AddStack(const E& e)
{
    return E(std::string(e.what()) + "\n" + GetCallStack());
}

// Velmora exceptions: attaches the current call stack as TagCallStack and returns the same object.
template <class E>
std::enable_if_t<Details::IsVelmoraException<E>, const E&> AddStack(const E& e)
{
    e << TagCallStack(GetCallStack());
    return e;
}

// Text of everything an exception carries (message, throw location, error information).
inline std::string DiagnosticText(const std::exception& e)
{
    return boost::diagnostic_information(e);
}

} // namespace Velmora

// The usual way to raise a broken precondition: decorate with the call stack and throw with the
// function signature, source file and line.
#define VELMORA_THROW(e) BOOST_THROW_EXCEPTION(::Velmora::AddStack(e))
