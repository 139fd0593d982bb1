#pragma once

#include <QObject>

#include <functional>

namespace Velmora::Util {

// Runs functions on the thread the forwarder was made on (the GUI thread).
// Forward() may be called from any thread, never blocks and runs each function once, in the
// order of the calls. Functions still pending when the forwarder is destroyed are dropped.
class FunctorExecutionForwarder : public QObject
{
    Q_OBJECT

public:
    explicit FunctorExecutionForwarder(QObject* parent = nullptr);
    ~FunctorExecutionForwarder() override;

    void Forward(std::function<void()> function);

protected:
    void customEvent(QEvent* event) override;
};

} // namespace Velmora::Util
