#include "BaseFacets/IdleHeapTrim.h"

#include <malloc.h>

namespace Velmora::Core {

IdleHeapTrim::IdleHeapTrim(std::chrono::milliseconds delay, Trim trim)
    : m_delay(delay)
    , m_trim(trim ? std::move(trim) : Trim(&IdleHeapTrim::ReturnFreeHeap))
{
    // Not lowered as background work is: on a busy machine a niced thread waited so long behind
    // the others that the memory stayed held.
    m_thread = WorkThread("rs-heap-trim", [this] { Run(); });
}

IdleHeapTrim::~IdleHeapTrim()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_cv.notify_all();
    m_thread.Join();
}

void IdleHeapTrim::Arm()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = true;
        m_due = std::chrono::steady_clock::now() + m_delay;
    }
    m_cv.notify_all();
}

void IdleHeapTrim::Disarm()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = false;
}

void IdleHeapTrim::ReturnFreeHeap()
{
    malloc_trim(0);
}

void IdleHeapTrim::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stopping || m_armed; });
        if (m_stopping)
            return;
        // Re-armed meanwhile: wait for the new time; disarmed: wait to be armed.
        if (m_cv.wait_until(lock, m_due, [this] { return m_stopping || !m_armed; }))
            continue;
        if (std::chrono::steady_clock::now() < m_due)
            continue;
        m_armed = false;
        lock.unlock();
        m_trim();
        lock.lock();
    }
}

} // namespace Velmora::Core
