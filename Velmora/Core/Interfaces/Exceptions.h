#pragma once

#include "Velmora/Core/Interfaces/PropertyTypes.h"
#include "Velmora/Exception.h"

#include <boost/exception/error_info.hpp>

#include <string>

namespace Velmora::Core {

// Failures of the core library.
class CoreException : public virtual Velmora::Exception
{
public:
    CoreException() = default;
    explicit CoreException(const std::string& description)
        : Velmora::Exception(description)
    {
    }
};

// Failures of the property tree.
class PropertyException : public virtual CoreException
{
public:
    using TagPropertyName = boost::error_info<struct TagPropertyNameTag, std::string>;
    using TagPropertyType = boost::error_info<struct TagPropertyTypeTag, Velmora::PropertyTypes>;
    using TagMethodName = boost::error_info<struct TagMethodNameTag, std::string>;

    PropertyException() = default;
    explicit PropertyException(const std::string& description)
        : Velmora::Exception(description)
    {
    }
};

// An operation was called on a property whose type does not support it.
class MethodIsNotApplicable : public PropertyException
{
public:
    MethodIsNotApplicable() = default;
    explicit MethodIsNotApplicable(const std::string& description)
        : Velmora::Exception(description)
    {
    }
};

// Input/output failures (files, streams).
class IOException : public virtual CoreException
{
public:
    using TagPath = boost::error_info<struct TagIOPathTag, std::string>;

    IOException() = default;
    explicit IOException(const std::string& description)
        : Velmora::Exception(description)
    {
    }
};

} // namespace Velmora::Core
