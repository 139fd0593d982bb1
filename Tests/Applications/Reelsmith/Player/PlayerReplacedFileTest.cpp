// The player in its window, over the real engine, with a list file that is no longer the one added.

#include "PlayerTestSupport.h"
#include "Support/DialogAnswerer.h"

#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/PlayerMediator.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Player/PlayerController.h"
#include "Applications/Reelsmith/Player/PlayerWidget.h"

#include "FramePainterPanels/VideoPlaybackOpenglWindow.h"
#include "LoomToolbox/AlertBox.h"
#include "TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Velmora;

namespace {

// The window the player draws its pictures in.
Player::VideoPlaybackOpenglWindow* PictureWindow()
{
    for (QWindow* window : QGuiApplication::allWindows())
        if (auto* picture = qobject_cast<Player::VideoPlaybackOpenglWindow*>(window))
            return picture;
    return nullptr;
}

} // namespace

// Opened in the player after another file played, a file replaced since it was added (by a link
// to another file of the user's) is not read: the player says why in the user's words, shows no
// picture (not the one of the file played before) and no title, and Play starts nothing.
TEST(PlayerReplacedFile, IsNotPlayedAndThePlayerSaysWhy)
{
    SKIP_WITHOUT_OPENGL();
    qputenv("REELSMITH_AUDIO", "null");
    Velmora::Test::DialogAnswerer alerts;
    TranscoderModel model;
    MainForm window(model);
    Velmora::Test::FakeItemSource source;
    PlayerMediator mediator(window, source, nullptr);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString first = folder.filePath("first.mp4");
    const QString clip = folder.filePath("clip.mp4");
    const QString secret = folder.filePath("secret.mp4");
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_tone.mp4"), first));
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_tone.mp4"), clip));
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_2s.mp4"), secret));
    ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
    source.Add(1, first.toStdString());
    source.Add(2, clip.toStdString());

    mediator.OnCurrentItemChanged(1);
    mediator.OnShowPlayer();
    ASSERT_TRUE(Velmora::Test::WaitFor([] { return PictureWindow(); }));
    ASSERT_TRUE(Velmora::Test::WaitFor([] { return !PictureWindow()->GetCurrentImage().isNull(); }))
        << "the first file shows";
    ASSERT_TRUE(mediator.GetTitle().contains("first")) << mediator.GetTitle().toStdString();

    const QString swap = folder.filePath("swap.mp4");
    ASSERT_TRUE(QFile::link(secret, swap));
    ASSERT_EQ(std::rename(QFile::encodeName(swap).constData(), QFile::encodeName(clip).constData()), 0);
    alerts.Button(QMessageBox::Ok);
    mediator.OnCurrentItemChanged(2);
    mediator.OnShowPlayer();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return !alerts.Messages().empty(); }));
    EXPECT_EQ(alerts.Messages().front().title, "Playback error");
    EXPECT_EQ(alerts.Messages().front().text, "The file was replaced since it was added: add it again.");
    EXPECT_TRUE(PictureWindow()->GetCurrentImage().isNull()) << "a picture of the file played before";
    EXPECT_TRUE(mediator.GetTitle().isEmpty()) << mediator.GetTitle().toStdString();

    // Play, as the user presses it: nothing starts and nothing shows.
    PlayerControlPanel* panel = mediator.GetPlayerWindow()->GetPlayerPlaybackControlPanelFromPlayer();
    QTest::mouseClick(panel->GetPlayPauseButton(), Qt::LeftButton);
    Velmora::Test::RunTimersDueWithin(500);
    EXPECT_NE(mediator.GetController()->GetStatus(), int(PlayerController::Playing));
    EXPECT_TRUE(PictureWindow()->GetCurrentImage().isNull());
    EXPECT_EQ(alerts.Messages().size(), 1u);
    mediator.GetPlayerWindow()->close();
}
