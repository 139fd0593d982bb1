#include "QueryEndSessionHandler.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>

#include <glog/logging.h>

namespace Velmora {

QueryEndSessionHandler::QueryEndSessionHandler(QObject* parent, std::function<bool()> callback)
    : QObject(parent)
    , m_callback(std::move(callback))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The program decides itself: no close events to every window behind its back.
        QGuiApplication::setFallbackSessionManagementEnabled(false);
        connect(app, &QGuiApplication::commitDataRequest, this, &QueryEndSessionHandler::OnCommitDataRequest,
                Qt::DirectConnection);
    }
}

QueryEndSessionHandler::~QueryEndSessionHandler()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void QueryEndSessionHandler::SetCallback(std::function<bool()> callback)
{
    m_callback = std::move(callback);
}

bool QueryEndSessionHandler::nativeEventFilter(const QByteArray&, void*, long*)
{
    return false;
}

bool QueryEndSessionHandler::QuerySessionEnd()
{
    return !m_callback || m_callback();
}

void QueryEndSessionHandler::OnCommitDataRequest(QSessionManager& manager)
{
    // Questions may be asked only when the session allows it; otherwise the program ends as
    // the session wants.
    if (!manager.allowsInteraction()) {
        LOG(INFO) << "The session ends without asking";
        return;
    }
    const bool mayEnd = QuerySessionEnd();
    manager.release();
    if (!mayEnd) {
        LOG(INFO) << "The program asked the session to wait";
        manager.cancel();
    }
}

} // namespace Velmora
