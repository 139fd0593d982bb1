/*
 * Runs the hotkey manager against live Qt widgets and counts what synthetic key presses set off.
 * The window tests collect the fixture's actions and buttons with InitHotkeysFromQWidget, may
 * change the keys through a table or SetHotkey, and call Enable(true) before a press is expected
 * to act. Tables may be loaded before or after the window is collected. The last test needs no
 * window and checks the shipped table by itself.
 */
#include "ShortcutSteward/HotkeyManager.h"

#include "BaseFacets/PropertySerializer.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using Velmora::App::HotkeyListener;
using Velmora::App::HotkeyManager;
using Velmora::Core::Property;
using Velmora::Core::PropertySerializer;

namespace {

// A window with a menu action named by its object name, one carrying an "actionId", a button
// with an id and a hotkey, and a hidden button.
class HotkeyWindow : public ::testing::Test
{
protected:
    // Gives the controls their ids in two ways: from the "actionId" property where there is one,
    // otherwise from the object name. The quit action has both and is known as "Quit", not
    // "actionQuit".
    void SetUp() override
    {
        auto* menu = m_window.menuBar()->addMenu("File");
        // The ampersand only marks the mnemonic; the manager's description is expected to be
        // "Open".
        m_open = menu->addAction("&Open");
        m_open->setObjectName("actionAdd_Media");
        m_open->setShortcut(QKeySequence("Ctrl+O"));
        m_quit = menu->addAction("Quit");
        m_quit->setObjectName("actionQuit");
        m_quit->setProperty("actionId", "Quit");
        m_quit->setProperty("hotkey", "Ctrl+Q");
        // Has no key from either source, so a table can later be seen to give it its first one.
        m_minimize = menu->addAction("Minimize");
        m_minimize->setObjectName("actionMinimize");

        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        m_play = new QPushButton("Play");
        m_play->setProperty("actionId", "PlayPause");
        m_play->setProperty("hotkey", "Space");
        // A focused push button is clicked by Space on its own, which would look the same as its
        // hotkey firing.
        m_play->setFocusPolicy(Qt::NoFocus);
        m_hidden = new QPushButton("Hidden");
        m_hidden->setProperty("actionId", "Hidden");
        m_hidden->setProperty("hotkey", "F7");
        layout->addWidget(m_play);
        layout->addWidget(m_hidden);
        // The window takes ownership of the central widget and, through it, of the buttons.
        m_window.setCentralWidget(central);
        m_window.show();
        m_hidden->hide();
        // Window shortcuts fire only in the active window. Without the wait, a press could go
        // nowhere and the checks for a count of 0 would pass for the wrong reason.
        QApplication::setActiveWindow(&m_window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window, Velmora::Test::kGenerousMs));
    }

    // The first element of a sequence packs key and modifiers into one int: Ctrl+O is the Ctrl bit
    // combined with Key_O, and the mask splits them again. Only that first chord is sent, so a
    // multi-step sequence cannot be tested with this.
    void Press(const QKeySequence& sequence)
    {
        const int combined = sequence[0];
        QTest::keyClick(&m_window, Qt::Key(combined & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
    }

    static Property Table(const std::string& json)
    {
        Property table("");
        PropertySerializer::FromString(table, json, true);
        return table;
    }

    // Owns the controls the pointers below refer to. Managers are locals of the test bodies, so
    // they are destroyed before this window.
    QMainWindow m_window;
    QAction* m_open = nullptr;
    QAction* m_quit = nullptr;
    QAction* m_minimize = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_hidden = nullptr;
};

} // namespace

TEST_F(HotkeyWindow, CollectsActionsAndButtonsAndFiresOnlyWhileEnabled)
{
    HotkeyManager manager;
    manager.InitHotkeysFromQWidget(&m_window);
    EXPECT_EQ(manager.GetHotkey("actionAdd_Media"), QKeySequence("Ctrl+O"));
    EXPECT_EQ(manager.GetHotkey("Quit"), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(manager.GetHotkey("PlayPause"), QKeySequence("Space"));
    EXPECT_EQ(manager.GetDescription("actionAdd_Media"), "Open");

    // Not enabled yet: the action's own shortcut is held back as well.
    QSignalSpy open(m_open, &QAction::triggered);
    QSignalSpy play(m_play, &QPushButton::clicked);
    Press(QKeySequence("Ctrl+O"));
    EXPECT_EQ(open.count(), 0);

    manager.Enable(true);
    EXPECT_EQ(m_open->shortcut(), QKeySequence("Ctrl+O"));
    QSignalSpy activated(&manager, &HotkeyManager::HotkeyActivated);
    Press(QKeySequence("Ctrl+O"));
    Press(QKeySequence("Space"));
    QSignalSpy hidden(m_hidden, &QPushButton::clicked);
    Press(QKeySequence("F7"));
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(play.count(), 1);
    EXPECT_EQ(hidden.count(), 0) << "a hidden button is not clicked";
    // The open action was triggered by its own shortcut and is not reported here; only the
    // button's hotkey goes through this signal, with its id as the first argument.
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), "PlayPause");

    manager.Enable(false);
    // Disabling takes the shortcut off the action itself, so Qt cannot trigger it behind the
    // manager's back.
    EXPECT_TRUE(m_open->shortcut().isEmpty());
    Press(QKeySequence("Space"));
    Press(QKeySequence("Ctrl+O"));
    EXPECT_EQ(play.count(), 1);
    EXPECT_EQ(open.count(), 1);
}

TEST_F(HotkeyWindow, ALoadedTableWinsOverTheWidgetsAndSkipsBadEntries)
{
    HotkeyManager manager;
    // Loaded before the player's widgets exist: the entry waits for its widget.
    manager.LoadHotkeys(Table(R"({"name": "Hotkeys", "array": [
        {"name": "Quit", "array": [{"name": "actionId", "string": "Quit"}, {"name": "hotkey", "string": "Ctrl+Shift+Q"}]},
        {"name": "PlayPause", "array": [{"name": "actionId", "string": "PlayPause"}, {"name": "hotkey", "string": "P"}]},
        {"name": "NoId", "array": [{"name": "hotkey", "string": "Ctrl+K"}]},
        {"name": "Number", "array": [{"name": "actionId", "string": "Broken"}, {"name": "hotkey", "int": 5}]}
    ]})"),
                        false);
    // The waiting entries now meet their widgets and win: Quit gets Ctrl+Shift+Q although its
    // "hotkey" property says Ctrl+Q.
    manager.InitHotkeysFromQWidget(&m_window);
    manager.Enable(true);
    // Loaded after the window was collected: an action without a shortcut of its own gets one.
    manager.LoadHotkeys(Table(R"({"name": "Hotkeys", "array": [
        {"name": "Minimize", "array": [{"name": "actionId", "string": "actionMinimize"}, {"name": "hotkey", "string": "Ctrl+M"}]}
    ]})"),
                        false);

    EXPECT_EQ(m_minimize->shortcut(), QKeySequence("Ctrl+M"));
    EXPECT_EQ(m_quit->shortcut(), QKeySequence("Ctrl+Shift+Q"));
    EXPECT_EQ(manager.GetHotkey("PlayPause"), QKeySequence("P"));
    EXPECT_EQ(m_open->shortcut(), QKeySequence("Ctrl+O")) << "ids the table leaves out keep theirs";
    // An integer in place of the hotkey string drops the entire entry, so its id is not even
    // listed.
    EXPECT_FALSE(manager.GetIds().contains("Broken"));

    QSignalSpy play(m_play, &QPushButton::clicked);
    Press(QKeySequence("Space"));
    Press(QKeySequence("P"));
    // Space was the button's own key until the table replaced it with P, so only the second press
    // counts.
    EXPECT_EQ(play.count(), 1);

    // Replacing everything clears what the new table does not name; an empty hotkey removes one.
    manager.LoadHotkeys(Table(R"({"name": "Hotkeys", "array": [
        {"name": "Quit", "array": [{"name": "actionId", "string": "Quit"}, {"name": "hotkey", "string": ""}]}
    ]})"),
                        true);
    // Quit loses its key through the empty string, the other two by being absent, even though
    // Open's key came from its widget.
    EXPECT_TRUE(m_quit->shortcut().isEmpty());
    EXPECT_TRUE(m_open->shortcut().isEmpty());
    EXPECT_TRUE(manager.GetHotkey("PlayPause").isEmpty());
}

TEST_F(HotkeyWindow, ListenerHotkeysFireFromTheWindowAndFromAWatchedWidget)
{
    HotkeyManager manager;
    HotkeyListener listener;
    manager.InitHotkeysFromQWidget(&m_window);
    // A listener gives a hotkey to something that has no action or button; registering sets only
    // id and description, and the key follows separately.
    manager.RegisterHotkey("ExitFullscreen", &listener, "Exit fullscreen");
    manager.SetHotkey("ExitFullscreen", QKeySequence("Esc"));
    manager.Enable(true);
    EXPECT_EQ(manager.GetDescription("ExitFullscreen"), "Exit fullscreen");

    QSignalSpy triggered(&listener, &HotkeyListener::triggered);
    Press(QKeySequence("Esc"));
    EXPECT_EQ(triggered.count(), 1);

    // A separate window (the full-screen player) that only has the manager as event filter.
    QWidget player;
    // This window was never collected, so the filter, which sees events before the widget does, is
    // the manager's only way to its keys.
    player.installEventFilter(&manager);
    player.show();
    QApplication::setActiveWindow(&player);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&player, Velmora::Test::kGenerousMs));
    QTest::keyClick(&player, Qt::Key_Escape);
    EXPECT_EQ(triggered.count(), 2);
    // A key without a hotkey must not set off the listener.
    QTest::keyClick(&player, Qt::Key_A);
    EXPECT_EQ(triggered.count(), 2);
}

TEST_F(HotkeyWindow, AnOpenPopupKeepsItsEscape)
{
    HotkeyManager manager;
    HotkeyListener listener;
    manager.InitHotkeysFromQWidget(&m_window);
    manager.RegisterHotkey("ExitFullscreen", &listener, "Exit fullscreen");
    manager.SetHotkey("ExitFullscreen", QKeySequence("Esc"));
    manager.Enable(true);
    // The window is now both collected and filtered, so one Escape could arrive by two routes; the
    // final count of 1 shows that it fires once.
    m_window.installEventFilter(&manager);
    QSignalSpy triggered(&listener, &HotkeyListener::triggered);

    // A drop-down of the window has the keyboard; the window stays the active one, as on X11,
    // where a popup never takes the focus from its window.
    QWidget dropDown(&m_window, Qt::Popup);
    auto* name = new QLineEdit(&dropDown);
    dropDown.show();
    name->setFocus();
    QApplication::setActiveWindow(&m_window);
    ASSERT_EQ(QApplication::activePopupWidget(), &dropDown);
    // The line edit leaves Escape unhandled, so it passes to the popup, which QWidget closes on
    // that key. A manager that consumed it would leave the popup open.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_EQ(triggered.count(), 0);
    EXPECT_FALSE(dropDown.isVisible()) << "the drop-down did not get its Escape";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    QApplication::setActiveWindow(&m_window);
    Press(QKeySequence("Esc"));
    EXPECT_EQ(triggered.count(), 1);
}

TEST(HotkeyTable, TheShippedFileLoadsEveryEntry)
{
    QFile file(Velmora::Test::ResourcePath("Hotkeys.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    Property table("");
    PropertySerializer::FromString(table, file.readAll().toStdString(), true);
    HotkeyManager manager;
    manager.LoadHotkeys(table, false);
    // Equal counts mean that no entry was skipped and no two share an id. No widgets exist here,
    // so entries still waiting for theirs are counted too.
    EXPECT_EQ(manager.GetIds().size(), int(table.Count()));
    EXPECT_EQ(manager.GetHotkey("actionQuit"), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(manager.GetHotkey("PlayPause"), QKeySequence(Qt::Key_Space));
}
