/*
 * Provides byte streams over strings and files. The string streams work in memory, while the file
 * streams wrap a C FILE and turn system errors into an IOException that carries the path. An
 * output file is written under a temporary name; Write fills it, Commit syncs, closes and renames
 * it over the target, and the destructor discards whatever was not committed. After Commit,
 * successful or not, the FILE is gone and Write throws.
 */
#include "VelmoraStreams/DataStreams.h"

#include "Velmora/Core/Interfaces/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace Velmora::Core {

namespace {
[[noreturn]] void ThrowIO(const std::string& what, const ioPath& path, int error)
{
    IOException e(what + " \"" + path.utf8() + "\": " + std::strerror(error));
    e << IOException::TagPath(path.utf8());
    VELMORA_THROW(e);
}
} // namespace

std::shared_ptr<DataInputString> DataInputString::Create(std::string text)
{
    return std::make_shared<DataInputString>(std::move(text));
}

std::size_t DataInputString::Read(void* buffer, std::size_t size)
{
    // Shortens the last read and gives 0 at the end: with 10 bytes, position 8 and size 4, this
    // returns 2 and the next call 0.
    const std::size_t count = std::min(size, m_text.size() - m_position);
    if (count)
        std::memcpy(buffer, m_text.data() + m_position, count);
    m_position += count;
    return count;
}

std::shared_ptr<DataOutputString> DataOutputString::Create()
{
    return std::make_shared<DataOutputString>();
}

void DataOutputString::Write(const void* data, std::size_t size)
{
    m_text.append(static_cast<const char*>(data), size);
}

std::shared_ptr<DataInputFile> DataInputFile::Create(const ioPath& path)
{
    std::error_code error;
    // On Linux fopen can open a folder for reading and only the first read fails, so folders are
    // refused here.
    if (std::filesystem::is_directory(path.fs(), error))
        ThrowIO("Cannot read a folder", path, EISDIR);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        ThrowIO("Cannot open", path, errno);
    return std::shared_ptr<DataInputFile>(new DataInputFile(path, file));
}

DataInputFile::~DataInputFile()
{
    if (m_file)
        std::fclose(m_file);
}

std::size_t DataInputFile::Read(void* buffer, std::size_t size)
{
    const std::size_t count = std::fread(buffer, 1, size, m_file);
    // A short count alone only means the end of the file; ferror tells a real error apart.
    if (count < size && std::ferror(m_file))
        ThrowIO("Cannot read", m_path, errno ? errno : EIO);
    return count;
}

std::shared_ptr<DataOutputFile> DataOutputFile::Create(const ioPath& path)
{
    if (path.empty() || !path.has_filename())
        ThrowIO("Cannot write", path, EINVAL);
    // A unique temporary name beside the target, created exclusively.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        ioPath temporary = path;
        temporary += ioPath("." + std::to_string(random()) + ".tmp");
        // O_EXCL makes the creation fail if the name exists, so another writer's temporary file is
        // never reused; the loop then tries a new random number.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            ThrowIO("Cannot create", temporary, errno);
        }
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            // Saved first because close and unlink may change errno.
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            ThrowIO("Cannot create", temporary, error);
        }
        return std::shared_ptr<DataOutputFile>(new DataOutputFile(path, temporary, file));
    }
    ThrowIO("Cannot create a temporary file for", path, EEXIST);
}

DataOutputFile::~DataOutputFile()
{
    if (!m_committed)
        Discard();
}

void DataOutputFile::Write(const void* data, std::size_t size)
{
    if (!m_file)
        ThrowIO("Cannot write (already closed)", m_path, EBADF);
    if (size && std::fwrite(data, 1, size, m_file) != size)
        ThrowIO("Cannot write", m_temporary, errno ? errno : EIO);
}

void DataOutputFile::Flush()
{
    if (m_file && std::fflush(m_file) != 0)
        ThrowIO("Cannot write", m_temporary, errno);
}

void DataOutputFile::Commit()
{
    if (m_committed)
        return;
    if (!m_file)
        ThrowIO("Cannot commit (already closed)", m_path, EBADF);
    // fflush moves the data to the kernel and fsync to the disk. Both come before the rename, so
    // the target name does not point at content that is still unwritten after a crash.
    const bool flushed = std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
    const int flushError = errno;
    // fclose releases the FILE even when it fails, so m_file is cleared whatever the result and
    // Discard cannot close it twice.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!flushed || !closed) {
        Discard();
        ThrowIO("Cannot write", m_path, flushed ? EIO : flushError);
    }
    // The temporary file lies in the target's folder, hence normally on the same file system,
    // where rename replaces the target in one step.
    if (std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        const int error = errno;
        Discard();
        ThrowIO("Cannot replace", m_path, error);
    }
    m_committed = true;
}

// Runs again from the destructor after a failed Commit; the null m_file then skips the close.
void DataOutputFile::Discard() noexcept
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

} // namespace Velmora::Core
