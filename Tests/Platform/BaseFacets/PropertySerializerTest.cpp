/*
 * Checks that a Property tree survives being written as JSON text and read back, and that bad text
 * is refused. SampleTree builds the awkward tree that the tests write, compare with and use as a
 * target that must not change. Serialize and Deserialize work on streams, ToString and FromString
 * on strings, and their last flag says whether the root node itself travels or only its children.
 * Reading either replaces the target or throws and leaves it as it was.
 */
#include "BaseFacets/PropertySerializer.h"
#include "VelmoraStreams/DataStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Velmora::Core::DataInputString;
using Velmora::Core::DataOutputString;
using Velmora::Core::Property;
using Velmora::Core::PropertyException;
using Velmora::Core::PropertySerializer;

Property Array(const std::string& name)
{
    Property p(name);
    p.SetArrayType();
    return p;
}

// A tree with every type, nesting, duplicate and empty names, and awkward values.
Property SampleTree()
{
    Property root = Array("lastDestinationDirectories");
    for (const char* folder :
         {"/home/u/Videos", "/media/\xd0\xb4\xd0\xb8\xd1\x81\xd0\xba", "/tmp/\xff\xfe raw"}) {
        // These entries have no name, so they can only be reached by index, as read[2] does in the
        // round trip below.
        Property entry = Array("");
        entry.SetChildT<std::string>("path", folder);
        root.Add(entry);
    }
    Property index = Array("");
    index.SetChildT<long long>("currentIndex", 2);
    root.Add(index);

    Property values = Array("values");
    // The sum is 0.30000000000000004 and not 0.3, so it comes back equal only when written with 17
    // significant digits.
    values.SetChildT<double>("third", 0.1 + 0.2);
    // Written as a bare 2 this could return as an integer, so the type has to travel with the
    // value.
    values.SetChildT<double>("whole", 2.0);
    // The smallest positive double, which turns into zero if precision is lost.
    values.SetChildT<double>("tiny", 5e-324);
    values.SetChildT<double>("inf", std::numeric_limits<double>::infinity());
    // Above 2^53 a double cannot hold every integer, so a reader that takes numbers as doubles
    // would change this value.
    values.SetChildT<long long>("big", std::numeric_limits<long long>::max());
    values.SetChildT<long long>("small", std::numeric_limits<long long>::min());
    values.SetChildT<long long>("zero", 0);
    values.SetChildT<bool>("no", false);
    values.SetChildT<std::string>("empty", "");
    values.SetChildT<std::string>("quotes", "\"{[\\\n\t\x01 \xe2\x82\xac");
    // A second child called "empty": children form an ordered list, and storing them in a map by
    // name would lose one.
    values.CreateChildT<std::string>("empty", "duplicate name");
    values.Add(Property("nothing"));
    Property nested = Array("nested");
    nested.Add(Array("emptyArray"));
    nested.Add(Array("deeper")).Add(Array("deepest")).SetChildT<bool>("leaf", true);
    values.Add(nested);
    root.Add(values);
    return root;
}

TEST(PropertySerializer, RoundTripKeepsNamesOrderTypesAndValues)
{
    const Property original = SampleTree();
    auto output = DataOutputString::Create();
    PropertySerializer::Serialize(original, output, true);

    Property read("");
    // The target starts with an empty name and no children, so all that is compared next came from
    // the text.
    PropertySerializer::Deserialize(read, DataInputString::Create(output->GetString()), true);
    EXPECT_EQ(read, original);
    EXPECT_EQ(read.GetName(), "lastDestinationDirectories");
    EXPECT_EQ(read[2]["path"].GetString(), "/tmp/\xff\xfe raw");
    EXPECT_EQ(read["values"]["whole"].GetType(), Velmora::PT_DOUBLE);
    EXPECT_EQ(read["values"]["zero"].GetType(), Velmora::PT_INT64);
    EXPECT_EQ(read["values"]["big"].GetInt64(), std::numeric_limits<long long>::max());

    // Writing what was read gives the same text.
    EXPECT_EQ(PropertySerializer::ToString(read), output->GetString());
}

TEST(PropertySerializer, NotANumberSurvives)
{
    // NaN is unequal to itself, so it would break the tree comparison of the round trip and is
    // tested apart.
    Property p = Array("p");
    p.SetChildT<double>("nan", std::numeric_limits<double>::quiet_NaN());
    Property read;
    PropertySerializer::FromString(read, PropertySerializer::ToString(p));
    EXPECT_TRUE(std::isnan(read["nan"].GetDouble()));
}

TEST(PropertySerializer, WithoutRootOnlyChildrenTravelAndTheTargetKeepsItsName)
{
    const Property original = SampleTree();
    Property read("ROOT");
    // Both calls must be given the same root flag, since the text has a different shape without
    // the root.
    PropertySerializer::FromString(read, PropertySerializer::ToString(original, false), false);
    EXPECT_EQ(read.GetName(), "ROOT");
    EXPECT_TRUE(read.IsArray());
    EXPECT_EQ(read.GetChildren(), original.GetChildren());
}

TEST(PropertySerializer, HandWrittenValuesAreTypedByJson)
{
    Property read;
    // The "value" key names no type, so the JSON literal decides: 25 becomes an integer, 1.5 a
    // double, and the quoted "05ac" stays text.
    PropertySerializer::FromString(read, R"({"name":"devices","array":[
        {"name":"","array":[{"name":"vendorID","value":"05ac"},{"name":"rate","value":25},
                            {"name":"ratio","value":1.5},{"name":"on","value":true}]}]})");
    const Property& device = read[0];
    EXPECT_EQ(device["vendorID"].GetString(), "05ac");
    EXPECT_EQ(device["rate"].GetType(), Velmora::PT_INT64);
    EXPECT_EQ(device["ratio"].GetType(), Velmora::PT_DOUBLE);
    EXPECT_TRUE(device["on"].GetBool());
}

TEST(PropertySerializer, MalformedInputThrowsAndLeavesTheTargetAlone)
{
    // Each input breaks one rule: the syntax, the shape of a node, the type or range of a value,
    // or the limit of one value per node. The out-of-range number has 20 digits, while the largest
    // 64-bit signed integer has 19.
    const char* inputs[] = {
        "",
        "not json",
        "{\"name\":\"a\",\"array\":[",    // truncated
        "[1,2]",                          // array where a node is expected
        "{\"name\":\"a\",\"array\":[5]}", // child is not an object
        "{\"name\":\"a\",\"array\":{}}",  // children not an array
        "{\"name\":\"a\",\"int\":1.5}",   // not an integer
        "{\"name\":\"a\",\"int\":\"12x\"}",
        "{\"name\":\"a\",\"int\":\"99999999999999999999\"}", // out of range
        "{\"name\":\"a\",\"bool\":\"yes\"}",
        "{\"name\":\"a\",\"string\":5}",
        "{\"name\":\"a\",\"double\":\"abc\"}",
        "{\"name\":\"a\",\"string\":\"x\",\"int\":1}", // two values
        "{\"name\":\"a\",\"value\":null}",
        "{\"name\":\"a\",\"stringBase64\":\"@@@\"}",
        "{\"name\":5}",
    };
    for (const char* text : inputs) {
        SCOPED_TRACE(text);
        // The target starts out full, so a reader that fills it while parsing would leave visible
        // damage after the throw.
        Property target = SampleTree();
        EXPECT_THROW(PropertySerializer::Deserialize(target, DataInputString::Create(text), true),
                     PropertyException);
        EXPECT_EQ(target, SampleTree());
    }
    Property target("keep");
    // With the root flag off, a node without an "array" is refused as well, and the target keeps
    // its name.
    EXPECT_THROW(PropertySerializer::FromString(target, "{\"name\":\"a\"}", false), std::exception);
    EXPECT_EQ(target.GetName(), "keep");
}

TEST(PropertySerializer, DeepNestingIsRefused)
{
    std::string text;
    // The 2000 levels are all closed again, so the text is well-formed JSON and only its depth can
    // be the reason for refusal. A recursive reader without a limit could run out of stack on such
    // input.
    for (int i = 0; i < 2000; ++i)
        text += "{\"name\":\"n\",\"array\":[";
    for (int i = 0; i < 2000; ++i)
        text += "]}";
    Property target;
    EXPECT_THROW(PropertySerializer::FromString(target, text), PropertyException);
}

} // namespace
