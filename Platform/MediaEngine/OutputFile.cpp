/*
 * Writes an output under a dot-prefixed temporary name in its destination folder and gives it the
 * final name only on Commit. The constructor picks the target, opens the folder, creates the
 * temporary file in it, sets its permissions and notes its path in a ledger; Write then fills it,
 * and Commit renames it relative to that same folder descriptor. An object destroyed without a
 * commit discards its file. Device and inode numbers, not paths, decide whether a folder or file
 * is still the one that was opened. After a run that ended early, RemoveLeftoverTemporaryFiles
 * uses the ledger to delete what it left.
 */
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
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Velmora::Media {

namespace {

constexpr const char* kStep = "create output file";

// A quota or file size limit counts as a full disk, and an errno not listed becomes CannotWrite.
// Callers pass -err along with the kind, which keeps the exact cause.
MediaErrorKind KindOfWriteErrno(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return MediaErrorKind::DiskFull;
    case ENOMEM:
        return MediaErrorKind::OutOfMemory;
    case EROFS:
        return MediaErrorKind::ReadOnly;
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
    // The mask is printed in octal after a tab: for "Umask:\t0022", parsing from offset 6 skips
    // the tab and gives 022.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    // Reached only when the status file gave no mask. Reading it now means setting it, so the lock
    // keeps a second caller from taking the momentary 022 for the real mask and restoring that.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Guards both ledger variables below, which output files made on different threads share.
std::mutex g_ledgerMutex;
std::string g_ledger;   // folder, empty = none
unsigned g_ledgerCount; // entries made by this process

// The start time of process `pid` in clock ticks since boot (field 22 of /proc/<pid>/stat);
// empty when there is no such process.
std::string ProcessStart(long pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return {};
    // The command name (field 2) is in parentheses and may hold spaces: count after its end.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream rest(stat.substr(close + 1));
    std::string value;
    // The text after the parenthesis begins with field 3, so the count starts at 2 and each word
    // read adds one; at 22, value holds the start time. A line that is too short ends below 22 and
    // gives an empty string.
    int field = 2;
    while (field < 22 && rest >> value)
        ++field;
    return field == 22 ? value : std::string();
}

// Notes `temporary` in the ledger; the note's path, empty without a ledger or on failure.
std::string NoteTemporaryFile(const std::string& temporary)
{
    std::string folder;
    unsigned n = 0;
    {
        // The folder is copied under the lock so that the slower file work below runs without it.
        std::lock_guard<std::mutex> lock(g_ledgerMutex);
        folder = g_ledger;
        n = ++g_ledgerCount;
    }
    if (folder.empty())
        return {};
    std::error_code ec;
    fs::create_directories(fs::u8path(folder), ec);
    const long pid = long(::getpid());
    // For example "4711-98765-3.part": process id, its start time, and a number that keeps notes
    // of one process apart.
    const std::string note =
        folder + "/" + std::to_string(pid) + "-" + ProcessStart(pid) + "-" + std::to_string(n) + ".part";
    std::ofstream out(note, std::ios::binary | std::ios::trunc);
    out << temporary;
    // Closed before the test, so that a write error that shows only on flushing is caught too.
    out.close();
    if (!out) {
        LOG(WARNING) << "Could not note the temporary file " << temporary << " in " << folder;
        ::unlink(note.c_str());
        return {};
    }
    return note;
}

// Matches the names CreateTemporaryIn makes. In ".a.part-ABCDEF" the marker is at 2, and 2 + 6 for
// ".part-" + 6 letters gives the length, 14. At least one character must stand between the leading
// dot and the marker.
bool IsTemporaryOutputName(const std::string& name)
{
    const size_t part = name.rfind(".part-");
    return name.size() > 1 && name[0] == '.' && part != std::string::npos && part > 1
        && name.size() == part + 6 + 6;
}

} // namespace

// Applies to output files created from now on; each existing one keeps the full path of its own
// note. An empty folder turns noting off.
void SetTemporaryFileLedger(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_ledgerMutex);
    g_ledger = folder;
}

// Returns how many temporary files were deleted, not how many notes. A folder that cannot be
// listed ends the loop at once.
int RemoveLeftoverTemporaryFiles(const std::string& folder)
{
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(fs::u8path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().u8string();
        // "<pid>-<start>-<n>.part"
        const size_t dash = name.find('-');
        const size_t dash2 = dash == std::string::npos ? dash : name.find('-', dash + 1);
        if (dash == std::string::npos || dash2 == std::string::npos || name.size() < 5
            || name.compare(name.size() - 5, 5, ".part") != 0)
            continue;
        const long pid = std::strtol(name.c_str(), nullptr, 10);
        // In "4711-98765-3.part" the dashes are at 4 and 10, so this takes 5 characters from 5:
        // "98765".
        const std::string start = name.substr(dash + 1, dash2 - dash - 1);
        // Process ids are reused, so the id alone proves nothing; the start time must match as
        // well.
        if (pid > 0 && !start.empty() && ProcessStart(pid) == start)
            continue; // still running
        std::ifstream in(it->path(), std::ios::binary);
        std::string temporary((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        struct stat st
        {};
        // The noted path is deleted only if it has the form of a temporary name and is itself a
        // regular file; lstat does not follow a link there.
        if (!temporary.empty() && IsTemporaryOutputName(fs::u8path(temporary).filename().u8string())
            && ::lstat(temporary.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (::unlink(temporary.c_str()) == 0) {
                ++removed;
                LOG(INFO) << "Removed the temporary file " << temporary << " a stopped run left";
            }
        }
        std::error_code removeEc;
        // The note also goes when its file had already been renamed or deleted.
        fs::remove(it->path(), removeEc);
    }
    return removed;
}

// stat follows links, so a symbolic or hard link to a file counts as that file. If either path
// cannot be examined, the answer is false, as for an output that does not exist yet.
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
    // Checked even without overwrite: naming an input as the output is an error, not a reason to
    // pick a numbered name.
    for (const std::string& source : sources)
        if (IsSameFile(wanted, source))
            Fail(MediaErrorKind::CannotWrite, kStep, wanted, "the output is the input file");
    struct stat st
    {};
    if (::stat(wanted.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        Fail(MediaErrorKind::CannotWrite, kStep, wanted, "the output is a folder");
    // Without overwrite the name is free only as of now; Commit deals with one taken in the
    // meantime.
    return overwrite ? wanted : FreeName(wanted);
}

namespace {

constexpr char kFolderRemoved[] = "The output folder was removed";
constexpr char kReplaced[] = " was replaced by another file";

// Creates ".<name>.part-XXXXXX" in the folder `dir` as mkstemp does (exclusively, never
// through a link), relative to the folder's descriptor; returns the descriptor and the name.
int CreateTemporaryIn(int dir, const std::string& target, std::string& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string suffix(6, 'X');
        // sizeof counts the terminating zero, so one is subtracted to draw from the 62 letters and
        // digits.
        for (char& c : suffix)
            c = kLetters[random() % (sizeof kLetters - 1)];
        name = "." + target + ".part-" + suffix;
        // O_EXCL makes an existing name fail with EEXIST, which leads to a new suffix; any other
        // error goes back at once with errno set for the caller.
        const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool SameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// Falls back to owner-only access when there is no descriptor or it cannot be examined.
unsigned PermissionsOf(int fd)
{
    struct stat st
    {};
    return fd >= 0 && ::fstat(fd, &st) == 0 ? unsigned(st.st_mode & 0777) : 0600;
}

OutputFile::OutputFile(const std::string& wanted, const std::vector<std::string>& sources, bool overwrite,
                       unsigned sourceMode, const ExpectedFolder& expected)
    : m_sources(sources)
    , m_target(ChooseOutputPath(wanted, sources, overwrite))
    , m_overwrite(overwrite)
{
    const fs::path target = fs::u8path(m_target);
    // A bare name such as "out.mp4" has no parent path and means the working directory.
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    m_folder = folder.u8string();
    m_folderFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st
    {};
    if (m_folderFd < 0 || ::fstat(m_folderFd, &st) != 0) {
        // Saved first because closing may change errno. Close is called by hand before each throw
        // here, since the destructor does not run for an object whose constructor throws.
        const int err = errno;
        Close();
        throw MediaError(KindOfWriteErrno(err), -err, kStep, m_target, std::strerror(err));
    }
    m_folderDevice = st.st_dev;
    m_folderInode = st.st_ino;
    if (expected.IsSet() && (expected.device != st.st_dev || expected.inode != st.st_ino)) {
        Close();
        Fail(MediaErrorKind::FolderGone, kStep, m_target, kOutputFolderReplaced);
    }
    m_fd = CreateTemporaryIn(m_folderFd, target.filename().u8string(), m_name);
    if (m_fd < 0) {
        const int err = errno;
        Close();
        throw MediaError(KindOfWriteErrno(err), -err, kStep, m_target, std::strerror(err));
    }
    // Made 0600; others may read the result only where they may read its source, and the
    // user's umask still holds. The user keeps reading and writing it (a disc's read-only
    // files give outputs the user can tag or replace).
    const unsigned mode = ((mode_t(sourceMode) & 0666) | 0600) & ~ProcessUmask();
    // With a 0444 source and a umask of 027, mode is 0644 without 027, so 0640. A refused change
    // is not an error here, and m_mode is then left as it was.
    if (::fchmod(m_fd, mode) == 0)
        m_mode = mode;
    // The full path serves messages and the ledger; renaming and removing use m_name relative to
    // the folder descriptor.
    m_temporary = (folder / fs::u8path(m_name)).u8string();
    m_record = NoteTemporaryFile(m_temporary);
}

// Only takes permissions away: from 0644, a source mode of 0600 gives 0600, while 0666 changes
// nothing. The owner's read and write bits are not masked out.
void OutputFile::NarrowTo(unsigned sourceMode)
{
    const unsigned narrowed = m_mode & ((sourceMode & 0666) | 0600);
    if (narrowed == m_mode || m_fd < 0)
        return;
    if (::fchmod(m_fd, narrowed) != 0) {
        const int err = errno;
        throw MediaError(KindOfWriteErrno(err), -err, "set output permissions", m_target, std::strerror(err));
    }
    m_mode = narrowed;
}

// The note is removed last, so a process that dies during the discard still leaves a record of its
// file. After a commit, Discard does nothing.
OutputFile::~OutputFile()
{
    Discard();
    Close();
    if (!m_record.empty())
        ::unlink(m_record.c_str());
}

void OutputFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    // Marks both as closed, which makes a second call harmless.
    m_fd = m_folderFd = -1;
}

// Compares the open file with whatever the name refers to now, without following a link. It needs
// m_fd open, so callers must ask before Close.
bool OutputFile::NameHoldsFile(const std::string& name) const
{
    struct stat mine
    {
    }, named{};
    return m_fd >= 0 && ::fstat(m_fd, &mine) == 0
        && ::fstatat(m_folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode)
        && SameInode(mine, named);
}

// write may accept only part of the data: if it takes 60 of 100 bytes, the next round offers the
// remaining 40.
void OutputFile::Write(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = m_fd < 0 ? -1 : ::write(m_fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = m_fd < 0 ? EBADF : n < 0 ? errno : EIO;
            throw MediaError(KindOfWriteErrno(err), -err, "write output file", m_target, std::strerror(err));
        }
        bytes += n;
        size -= size_t(n);
    }
}

// A removed folder stays usable through its descriptor but has a link count of 0. Looking up the
// path as well catches a folder that was moved away or replaced by another.
void OutputFile::CheckFolder() const
{
    if (m_folderFd < 0)
        return;
    struct stat opened
    {
    }, named{};
    const bool linked = ::fstat(m_folderFd, &opened) == 0 && opened.st_nlink > 0
        && ::stat(m_folder.c_str(), &named) == 0 && S_ISDIR(named.st_mode) && named.st_dev == m_folderDevice
        && named.st_ino == m_folderInode;
    if (!linked)
        Fail(MediaErrorKind::FolderGone, "check output folder", m_target, kFolderRemoved);
}

void OutputFile::CheckName() const
{
    if (m_fd >= 0 && !m_name.empty() && !NameHoldsFile(m_name))
        Fail(MediaErrorKind::OutputReplaced, "check output file", m_target,
             "the temporary file " + m_temporary + kReplaced);
}

void OutputFile::Discard()
{
    if (m_committed || m_name.empty())
        return;
    // Only this file goes: a name that now holds something else is left alone. Moved away
    // under another name, this file is emptied through its descriptor: no part of the output
    // stays behind wherever it went.
    struct stat mine
    {};
    // In the other branch, a link count of 0 means the file has no name left and its space is
    // freed on closing, so only a file that still has a name is emptied.
    if (NameHoldsFile(m_name)) {
        if (::unlinkat(m_folderFd, m_name.c_str(), 0) != 0 && errno != ENOENT)
            LOG(WARNING) << "Could not remove the temporary file " << m_temporary << ": "
                         << std::strerror(errno);
    } else if (m_fd >= 0 && ::fstat(m_fd, &mine) == 0 && mine.st_nlink > 0 && ::ftruncate(m_fd, 0) != 0) {
        LOG(WARNING) << "Could not empty the temporary file that left " << m_temporary << ": "
                     << std::strerror(errno);
    }
    // An empty name makes later calls return at once.
    m_name.clear();
    Close();
}

// Returns the path really used, which may differ from the one asked for. Calling it again after
// success returns the same path.
const std::string& OutputFile::Commit()
{
    if (m_committed)
        return m_target;
    constexpr const char* step = "rename output file";
    // Repeated from the constructor because the target may have become a link to an input since
    // then, and an overwriting rename would replace it.
    for (const std::string& source : m_sources)
        if (IsSameFile(m_target, source))
            Fail(MediaErrorKind::CannotWrite, step, m_target, "the output is the input file");
    CheckFolder();
    if (!NameHoldsFile(m_name))
        Fail(MediaErrorKind::OutputReplaced, step, m_target, "the temporary file " + m_temporary + kReplaced);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Worked out anew in each round, as FreeName may have changed m_target.
        const std::string name = fs::u8path(m_target).filename().u8string();
        int rc = 0;
        if (m_overwrite)
            rc = ::renameat(m_folderFd, m_name.c_str(), m_folderFd, name.c_str());
        else
            rc = ::renameat2(m_folderFd, m_name.c_str(), m_folderFd, name.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && !m_overwrite && (errno == EINVAL || errno == ENOSYS)) {
            // File system without no-replace renames: check, then rename.
            m_target = FreeName(m_target);
            rc = ::renameat(m_folderFd, m_name.c_str(), m_folderFd,
                            fs::u8path(m_target).filename().u8string().c_str());
        }
        if (rc == 0) {
            const std::string done = fs::u8path(m_target).filename().u8string();
            // Set before the check below, so that if it throws, the destructor's Discard leaves
            // the renamed file alone.
            m_committed = true;
            // Swapped between the check and the rename: what now has the name is not ours.
            if (!NameHoldsFile(done)) {
                Close();
                Fail(MediaErrorKind::OutputReplaced, step, m_target,
                     "the temporary file " + m_temporary + kReplaced);
            }
            Close();
            return m_target;
        }
        const int err = errno;
        // Another file took the name after it was chosen, so the next free one is tried, for up to
        // 100 rounds.
        if (!m_overwrite && err == EEXIST) {
            m_target = FreeName(m_target);
            continue;
        }
        throw MediaError(KindOfWriteErrno(err), -err, step, m_target, std::strerror(err));
    }
    Fail(MediaErrorKind::CannotWrite, step, m_target, "no free file name");
}

} // namespace Velmora::Media
