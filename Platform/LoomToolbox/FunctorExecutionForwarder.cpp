#include "FunctorExecutionForwarder.h"

#include "EventLoopTurn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>

#include <glog/logging.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace Velmora::Util {

namespace {

const QEvent::Type DrainCalls = QEvent::Type(QEvent::registerEventType());

void RunCall(const std::function<void()>& function)
{
    try {
        function();
    } catch (const std::exception& e) {
        LOG(ERROR) << "Forwarded call failed: " << e.what();
    } catch (...) {
        LOG(ERROR) << "Forwarded call failed with an unknown exception";
    }
}

} // namespace

// The calls forwarded to one thread, from every forwarder made on it, in the order of the calls.
// At most one drain event is posted at a time; a drain that runs out of time posts the next one,
// which Qt delivers on the next turn of the loop (events posted while posted events are being
// delivered wait for the next turn).
class FunctorExecutionForwarder::CallQueue : public QObject
{
public:
    // The queue of the calling thread, made when it has none.
    static std::shared_ptr<CallQueue> OfCurrentThread()
    {
        thread_local std::weak_ptr<CallQueue> current;
        std::shared_ptr<CallQueue> queue = current.lock();
        if (!queue) {
            // Deleted on its thread, and not from inside its own drain (a call may destroy the
            // last forwarder): then, or from another thread, the event loop deletes it later.
            queue = std::shared_ptr<CallQueue>(new CallQueue(), [](CallQueue* q) {
                if (QThread::currentThread() != q->thread() || q->m_draining)
                    q->deleteLater();
                else
                    delete q;
            });
            current = queue;
        }
        return queue;
    }

    CallQueue() { setObjectName("forwardedCalls"); }

    void Push(const FunctorExecutionForwarder* owner, std::function<void()> function)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back({owner, std::move(function)});
            if (m_posted)
                return;
            m_posted = true;
        }
        // Posted after the lock is released: posting wakes the queue's thread, which may then
        // take this thread's core (a worker of lower priority) and would wait in its drain for
        // the lock this thread still held.
        QCoreApplication::postEvent(this, new QEvent(DrainCalls));
    }

    // Drops the pending calls of `owner`; what they captured is released outside the lock.
    void Drop(const FunctorExecutionForwarder* owner)
    {
        std::vector<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (size_t i = m_next; i < m_taken.size(); ++i) {
                if (m_taken[i].owner == owner && m_taken[i].function)
                    dropped.push_back(std::move(m_taken[i].function));
            }
            const auto gone = std::remove_if(m_calls.begin(), m_calls.end(), [&](Call& call) {
                if (call.owner != owner)
                    return false;
                dropped.push_back(std::move(call.function));
                return true;
            });
            m_calls.erase(gone, m_calls.end());
        }
    }

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() != DrainCalls) {
            QObject::customEvent(event);
            return;
        }
        m_draining = true;
        Drain();
        m_draining = false;
    }

private:
    struct Call
    {
        const FunctorExecutionForwarder* owner = nullptr;
        std::function<void()> function;
    };

    void Drain()
    {
        // A turn that other work already made long is left to it, but only once in a row, so
        // that calls still run while the thread stays busy.
        if (!EventLoopTurn::HasTimeForDeferrableWork() && !m_skipped) {
            m_skipped = true;
            QCoreApplication::postEvent(this, new QEvent(DrainCalls));
            return;
        }
        m_skipped = false;
        QElapsedTimer spent;
        spent.start();
        const qint64 budgetNs = std::chrono::nanoseconds(kTurnBudget).count();
        for (bool first = true;; first = false) {
            std::function<void()> function;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_next == m_taken.size()) {
                    // The calls queued since are taken as a whole; both lists keep their room,
                    // so a burst of calls leaves this thread no blocks to free that the
                    // forwarding threads made (a free of their memory waits on their allocator
                    // while they work).
                    m_taken.clear();
                    m_next = 0;
                    m_taken.swap(m_calls);
                }
                if (m_taken.empty()) {
                    m_posted = false;
                    return;
                }
                if (!first
                    && (spent.nsecsElapsed() >= budgetNs || !EventLoopTurn::HasTimeForDeferrableWork())) {
                    QCoreApplication::postEvent(this, new QEvent(DrainCalls));
                    return;
                }
                function = std::move(m_taken[m_next++].function);
            }
            if (function) // a dropped call leaves an empty one
                RunCall(function);
        }
    }

    std::mutex m_mutex;
    std::vector<Call> m_calls; // queued, after the rest of m_taken
    std::vector<Call> m_taken; // being run, from m_next on
    size_t m_next = 0;
    bool m_posted = false;   // a drain event is on its way
    bool m_draining = false; // only touched on the queue's thread
    bool m_skipped = false;  // the last drain left its turn without a call; same
};

FunctorExecutionForwarder::FunctorExecutionForwarder(QObject* parent)
    : QObject(parent)
    , m_queue(CallQueue::OfCurrentThread())
{
}

FunctorExecutionForwarder::~FunctorExecutionForwarder()
{
    m_queue->Drop(this);
}

void FunctorExecutionForwarder::Forward(std::function<void()> function)
{
    if (!function)
        return;
    m_queue->Push(this, std::move(function));
}

} // namespace Velmora::Util
