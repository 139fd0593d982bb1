#pragma once
// The player's picture: a QOpenGLWindow that draws the engine's frames on the GUI thread, fitted
// into the window on a plain background, with an optional overlay picture (premultiplied BGRA)
// blended over the picture's rectangle.
//
// Usage:
//     auto* window = new Velmora::Player::VideoPlaybackOpenglWindow;
//     QWidget* container = QWidget::createWindowContainer(window, parent);
//     window->SetResizeMode(0);                    // 0 Input, 2 Output
//     window->SetBackgroundColor(QColor(28, 32, 42));
//     core->SetVideoRenderer(window->GetRenderer());
//     connect(window, &VideoPlaybackOpenglWindow::imageSizeChange, ...);   // device pixels
//
// Threads: the renderer (GetRenderer) may be called from any thread; it stores the frame and
// asks the GUI thread to draw. Everything else: GUI thread. The window draws with whatever
// OpenGL Qt gives it (software Mesa under Xvfb).

#include "PlayoutMotor/VideoRenderer.h"

#include <QColor>
#include <QImage>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <QRect>

#include <memory>
#include <mutex>

class QOpenGLShaderProgram;
class QOpenGLTexture;

namespace Velmora::Player {

class VideoPlaybackOpenglWindow : public QOpenGLWindow, protected QOpenGLFunctions
{
    Q_OBJECT
public:
    // Resize modes: how the picture fits the window.
    enum ResizeMode {
        FitDisplayAspect = 0, // inside the window, with the frame's pixel aspect
        Stretch = 1,          // the whole window
        FitSquarePixels = 2,  // inside the window, pixels taken square
    };

    explicit VideoPlaybackOpenglWindow(QWindow* parent = nullptr);
    ~VideoPlaybackOpenglWindow() override;

    VideoRendererPtr GetRenderer() const;

    void SetResizeMode(int mode);
    int GetResizeMode() const;
    void SetBackgroundColor(const QColor& color);

    // The picture shown (null when none) and the rectangle it takes, in device pixels.
    QImage GetCurrentImage() const;
    QRect GetImageRect() const;

signals:
    void imageDrawBegin();
    void imageSizeChange(QRect rect);

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;

private:
    class Renderer;
    friend class Renderer;

    void Receive(Proc::DataVideoPtr frame, bool overlay);
    QRect PictureRect(int deviceWidth, int deviceHeight) const;
    void DrawTexture(QOpenGLTexture* texture, const QRect& rect, bool blend);

    boost::intrusive_ptr<Renderer> m_renderer;
    mutable std::mutex m_mutex;
    Proc::DataVideoPtr m_pending; // guarded by m_mutex
    Proc::DataVideoPtr m_pendingOverlay;
    bool m_pictureChanged = false;
    bool m_overlayChanged = false;

    // GUI thread.
    Proc::DataVideoPtr m_frame;
    Proc::DataVideoPtr m_overlay;
    int m_resizeMode = FitDisplayAspect;
    QColor m_background{28, 32, 42};
    QRect m_lastRect;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    std::unique_ptr<QOpenGLTexture> m_texture;
    std::unique_ptr<QOpenGLTexture> m_overlayTexture;
};

} // namespace Velmora::Player
