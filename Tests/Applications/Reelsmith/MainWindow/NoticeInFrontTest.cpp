// Notices that do not hold the window, shown for real on the test display: a notice that comes
// while the main window is still coming up (files named at start-up that cannot be read), and
// the one that names an output folder no file manager could show, are in front of the main window
// and have the keyboard.
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/ItemLosslessSaverWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/RotateSettingsWidget.h"
#include "Applications/Reelsmith/MainWindow/IconTheme.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/EffectMediator.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Mediators/PlayerMediator.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Player/EffectController.h"
#include "Applications/Reelsmith/Player/PlayerWidget.h"
#include "Applications/Reelsmith/Widgets/DynamicIconButton.h"
#include "LoomToolbox/StyledPalette.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/LookAndFeelManager.h"
#include "ProgramShell/SettingsManager.h"
#include "Support/ModelItems.h"
#include "Support/TestSupport.h"
#include "TranscodeBase/TranscoderModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace Velmora;

namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The windows named by `property` of `window`, in its order; empty where it has no such property
// (or the window is gone).
QVector<WId> WindowList(xcb_connection_t* connection, xcb_window_t window, const char* property)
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
QVector<WId> StackingOrder()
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

// "Save without converting" in the editor, a modal window, and no file manager could show the
// saved file: the notice naming its folder comes up over the editor, parented to it, with the
// keyboard (under it, the user could neither see nor close it while the editor is open).
TEST_F(NoticeInFront, TheEditorsNoticeComesUpOverTheEditor)
{
    SKIP_WITHOUT_OPENGL(); // the editor's player
    const QString clip = m_folder.filePath("clip.mp4");
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_2s.mp4"), clip));
    ASSERT_TRUE(QDir().mkpath(m_folder.filePath("out")));
    Mediator top(*m_window, m_model, nullptr);
    top.GetTranscoderMediator()->GetDestinationDirectoryMediator()->SetDestinationDirectory(
        m_folder.filePath("out"));
    m_window->AddFiles({clip});
    ASSERT_TRUE(Velmora::Test::WaitFor([&] {
        const std::vector<unsigned int> uids = m_model.GetItemUids();
        const ItemStatePtr state = uids.empty() ? nullptr : m_model.GetItemState(uids[0]);
        return state && state->status != DIS_ANALYSING;
    }));
    const unsigned int uid = m_model.GetItemUids()[0];
    Velmora::Test::Edit(m_model, uid, [](DataItem& item) { item.SetLosslessAllowed(true); });
    m_window->show();
    m_window->activateWindow();

    // The user picks the file and opens the editor on its rotate page.
    Ui_MainFormClass& ui = m_window->GetUi();
    const QModelIndex row = ui.files->model()->index(0, 0);
    ui.files->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ui.files->setCurrentIndex(row);
    ASSERT_TRUE(Velmora::Test::WaitFor([&] {
        ui.menuEdit->aboutToShow();
        return ui.actionRotate->isEnabled();
    }));
    ui.actionRotate->trigger();
    PlayerWidget* editor = top.GetPlayerMediator()->GetPlayerWindow();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] {
        return editor->isVisible() && QApplication::activeModalWidget() == editor
            && QApplication::activeWindow() == editor;
    }));
    EffectController& controller = *top.GetPlayerMediator()->GetEffectMediator()->GetEffectController();
    auto* rotate = dynamic_cast<RotateSettingsWidget*>(controller.GetEditor(GUI_EFFECT_ROTATE));
    ASSERT_NE(rotate, nullptr);
    QTest::mouseClick(rotate->GetButton(NAME_EFFECT_ROTATE_CLOCKWISE), Qt::LeftButton);
    controller.OnApply();
    ProgressButton* save = rotate->GetLosslessSaver()->GetSaveButton();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return save->isEnabled() && save->isVisible(); }));
    QTest::mouseClick(save, Qt::LeftButton);

    const auto notice = [&] {
        return editor->findChild<QMessageBox*>("openFolderNotice", Qt::FindDirectChildrenOnly);
    };
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return InFrontOf(notice(), editor); }))
        << "active: "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none")
        << ", the main window's notice: " << (Notice("openFolderNotice") ? "yes" : "no");
    EXPECT_EQ(notice()->informativeText(), m_folder.filePath("out"));
}

} // namespace
