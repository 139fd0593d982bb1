#pragma once
// What an input file and an output folder must still be when a reader or a job reaches them.
// The list takes a file's identity when it analyses it, a watched folder when it takes a file
// (with its output folder): the engine then reads exactly that file (InputFile.h), and writes
// into exactly that folder, never into one a swapped folder or link leads to meanwhile. Plain
// values: no FFmpeg, no system headers.

#include <cstdint>
#include <string>

namespace Velmora::Media {

// A file as it was taken: its device and inode, size and modification time. Every reader is
// given one (InputFile.h): a set identity the file must still have, or Unchecked(), spelled at
// the place that decides to read a file nothing was taken of yet. The default (unset, not
// unchecked) reads nothing: a reader handed no identity is refused, it never falls back to
// whatever the path names.
struct ExpectedInput
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    // The path may lead to the file through links (a path the user chose, which may be a link
    // of theirs): the file they lead to must be this one. Unset: the path itself must be it.
    bool throughLinks = false;
    // Read as whatever regular file the path leads to (through links), with no identity to
    // check it against: only for a file nothing was taken of yet (the first analysis of a file
    // added, a subtitle file or a DVD folder's files as they are added, a file a tool or a
    // test names). Made only by Unchecked().
    bool unchecked = false;

    static constexpr ExpectedInput Unchecked()
    {
        ExpectedInput any;
        any.throughLinks = true;
        any.unchecked = true;
        return any;
    }

    bool IsSet() const { return size >= 0; }
    // The same file (device and inode), whatever its size and time.
    bool IsSameFile(const ExpectedInput& other) const
    {
        return device == other.device && inode == other.inode;
    }
    bool operator==(const ExpectedInput& other) const
    {
        return IsSameFile(other) && size == other.size && modifiedNs == other.modifiedNs
            && throughLinks == other.throughLinks && unchecked == other.unchecked;
    }
    bool operator!=(const ExpectedInput& other) const { return !(*this == other); }
};

// A file to read: its path (UTF-8) and what it must be.
struct FileToRead
{
    std::string path;
    ExpectedInput expected;

    bool operator==(const FileToRead& other) const
    {
        return path == other.path && expected == other.expected;
    }
    bool operator!=(const FileToRead& other) const { return !(*this == other); }
};

// An output folder as it was chosen: its device and inode. Unset: the folder its path names.
struct ExpectedFolder
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool IsSet() const { return device != 0 || inode != 0; }
    bool operator==(const ExpectedFolder& other) const
    {
        return device == other.device && inode == other.inode;
    }
    bool operator!=(const ExpectedFolder& other) const { return !(*this == other); }
};

// The error text of an input that is not, or is no longer, the file expected: another file
// at its path, a changed one, or one changed while it was read. Callers find it in the error.
inline constexpr char kInputNotAsTaken[] = "the file was replaced or changed after it was taken";

// The error text of an output folder that is not the one expected (a link or another folder
// put at its path).
inline constexpr char kOutputFolderReplaced[] = "The output folder was replaced";

} // namespace Velmora::Media
