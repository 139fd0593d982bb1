#pragma once
// Background work: a pool of named threads fed from one queue, and a single thread of its own
// (WorkThread) for work that runs as long as its owner wants (a conversion, a loop that waits
// for its own events). Every thread the program starts is made here, so each has a name (as
// debuggers, `top -H` and crash logs show it), background work runs at a lower priority than
// the threads a user waits on, and no exception ever leaves a thread.
//
// Tasks start in order of priority (higher first), equal priorities in the order posted. A
// queue with a capacity makes Post wait for room (never on one of the pool's own threads,
// which would wait for itself); TryPost never waits.
//
// Posting takes no lock and never waits on one of the pool's threads: the task is pushed on a
// list of its own (one allocation, the task itself) and a semaphore wakes a thread, so the GUI
// thread can hand work to a lowered thread that lost its core anywhere inside the pool. The
// threads take what was posted into their own ordered queue, behind a lock only they (and Stop)
// take. Only Post on a full bounded queue waits (for room): the GUI thread uses an unbounded
// pool or TryPost.
//
// Threads: every method may be called from any thread, except Join and the destructor, which
// must not be called from one of the pool's own threads (they would wait for themselves). Stop,
// Join and WaitIdle may wait for the pool's threads; the counts only read atomic values. A
// task that throws is reported (to `onError`, else the log) and the thread goes on with the
// next task.

#include <semaphore.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace Velmora::Core {

// Background threads are lowered (LowerCurrentThreadPriority): on a busy machine the GUI thread
// and the threads a user waits on come first.
enum class ThreadPriority {
    Normal,
    Background,
};

class WorkPool
{
public:
    using Task = std::function<void()>;

    struct Options
    {
        // The threads' name (the system keeps 15 bytes of it).
        std::string name = "rs-work";
        // Threads at most; they start as work arrives and finds none idle, and end at Join. A
        // thread is started by the Post that needs it and inherits that thread's scheduling: a
        // Normal pool fed from a background thread runs lowered too.
        unsigned int threads = 1;
        // Tasks waiting to start at most; 0: no bound.
        size_t capacity = 0;
        // Background for probing, previews, measuring, scanning.
        ThreadPriority priority = ThreadPriority::Normal;
        // Told what a task threw (on the task's thread); by default it is logged.
        std::function<void(const std::string& what)> onError;
        // For tests: called on a pool thread each time it holds one of the pool's own locks
        // (named "queue" or "waiters"), before it lets go of it.
        std::function<void(const char* lock)> whileLocked;
    };

    // The options of `threads` background threads named `name`.
    static Options Background(std::string name, unsigned int threads = 1);

    explicit WorkPool(Options options);
    // Join.
    ~WorkPool();

    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Queues `task`; waits while the queue is full (not on one of the pool's own threads). False
    // when the pool is stopped (before or while waiting): the task is dropped unrun.
    bool Post(Task task, int priority = 0);
    // As Post, but false at once when the queue is full.
    bool TryPost(Task task, int priority = 0);

    // Takes no more tasks and drops the queued ones (destroyed unrun, outside the pool's lock);
    // tasks already running go on. Returns at once (once the posts under way are in, to drop them
    // too), with the number of tasks dropped.
    size_t Stop();
    // Stop, then waits for the running tasks to end and joins the threads.
    void Join();
    // Waits until no task is queued or running; the pool stays open. Not from one of the pool's
    // own threads.
    void WaitIdle() const;

    // Whether the calling thread is one of the pool's.
    bool IsPoolThread() const;
    size_t QueuedCount() const;
    size_t RunningCount() const;
    // Threads started so far (not yet joined).
    size_t ThreadCount() const;

private:
    friend class WorkThread;
    struct Job;
    // Orders the queue: the job that starts next is the greatest.
    struct StartsLater
    {
        bool operator()(const Job* a, const Job* b) const;
    };

    // Runs `task`, telling `onError` (else the log) what it throws.
    static void RunGuarded(Task& task, const std::string& name,
                           const std::function<void(const std::string&)>& onError);
    bool Add(Task& task, int priority, bool wait);
    // Counts a task in: a place in a bounded queue, waiting for one when `wait`. False when the
    // queue is full (not waiting) or the pool stops.
    bool Reserve(bool bounded, bool wait);
    // Counts a task out that will not run.
    void Unreserve();
    // Starts a thread when the queued tasks outnumber the idle threads, up to the bound. False
    // when none could be started and the pool has none.
    bool StartThreadIfNeeded();
    // The next task to start, from what was posted (null when nothing is).
    Job* Take();
    // `count` tasks ran or were dropped.
    void Finished(size_t count);
    // Wakes those waiting for room or for the pool to be idle, if any.
    void WakeWaiters() const;
    void Loop();

    const Options m_options;

    // What posters touch: a list they push on, and counts.
    std::atomic<Job*> m_posted{nullptr}; // latest first
    std::atomic<uint64_t> m_postCount{0};
    sem_t m_wake; // a token per task posted, and one per thread once the pool stops
    std::atomic<bool> m_stopping{false};
    std::atomic<size_t> m_adding{0}; // posts past their look at m_stopping, not yet done
    std::atomic<size_t> m_queued{0};
    std::atomic<size_t> m_running{0};
    std::atomic<size_t> m_unfinished{0}; // queued or running
    std::atomic<size_t> m_idleThreads{0};

    // The threads: a place for each, taken by the post that starts it; all joined by Join.
    std::vector<std::thread> m_threads;
    std::atomic<size_t> m_placesTaken{0};
    std::atomic<size_t> m_started{0};
    std::mutex m_joinMutex; // one Join at a time

    // The threads' side: what was posted, ordered; only the threads and Stop take the lock.
    std::mutex m_queueMutex;
    std::priority_queue<Job*, std::vector<Job*>, StartsLater> m_queue;

    // Waiting for room or for the pool to be idle; a thread takes the lock only to wake them.
    mutable std::mutex m_waitMutex;
    mutable std::condition_variable m_changed;
    mutable std::atomic<size_t> m_waiters{0};
};

// One thread of its own that runs `work` once, named, lowered when it is background work, and
// with the pool's guard: an exception `work` throws is logged, never let out of the thread.
// An empty WorkThread (default made, moved from, joined or detached) runs nothing.
class WorkThread
{
public:
    WorkThread() = default;
    WorkThread(std::string name, WorkPool::Task work, ThreadPriority priority = ThreadPriority::Normal);
    WorkThread(WorkThread&&) noexcept = default;
    // Joins the thread it had first.
    WorkThread& operator=(WorkThread&& other);
    // Join; from the thread itself (its owner was released by the work), Detach.
    ~WorkThread();

    // Waits for `work` to end. Throws std::logic_error when called from the thread itself.
    void Join();
    // Lets the thread end by itself; what `work` uses must outlive it.
    void Detach();
    // Whether it runs, or ran and is not joined yet.
    bool Joinable() const { return m_thread.joinable(); }
    // The thread's id (a default id when empty).
    std::thread::id Id() const { return m_thread.get_id(); }
    // Whether the calling thread is this one.
    bool IsCurrent() const { return m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id(); }

private:
    std::thread m_thread;
};

} // namespace Velmora::Core
