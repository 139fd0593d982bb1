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
// Threads: every method may be called from any thread, except Join and the destructor, which
// must not be called from one of the pool's own threads (they would wait for themselves). A
// task that throws is reported (to `onError`, else the log) and the thread goes on with the
// next task.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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
    // tasks already running go on. Returns at once, with the number of tasks dropped.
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
    // Runs `task`, telling `onError` (else the log) what it throws.
    static void RunGuarded(Task& task, const std::string& name,
                           const std::function<void(const std::string&)>& onError);
    bool Add(Task& task, int priority, bool wait);
    void Loop();

    const Options m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;         // a task was queued, or the pool stops
    std::condition_variable m_room;         // a task left the queue, or the pool stops
    mutable std::condition_variable m_idle; // nothing queued or running any more
    // Keyed by (-priority, order posted): the first entry starts next.
    std::map<std::pair<int, uint64_t>, Task> m_queue;
    uint64_t m_posted = 0;
    size_t m_idleThreads = 0;
    size_t m_running = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
    std::mutex m_joinMutex; // one Join at a time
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
