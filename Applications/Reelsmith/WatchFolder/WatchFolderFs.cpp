/*
 * Identifies files and folders on Linux, moves files under names that are still free, and puts
 * them in the desktop trash. Descriptors tie each step to an opened folder, so a path renamed
 * meanwhile does not redirect the work. Callers take an identity first and pass it back later;
 * MoveIfStill and TrashIfStill both go through RenameChecked, which compares it before and after
 * the rename. Folder identities are built differently from file identities and also name the lock
 * that FolderLock binds. Failures come back as empty or false results, often with a translated
 * reason.
 */
#include "WatchFolderFs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextCodec>
#include <QUrl>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Velmora::WatchFolder {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("Velmora::WatchFolder::WatchFolder", text);
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Links, folders, pipes and devices leave the identity at its defaults, so callers see them just
// as they see a missing file.
FileIdentity FromStat(const struct stat& st)
{
    FileIdentity id;
    if (!S_ISREG(st.st_mode))
        return id;
    id.device = std::uint64_t(st.st_dev);
    id.inode = std::uint64_t(st.st_ino);
    id.size = std::int64_t(st.st_size);
    id.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

// Built for folders, whose size and change times move whenever an entry is added. Size is
// therefore fixed at 0 and modifiedNs carries the birth time, which tells a recreated folder from
// an old one that had the same inode number.
FileIdentity FolderIdentity(const struct statx& st)
{
    FileIdentity id;
    // Packed differently from st_dev: disk 8:1 becomes 0x800000001 here, while glibc's st_dev for
    // it is 0x801. Compare this value only with identities that also come from statx.
    id.device = (std::uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor;
    id.inode = std::uint64_t(st.stx_ino);
    id.size = 0;
    // A file system that reports no birth time leaves modifiedNs at its default, and device and
    // inode alone must tell folders apart.
    if (st.stx_mask & STATX_BTIME)
        id.modifiedNs = std::int64_t(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
    return id;
}

// Renames without replacing anything; false with errno set.
bool RenameNoReplace(int from, const char* name, int to, const char* target)
{
    return ::renameat2(from, name, to, target, RENAME_NOREPLACE) == 0;
}

// Puts the number before the last dot: "clip.mp4" with 2 gives "clip(2).mp4", and "a.tar.gz" with
// 1 gives "a.tar(1).gz". Without a dot, or with just a leading one, it goes at the end, as in
// ".hidden(1)".
QString Numbered(const QString& wanted, int n)
{
    if (n == 0)
        return wanted;
    const int dot = wanted.lastIndexOf('.');
    if (dot <= 0)
        return QString("%1(%2)").arg(wanted).arg(n);
    return QString("%1(%2)%3").arg(wanted.left(dot)).arg(n).arg(wanted.mid(dot));
}

// Checks `name` against `expected` and renames it to a free name in `to`; after the rename the
// moved file is checked again, and put back when something else was taken in between.
QString RenameChecked(int from, const QByteArray& name, const FileIdentity& expected, int to,
                      const QString& wanted, QString* reason, int lastNumber = 10000, bool* clash = nullptr)
{
    // Missing, replaced and changed are checked in this order because each has its own reason
    // text. `reason` is written without a null check, so callers must pass one.
    const FileIdentity now = IdentityAt(from, name);
    if (!now.IsValid()) {
        *reason = Tr("it is no longer there");
        return QString();
    }
    if (!now.SameFile(expected)) {
        *reason = Tr("another file took its place after it was taken");
        return QString();
    }
    if (!now.SameContent(expected)) {
        *reason = Tr("it changed after it was taken");
        return QString();
    }
    // Number 0 is the wanted name itself, so a lastNumber of 0 allows a single try. The kernel
    // decides whether a name is free as part of the rename, which leaves no gap for another
    // program to take it.
    for (int n = 0; n <= lastNumber; ++n) {
        const QString candidate = Numbered(wanted, n);
        const QByteArray target = QFile::encodeName(candidate);
        if (RenameNoReplace(from, name.constData(), to, target.constData())) {
            const FileIdentity moved = IdentityAt(to, target);
            if (moved.SameContent(expected))
                return candidate;
            // Swapped in the instant between the check and the rename: put it back.
            RenameNoReplace(to, target.constData(), from, name.constData());
            *reason = Tr("another file took its place after it was taken");
            return QString();
        }
        // Just a taken name is worth another number; errors such as a full or read-only disk would
        // repeat for each one.
        if (errno != EEXIST) {
            *reason = SystemError(errno);
            return QString();
        }
    }
    // Set only when every allowed name was taken, and never cleared here, so the caller has to
    // start it at false.
    if (clash)
        *clash = true;
    *reason = Tr("no free name is left in the target folder");
    return QString();
}

QString TrashInfo(const QString& original)
{
    // The two-argument arg() fills both places in one pass. Chained calls could take an escape in
    // the encoded path, such as %1F, for another place marker.
    return QString("[Trash Info]\nPath=%1\nDeletionDate=%2\n")
        .arg(QString::fromLatin1(QUrl::toPercentEncoding(original, "/")),
             QDateTime::currentDateTime().toString(Qt::ISODate));
}

// The top of the disk that holds `path`: the last folder upwards on the same device.
QString DiskTop(const QString& path)
{
    struct stat st
    {};
    QString current = QFileInfo(path).absoluteFilePath();
    if (::stat(QFile::encodeName(current).constData(), &st) != 0)
        return QString();
    const dev_t device = st.st_dev;
    // With a disk mounted at /mnt/usb, /mnt/usb/a/b climbs to /mnt/usb and stops, since /mnt has
    // another device number. A parent that cannot be examined ends the climb too.
    while (current != "/") {
        const QString parent = QFileInfo(current).absolutePath();
        struct stat up
        {};
        if (::stat(QFile::encodeName(parent).constData(), &up) != 0 || up.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

QString HomeTrash()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
}

} // namespace

Descriptor::~Descriptor()
{
    Reset();
}

// The source is set to -1 so that just one object closes the descriptor.
Descriptor::Descriptor(Descriptor&& other) noexcept
    : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    // Without this test, moving an object into itself would close its descriptor and then forget
    // it.
    if (this != &other) {
        Reset(other.m_fd);
        other.m_fd = -1;
    }
    return *this;
}

// Takes ownership of `fd` and closes the one held before; a negative value means none is held.
void Descriptor::Reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

// Follows links in the path, unlike OpenBelow. On failure the result is not open.
Descriptor OpenFolder(const QString& path)
{
    return Descriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Walks down one folder at a time, opening each relative to the one before without following a
// link. With no parts it returns a duplicate of `root`. `mode` applies just to folders made here
// and is still reduced by the umask.
Descriptor OpenBelow(int root, const QStringList& parts, bool create, QString* reason, int mode)
{
    // A duplicate, because the walk closes each folder it leaves and the caller keeps `root`.
    Descriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const QString& part : parts) {
        if (part.isEmpty() || part == "." || part == "..") {
            if (reason)
                *reason = Tr("the folder %1 is not below the watched folder").arg(part);
            return Descriptor();
        }
        const QByteArray name = QFile::encodeName(part);
        // EEXIST is accepted whatever has the name; the open below then refuses a link or a file.
        if (create && ::mkdirat(current.Get(), name.constData(), mode_t(mode)) != 0 && errno != EEXIST) {
            if (reason)
                *reason = Tr("the folder %1 cannot be made: %2").arg(part, SystemError(errno));
            return Descriptor();
        }
        const int next =
            ::openat(current.Get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            if (reason)
                *reason = errno == ELOOP || errno == ENOTDIR
                    ? Tr("the folder %1 was replaced by a link or a file").arg(part)
                    : Tr("the folder %1 cannot be opened: %2").arg(part, SystemError(errno));
            return Descriptor();
        }
        // Closes the parent, which had to stay open until the child was opened through it.
        current.Reset(next);
    }
    return current;
}

FileIdentity IdentityAt(int dir, const QByteArray& name)
{
    struct stat st
    {};
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FileIdentity();
    return FromStat(st);
}

FileIdentity IdentityOf(int fd)
{
    struct statx st
    {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0)
        return FileIdentity();
    return FolderIdentity(st);
}

FileIdentity IdentityAtPath(const QString& path, int* error, bool* isFolder)
{
    // constData() selects the const char* overload below, which does the work.
    return IdentityAtPath(QFile::encodeName(path).constData(), error, isFolder);
}

// Follows links and accepts files as well as folders, so a caller that needs a folder must look at
// `isFolder`. `error` is 0 on success, otherwise the errno of the lookup.
FileIdentity IdentityAtPath(const char* path, int* error, bool* isFolder)
{
    struct statx st
    {};
    const bool seen = ::statx(AT_FDCWD, path, 0, STATX_TYPE | STATX_INO | STATX_BTIME, &st) == 0;
    if (error)
        *error = seen ? 0 : errno;
    if (isFolder)
        *isFolder = seen && S_ISDIR(st.stx_mode);
    return seen ? FolderIdentity(st) : FileIdentity();
}

bool SameFolder(const FileIdentity& a, const FileIdentity& b)
{
    // Both must be valid, so two failed lookups never count as the same folder.
    return a.IsValid() && b.IsValid() && a.SameContent(b);
}

// Asks the kernel where the open folder is now, so a rename since it was opened shows up. A
// removed folder is reported with the suffix " (deleted)" and gives an empty result.
QString PathOf(int fd)
{
    const QString link = QFile::symLinkTarget(QString("/proc/self/fd/%1").arg(fd));
    if (link.isEmpty() || !link.startsWith('/') || link.endsWith(" (deleted)"))
        return QString();
    return link;
}

Media::ExpectedInput ExpectedInputOf(const FileIdentity& file)
{
    Media::ExpectedInput expected;
    if (!file.IsValid())
        return expected;
    expected.device = file.device;
    expected.inode = file.inode;
    expected.size = file.size;
    expected.modifiedNs = file.modifiedNs;
    return expected;
}

// Uses st_dev as it is, so the device number here is not comparable with the one from IdentityOf.
Media::ExpectedFolder ExpectedFolderOf(int fd)
{
    struct stat st
    {};
    Media::ExpectedFolder folder;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        folder.device = std::uint64_t(st.st_dev);
        folder.inode = std::uint64_t(st.st_ino);
    }
    return folder;
}

bool CanCreateFileIn(int fd)
{
    // An unnamed file never appears in the folder and vanishes on close, so the probe leaves no
    // trace for anyone watching it.
    const int probe = ::openat(fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe >= 0) {
        ::close(probe);
        return true;
    }
    // A file system without unnamed files: its permissions tell.
    if (errno == EOPNOTSUPP || errno == EISDIR)
        return ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
    return false;
}

bool IsOpenForWriting(int dir, const QByteArray& name)
{
    // O_NONBLOCK keeps the open from hanging on a pipe or on a lease held by another process.
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // False means no writer was found, not that there is none: a file that cannot be opened, or a
    // lease refused for another cause such as ownership, also ends up here as false.
    if (fd < 0)
        return false;
    // A read lease is refused while any descriptor of the file is open for writing.
    bool writing = false;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    else
        writing = errno == EAGAIN || errno == EBUSY;
    ::close(fd);
    return writing;
}

// Binds a socket name made from device and inode, so different paths to one folder compete for the
// same lock. A second bind fails while the first socket is open, and the kernel frees the name
// when the process ends, leaving no stale lock.
bool FolderLock::TryLock(const FileIdentity& folder)
{
    // Has to come first: binding a name this object still holds would fail even within one
    // process.
    Unlock();
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.IsOpen()) {
        // Nothing to share a lock through: the process works alone, as the program's own lock does.
        m_socket = Descriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        return true;
    }
    const QByteArray name =
        QString("velmora-reelsmith-watch-folder/%1/%2").arg(folder.device).arg(folder.inode).toLatin1();
    struct sockaddr_un address
    {};
    address.sun_family = AF_UNIX;
    // A leading zero byte: the abstract namespace, no file anywhere.
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    // Every byte counted here belongs to an abstract name, so the unused zeros must stay out: a
    // 38-character name gives 2 + 1 + 38 = 41. Two 20-digit numbers make at most 72 characters,
    // which fits in sun_path.
    const auto length = socklen_t(offsetof(struct sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (::bind(socket.Get(), reinterpret_cast<const struct sockaddr*>(&address), length) != 0)
        return false;
    m_socket = std::move(socket);
    return true;
}

bool IsValidUtf8(const QByteArray& name)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(name.constData(), name.size(), &state);
    // remainingChars catches a sequence cut off at the end, such as a lone 0xC3, which is not
    // counted as invalid.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Shows a name of any bytes as plain ASCII: 0xE9 becomes \xe9. The backslash itself becomes \x5c,
// so an escape cannot be confused with text from the name.
QString EscapedName(const QByteArray& name)
{
    QString text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || byte == '\\')
            text += QString("\\x%1").arg(byte, 2, 16, QChar('0'));
        else
            text += QChar(byte);
    }
    return text;
}

QString MoveIfStill(int from, const QByteArray& name, const FileIdentity& expected, int to,
                    const QString& wanted, QString* reason)
{
    return RenameChecked(from, name, expected, to, wanted, reason);
}

// `expected` must come from IdentityAt, because its device is compared with st_dev. `reason` has
// meaning only when the result is false; a clash that a later number solved can leave text in it.
bool TrashIfStill(int from, const QByteArray& name, const FileIdentity& expected, const QString& original,
                  QString* reason)
{
    // The user's own trash when it is on the same disk; otherwise the disk's own.
    QString trash = HomeTrash();
    QDir().mkpath(trash);
    struct stat home
    {};
    // A rename cannot cross file systems, so a file on another disk goes to that disk's top, for
    // example /mnt/usb/.Trash-1000 for user 1000.
    if (::stat(QFile::encodeName(trash).constData(), &home) != 0
        || std::uint64_t(home.st_dev) != expected.device) {
        const QString top = DiskTop(QFileInfo(original).absolutePath());
        if (top.isEmpty()) {
            *reason = Tr("no trash folder was found for its disk");
            return false;
        }
        trash = QDir(top).filePath(QString(".Trash-%1").arg(::getuid()));
    }
    Descriptor trashFolder = OpenFolder(QFileInfo(trash).absolutePath());
    if (!trashFolder.IsOpen()) {
        *reason = Tr("the trash folder cannot be opened");
        return false;
    }
    // A trash of its own is for its owner only.
    Descriptor files =
        OpenBelow(trashFolder.Get(), {QFileInfo(trash).fileName(), "files"}, true, reason, 0700);
    Descriptor info = OpenBelow(trashFolder.Get(), {QFileInfo(trash).fileName(), "info"}, true, reason, 0700);
    if (!files.IsOpen() || !info.IsOpen())
        return false;
    // The record is made first, with a name nobody else has, then the file follows under it.
    const QString base = QFileInfo(original).fileName();
    const QByteArray record = TrashInfo(original).toUtf8();
    // File and record must share one number: if "clip.mp4" is taken, the pair becomes
    // "clip(1).mp4" and "clip(1).mp4.trashinfo".
    for (int n = 0; n <= 10000; ++n) {
        const QString candidate = Numbered(base, n);
        struct stat st
        {};
        if (::fstatat(files.Get(), QFile::encodeName(candidate).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        const QByteArray infoName = QFile::encodeName(candidate + ".trashinfo");
        // O_EXCL reserves the number, so two programs trashing the same name cannot both get it.
        const int fd =
            ::openat(info.Get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *reason = SystemError(errno);
            return false;
        }
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == record.size();
        ::close(fd);
        bool clash = false;
        // One try under exactly the reserved name; a number chosen by RenameChecked would part the
        // file from its record. A short record skips the move, leaving the file where it was.
        const bool moved = written
            && !RenameChecked(from, name, expected, files.Get(), candidate, reason, 0, &clash).isEmpty();
        if (moved)
            return true;
        ::unlinkat(info.Get(), infoName.constData(), 0);
        if (!written) {
            *reason = Tr("the trash record cannot be written");
            return false;
        }
        // Only a name taken since the check above moves on to the next number; other failures keep
        // the reason RenameChecked gave.
        if (!clash)
            return false;
    }
    *reason = Tr("no free name is left in the trash");
    return false;
}

// Judges by the path text alone, so the folder need not exist and links are not resolved.
bool IsTrashFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString home = QDir::cleanPath(HomeTrash());
    // The added slash keeps a neighbour such as "Trash2" from matching.
    if (clean == home || clean.startsWith(home + '/'))
        return true;
    // Any part of the path counts, so folders deep inside /mnt/usb/.Trash-1000 are recognised too.
    for (const QString& part : clean.split('/', Qt::SkipEmptyParts)) {
        if (part == ".Trash" || part.startsWith(".Trash-"))
            return true;
    }
    return false;
}

} // namespace Velmora::WatchFolder
