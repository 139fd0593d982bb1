#pragma once
// Path rules of the watch folder: which files count, which folders may be watched, where a
// source file goes and which emptied folders are removed. Paths are compared in their canonical
// form, so that a trailing separator, "." or ".." and symbolic links name the same folder.

#include "MediaEngine/FileIdentity.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace Velmora::WatchFolder {

// The path with symbolic links resolved when it exists, otherwise made absolute and cleaned.
QString CanonicalPath(const QString& path);
// True when `path` is `folder` or lies below it (both canonical).
bool IsSameOrInside(const QString& path, const QString& folder);

// Files that are still being written by someone (".part", ".crdownload", ".tmp"), the
// converter's own temporary files and hidden files.
bool IsSkippedFileName(const QString& fileName);

// Why `path` may not be watched (a translated text), or empty when it may. Refused: no path, a
// relative path, the root folder, the home folder and the folders above it, the program's data
// folder (and folders that hold it or lie in it), and folders that are or hold one of
// `outputFolders` (the converter would take its own outputs).
QString CheckWatchFolder(const QString& path, const QStringList& outputFolders);

// The path of `file` below `folder`, "sub/a.mp4"; empty when `file` is not below it.
QString RelativeBelow(const QString& file, const QString& folder);

// `wanted` when nothing exists there, otherwise the first free "name(n).suffix" beside it
// ("name(n)" for a name without suffix); empty when none of the first 10000 is free.
QString FreeTarget(const QString& wanted);

// Removes `folder` and each parent in turn while it is empty (hidden entries count) and lies
// strictly below `watched`; calls `forget` with each folder before removing it. The watched
// folder itself and everything above it are never removed.
void RemoveEmptiedFolders(const QString& folder, const QString& watched,
                          const std::function<void(const QString&)>& forget);

// Whether `path` is the non-empty file `expected` names (and nothing else is read) and opens as
// media with a picture or sound: a converted file is checked so before its original goes to
// the trash. `notAsTaken` tells whether the path named another (or a changed) file. False for
// an unset `expected`.
bool IsReadableMedia(const QString& path, const Media::ExpectedInput& expected, bool* notAsTaken = nullptr);

// A message made safe for one line of the log: control characters (tab, line breaks) and the
// Unicode line and paragraph separators become U+FFFD.
QString LogSafeText(const QString& text);

// The age group of a log entry: 0 today (or later), 1 yesterday, 2 within 7 days, 3 older.
int LogAgeGroup(const QDate& entry, const QDate& today);

} // namespace Velmora::WatchFolder
