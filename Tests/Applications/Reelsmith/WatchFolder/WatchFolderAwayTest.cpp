// The watched folder not there, going away and coming back while the program watches alone: it
// is waited for with its reason in the log and the tray, the rules of what may be watched hold
// for whatever the path leads to at every taking, and watching goes on once the folder is back,
// without a restart and without a box.
#include "WatchFolderTestFixture.h"

#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

using namespace Velmora;
using namespace WatchFolderTesting;

namespace {

// Set in the copy of this test run in a mount namespace of its own.
constexpr char kInNamespace[] = "REELSMITH_TEST_PRIVATE_MOUNTS";

class WatchFolderAwayTest : public WatchFolderTest
{
protected:
    void SetUp() override
    {
        WatchFolderTest::SetUp();
        // Nobody is in front of the window: any box fails the test.
        m_alerts.StopAnswering(Velmora::Util::DialogKind::Message);
    }

    QString TrayState() const
    {
        auto* action = m_form->findChild<QAction*>("trayWatchStateAction");
        return action ? action->text() : QString();
    }

    // Started as at login, with the folder `w`.
    void StartWatching(const QString& w)
    {
        TheService().SetWatchFolder(w);
        emit m_form->EnableWatchFolder();
        ASSERT_TRUE(TheService().IsEnabled());
    }

    // Waits until watching has paused for the folder (or, wrongly, ended).
    ::testing::AssertionResult WaitsFor(const QString& w)
    {
        const bool settled = QTest::qWaitFor(
            [&] { return !TheService().IsEnabled() || TrayState() == "Waiting for " + w; }, kTimeout);
        if (!settled || !TheService().IsEnabled())
            return ::testing::AssertionFailure() << "watching ended or never paused; log:\n"
                                                 << LogLines().join('\n').toStdString();
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult Converts(const QString& folder, const QString& name)
    {
        Copy("video_2s.mp4", folder + "/" + name);
        if (!WaitForFile(folder + "/Original files/" + name))
            return ::testing::AssertionFailure() << name.toStdString() << " was not converted; log:\n"
                                                 << LogLines().join('\n').toStdString();
        if (!QFileInfo::exists(folder + "/Converted/" + name))
            return ::testing::AssertionFailure() << "no output of " << name.toStdString();
        return ::testing::AssertionSuccess();
    }

    int Count(const QString& level, const QString& message) const
    {
        int count = 0;
        for (const QString& line : LogLines()) {
            const QStringList fields = line.split('\t');
            count += fields.size() == 3 && fields[0] == level && fields[2] == message;
        }
        return count;
    }
};

// Missing at the start (its disk not mounted yet), then made as a link to the home: the home is
// never watched, and a file dropped there stays where it is.
TEST_F(WatchFolderAwayTest, AFolderMadeLateAsALinkToTheHomeIsRefusedOnTheRetry)
{
    const QString disk = m_temp.path() + "/disk";
    ASSERT_TRUE(QFile::link(disk, m_temp.path() + "/media"));
    const QString w = m_temp.path() + "/media/W";
    const QString home = QDir::homePath();
    StartWatching(w);
    ASSERT_TRUE(WaitsFor(w));

    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_TRUE(QFile::link(home, disk + "/W"));
    const QString refused = "Waiting for the folder to watch: " + w + " leads to " + home
        + ", which cannot be watched: The home folder cannot be watched. Please, choose a folder of its own";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return LogHas("Error", refused) || LogHas("Info", "Watch Folder started. Path is " + w); },
        kTimeout));
    EXPECT_TRUE(LogHas("Error", refused)) << LogLines().join('\n').toStdString();
    EXPECT_EQ(TrayState(), "Waiting for " + w);
    Copy("video_2s.mp4", home + "/mine.mp4");
    LetWatchingRun(4);
    EXPECT_EQ(m_model.GetItemCount(), 0u);
    EXPECT_TRUE(QFileInfo::exists(home + "/mine.mp4"));
    EXPECT_FALSE(QFileInfo::exists(home + "/Original files"));
    EXPECT_FALSE(QFileInfo::exists(home + "/Converted"));
    // Told once, however often it was looked at.
    EXPECT_EQ(Count("Error", refused), 1);
    ASSERT_TRUE(QFile::remove(home + "/mine.mp4"));

    // A folder of its own in place of the link is watched.
    ASSERT_TRUE(QFile::remove(disk + "/W"));
    ASSERT_TRUE(QDir().mkpath(disk + "/W"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return LogHas("Info", "Watch Folder started. Path is " + w); }, kTimeout));
    EXPECT_EQ(TrayState(), "Watching " + w);
    EXPECT_TRUE(Converts(disk + "/W", "late.mp4"));
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
}

struct GoneCase
{
    const char* name;
    // Below the test's folder: the watched folder, and what goes away and comes back.
    const char* watched;
    const char* away;
    bool removed; // removed and made again, otherwise renamed away and back
};

void PrintTo(const GoneCase& c, std::ostream* out)
{
    *out << c.name;
}

class WatchFolderGoneTest : public WatchFolderAwayTest, public ::testing::WithParamInterface<GoneCase>
{};

TEST_P(WatchFolderGoneTest, IsWaitedForAndWatchedAgainOnceBack)
{
    const GoneCase& c = GetParam();
    const QString w = m_temp.path() + "/" + c.watched;
    const QString away = m_temp.path() + "/" + c.away;
    ASSERT_TRUE(QDir().mkpath(w));
    // Already there at the first start, with nobody to ask: left where it is.
    Copy("video_2s.mp4", w + "/old.mp4");
    QSignalSpy tray(&TheService(), &Service::ShowTrayMessage);
    StartWatching(w);
    EXPECT_EQ(TrayState(), "Watching " + w);
    ASSERT_TRUE(Converts(w, "before.mp4"));

    if (c.removed)
        ASSERT_TRUE(QDir(away).removeRecursively());
    else
        ASSERT_TRUE(QFile::rename(away, away + "-away"));
    ASSERT_TRUE(WaitsFor(w));
    const QString waiting = "Waiting for the folder to watch: the folder " + w
        + " cannot be opened: No such file or directory. Watching begins once it can be opened";
    EXPECT_TRUE(LogHas("Error", waiting)) << LogLines().join('\n').toStdString();
    ASSERT_GE(tray.count(), 1);
    EXPECT_EQ(tray.last().at(1).toString(), waiting);
    // Looked at again and again, told once, and nothing is made in its place.
    LetWatchingRun(3);
    EXPECT_EQ(Count("Error", waiting), 1);
    EXPECT_FALSE(QFileInfo::exists(w));

    if (c.removed)
        ASSERT_TRUE(QDir().mkpath(w));
    else
        ASSERT_TRUE(QFile::rename(away + "-away", away));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return LogHas("Info", "The folder " + w + " can be opened now"); }, kTimeout));
    EXPECT_EQ(TrayState(), "Watching " + w);
    EXPECT_TRUE(Converts(w, "back.mp4"));
    if (!c.removed) {
        // The same folder: what was converted is not converted again, what was left stays.
        EXPECT_EQ(FilesBelow(w),
                  QStringList({"Converted/back.mp4", "Converted/before.mp4", "Original files/back.mp4",
                               "Original files/before.mp4", "old.mp4"}));
    }
    EXPECT_EQ(Count("Info", "Watch Folder started. Path is " + w), 2);
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Folders, WatchFolderGoneTest,
                         ::testing::Values(GoneCase{"RemovedAndMadeAgain", "W", "W", true},
                                           GoneCase{"RenamedAwayAndBack", "W", "W", false},
                                           GoneCase{"ParentRenamedAwayAndBack", "parent/W", "parent", false}),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return info.param.name; });

// The tray's way out, while watching and while waiting.
TEST_F(WatchFolderAwayTest, TheTrayStopsWatchingAndWaiting)
{
    StartWatching(m_w);
    EXPECT_EQ(TrayState(), "Watching " + m_w);
    m_form->findChild<QAction*>("trayStopWatchingAction")->trigger();
    EXPECT_FALSE(TheService().IsEnabled());
    EXPECT_EQ(TrayState(), "Not watching");

    StartWatching(m_w);
    ASSERT_TRUE(QFile::rename(m_w, m_w + "-away"));
    ASSERT_TRUE(WaitsFor(m_w));
    m_form->findChild<QAction*>("trayStopWatchingAction")->trigger();
    EXPECT_FALSE(TheService().IsEnabled());
    EXPECT_EQ(TrayState(), "Not watching");
    EXPECT_FALSE(m_form->findChild<QAction*>("trayStopWatchingAction")->isVisible());
    EXPECT_TRUE(LogHas("Info", "Watch Folder stopped"));
    ASSERT_TRUE(QFile::rename(m_w + "-away", m_w));
}

// Sets an environment variable for its lifetime.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_was(qgetenv(name))
        , m_set(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_set)
            qputenv(m_name, m_was);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_was;
    bool m_set;
};

// How many processes this one has started to run `program` and not yet seen end: those that run
// it, and those forked that do not run it yet (other programs, such as a sanitizer's symbolizer,
// do not count).
int Running(const QString& program)
{
    int count = 0;
    const QString self = QString::number(::getpid());
    const QString ownExe = QFile::symLinkTarget("/proc/self/exe");
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold spaces, the fields after it do not.
        const QString line = QString::fromUtf8(stat.readAll());
        const QStringList after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() < 2 || after[1] != self)
            continue;
        QFile commandLine("/proc/" + pid + "/cmdline");
        const QByteArray command =
            commandLine.open(QIODevice::ReadOnly) ? commandLine.readAll() : QByteArray();
        count += command.contains(QFile::encodeName(program))
            || QFile::symLinkTarget("/proc/" + pid + "/exe") == ownExe;
    }
    return count;
}

// A click on a tray message about the folder (or on the tray icon while it shows, which counts
// as a click on the message) opens nothing: not the folder of an earlier output either.
TEST_F(WatchFolderAwayTest, AClickOnAMessageAboutTheFolderOpensNoOutputFolder)
{
    // The real desktop actions, with no session bus and an xdg-open that notes what it was asked.
    const QString bin = m_temp.path() + "/bin";
    const QString asked = m_temp.path() + "/asked";
    const QString opener = bin + "/xdg-open";
    Write(opener, "#!/bin/sh\necho \"$@\" >> '" + asked.toUtf8() + "'\n");
    ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::ExeOwner));
    const ScopedVariable path("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));
    const ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS",
                             "unix:path=" + QFile::encodeName(m_temp.path()) + "/no-bus");
    Util::SetSystemActions(nullptr);
    const auto opened = [&] {
        QFile file(asked);
        return file.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
            : QStringList();
    };
    StartWatching(m_w);
    ASSERT_TRUE(Converts(m_w, "a.mp4"));
    // The message of a conversion shows its output.
    emit m_form->TrayMessageClicked();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return opened().size() == 1 && Running(opener) == 0; }));

    ASSERT_TRUE(QFile::rename(m_w, m_w + "-away"));
    ASSERT_TRUE(WaitsFor(m_w));
    emit m_form->TrayMessageClicked();
    // The click is handled, and whatever it started has ended.
    QCoreApplication::sendPostedEvents(&TheService(), QEvent::MetaCall);
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return Running(opener) == 0; }));
    EXPECT_EQ(opened().size(), 1) << opened().join('\n').toStdString();
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
    ASSERT_TRUE(QFile::rename(m_w + "-away", m_w));
}

// Runs this test again in a mount namespace of its own (where the test may mount a file system,
// and where nothing it mounts reaches the machine's own mounts); its outcome is this test's.
void RunInPrivateMountNamespace()
{
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty())
        GTEST_SKIP() << "no unshare program: a test that mounts needs a mount namespace of its own";
    QStringList arguments{"--mount", "--propagation", "private"};
    // Without the right to mount, in a user namespace of its own too (as its root there).
    if (::geteuid() != 0)
        arguments << "--user"
                  << "--map-root-user";
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    arguments << QCoreApplication::applicationFilePath()
              << QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kInNamespace, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, arguments);
    ASSERT_TRUE(child.waitForStarted(kTimeout)) << child.errorString().toStdString();
    const bool finished =
        Velmora::Test::WaitFor([&] { return child.state() == QProcess::NotRunning; }, 3 * kTimeout);
    if (!finished) {
        child.kill();
        child.waitForFinished(kTimeout);
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(finished) << "the test in its own mount namespace did not end:\n" << output.toStdString();
    if (output.contains("unshare failed") || output.contains("unshare:"))
        GTEST_SKIP() << "no mount namespace of its own could be made: " << output.trimmed().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    if (output.contains("[  SKIPPED ]"))
        GTEST_SKIP() << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// A drive mounted over the watched folder (an empty mount point) is watched in its place, and
// once unmounted (which the watching does not hinder) the mount point is watched again.
TEST_F(WatchFolderAwayTest, AFolderCoveredByAMountIsWatchedThroughTheDriveAndAfterIt)
{
    if (!qEnvironmentVariableIsSet(kInNamespace)) {
        RunInPrivateMountNamespace();
        return;
    }
    const QByteArray point = QFile::encodeName(m_w);
    StartWatching(m_w);
    EXPECT_EQ(TrayState(), "Watching " + m_w);
    const QString opened = "The folder " + m_w + " can be opened now";
    if (::mount("reelsmith-test", point.constData(), "tmpfs", 0, "size=64m,mode=0755") != 0)
        GTEST_SKIP() << "a file system cannot be mounted here: " << std::strerror(errno);
    struct Unmount
    {
        ~Unmount()
        {
            if (mounted)
                ::umount2(point.constData(), MNT_DETACH);
        }
        QByteArray point;
        bool mounted = true;
    } unmount{point};

    const QString covered = "Waiting for the folder to watch: another folder is at " + m_w
        + " now (a drive was mounted or unmounted there, or the folder was replaced). Watching begins once "
          "it "
          "can be opened";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !TheService().IsEnabled() || Count("Info", opened) == 1; }, kTimeout));
    ASSERT_TRUE(TheService().IsEnabled()) << LogLines().join('\n').toStdString();
    EXPECT_TRUE(LogHas("Error", covered)) << LogLines().join('\n').toStdString();
    EXPECT_EQ(TrayState(), "Watching " + m_w);
    ASSERT_TRUE(Converts(m_w, "on-drive.mp4"));

    // Nothing of the program keeps the drive busy.
    ASSERT_EQ(::umount(point.constData()), 0) << std::strerror(errno);
    unmount.mounted = false;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !TheService().IsEnabled() || Count("Info", opened) == 2; }, kTimeout));
    ASSERT_TRUE(TheService().IsEnabled()) << LogLines().join('\n').toStdString();
    EXPECT_TRUE(Converts(m_w, "after.mp4"));
    // What was converted on the drive went with it.
    EXPECT_EQ(FilesBelow(m_w), QStringList({"Converted/after.mp4", "Original files/after.mp4"}));
    EXPECT_EQ(m_alerts.Messages().size(), 0u);
}

} // namespace
