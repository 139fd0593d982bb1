#include "ProgramToolbox/SingleInstance.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QThread>
#include <QUuid>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>

using Velmora::App::OtherInstancesHandler;
using Velmora::App::ProcessActivate;
using Velmora::App::ProcessQuit;
using Velmora::App::SingleInstance;
using Velmora::Test::kGenerousMs;

namespace {

// The running instance, served by its own thread: OtherInstancesHandler waits for the answer
// on the calling thread. By default it records the request and answers with `accept`; a test
// may give its own handler, run on that thread.
class RunningInstance
{
public:
    explicit RunningInstance(const QString& id, SingleInstance::RequestHandler handler = {})
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, id, handler] {
                m_instance = std::make_unique<SingleInstance>(id);
                m_instance->SetRequestHandler([this, handler](int flags, const QStringList& files) {
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_lastFlags = flags;
                        m_lastFiles = files;
                        ++m_requests;
                    }
                    return handler ? handler(flags, files) : m_accept.load();
                });
            },
            Qt::BlockingQueuedConnection);
    }

    ~RunningInstance()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_instance.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool Holds() const { return !m_instance->isOtherInstance; }
    // Keeps the instance's thread busy (no events served) until Release().
    void Block()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_gate.acquire(); });
    }
    void Release() { m_gate.release(); }
    void SetAccept(bool accept) { m_accept = accept; }
    int Requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    int LastFlags() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastFlags;
    }
    QStringList LastFiles() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastFiles;
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<SingleInstance> m_instance;
    std::atomic<bool> m_accept{true};
    QSemaphore m_gate;
    mutable std::mutex m_mutex;
    int m_requests = 0;
    int m_lastFlags = 0;
    QStringList m_lastFiles;
};

QString NewId()
{
    return "com.velmora.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

TEST(SingleInstance, ALaterInstanceHandsTheQuitRequestOverAndSeesTheAnswer)
{
    const QString id = NewId();
    auto running = std::make_unique<RunningInstance>(id);
    ASSERT_TRUE(running->Holds());

    SingleInstance later(id);
    EXPECT_TRUE(later.isOtherInstance);
    EXPECT_FALSE(later.waitForOtherInstance(0));

    OtherInstancesHandler handler(id);
    handler.processInstances(ProcessQuit, {}, kGenerousMs);
    EXPECT_TRUE(handler.answered);
    EXPECT_FALSE(handler.cancelled);
    EXPECT_EQ(running->LastFlags(), ProcessQuit);

    running->SetAccept(false);
    handler.processInstances(ProcessQuit, {}, kGenerousMs);
    EXPECT_TRUE(handler.answered);
    EXPECT_TRUE(handler.cancelled);
    EXPECT_EQ(running->Requests(), 2);

    // Once the running instance is gone the later one takes the id over and answers requests.
    running.reset();
    EXPECT_TRUE(later.waitForOtherInstance(kGenerousMs));
    EXPECT_FALSE(later.isOtherInstance);
}

TEST(SingleInstance, NoAnswerWithoutARunningInstance)
{
    const QString id = NewId();
    OtherInstancesHandler handler(id);
    handler.processInstances(ProcessQuit, {}, kGenerousMs);
    EXPECT_FALSE(handler.answered);
    EXPECT_FALSE(handler.cancelled);

    SingleInstance first(id);
    EXPECT_FALSE(first.isOtherInstance);
    EXPECT_TRUE(first.waitForOtherInstance(0));
}

TEST(SingleInstance, AnOverlongRequestIsCutOffAndLaterRequestsStillWork)
{
    const QString id = NewId();
    RunningInstance running(id);
    {
        QLocalSocket flood;
        flood.connectToServer(SingleInstance::ServerName(id));
        ASSERT_TRUE(flood.waitForConnected(kGenerousMs));
        flood.write(QByteArray(64 * 1024, 'x'));
        flood.flush();
        // The running instance drops the connection without answering.
        EXPECT_TRUE(flood.state() == QLocalSocket::UnconnectedState
                    || flood.waitForDisconnected(kGenerousMs));
        EXPECT_EQ(flood.bytesAvailable(), 0);
    }
    EXPECT_EQ(running.Requests(), 0);

    OtherInstancesHandler handler(id);
    handler.processInstances(ProcessQuit, {}, kGenerousMs);
    EXPECT_TRUE(handler.answered);
    EXPECT_EQ(running.Requests(), 1);
}

TEST(SingleInstance, FilesReachTheRunningInstanceAsAbsolutePaths)
{
    const QString id = NewId();
    RunningInstance running(id);
    running.SetAccept(false);
    OtherInstancesHandler handler(id);
    const QString odd = QString::fromUtf8("/media/b c\nd\t\xc3\xa9.mkv");
    handler.processInstances(ProcessActivate, {"clip.mp4", odd}, kGenerousMs);
    EXPECT_TRUE(handler.answered);
    EXPECT_TRUE(handler.cancelled);
    EXPECT_EQ(running.LastFlags(), ProcessActivate);
    EXPECT_EQ(running.LastFiles(), (QStringList{QDir::current().absoluteFilePath("clip.mp4"), odd}));

    // A request that is not one the program sends is dropped unanswered.
    for (const QByteArray& request : {QByteArray("process 2\nfile Li4vZXRjL3Bhc3N3ZA==\nend\n"),
                                      QByteArray("process 2\nrun /bin/sh\nend\n")}) {
        QLocalSocket raw;
        raw.connectToServer(SingleInstance::ServerName(id));
        ASSERT_TRUE(raw.waitForConnected(kGenerousMs));
        raw.write(request);
        raw.flush();
        EXPECT_TRUE(raw.state() == QLocalSocket::UnconnectedState || raw.waitForDisconnected(kGenerousMs));
        EXPECT_EQ(raw.bytesAvailable(), 0);
    }
    EXPECT_EQ(running.Requests(), 1);
}

// Any number of files, and paths as long as the system allows, reach the running instance in
// their order; a path too long to hand over is named, not dropped unseen.
TEST(SingleInstance, EveryFileIsHandedOverOrNamed)
{
    const QString id = NewId();
    RunningInstance running(id);
    running.SetAccept(false);
    QStringList files;
    for (int i = 0; i < 5000; ++i)
        files << QString("/media/clips/clip-%1.mp4").arg(i);
    // 4,000 bytes of UTF-8, as deep as a path the system opens goes.
    const QString deep = "/media/" + QString(1000, QChar(0x00e9)) + "/" + QString(1988, 'x') + ".mp4";
    ASSERT_EQ(deep.toUtf8().size(), 4000);
    files.insert(2500, deep);
    const QString overlong = "/media/" + QString(40000, 'y') + ".mp4";
    files << overlong;

    OtherInstancesHandler handler(id);
    handler.processInstances(ProcessActivate, files, kGenerousMs);
    EXPECT_TRUE(handler.answered);
    EXPECT_TRUE(handler.cancelled);
    EXPECT_EQ(handler.notHandedOver, QStringList{overlong});
    QStringList expected = files;
    expected.removeLast();
    const QStringList arrived = running.LastFiles();
    ASSERT_EQ(arrived.size(), expected.size());
    EXPECT_EQ(arrived, expected);

    // The running instance answers and hangs up at once: the answer is read however quickly the
    // connection ends, also when the waiting start serves its events meanwhile (as the program does).
    const auto serveEvents = [] {
        QCoreApplication::processEvents();
        return false;
    };
    for (int round = 0; round < 100; ++round) {
        OtherInstancesHandler again(id);
        again.processInstances(ProcessActivate, {"/media/a.mp4"}, kGenerousMs, serveEvents);
        ASSERT_TRUE(again.answered) << "round " << round;
        ASSERT_TRUE(again.notHandedOver.isEmpty()) << "round " << round;
    }

    // Without an answer every file is named.
    running.Block();
    OtherInstancesHandler unanswered(id);
    unanswered.processInstances(ProcessActivate, {"/media/a.mp4", "/media/b.mp4"}, 200);
    running.Release();
    EXPECT_FALSE(unanswered.answered);
    EXPECT_EQ(unanswered.notHandedOver, (QStringList{"/media/a.mp4", "/media/b.mp4"}));
}

TEST(SingleInstance, ARequesterThatLeavesWhileTheAnswerIsAskedForDoesNotCrashTheRunningInstance)
{
    const QString id = NewId();
    std::atomic<bool> asked{false};
    std::atomic<bool> left{false};
    std::atomic<bool> answered{false};
    // The running side asks its user (a nested event loop) while the requester gives up; the
    // user answers once the requester has gone.
    RunningInstance running(id, [&](int, const QStringList&) {
        asked = true;
        QEventLoop question;
        QTimer poll;
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&poll, &QTimer::timeout, &question, [&] {
            if (left || waited.elapsed() > 60000)
                question.quit();
        });
        poll.start(10);
        question.exec();
        answered = true;
        return true;
    });
    {
        QLocalSocket requester;
        requester.connectToServer(SingleInstance::ServerName(id));
        ASSERT_TRUE(requester.waitForConnected(kGenerousMs));
        requester.write("process 1\nend\n");
        ASSERT_TRUE(requester.waitForBytesWritten(kGenerousMs));
        ASSERT_TRUE(Velmora::Test::WaitFor([&] { return asked.load(); }));
    }
    left = true;
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return answered.load(); }));

    // Still serving.
    OtherInstancesHandler handler(id);
    handler.processInstances(ProcessQuit, {}, kGenerousMs);
    EXPECT_TRUE(handler.answered);
    EXPECT_EQ(running.Requests(), 2);
}

TEST(SingleInstance, ARequestWhoseSenderHasLeftIsNotCarriedOut)
{
    const QString id = NewId();
    RunningInstance running(id);
    running.Block();
    {
        // Sent while the running instance was busy; the sender gives up before it is served.
        QLocalSocket impatient;
        impatient.connectToServer(SingleInstance::ServerName(id));
        ASSERT_TRUE(impatient.waitForConnected(kGenerousMs));
        impatient.write("process 1\nend\n");
        ASSERT_TRUE(impatient.waitForBytesWritten(kGenerousMs));
    }
    running.Release();
    OtherInstancesHandler handler(id);
    handler.processInstances(ProcessActivate, {"/media/a.mp4"}, kGenerousMs);
    EXPECT_TRUE(handler.answered);
    EXPECT_EQ(running.Requests(), 1);
    EXPECT_EQ(running.LastFlags(), ProcessActivate);
}

// A running instance still busy starting answers late: the request waits as long as it is told,
// and is carried out only when it still waits.
TEST(SingleInstance, TheAnswerIsAwaitedAsLongAsTheSenderIsTold)
{
    const QString id = NewId();
    RunningInstance running(id);
    // A short wait ends before the busy instance serves the request (released only once the
    // sender gave up); a long one outlasts the instance's 0.8 s of starting.
    for (const auto& [waitMs, answered] : {std::pair{100, false}, std::pair{kGenerousMs, true}}) {
        running.Block();
        QTimer release; // goes with this round: nothing fires after the test
        release.setSingleShot(true);
        QObject::connect(&release, &QTimer::timeout, [&running] { running.Release(); });
        if (answered)
            release.start(800);
        OtherInstancesHandler handler(id);
        QThread sender;
        QObject context;
        context.moveToThread(&sender);
        sender.start();
        QMetaObject::invokeMethod(
            &context,
            [&, waitMs = waitMs] { handler.processInstances(ProcessActivate, {"/media/a.mp4"}, waitMs); },
            Qt::QueuedConnection);
        // The release timer needs this thread's events while the sender waits on its own.
        QEventLoop loop;
        QObject::connect(&sender, &QThread::finished, &loop, &QEventLoop::quit);
        QMetaObject::invokeMethod(
            &context, [&sender] { sender.quit(); }, Qt::QueuedConnection);
        loop.exec();
        sender.wait();
        if (!answered)
            running.Release();
        EXPECT_EQ(handler.answered, answered) << waitMs;
    }
    EXPECT_EQ(running.Requests(), 1);
}

TEST(SingleInstance, ALockFileWithoutALivingOwnerDoesNotKeepTheProgramOut)
{
    struct Case
    {
        const char* name;
        QByteArray content;
    };
    for (const Case& c : {Case{"empty", ""}, Case{"garbage", "\x01\xff garbage\n"},
                          Case{"other host", "1\nReelsmith\nsome-other-host\n"}}) {
        SCOPED_TRACE(c.name);
        const QString id = NewId();
        QFile lock(SingleInstance::LockFileName(id));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(c.content);
        lock.close();
        SingleInstance first(id);
        EXPECT_FALSE(first.isOtherInstance);
        // Held now: a later instance waits.
        SingleInstance later(id);
        EXPECT_TRUE(later.isOtherInstance);
        EXPECT_FALSE(later.waitForOtherInstance(50));
    }
}

TEST(SingleInstance, LockAndSocketStayInAPrivateFolderWhenTheRuntimeFolderIsUnusable)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // A shared temporary folder, writable by everyone like /tmp, a runtime folder that is not a
    // folder, and a link where Qt would make its own runtime folder instead.
    const QString shared = scratch.path() + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(QFile::link(scratch.path(), shared + "/runtime-" + QString::fromLocal8Bit(account->pw_name)));
    QFile notAFolder(scratch.path() + "/runtime");
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(notAFolder.fileName()));
    qputenv("TMPDIR", QFile::encodeName(shared));
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTemp);
    });

    const QString id = NewId();
    const QFileInfo folder(QFileInfo(SingleInstance::LockFileName(id)).path());
    EXPECT_TRUE(folder.filePath().startsWith(shared + "/")) << "inside the shared folder, not in it";
    EXPECT_EQ(folder.ownerId(), ::geteuid());
    EXPECT_EQ(QFileInfo(SingleInstance::ServerName(id)).path(), folder.filePath());
    struct stat info
    {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.filePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    {
        SingleInstance first(id);
        EXPECT_FALSE(first.isOtherInstance);
        SingleInstance later(id);
        EXPECT_TRUE(later.isOtherInstance);
    }

    // Somebody else put a link where the private folder goes: nothing there is trusted, and
    // the program runs alone rather than never.
    ASSERT_TRUE(QDir(folder.filePath()).removeRecursively());
    ASSERT_TRUE(QFile::link(scratch.path(), folder.filePath()));
    EXPECT_TRUE(SingleInstance::LockFileName(id).isEmpty());
    SingleInstance alone(id);
    EXPECT_FALSE(alone.isOtherInstance);
    OtherInstancesHandler handler(id);
    handler.processInstances(ProcessActivate);
    EXPECT_FALSE(handler.answered);
}
