/*
 * Takes frames from any thread and paints the newest one on the GUI thread. The renderer passes a
 * frame to Receive, which stores it in a pending slot under the mutex and queues a repaint;
 * paintGL then moves it to the shown slot, uploads it as a texture and draws it, with the overlay
 * on the same rectangle. Each slot holds one frame, so frames that arrive faster than the window
 * repaints replace one another undrawn.
 */
#include "FramePainterPanels/VideoPlaybackOpenglWindow.h"

#include <QMetaObject>
#include <QOpenGLPixelTransferOptions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

#include <glog/logging.h>

#include <cmath>

namespace Velmora::Player {

// The renderer the engine calls: hands frames to the window (which it must not outlive on its
// own: the window clears the back pointer when it goes).
class VideoPlaybackOpenglWindow::Renderer final : public RefCounted<IVideoRenderer>
{
public:
    explicit Renderer(VideoPlaybackOpenglWindow* window)
        : m_window(window)
    {
    }

    void DisplayImage(Proc::DataVideoPtr frame) override { Send(std::move(frame), false); }
    void DisplayOverlayImage(Proc::DataVideoPtr frame, AlignmentFlag) override
    {
        Send(std::move(frame), true);
    }
    void PrepareForRender(unsigned int, unsigned int) override {}

    // Taking the lock waits for a Send in progress; once this returns, no further frame reaches
    // the window.
    void Detach()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_window = nullptr;
    }

private:
    // The lock is held through Receive so that the window cannot be destroyed halfway. This mutex
    // is therefore taken before the window's own, and that order must be kept.
    void Send(Proc::DataVideoPtr frame, bool overlay)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_window)
            m_window->Receive(std::move(frame), overlay);
    }

    std::mutex m_mutex;
    VideoPlaybackOpenglWindow* m_window;
};

namespace {

// Positions arrive in clip coordinates already, computed by DrawTexture, so no matrix is needed.
const char* kVertex = R"(
attribute highp vec2 position;
attribute highp vec2 texcoord;
varying highp vec2 uv;
void main() { uv = texcoord; gl_Position = vec4(position, 0.0, 1.0); }
)";

const char* kFragment = R"(
varying highp vec2 uv;
uniform sampler2D picture;
void main() { gl_FragColor = texture2D(picture, uv); }
)";

} // namespace

VideoPlaybackOpenglWindow::VideoPlaybackOpenglWindow(QWindow* parent)
    : QOpenGLWindow(NoPartialUpdate, parent)
    , m_renderer(new Renderer(this))
{
}

// Others may still hold the renderer, so it is detached before anything is torn down. The GL
// objects need their context current to be freed, which is why they are reset here and not left to
// the member destructors.
VideoPlaybackOpenglWindow::~VideoPlaybackOpenglWindow()
{
    m_renderer->Detach();
    makeCurrent();
    m_texture.reset();
    m_overlayTexture.reset();
    m_program.reset();
    doneCurrent();
}

VideoRendererPtr VideoPlaybackOpenglWindow::GetRenderer() const
{
    return m_renderer;
}

// The value is not checked: PictureRect treats anything but Stretch and FitDisplayAspect as square
// pixels.
void VideoPlaybackOpenglWindow::SetResizeMode(int mode)
{
    m_resizeMode = mode;
    update();
}

int VideoPlaybackOpenglWindow::GetResizeMode() const
{
    return m_resizeMode;
}

void VideoPlaybackOpenglWindow::SetBackgroundColor(const QColor& color)
{
    m_background = color;
    update();
}

// Prefers a frame that still waits to be painted, so the result can be newer than the screen. A
// waiting null frame gives a null image.
QImage VideoPlaybackOpenglWindow::GetCurrentImage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Proc::DataVideoPtr frame = m_pictureChanged ? m_pending : m_frame;
    return frame ? frame->GetImage() : QImage();
}

// The rectangle dates from the last paint, so after a resize it is out of date until the next one.
QRect VideoPlaybackOpenglWindow::GetImageRect() const
{
    return m_lastRect;
}

// A null frame is a valid request to remove the picture or overlay, hence the separate changed
// flags instead of a test of the pointer.
void VideoPlaybackOpenglWindow::Receive(Proc::DataVideoPtr frame, bool overlay)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (overlay) {
            m_pendingOverlay = std::move(frame);
            m_overlayChanged = true;
        } else {
            m_pending = std::move(frame);
            m_pictureChanged = true;
        }
    }
    // The caller may be on an engine thread, while update() belongs to the GUI thread, so the call
    // is queued.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

void VideoPlaybackOpenglWindow::initializeGL()
{
    initializeOpenGLFunctions();
    m_program = std::make_unique<QOpenGLShaderProgram>();
    m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex);
    m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragment);
    // Locations are fixed at link time, so they are bound before it; DrawTexture relies on 0 and
    // 1.
    m_program->bindAttributeLocation("position", 0);
    m_program->bindAttributeLocation("texcoord", 1);
    if (!m_program->link())
        LOG(ERROR) << "The player's shader does not link: " << m_program->log().toStdString();
}

void VideoPlaybackOpenglWindow::resizeGL(int, int)
{
    update();
}

// Fits the frame and centres it, in device pixels. For a 720x576 frame with pixel aspect 16:15 in
// 1920x1080, the width becomes 768, the scale is min(2.5, 1.875) = 1.875, and the result is
// 1440x1080 at x = 240.
QRect VideoPlaybackOpenglWindow::PictureRect(int dw, int dh) const
{
    if (!m_frame || dw <= 0 || dh <= 0)
        return {};
    if (m_resizeMode == Stretch)
        return QRect(0, 0, dw, dh);
    double pw = m_frame->GetWidth();
    const double ph = m_frame->GetHeight();
    if (m_resizeMode == FitDisplayAspect && m_frame->GetSarDen() > 0)
        pw = pw * m_frame->GetSarNum() / m_frame->GetSarDen();
    const double scale = std::min(dw / pw, dh / ph);
    // At least one pixel is kept, so that an extremely narrow or flat picture does not round to an
    // empty rectangle.
    const int w = std::max(1, int(std::lround(pw * scale)));
    const int h = std::max(1, int(std::lround(ph * scale)));
    return QRect((dw - w) / 2, (dh - h) / 2, w, h);
}

void VideoPlaybackOpenglWindow::DrawTexture(QOpenGLTexture* texture, const QRect& rect, bool blend)
{
    const int dw = int(width() * devicePixelRatio());
    const int dh = int(height() * devicePixelRatio());
    // Maps device pixels to the range -1 to 1, with y turned over because GL counts upwards. With
    // dw = 1920, a left edge of 240 gives -0.75. The far edges use left + width, since
    // QRect::right() is one less.
    const float x0 = 2.0f * rect.left() / dw - 1.0f;
    const float x1 = 2.0f * (rect.left() + rect.width()) / dw - 1.0f;
    const float y0 = 1.0f - 2.0f * rect.top() / dh;
    const float y1 = 1.0f - 2.0f * (rect.top() + rect.height()) / dh;
    const GLfloat positions[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const GLfloat uvs[] = {0, 0, 1, 0, 0, 1, 1, 1};
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // premultiplied
    } else {
        glDisable(GL_BLEND);
    }
    texture->bind(0);
    m_program->setUniformValue("picture", 0);
    m_program->enableAttributeArray(0);
    m_program->enableAttributeArray(1);
    // The arrays are read from this stack frame at glDrawArrays, so they must stay in scope until
    // then.
    m_program->setAttributeArray(0, positions, 2);
    m_program->setAttributeArray(1, uvs, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_program->disableAttributeArray(0);
    m_program->disableAttributeArray(1);
    texture->release();
    glDisable(GL_BLEND);
}

// Takes the old texture and returns it refilled when the size is unchanged; otherwise it makes a
// new one, because allocated storage cannot be resized.
static std::unique_ptr<QOpenGLTexture> Upload(std::unique_ptr<QOpenGLTexture> texture, const QImage& image)
{
    const QImage rgba =
        image.format() == QImage::Format_RGBA8888_Premultiplied || image.format() == QImage::Format_RGBX8888
        ? image
        : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (!texture || texture->width() != rgba.width() || texture->height() != rgba.height()) {
        texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        texture->setSize(rgba.width(), rgba.height());
        texture->setFormat(QOpenGLTexture::RGBA8_UNorm);
        texture->setMinificationFilter(QOpenGLTexture::Linear);
        texture->setMagnificationFilter(QOpenGLTexture::Linear);
        texture->setWrapMode(QOpenGLTexture::ClampToEdge);
        texture->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
    }
    QOpenGLPixelTransferOptions options;
    options.setAlignment(4);
    // Image rows may be padded, so the row length is given in pixels: 448 bytes per line means
    // 112, even if the image is only 100 wide.
    options.setRowLength(rgba.bytesPerLine() / 4);
    texture->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, rgba.constBits(), &options);
    return texture;
}

void VideoPlaybackOpenglWindow::paintGL()
{
    // Only the pointers are swapped under the lock; uploading and drawing happen outside it, so
    // engine threads do not wait for them.
    bool pictureChanged = false, overlayChanged = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pictureChanged) {
            m_frame = m_pending;
            m_pending.reset();
            m_pictureChanged = false;
            pictureChanged = true;
        }
        if (m_overlayChanged) {
            m_overlay = m_pendingOverlay;
            m_pendingOverlay.reset();
            m_overlayChanged = false;
            overlayChanged = true;
        }
    }
    emit imageDrawBegin();
    const int dw = int(width() * devicePixelRatio());
    const int dh = int(height() * devicePixelRatio());
    glViewport(0, 0, dw, dh);
    glClearColor(float(m_background.redF()), float(m_background.greenF()), float(m_background.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (pictureChanged) {
        if (m_frame)
            m_texture = Upload(std::move(m_texture), m_frame->GetImage());
        else
            m_texture.reset();
    }
    if (overlayChanged) {
        if (m_overlay)
            m_overlayTexture = Upload(std::move(m_overlayTexture), m_overlay->GetImage());
        else
            m_overlayTexture.reset();
    }
    // Computed after the swap, because it depends on the size and pixel aspect of the new frame.
    const QRect rect = PictureRect(dw, dh);
    if (rect != m_lastRect) {
        m_lastRect = rect;
        emit imageSizeChange(rect);
    }
    // Leaves just the cleared background. An overlay without a picture is not drawn either.
    if (!m_program || !m_program->isLinked() || !m_texture || rect.isEmpty())
        return;
    m_program->bind();
    DrawTexture(m_texture.get(), rect, false);
    if (m_overlayTexture)
        DrawTexture(m_overlayTexture.get(), rect, true);
    m_program->release();
}

} // namespace Velmora::Player
