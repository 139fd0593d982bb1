#include "IconTheme.h"

#include "ProgramShell/ILookAndFeelManager.h"

#include <QApplication>
#include <QStringList>

static void InitIconResources()
{
    // The resources live in a static library: the linker keeps them only when asked for by name.
    Q_INIT_RESOURCE(Icons);
    // The arrows of the tutorial's hint bubbles, named by the style sheet.
    Q_INIT_RESOURCE(TutorialArrows);
}

namespace Velmora {

void InitializeIcons()
{
    InitIconResources();
    QStringList paths = QIcon::themeSearchPaths();
    paths.removeAll(QStringLiteral(":/icons"));
    paths.prepend(QStringLiteral(":/icons"));
    QIcon::setThemeSearchPaths(paths);
    SelectIconTheme(App::ILookAndFeelManager::themeDark);
    QApplication::setWindowIcon(ApplicationIcon());
}

void SelectIconTheme(const std::string& lookTheme)
{
    QIcon::setThemeName(lookTheme == App::ILookAndFeelManager::themeLight ? QStringLiteral("breeze")
                                                                          : QStringLiteral("breeze-dark"));
}

QIcon ApplicationIcon()
{
    return QIcon(QStringLiteral(":/icons/breeze/scalable/applications-multimedia.svg"));
}

} // namespace Velmora
