#include "LoomToolbox/FunctorExecutionForwarder.h"
#include "LoomToolbox/EventLoopTurn.h"

#include "Support/DrivenTurnClock.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using Velmora::Util::FunctorExecutionForwarder;

TEST(FunctorExecutionForwarder, CallsFromManyThreadsRunOnceEachOnTheGuiThreadInOrderPerSender)
{
    FunctorExecutionForwarder forwarder;
    constexpr int Threads = 8;
    constexpr int CallsPerThread = 200;
    std::mutex mutex;
    std::map<int, std::vector<int>> order;
    std::atomic<int> ran{0};
    std::atomic<int> offThread{0};
    QThread* const gui = QThread::currentThread();

    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < CallsPerThread; ++i) {
                forwarder.Forward([&, t, i] {
                    if (QThread::currentThread() != gui)
                        ++offThread;
                    std::lock_guard<std::mutex> lock(mutex);
                    order[t].push_back(i);
                    ++ran;
                });
            }
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    // Forward never waits for the GUI thread: nothing has run before the loop turns.
    EXPECT_EQ(ran.load(), 0);
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return ran.load() == Threads * CallsPerThread; }));

    EXPECT_EQ(offThread.load(), 0);
    for (int t = 0; t < Threads; ++t) {
        std::vector<int> expected(CallsPerThread);
        for (int i = 0; i < CallsPerThread; ++i)
            expected[i] = i;
        EXPECT_EQ(order[t], expected) << "thread " << t;
    }
}

TEST(FunctorExecutionForwarder, PendingCallsAreDroppedWithTheForwarder)
{
    auto forwarder = std::make_unique<FunctorExecutionForwarder>();
    int ran = 0;
    auto alive = std::make_shared<int>(1);
    forwarder->Forward([&ran, alive] { ++ran; });
    forwarder->Forward([&ran] { ++ran; });
    forwarder.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 0);
    // The dropped function and what it captured are released.
    EXPECT_EQ(alive.use_count(), 1);
}

TEST(FunctorExecutionForwarder, AThrowingCallDoesNotStopTheNextOnes)
{
    FunctorExecutionForwarder forwarder;
    std::vector<int> ran;
    forwarder.Forward([] { throw std::runtime_error("broken"); });
    forwarder.Forward([&] { ran.push_back(2); });
    forwarder.Forward(std::function<void()>()); // empty: ignored
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return ran.size() == size_t(1); }));
    EXPECT_EQ(ran.front(), 2);
}

TEST(FunctorExecutionForwarder, ABurstIsSpreadOverTurnsOfTheLoopInOrder)
{
    FunctorExecutionForwarder first;
    FunctorExecutionForwarder second;
    Velmora::Test::DrivenTurnClock clock;
    std::vector<int> ran;
    // Each call takes a whole turn's time: one call runs per turn.
    for (int i = 0; i < 6; ++i)
        (i % 2 ? second : first).Forward([&ran, i] {
            Velmora::Test::DrivenTurnClock::Spend(Velmora::EventLoopTurn::kDeferrableBudgetNs);
            ran.push_back(i);
        });
    QObject other;
    bool otherRan = false;
    QMetaObject::invokeMethod(
        &other, [&] { otherRan = true; }, Qt::QueuedConnection);

    // Turns of the event loop: the time a turn has spent counts from its start.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<int>({0}));
    // What was posted after the burst did not wait for all of it.
    EXPECT_TRUE(otherRan);
    int turns = 1;
    while (ran.size() < 6 && turns < 100) {
        QCoreApplication::processEvents();
        ++turns;
    }
    EXPECT_EQ(ran, std::vector<int>({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(turns, 6);
}

TEST(FunctorExecutionForwarder, CallsWaitForTheTurnAfterOneBusyWithOtherWork)
{
    FunctorExecutionForwarder forwarder;
    Velmora::Test::DrivenTurnClock clock; // turns are followed from here on
    // Other work of the same turn, delivered before the calls, spends what the turn leaves to
    // work that can wait.
    QObject other;
    QMetaObject::invokeMethod(
        &other,
        [] { Velmora::Test::DrivenTurnClock::Spend(Velmora::EventLoopTurn::kDeferrableBudgetNs + 1000000); },
        Qt::QueuedConnection);
    int ran = 0;
    for (int i = 0; i < 3; ++i)
        forwarder.Forward([&ran] { ++ran; });

    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 3);
}

TEST(FunctorExecutionForwarder, ACallMayDestroyItsOwnForwarder)
{
    auto forwarder = std::make_unique<FunctorExecutionForwarder>();
    int ran = 0;
    forwarder->Forward([&] {
        ++ran;
        forwarder.reset();
    });
    forwarder->Forward([&] { ran += 100; });
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(ran, 1);
    // A forwarder made afterwards delivers as before.
    FunctorExecutionForwarder next;
    next.Forward([&] { ran += 10; });
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return ran == 11; }));
}
