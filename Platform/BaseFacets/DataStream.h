#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>

namespace Velmora::Core {

// A source of bytes (see VelmoraStreams for strings and files).
class IDataInput
{
public:
    virtual ~IDataInput() = default;
    // Reads up to `size` bytes; returns how many were read, 0 at the end. Throws IOException.
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;

    // Everything up to the end. Throws IOException when there is more than `limit` bytes.
    std::string ReadAll(std::size_t limit = std::numeric_limits<std::size_t>::max());
};

// A sink of bytes.
class IDataOutput
{
public:
    virtual ~IDataOutput() = default;
    // Writes all bytes or throws IOException.
    virtual void Write(const void* data, std::size_t size) = 0;
    virtual void Flush() {}

    void Write(const std::string& text) { Write(text.data(), text.size()); }
};

using DataInputPtr = std::shared_ptr<IDataInput>;
using DataOutputPtr = std::shared_ptr<IDataOutput>;

} // namespace Velmora::Core
