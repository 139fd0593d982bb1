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

void IdleHeapTrim::TrimNow()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopping)
        return;
    const unsigned long ticket = ++m_nowAsked;
    m_cv.notify_all();
    m_cv.wait(lock, [&] { return m_stopping || m_nowDone >= ticket; });
}

void IdleHeapTrim::ReturnFreeHeap()
{
    malloc_trim(0);
}

void IdleHeapTrim::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto asked = [this] { return m_nowAsked != m_nowDone; };
    for (;;) {
        m_cv.wait(lock, [&] { return m_stopping || m_armed || asked(); });
        if (m_stopping) {
            m_cv.notify_all(); // callers of TrimNow return
            return;
        }
        if (asked()) {
            const unsigned long ticket = m_nowAsked;
            lock.unlock();
            m_trim();
            lock.lock();
            m_nowDone = ticket;
            m_cv.notify_all();
            continue;
        }
        // Re-armed meanwhile: wait for the new time; disarmed: wait to be armed.
        if (m_cv.wait_until(lock, m_due, [&] { return m_stopping || !m_armed || asked(); }))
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
