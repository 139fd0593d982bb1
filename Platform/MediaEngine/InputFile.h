#pragma once
// The one way a file is opened to be read for the user: a file added to the list (to analyse,
// convert, join, cut, play, take a snapshot of or save subtitles from), a subtitle file added
// to an item, the files of a DVD folder, a file taken from a watched folder. Every reader goes
// through it; none opens such a file by its path in any other way.
//
// - It never blocks: the path is looked at first and opened without blocking, so a FIFO or a
//   device put at the path cannot hold the caller; anything but a regular file is refused.
// - It reads the file it was given, or nothing. Open(path, identity) requires the file taken
//   before (device, inode, size, modification time; through links only when the identity says
//   so): another file, or a changed one, is refused with kInputNotAsTaken. OpenSameFile(path,
//   analysed) is for analysing again a file rewritten in place: the same device and inode,
//   whatever its size and time now. OpenUnchecked(path) (or an identity made with
//   ExpectedInput::Unchecked()) is the only open that checks no identity, and says so where it
//   is called: for a file nothing was taken of yet (its first analysis, a subtitle file or a
//   DVD folder's files as they are added, a file a tool or test names). An identity that is
//   neither set nor unchecked reads nothing (CannotOpen): a reader that was handed none cannot
//   fall back to whatever the path names.
// - It hands out only that descriptor: FFmpeg reads through MediaInput's I/O context on it,
//   other readers with ReadAt(), and a reader that must be given a name (the subtitle renderer)
//   gets ReadPath(), which opens this very file whatever is at the path by now.
//
// Threads: an opened file is immutable and may be shared by readers on any threads: reads
// take their position as an argument, nothing shares a file offset. Errors: MediaError
// (CannotOpen with the system's error, kInputNotAsTaken, or "not a regular file").

#include "MediaEngine/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Velmora::Media {

// The identity of the regular file `path` leads to (through links), with throughLinks set,
// looked at through a descriptor that nothing holds. Unset when the path leads to no regular
// file that can be opened. (Analysis takes the identity of the descriptor it reads instead:
// InputFile::Identity.)
ExpectedInput TakeInputIdentity(const std::string& path);

// How the file at `path` stands to `expected` (set): the same file unchanged, the same file
// rewritten in place (other size or time), another file (or a link now leading to another), or
// none that can be looked at.
enum class InputStanding {
    Unchanged,
    Rewritten,
    Replaced,
    Missing,
};
InputStanding StandingOf(const std::string& path, const ExpectedInput& expected);

class InputFile;
using InputFilePtr = std::shared_ptr<const InputFile>;

class InputFile
{
public:
    // The file `expected` names at `path`: `expected` set, or ExpectedInput::Unchecked().
    static InputFilePtr Open(const std::string& path, const ExpectedInput& expected);
    // Whatever regular file `path` leads to now (through links): no identity is checked.
    static InputFilePtr OpenUnchecked(const std::string& path);
    // The file `analysed` names (its device and inode, through links as it says), rewritten
    // since or not.
    static InputFilePtr OpenSameFile(const std::string& path, const ExpectedInput& analysed);

    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& Path() const { return m_path; }
    int Descriptor() const { return m_fd; }
    // What the file was when it was opened (from its descriptor), with throughLinks as the
    // path was followed: what a list takes of a file it analysed.
    const ExpectedInput& Identity() const { return m_identity; }
    // Whether it was opened against an identity (Open with a set one, or OpenSameFile).
    bool Checked() const { return m_checked; }
    // Its permission bits (the 0777 part of its mode) when it was opened, from its descriptor.
    unsigned Mode() const { return m_mode; }
    // Throws MediaError (CannotOpen, kInputNotAsTaken) when a file opened against an identity
    // changed since it was opened (its size, modification or status change time); does nothing
    // for one opened unchecked.
    void CheckUnchanged() const;

    // Reads up to `size` bytes at `offset`: the bytes read, 0 at the end, or -errno.
    int64_t ReadAt(void* buffer, size_t size, int64_t offset) const;
    // The size the file has now (from its descriptor), or -errno.
    int64_t CurrentSize() const;
    // A name that opens this very file (/proc/self/fd/N) while this object lives.
    std::string ReadPath() const;

private:
    enum class Check {
        Identity,
        SameFile,
        None
    };
    InputFile(std::string path, int fd);
    static InputFilePtr OpenAs(const std::string& path, const ExpectedInput& expected, Check check);

    std::string m_path;
    int m_fd = -1;
    ExpectedInput m_identity;
    int64_t m_changedNs = 0; // status change time when opened
    unsigned m_mode = 0600;
    bool m_checked = false;
};

} // namespace Velmora::Media
