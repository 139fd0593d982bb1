/*
 * Builds the preset file paths: the standard catalogue's from the program's folder, the user
 * presets' and order file's from the per-user data folder.
 */
#include "TranscodeBase/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace Settings {

namespace {

std::string ResourcesPresetFolder()
{
    // applicationDirPath needs an application object; before one exists, the current directory
    // stands in.
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath(QStringLiteral("Resources/Presets")).toStdString();
}

std::string AppDataFile(const char* name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Qt returns an empty text when it cannot determine the location; the home folder is used
    // then.
    if (folder.isEmpty())
        folder = QDir::homePath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(QString::fromUtf8(name)).toStdString();
}

} // namespace

std::string StandardPresetsPath()
{
    return ResourcesPresetFolder() + "/" + standardPresetsFilenameDefault;
}

std::string UserPresetsPath()
{
    return AppDataFile(userPresetsFilenameDefault);
}
std::string PresetsOrderFilePath()
{
    return AppDataFile(presetsOrderFilenameDefault);
}

} // namespace Settings
