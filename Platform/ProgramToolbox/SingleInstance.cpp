#include "SingleInstance.h"

#include "ProgramToolbox/LocalSockets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

#include <glog/logging.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>

namespace Velmora::App {

namespace {

// Lock and socket lie in a folder only this user may enter, inside the user's runtime folder or,
// when that is unusable, inside the shared temporary folder. Empty when no such folder can be
// had (another user holds its name): nothing found there could be trusted.
QString Folder()
{
    QString base = UserRuntimeFolder();
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString folder = base + "/velmora-" + QString::number(::geteuid());
    return EnsurePrivateFolder(folder) ? folder : QString();
}

QString SafeName(const QString& id)
{
    QString name;
    for (const QChar c : id)
        name +=
            (c.isLetterOrNumber() && c.unicode() < 128) || c == '-' || c == '_' || c == '.' ? c : QChar('_');
    if (name.isEmpty() || name.size() > 40)
        name = QString::fromLatin1(
            QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
    return "velmora-" + name;
}

constexpr int AnswerTimeoutMs = 5000;
// A request is a line "process <flags>", one line "file <base64 of the UTF-8 path>" per file, as
// many as the sender has, and a line "end". A longer line or anything else ends the connection
// unanswered. The answer is "ok <n>" or "cancel <n>", n being the files taken. A line holds a
// path of up to 24,570 bytes, six times the system's limit (4,096 bytes): a longer one is not
// sent, and the sender reports it.
constexpr qint64 MaxLineSize = 32 * 1024;
// The sender writes the request in parts of about this size, so that a long list is streamed
// rather than held twice.
constexpr qint64 WritePartSize = 256 * 1024;

// True when the other end has closed the connection and nothing is left to read.
bool PeerHasLeft(qintptr descriptor)
{
    char byte = 0;
    return ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

} // namespace

QString SingleInstance::LockFileName(const QString& id)
{
    const QString folder = Folder();
    return folder.isEmpty() ? QString() : folder + '/' + SafeName(id) + ".lock";
}

QString SingleInstance::ServerName(const QString& id)
{
    const QString folder = Folder();
    return folder.isEmpty() ? QString() : folder + '/' + SafeName(id) + ".sock";
}

SingleInstance::SingleInstance(const QString& id, QObject* parent)
    : QObject(parent)
    , m_id(id)
{
    if (TryLock())
        BecomeOwner();
    else
        isOtherInstance = true;
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    // Closing the descriptor lets go of the lock. The file stays: removing it would let a later
    // start lock a new file while another one still waits on the old one.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleInstance::TryLock()
{
    if (m_lockFd >= 0)
        return true;
    const QString name = LockFileName(m_id);
    if (name.isEmpty()) {
        LOG(WARNING) << "No private folder for the single-instance lock: running alone";
        return true;
    }
    const QByteArray path = QFile::encodeName(name);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // Nobody can be confirmed as the owner of a lock that cannot be opened: run alone
        // rather than never start.
        PLOG(WARNING) << "Cannot open the single-instance lock " << path.constData();
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The process id, for people looking at the file; the lock itself is the flock.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.constData(), size_t(pid.size())) != pid.size())
        LOG(WARNING) << "Cannot write the process id into the single-instance lock";
    m_lockFd = fd;
    return true;
}

bool SingleInstance::waitForOtherInstance(long long ms, const StopAsked& stop)
{
    if (!isOtherInstance)
        return true;
    QElapsedTimer clock;
    clock.start();
    while (!TryLock()) {
        if (clock.elapsed() >= ms || (stop && stop()))
            return false;
        QThread::msleep(20);
    }
    BecomeOwner();
    return true;
}

void SingleInstance::BecomeOwner()
{
    isOtherInstance = false;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = ServerName(m_id);
    if (name.isEmpty())
        return;
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        LOG(WARNING) << "Cannot listen for other instances: " << m_server->errorString().toStdString();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
}

namespace {

// What one connection has sent so far.
struct Request
{
    bool started = false;
    bool complete = false;
    int flags = 0;
    QStringList files;
};

} // namespace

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
        const auto request = std::make_shared<Request>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, request] {
            if (request->complete)
                return;
            while (socket->canReadLine()) {
                QByteArray line = socket->readLine(MaxLineSize + 1);
                if (!line.endsWith('\n')) {
                    socket->abort();
                    return;
                }
                line.chop(1);
                bool ok = false;
                if (!request->started) {
                    request->flags = line.startsWith("process ") ? line.mid(8).toInt(&ok) : 0;
                    request->started = ok;
                } else if (line.startsWith("file ")) {
                    const QString path = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
                    ok = !path.isEmpty() && !path.contains(QChar(0)) && QFileInfo(path).isAbsolute();
                    request->files << path;
                } else if (line == "end") {
                    request->complete = true;
                    Answer(socket, request->flags, request->files);
                    return;
                }
                if (!ok) {
                    socket->abort();
                    return;
                }
            }
            if (socket->bytesAvailable() > MaxLineSize)
                socket->abort();
        });
    }
}

void SingleInstance::Answer(QLocalSocket* socket, int flags, const QStringList& files)
{
    // A request whose sender has given up waiting is not carried out: nobody would learn the
    // answer (a quit, for one, would surprise).
    if (PeerHasLeft(socket->socketDescriptor())) {
        LOG(WARNING) << "Dropped a request of another instance that no longer waits for it";
        socket->abort();
        return;
    }
    // The handler may run a nested event loop (a question to the user): the other side may give
    // up meanwhile and its connection be deleted.
    const QPointer<QLocalSocket> guard(socket);
    emit RequestReceived(flags);
    const bool accepted = m_handler ? m_handler(flags, files) : true;
    if (!guard || guard->state() != QLocalSocket::ConnectedState) {
        LOG(WARNING) << "The other instance left before it was answered";
        return;
    }
    guard->write((accepted ? "ok " : "cancel ") + QByteArray::number(files.size()) + "\n");
    guard->flush();
    guard->disconnectFromServer();
}

OtherInstancesHandler::OtherInstancesHandler(const QString& id, QObject* parent)
    : QObject(parent)
    , m_id(id)
{
}

void OtherInstancesHandler::processInstances(int flags, const QStringList& files, int answerWaitMs,
                                             const SingleInstance::StopAsked& stop)
{
    cancelled = false;
    answered = false;
    notHandedOver.clear();
    const QString name = SingleInstance::ServerName(m_id);
    if (name.isEmpty())
        return;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(AnswerTimeoutMs)) {
        LOG(WARNING) << "Cannot reach the other instance: " << socket.errorString().toStdString();
        return;
    }
    if (!PeerIsSameUser(socket.socketDescriptor())) {
        LOG(WARNING) << "The instance socket belongs to another user; not talking to it";
        socket.abort();
        return;
    }
    QElapsedTimer waited;
    waited.start();
    // Waits in short slices, so that a stop is seen at once.
    constexpr qint64 sliceMs = 100;
    const auto waitingAllowed = [&] {
        return !waited.hasExpired(answerWaitMs) && !(stop && stop())
            && socket.state() == QLocalSocket::ConnectedState;
    };
    const auto slice = [&] { return int(std::clamp<qint64>(answerWaitMs - waited.elapsed(), 1, sliceMs)); };
    // Hands a part of the request over; false when the other side stopped taking it in time.
    const auto send = [&](const QByteArray& part) {
        socket.write(part);
        while (socket.bytesToWrite() > 0) {
            if (!waitingAllowed())
                return false;
            socket.waitForBytesWritten(slice());
        }
        return true;
    };
    QStringList sent;
    QByteArray part = "process " + QByteArray::number(flags) + "\n";
    bool delivered = true;
    for (const QString& file : files) {
        const QByteArray line = "file " + QFileInfo(file).absoluteFilePath().toUtf8().toBase64() + "\n";
        if (line.size() > MaxLineSize) {
            notHandedOver << file;
            continue;
        }
        sent << file;
        part += line;
        if (part.size() >= WritePartSize) {
            delivered = send(part);
            part.clear();
            if (!delivered)
                break;
        }
    }
    if (delivered)
        delivered = send(part + "end\n");
    if (!delivered) {
        LOG(WARNING) << "The other instance did not take the request in time";
        notHandedOver = files;
        return;
    }
    // The other side writes its answer and hangs up: the answer may already wait in the buffer
    // of a connection that has ended (serving events while waiting reads it there).
    QByteArray answer = socket.readAll();
    while (!answer.contains('\n') && waitingAllowed()) {
        socket.waitForReadyRead(slice());
        answer += socket.readAll();
    }
    answer = answer.trimmed();
    answered = !answer.isEmpty();
    const QList<QByteArray> words = answer.split(' ');
    cancelled = words.first() == "cancel";
    if (!answered) {
        notHandedOver = files;
        return;
    }
    // Files are taken in the order sent; those beyond the count the other side names were not.
    bool counted = false;
    const int taken = words.size() > 1 ? words[1].toInt(&counted) : 0;
    if (counted && taken < sent.size()) {
        LOG(WARNING) << "The other instance took " << taken << " of " << sent.size() << " files";
        notHandedOver << sent.mid(std::max(0, taken));
    }
}

} // namespace Velmora::App
