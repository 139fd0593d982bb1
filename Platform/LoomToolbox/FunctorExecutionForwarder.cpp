#include "FunctorExecutionForwarder.h"

#include <QCoreApplication>
#include <QEvent>

#include <glog/logging.h>

namespace Velmora::Util {

namespace {

const QEvent::Type ForwardedCall = QEvent::Type(QEvent::registerEventType());

class ForwardedCallEvent : public QEvent
{
public:
    explicit ForwardedCallEvent(std::function<void()> function)
        : QEvent(ForwardedCall)
        , m_function(std::move(function))
    {
    }
    std::function<void()> m_function;
};

} // namespace

FunctorExecutionForwarder::FunctorExecutionForwarder(QObject* parent)
    : QObject(parent)
{
}

// Posted events still queued for this object are deleted with it, unrun.
FunctorExecutionForwarder::~FunctorExecutionForwarder() = default;

void FunctorExecutionForwarder::Forward(std::function<void()> function)
{
    if (!function)
        return;
    QCoreApplication::postEvent(this, new ForwardedCallEvent(std::move(function)));
}

void FunctorExecutionForwarder::customEvent(QEvent* event)
{
    if (event->type() != ForwardedCall) {
        QObject::customEvent(event);
        return;
    }
    auto* call = static_cast<ForwardedCallEvent*>(event);
    try {
        call->m_function();
    } catch (const std::exception& e) {
        LOG(ERROR) << "Forwarded call failed: " << e.what();
    } catch (...) {
        LOG(ERROR) << "Forwarded call failed with an unknown exception";
    }
}

} // namespace Velmora::Util
