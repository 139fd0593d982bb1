#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Velmora::Util {

// One mounted volume: its mount point and the name the desktop shows for it.
struct MountedVolume
{
    QString rootPath;
    QString displayName;
};

// Mount points of the mounted volumes that hold a DVD-Video folder (VIDEO_TS), in the order
// the system lists them.
QStringList MountedDVD();
// " (name)" for a mounted volume at `path` whose display name differs from its path; empty
// for any other path.
QString DVDLabel(const QString& path);
// True when `path` is the mount point of a mounted volume.
bool IsMountPoint(const QString& path);

// Replaces the system's list of mounted volumes (tests); an empty function restores it.
void SetMountedVolumesSource(std::function<QList<MountedVolume>()> source);

} // namespace Velmora::Util
