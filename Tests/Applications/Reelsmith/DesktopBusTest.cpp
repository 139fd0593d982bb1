// The real program on the test display with the desktop's session bus as a user meets it: a
// private bus whose file manager never answers, or no bus known at all. It is driven through the
// keyboard (keys sent to the X server as a keyboard sends them) and by signals; the desktop
// programs it starts are stand-ins on PATH that record being run.
#include "Support/PrivateBus.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <xcb/xcb.h>
#include <xcb/xproto.h>
#include <xcb/xtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Velmora::Test::kGenerousMs;
using Velmora::Test::WaitFor;

// How long a started program may take to end once asked, with room for a loaded machine or a
// sanitizer; a program that waits on the bus does not end at all.
constexpr int kProgramEndMs = Velmora::Test::kGenerousMs;

// The keys of the test display's keyboard, pressed as a keyboard presses them (the X server's
// test extension), to whichever window has the keyboard.
class Keyboard
{
public:
    Keyboard()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    ~Keyboard() { xcb_disconnect(m_connection); }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool Connected() const { return !xcb_connection_has_error(m_connection); }

    // The largest window of process `pid` on the screen, or 0.
    xcb_window_t WindowOf(qint64 pid) { return Largest(Root(), uint32_t(pid)).window; }

    // Gives `window` the keyboard, as a window manager does when the user clicks it.
    void Focus(xcb_window_t window)
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

    // Presses the keys (X keysyms) in order and lets them go in the reverse order: Control_L
    // then F5 is Ctrl+F5.
    bool Press(std::initializer_list<xcb_keysym_t> keysyms)
    {
        std::vector<xcb_keycode_t> codes;
        for (const xcb_keysym_t keysym : keysyms) {
            const xcb_keycode_t code = CodeOf(keysym);
            if (!code)
                return false;
            codes.push_back(code);
        }
        for (const xcb_keycode_t code : codes)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        return true;
    }

    static constexpr xcb_keysym_t kControl = 0xffe3;
    static constexpr xcb_keysym_t kF5 = 0xffc2;
    static constexpr xcb_keysym_t kQ = 0x71;

private:
    struct Found
    {
        xcb_window_t window = 0;
        uint32_t area = 0;
    };

    xcb_window_t Root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return atom;
    }

    // The largest viewable window of `pid` in the tree under `parent` (a window manager puts the
    // program's windows in frames of its own).
    Found Largest(xcb_window_t parent, uint32_t pid)
    {
        Found best;
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr);
        if (!tree)
            return best;
        const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t child = children[i];
            Found found = Largest(child, pid);
            xcb_get_property_reply_t* owner = xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, child, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, child), nullptr);
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, child), nullptr);
            if (owner && xcb_get_property_value_length(owner) == 4
                && *static_cast<uint32_t*>(xcb_get_property_value(owner)) == pid && attributes
                && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry) {
                const uint32_t area = uint32_t(geometry->width) * geometry->height;
                if (area > found.area)
                    found = {child, area};
            }
            free(owner);
            free(attributes);
            free(geometry);
            if (found.area > best.area)
                best = found;
        }
        free(tree);
        return best;
    }

    xcb_keycode_t CodeOf(xcb_keysym_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr);
        if (!mapping)
            return 0;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        xcb_keycode_t code = 0;
        for (int i = 0; i < count && !code; ++i)
            if (symbols[i * mapping->keysyms_per_keycode] == keysym)
                code = xcb_keycode_t(setup->min_keycode + i);
        free(mapping);
        return code;
    }

    xcb_connection_t* m_connection;
};

// A file manager on the bus that takes every request to show files and answers none.
class SilentFileManager : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    // On Qt's bus thread.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.member() != "ShowItems")
            return false;
        ++asked;
        return true;
    }
    std::atomic<int> asked{0};
};

class ProgramOnTheDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Velmora::Test::HasTestDisplay())
            GTEST_SKIP() << "needs the test display (scripts/test gives one)";
        ASSERT_TRUE(m_root.isValid());
        for (const char* sub : {"home", "config/Velmora", "data", "cache", "state", "runtime", "bin", "src"})
            ASSERT_TRUE(QDir().mkpath(m_root.filePath(sub)));
        QFile::setPermissions(m_root.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Quit quits, without the question what closing the window should do.
        QFile settings(m_root.filePath("config/Velmora/Reelsmith.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[General]\ndontShowCloseDialog=true\nselectedCloseAction=1\n");
        settings.close();
        ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_2s.mp4"), Clip()));
        InstallStandIn("xdg-open", "exit 0");
    }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(kGenerousMs);
        }
    }

    QString Clip() const { return m_root.filePath("src/clip.mp4"); }
    QString OutputFolder() const { return m_root.filePath("home/Videos/Velmora"); }
    QString Ran() const { return m_root.filePath("ran"); }

    // A stand-in on PATH for `name`: records that it ran and with what, then runs `script`.
    void InstallStandIn(const QString& name, const QString& script)
    {
        QFile file(m_root.filePath("bin/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QString("#!/bin/sh\necho \"%1 $*\" >> '%2'\n%3\n").arg(name, Ran(), script).toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // What the stand-ins recorded, a line per run.
    QStringList Runs() const
    {
        QFile file(Ran());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // The program as a user starts it: a home of its own, on the test display, the stand-ins
    // first on PATH; `bus` is the session bus address (null: none known).
    QProcessEnvironment Environment(const QString& bus) const
    {
        QProcessEnvironment env = Velmora::Test::FreshUserEnvironment(m_root.path());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
        env.insert("XDG_RUNTIME_DIR", m_root.filePath("runtime"));
        env.insert("PATH", m_root.filePath("bin") + ":" + env.value("PATH"));
        if (bus.isNull())
            env.remove("DBUS_SESSION_BUS_ADDRESS");
        else
            env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
        return env;
    }

    // Starts the program with the clip and waits for its window.
    void Start(const QString& bus)
    {
        m_program.setProcessEnvironment(Environment(bus));
        m_program.setProgram(Velmora::Test::BinFolder() + "/Reelsmith");
        m_program.setArguments({Clip()});
        m_program.setStandardOutputFile(QProcess::nullDevice());
        m_program.setStandardErrorFile(QProcess::nullDevice());
        m_program.start();
        ASSERT_TRUE(m_program.waitForStarted(kGenerousMs));
        ASSERT_TRUE(m_keyboard.Connected());
        ASSERT_TRUE(WaitFor([&] {
            return m_program.state() != QProcess::Running || m_keyboard.WindowOf(m_program.processId()) != 0;
        }));
        ASSERT_EQ(m_program.state(), QProcess::Running) << Log().toStdString();
    }

    // Types `keys` into the program's window.
    void Type(std::initializer_list<xcb_keysym_t> keys)
    {
        m_keyboard.Focus(m_keyboard.WindowOf(m_program.processId()));
        ASSERT_TRUE(m_keyboard.Press(keys));
    }

    // Converts the clip with Ctrl+F5 (again while the clip is still being read and the key does
    // nothing yet), until the converted file is in the output folder.
    void Convert()
    {
        const auto written = [&] {
            return !QDir(OutputFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty();
        };
        for (int attempt = 0; attempt < 40 && !written(); ++attempt) {
            Type({Keyboard::kControl, Keyboard::kF5});
            WaitFor(written, 3000);
        }
        ASSERT_TRUE(written()) << Log().toStdString();
    }

    // Asks the program to quit: Ctrl+Q, or SIGTERM.
    void Quit(bool byKeyboard)
    {
        if (byKeyboard)
            Type({Keyboard::kControl, Keyboard::kQ});
        else
            ::kill(pid_t(m_program.processId()), SIGTERM);
    }

    // The program ended in order (else it is ended, for the next start).
    void ExpectEndedInOrder()
    {
        if (!m_program.waitForFinished(kProgramEndMs)) {
            m_program.kill();
            m_program.waitForFinished(kGenerousMs);
            FAIL() << "the program did not end";
        }
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_program.exitCode(), 0);
        EXPECT_TRUE(Log().contains("Terminating...")) << Log().toStdString();
    }

    QString Log() const
    {
        QFile file(m_root.filePath("state/Velmora/Reelsmith/Reelsmith.tester.INFO"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_root;
    QProcess m_program;
    Keyboard m_keyboard;
};

// A converted file is shown through the file manager on the session bus, which never answers;
// the user quits while the program waits for it: the program ends all the same.
TEST_F(ProgramOnTheDesktop, QuittingWhileTheFileManagerDoesNotAnswerEndsTheProgram)
{
    for (const bool byKeyboard : {true, false}) {
        SCOPED_TRACE(byKeyboard ? "Ctrl+Q" : "SIGTERM");
        QDir(OutputFolder()).removeRecursively();
        const QString busFolder = m_root.filePath(byKeyboard ? "bus-key" : "bus-signal");
        ASSERT_TRUE(QDir().mkpath(busFolder));
        Velmora::Test::PrivateBus bus(busFolder);
        QDBusConnection fileManagerSide = QDBusConnection::connectToBus(bus.Address(), "file-manager");
        ASSERT_TRUE(fileManagerSide.isConnected()) << fileManagerSide.lastError().message().toStdString();
        SilentFileManager fileManager;
        ASSERT_TRUE(fileManagerSide.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager));
        ASSERT_TRUE(fileManagerSide.registerService("org.freedesktop.FileManager1"));

        Start(bus.Address());
        Convert();
        ASSERT_TRUE(WaitFor([&] { return fileManager.asked > 0; })) << Log().toStdString();
        Quit(byKeyboard);
        ExpectEndedInOrder();

        fileManagerSide.unregisterObject("/org/freedesktop/FileManager1");
        QDBusConnection::disconnectFromBus("file-manager");
    }
}

// With no session bus known the program starts none: not at start-up (where the tray icon asks
// for a status-notifier host), not to show a converted file, and not through xdg-open, which
// asks the bus which desktop runs (the stand-in asks as the real one does).
TEST_F(ProgramOnTheDesktop, WithoutAKnownSessionBusNoneIsStarted)
{
    // The bus library starts the dbus-launch of its own folder where there is one, before any on
    // PATH.
    if (QFile::exists("/usr/bin/dbus-launch"))
        GTEST_SKIP() << "dbus-launch is installed: the bus library would run it rather than the stand-in";
    const QString send = QStandardPaths::findExecutable("dbus-send", {"/usr/local/bin", "/usr/bin", "/bin"});
    ASSERT_FALSE(send.isEmpty()) << "no dbus-send";
    InstallStandIn("dbus-launch", "exit 1");
    InstallStandIn("dbus-daemon", "exit 1");
    InstallStandIn("xdg-open",
                   QString("'%1' --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                           "org.freedesktop.DBus.GetNameOwner string:org.gnome.SessionManager "
                           ">/dev/null 2>&1\nexit 0")
                       .arg(send));

    Start(QString());
    Convert();
    ASSERT_TRUE(WaitFor([&] { return Runs().filter(QRegularExpression("^xdg-open ")).size() == 1; }))
        << Runs().join('\n').toStdString();
    Quit(true);
    ExpectEndedInOrder();
    EXPECT_EQ(Runs().join('\n').toStdString(),
              ("xdg-open " + QUrl::fromLocalFile(OutputFolder()).toString()).toStdString());
}

} // namespace
