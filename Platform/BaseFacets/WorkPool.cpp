#include "BaseFacets/WorkPool.h"

#include "BaseFacets/ThreadName.h"

#include <glog/logging.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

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

WorkPool::WorkPool(Options options)
    : m_options(std::move(options))
{
}

WorkPool::~WorkPool()
{
    Join();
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
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool bounded = m_options.capacity > 0 && t_pool != this;
    if (bounded && m_queue.size() >= m_options.capacity) {
        if (!wait)
            return false;
        m_room.wait(lock, [this] { return m_stopping || m_queue.size() < m_options.capacity; });
    }
    if (m_stopping)
        return false;
    const auto key = std::make_pair(-priority, m_posted++);
    m_queue.emplace(key, std::move(task));
    // A task may run as long as it likes (a worker's loop): each queued task beyond the idle
    // threads gets a thread of its own, up to the bound.
    if (m_queue.size() > m_idleThreads && m_threads.size() < std::max(1u, m_options.threads)) {
        try {
            m_threads.emplace_back([this] { Loop(); });
        } catch (...) {
            // No thread could be made: with none at all the task would never run.
            if (m_threads.empty()) {
                task = std::move(m_queue.at(key));
                m_queue.erase(key);
                throw;
            }
        }
    }
    lock.unlock();
    m_work.notify_one();
    return true;
}

size_t WorkPool::Stop()
{
    std::map<std::pair<int, uint64_t>, Task> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
        if (m_running == 0)
            m_idle.notify_all();
    }
    m_work.notify_all();
    m_room.notify_all();
    return dropped.size(); // the dropped tasks are destroyed here, outside the lock
}

void WorkPool::Join()
{
    if (t_pool == this)
        throw std::logic_error("A work pool's thread cannot join its own pool");
    Stop();
    std::lock_guard<std::mutex> joining(m_joinMutex);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_threads);
    }
    for (std::thread& thread : threads)
        thread.join();
}

void WorkPool::WaitIdle() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_running == 0; });
}

bool WorkPool::IsPoolThread() const
{
    return t_pool == this;
}

size_t WorkPool::QueuedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

size_t WorkPool::RunningCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

size_t WorkPool::ThreadCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads.size();
}

void WorkPool::Loop()
{
    t_pool = this;
    SetCurrentThreadName(m_options.name);
    if (m_options.priority == ThreadPriority::Background)
        LowerCurrentThreadPriority();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idleThreads;
        m_work.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idleThreads;
        if (m_queue.empty())
            return; // stopping
        auto first = m_queue.begin();
        Task task = std::move(first->second);
        m_queue.erase(first);
        ++m_running;
        lock.unlock();
        m_room.notify_one();
        RunGuarded(task, m_options.name, m_options.onError);
        task = nullptr; // what it holds is released outside the lock
        lock.lock();
        --m_running;
        if (m_running == 0 && m_queue.empty())
            m_idle.notify_all();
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
        Join();
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

WorkThread::~WorkThread()
{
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
