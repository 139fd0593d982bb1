#pragma once
// Gives the heap's free memory back to the system once some work has been idle for a while.
// Probing thousands of files leaves the process holding memory it has freed (decoder buffers,
// the queues of a long add): the allocator keeps it for later. Returning it right when the work
// ends makes the threads still busy with its results fault their pages in again, so the trim
// waits until nothing has re-armed it for `delay`.
//
// Threads: Arm and Disarm may be called from any thread (also with the caller's own locks held:
// the trim never calls back into its owner); TrimNow from any thread but the trimmer's, without
// locks the trim's owner takes. The trim runs on the trimmer's own thread. The destructor drops a
// pending trim and joins the thread.

#include "BaseFacets/WorkPool.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Velmora::Core {

class IdleHeapTrim
{
public:
    using Trim = std::function<void()>;

    // `trim` does the work; the default returns the heap's free pages to the system.
    explicit IdleHeapTrim(std::chrono::milliseconds delay, Trim trim = {});
    ~IdleHeapTrim();

    IdleHeapTrim(const IdleHeapTrim&) = delete;
    IdleHeapTrim& operator=(const IdleHeapTrim&) = delete;

    // Trims `delay` from now, unless Arm (which waits afresh) or Disarm comes first.
    void Arm();
    // No trim until armed again.
    void Disarm();
    // Trims now on the trimmer's thread and returns once it is done (at once while stopping).
    // For a worker that ends a long piece of work: it waits, not the threads it would delay.
    void TrimNow();

    // Returns the free memory of every heap arena of the process to the system.
    static void ReturnFreeHeap();

private:
    void Run();

    const std::chrono::milliseconds m_delay;
    const Trim m_trim;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_armed = false;
    bool m_stopping = false;
    // Trims asked for by TrimNow, and how many of them are done.
    unsigned long m_nowAsked = 0;
    unsigned long m_nowDone = 0;
    std::chrono::steady_clock::time_point m_due;
    WorkThread m_thread;
};

} // namespace Velmora::Core
