#include "BaseFacets/WorkPool.h"
#include "BaseFacets/ThreadName.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Velmora::Core::WorkPool;
using Velmora::Core::WorkThread;
using namespace std::chrono_literals;

// Holds the tasks that wait on it until opened.
class Gate
{
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits until `n` tasks wait on the gate.
    bool Reached(int n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_waiting >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

WorkPool::Options Pool(unsigned int threads, size_t capacity = 0)
{
    WorkPool::Options options;
    options.name = "test-pool";
    options.threads = threads;
    options.capacity = capacity;
    return options;
}

// Whether `future` is still unresolved a moment later (for calls that must keep waiting).
template <class T>
bool StillWaiting(std::future<T>& future)
{
    return future.wait_for(50ms) == std::future_status::timeout;
}

TEST(WorkPool, HigherPriorityStartsFirstEqualOnesInOrder)
{
    Gate gate; // outlives the pool, whose threads wait on it
    WorkPool pool(Pool(1));
    pool.Post([&] { gate.Wait(); });
    ASSERT_TRUE(gate.Reached(1));
    std::mutex mutex;
    std::vector<std::string> order;
    const std::vector<std::pair<std::string, int>> tasks{
        {"a0", 0}, {"b5", 5}, {"c-1", -1}, {"d5", 5}, {"e2", 2}};
    for (const auto& [name, priority] : tasks)
        pool.Post(
            [&, name = name] {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(name);
            },
            priority);
    gate.Open();
    pool.WaitIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"b5", "d5", "e2", "a0", "c-1"}));
}

// Stop drops what waits (its captures released at once), lets the running task end, and takes
// nothing more; Join waits for the running task.
TEST(WorkPool, StopDropsQueuedWorkAndJoinWaitsForTheRunningTask)
{
    Gate gate; // outlives the pool, whose threads wait on it
    WorkPool pool(Pool(1));
    bool finished = false;
    pool.Post([&] {
        gate.Wait();
        finished = true;
    });
    ASSERT_TRUE(gate.Reached(1));
    auto held = std::make_shared<int>(0);
    bool droppedRan = false;
    for (int i = 0; i < 3; ++i)
        pool.Post([held, &droppedRan] { droppedRan = true; });
    EXPECT_EQ(held.use_count(), 4);

    EXPECT_EQ(pool.Stop(), 3u);
    EXPECT_EQ(held.use_count(), 1) << "the dropped tasks are destroyed by Stop";
    EXPECT_FALSE(pool.Post([] {}));
    EXPECT_FALSE(pool.TryPost([] {}));

    auto joined = std::async(std::launch::async, [&] { pool.Join(); });
    EXPECT_TRUE(StillWaiting(joined)) << "Join returned while a task was running";
    gate.Open();
    ASSERT_EQ(joined.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(droppedRan);
    EXPECT_EQ(pool.ThreadCount(), 0u);
}

TEST(WorkPool, ThreadsAreNamedStartAsNeededAndRunSideBySide)
{
    Gate gate; // outlives the pool, whose threads wait on it
    WorkPool pool(Pool(3));
    EXPECT_EQ(pool.ThreadCount(), 0u) << "no work, no thread";
    std::mutex mutex;
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i)
        pool.Post([&] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                names.push_back(Velmora::Core::CurrentThreadName());
            }
            gate.Wait();
        });
    // Three tasks wait on the gate at once: three threads run them side by side.
    ASSERT_TRUE(gate.Reached(3));
    EXPECT_EQ(pool.ThreadCount(), 3u);
    EXPECT_EQ(pool.RunningCount(), 3u);
    EXPECT_EQ(pool.QueuedCount(), 2u);
    gate.Open();
    pool.WaitIdle();
    EXPECT_EQ(names, std::vector<std::string>(5, "test-pool"));
    EXPECT_EQ(pool.ThreadCount(), 3u);
}

TEST(WorkPool, BoundedQueueRefusesOrWaitsForRoom)
{
    Gate gate; // outlives the pool, whose threads wait on it
    WorkPool pool(Pool(1, 2));
    pool.Post([&] { gate.Wait(); });
    ASSERT_TRUE(gate.Reached(1));
    int ran = 0; // only the pool's one thread counts
    EXPECT_TRUE(pool.TryPost([&] { ++ran; }));
    EXPECT_TRUE(pool.TryPost([&] { ++ran; }));
    EXPECT_FALSE(pool.TryPost([&] { ++ran; })) << "the queue holds two";

    auto posted = std::async(std::launch::async, [&] { return pool.Post([&] { ++ran; }); });
    EXPECT_TRUE(StillWaiting(posted)) << "Post did not wait for room";
    gate.Open();
    ASSERT_EQ(posted.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready);
    EXPECT_TRUE(posted.get());
    pool.WaitIdle();
    EXPECT_EQ(ran, 3);
}

TEST(WorkPool, StopReleasesAPostWaitingForRoom)
{
    Gate gate; // outlives the pool, whose threads wait on it
    WorkPool pool(Pool(1, 1));
    pool.Post([&] { gate.Wait(); });
    ASSERT_TRUE(gate.Reached(1));
    ASSERT_TRUE(pool.TryPost([] {}));
    auto posted = std::async(std::launch::async, [&] { return pool.Post([] {}); });
    EXPECT_TRUE(StillWaiting(posted));
    pool.Stop();
    ASSERT_EQ(posted.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready);
    EXPECT_FALSE(posted.get());
    gate.Open();
}

// A task that posts into its own full pool would wait for itself: it is let in over the bound.
TEST(WorkPool, ATaskPostingIntoItsOwnFullPoolDoesNotWait)
{
    WorkPool pool(Pool(1, 1));
    std::promise<bool> done;
    pool.Post([&] {
        const bool first = pool.Post([] {});
        const bool second = pool.Post([&] { done.set_value(true); });
        if (!first || !second)
            done.set_value(false);
    });
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready)
        << "the task waited for its own pool";
    EXPECT_TRUE(result.get());
}

// Holds a pool's thread inside the pool's lock of a given name, the first time it takes it
// after Arm, until let go (the pool's `whileLocked`).
class LockHolder
{
public:
    explicit LockHolder(std::string lock)
        : m_lock(std::move(lock))
    {
    }
    void Taken(const char* lock)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        if (m_wasHeld || m_lock != lock)
            return;
        m_wasHeld = true;
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return m_letGo; });
    }
    bool WaitHeld(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, limit, [this] { return m_wasHeld; });
    }
    void LetGo()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_letGo = true;
        m_changed.notify_all();
    }

private:
    const std::string m_lock;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_wasHeld = false;
    bool m_letGo = false;
};

// A pool's thread that lost its core while it holds one of the pool's own locks never holds up
// a poster: Post (unbounded, or bounded with room) and TryPost return while it is held.
TEST(WorkPool, PostingReturnsWhileAPoolThreadHoldsAnyOfItsLocks)
{
    struct Case
    {
        std::string lock;
        size_t capacity;
    };
    for (const Case& c : {Case{"queue", 0}, Case{"queue", 8}, Case{"waiters", 0}, Case{"waiters", 8}}) {
        SCOPED_TRACE(testing::Message() << "held in the " << c.lock << " lock, capacity " << c.capacity);
        LockHolder holder(c.lock);
        WorkPool::Options options = Pool(1, c.capacity);
        options.whileLocked = [&](const char* lock) { holder.Taken(lock); };
        WorkPool pool(options);

        // The thread takes the queue's lock for each task, and the waiters' lock when a task
        // ends (or starts, in a bounded pool) while someone waits for the pool.
        std::atomic<bool> held{false};
        std::thread waiter;
        if (c.lock == "waiters")
            waiter = std::thread([&] {
                while (!held.load())
                    pool.WaitIdle();
            });
        std::thread feeder([&] {
            const auto limit = std::chrono::steady_clock::now() + 30s;
            // One task at a time: a slow start of the thread must not fill a bounded queue,
            // which would leave the poster below no room.
            while (!holder.WaitHeld(1ms) && std::chrono::steady_clock::now() < limit) {
                if (pool.QueuedCount() == 0)
                    pool.TryPost([] {});
            }
        });
        const bool wasHeld = holder.WaitHeld(std::chrono::milliseconds(Velmora::Test::kGenerousMs));
        EXPECT_TRUE(wasHeld);

        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
        bool taken = false;
        std::thread poster([&] {
            const bool posted = pool.Post([] {});
            const bool tried = pool.TryPost([] {});
            std::lock_guard<std::mutex> lock(mutex);
            returned = true;
            taken = posted && tried;
            changed.notify_all();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            EXPECT_TRUE(wasHeld && changed.wait_for(lock, 30s, [&] { return returned; }))
                << "a post waited for the held thread";
            EXPECT_TRUE(!returned || taken);
        }
        held.store(true);
        holder.LetGo();
        poster.join();
        feeder.join();
        if (waiter.joinable())
            waiter.join();
        pool.WaitIdle();
    }
}

// Several threads post at once, into bounded queues too, and the pool is stopped meanwhile in
// some cases: every task a Post took runs once or is dropped by Stop, none is lost or run
// twice, and with one thread each poster's tasks run in the order it posted them.
TEST(WorkPool, TasksPostedFromSeveralThreadsRunOnceEach)
{
    struct Case
    {
        unsigned int threads;
        size_t capacity;
        bool stopMidway;
    };
    constexpr int kPosters = 4;
    constexpr int kTasks = 3000;
    for (const Case& c :
         {Case{1, 0, false}, Case{4, 0, false}, Case{2, 16, false}, Case{3, 0, true}, Case{2, 8, true}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, capacity " << c.capacity
                                        << (c.stopMidway ? ", stopped midway" : ""));
        std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[kPosters * kTasks]());
        std::vector<int> lastRun(kPosters, -1); // with one thread only
        bool inOrder = true;
        std::atomic<int> accepted{0};
        WorkPool pool(Pool(c.threads, c.capacity));
        std::vector<std::thread> posters;
        for (int p = 0; p < kPosters; ++p)
            posters.emplace_back([&, p] {
                for (int i = 0; i < kTasks; ++i) {
                    const bool taken = pool.Post([&, p, i] {
                        runs[p * kTasks + i].fetch_add(1);
                        if (c.threads == 1) {
                            inOrder = inOrder && lastRun[p] < i;
                            lastRun[p] = i;
                        }
                    });
                    if (taken)
                        accepted.fetch_add(1);
                }
            });
        size_t dropped = 0;
        if (c.stopMidway) {
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (accepted.load() < kPosters * kTasks / 2 && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
            dropped = pool.Stop();
        }
        for (std::thread& poster : posters)
            poster.join();
        if (!c.stopMidway)
            pool.WaitIdle();
        dropped += pool.Stop();
        pool.Join();

        int ran = 0;
        int twice = 0;
        for (int i = 0; i < kPosters * kTasks; ++i) {
            ran += runs[i].load();
            twice += runs[i].load() > 1;
        }
        EXPECT_EQ(twice, 0);
        EXPECT_EQ(size_t(ran) + dropped, size_t(accepted.load()));
        if (!c.stopMidway) {
            EXPECT_EQ(ran, kPosters * kTasks);
        }
        EXPECT_TRUE(inOrder);
    }
}

TEST(WorkPool, AThrowingTaskIsReportedAndTheThreadGoesOn)
{
    std::mutex mutex;
    std::vector<std::string> errors;
    WorkPool::Options options = Pool(1);
    options.onError = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        errors.push_back(what);
    };
    WorkPool pool(options);
    bool after = false;
    pool.Post([] { throw std::runtime_error("broken input"); });
    pool.Post([] { throw 42; });
    pool.Post([&] { after = true; });
    pool.WaitIdle();
    EXPECT_TRUE(after);
    EXPECT_EQ(pool.ThreadCount(), 1u);
    EXPECT_EQ(errors, (std::vector<std::string>{"broken input", "an exception of unknown type"}));

    // Without a handler the error is logged; a throwing handler does not end the thread either.
    WorkPool::Options throwing = Pool(1);
    throwing.onError = [](const std::string&) { throw std::runtime_error("handler"); };
    WorkPool second(throwing);
    bool later = false;
    second.Post([] { throw std::runtime_error("x"); });
    second.Post([&] { later = true; });
    second.WaitIdle();
    EXPECT_TRUE(later);
}

int ThreadNice()
{
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
}

TEST(WorkPool, BackgroundThreadsAreLowered)
{
    const int own = ThreadNice();
    if (own + Velmora::Core::kBackgroundNiceStep > 19)
        GTEST_SKIP() << "already at the lowest priority";
    for (const bool background : {false, true}) {
        WorkPool::Options options = Pool(1);
        options.priority =
            background ? Velmora::Core::ThreadPriority::Background : Velmora::Core::ThreadPriority::Normal;
        WorkPool pool(options);
        int nice = 0;
        pool.Post([&] { nice = ThreadNice(); });
        pool.WaitIdle();
        EXPECT_EQ(nice, background ? own + Velmora::Core::kBackgroundNiceStep : own) << background;
    }
}

// The calling thread's time slice, in ns (the kernel's struct sched_attr, read by sched_getattr).
unsigned long long ThreadSliceNs()
{
    struct
    {
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
    } attributes{};
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0)
        return 0;
    return attributes.runtime;
}

TEST(WorkPool, OnlyTheInteractiveThreadHasShortSlices)
{
    // On a thread of its own: the test's thread keeps its slices.
    std::thread([] {
        const int nice = ThreadNice();
        if (!Velmora::Core::MakeCurrentThreadInteractive()) {
            std::printf("no time slices per thread on this system\n");
            return;
        }
        EXPECT_EQ(ThreadSliceNs(), Velmora::Core::kInteractiveSliceNs);
        EXPECT_EQ(ThreadNice(), nice);
        unsigned long long workThread = 0;
        Velmora::Core::WorkThread("slices", [&] { workThread = ThreadSliceNs(); }).Join();
        WorkPool pool(Pool(1));
        unsigned long long poolThread = 0;
        pool.Post([&] { poolThread = ThreadSliceNs(); });
        pool.WaitIdle();
        EXPECT_GT(workThread, Velmora::Core::kInteractiveSliceNs);
        EXPECT_GT(poolThread, Velmora::Core::kInteractiveSliceNs);
    }).join();
}

TEST(WorkPool, JoinFromItsOwnThreadIsRefused)
{
    WorkPool pool(Pool(1));
    bool refused = false;
    pool.Post([&] {
        try {
            pool.Join();
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    pool.WaitIdle();
    EXPECT_TRUE(refused);
}

TEST(WorkThread, RunsOnceNamedAndJoins)
{
    std::string name;
    bool ran = false;
    WorkThread thread("test-thread", [&] {
        name = Velmora::Core::CurrentThreadName();
        ran = true;
        throw std::runtime_error("logged, not let out");
    });
    EXPECT_TRUE(thread.Joinable());
    EXPECT_FALSE(thread.IsCurrent());
    thread.Join();
    EXPECT_FALSE(thread.Joinable());
    EXPECT_TRUE(ran);
    EXPECT_EQ(name, "test-thread");

    // Assigning over a running thread joins it first.
    Gate gate;
    bool first = false;
    thread = WorkThread("test-thread", [&] {
        gate.Wait();
        first = true;
    });
    ASSERT_TRUE(gate.Reached(1));
    auto assigned = std::async(std::launch::async, [&] { thread = WorkThread("test-thread", [] {}); });
    EXPECT_TRUE(StillWaiting(assigned));
    gate.Open();
    ASSERT_EQ(assigned.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready);
    EXPECT_TRUE(first);
}

// The owner released by the work itself (the last reference dropped on the thread): the thread
// lets itself go instead of joining itself.
TEST(WorkThread, DestroyedOnItsOwnThreadLetsItselfGo)
{
    auto holder = std::make_shared<std::optional<WorkThread>>();
    std::promise<bool> done;
    Gate gate;
    holder->emplace("test-thread", [holder, &done, &gate]() mutable {
        gate.Wait();
        bool joinRefused = false;
        try {
            (*holder)->Join();
        } catch (const std::logic_error&) {
            joinRefused = true;
        }
        holder->reset();
        holder.reset();
        done.set_value(joinRefused);
    });
    gate.Open();
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready);
    EXPECT_TRUE(result.get());
}

} // namespace
