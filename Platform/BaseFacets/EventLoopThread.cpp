/*
 * Runs a Qt event loop on its own thread and passes calls to it through a context object living
 * there. Post queues a call, Call waits for it to finish, and Stop ends the loop and joins the
 * thread.
 */
#include "BaseFacets/EventLoopThread.h"

#include "BaseFacets/ThreadName.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <glog/logging.h>

#include <exception>
#include <future>
#include <stdexcept>

namespace Velmora::Core {

namespace {

// No exception leaves a call into the event loop.
std::function<void()> Guarded(std::function<void()> call)
{
    // A failure is logged and goes no further, so even a caller waiting in Call does not learn of
    // it.
    return [call = std::move(call)] {
        try {
            call();
        } catch (const std::exception& e) {
            LOG(ERROR) << "A call on " << CurrentThreadName() << " failed: " << e.what();
        } catch (...) {
            LOG(ERROR) << "A call on " << CurrentThreadName() << " failed";
        }
    };
}

} // namespace

EventLoopThread::EventLoopThread(std::string name, ThreadPriority priority)
{
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    m_thread = WorkThread(
        std::move(name),
        [this, &ready] {
            QEventLoop loop;
            QObject context;
            // Both pointers are set before the promise, so they are ready once the constructor's
            // wait returns.
            m_loop = &loop;
            m_context = &context;
            ready.set_value();
            loop.exec();
            // As a QThread ends: what its objects handed to deleteLater goes now.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        priority);
    started.wait();
}

EventLoopThread::~EventLoopThread()
{
    Stop();
}

void EventLoopThread::Post(std::function<void()> call)
{
    // After Stop the call is dropped silently, whereas Call throws.
    if (m_context)
        QMetaObject::invokeMethod(m_context, Guarded(std::move(call)), Qt::QueuedConnection);
}

void EventLoopThread::Call(const std::function<void()>& call)
{
    // Waiting for a queued call on the loop's own thread would deadlock, so it runs at once.
    if (IsCurrent()) {
        Guarded(call)();
        return;
    }
    if (!m_context)
        throw std::logic_error("the event loop thread was stopped");
    QMetaObject::invokeMethod(m_context, Guarded(call), Qt::BlockingQueuedConnection);
}

void EventLoopThread::Stop()
{
    if (!m_thread.Joinable())
        return;
    if (IsCurrent())
        throw std::logic_error("an event loop thread cannot stop itself");
    QEventLoop* loop = m_loop;
    // Posted rather than called directly, so the loop quits from within, after calls queued
    // earlier.
    QMetaObject::invokeMethod(
        m_context, [loop] { loop->quit(); }, Qt::QueuedConnection);
    m_thread.Join();
    m_context = nullptr;
    m_loop = nullptr;
}

} // namespace Velmora::Core
