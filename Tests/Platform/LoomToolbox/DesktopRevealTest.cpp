// The desktop system actions' way to the file manager, run for real: no session bus, a private
// session bus with or without a file manager on it, and a stand-in xdg-open on PATH that records
// its arguments. Each test runs in a process of its own (the session bus is joined once per
// process).
#include "LoomToolbox/SystemActions.h"
#include "Support/DialogAnswerer.h"
#include "Support/LogCapture.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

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
        // Only the stand-in opener can be found, or none at all.
        qputenv("PATH", Bin().toUtf8());
        Velmora::Util::SetSystemActions(nullptr);
    }

    void TearDown() override
    {
        qputenv("PATH", m_path);
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus);
        QFile::remove(m_dir.filePath("file-manager-starting"));
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.closeWriteChannel();
            m_daemon.waitForFinished(Velmora::Test::kGenerousMs);
        }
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
        const QString address = "unix:path=" + m_dir.filePath("bus");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", QString::fromUtf8(m_path));
        env.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        if (startable) {
            // It runs until the test ends (the flag goes with the test's folder).
            QFile flag(m_dir.filePath("file-manager-starting"));
            EXPECT_TRUE(flag.open(QIODevice::WriteOnly));
            QDir().mkpath(m_dir.filePath("data/dbus-1/services"));
            QFile service(m_dir.filePath("data/dbus-1/services/org.freedesktop.FileManager1.service"));
            EXPECT_TRUE(service.open(QIODevice::WriteOnly));
            service.write(QString("[D-BUS Service]\nName=org.freedesktop.FileManager1\n"
                                  "Exec=/bin/sh -c \"while [ -e '%1' ]; do sleep 0.1; done\"\n")
                              .arg(flag.fileName())
                              .toUtf8());
        }
        m_daemon.setProcessEnvironment(env);
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        // PATH holds only the stand-in opener: the daemon is named by its full path. It ends when
        // its shell's input does: when the test closes it, or when the test process ends at all.
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon", QString(m_path).split(':'));
        m_daemon.start("/bin/sh",
                       {"-c",
                        "\"$0\" --session --nofork --print-address=1 --address=\"$1\" & "
                        "read -r _; kill $!; wait $!",
                        daemon, address});
        QByteArray printed;
        while (!printed.contains('\n') && m_daemon.waitForReadyRead(Velmora::Test::kGenerousMs))
            printed += m_daemon.readAllStandardOutput();
        EXPECT_TRUE(printed.startsWith(address.toUtf8())) << daemon.toStdString() << ": " << printed.data();
        qputenv("DBUS_SESSION_BUS_ADDRESS", printed.trimmed());
        return QString::fromUtf8(printed.trimmed());
    }

    // Asks the installed (desktop) actions to show the file; `shown` gets their answer.
    void Reveal(std::optional<bool>& shown)
    {
        Velmora::Util::SystemActions()->RevealThen(m_file, false, [&shown](bool answer) { shown = answer; });
    }

    QTemporaryDir m_dir;
    QString m_file;
    QByteArray m_path, m_bus;
    QProcess m_daemon;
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
