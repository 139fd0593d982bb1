// Runs the real program in its own HOME/XDG folders and checks its exit codes and log lines.
#include "ProgramToolbox/SingleInstance.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

namespace {

// How long a started program may take to end: generous, as a sanitized program on a loaded machine
// took over two minutes (the ctest limit of one case is longer still, cmake/Reelsmith.cmake).
constexpr int kProgramEndMs = 400000;
// How long a logged line may take to reach its file: about a second, with room for a loaded
// machine (a buffered line used to wait for the program's end).
constexpr int kLogLineMs = 5000;

const char* const InstanceId = "com.velmora.reelsmith";

class ReelsmithRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (const char* sub : {"home", "config", "data", "cache", "state"})
            QDir().mkpath(m_root.filePath(sub));
    }

    // The runtime folder (lock and socket) is the test's own, so the test can play the other
    // instance.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = Velmora::Test::FreshUserEnvironment(m_root.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", qEnvironmentVariable("XDG_RUNTIME_DIR"));
        return env;
    }

    void Start(QProcess& process, const QProcessEnvironment& env, const QStringList& arguments = {})
    {
        process.setProcessEnvironment(env);
        process.setProgram(Velmora::Test::BinFolder() + "/Reelsmith");
        process.setArguments(arguments);
        process.start();
        ASSERT_TRUE(process.waitForStarted(Velmora::Test::kGenerousMs));
    }

    int Run(const QProcessEnvironment& env, const QStringList& arguments = {})
    {
        QProcess process;
        Start(process, env, arguments);
        EXPECT_TRUE(process.waitForFinished(kProgramEndMs)) << "the program did not end";
        return process.exitCode();
    }

    // Asks the running program, as a later instance would, to quit, until it answered or ended. On
    // a loaded machine the start alone can take tens of seconds, and the program may quit before
    // its answer reaches a caller that stopped waiting: an end is checked by the caller.
    void CloseThroughHandOver(QProcess& process)
    {
        Velmora::App::OtherInstancesHandler handler(InstanceId);
        QElapsedTimer waited;
        waited.start();
        while (!handler.answered && process.state() != QProcess::NotRunning
               && waited.elapsed() < kProgramEndMs) {
            handler.processInstances(Velmora::App::ProcessQuit);
            if (!handler.answered)
                process.waitForFinished(100);
        }
        ASSERT_TRUE(handler.answered || process.state() == QProcess::NotRunning)
            << "the program never took the hand-over";
        EXPECT_FALSE(handler.cancelled);
    }

    QString Log() const
    {
        QFile file(m_root.filePath("state/Velmora/Reelsmith/Reelsmith.tester.INFO"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    // Every run's info log: a later run moves the link that Log() reads.
    QString AllLogs() const
    {
        const QDir folder(m_root.filePath("state/Velmora/Reelsmith"));
        QString all;
        for (const QString& name : folder.entryList({"Reelsmith.tester.INFO.*"}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }

    QString ResourcesCopy(const QString& iniText)
    {
        const QString folder = m_root.filePath("resources");
        QDir().mkpath(folder + "/Styles");
        QFile::copy(Velmora::Test::BinFolder() + "/Resources/Styles/dark.qss", folder + "/Styles/dark.qss");
        if (!iniText.isNull()) {
            QFile ini(folder + "/ClipvaneCustom.ini");
            EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(iniText.toUtf8());
        }
        return folder;
    }

    QTemporaryDir m_root;
};

TEST_F(ReelsmithRun, ClosingTheWindowEndsWithZeroAndKeepsSettingsAcrossRuns)
{
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        QProcess process;
        Start(process, Environment());
        CloseThroughHandOver(process);
        process.waitForFinished(kProgramEndMs);
        ASSERT_EQ(process.state(), QProcess::NotRunning);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

        const QString log = Log();
        const int starting = log.indexOf("Starting up...");
        const int core = log.indexOf("Initializing the core...");
        const int terminating = log.indexOf("Terminating...");
        EXPECT_GE(starting, 0) << log.toStdString();
        EXPECT_GT(core, starting);
        EXPECT_GT(terminating, core);

        // Settings are INI files of the organization "Velmora", read back by the next run.
        QSettings app(m_root.filePath("config/Velmora/Reelsmith.ini"), QSettings::IniFormat);
        EXPECT_EQ(app.value("Statistics/LaunchCount").toULongLong(), qulonglong(run));
        QSettings product(m_root.filePath("config/Velmora/ReelsmithProduct.ini"), QSettings::IniFormat);
        EXPECT_FALSE(product.value("locale").toString().isEmpty());
    }
}

TEST_F(ReelsmithRun, ASecondStartHandsItsFilesToTheRunningInstanceAndEndsWithOne)
{
    Velmora::App::SingleInstance holder(InstanceId);
    ASSERT_FALSE(holder.isOtherInstance);
    int requests = 0;
    QStringList handed;
    holder.SetRequestHandler([&](int flags, const QStringList& files) {
        ++requests;
        EXPECT_EQ(flags, Velmora::App::ProcessActivate);
        handed = files;
        return false;
    });
    QProcessEnvironment env = Environment();
    env.insert("REELSMITH_TEST_INSTANCE_WAITS", "200,200");
    QProcess process;
    process.setWorkingDirectory(Velmora::Test::FixturePath(""));
    Start(process, env, {"video_2s.mp4"});
    // The holder answers only while events are processed.
    for (QDeadlineTimer limit(Velmora::Test::kGenerousMs);
         !limit.hasExpired() && process.state() != QProcess::NotRunning;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        process.waitForFinished(50);
    }
    ASSERT_EQ(process.state(), QProcess::NotRunning);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(handed, QStringList{Velmora::Test::FixturePath("video_2s.mp4")});
    EXPECT_EQ(Log().indexOf("Starting up..."), -1);
}

TEST_F(ReelsmithRun, TheRunningProgramOpensTheFilesOfASecondStartAndGoesOn)
{
    QProcessEnvironment env = Environment();
    env.insert("GLOG_v", "30");
    env.insert("GLOG_logbuflevel", "-1");
    QProcess running;
    Start(running, env);
    const QString socket = Velmora::App::SingleInstance::ServerName(InstanceId);
    for (int i = 0; i < 1200 && !QFile::exists(socket) && running.state() != QProcess::NotRunning; ++i)
        running.waitForFinished(100);
    ASSERT_TRUE(QFile::exists(socket)) << running.readAllStandardError().toStdString();

    const QString file = Velmora::Test::FixturePath("video_2s.mp4");
    EXPECT_EQ(Run(env, {file}), 1);
    const QString opened = "Open file: " + file;
    for (QDeadlineTimer limit(Velmora::Test::kGenerousMs);
         !limit.hasExpired() && !AllLogs().contains(opened);)
        running.waitForFinished(100);
    EXPECT_TRUE(AllLogs().contains(opened)) << AllLogs().toStdString();
    EXPECT_EQ(running.state(), QProcess::Running);

    CloseThroughHandOver(running);
    ASSERT_TRUE(running.waitForFinished(kProgramEndMs));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 0);
}

// An info line reaches the log file while the program runs on, quiet: no later line and no end
// of the program pushes it out (lines are buffered by default).
TEST_F(ReelsmithRun, AnInfoLineReachesTheLogFileWhileTheProgramRuns)
{
    QProcessEnvironment env = Environment();
    env.remove("GLOG_logbuflevel");
    env.remove("GLOG_v");
    QProcess running;
    Start(running, env);
    const QString socket = Velmora::App::SingleInstance::ServerName(InstanceId);
    for (int i = 0; i < 1200 && !QFile::exists(socket) && running.state() != QProcess::NotRunning; ++i)
        running.waitForFinished(100);
    ASSERT_TRUE(QFile::exists(socket)) << running.readAllStandardError().toStdString();

    // The running program logs the hand-over as it takes it, before the later start ends.
    EXPECT_EQ(Run(env, {Velmora::Test::FixturePath("video_2s.mp4")}), 1);
    const QString line = "Another start handed over 1 file(s)";
    for (QDeadlineTimer limit(kLogLineMs); !limit.hasExpired() && !AllLogs().contains(line);)
        running.waitForFinished(50);
    EXPECT_TRUE(AllLogs().contains(line)) << AllLogs().toStdString();
    EXPECT_EQ(running.state(), QProcess::Running);

    CloseThroughHandOver(running);
    ASSERT_TRUE(running.waitForFinished(kProgramEndMs));
    EXPECT_EQ(running.exitCode(), 0);
}

TEST_F(ReelsmithRun, AnotherInstanceThatDoesNotAnswerIsReportedWithTheFilesNotHandedOver)
{
    // The holder never answers: it processes no events while the start waits.
    Velmora::App::SingleInstance holder(InstanceId);
    ASSERT_FALSE(holder.isOtherInstance);
    QProcessEnvironment env = Environment();
    env.insert("REELSMITH_TEST_INSTANCE_WAITS", "100,100");
    const QString file = Velmora::Test::FixturePath("video_2s.mp4");
    QProcess process;
    Start(process, env, {file});
    QByteArray errors;
    for (int i = 0; i < 1200 && !errors.contains(file.toUtf8()) && process.state() != QProcess::NotRunning;
         ++i) {
        process.waitForReadyRead(100);
        errors += process.readAllStandardError();
    }
    EXPECT_TRUE(errors.contains("does not answer")) << errors.toStdString();
    EXPECT_TRUE(errors.contains(file.toUtf8())) << errors.toStdString();
    // Without a screen there is no message to wait for: the start ends with 1.
    ASSERT_TRUE(process.state() == QProcess::NotRunning
                || process.waitForFinished(Velmora::Test::kGenerousMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
}

TEST_F(ReelsmithRun, ATerminationRequestEndsTheWaitForTheRunningInstanceAtOnce)
{
    Velmora::App::SingleInstance holder(InstanceId);
    ASSERT_FALSE(holder.isOtherInstance);
    QProcessEnvironment env = Environment();
    env.insert("REELSMITH_TEST_INSTANCE_WAITS", "300000,300000");
    const QString file = Velmora::Test::FixturePath("video_2s.mp4");
    QProcess process;
    Start(process, env, {file});
    // The log's first lines come from the configuration, just before the wait.
    for (int i = 0; i < 1200 && !Log().contains("Extended logs") && process.state() == QProcess::Running; ++i)
        process.waitForFinished(100);
    ASSERT_TRUE(Log().contains("Extended logs"));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(Velmora::Test::kGenerousMs)) << "the wait went on after SIGTERM";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardError().contains(file.toUtf8()));
}

TEST_F(ReelsmithRun, BrokenCustomizationIsAConfigurationError)
{
    QFile original(Velmora::Test::BinFolder() + "/Resources/ClipvaneCustom.ini");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QString good = QString::fromUtf8(original.readAll());
    QString noProductId = good;
    noProductId.replace("ProductSettingsId=ReelsmithProduct", "ProductSettingsId=");

    struct Case
    {
        const char* name;
        QString ini;
    };
    for (const Case& c : {Case{"missing file", QString()}, Case{"empty product settings id", noProductId}}) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = Environment();
        env.insert("REELSMITH_RESOURCES_DIR", ResourcesCopy(c.ini));
        EXPECT_EQ(Run(env), 255);
        EXPECT_GE(Log().indexOf("Initialization configs error, details: "), 0) << Log().toStdString();
        QFile::remove(m_root.filePath("resources/ClipvaneCustom.ini"));
    }
}

TEST_F(ReelsmithRun, UnexpectedExceptionEndsWithTwoAfterAnOrderlyTeardown)
{
    struct Case
    {
        const char* kind;
        const char* line;
    };
    for (const Case& c : {Case{"std", "An std::exception-based exception has been caught: "},
                          Case{"velmora", "A Velmora::Exception-based exception has been caught: "},
                          Case{"unknown", "An unknown exception has been caught"}}) {
        SCOPED_TRACE(c.kind);
        QProcessEnvironment env = Environment();
        env.insert("REELSMITH_TEST_THROW", c.kind);
        EXPECT_EQ(Run(env), 2);
        const QString log = Log();
        const int caught = log.lastIndexOf(c.line);
        EXPECT_GE(caught, 0) << log.toStdString();
        EXPECT_GT(log.lastIndexOf("Terminating..."), caught);
    }
}

TEST_F(ReelsmithRun, ACrashReachesTheLogFile)
{
    QProcessEnvironment env = Environment();
    env.insert("REELSMITH_TEST_THROW", "crash");
    QProcess process;
    Start(process, env);
    ASSERT_TRUE(process.waitForFinished(kProgramEndMs));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    const QString log = Log();
    EXPECT_GT(log.indexOf("SIGSEGV"), log.indexOf("Starting up...")) << log.toStdString();
}

TEST_F(ReelsmithRun, TermAndIntSignalsCloseInOrderWithZero)
{
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        QProcess process;
        Start(process, Environment());
        // The instance socket exists once start-up is past the single-instance step, and the
        // signal watcher is installed before that.
        const QString socket = Velmora::App::SingleInstance::ServerName(InstanceId);
        for (int i = 0; i < 1200 && !QFile::exists(socket) && process.state() != QProcess::NotRunning; ++i)
            process.waitForFinished(100);
        ASSERT_TRUE(QFile::exists(socket)) << process.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid_t(process.processId()), signalNumber), 0);
        ASSERT_TRUE(process.waitForFinished(kProgramEndMs));

        const QString errors = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains("received by PID")) << "no crash report for a polite signal";
        const QString log = Log();
        const int starting = log.lastIndexOf("Starting up...");
        EXPECT_GE(starting, 0) << log.toStdString();
        EXPECT_GT(log.lastIndexOf("Received signal " + QString::number(signalNumber)), starting);
        EXPECT_GT(log.lastIndexOf("Terminating..."), starting);
    }
}

} // namespace
