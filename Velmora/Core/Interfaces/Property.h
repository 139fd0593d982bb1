#pragma once

#include "Velmora/Core/Interfaces/Exceptions.h"
#include "Velmora/Core/Interfaces/PropertyTypes.h"
#include "Velmora/Exception.h"

#include <boost/assert/source_location.hpp>
#include <boost/throw_exception.hpp>

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Velmora::Core {

// A tree of named values. A property has a name, a type (PropertyTypes), a value of that type and,
// when it is of the array type (PT_ARRAY, set by SetArrayType), an ordered list of named children
// that it owns by value. Names need not be unique; lookups by name return the first match.
//
// Typed reads convert between the numeric kinds (bool, long long, double); reading a string
// from a number or a number from a string throws MethodIsNotApplicable.
class Property
{
public:
    using Children = std::vector<Property>;
    using iterator = Children::iterator;
    using const_iterator = Children::const_iterator;

    Property() = default;
    explicit Property(std::string name)
        : m_name(std::move(name))
    {
    }
    explicit Property(const char* name)
        : m_name(name ? name : "")
    {
    }
    Property(std::string name, const std::string& value)
        : m_name(std::move(name))
    {
        *this = value;
    }
    Property(std::string name, const char* value)
        : m_name(std::move(name))
    {
        *this = value;
    }
    Property(std::string name, double value)
        : m_name(std::move(name))
    {
        *this = value;
    }
    Property(std::string name, long long value)
        : m_name(std::move(name))
    {
        *this = value;
    }
    Property(std::string name, bool value)
        : m_name(std::move(name))
    {
        *this = value;
    }
    template <class I,
              std::enable_if_t<std::is_arithmetic<I>::value && !std::is_same<I, bool>::value
                                   && !std::is_same<I, double>::value && !std::is_same<I, long long>::value,
                               int> = 0>
    Property(std::string name, I value)
        : m_name(std::move(name))
    {
        *this = value;
    }

    Property(const Property&) = default;
    Property(Property&&) noexcept = default;
    Property& operator=(const Property&) = default;
    Property& operator=(Property&&) noexcept = default;

    // Typed assignments: keep the name, replace type and value (an array loses its children).
    Property& operator=(const std::string& value) { return Assign(PT_STRING, value); }
    Property& operator=(const char* value) { return Assign(PT_STRING, std::string(value ? value : "")); }
    Property& operator=(double value) { return Assign(PT_DOUBLE, value); }
    Property& operator=(long long value) { return Assign(PT_INT64, value); }
    Property& operator=(bool value) { return Assign(PT_BOOL, value); }
    template <class I,
              std::enable_if_t<std::is_arithmetic<I>::value && !std::is_same<I, bool>::value
                                   && !std::is_same<I, double>::value && !std::is_same<I, long long>::value,
                               int> = 0>
    Property& operator=(I value)
    {
        if constexpr (std::is_floating_point<I>::value)
            return Assign(PT_DOUBLE, static_cast<double>(value));
        else
            return Assign(PT_INT64, static_cast<long long>(value));
    }

    const std::string& GetName() const noexcept { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    PropertyTypes GetType() const noexcept { return m_type; }
    bool IsArray() const noexcept { return m_type == PT_ARRAY; }
    bool IsEmpty() const noexcept { return m_type == PT_EMPTY; }

    // Turns the property into an array; a scalar value is dropped, children are kept.
    void SetArrayType()
    {
        m_type = PT_ARRAY;
        m_value = std::monostate();
    }

    // Drops value and children; the name stays.
    void Clear()
    {
        m_type = PT_EMPTY;
        m_value = std::monostate();
        m_children.clear();
    }

    // Typed reads of this property's own value.
    std::string GetString() const { return GetValueT<std::string>(); }
    long long GetInt64() const { return GetValueT<long long>(); }
    double GetDouble() const { return GetValueT<double>(); }
    bool GetBool() const { return GetValueT<bool>(); }

    // GetValueT<std::string | double | long long | bool | other arithmetic>().
    template <class T>
    T GetValueT() const
    {
        T value{};
        if (!TryGetValueT(value))
            ThrowNotApplicable(ReaderName<T>(), BOOST_CURRENT_LOCATION);
        return value;
    }
    // As above, but gives `fallback` when the value cannot be read as T. Never throws.
    template <class T>
    T GetValueT(const T& fallback) const
    {
        T value{};
        return TryGetValueT(value) ? value : fallback;
    }

    // Reads the value as T into `value`; false (and `value` untouched) when it cannot.
    template <class T>
    bool TryGetValueT(T& value) const
    {
        if constexpr (std::is_same<T, std::string>::value) {
            if (m_type != PT_STRING)
                return false;
            value = std::get<std::string>(m_value);
            return true;
        } else if constexpr (std::is_same<T, bool>::value) {
            switch (m_type) {
            case PT_BOOL:
                value = std::get<bool>(m_value);
                return true;
            case PT_INT64:
                value = std::get<long long>(m_value) != 0;
                return true;
            case PT_DOUBLE:
                value = std::get<double>(m_value) != 0.0;
                return true;
            default:
                return false;
            }
        } else if constexpr (std::is_floating_point<T>::value) {
            switch (m_type) {
            case PT_DOUBLE:
                value = static_cast<T>(std::get<double>(m_value));
                return true;
            case PT_INT64:
                value = static_cast<T>(std::get<long long>(m_value));
                return true;
            case PT_BOOL:
                value = std::get<bool>(m_value) ? T(1) : T(0);
                return true;
            default:
                return false;
            }
        } else {
            static_assert(std::is_integral<T>::value, "unsupported property value type");
            long long wide = 0;
            switch (m_type) {
            case PT_INT64:
                wide = std::get<long long>(m_value);
                break;
            case PT_BOOL:
                wide = std::get<bool>(m_value) ? 1 : 0;
                break;
            case PT_DOUBLE: {
                const double d = std::get<double>(m_value);
                // Only values that fit: no undefined conversion of NaN or huge doubles.
                if (!(d > -9.2233720368547758e18 && d < 9.2233720368547758e18))
                    return false;
                wide = static_cast<long long>(d);
                break;
            }
            default:
                return false;
            }
            value = static_cast<T>(wide);
            return true;
        }
    }

    // Children, in order.
    std::size_t Count() const noexcept { return m_children.size(); }
    const Children& GetChildren() const noexcept { return m_children; }
    iterator begin() noexcept { return m_children.begin(); }
    iterator end() noexcept { return m_children.end(); }
    const_iterator begin() const noexcept { return m_children.begin(); }
    const_iterator end() const noexcept { return m_children.end(); }

    // The first child of that name, or end().
    iterator FindChild(const std::string& name)
    {
        for (auto it = m_children.begin(); it != m_children.end(); ++it)
            if (it->m_name == name)
                return it;
        return m_children.end();
    }
    const_iterator FindChild(const std::string& name) const
    {
        return const_cast<Property*>(this)->FindChild(name);
    }
    bool ChildExists(const std::string& name) const { return FindChild(name) != end(); }

    // The first child of that name, or null.
    Property* GetChild(const std::string& name)
    {
        auto it = FindChild(name);
        return it == end() ? nullptr : &*it;
    }
    const Property* GetChild(const std::string& name) const
    {
        return const_cast<Property*>(this)->GetChild(name);
    }

    // Child by position or by name; throws PropertyException when there is none.
    Property& operator[](std::size_t index)
    {
        if (index >= m_children.size())
            ThrowMissing("child index " + std::to_string(index) + " out of range");
        return m_children[index];
    }
    const Property& operator[](std::size_t index) const { return (*const_cast<Property*>(this))[index]; }
    Property& operator[](const std::string& name)
    {
        Property* child = GetChild(name);
        if (!child)
            ThrowMissing("no child named \"" + name + "\"");
        return *child;
    }
    const Property& operator[](const std::string& name) const { return (*const_cast<Property*>(this))[name]; }

    // Follows child names separated by `separator` ("a/b/c"); null when a step is missing.
    const Property* FindPath(const std::string& path, char separator = '/') const
    {
        const Property* node = this;
        std::size_t start = 0;
        while (node && start <= path.size()) {
            const std::size_t stop = path.find(separator, start);
            const std::string step =
                path.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
            node = node->GetChild(step);
            if (stop == std::string::npos)
                break;
            start = stop + 1;
        }
        return node;
    }
    Property* FindPath(const std::string& path, char separator = '/')
    {
        return const_cast<Property*>(static_cast<const Property*>(this)->FindPath(path, separator));
    }

    // Appends a child (array properties only) and returns it.
    Property& Add(const Property& child) { return Add(Property(child)); }
    Property& Add(Property&& child)
    {
        if (m_type != PT_ARRAY)
            ThrowNotApplicable("Add", BOOST_CURRENT_LOCATION);
        m_children.push_back(std::move(child));
        return m_children.back();
    }

    // Removes the first child of that name; false when there is none.
    bool RemoveChild(const std::string& name)
    {
        auto it = FindChild(name);
        if (it == end())
            return false;
        m_children.erase(it);
        return true;
    }
    iterator Erase(const_iterator position) { return m_children.erase(position); }

    // Sets the value of the first child of that name, or appends a new child when there is none.
    // Array properties only; otherwise throws MethodIsNotApplicable and changes nothing.
    template <class T>
    Property& SetChildT(const std::string& name, const T& value)
    {
        if (m_type != PT_ARRAY)
            ThrowNotApplicable("SetChildT", BOOST_CURRENT_LOCATION);
        auto it = FindChild(name);
        if (it != end()) {
            *it = value;
            return *it;
        }
        return CreateChildT<T>(name, value);
    }

    // Appends a new child, without looking for one of the same name. Array properties only.
    template <class T>
    Property& CreateChildT(const std::string& name, const T& value)
    {
        if (m_type != PT_ARRAY)
            ThrowNotApplicable("CreateChildT", BOOST_CURRENT_LOCATION);
        Property child(name, value);
        m_children.push_back(child);
        return m_children.back();
    }

    Property& SetChild(const std::string& name, const char* value)
    {
        return SetChildT<std::string>(name, std::string(value ? value : ""));
    }

    // Value of the first child of that name read as T, or `fallback` when missing or unreadable.
    template <class T>
    T GetChildT(const std::string& name, const T& fallback) const
    {
        const Property* child = GetChild(name);
        return child ? child->GetValueT<T>(fallback) : fallback;
    }
    std::string GetChildString(const std::string& name, const std::string& fallback = std::string()) const
    {
        return GetChildT<std::string>(name, fallback);
    }

    bool operator==(const Property& o) const
    {
        return m_type == o.m_type && m_name == o.m_name && m_value == o.m_value && m_children == o.m_children;
    }
    bool operator!=(const Property& o) const { return !(*this == o); }

private:
    template <class T>
    static const char* ReaderName()
    {
        if constexpr (std::is_same<T, std::string>::value)
            return "GetString";
        else if constexpr (std::is_same<T, bool>::value)
            return "GetBool";
        else if constexpr (std::is_floating_point<T>::value)
            return "GetDouble";
        else
            return "GetInt64";
    }

    template <class V>
    Property& Assign(PropertyTypes type, V&& value)
    {
        m_children.clear();
        m_type = type;
        m_value = std::forward<V>(value);
        return *this;
    }

    // Thrown with the location of the public operation that failed.
    [[noreturn]] void ThrowNotApplicable(const char* method, const boost::source_location& where) const
    {
        MethodIsNotApplicable e;
        e << PropertyException::TagPropertyName(m_name) << PropertyException::TagPropertyType(m_type)
          << PropertyException::TagMethodName(method);
        boost::throw_exception(AddStack(e), where);
    }

    [[noreturn]] void ThrowMissing(const std::string& what) const
    {
        PropertyException e(what);
        e << PropertyException::TagPropertyName(m_name);
        BOOST_THROW_EXCEPTION(AddStack(e));
    }

    std::string m_name;
    PropertyTypes m_type = PT_EMPTY;
    std::variant<std::monostate, bool, long long, double, std::string> m_value;
    Children m_children;
};

} // namespace Velmora::Core
