/*
 * Exchanges protocol messages between one user's running processes over local sockets, using a
 * folder of socket files as the list of members. To send, Broadcast encodes one frame, lists the
 * peers from the folder and opens a short connection to each. On the receiving side, Accept takes
 * connections, Read gathers the bytes of each one until a frame is complete, and the decoded
 * message goes to the shared protocol object. The controller listens before it announces itself
 * and says goodbye before its channel goes away.
 */
#include "IPCController.h"

#include "ProgramShell/ICustomizationManager.h"
#include "ProgramToolbox/LocalSockets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

#include <glog/logging.h>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace Velmora::App {

namespace {

// Both limits apply to a single blocking wait on the calling thread, so a broadcast to several
// stuck peers adds them up.
constexpr int ConnectTimeoutMs = 250;
constexpr int WriteTimeoutMs = 1000;
constexpr int MaxPendingConnections = 16;

// The result becomes part of a socket file name, and Peers splits that name at the last dot, so
// dots must not survive: "My App.2" becomes "My_App_2". The cut to 64 characters helps to keep the
// socket path within the system's short limit.
QString SafeName(const QString& name)
{
    QString safe = name;
    safe.replace(QRegularExpression("[^A-Za-z0-9_-]"), "_");
    return safe.left(64);
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but may not be
// signalled. Zero and negative ids would address process groups, so they count as not existing.
bool ProcessExists(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

// The listening socket and the connections being read. Lives on the controller's thread.
class IpcChannel : public QObject
{
public:
    IpcChannel(std::shared_ptr<DefaultProtocol> protocol, const QString& name)
        : m_protocol(std::move(protocol))
        , m_folder(UserRuntimeFolder() + "/Velmora-ipc")
        , m_ownName(name + '.' + QString::number(QCoreApplication::applicationPid()))
    {
        // An empty folder name marks the channel as unusable: Peers then returns nothing, and the
        // server never listens.
        if (UserRuntimeFolder().isEmpty() || !EnsurePrivateFolder(m_folder)) {
            m_folder.clear();
            return;
        }
        const QString path = m_folder + '/' + m_ownName;
        // A socket file left by an ended process with the same name and a reused pid would make
        // listen fail.
        QLocalServer::removeServer(path);
        // The access option takes effect when listen creates the socket, so it has to be set
        // first.
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        m_server.setMaxPendingConnections(MaxPendingConnections);
        if (!m_server.listen(path)) {
            LOG(WARNING) << "Cannot listen for messages at " << path.toStdString() << ": "
                         << m_server.errorString().toStdString();
            return;
        }
        QObject::connect(&m_server, &QLocalServer::newConnection, this, [this] { Accept(); });
    }

    ~IpcChannel() override { m_server.close(); }

    QString Folder() const { return m_folder; }
    bool IsListening() const { return m_server.isListening(); }

    // Paths of the other members' sockets; stale ones of ended processes are removed.
    QStringList Peers() const
    {
        QStringList peers;
        if (m_folder.isEmpty())
            return peers;
        const QDir folder(m_folder);
        for (const QString& entry : folder.entryList(QDir::System | QDir::Files, QDir::Name)) {
            if (entry == m_ownName)
                continue;
            // "player.4242" yields 4242. A name without a numeric ending yields 0, which
            // ProcessExists rejects, so that file is removed as well.
            const qint64 pid = entry.section('.', -1).toLongLong();
            if (!ProcessExists(pid)) {
                QFile::remove(folder.filePath(entry));
                continue;
            }
            peers << folder.filePath(entry);
        }
        return peers;
    }

    // True means that the whole frame was handed to the system, not that the peer has decoded it.
    // The write timeout starts anew after each partial write.
    static bool Send(const QString& path, const QByteArray& frame)
    {
        QLocalSocket socket;
        socket.connectToServer(path, QIODevice::WriteOnly);
        if (!socket.waitForConnected(ConnectTimeoutMs))
            return false;
        socket.write(frame);
        while (socket.bytesToWrite() > 0) {
            if (!socket.waitForBytesWritten(WriteTimeoutMs))
                return false;
        }
        socket.disconnectFromServer();
        return true;
    }

    static bool Reachable(const QString& path)
    {
        QLocalSocket socket;
        socket.connectToServer(path, QIODevice::WriteOnly);
        const bool connected = socket.waitForConnected(ConnectTimeoutMs);
        socket.abort();
        return connected;
    }

private:
    void Accept()
    {
        // One signal can stand for several waiting connections, so the queue is drained.
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            if (!PeerIsSameUser(socket->socketDescriptor())) {
                LOG(WARNING) << "Refused a message connection from another user";
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // Each connection has its own buffer, kept alive by the lambda, because a frame may be
            // spread over several reads.
            auto buffer = std::make_shared<QByteArray>();
            QPointer<QLocalSocket> guarded(socket);
            QObject::connect(socket, &QLocalSocket::readyRead, this,
                             [this, guarded, buffer] { Read(guarded, *buffer); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes that came in before readyRead was connected might not raise the signal again.
            if (socket->bytesAvailable() > 0)
                Read(guarded, *buffer);
        }
    }

    // Cuts the byte stream into frames. A body of 10 bytes needs 14 in the buffer: with 9 the
    // method returns and waits, with 20 it takes 14 and leaves 6 for the next round.
    void Read(const QPointer<QLocalSocket>& socket, QByteArray& buffer)
    {
        if (!socket)
            return;
        buffer += socket->readAll();
        while (buffer.size() >= 4) {
            const quint32 size = qFromBigEndian<quint32>(buffer.constData());
            // This test precedes the conversions to int below, which a huge length would overflow.
            // The connection is dropped because the start of the next frame is no longer known.
            if (size > quint32(DefaultProtocol::MaxMessageSize)) {
                LOG(WARNING) << "Dropped a message connection: a message of " << size << " bytes";
                buffer.clear();
                socket->abort();
                return;
            }
            if (buffer.size() < int(4 + size))
                return;
            const QByteArray body = buffer.mid(4, int(size));
            // The frame leaves the buffer before dispatch, so a receiver that runs an event loop
            // and re-enters Read does not get it twice.
            buffer.remove(0, int(4 + size));
            if (const auto message = DefaultProtocol::Decode(body)) {
                VLOG(30) << "Message from " << message->sender.toStdString();
                m_protocol->Dispatch(*message);
            } else {
                LOG(WARNING) << "Ignored a malformed message";
            }
            // Receivers run arbitrary code during Dispatch; if the socket was deleted meanwhile,
            // the guarded pointer is null and reading stops.
            if (!socket)
                return;
        }
    }

    std::shared_ptr<DefaultProtocol> m_protocol;
    QString m_folder;
    QString m_ownName;
    QLocalServer m_server;
};

IPCController::IPCController(std::shared_ptr<ICustomizationManager> customization, CompareFunction,
                             const QString& name, AppListFunction, std::shared_ptr<DefaultProtocol> protocol)
    : m_customization(std::move(customization))
    , m_protocol(protocol ? std::move(protocol) : std::make_shared<DefaultProtocol>())
{
    QString member = name;
    if (member.isEmpty() && m_customization)
        member = QString::fromStdString(m_customization->GetApplicationId());
    if (member.isEmpty())
        member = QCoreApplication::applicationName();
    m_name = SafeName(member.isEmpty() ? QString("application") : member);
    m_channel = std::make_unique<IpcChannel>(m_protocol, m_name);

    ProtocolMessage hello;
    hello.kind = ProtocolMessage::NewApplication;
    hello.text = m_name;
    Broadcast(hello);
}

IPCController::~IPCController()
{
    ProtocolMessage goodbye;
    goodbye.kind = ProtocolMessage::ApplicationQuit;
    goodbye.text = m_name;
    Broadcast(goodbye);
    // The channel must last until the goodbye is sent, since Broadcast asks it for the peers.
    m_channel.reset();
}

QString IPCController::GetChannelFolder() const
{
    return m_channel->Folder();
}

bool IPCController::IsListening() const
{
    return m_channel->IsListening();
}

// A live pid is not proof enough, as it may have passed to an unrelated process, so each peer
// counts only if its socket accepts a connection.
bool IPCController::IsAlone() const
{
    for (const QString& peer : m_channel->Peers()) {
        if (IpcChannel::Reachable(peer))
            return false;
    }
    return true;
}

// The message is taken by value because the sender is overwritten with this member's name.
int IPCController::Broadcast(ProtocolMessage message) const
{
    message.sender = m_name;
    const QByteArray frame = DefaultProtocol::Encode(message);
    if (frame.isEmpty()) {
        LOG(WARNING) << "A message too large to send was dropped";
        return 0;
    }
    int received = 0;
    for (const QString& peer : m_channel->Peers()) {
        if (IpcChannel::Send(peer, frame))
            ++received;
    }
    return received;
}

void IPCController::Run(AppManager::AppID id, const QStringList& arguments, const RunCallback& started,
                        const RunCallback& failed, const RunCondition& condition)
{
    if (condition && condition(id, m_customization)) {
        if (started)
            started();
        return;
    }
    const QString program = AppManager::FindProgram(id);
    // A missing program and a failed launch end in the same callback; startDetached is not tried
    // without a path.
    if (program.isEmpty() || !QProcess::startDetached(program, arguments)) {
        LOG(WARNING) << "Module " << int(id) << " could not be started";
        if (failed)
            failed();
        return;
    }
    if (started)
        started();
}

} // namespace Velmora::App
