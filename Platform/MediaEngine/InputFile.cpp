/*
 * Opens a regular file for reading and hands out a shared object that owns the descriptor, after
 * comparing the file with an identity taken earlier where one is required. The public openers only
 * choose the kind of check and meet in OpenAs, which looks at the path, opens it without blocking
 * and then examines the descriptor before the object is let out. StandingOf answers from the path
 * alone and opens nothing. Opening and CheckUnchanged report trouble as MediaError, while ReadAt
 * and CurrentSize return a negative errno.
 */
#include "MediaEngine/InputFile.h"

#include "MediaEngine/MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Media {

namespace {

// The seconds are widened to 64 bits before the multiplication, so a narrow time_t cannot overflow
// it: 5 s and 250 ns give 5000000250.
int64_t Nanoseconds(const struct timespec& t)
{
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

ExpectedInput IdentityOf(const struct stat& st, bool throughLinks)
{
    ExpectedInput identity;
    identity.device = uint64_t(st.st_dev);
    identity.inode = uint64_t(st.st_ino);
    identity.size = int64_t(st.st_size);
    identity.modifiedNs = Nanoseconds(st.st_mtim);
    identity.throughLinks = throughLinks;
    return identity;
}

// AVERROR makes a positive errno negative, so Check throws with the system's text. The Fail after
// it is reached only when errno was 0, and keeps the promise not to return.
[[noreturn]] void FailOpen(int error, const std::string& path)
{
    Check(AVERROR(error), "open input", path);
    Fail(MediaErrorKind::CannotOpen, "open input", path, "cannot be opened");
}

} // namespace

ExpectedInput TakeInputIdentity(const std::string& path)
{
    // The identity is copied out before the temporary pointer closes the descriptor. Only
    // MediaError becomes an empty identity; other exceptions pass through.
    try {
        return InputFile::OpenUnchecked(path)->Identity();
    } catch (const MediaError&) {
        return {};
    }
}

InputStanding StandingOf(const std::string& path, const ExpectedInput& expected)
{
    struct stat st
    {};
    const int rc = expected.throughLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    // ELOOP means links are there but lead nowhere usable, so something took the file's place.
    // Other failures count as Missing, even a parent folder that may not be searched.
    if (rc != 0)
        return errno == ELOOP ? InputStanding::Replaced : InputStanding::Missing;
    if (!S_ISREG(st.st_mode))
        return InputStanding::Replaced;
    // Device and inode decide before size and time: another inode is Replaced even if both of
    // those match, while the same inode grown from 100 to 120 bytes is Rewritten.
    if (uint64_t(st.st_dev) != expected.device || uint64_t(st.st_ino) != expected.inode)
        return InputStanding::Replaced;
    const bool same = int64_t(st.st_size) == expected.size
        && int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec == expected.modifiedNs;
    return same ? InputStanding::Unchanged : InputStanding::Rewritten;
}

InputFile::InputFile(std::string path, int fd)
    : m_path(std::move(path))
    , m_fd(fd)
{
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

InputFilePtr InputFile::Open(const std::string& path, const ExpectedInput& expected)
{
    if (expected.IsSet())
        return OpenAs(path, expected, Check::Identity);
    if (expected.unchecked)
        return OpenAs(path, expected, Check::None);
    Fail(MediaErrorKind::CannotOpen, "open input", path, "no identity of the file was given to read it by");
}

InputFilePtr InputFile::OpenUnchecked(const std::string& path)
{
    return OpenAs(path, ExpectedInput::Unchecked(), Check::None);
}

InputFilePtr InputFile::OpenSameFile(const std::string& path, const ExpectedInput& analysed)
{
    if (!analysed.IsSet())
        Fail(MediaErrorKind::CannotOpen, "open input", path,
             "no identity of the file was given to read it by");
    return OpenAs(path, analysed, Check::SameFile);
}

InputFilePtr InputFile::OpenAs(const std::string& path, const ExpectedInput& expected, Check check)
{
    const bool follow = expected.throughLinks;
    // Another file's kind is told before it is opened: a device is not even opened.
    struct stat seen
    {};
    if ((follow ? ::stat(path.c_str(), &seen) : ::lstat(path.c_str(), &seen)) != 0)
        FailOpen(errno, path);
    if (S_ISDIR(seen.st_mode))
        FailOpen(EISDIR, path);
    if (!S_ISREG(seen.st_mode))
        Fail(MediaErrorKind::CannotOpen, "open input", path,
             check == Check::None ? "not a regular file" : kInputNotAsTaken);

    // What was looked at may be swapped before the open: the descriptor is what counts. Not
    // blocked by a FIFO put there meanwhile, and refused below.
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        // O_NOFOLLOW fails with ELOOP on a link, yet lstat has just seen a regular file here, so
        // the path has changed since. When links are followed, ELOOP is an ordinary system error.
        if (errno == ELOOP && !follow)
            Fail(MediaErrorKind::CannotOpen, "open input", path, kInputNotAsTaken);
        FailOpen(errno, path);
    }
    // The object owns the descriptor from here on, so each throw below also closes it.
    std::shared_ptr<InputFile> file(new InputFile(path, fd));
    struct stat st
    {};
    if (::fstat(fd, &st) != 0)
        FailOpen(errno, path);
    if (!S_ISREG(st.st_mode))
        Fail(MediaErrorKind::CannotOpen, "open input", path,
             check == Check::None ? "not a regular file" : kInputNotAsTaken);
    // Taken from the descriptor and not from `seen`, so it describes the file that later reads
    // will return.
    file->m_identity = IdentityOf(st, follow);
    file->m_changedNs = Nanoseconds(st.st_ctim);
    file->m_mode = unsigned(st.st_mode & 0777);
    file->m_checked = check != Check::None;
    const ExpectedInput& now = file->m_identity;
    // A file that grew on the same inode passes SameFile but fails Identity. With None both halves
    // are false and nothing is refused.
    const bool refused = (check == Check::Identity && now != expected)
        || (check == Check::SameFile && !now.IsSameFile(expected));
    if (refused)
        Fail(MediaErrorKind::CannotOpen, "open input", path, kInputNotAsTaken);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return file;
}

void InputFile::CheckUnchanged() const
{
    if (!m_checked)
        return;
    struct stat now
    {};
    // The status change time catches a rewrite that put size and modification time back. It also
    // moves on a chmod, so that counts as a change too, as does a failing fstat.
    if (::fstat(m_fd, &now) != 0 || int64_t(now.st_size) != m_identity.size
        || Nanoseconds(now.st_mtim) != m_identity.modifiedNs || Nanoseconds(now.st_ctim) != m_changedNs)
        Fail(MediaErrorKind::CannotOpen, "check input", m_path, kInputNotAsTaken);
}

int64_t InputFile::ReadAt(void* buffer, size_t size, int64_t offset) const
{
    for (;;) {
        // Only a call interrupted by a signal is repeated. A short count is returned as it is, so
        // a caller that needs all `size` bytes must read again from the new offset.
        const ssize_t n = ::pread(m_fd, buffer, size, off_t(offset));
        if (n >= 0)
            return int64_t(n);
        if (errno != EINTR)
            return -int64_t(errno);
    }
}

int64_t InputFile::CurrentSize() const
{
    struct stat st
    {};
    return ::fstat(m_fd, &st) == 0 ? int64_t(st.st_size) : -int64_t(errno);
}

std::string InputFile::ReadPath() const
{
    // "self" is the process that opens the name, so it is of no use to another process, and the
    // number may be reused once the descriptor is closed.
    return "/proc/self/fd/" + std::to_string(m_fd);
}

} // namespace Velmora::Media
