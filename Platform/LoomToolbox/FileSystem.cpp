/*
 * Probes a folder for write access and resolves the library folder from a setting.
 */
#include "FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace Velmora::Util {

bool CanCreateFileIn(const QString& folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return false;
    // Creating a real file also catches read-only mounts and access lists that permission bits do
    // not show; the probe is deleted when it leaves scope.
    QTemporaryFile probe(QDir(info.absoluteFilePath()).filePath(".reelsmith-write-check-XXXXXX"));
    return probe.open();
}

QString GetVelmoraLibraryPath(const QString& value)
{
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty())
        videos = QDir::homePath();
    return QDir::cleanPath(videos + '/' + (value.isEmpty() ? QString("Velmora") : value));
}

} // namespace Velmora::Util
