#pragma once
// Snapshots: the frame of a file at a time, saved as an image (bmp, jpg, png or tiff, chosen by
// the file name's extension). The file is opened anew; the running player is not used.

#include "MediaEngine/FileIdentity.h"

#include <QString>

namespace Velmora::Media {
class JobControl;
} // namespace Velmora::Media

namespace Velmora::Snapshot {

// Filters for a save dialog, the one of `extension` first, "All files (*.*)" last.
QString GetExtFilter(const QString& extension);

// The first free name in `folder`: "base.format", then "base (1).format", "base (2).format"...
QString ProposeFileName(const QString& folder, const QString& baseName, const QString& format);

// Saves the frame showing at `time` (µs) of the first video stream of `source`, deinterlaced,
// at its stored size rounded up to even numbers; at or past the end, the last frame. Returns an
// empty text when saved, else why not, in words for the user (also logged). Decodes on the
// caller's thread (a worker's: it can take seconds); a stopped `control` (may be null) ends it
// early. `source` is read only if it leads to the file `expected` names (a list item's
// DataItem::GetInputToRead), through the descriptor checked against it (InputFile::Open).
QString SaveSnapshot(const QString& source, long long time, const QString& imageFile,
                     Media::JobControl* control, const Media::ExpectedInput& expected);

} // namespace Velmora::Snapshot
