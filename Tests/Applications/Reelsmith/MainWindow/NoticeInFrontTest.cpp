// Notices that do not hold the window, shown for real on the test display: a notice that comes
// while the main window is still coming up (files named at start-up that cannot be read), and
// the one that names an output folder no file manager could show, are in front of the main window
// and have the keyboard.
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/SettingsManager.h"
#include "Support/TestSupport.h"
#include "TranscodeBase/TranscoderModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWindow>

#include <xcb/xcb.h>

#include <memory>

using namespace Velmora;

namespace {

// The top-level windows of the display, from the bottom of the stack to its top (on a display
// without a window manager the program's windows are the root's own children).
QVector<WId> StackingOrder()
{
    QVector<WId> order;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return order;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            order << WId(children[i]);
        free(tree);
    }
    xcb_disconnect(connection);
    return order;
}

// The notice is the active window, belongs to `window`, and lies above it on the screen.
bool InFrontOf(QMessageBox* notice, QWidget* window)
{
    if (!notice || !notice->isVisible() || notice->parentWidget() != window
        || QApplication::activeWindow() != notice)
        return false;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    const QVector<WId> order = StackingOrder();
    const int below = order.indexOf(window->winId());
    const int above = order.indexOf(notice->winId());
    return below >= 0 && above > below;
}

class NoticeInFront : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The real desktop actions with no file manager to be had: no session bus, and an
        // xdg-open that fails.
        Util::SetSystemActions(nullptr);
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_folder.filePath("no-bus").toUtf8());
        ASSERT_TRUE(QDir().mkpath(m_folder.filePath("bin")));
        QFile opener(m_folder.filePath("bin/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nexit 4\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_folder.filePath("bin").toUtf8() + ':' + qgetenv("PATH"));
        m_window = std::make_unique<MainForm>(m_model);
        m_window->SetSettingsManager(std::make_shared<App::SettingsManager>("NoticeInFrontTest", "Velmora"));
    }

    void TearDown() override { m_window.reset(); }

    QMessageBox* Notice(const char* key) const
    {
        return m_window->findChild<QMessageBox*>(key, Qt::FindDirectChildrenOnly);
    }

    QTemporaryDir m_folder;
    TranscoderModel m_model;
    std::unique_ptr<MainForm> m_window;
};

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
