#pragma once
// The temporary file a job writes before its result gets the target's name.
//
// Made in the target folder as ".<name>.part-XXXXXX" (hidden, same file system, so the final
// rename is atomic). The destructor removes it unless Commit() succeeded.

#include <string>
#include <vector>

namespace Velmora::Media {

class OutputFile
{
public:
    // Chooses the target (see ChooseOutputPath) and creates the temporary file.
    // Throws MediaError (CannotWrite, DiskFull) when the folder cannot take it.
    OutputFile(const std::string& wanted, const std::vector<std::string>& sources, bool overwrite);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& TemporaryPath() const { return m_temporary; }
    const std::string& TargetPath() const { return m_target; }

    // Renames the temporary file to the target. Without overwrite, a target that appeared in
    // the meantime is never replaced: the next free name is taken. Returns the final path.
    const std::string& Commit();

    // Removes the temporary file now (also done by the destructor).
    void Discard();

private:
    std::vector<std::string> m_sources;
    std::string m_target;
    std::string m_temporary;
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
