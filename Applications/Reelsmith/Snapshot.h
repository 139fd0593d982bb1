#pragma once
// Snapshots: the frame of a file at a time, saved as an image (bmp, jpg, png or tiff, chosen by
// the file name's extension). The file is opened anew; the running player is not used.

#include <QString>

namespace Velmora::Snapshot {

// Filters for a save dialog, the one of `extension` first, "All files (*.*)" last.
QString GetExtFilter(const QString& extension);

// The first free name in `folder`: "base.format", then "base (1).format", "base (2).format"...
QString ProposeFileName(const QString& folder, const QString& baseName, const QString& format);

// Saves the frame showing at `time` (µs) of the first video stream of `source`, deinterlaced,
// at its stored size rounded up to even numbers. False when no frame could be made or the image
// could not be written (the reason is logged).
bool SaveSnapshot(const QString& source, long long time, const QString& imageFile);

} // namespace Velmora::Snapshot
