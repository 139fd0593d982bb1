#pragma once
// Notices shown for real on the test display, as the program shows them (its style sheet, palette
// and icons), with the real desktop actions where no file manager is to be had: no session bus,
// and an xdg-open that fails. Whether a notice is in front of a window is read from the X server:
// the window manager's stacking where one runs.
#include "Applications/Reelsmith/MainWindow/IconTheme.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "LoomToolbox/StyledPalette.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/LookAndFeelManager.h"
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
#include <QVector>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>

namespace Velmora::Test {

inline xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The windows named by `property` of `window`, in its order; empty where it has no such property
// (or the window is gone).
inline QVector<WId> WindowList(xcb_connection_t* connection, xcb_window_t window, const char* property)
{
    QVector<WId> windows;
    const xcb_atom_t atom = Atom(connection, property);
    if (atom == XCB_ATOM_NONE)
        return windows;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, XCB_ATOM_WINDOW, 0, 65536), nullptr);
    if (reply && reply->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            windows << WId(ids[i]);
    }
    free(reply);
    return windows;
}

// The top-level windows of the display, from the bottom of the stack to its top: as the window
// manager stacks them where one runs (it puts each window in a frame of its own, which is what the
// root's children are then), else the root's own children.
inline QVector<WId> StackingOrder()
{
    QVector<WId> order;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return order;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // A window manager runs where the root names a window of its that names itself (one that
    // ended leaves the root's property behind).
    const QVector<WId> check = WindowList(connection, screen->root, "_NET_SUPPORTING_WM_CHECK");
    if (!check.isEmpty()
        && WindowList(connection, xcb_window_t(check[0]), "_NET_SUPPORTING_WM_CHECK") == check)
        order = WindowList(connection, screen->root, "_NET_CLIENT_LIST_STACKING");
    xcb_query_tree_reply_t* tree = order.isEmpty()
        ? xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr)
        : nullptr;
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
inline bool InFrontOf(QMessageBox* notice, QWidget* window)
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
        // The program's look, as it starts: its icons, style sheet and palette.
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath(QString()).toUtf8());
        m_look = std::make_unique<App::LookAndFeelManager>(
            ioPath::FromQString(Velmora::Test::ResourcePath(QString())), "dark", std::list<std::string>{},
            std::list<std::string>{});
        m_look->Select("en", "dark");
        InitializeIcons();
        SelectIconTheme("dark");
        qApp->setStyleSheet(QString::fromStdString(m_look->GetStyleSheet()));
        m_palette = std::make_unique<Util::StyledPalette>();
        m_palette->Apply();
        m_window = std::make_unique<MainForm>(m_model);
        m_window->SetSettingsManager(std::make_shared<App::SettingsManager>("NoticeInFrontTest", "Velmora"));
    }

    void TearDown() override
    {
        m_window.reset();
        m_palette.reset();
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette());
    }

    QMessageBox* Notice(const char* key) const
    {
        return m_window->findChild<QMessageBox*>(key, Qt::FindDirectChildrenOnly);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<App::LookAndFeelManager> m_look;
    std::unique_ptr<Util::StyledPalette> m_palette;
    TranscoderModel m_model;
    std::unique_ptr<MainForm> m_window;
};

} // namespace Velmora::Test
