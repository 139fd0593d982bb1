/*
 * Checks how a Property tree of named values is written, read and searched. Each test builds its
 * own properties, with arrays coming from the Array helper, so no state passes between tests. The
 * first group covers adding and updating children, including the error tags carried when a
 * non-array refuses. The last two tests cover conversions on typed reads and lookups by name,
 * index and path.
 */
#include "Velmora/Core/Interfaces/Property.h"

#include <boost/exception/get_error_info.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using Velmora::Core::MethodIsNotApplicable;
using Velmora::Core::Property;
using Velmora::Core::PropertyException;

// The type must be set explicitly: a name alone gives PT_EMPTY, which refuses children.
Property Array(const std::string& name)
{
    Property p(name);
    p.SetArrayType();
    return p;
}

TEST(PropertyChildSetters, SetChildTAppendsThenUpdatesInPlace)
{
    Property history = Array("lastDestinationDirectories");
    history.SetChildT<std::string>("first", "a");
    Property& path = history.SetChildT<std::string>("path", "x");
    EXPECT_EQ(path.GetString(), "x");
    ASSERT_EQ(history.Count(), 2u);

    history.SetChildT<std::string>("path", "y");
    ASSERT_EQ(history.Count(), 2u);
    EXPECT_EQ(history[1].GetName(), "path");
    EXPECT_EQ(history[1].GetString(), "y");
    EXPECT_EQ(history[0].GetString(), "a");

    // Typed assignment may change the child's type; it keeps its place.
    history.SetChildT<long long>("first", 7);
    EXPECT_EQ(history[0].GetType(), Velmora::PT_INT64);
    EXPECT_EQ(history[0].GetInt64(), 7);
}

TEST(PropertyChildSetters, CreateChildTAlwaysAppendsAndSetChildIsTheStringSetter)
{
    Property p = Array("root");
    p.CreateChildT<std::string>("path", "x");
    p.CreateChildT<std::string>("path", "x");
    EXPECT_EQ(p.Count(), 2u);

    Property a = Array("a");
    Property b = Array("a");
    a.SetChild("k", "v");
    a.SetChild("k", "w");
    b.SetChildT<std::string>("k", "v");
    b.SetChildT<std::string>("k", "w");
    // Equality also compares names and child order, so both roots are called "a".
    EXPECT_EQ(a, b);
    EXPECT_EQ(a["k"].GetType(), Velmora::PT_STRING);
}

TEST(PropertyChildSetters, EveryValueTypeRoundTripsThroughTheSetters)
{
    Property p = Array("settings");
    p.SetChildT<std::string>("s", "text");
    p.SetChildT<double>("d", 0.1);
    // This is -(2^53 + 1), which a double cannot hold exactly; a detour through double would give
    // -9007199254740992 and fail the check below.
    p.SetChildT<long long>("i", -9007199254740993LL);
    p.SetChildT<bool>("b", true);
    EXPECT_EQ(p["s"].GetString(), "text");
    EXPECT_DOUBLE_EQ(p["d"].GetDouble(), 0.1);
    EXPECT_EQ(p["i"].GetInt64(), -9007199254740993LL);
    EXPECT_TRUE(p["b"].GetBool());
    EXPECT_EQ(p["d"].GetType(), Velmora::PT_DOUBLE);
    EXPECT_EQ(p["b"].GetType(), Velmora::PT_BOOL);
}

TEST(PropertyChildSetters, OtherTypesThrowWithTheirTagsAndStayUnchanged)
{
    const std::vector<Property> nonArrays = {Property("empty"), Property("s", "v"), Property("d", 1.5),
                                             Property("i", 3LL), Property("b", false)};
    // The first item is the method name expected in the error tag. SetChild forwards to SetChildT,
    // which does the type check, so its row expects "SetChildT" too.
    const std::vector<std::pair<std::string, std::function<void(Property&)>>> setters = {
        {"SetChildT", [](Property& p) { p.SetChildT<std::string>("c", "v"); }},
        {"SetChildT", [](Property& p) { p.SetChild("c", "v"); }},
        {"CreateChildT", [](Property& p) { p.CreateChildT<long long>("c", 1); }},
    };
    for (const Property& original : nonArrays) {
        for (const auto& [method, call] : setters) {
            SCOPED_TRACE(original.GetName() + " " + method);
            Property p = original;
            try {
                call(p);
                ADD_FAILURE() << "no exception";
            } catch (const MethodIsNotApplicable& e) {
                // get_error_info gives null for an absent tag, so each pointer is asserted before
                // it is dereferenced.
                const auto* name = boost::get_error_info<PropertyException::TagMethodName>(e);
                ASSERT_NE(name, nullptr);
                EXPECT_EQ(*name, method);
                const auto* parent = boost::get_error_info<PropertyException::TagPropertyName>(e);
                ASSERT_NE(parent, nullptr);
                EXPECT_EQ(*parent, original.GetName());
                const auto* type = boost::get_error_info<PropertyException::TagPropertyType>(e);
                ASSERT_NE(type, nullptr);
                EXPECT_EQ(*type, original.GetType());
                EXPECT_NE(boost::get_error_info<Velmora::TagCallStack>(e), nullptr);
                EXPECT_NE(boost::get_error_info<boost::throw_line>(e), nullptr);
                const auto* function = boost::get_error_info<boost::throw_function>(e);
                ASSERT_NE(function, nullptr);
                // The setter passes its own BOOST_CURRENT_LOCATION to the shared throw helper, so
                // the recorded function is the setter. It can be a whole signature rather than a
                // bare name, hence the substring search.
                EXPECT_NE(std::string(*function).find(method), std::string::npos) << *function;
            }
            EXPECT_EQ(p, original);
        }
    }
}

TEST(Property, TypedReadsConvertNumbersAndRefuseTheRest)
{
    EXPECT_EQ(Property("d", 2.9).GetInt64(), 2);
    EXPECT_DOUBLE_EQ(Property("i", 3LL).GetDouble(), 3.0);
    EXPECT_TRUE(Property("i", 3).GetBool());
    EXPECT_EQ(Property("b", true).GetValueT<int>(), 1);
    EXPECT_THROW(Property("s", "5").GetInt64(), MethodIsNotApplicable);
    EXPECT_THROW(Property("i", 5).GetString(), MethodIsNotApplicable);
    // 1e300 lies outside the long long range of about ±9.22e18, so TryGetValueT returns false
    // before any cast and GetValueT throws.
    EXPECT_THROW(Property("d", 1e300).GetInt64(), MethodIsNotApplicable);
    EXPECT_THROW(Array("a").GetDouble(), MethodIsNotApplicable);

    Property p = Array("p");
    p.SetChildT<std::string>("s", "x");
    EXPECT_EQ(p.GetChildT<long long>("s", 42), 42);    // unreadable
    EXPECT_EQ(p.GetChildT<long long>("none", 43), 43); // missing
    EXPECT_EQ(p.GetChildString("s"), "x");
}

TEST(Property, LookupsByNameIndexAndPath)
{
    Property root = Array("root");
    Property& inner = root.Add(Array("a"));
    // Fill inner before the next append to root: growing the vector may move its elements and
    // leave this reference dangling.
    inner.SetChildT<long long>("b", 5);
    root.CreateChildT<std::string>("a", "second a");

    EXPECT_EQ(root.FindChild("a"), root.begin());
    EXPECT_EQ(root.FindChild("zz"), root.end());
    EXPECT_TRUE(root.ChildExists("a"));
    EXPECT_FALSE(root.ChildExists("b"));
    ASSERT_NE(root.FindPath("a/b"), nullptr);
    EXPECT_EQ(root.FindPath("a/b")->GetInt64(), 5);
    // The search enters the first "a", finds no "c" and stops with null; it does not try the
    // second "a".
    EXPECT_EQ(root.FindPath("a/c"), nullptr);
    EXPECT_EQ(root.FindPath("x/b"), nullptr);
    EXPECT_THROW(root[5], PropertyException);
    EXPECT_THROW(root["missing"], PropertyException);
    EXPECT_THROW(Property("scalar", 1).Add(Property("c")), MethodIsNotApplicable);

    // Only the first match goes, so "second a" moves from index 1 to 0.
    EXPECT_TRUE(root.RemoveChild("a"));
    EXPECT_EQ(root[0].GetString(), "second a");
}

} // namespace
