/*
 * Answers questions about mounted volumes by walking a list fetched anew on each call, from the
 * system or an installed replacement, and comparing cleaned paths.
 */
#include "DvdVolumes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace Velmora::Util {

namespace {

std::function<QList<MountedVolume>()>& Source()
{
    static std::function<QList<MountedVolume>()> source;
    return source;
}

QList<MountedVolume> Volumes()
{
    if (Source())
        return Source()();
    QList<MountedVolume> volumes;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        // Only the system's list is filtered; a replacement's volumes are used as given.
        if (storage.isValid() && storage.isReady())
            volumes.append({storage.rootPath(), storage.displayName()});
    }
    return volumes;
}

QString Clean(const QString& path)
{
    // Compares as text: "/media/disc/" equals "/media/disc", but a symbolic link does not equal
    // its target.
    return QDir::cleanPath(path);
}

} // namespace

QStringList MountedDVD()
{
    QStringList result;
    for (const MountedVolume& volume : Volumes()) {
        if (QFileInfo(QDir(volume.rootPath).filePath("VIDEO_TS")).isDir())
            result << Clean(volume.rootPath);
    }
    return result;
}

QString DVDLabel(const QString& path)
{
    for (const MountedVolume& volume : Volumes()) {
        // QStorageInfo gives the root path as display name where a volume has none; the last
        // comparison avoids a label like " (/media/disc)".
        if (Clean(volume.rootPath) == Clean(path) && !volume.displayName.isEmpty()
            && Clean(volume.displayName) != Clean(path))
            return QString(" (%1)").arg(volume.displayName);
    }
    return {};
}

bool IsMountPoint(const QString& path)
{
    for (const MountedVolume& volume : Volumes()) {
        if (Clean(volume.rootPath) == Clean(path))
            return true;
    }
    return false;
}

void SetMountedVolumesSource(std::function<QList<MountedVolume>()> source)
{
    Source() = std::move(source);
}

} // namespace Velmora::Util
