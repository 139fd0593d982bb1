#pragma once
// A WorkThread that runs a Qt event loop, for objects that need one of their own (a device
// driven by its own timers and notifications): objects made on it through Post or Call get their
// events, timers and queued calls there. Like every thread of the program it is made by
// WorkThread: named, lowered when it is background work, and joined by its owner.
//
// Threads: Post, Call and IsCurrent may be called from any thread; Call waits for the loop (it
// runs the function at once on the loop's own thread), so the GUI thread only posts. Objects
// made on the loop are deleted on it (Call) before Stop; deletions they queued (deleteLater)
// run before the thread ends.

#include "BaseFacets/WorkPool.h"

#include <functional>
#include <string>

class QEventLoop;
class QObject;

namespace Velmora::Core {

class EventLoopThread
{
public:
    // Starts the thread and returns once its loop takes calls.
    explicit EventLoopThread(std::string name, ThreadPriority priority = ThreadPriority::Normal);
    // Stop.
    ~EventLoopThread();

    EventLoopThread(const EventLoopThread&) = delete;
    EventLoopThread& operator=(const EventLoopThread&) = delete;

    // Runs `call` on the loop, after the calls posted before it; returns at once. Dropped once
    // the loop is stopped.
    void Post(std::function<void()> call);
    // Runs `call` on the loop and waits for it to return (at once from the loop's own thread).
    void Call(const std::function<void()>& call);
    // Runs the calls posted so far, ends the loop and joins the thread. Not from the thread itself.
    void Stop();

    // Whether the calling thread is the loop's.
    bool IsCurrent() const { return m_thread.IsCurrent(); }

private:
    QObject* m_context = nullptr; // lives on the loop: the receiver of posted calls
    QEventLoop* m_loop = nullptr;
    WorkThread m_thread;
};

} // namespace Velmora::Core
