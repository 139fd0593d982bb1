/*
 * Pins down the contract of EventHandlerList with the synchronous policy: the order of calls,
 * changes made during a pass, nested passes, and what unregistering promises to other threads.
 * Recorders write their name and the value to a log, and Notify starts one pass, so each expected
 * log spells out who was called and in which order. The threaded tests use Gates to hold a call
 * open at a known point instead of relying on sleeps. The contention test replaces the log with
 * atomic counters.
 */
#include "Velmora/Core/Interfaces/EventHandlerList.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Velmora::Core::EventHandlerList;
using Velmora::Core::SyncExecutePolicy;

class IObserver
{
public:
    virtual ~IObserver() = default;
    virtual void OnEvent(int value) = 0;
};

using List = EventHandlerList<IObserver, SyncExecutePolicy>;

// Records its calls; an optional action runs inside the call.
class Recorder : public IObserver
{
public:
    Recorder(std::string name, std::vector<std::string>* log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    void OnEvent(int value) override
    {
        // Logged before the action runs, so whatever the action sets off appears after this entry.
        // An action that throws still leaves its entry.
        m_log->push_back(m_name + std::to_string(value));
        if (action)
            action();
    }
    std::function<void()> action;

private:
    std::string m_name;
    // Not owned and not locked: a test that notifies from another thread joins it before reading
    // the log.
    std::vector<std::string>* m_log;
};

// The bind fixes the value and leaves the observer open as _1, so the list can apply the same call
// to each observer in turn.
void Notify(List& list, int value)
{
    list.PerformForEachEventHandler(std::bind(&IObserver::OnEvent, std::placeholders::_1, value));
}

// A one-shot signal between threads.
class Gate
{
public:
    void Open()
    {
        // Setting the flag under the mutex keeps a waiter from missing the signal between testing
        // the flag and falling asleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    // Returns false if the gate is still closed when the time is up. The flag is never reset, so a
    // Wait that comes after Open returns at once, and a spurious wake-up does not count as
    // opening.
    bool Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(Velmora::Test::kGenerousMs))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

TEST(EventHandlerList, RegistrationRulesAndOrder)
{
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log), c("c", &log), stranger("x", &log);
    List list;
    Notify(list, 0); // empty: nothing happens
    list.RegisterEventHandler(&a);
    list.RegisterEventHandler(&b);
    list.RegisterEventHandler(&a); // twice: one entry, place unchanged
    list.RegisterEventHandler(nullptr);
    list.RegisterEventHandler(&c);
    list.UnregisterEventHandler(nullptr);
    list.UnregisterEventHandler(&stranger);
    Notify(list, 1);
    // Seven calls leave three entries: the second &a, both nulls and the stranger change nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "c1"}));

    log.clear();
    list.UnregisterEventHandler(&b);
    Notify(list, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"a2", "c2"}));
    EXPECT_EQ(list.Size(), 2u);
}

TEST(EventHandlerList, ChangesFromInsideACall)
{
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log), c("c", &log), late("n", &log);
    List list;
    list.RegisterEventHandler(&a);
    list.RegisterEventHandler(&b);
    list.RegisterEventHandler(&c);

    // a registers a newcomer (next pass only) and unregisters c (skipped at once);
    // b unregisters itself. None of this may block.
    a.action = [&] {
        list.RegisterEventHandler(&late);
        list.UnregisterEventHandler(&c);
    };
    b.action = [&] { list.UnregisterEventHandler(&b); };
    Notify(list, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1"}));

    log.clear();
    // Without this, a would register late and unregister c again in the second pass. That pass
    // shows the lasting result of the first: b and c are gone and the newcomer has its turn after
    // a.
    a.action = nullptr;
    Notify(list, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"a2", "n2"}));
}

TEST(EventHandlerList, NestedNotificationOnTheSameThread)
{
    std::vector<std::string> log;
    Recorder a("a", &log), b("b", &log);
    List list;
    list.RegisterEventHandler(&a);
    list.RegisterEventHandler(&b);
    a.action = [&] {
        // Stops the recursion: the log holds one entry in the outer call of a ("a1") and two in
        // the nested one ("a1", "a2"). The nested pass runs to its end before the outer one goes
        // on to b, hence b2 before b1.
        if (log.size() == 1)
            Notify(list, 2);
    };
    Notify(list, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "b2", "b1"}));
}

TEST(EventHandlerList, UnregisterWaitsForTheCallRunningOnAnotherThread)
{
    std::vector<std::string> log;
    Recorder slow("s", &log);
    Gate entered, release;
    std::atomic<bool> callFinished{false};
    // Keeps the call open until the test releases it. The flag is set last, so reading it as true
    // means the action had done all its work.
    slow.action = [&] {
        entered.Open();
        release.Wait();
        callFinished = true;
    };
    List list;
    list.RegisterEventHandler(&slow);

    std::thread notifier([&] { Notify(list, 1); });
    // From here on the call is known to be running, so the steps below really meet a pass in
    // progress.
    ASSERT_TRUE(entered.Wait());

    // Registering another observer does not wait for the running pass.
    std::vector<std::string> otherLog;
    Recorder other("o", &otherLog);
    // Run on a thread of its own so that the test can put a limit on the wait and report a
    // registration that blocks.
    auto registering = std::async(std::launch::async, [&] { list.RegisterEventHandler(&other); });
    EXPECT_EQ(registering.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready);

    auto unregistering = std::async(std::launch::async, [&] {
        list.UnregisterEventHandler(&slow);
        return callFinished.load();
    });
    // Here the timeout is the expected result. A slow machine can only delay the return further,
    // so the short limit cannot cause a false failure.
    EXPECT_EQ(unregistering.wait_for(200ms), std::future_status::timeout)
        << "UnregisterEventHandler returned while the observer was still being called";
    release.Open();
    ASSERT_EQ(unregistering.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready);
    EXPECT_TRUE(unregistering.get()) << "the call had not finished when unregistering returned";
    notifier.join();

    // The first pass did not reach the observer registered while it ran, so otherLog starts with
    // o2; slow gets nothing after its removal.
    Notify(list, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"s1"}));
    EXPECT_EQ(otherLog, (std::vector<std::string>{"o2"}));
}

TEST(EventHandlerList, ObserverUnregisteredFromAnotherThreadBeforeItsTurnIsSkipped)
{
    std::vector<std::string> log;
    Recorder first("f", &log), second("s", &log);
    Gate entered, release;
    first.action = [&] {
        entered.Open();
        release.Wait();
    };
    List list;
    list.RegisterEventHandler(&first);
    list.RegisterEventHandler(&second);

    // The pass stops inside the first observer while the second still waits for its turn. If the
    // list went on with the observers it held at the start, the log would also contain s1.
    std::thread notifier([&] { Notify(list, 1); });
    ASSERT_TRUE(entered.Wait());
    list.UnregisterEventHandler(&second); // not being called: returns at once
    release.Open();
    notifier.join();
    EXPECT_EQ(log, (std::vector<std::string>{"f1"}));
}

// Observers that unregister and die while other threads keep notifying: none is called after
// its unregistration returned, and calls never overlap.
TEST(EventHandlerList, NoCallAfterUnregisterUnderContention)
{
    struct Guarded : IObserver
    {
        std::atomic<bool> gone{false};
        std::atomic<int>* lateCalls = nullptr;
        std::atomic<int>* inside = nullptr;
        std::atomic<int>* overlaps = nullptr;
        void OnEvent(int) override
        {
            // fetch_add returns the count before the addition, so anything but 0 means another
            // call is still inside. All rounds share the counter, which therefore also catches
            // overlaps between two different observers.
            if (inside->fetch_add(1) != 0)
                ++*overlaps;
            if (gone)
                ++*lateCalls;
            // Stretches the call, giving other threads a better chance to collide with it.
            std::this_thread::yield();
            --*inside;
        }
    };

    std::atomic<int> lateCalls{0}, inside{0}, overlaps{0};
    std::atomic<bool> stop{false};
    List list;
    std::vector<std::thread> notifiers;
    for (int t = 0; t < 3; ++t)
        notifiers.emplace_back([&] {
            while (!stop)
                Notify(list, 0);
        });

    for (int round = 0; round < 2000; ++round) {
        auto observer = std::make_unique<Guarded>();
        observer->lateCalls = &lateCalls;
        observer->inside = &inside;
        observer->overlaps = &overlaps;
        list.RegisterEventHandler(observer.get());
        // Rounds 0, 3, 6 and so on give the notifiers a chance to reach the observer first; the
        // others unregister it right after registering.
        if (round % 3 == 0)
            std::this_thread::yield();
        list.UnregisterEventHandler(observer.get());
        // Set only once unregistering has returned, so a call that sees it true came too late. The
        // observer is destroyed at the end of the round, which makes such a call a use of freed
        // memory as well.
        observer->gone = true;
    }
    stop = true;
    for (auto& t : notifiers)
        t.join();
    EXPECT_EQ(lateCalls, 0);
    EXPECT_EQ(overlaps, 0);
}

TEST(EventHandlerList, ThrowingObserverLeavesTheListUsable)
{
    std::vector<std::string> log;
    Recorder thrower("t", &log);
    thrower.action = [] { throw std::runtime_error("observer failed"); };
    List list;
    list.RegisterEventHandler(&thrower);
    // The exception is caught within the thread, since one that leaves a thread's function ends
    // the process. Throwing on another thread matters: if the list still took that call for
    // running, the unregistration below would wait for it forever.
    std::thread notifier([&] { EXPECT_THROW(Notify(list, 1), std::runtime_error); });
    notifier.join();
    auto unregistering = std::async(std::launch::async, [&] { list.UnregisterEventHandler(&thrower); });
    EXPECT_EQ(unregistering.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready);
    EXPECT_EQ(list.Size(), 0u);
}

} // namespace
