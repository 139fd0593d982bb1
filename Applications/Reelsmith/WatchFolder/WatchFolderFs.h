#pragma once
// File operations of the watch folder that go through folder descriptors: every folder below the
// watched one is opened from it one level at a time without following links, so a folder that
// was swapped for a link never leads outside. A file is moved or sent to the trash only while it
// is still the one that was recorded (device, inode, size and modification time).

#include "MediaEngine/FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace Velmora::WatchFolder {

struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    // When the file last changed or arrived (a rename into place counts).
    std::int64_t changedNs = 0;

    bool IsValid() const { return size >= 0; }
    bool SameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    bool SameContent(const FileIdentity& other) const
    {
        return SameFile(other) && size == other.size && modifiedNs == other.modifiedNs;
    }
};

// A media file found below the watched folder.
struct FoundFile
{
    QString relative;
    FileIdentity identity;
};

// An open descriptor, closed with its owner.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor();
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// Opens `path` as a folder (the watched folder itself).
Descriptor OpenFolder(const QString& path);
// The folder `parts` below `root`, each part opened without following a link; with `create`,
// missing parts are made (with `mode`). Not open when a part is missing, a link or no folder;
// `reason` says why.
Descriptor OpenBelow(int root, const QStringList& parts, bool create, QString* reason = nullptr,
                     int mode = 0777);
// What `name` in the folder `dir` is, without following a link; invalid when it is no regular file.
FileIdentity IdentityAt(int dir, const QByteArray& name);
// A folder's identity: device, inode and birth (a new folder that reuses the inode of a removed
// one is another folder); the size counts as 0. Of the descriptor `fd`, or of what `path` leads
// to now (through links), invalid with `error` (errno) when it leads nowhere; `isFolder` tells
// whether it is a folder.
FileIdentity IdentityOf(int fd);
FileIdentity IdentityAtPath(const QString& path, int* error = nullptr, bool* isFolder = nullptr);
FileIdentity IdentityAtPath(const char* path, int* error = nullptr, bool* isFolder = nullptr);
bool SameFolder(const FileIdentity& a, const FileIdentity& b);
// The path of the folder `fd` holds, as the kernel names it; empty when it was removed or the
// kernel cannot tell.
QString PathOf(int fd);

// What the conversion of a file taken as `file` must read (MediaEngine/FileIdentity.h).
Media::ExpectedInput ExpectedInputOf(const FileIdentity& file);
// The folder `fd` holds, as the conversion must find it when it writes its output there.
Media::ExpectedFolder ExpectedFolderOf(int fd);

// Whether a file can be made in the folder `fd` (an unnamed one, made and dropped again: no name
// appears in the folder meanwhile).
bool CanCreateFileIn(int fd);

// Whether some process holds `name` of folder `dir` open for writing (a writer that pauses). Only
// known for files this process may lease (its own); false when it cannot tell.
bool IsOpenForWriting(int dir, const QByteArray& name);

// An exclusive lock on a folder, known by its identity, shared with every process of this machine
// whatever its session or user: a name in the abstract socket namespace. It holds no descriptor
// of the folder, so the disk the folder is on can still be unmounted; it goes with its owner or
// its process.
class FolderLock
{
public:
    // False when another holds the lock of `folder`. Taking another folder's lets go of this one.
    bool TryLock(const FileIdentity& folder);
    void Unlock() { m_socket.Reset(); }
    bool IsLocked() const { return m_socket.IsOpen(); }

private:
    Descriptor m_socket;
};

// A name that is not valid UTF-8, its bytes above 127 written as \xNN.
bool IsValidUtf8(const QByteArray& name);
QString EscapedName(const QByteArray& name);

// Moves `name` of folder `from` into folder `to` as `wanted`, or as "stem(n).suffix" when that is
// taken, never over an existing file, and only while it is still `expected`. Returns the name it
// got, or empty with `reason` set.
QString MoveIfStill(int from, const QByteArray& name, const FileIdentity& expected, int to,
                    const QString& wanted, QString* reason);

// Sends `name` of folder `from` to the trash of its disk (the user's own when on the same disk,
// otherwise ".Trash-UID" at the top of the disk), only while it is still `expected`. `original`
// is its full path, written into the trash's record.
bool TrashIfStill(int from, const QByteArray& name, const FileIdentity& expected, const QString& original,
                  QString* reason);

// Whether `path` is or lies in a trash folder: the user's own or ".Trash"/".Trash-UID" of a disk.
bool IsTrashFolder(const QString& path);

} // namespace Velmora::WatchFolder
