#include "LoomToolbox/FunctorExecutionForwarder.h"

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
    QTRY_COMPARE_WITH_TIMEOUT(ran.load(), Threads * CallsPerThread, 10000);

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
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), size_t(1), 5000);
    EXPECT_EQ(ran.front(), 2);
}
