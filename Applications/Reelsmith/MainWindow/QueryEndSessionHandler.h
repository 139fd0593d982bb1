#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

class QSessionManager;

namespace Velmora {

// Answers the desktop session's request to log out or shut down: the callback says whether the
// program may end now; when it says no, the session's end is cancelled. Lives as long as the
// window it was made for.
class QueryEndSessionHandler : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    template <typename T>
    QueryEndSessionHandler(T* object, bool (T::*callback)())
        : QueryEndSessionHandler(
            object,
            object ? std::function<bool()>([object, callback] { return (object->*callback)(); })
                   : std::function<bool()>())
    {
    }
    QueryEndSessionHandler(QObject* parent, std::function<bool()> callback);
    ~QueryEndSessionHandler() override;

    void SetCallback(std::function<bool()> callback);

    // No native event is consumed: the session's request arrives as the application's
    // commit-data request.
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

    // What the session asks: true lets it end, false cancels it (also called by tests).
    bool QuerySessionEnd();

private:
    void OnCommitDataRequest(QSessionManager& manager);

    std::function<bool()> m_callback;
};

} // namespace Velmora
