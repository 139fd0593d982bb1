/*
 * Creates one OpenGL context, records its driver strings and keeps it in a single static object.
 * The context is stored only after it was made current and queried, so every failure path leaves
 * the pointer null.
 */
#include "OglManager.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <glog/logging.h>

namespace Velmora::Ogl {

OglManager* OglManager::GetInstance()
{
    static OglManager manager;
    return &manager;
}

OglManager::OglManager() = default;
OglManager::~OglManager() = default;

void OglManager::Initialize(QSurface* surface)
{
    if (m_initialized)
        return;
    // Set before the checks below, so a failed attempt is not repeated until Deinitialize clears
    // the flag.
    m_initialized = true;
    if (!QGuiApplication::instance())
        return;
    if (!surface) {
        m_surface = std::make_unique<QOffscreenSurface>();
        m_surface->create();
        surface = m_surface.get();
    }
    auto context = std::make_unique<QOpenGLContext>();
    // Sharing takes effect in create(), so the share context has to be set first.
    if (QOpenGLContext* shared = QOpenGLContext::globalShareContext())
        context->setShareContext(shared);
    if (!context->create() || !context->makeCurrent(surface)) {
        LOG(WARNING) << "OpenGL is not available";
        return;
    }
    QOpenGLFunctions* gl = context->functions();
    auto text = [gl](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(gl->glGetString(name));
        return value ? QString::fromLatin1(value) : QString();
    };
    m_description = text(GL_VENDOR) + " / " + text(GL_RENDERER) + " / " + text(GL_VERSION);
    context->doneCurrent();
    m_context = std::move(context);
    LOG(INFO) << "OpenGL: " << m_description.toStdString();
}

void OglManager::Deinitialize()
{
    // The context goes before the offscreen surface it may have been made current on.
    m_context.reset();
    m_surface.reset();
    m_description.clear();
    m_initialized = false;
}

} // namespace Velmora::Ogl
