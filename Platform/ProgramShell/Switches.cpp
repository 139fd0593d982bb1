/*
 * Sets static Qt attributes for display scaling and the choice of OpenGL implementation.
 */
#include "Switches.h"

#include <QCoreApplication>

namespace Velmora::App {

void HighDpiFix()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

void UseDesktopOpenGL()
{
    // Unset or non-numeric text reads as 0 and so selects desktop OpenGL.
    if (qEnvironmentVariableIntValue("REELSMITH_SOFTWARE_OPENGL") == 1)
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    else
        QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace Velmora::App
