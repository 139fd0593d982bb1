// The desktop system actions' way to the file manager, run for real: no session bus, a private
// session bus with or without a file manager on it, and a stand-in xdg-open on PATH that records
// its arguments. Each test runs in a process of its own (the bus thread keeps the bus it joined).
#include "LoomToolbox/SystemActions.h"
#include "Support/DialogAnswerer.h"
#include "Support/LogCapture.h"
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
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Velmora::Test::DialogAnswerer;
using Velmora::Test::WaitFor;

namespace {

// How long the user may wait for the folder, or for the reason it does not open, after asking.
constexpr int kAnswerMs = 2000;

// A file manager on the bus: records what it is asked to show, and answers only when told to.
class FakeFileManager : public QDBusVirtualObject
{
public:
    bool answers = true;
    QStringList shown;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != "ShowItems")
            return false;
        shown << message.arguments().value(0).toStringList();
        if (answers)
            connection.send(message.createReply());
        return true;
    }
};

// Whether the thread that joins and asks the session bus runs in this process: it starts when a
// bus is first asked.
bool BusThreadRuns()
{
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name("/proc/self/task/" + task + "/comm");
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "rs-desktop-bus")
            return true;
    }
    return false;
}

// A way to a session bus that lets its callers through only once opened: it takes their
// connections at once and carries them to the bus, and back, from then on. A caller joining the
// bus meanwhile waits for its answer. It opens by itself after kOpensAfterMs, so that a caller
// that waits for the bus is let through in the end (and the test fails rather than hangs).
class GatedBus
{
public:
    // Listens at `socketPath`; carries to the bus listening at `busPath`.
    GatedBus(const QString& socketPath, const QString& busPath)
        : m_busPath(busPath.toStdString())
    {
        m_listener = Listen(socketPath.toStdString());
        EXPECT_GE(m_listener, 0) << socketPath.toStdString();
        EXPECT_EQ(::pipe2(m_wake, O_CLOEXEC), 0);
        m_thread = std::thread([this] { Run(); });
    }
    ~GatedBus()
    {
        m_stop = true;
        Wake();
        m_thread.join();
        for (int fd : {m_listener, m_wake[0], m_wake[1]})
            ::close(fd);
    }
    GatedBus(const GatedBus&) = delete;
    GatedBus& operator=(const GatedBus&) = delete;

    static constexpr int kOpensAfterMs = 30000;

    // Whether a caller came to the gate.
    bool Reached() const { return m_reached; }
    // Whether the gate was opened (by Open, or by itself).
    bool Opened() const { return m_open; }
    void Open()
    {
        m_open = true;
        Wake();
    }

private:
    static int Listen(const std::string& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(fd, 8) != 0)
            return -1;
        return fd;
    }
    static int Connect(const std::string& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    void Wake() { (void)!::write(m_wake[1], "x", 1); }

    // One connection: the caller's end, and the bus's once the gate is open (-1 before).
    struct Carried
    {
        int caller = -1;
        int bus = -1;
    };

    void Run()
    {
        const auto opensBySelf = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpensAfterMs);
        std::vector<Carried> carried;
        while (!m_stop) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                opensBySelf - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                m_open = true;
            if (m_open)
                for (Carried& c : carried)
                    if (c.bus < 0)
                        c.bus = Connect(m_busPath);
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (const Carried& c : carried)
                if (c.bus >= 0) {
                    fds.push_back({c.caller, POLLIN, 0});
                    fds.push_back({c.bus, POLLIN, 0});
                }
            if (::poll(fds.data(), fds.size(), m_open ? -1 : int(left.count()) + 1) < 0)
                continue;
            if (fds[0].revents) {
                char drained[16];
                (void)!::read(m_wake[0], drained, sizeof drained);
            }
            if (fds[1].revents & POLLIN) {
                const int caller = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (caller >= 0) {
                    carried.push_back({caller, -1});
                    m_reached = true;
                }
            }
            for (size_t i = 2; i + 1 < fds.size(); i += 2) {
                const auto carry = [](int from, int to) {
                    char buffer[4096];
                    const ssize_t got = ::read(from, buffer, sizeof buffer);
                    return got > 0 && ::write(to, buffer, size_t(got)) == got;
                };
                const int caller = fds[i].fd, bus = fds[i + 1].fd;
                if ((fds[i].revents && !carry(caller, bus)) || (fds[i + 1].revents && !carry(bus, caller)))
                    for (Carried& c : carried)
                        if (c.caller == caller) {
                            ::shutdown(c.caller, SHUT_RDWR);
                            ::shutdown(c.bus, SHUT_RDWR);
                        }
            }
        }
        for (const Carried& c : carried)
            for (int fd : {c.caller, c.bus})
                if (fd >= 0)
                    ::close(fd);
    }

    const std::string m_busPath;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_reached{false};
    std::thread m_thread;
};

class DesktopReveal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Bin()));
        m_file = m_dir.filePath("out/clip.mp4");
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("out")));
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        m_path = qgetenv("PATH");
        m_bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        // Only the stand-in opener can be found, or none at all.
        qputenv("PATH", Bin().toUtf8());
        Velmora::Util::SetSystemActions(nullptr);
    }

    void TearDown() override
    {
        qputenv("PATH", m_path);
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus);
        qputenv("XDG_RUNTIME_DIR", m_runtime);
        QFile::remove(m_dir.filePath("file-manager-starting"));
        m_privateBus.reset();
    }

    QString Bin() const { return m_dir.filePath("bin"); }
    QString Folder() const { return m_dir.filePath("out"); }

    // A stand-in xdg-open that records its arguments, one a line, and ends with `exitCode`.
    void InstallOpener(int exitCode)
    {
        QFile script(Bin() + "/xdg-open");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\nexit %2\n")
                         .arg(m_dir.filePath("opener-calls"))
                         .arg(exitCode)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QStringList OpenerCalls() const
    {
        QFile calls(m_dir.filePath("opener-calls"));
        if (!calls.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    QStringList OpenedFolder() const { return {QUrl::fromLocalFile(Folder()).toString()}; }

    void NoSessionBus()
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath("no-bus").toUtf8());
    }

    // A private session bus, made the session's bus before anything joins it; returns its
    // address. With `startable`, the bus knows how to start a file manager that never comes up
    // (one still starting, or broken): nobody owns its name meanwhile.
    QString StartSessionBus(bool startable = false)
    {
        QString services;
        if (startable) {
            // It runs until the test ends (the flag goes with the test's folder).
            QFile flag(m_dir.filePath("file-manager-starting"));
            EXPECT_TRUE(flag.open(QIODevice::WriteOnly));
            services = m_dir.filePath("services");
            QDir().mkpath(services);
            QFile service(services + "/org.freedesktop.FileManager1.service");
            EXPECT_TRUE(service.open(QIODevice::WriteOnly));
            service.write(QString("[D-BUS Service]\nName=org.freedesktop.FileManager1\n"
                                  "Exec=/bin/sh -c \"while [ -e '%1' ]; do sleep 0.1; done\"\n")
                              .arg(flag.fileName())
                              .toUtf8());
        }
        m_privateBus.emplace(m_dir.path(), services);
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_privateBus->Address().toUtf8());
        return m_privateBus->Address();
    }

    // The file is revealed while the session bus (`address`, a private one), reached through
    // `gated`, has not answered yet: the call returns and nothing is answered meanwhile; once the
    // bus answers, the file manager on it shows the file.
    void RevealWhileTheBusHasNotAnswered(const QString& address, GatedBus& gated)
    {
        QDBusConnection fileManagerSide = QDBusConnection::connectToBus(address, "file-manager");
        ASSERT_TRUE(fileManagerSide.isConnected()) << fileManagerSide.lastError().message().toStdString();
        FakeFileManager fileManager;
        ASSERT_TRUE(fileManagerSide.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager));
        ASSERT_TRUE(fileManagerSide.registerService("org.freedesktop.FileManager1"));

        std::optional<bool> shown;
        Reveal(shown);
        EXPECT_FALSE(gated.Opened()) << "the call waited for the bus";
        ASSERT_TRUE(WaitFor([&] { return gated.Reached(); }));
        if (!gated.Opened()) {
            EXPECT_FALSE(shown.has_value());
            EXPECT_TRUE(OpenerCalls().isEmpty());
        }

        gated.Open();
        ASSERT_TRUE(WaitFor([&] { return shown.has_value(); }));
        EXPECT_TRUE(*shown);
        EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(m_file).toString()});
        EXPECT_TRUE(OpenerCalls().isEmpty());
        fileManagerSide.unregisterObject("/org/freedesktop/FileManager1");
        QDBusConnection::disconnectFromBus("file-manager");
    }

    // Asks the installed (desktop) actions to show the file; `shown` gets their answer.
    void Reveal(std::optional<bool>& shown)
    {
        Velmora::Util::SystemActions()->RevealThen(m_file, false, [&shown](bool answer) { shown = answer; });
    }

    QTemporaryDir m_dir;
    QString m_file;
    QByteArray m_path, m_bus, m_runtime;
    std::optional<Velmora::Test::PrivateBus> m_privateBus;
};

// Without a session bus, or with one where no file manager runs, the file's folder goes to
// xdg-open at once, and the answer is that it was shown.
TEST_F(DesktopReveal, WithoutASessionBusTheFolderGoesToTheOpenerAtOnce)
{
    NoSessionBus();
    InstallOpener(0);
    std::optional<bool> shown;
    Reveal(shown);
    EXPECT_TRUE(WaitFor([&] { return !OpenerCalls().isEmpty(); }, kAnswerMs));
    EXPECT_EQ(OpenerCalls(), OpenedFolder());
    ASSERT_TRUE(WaitFor([&] { return shown.has_value(); }));
    EXPECT_TRUE(*shown);
}

TEST_F(DesktopReveal, WithoutAFileManagerOnTheBusTheFolderGoesToTheOpenerAtOnce)
{
    StartSessionBus(true);
    InstallOpener(0);
    std::optional<bool> shown;
    Reveal(shown);
    EXPECT_TRUE(WaitFor([&] { return !OpenerCalls().isEmpty(); }, kAnswerMs));
    EXPECT_EQ(OpenerCalls(), OpenedFolder());
    ASSERT_TRUE(WaitFor([&] { return shown.has_value(); }));
    EXPECT_TRUE(*shown);
}

// The session bus is joined on a thread of its own: a bus slow to answer holds neither the caller
// nor its event loop, and the file is shown once the bus answers. The bus named by the
// environment, and the user's bus in XDG_RUNTIME_DIR where the environment names none.
TEST_F(DesktopReveal, ABusThatHasNotAnsweredYetHoldsNobody)
{
    const QString address = StartSessionBus();
    InstallOpener(0);
    GatedBus gated(m_dir.filePath("gated-bus"), m_dir.filePath("bus"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath("gated-bus").toUtf8());
    RevealWhileTheBusHasNotAnswered(address, gated);
}

TEST_F(DesktopReveal, TheUsersBusInTheRuntimeFolderIsUsedWithoutHoldingAnybody)
{
    const QString address = StartSessionBus();
    InstallOpener(0);
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("runtime")));
    GatedBus gated(m_dir.filePath("runtime/bus"), m_dir.filePath("bus"));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", m_dir.filePath("runtime").toUtf8());
    RevealWhileTheBusHasNotAnswered(address, gated);
}

// Where no session bus is known, none is started (the bus library would start one that no file
// manager is on): the folder goes to xdg-open at once, and the program never joins a bus.
TEST_F(DesktopReveal, WithoutAKnownBusNoneIsStartedAndTheFolderGoesToTheOpener)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("runtime")));
    qputenv("XDG_RUNTIME_DIR", m_dir.filePath("runtime").toUtf8());
    InstallOpener(0);
    std::optional<bool> shown;
    Reveal(shown);
    ASSERT_TRUE(WaitFor([&] { return shown.has_value(); }));
    EXPECT_TRUE(*shown);
    EXPECT_EQ(OpenerCalls(), OpenedFolder());
    EXPECT_FALSE(BusThreadRuns());
}

// A file manager on the bus shows the file itself; one that does not answer is given up for
// xdg-open.
TEST_F(DesktopReveal, AFileManagerOnTheBusShowsTheFileAndOneThatDoesNotAnswerIsPassedOver)
{
    const QString address = StartSessionBus();
    InstallOpener(0);
    QDBusConnection fileManagerSide = QDBusConnection::connectToBus(address, "file-manager");
    ASSERT_TRUE(fileManagerSide.isConnected()) << fileManagerSide.lastError().message().toStdString();
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManagerSide.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager));
    ASSERT_TRUE(fileManagerSide.registerService("org.freedesktop.FileManager1"));

    std::optional<bool> shown;
    Reveal(shown);
    ASSERT_TRUE(WaitFor([&] { return shown.has_value(); }));
    EXPECT_TRUE(*shown);
    EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(m_file).toString()});
    EXPECT_TRUE(OpenerCalls().isEmpty());

    fileManager.answers = false;
    shown.reset();
    Reveal(shown);
    ASSERT_TRUE(WaitFor([&] { return shown.has_value(); }));
    EXPECT_TRUE(*shown);
    EXPECT_EQ(fileManager.shown.size(), 2);
    EXPECT_EQ(OpenerCalls(), OpenedFolder());
    fileManagerSide.unregisterObject("/org/freedesktop/FileManager1");
    QDBusConnection::disconnectFromBus("file-manager");
}

// Where xdg-open is missing or fails, a notice (which holds nothing) names the folder, and the log
// says so; a second folder that cannot be shown joins the notice still open.
TEST_F(DesktopReveal, AMissingOrFailingOpenerIsToldWithTheFolderInANoticeAndTheLog)
{
    NoSessionBus();
    struct Case
    {
        const char* name;
        bool installed;
        bool folder;
        std::string cause;
    };
    const Case cases[] = {
        {"missing, a file", false, false, "Cannot start xdg-open"},
        {"missing, a folder", false, true, "Cannot start xdg-open"},
        {"failing, a file", true, false, "xdg-open could not open the folder (exit code 4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Bin() + "/xdg-open");
        if (c.installed)
            InstallOpener(4);
        DialogAnswerer answerer;
        Velmora::Test::LogCapture log;
        Velmora::Util::RevealOrReport(c.folder ? Folder() : m_file, c.folder);
        ASSERT_TRUE(WaitFor([&] { return !answerer.Asked().empty(); }, kAnswerMs));
        const auto notices = answerer.Asked(DialogAnswerer::Kind::Notice);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].title, "Cannot open the folder");
        EXPECT_EQ(notices[0].text,
                  c.folder ? "No file manager could be started. The folder is:"
                           : "No file manager could be started. The file is in:");
        EXPECT_EQ(notices[0].informativeText, Folder());
        EXPECT_NE(log.Text().find(c.cause), std::string::npos) << log.Text();
        EXPECT_NE(
            log.Text().find("No file manager could show " + (c.folder ? Folder() : m_file).toStdString()),
            std::string::npos)
            << log.Text();
        EXPECT_EQ(OpenerCalls().size(), c.installed ? 1 : 0);
        QFile::remove(m_dir.filePath("opener-calls"));

        // Another folder while the notice is open: the same notice names both.
        const QString other = m_dir.filePath("other");
        Velmora::Util::RevealOrReport(other, true);
        ASSERT_TRUE(WaitFor([&] { return answerer.Asked().size() == 2; }, kAnswerMs));
        EXPECT_EQ(answerer.Asked()[1].key, notices[0].key);
        EXPECT_EQ(answerer.Asked()[1].text, "No file manager could be started. The folders are:");
        EXPECT_EQ(answerer.Asked()[1].informativeText, Folder() + "\n" + other);
        QFile::remove(m_dir.filePath("opener-calls"));
    }
}

} // namespace
