#pragma once
// Stop/pause flags shared between a job's owner and its worker thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Velmora::Media {

class JobControl
{
public:
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
    }
    void Pause()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pause = true;
    }
    void Resume()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pause = false;
        }
        m_cv.notify_all();
    }
    bool IsStopped() const noexcept { return m_stop.load(); }
    bool IsPaused() const noexcept { return m_pause.load(); }

    // Called by the worker between packets: blocks while paused; returns false once stopped.
    bool WaitWhilePaused()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_pause.load() && !m_stop.load()) {
            ++m_held;
            m_cv.wait(lock, [this] { return m_stop.load() || !m_pause.load(); });
            --m_held;
        }
        return !m_stop.load();
    }
    // Workers blocked in WaitWhilePaused now.
    int HeldWorkers() const noexcept { return m_held.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pause{false};
    std::atomic<int> m_held{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

} // namespace Velmora::Media
