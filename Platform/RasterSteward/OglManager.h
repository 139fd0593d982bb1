#pragma once

#include <QString>

#include <memory>

class QSurface;
class QOffscreenSurface;
class QOpenGLContext;

namespace Velmora::Ogl {

// Process-wide OpenGL state: one shared context the video windows share resources with.
// Used on the GUI thread only.
class OglManager
{
public:
    static OglManager* GetInstance();

    // Creates the shared context on `surface` (an internal offscreen surface when null).
    // A machine without OpenGL leaves the manager initialised but without a context.
    void Initialize(QSurface* surface);
    void Deinitialize();
    bool IsInitialized() const { return m_initialized; }
    bool HasContext() const { return m_context != nullptr; }
    // "vendor / renderer / version" of the context, empty without one.
    QString Description() const { return m_description; }

private:
    OglManager();
    ~OglManager();

    bool m_initialized = false;
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    QString m_description;
};

} // namespace Velmora::Ogl
