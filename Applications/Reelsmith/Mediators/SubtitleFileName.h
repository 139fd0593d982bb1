#pragma once
// The file a saved subtitle stream goes to: "<title without extension>_<subtitle name>.<format>"
// in the given folder. The subtitle name comes from the file's own stream title, so it is made
// safe first: path separators and control characters become '_', and a name of only dots
// cannot climb out of the folder. An existing file is never replaced: the next free name is
// taken.

#include "BaseFacets/ioPath.h"

#include <QString>

namespace Velmora::Converter {

// The subtitle name with separators, control characters and leading dots replaced.
QString SafeSubtitleName(const QString& displayName);

// Full path of the subtitle file for `title` in `folder`, not yet taken on disk.
ioPath SubtitleFilePath(const ioPath& folder, const QString& title, const QString& displayName,
                        const std::string& format);

} // namespace Velmora::Converter
