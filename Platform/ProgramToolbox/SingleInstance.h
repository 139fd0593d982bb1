#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace Velmora::App {

enum ProcessFlags : int {
    // Ask the other instance to quit (it may refuse, for example while converting).
    ProcessQuit = 1,
    // Ask the other instance to come to the front and open the files sent with the request.
    ProcessActivate = 2,
};

// Marks the running program as the one instance for an id: a lock file plus a local server
// through which a later instance hands requests over (see OtherInstancesHandler).
// Lock and socket lie in a private folder of the user (0700) in the runtime folder, or in the
// shared temporary folder when that is unusable; a request from another user is refused. The lock is a kernel lock on the file
// (flock), held while the process lives: a lock file left behind by a process that is gone,
// whatever it holds, never keeps a later start out.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // Answers a request of another instance; false refuses it (the other side sees "cancelled").
    // The files are absolute paths. The handler may run a nested event loop: the connection
    // it answers may be gone when it returns, and then no answer is written.
    using RequestHandler = std::function<bool(int flags, const QStringList& files)>;

    SingleInstance(const QString& id, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Asked every few milliseconds while a wait runs; true ends the wait at once.
    using StopAsked = std::function<bool()>;

    // Waits up to `ms` for the other instance to let go of the id; true once this one holds it.
    bool waitForOtherInstance(long long ms, const StopAsked& stop = {});
    void SetRequestHandler(RequestHandler handler) { m_handler = std::move(handler); }

    // Empty when the user's private folder cannot be had (then the program runs alone).
    static QString LockFileName(const QString& id);
    static QString ServerName(const QString& id);

    // True when another process held the id at construction and this one does not hold it yet.
    bool isOtherInstance = false;

signals:
    void RequestReceived(int flags);

private:
    bool TryLock();
    void BecomeOwner();
    void OnNewConnection();
    void Answer(QLocalSocket* socket, int flags, const QStringList& files);

    QString m_id;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
    RequestHandler m_handler;
};

// Talks to the instance that holds an id.
class OtherInstancesHandler : public QObject
{
    Q_OBJECT

public:
    OtherInstancesHandler(const QString& id, QObject* parent = nullptr);

    // Sends the request, with the files made absolute, and waits up to `answerWaitMs` for the
    // answer (a running instance that is still starting answers once its window is up); sets
    // `cancelled` when refused. A request is carried out only while its sender waits. Any number
    // of files is streamed; those the other instance did not take are named in notHandedOver.
    void processInstances(int flags, const QStringList& files = {}, int answerWaitMs = 5000,
                          const SingleInstance::StopAsked& stop = {});

    bool cancelled = false;
    // True when the other instance answered at all.
    bool answered = false;
    // The files the other instance did not take: a path too long to hand over, or every file
    // when it did not answer.
    QStringList notHandedOver;

private:
    QString m_id;
};

} // namespace Velmora::App
