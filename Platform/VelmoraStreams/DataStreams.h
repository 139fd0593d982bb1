#pragma once

#include "BaseFacets/DataStream.h"
#include "BaseFacets/ioPath.h"

#include <cstdio>
#include <memory>
#include <string>

namespace Velmora::Core {

// Reads the bytes of a string.
class DataInputString : public IDataInput
{
public:
    explicit DataInputString(std::string text)
        : m_text(std::move(text))
    {
    }
    static std::shared_ptr<DataInputString> Create(std::string text);

    std::size_t Read(void* buffer, std::size_t size) override;

private:
    std::string m_text;
    std::size_t m_position = 0;
};

// Collects written bytes in a string.
class DataOutputString : public IDataOutput
{
public:
    DataOutputString() = default;
    static std::shared_ptr<DataOutputString> Create();

    void Write(const void* data, std::size_t size) override;
    using IDataOutput::Write;

    const std::string& GetString() const noexcept { return m_text; }
    std::string TakeString() { return std::move(m_text); }

private:
    std::string m_text;
};

// Reads a file. Create throws IOException when the file cannot be opened.
class DataInputFile : public IDataInput
{
public:
    static std::shared_ptr<DataInputFile> Create(const ioPath& path);
    ~DataInputFile() override;

    std::size_t Read(void* buffer, std::size_t size) override;
    const ioPath& GetPath() const noexcept { return m_path; }

private:
    DataInputFile(ioPath path, std::FILE* file)
        : m_path(std::move(path))
        , m_file(file)
    {
    }

    ioPath m_path;
    std::FILE* m_file = nullptr;
};

// Writes a file safely: bytes go to a temporary file beside the target, and Commit() moves it over
// the target. Without Commit (an error, an exception) the target is left as it was and the
// temporary file is removed. Create and Commit throw IOException.
class DataOutputFile : public IDataOutput
{
public:
    static std::shared_ptr<DataOutputFile> Create(const ioPath& path);
    ~DataOutputFile() override;

    void Write(const void* data, std::size_t size) override;
    using IDataOutput::Write;
    void Flush() override;
    void Commit();
    const ioPath& GetPath() const noexcept { return m_path; }

private:
    DataOutputFile(ioPath path, ioPath temporary, std::FILE* file)
        : m_path(std::move(path))
        , m_temporary(std::move(temporary))
        , m_file(file)
    {
    }
    void Discard() noexcept;

    ioPath m_path;
    ioPath m_temporary;
    std::FILE* m_file = nullptr;
    bool m_committed = false;
};

} // namespace Velmora::Core
