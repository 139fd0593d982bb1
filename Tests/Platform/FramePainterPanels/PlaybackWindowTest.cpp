// The OpenGL playback window: the picture fitted on the background, the overlay blended over the
// picture's rectangle, frames handed over from another thread.

#include "FramePainterPanels/VideoPlaybackOpenglWindow.h"
#include "TestSupport.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

using namespace Velmora;

namespace {

QImage Filled(int w, int h, QColor c, QImage::Format format = QImage::Format_RGBX8888)
{
    QImage image(w, h, format);
    image.fill(c);
    return image;
}

// Waits until the window has drawn and grabs what it shows.
QImage Drawn(Player::VideoPlaybackOpenglWindow& window, QSignalSpy& drawn)
{
    drawn.clear();
    window.update();
    drawn.wait(Velmora::Test::kGenerousMs);
    return window.grabFramebuffer();
}

TEST(PlaybackWindowTest, ThePictureFitsWithItsAspectAndTheOverlayBlendsOverIt)
{
    SKIP_WITHOUT_OPENGL();
    Player::VideoPlaybackOpenglWindow window;
    window.resize(400, 200);
    window.SetBackgroundColor(QColor(28, 32, 42));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, Velmora::Test::kGenerousMs));
    QSignalSpy drawn(&window, &Player::VideoPlaybackOpenglWindow::imageDrawBegin);
    QSignalSpy sized(&window, &Player::VideoPlaybackOpenglWindow::imageSizeChange);

    // A 4:3 red picture from another thread, as the engine sends it.
    const Player::VideoRendererPtr renderer = window.GetRenderer();
    std::thread([&] {
        renderer->DisplayImage(Proc::DataVideoFF::FromImage(Filled(64, 48, Qt::red)));
    }).join();
    QImage shot = Drawn(window, drawn);
    const qreal dpr = window.devicePixelRatio();
    const QRect rect = window.GetImageRect();
    EXPECT_EQ(rect.height(), int(200 * dpr));
    EXPECT_NEAR(rect.width(), 200 * dpr * 4 / 3, 2);
    EXPECT_FALSE(sized.isEmpty());
    EXPECT_EQ(shot.pixelColor(rect.center()), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(28, 32, 42));

    // Half-transparent premultiplied blue over it: an even mix of red and blue.
    QImage overlay = Filled(64, 48, QColor(0, 0, 128, 128), QImage::Format_ARGB32_Premultiplied);
    overlay.fill(qRgba(0, 0, 128, 128));
    renderer->DisplayOverlayImage(Proc::DataVideoFF::FromImage(overlay),
                                  Player::IVideoRenderer::AlignPicture);
    shot = Drawn(window, drawn);
    const QColor mixed = shot.pixelColor(rect.center());
    EXPECT_NEAR(mixed.red(), 127, 3);
    EXPECT_NEAR(mixed.blue(), 128, 3);
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(28, 32, 42));

    // Removing the overlay and clearing the picture leave the background.
    renderer->DisplayOverlayImage(nullptr, Player::IVideoRenderer::AlignPicture);
    renderer->DisplayImage(nullptr);
    shot = Drawn(window, drawn);
    EXPECT_EQ(shot.pixelColor(shot.rect().center()), QColor(28, 32, 42));
}

TEST(PlaybackWindowTest, StretchFillsTheWindow)
{
    SKIP_WITHOUT_OPENGL();
    Player::VideoPlaybackOpenglWindow window;
    window.resize(300, 100);
    window.SetResizeMode(Player::VideoPlaybackOpenglWindow::Stretch);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, Velmora::Test::kGenerousMs));
    QSignalSpy drawn(&window, &Player::VideoPlaybackOpenglWindow::imageDrawBegin);
    window.GetRenderer()->DisplayImage(Proc::DataVideoFF::FromImage(Filled(64, 48, Qt::green)));
    const QImage shot = Drawn(window, drawn);
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(window.GetImageRect().size(), shot.size());
}

} // namespace
