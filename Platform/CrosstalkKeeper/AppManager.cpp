/*
 * Maps an application id to its short module name and to the path of the program that runs it.
 */
#include "AppManager.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Velmora::App {

QString AppManager::GetModuleName(AppID id)
{
    switch (id) {
    case Converter:
        return "converter";
    case Editor:
        return "editor";
    case Recorder:
        return "recorder";
    case Player:
        return "player";
    case Uploader:
        return "uploader";
    case Unknown:
        break;
    }
    return {};
}

QString AppManager::FindProgram(AppID id)
{
    const QString module = GetModuleName(id);
    if (module.isEmpty())
        return {};
    const QString self = QCoreApplication::applicationFilePath();
    // The running program's own path is returned without a file check. Only if Qt reports an empty
    // path does the converter go through the search beside the program, like the others.
    if (id == Converter && !self.isEmpty())
        return self;
    const QFileInfo candidate(QCoreApplication::applicationDirPath() + "/reelsmith-" + module);
    if (candidate.isFile() && candidate.isExecutable())
        return candidate.absoluteFilePath();
    return {};
}

} // namespace Velmora::App
