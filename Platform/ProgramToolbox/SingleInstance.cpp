#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <glog/logging.h>

#include <algorithm>
#include <limits>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace Velmora::App {

namespace {

QString Folder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

QString SafeName(const QString& id)
{
    QString name;
    for (const QChar c : id)
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == '-' || c == '_' || c == '.' ? c : QChar('_');
    if (name.isEmpty() || name.size() > 40)
        name = QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
    return "velmora-" + name;
}

constexpr int AnswerTimeoutMs = 5000;
// A request is one short line; anything longer ends the connection.
constexpr qint64 MaxRequestSize = 64;

bool PeerIsSameUser(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

} // namespace

QString SingleInstance::LockFileName(const QString& id)
{
    return Folder() + '/' + SafeName(id) + ".lock";
}

QString SingleInstance::ServerName(const QString& id)
{
    return Folder() + '/' + SafeName(id) + ".sock";
}

SingleInstance::SingleInstance(const QString& id, QObject* parent)
    : QObject(parent)
    , m_id(id)
    , m_lock(LockFileName(id))
{
    // A lock is stale only when its process is gone, never because of its age.
    m_lock.setStaleLockTime(0);
    if (m_lock.tryLock(0))
        BecomeOwner();
    else
        isOtherInstance = true;
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::waitForOtherInstance(long long ms)
{
    if (m_lock.isLocked())
        return true;
    const int timeout = int(std::min<long long>(ms, std::numeric_limits<int>::max()));
    if (!m_lock.tryLock(timeout))
        return false;
    BecomeOwner();
    return true;
}

void SingleInstance::BecomeOwner()
{
    isOtherInstance = false;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = ServerName(m_id);
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        LOG(WARNING) << "Cannot listen for other instances: " << m_server->errorString().toStdString();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

void SingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!PeerIsSameUser(socket->socketDescriptor())) {
            LOG(WARNING) << "Refused an instance request from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxRequestSize)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(MaxRequestSize + 1).trimmed();
            bool ok = false;
            const int flags = line.startsWith("process ") ? line.mid(8).toInt(&ok) : 0;
            bool accepted = false;
            if (ok) {
                emit RequestReceived(flags);
                accepted = m_handler ? m_handler(flags) : true;
            }
            socket->write(accepted ? "ok\n" : "cancel\n");
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

OtherInstancesHandler::OtherInstancesHandler(const QString& id, QObject* parent)
    : QObject(parent)
    , m_id(id)
{
}

void OtherInstancesHandler::processInstances(int flags)
{
    cancelled = false;
    answered = false;
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::ServerName(m_id));
    if (!socket.waitForConnected(AnswerTimeoutMs)) {
        LOG(WARNING) << "Cannot reach the other instance: " << socket.errorString().toStdString();
        return;
    }
    socket.write("process " + QByteArray::number(flags) + "\n");
    socket.flush();
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(AnswerTimeoutMs))
        answer += socket.readAll();
    answer = answer.trimmed();
    answered = !answer.isEmpty();
    cancelled = answer == "cancel";
}

} // namespace Velmora::App
