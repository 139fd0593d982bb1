#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Velmora::Core {

// Publisher side of an observer interface T.
template <class T>
class EventPublisher
{
public:
    virtual void RegisterEventHandler(T* observer) = 0;
    virtual void UnregisterEventHandler(T* observer) = 0;
    virtual ~EventPublisher() = default;
};

// Delivery policy: observers are called at once, on the notifying thread.
struct SyncExecutePolicy
{};

// The observer list behind a publisher. Does not own its observers.
//
// Guarantees:
// - A pass (PerformForEachEventHandler) calls the observers registered when it started, in the
//   order in which they were added; an observer registered during a pass waits for the next one.
// - Passes on different threads are serialized; observers never run concurrently for one list.
// - Once UnregisterEventHandler(x) has returned, x is never called again by this list. If another
//   thread is calling x at that moment, UnregisterEventHandler waits until that call returns; an
//   observer unregistered during a pass before its turn is skipped. Observers may register,
//   unregister (themselves or others) and notify again from inside their own call without
//   blocking. An observer must therefore not wait, inside its call, for a thread that is
//   unregistering it from this list.
template <class T, class Policy = SyncExecutePolicy>
class EventHandlerList : public virtual EventPublisher<T>
{
public:
    EventHandlerList() = default;
    EventHandlerList(const EventHandlerList&) = delete;
    EventHandlerList& operator=(const EventHandlerList&) = delete;
    ~EventHandlerList() override = default;

    void RegisterEventHandler(T* observer) override
    {
        if (!observer)
            return;
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
            m_observers.push_back(observer);
    }

    void UnregisterEventHandler(T* observer) override
    {
        if (!observer)
            return;
        std::unique_lock<std::recursive_mutex> lock(m_listLock);
        auto it = std::find(m_observers.begin(), m_observers.end(), observer);
        if (it != m_observers.end()) {
            m_observers.erase(it);
            ++m_removals;
        }
        // A call of this observer may be running on another thread: wait for it to return.
        m_callDone.wait(lock, [&] { return !IsBeingCalledElsewhere(observer); });
    }

    // Calls f(observer) for each observer of a snapshot taken now.
    template <class F>
    void PerformForEachEventHandler(F f)
    {
        std::vector<T*> snapshot;
        std::uint64_t removals = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_listLock);
            snapshot = m_observers;
            removals = m_removals;
        }
        std::lock_guard<std::recursive_mutex> callLock(m_callLock);
        for (T* observer : snapshot) {
            {
                std::lock_guard<std::recursive_mutex> lock(m_listLock);
                if (m_removals != removals
                    && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
                    continue; // unregistered since the snapshot
                m_calling.push_back(observer);
                m_callingThread = std::this_thread::get_id();
            }
            CallGuard guard{*this};
            f(observer);
        }
    }

    // True while `observer` is registered.
    bool Contains(const T* observer) const
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        return std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end();
    }

    // Number of registered observers.
    std::size_t Size() const
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        return m_observers.size();
    }

private:
    struct CallGuard
    {
        EventHandlerList& list;
        ~CallGuard()
        {
            {
                std::lock_guard<std::recursive_mutex> lock(list.m_listLock);
                list.m_calling.pop_back();
            }
            list.m_callDone.notify_all();
        }
    };

    bool IsBeingCalledElsewhere(T* observer) const
    {
        if (m_calling.empty() || m_callingThread == std::this_thread::get_id())
            return false;
        return std::find(m_calling.begin(), m_calling.end(), observer) != m_calling.end();
    }

    std::vector<T*> m_observers;
    mutable std::recursive_mutex m_listLock;
    std::recursive_mutex m_callLock;
    // Observers whose call is in progress (nested passes on the pass thread stack up), guarded by
    // the list lock. Only one thread can be inside a pass at a time (the call lock).
    std::vector<T*> m_calling;
    std::thread::id m_callingThread;
    std::uint64_t m_removals = 0;
    std::condition_variable_any m_callDone;
};

} // namespace Velmora::Core
