#pragma once

#include "BaseFacets/ioPath.h"

#include <QString>

#include <map>
#include <set>
#include <string>

namespace Velmora::Core {

// True when something (file or folder) exists at the path; false on any error.
bool FileExists(const ioPath& path);
bool DirectoryExists(const ioPath& path);

// The path with the last folder `suffix` (for example "VIDEO_TS") added, unless the path already
// ends with it (compared without regard to case, trailing separators ignored).
ioPath AddDirectorySuffixIfRequired(const ioPath& path, const std::string& suffix);
QString AddDirectorySuffixIfRequired(const QString& path, const std::string& suffix);
// The path without a last folder `suffix`; unchanged when it does not end with it.
ioPath RemoveDirectorySuffixIfRequired(const ioPath& path, const std::string& suffix);

// Makes `path` name a file that does not exist yet and is not in `reserved`: when taken, the
// name becomes "stem (1).ext", "stem (2).ext", ... (a trailing " (N)" of the stem is continued
// from). `extension` (with or without the dot, may be empty) tells where the stem ends for names
// with several dots; otherwise the last extension is used. Names are shortened at a character
// boundary so the file name stays within the system's limit. Nothing is done when `pathIsEmpty`
// is true or the path is empty. Returns true when the path was changed. Throws IOException when
// no free name is found.
bool UpdateFilePathIfExist(const std::set<ioPath>* reserved, bool pathIsEmpty,
                           const std::string& extension, ioPath& path);
bool UpdateFilePathIfExist(const std::set<ioPath>& reserved, bool pathIsEmpty,
                           const std::string& extension, ioPath& path);

// Keeps a copy of a file that could not be read fully beside it, as "<name>.broken" (or
// "<name>.broken.N" when that is taken), unless a copy with the same content is there already.
// Returns the copy's path; empty when no copy could be made.
QString KeepCopyAside(const QString& path);

// Groups files by their folder (parent path): folder -> its files, each in first-seen order,
// duplicates and empty paths left out.
std::map<ioPath, PathList> MakeDirectoryToFileListMap(const PathList& files);

} // namespace Velmora::Core
