#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace Velmora::App {

enum ProcessFlags : int
{
    // Ask the other instance to quit (it may refuse, for example while converting).
    ProcessQuit = 1,
};

// Marks the running program as the one instance for an id: a lock file plus a local server
// through which a later instance hands requests over (see OtherInstancesHandler).
// Lock and socket lie in the user's runtime folder.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // Answers a request of another instance; false refuses it (the other side sees "cancelled").
    using RequestHandler = std::function<bool(int flags)>;

    SingleInstance(const QString& id, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Waits up to `ms` for the other instance to let go of the id; true once this one holds it.
    bool waitForOtherInstance(long long ms);
    void SetRequestHandler(RequestHandler handler) { m_handler = std::move(handler); }

    static QString LockFileName(const QString& id);
    static QString ServerName(const QString& id);

    // True when another process held the id at construction and this one does not hold it yet.
    bool isOtherInstance = false;

signals:
    void RequestReceived(int flags);

private:
    void BecomeOwner();
    void OnNewConnection();

    QString m_id;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
    RequestHandler m_handler;
};

// Talks to the instance that holds an id.
class OtherInstancesHandler : public QObject
{
    Q_OBJECT

public:
    OtherInstancesHandler(const QString& id, QObject* parent = nullptr);

    // Sends the request and waits (up to 5 s) for the answer; sets `cancelled` when refused.
    void processInstances(int flags);

    bool cancelled = false;
    // True when the other instance answered at all.
    bool answered = false;

private:
    QString m_id;
};

} // namespace Velmora::App
