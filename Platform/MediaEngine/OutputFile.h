#pragma once
// The temporary file a job writes before its result gets the target's name.
//
// Made in the target folder as ".<name>.part-XXXXXX" (hidden, same file system, so the final
// rename is atomic). The destructor removes it unless Commit() succeeded.
//
// The file is created exclusively, relative to a descriptor of the output folder, and written
// only through the descriptor that created it: a name swapped meanwhile (for a link to another
// file, in a folder others may write) is never followed. The rename goes relative to the same
// folder descriptor, after checking that the folder is still the one the file was made in and
// that the temporary name still holds this file; a temporary file is removed only while its
// name still holds it.

#include "MediaEngine/FileIdentity.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Velmora::Media {

// The permission bits of the open file `fd` (its mode's 0777 part); 0600 when it cannot be
// looked at.
unsigned PermissionsOf(int fd);

class OutputFile
{
public:
    // Chooses the target (see ChooseOutputPath) and creates the temporary file.
    // Throws MediaError (CannotWrite, ReadOnly, DiskFull) when the folder cannot take it, and
    // (FolderGone, kOutputFolderReplaced) when `folder` is set and the target's folder is
    // not that folder: then nothing is made.
    //
    // Who may read the result: `sourceMode` holds the permission bits of what it is made from
    // (the AND of them for several sources), taken from the descriptors the sources were read
    // through; the file gets them masked by the umask and without execute bits, as cp makes a
    // new file, except that the user may always read and write it. A private source gives a
    // private output.
    OutputFile(const std::string& wanted, const std::vector<std::string>& sources, bool overwrite,
               unsigned sourceMode, const ExpectedFolder& folder = {});
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // A source read into the file after it was made (a part opened again later): the file
    // becomes no more readable than that source either. Throws MediaError when it cannot.
    void NarrowTo(unsigned sourceMode);

    // For messages only: the file is written through Descriptor(), never opened by this name.
    const std::string& TemporaryPath() const { return m_temporary; }
    const std::string& TargetPath() const { return m_target; }

    // The temporary file, open for reading and writing; -1 once committed or discarded.
    int Descriptor() const { return m_fd; }

    // Appends `size` bytes to the temporary file (for files written whole, not by a muxer).
    // Throws MediaError (DiskFull, ReadOnly, CannotWrite).
    void Write(const void* data, size_t size);

    // Throws MediaError (FolderGone, "The output folder was removed") when the output folder
    // is no longer linked under its path as the same folder (same device and inode).
    void CheckFolder() const;

    // Throws MediaError (OutputReplaced) when the temporary name no longer holds the file being
    // written (it was moved away, or another file or a link took its name).
    void CheckName() const;

    // Renames the temporary file to the target. Without overwrite, a target that appeared in
    // the meantime is never replaced: the next free name is taken. Returns the final path.
    const std::string& Commit();

    // Removes the temporary file now (also done by the destructor).
    void Discard();

private:
    // Whether the temporary name still holds this file (not a link or another file).
    bool NameHoldsFile(const std::string& name) const;
    void Close();

    std::vector<std::string> m_sources;
    std::string m_target;
    std::string m_temporary;
    std::string m_folder; // the output folder as named
    std::string m_name;   // the temporary file's name in it
    int m_folderFd = -1;  // the output folder, opened when the file was made
    int m_fd = -1;        // the temporary file
    unsigned long m_folderDevice = 0;
    unsigned long m_folderInode = 0;
    unsigned m_mode = 0600; // the file's permission bits
    bool m_overwrite = false;
    bool m_committed = false;
    std::string m_record; // the ledger entry of the temporary file, empty when none
};

// The ledger of temporary files in progress: a folder (in the program's state folder) where
// each OutputFile notes its temporary file while it exists, so that the next start can remove
// what a killed process (kill -9, a power loss) left behind. Set once at start, before any
// job runs; empty = no ledger. Files: "<pid>-<process start>-<n>.part" holding the path.
void SetTemporaryFileLedger(const std::string& folder);

// Removes the temporary files noted in `folder` by processes that are gone (a process id now
// used by another process counts as gone), and their notes. Only hidden ".<name>.part-XXXXXX"
// regular files are removed, whatever a note says. Returns how many were removed; never throws.
int RemoveLeftoverTemporaryFiles(const std::string& folder);

// True when both paths name the same existing file (also through symbolic or hard links).
bool IsSameFile(const std::string& a, const std::string& b);

} // namespace Velmora::Media
