#include "MediaEngine/OutputFile.h"

#include "MediaEngine/MediaError.h"
#include "MediaEngine/TranscodeJob.h"

#include "BaseFacets/FileUtils.h"

#include <glog/logging.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Velmora::Media {

namespace {

constexpr const char* kStep = "create output file";

MediaErrorKind KindOfWriteErrno(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return MediaErrorKind::DiskFull;
    case ENOMEM:
        return MediaErrorKind::OutOfMemory;
    default:
        return MediaErrorKind::CannotWrite;
    }
}

// "<stem> (N)<ext>" for N = 1, 2, ... until a name is free; a name that already ends in " (N)"
// (the output of an earlier conversion) counts on from it rather than growing a second counter.
std::string FreeName(const std::string& wanted)
{
    const std::string free = Core::FreeFileName(wanted, Core::SomethingIsAt, std::string(), true);
    if (free.empty())
        Fail(MediaErrorKind::CannotWrite, kStep, wanted, "no free file name");
    return free;
}

// The process's file mode creation mask, read without changing it (umask() would set it for
// every thread for a moment).
mode_t ProcessUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat sa
    {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string ChooseOutputPath(const std::string& wanted, const std::vector<std::string>& sources,
                             bool overwrite)
{
    if (wanted.empty())
        Fail(MediaErrorKind::CannotWrite, kStep, wanted, "no output path");
    for (const std::string& source : sources)
        if (IsSameFile(wanted, source))
            Fail(MediaErrorKind::CannotWrite, kStep, wanted, "the output is the input file");
    struct stat st
    {};
    if (::stat(wanted.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        Fail(MediaErrorKind::CannotWrite, kStep, wanted, "the output is a folder");
    return overwrite ? wanted : FreeName(wanted);
}

OutputFile::OutputFile(const std::string& wanted, const std::vector<std::string>& sources, bool overwrite)
    : m_sources(sources)
    , m_target(ChooseOutputPath(wanted, sources, overwrite))
    , m_overwrite(overwrite)
{
    const fs::path target = fs::u8path(m_target);
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string pattern =
        (folder / fs::u8path("." + target.filename().u8string() + ".part-XXXXXX")).u8string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        const int err = errno;
        throw MediaError(KindOfWriteErrno(err), -err, kStep, m_target, std::strerror(err));
    }
    // mkstemp makes 0600; the result is an ordinary new file, with the user's umask.
    ::fchmod(fd, 0666 & ~ProcessUmask());
    ::close(fd);
    m_temporary = buffer.data();
}

OutputFile::~OutputFile()
{
    Discard();
}

void OutputFile::Discard()
{
    if (m_committed || m_temporary.empty())
        return;
    if (::unlink(m_temporary.c_str()) != 0 && errno != ENOENT)
        LOG(WARNING) << "Could not remove the temporary file " << m_temporary << ": " << std::strerror(errno);
    m_temporary.clear();
}

const std::string& OutputFile::Commit()
{
    if (m_committed)
        return m_target;
    for (const std::string& source : m_sources)
        if (IsSameFile(m_target, source))
            Fail(MediaErrorKind::CannotWrite, "rename output file", m_target, "the output is the input file");
    for (int attempt = 0; attempt < 100; ++attempt) {
        int rc = 0;
        if (m_overwrite)
            rc = ::rename(m_temporary.c_str(), m_target.c_str());
        else
            rc = ::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, m_target.c_str(), RENAME_NOREPLACE);
        if (rc == 0) {
            m_committed = true;
            return m_target;
        }
        const int err = errno;
        if (!m_overwrite && err == EEXIST) {
            m_target = FreeName(m_target);
            continue;
        }
        if (!m_overwrite && (err == EINVAL || err == ENOSYS)) {
            // File system without no-replace renames: check, then rename.
            m_target = FreeName(m_target);
            if (::rename(m_temporary.c_str(), m_target.c_str()) == 0) {
                m_committed = true;
                return m_target;
            }
        }
        throw MediaError(KindOfWriteErrno(errno), -errno, "rename output file", m_target,
                         std::strerror(errno));
    }
    Fail(MediaErrorKind::CannotWrite, "rename output file", m_target, "no free file name");
}

} // namespace Velmora::Media
