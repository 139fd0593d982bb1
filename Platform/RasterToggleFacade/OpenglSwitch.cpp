/*
 * Probes whether an OpenGL context can be made current and, when it cannot, records which
 * implementation the next start should use. InitializeOpengl yields a status, and
 * applyRequiredSwitch acts only on OpenglSwitchRequired. The type it stores comes from one
 * process-wide variable, so requireSwitch must run earlier if the software default is not wanted.
 */
#include "OpenglSwitch.h"

#include "ProgramShell/Application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <glog/logging.h>

namespace Velmora::App {

namespace {

bool PlatformHasOpenGL()
{
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal" && platform != "vnc";
}

bool ContextWorks()
{
    // Declared before the context so that it is destroyed after it; the context may still be
    // current on it.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    return context.create() && context.makeCurrent(&surface);
}

int& Required()
{
    static int required = OpenglSwitchHelper::SoftwareOpengl;
    return required;
}

} // namespace

OpenglStatus InitializeOpengl(const std::shared_ptr<ISettingsManager>& settings,
                              const std::shared_ptr<ICustomizationManager>&,
                              const std::shared_ptr<ILinksManager>&, QWidget*, InitializationStrategy)
{
    if (!QGuiApplication::instance() || !PlatformHasOpenGL())
        return OpenglUnavailable;
    if (ContextWorks())
        return OpenglOk;
    // With software OpenGL already in use or chosen in the settings, a failure counts as
    // unavailable, so no further switch is asked for.
    const bool software = QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL)
        || (settings && settings->ReadBool(USE_SOFTWARE_OPENGL, false));
    return software ? OpenglUnavailable : OpenglSwitchRequired;
}

OpenglSwitchHelper::OpenglSwitchHelper(QWidget*, std::shared_ptr<ISettingsManager> settings)
    : m_settings(std::move(settings))
{
    if (!m_settings) {
        if (Application* app = Application::Instance())
            m_settings = app->GetProductSettingsManager();
    }
}

int OpenglSwitchHelper::currentType()
{
    return QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL) ? SoftwareOpengl : DesktopOpengl;
}

void OpenglSwitchHelper::requireSwitch(int type)
{
    // Any value other than DesktopOpengl, such as 0 or 7, becomes SoftwareOpengl.
    Required() = type == DesktopOpengl ? DesktopOpengl : SoftwareOpengl;
}

int OpenglSwitchHelper::requiredType()
{
    return Required();
}

bool OpenglSwitchHelper::applyRequiredSwitch(const std::function<bool()>& quit, Mode, OpenglStatus status)
{
    if (status != OpenglSwitchRequired)
        return false;
    const bool software = Required() == SoftwareOpengl;
    // Written before quit() runs; without settings the environment variable alone carries the
    // choice.
    if (m_settings) {
        m_settings->Write(USE_SOFTWARE_OPENGL, software);
        m_settings->Sync();
    }
    LOG(WARNING) << "Switching to " << (software ? "software" : "desktop") << " OpenGL";
    // The next start (a child of this process) reads it.
    qputenv("REELSMITH_SOFTWARE_OPENGL", software ? "1" : "0");
    // An empty callback gives false, although the choice has been recorded by then.
    return quit && quit();
}

} // namespace Velmora::App
