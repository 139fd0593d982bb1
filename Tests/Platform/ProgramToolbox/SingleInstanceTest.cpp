#include "ProgramToolbox/SingleInstance.h"

#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <memory>

using Velmora::App::OtherInstancesHandler;
using Velmora::App::ProcessQuit;
using Velmora::App::SingleInstance;

namespace {

// The running instance, served by its own thread: OtherInstancesHandler waits for the answer
// on the calling thread.
class RunningInstance
{
public:
    explicit RunningInstance(const QString& id)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_context, [this, id] {
            m_instance = std::make_unique<SingleInstance>(id);
            m_instance->SetRequestHandler([this](int flags) {
                m_lastFlags = flags;
                ++m_requests;
                return m_accept.load();
            });
        }, Qt::BlockingQueuedConnection);
    }

    ~RunningInstance()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_instance.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool Holds() const { return !m_instance->isOtherInstance; }
    void SetAccept(bool accept) { m_accept = accept; }
    int Requests() const { return m_requests; }
    int LastFlags() const { return m_lastFlags; }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<SingleInstance> m_instance;
    std::atomic<bool> m_accept{true};
    std::atomic<int> m_requests{0};
    std::atomic<int> m_lastFlags{0};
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
    handler.processInstances(ProcessQuit);
    EXPECT_TRUE(handler.answered);
    EXPECT_FALSE(handler.cancelled);
    EXPECT_EQ(running->LastFlags(), ProcessQuit);

    running->SetAccept(false);
    handler.processInstances(ProcessQuit);
    EXPECT_TRUE(handler.answered);
    EXPECT_TRUE(handler.cancelled);
    EXPECT_EQ(running->Requests(), 2);

    // Once the running instance is gone the later one takes the id over and answers requests.
    running.reset();
    EXPECT_TRUE(later.waitForOtherInstance(2000));
    EXPECT_FALSE(later.isOtherInstance);
}

TEST(SingleInstance, NoAnswerWithoutARunningInstance)
{
    const QString id = NewId();
    OtherInstancesHandler handler(id);
    handler.processInstances(ProcessQuit);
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
        ASSERT_TRUE(flood.waitForConnected(5000));
        flood.write(QByteArray(4096, 'x'));
        flood.flush();
        // The running instance drops the connection without answering.
        EXPECT_TRUE(flood.state() == QLocalSocket::UnconnectedState
                    || flood.waitForDisconnected(5000));
        EXPECT_EQ(flood.bytesAvailable(), 0);
    }
    EXPECT_EQ(running.Requests(), 0);

    OtherInstancesHandler handler(id);
    handler.processInstances(ProcessQuit);
    EXPECT_TRUE(handler.answered);
    EXPECT_EQ(running.Requests(), 1);
}
