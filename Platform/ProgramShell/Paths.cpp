/*
 * Derives resource paths from the environment override or the executable's folder, as QString or
 * ioPath, and works them out again on each call.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Velmora::App {

namespace {

QString ExecutableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object the executable is found through its /proc link, or the working
    // directory is used when that link does not exist.
    const QFileInfo self("/proc/self/exe");
    return self.exists() ? QFileInfo(self.symLinkTarget()).absolutePath() : QDir::currentPath();
}

} // namespace

QString ResourcesFolder()
{
    const QString overridden = qEnvironmentVariable("REELSMITH_RESOURCES_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(QDir(overridden).absolutePath());
    return QDir::cleanPath(ExecutableFolder() + "/Resources");
}

QString FontConfigFile()
{
    return ResourcesFolder() + "/Fonts/fonts.conf";
}

ioPath GetPathToResources()
{
    return ioPath::FromQString(ResourcesFolder());
}

ioPath GetPathToFontConfigFile()
{
    return ioPath::FromQString(FontConfigFile());
}

} // namespace Velmora::App
