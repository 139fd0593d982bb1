// Notices that do not hold the window, shown for real on the test display: a notice that comes
// while the main window is still coming up (files named at start-up that cannot be read), and
// the one that names an output folder no file manager could show, are in front of the main window
// and have the keyboard.
#include "NoticeFixture.h"

#include <QFile>

using namespace Velmora;
using Velmora::Test::InFrontOf;
using Velmora::Test::NoticeInFront;

namespace {

// Started with a file that cannot be read and one that can: the files are added before the
// window is shown, and the notice comes up over the window once it is.
TEST_F(NoticeInFront, TheStartUpNoticeComesUpOverTheMainWindow)
{
    const QString good = m_folder.filePath("a.mp4");
    QFile(good).open(QIODevice::WriteOnly);
    const QString missing = m_folder.filePath("missing.mp4");
    m_window->AddFiles({missing, good});
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return !m_window->IsAddingFiles(); }));
    m_window->show();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] {
        return InFrontOf(Notice(MainForm::kNotAddedBoxName), m_window.get());
    })) << "active: "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
    EXPECT_TRUE(Notice(MainForm::kNotAddedBoxName)->informativeText().contains(missing));
}

// A converted file no file manager could show: the notice naming its folder comes up over the
// main window, which the user was looking at.
TEST_F(NoticeInFront, TheOutputFolderNoticeComesUpOverTheMainWindow)
{
    m_window->show();
    m_window->activateWindow();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return QApplication::activeWindow() == m_window.get(); }));
    const QString file = m_folder.filePath("out/clip.mp4");
    ASSERT_TRUE(QDir().mkpath(m_folder.filePath("out")));
    QFile(file).open(QIODevice::WriteOnly);
    Util::RevealOrReport(file);
    ASSERT_TRUE(
        Velmora::Test::WaitFor([&] { return InFrontOf(Notice("openFolderNotice"), m_window.get()); }));
    EXPECT_EQ(Notice("openFolderNotice")->informativeText(), m_folder.filePath("out"));
}

} // namespace
