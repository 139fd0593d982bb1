/*
 * Keeps one splash screen, created by the first Show that finds the image and reused afterwards.
 */
#include "Splash.h"

#include "ProgramShell/Paths.h"

#include <QFile>
#include <QPixmap>
#include <QSplashScreen>

namespace Velmora::App {

Splash::Splash() = default;
// Defined here because unique_ptr needs the complete QSplashScreen to delete it.
Splash::~Splash() = default;

void Splash::Show()
{
    m_visible = true;
    const QString image = ResourcesFolder() + "/Splash.png";
    if (!m_screen && QFile::exists(image))
        m_screen = std::make_unique<QSplashScreen>(QPixmap(image));
    if (m_screen)
        m_screen->show();
}

void Splash::Hide()
{
    m_visible = false;
    if (m_screen)
        m_screen->hide();
}

} // namespace Velmora::App
