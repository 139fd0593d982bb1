#pragma once

#include "BaseFacets/DataStream.h"
#include "Velmora/Core/Interfaces/Property.h"

#include <memory>
#include <string>

namespace Velmora::Core {

// Reads and writes property trees as JSON text. Names, child order, types and values survive a
// round trip exactly (long long values beyond 2^53 and non-finite doubles are written as strings
// tagged by their key). Format of one node:
//   {"name": "n", "string": "text"} | {"name": "n", "int": 5} | {"name": "n", "double": 1.5}
//   {"name": "n", "bool": true}     | {"name": "n", "array": [ node, ... ]} | {"name": "n"} (empty)
// Hand-written files may also use {"name": "n", "value": v}, typed by the JSON value.
//
// withRoot true: the document is the root node itself, and reading sets the target's name.
// withRoot false: the document is the array of the root's children; the target keeps its name.
class PropertySerializer
{
public:
    static void Serialize(const Property& property, IDataOutput& output, bool withRoot = true);
    static void Serialize(const Property& property, const DataOutputPtr& output, bool withRoot = true);

    // Replaces `property` with what the input holds. On malformed input throws PropertyException
    // (a std::exception) and leaves `property` unchanged; read failures throw IOException.
    static void Deserialize(Property& property, IDataInput& input, bool withRoot = true);
    static void Deserialize(Property& property, const DataInputPtr& input, bool withRoot = true);

    static std::string ToString(const Property& property, bool withRoot = true);
    static void FromString(Property& property, const std::string& text, bool withRoot = true);

    // Inputs larger than this are refused.
    static constexpr std::size_t MaxInputSize = 64u * 1024u * 1024u;
};

} // namespace Velmora::Core
