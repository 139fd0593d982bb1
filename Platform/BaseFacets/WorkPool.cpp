/*
 * Runs posted tasks on a bounded set of threads started on demand. A post reserves its counts,
 * pushes a Job on the lock-free m_posted list and signals the semaphore; a woken Loop moves that
 * list into the ordered m_queue, runs the top job through RunGuarded and counts it out. Stop has
 * to set m_stopping and let posts under way finish before it drains both lists, and Join has to
 * end the threads before the semaphore is destroyed. WorkThread shares RunGuarded but has no
 * queue.
 */
#include "BaseFacets/WorkPool.h"

#include "BaseFacets/ThreadName.h"

#include <glog/logging.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <system_error>

namespace Velmora::Core {

namespace {

// The pool whose thread this is (null on other threads).
thread_local const WorkPool* t_pool = nullptr;

} // namespace

WorkPool::Options WorkPool::Background(std::string name, unsigned int threads)
{
    Options options;
    options.name = std::move(name);
    options.threads = threads;
    options.priority = ThreadPriority::Background;
    return options;
}

struct WorkPool::Job
{
    Task task;
    int priority;
    uint64_t order;
    Job* next;
};

bool WorkPool::StartsLater::operator()(const Job* a, const Job* b) const
{
    // The priority queue puts its greatest element on top, so a lower priority or a later order
    // number counts as less: of (priority 0, order 1), (5, 3) and (5, 2), the last starts first.
    return a->priority != b->priority ? a->priority < b->priority : a->order > b->order;
}

WorkPool::WorkPool(Options options)
    : m_options(std::move(options))
    , m_threads(std::max(1u, m_options.threads))
{
    sem_init(&m_wake, 0, 0);
}

WorkPool::~WorkPool()
{
    Join();
    sem_destroy(&m_wake);
}

bool WorkPool::Post(Task task, int priority)
{
    return Add(task, priority, true);
}

bool WorkPool::TryPost(Task task, int priority)
{
    return Add(task, priority, false);
}

bool WorkPool::Add(Task& task, int priority, bool wait)
{
    // A pool thread skips the bound, so m_queued can rise above the capacity; the tests for room
    // therefore use less-than rather than inequality.
    if (!Reserve(m_options.capacity > 0 && t_pool != this, wait))
        return false;
    Job* job = nullptr;
    try {
        job = new Job{std::move(task), priority, 0, nullptr};
    } catch (...) {
        // Reserve has already counted the task, and without this WaitIdle would wait for a task
        // that does not exist.
        Unreserve();
        throw;
    }
    // Stop waits for the posts that found it not stopping: what they push, it drops.
    m_adding.fetch_add(1);
    // m_adding is raised before m_stopping is read, while Stop writes m_stopping before it reads
    // m_adding. Whatever the interleaving, either this post sees the stop or Stop sees this post.
    const bool started = !m_stopping.load() && StartThreadIfNeeded();
    if (!started) {
        const bool stopping = m_stopping.load();
        m_adding.fetch_sub(1);
        Unreserve();
        task = std::move(job->task);
        delete job;
        if (stopping)
            return false;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "No thread could be started for " + m_options.name);
    }
    job->order = m_postCount.fetch_add(1);
    job->next = m_posted.load(std::memory_order_relaxed);
    // A failed exchange stores the current head in job->next, so the retry is already linked
    // correctly. The release order makes the job's fields visible to the thread that takes the
    // list with acquire.
    while (!m_posted.compare_exchange_weak(job->next, job, std::memory_order_release,
                                           std::memory_order_relaxed)) {}
    // Signalled after the push, so a woken thread can find the job, and before m_adding falls,
    // because the destructor may destroy the semaphore once Stop has seen that count at zero.
    sem_post(&m_wake);
    m_adding.fetch_sub(1);
    return true;
}

bool WorkPool::Reserve(bool bounded, bool wait)
{
    if (m_stopping.load())
        return false;
    if (!bounded) {
        m_unfinished.fetch_add(1);
        m_queued.fetch_add(1);
        return true;
    }
    size_t queued = m_queued.load();
    for (;;) {
        // The unfinished count first: WaitIdle never sees the task neither queued nor finished.
        m_unfinished.fetch_add(1);
        // A failed exchange reloads queued, so the capacity is tested again with the fresh value
        // before each try.
        while (queued < m_options.capacity) {
            if (m_queued.compare_exchange_weak(queued, queued + 1))
                return true;
        }
        // The unfinished count is taken back before waiting, so a post blocked on a full queue
        // does not keep WaitIdle from returning.
        Finished(1);
        if (!wait)
            return false;
        std::unique_lock<std::mutex> lock(m_waitMutex);
        m_waiters.fetch_add(1);
        m_changed.wait(lock, [&] {
            queued = m_queued.load();
            return m_stopping.load() || queued < m_options.capacity;
        });
        m_waiters.fetch_sub(1);
        if (m_stopping.load())
            return false;
    }
}

void WorkPool::Unreserve()
{
    m_queued.fetch_sub(1);
    WakeWaiters();
    Finished(1);
}

bool WorkPool::StartThreadIfNeeded()
{
    // The task being added is already in m_queued: with one idle thread, one queued task starts
    // nothing and a second one starts a thread.
    if (m_queued.load() <= m_idleThreads.load())
        return true;
    size_t place = m_placesTaken.load();
    do {
        if (place >= m_threads.size())
            return true;
    } while (!m_placesTaken.compare_exchange_weak(place, place + 1));
    try {
        // The exchange gave this place to one post alone, and m_threads never changes size, so the
        // element can be assigned without a lock.
        m_threads[place] = std::thread([this] { Loop(); });
    } catch (...) {
        // No thread could be made: the place is given back unless a later one was taken
        // meanwhile, and with no thread at all the task would never run.
        size_t taken = place + 1;
        // With place 2 the counter stands at 3 and goes back to 2. If another post has made it 4,
        // it stays, and place 2 keeps an empty thread that Join skips.
        m_placesTaken.compare_exchange_strong(taken, place);
        return m_started.load() > 0;
    }
    m_started.fetch_add(1);
    return true;
}

size_t WorkPool::Stop()
{
    m_stopping.store(true);
    WakeWaiters(); // posts waiting for room give up
    while (m_adding.load() > 0)
        std::this_thread::yield();
    std::vector<Job*> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        for (Job* job = m_posted.exchange(nullptr, std::memory_order_acquire); job; job = job->next)
            dropped.push_back(job);
        for (; !m_queue.empty(); m_queue.pop())
            dropped.push_back(m_queue.top());
    }
    // Every m_adding post is done, so no further place can be taken, and one token per place is
    // enough to wake each thread that sleeps.
    for (size_t i = 0, n = m_placesTaken.load(); i < n; ++i)
        sem_post(&m_wake);
    for (Job* job : dropped)
        delete job; // the dropped tasks are destroyed here, outside the lock
    // Counted out after the deletes, so WaitIdle returns only once the dropped tasks are
    // destroyed.
    if (!dropped.empty()) {
        m_queued.fetch_sub(dropped.size());
        Finished(dropped.size());
    }
    return dropped.size();
}

void WorkPool::Join()
{
    if (t_pool == this)
        throw std::logic_error("A work pool's thread cannot join its own pool");
    Stop();
    // A second Join waits here for the first, then finds nothing left to join.
    std::lock_guard<std::mutex> joining(m_joinMutex);
    for (std::thread& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
    m_started.store(0);
}

void WorkPool::WaitIdle() const
{
    std::unique_lock<std::mutex> lock(m_waitMutex);
    m_waiters.fetch_add(1);
    m_changed.wait(lock, [this] { return m_unfinished.load() == 0; });
    m_waiters.fetch_sub(1);
}

void WorkPool::Finished(size_t count)
{
    // fetch_sub returns the value before the subtraction, so equality means that the count has
    // just reached zero.
    if (m_unfinished.fetch_sub(count) == count)
        WakeWaiters();
}

void WorkPool::WakeWaiters() const
{
    // A waiter counts itself in before it looks at the counts, and the counts change before this
    // looks at the waiters: either it sees the change or this sees it waiting. The lock, taken
    // and let go, makes sure it is waiting once told.
    if (m_waiters.load() == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        if (t_pool == this && m_options.whileLocked)
            m_options.whileLocked("waiters");
    }
    m_changed.notify_all();
}

bool WorkPool::IsPoolThread() const
{
    return t_pool == this;
}

size_t WorkPool::QueuedCount() const
{
    return m_queued.load();
}

size_t WorkPool::RunningCount() const
{
    return m_running.load();
}

size_t WorkPool::ThreadCount() const
{
    return m_started.load();
}

WorkPool::Job* WorkPool::Take()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_options.whileLocked)
        m_options.whileLocked("queue");
    // The list comes latest first, but each job's order number restores the posting order in
    // m_queue. The next pointer is read before the push because another thread may delete the job
    // once the lock is released.
    for (Job* job = m_posted.exchange(nullptr, std::memory_order_acquire); job;) {
        Job* next = job->next;
        m_queue.push(job);
        job = next;
    }
    // Happens when Stop empties the queues after the caller looked at m_stopping.
    if (m_queue.empty())
        return nullptr;
    Job* first = m_queue.top();
    m_queue.pop();
    return first;
}

void WorkPool::Loop()
{
    t_pool = this;
    SetCurrentThreadName(m_options.name);
    if (m_options.priority == ThreadPriority::Background)
        LowerCurrentThreadPriority();
    for (;;) {
        m_idleThreads.fetch_add(1);
        // A signal handler can interrupt the wait without a token having been taken, so it is
        // repeated.
        while (sem_wait(&m_wake) != 0 && errno == EINTR) {}
        m_idleThreads.fetch_sub(1);
        if (m_stopping.load())
            return;
        Job* job = Take();
        if (!job)
            continue;
        // Running before no longer queued: the task is never seen as neither.
        m_running.fetch_add(1);
        m_queued.fetch_sub(1);
        if (m_options.capacity > 0)
            WakeWaiters();
        RunGuarded(job->task, m_options.name, m_options.onError);
        delete job; // what the task holds is released before it counts as finished
        m_running.fetch_sub(1);
        Finished(1);
    }
}

void WorkPool::RunGuarded(Task& task, const std::string& name,
                          const std::function<void(const std::string&)>& onError)
{
    std::string what;
    try {
        task();
        return;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        what = "an exception of unknown type";
    }
    // The handler has a guard of its own, since an exception leaving the thread's function would
    // terminate the process.
    try {
        if (onError)
            onError(what);
        else
            LOG(ERROR) << "A task of " << name << " failed: " << what;
    } catch (...) {
        LOG(ERROR) << "The error handler of " << name << " failed";
    }
}

WorkThread::WorkThread(std::string name, WorkPool::Task work, ThreadPriority priority)
    : m_thread([name = std::move(name), work = std::move(work), priority]() mutable {
        SetCurrentThreadName(name);
        if (priority == ThreadPriority::Background)
            LowerCurrentThreadPriority();
        WorkPool::RunGuarded(work, name, {});
    })
{
}

WorkThread& WorkThread::operator=(WorkThread&& other)
{
    if (this != &other) {
        // Assigning to a std::thread that is still joinable terminates the process, so the old one
        // is joined first. Called from that old thread, Join throws and both objects stay as they
        // were.
        Join();
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

WorkThread::~WorkThread()
{
    // Joining itself would throw out of the destructor, and leaving the thread joinable would
    // terminate the process.
    if (IsCurrent())
        Detach();
    else
        Join();
}

void WorkThread::Join()
{
    if (!m_thread.joinable())
        return;
    if (IsCurrent())
        throw std::logic_error("A work thread cannot join itself");
    m_thread.join();
}

void WorkThread::Detach()
{
    if (m_thread.joinable())
        m_thread.detach();
}

} // namespace Velmora::Core
