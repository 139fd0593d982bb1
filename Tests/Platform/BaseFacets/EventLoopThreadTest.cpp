// The event loop on a WorkThread: calls and timers of objects made on it run there, in order,
// a throwing call is contained, and what its objects handed to deleteLater goes before Stop ends.

#include "BaseFacets/EventLoopThread.h"
#include "BaseFacets/ThreadName.h"
#include "TestSupport.h"

#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Velmora::Core::EventLoopThread;

TEST(EventLoopThread, RunsCallsAndTimersOnItsNamedThreadInOrder)
{
    EventLoopThread loop("test-loop");
    std::string name;
    std::thread::id id;
    loop.Call([&] {
        name = Velmora::Core::CurrentThreadName();
        id = std::this_thread::get_id();
    });
    EXPECT_EQ(name, "test-loop");
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_FALSE(loop.IsCurrent());

    std::mutex mutex;
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        loop.Post([&, i] {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
        });
    loop.Post([] { throw std::runtime_error("logged, not let out"); });
    QTimer* timer = nullptr;
    std::atomic<bool> fired{false};
    std::atomic<bool> firedOnLoop{false};
    std::atomic<bool> destroyed{false};
    // A call from the loop's own thread runs at once; a timer made there fires there.
    loop.Call([&] {
        bool nestedRan = false;
        loop.Call([&] { nestedRan = true; });
        EXPECT_TRUE(nestedRan);
        EXPECT_TRUE(loop.IsCurrent());
        timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [&] {
            firedOnLoop = std::this_thread::get_id() == id;
            fired = true;
        });
        QObject::connect(timer, &QObject::destroyed, [&] { destroyed = true; });
        timer->start(1);
    });
    EXPECT_TRUE(Velmora::Test::WaitFor([&] { return fired.load(); }));
    EXPECT_TRUE(firedOnLoop);
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    }

    loop.Call([&] { timer->deleteLater(); });
    loop.Stop();
    EXPECT_TRUE(destroyed) << "deleteLater ran before the thread ended";
    loop.Post([] { FAIL() << "a call posted after Stop runs nowhere"; });
    loop.Stop();
}

} // namespace
