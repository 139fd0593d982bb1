#pragma once

#include "BaseFacets/ioPath.h"

#include <QString>

#include <functional>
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

// The one way to find a free file name. Returns `wanted` (a UTF-8 path) when `isTaken` refuses
// it, else the first "stem (N).ext" with N = 1, 2, ... that `isTaken` refuses; only the file
// name changes, the folder part is kept as written. `extension` (with or without the dot, may be
// empty) tells where the stem ends for names with several dots ("a.tar.gz" with "tar.gz"); when
// the name does not end with it, the last extension is used. With `continueCounter`, a trailing
// " (N)" of the stem is counted on from ("clip (3).mp4" goes on with "clip (4).mp4"). Stems are
// shortened at a character boundary so the file name stays within the system's 255 bytes.
// Returns an empty string when no free name is found within 100000 tries.
std::string FreeFileName(const std::string& wanted, const std::function<bool(const std::string&)>& isTaken,
                         const std::string& extension = std::string(), bool continueCounter = false);

// True when something is at the path, even a dangling link.
bool SomethingIsAt(const std::string& utf8Path);

// Makes `path` name a file that does not exist yet and is not in `reserved`, through
// FreeFileName with its counter continued. Nothing is done when `pathIsEmpty` is true or the
// path is empty. Returns true when the path was changed. Throws IOException when no free name is
// found.
bool UpdateFilePathIfExist(const std::set<ioPath>* reserved, bool pathIsEmpty, const std::string& extension,
                           ioPath& path);
bool UpdateFilePathIfExist(const std::set<ioPath>& reserved, bool pathIsEmpty, const std::string& extension,
                           ioPath& path);

// Keeps a copy of a file that could not be read fully beside it, as "<name>.broken" (or
// "<name>.broken.N" when that is taken), unless a copy with the same content is there already.
// Returns the copy's path; empty when no copy could be made.
QString KeepCopyAside(const QString& path);

// The first file of each folder in `files` (empty paths left out), in the order of their folders.
PathList FirstFileInEachFolder(const PathList& files);

} // namespace Velmora::Core
