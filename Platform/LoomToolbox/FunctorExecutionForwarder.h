#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace Velmora::Util {

// Runs functions on the thread the forwarder was made on (the GUI thread).
// Forward() may be called from any thread, never blocks and runs each function once, in the
// order of the calls. Functions still pending when the forwarder is destroyed are dropped.
//
// All forwarders of a thread share one queue, drained in turns of that thread's event loop:
// each turn runs calls for at most kTurnBudget (at least one call), and no more once the turn
// has spent what EventLoopTurn leaves to work that can wait, then leaves the rest to the next
// turn. A burst of thousands of calls from workers so never holds the thread for one long
// turn: input, timers and painting come in between. Calls of all forwarders keep their order.
class FunctorExecutionForwarder : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTurnBudget{4};

    explicit FunctorExecutionForwarder(QObject* parent = nullptr);
    ~FunctorExecutionForwarder() override;

    void Forward(std::function<void()> function);

private:
    class CallQueue;
    std::shared_ptr<CallQueue> m_queue;
};

} // namespace Velmora::Util
