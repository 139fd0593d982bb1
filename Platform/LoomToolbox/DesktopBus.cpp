#include "DesktopBus.h"

#include "BaseFacets/WorkPool.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QStringList>

#include <dbus/dbus.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace Velmora::Util {

namespace {

constexpr char kSessionVariable[] = "DBUS_SESSION_BUS_ADDRESS";
constexpr char kSystemVariable[] = "DBUS_SYSTEM_BUS_ADDRESS";
constexpr char kSystemDefault[] = "unix:path=/var/run/dbus/system_bus_socket";
// An address the bus library refuses at once ("unknown address type"): it neither connects nor
// starts a bus.
constexpr char kNoBus[] = "disabled:";

// ---- which session bus ------------------------------------------------------------------------

// What SteerSessionBus decided (written once, at start-up, before other threads exist).
struct Steering
{
    bool done = false;
    // The address in use; empty: none.
    QByteArray usable;
    // The user's own variable, and whether the program changed it.
    bool userSet = false;
    QByteArray userValue;
    bool changed = false;
};

Steering& Steered()
{
    static Steering steering;
    return steering;
}

// The entries of `address` that may lead to a bus without starting one (not "autolaunch:"), and
// are not the mark of none (kNoBus, which the programs started from here inherit).
QByteArray UsableEntries(const QByteArray& address)
{
    QList<QByteArray> kept;
    for (const QByteArray& entry : address.split(';')) {
        const QByteArray trimmed = entry.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith("autolaunch:") && !trimmed.startsWith(kNoBus))
            kept << trimmed;
    }
    return kept.join(';');
}

// The session bus the environment names, as the bus library finds it: the address variable, else
// the user's bus socket in XDG_RUNTIME_DIR. Empty where neither is there (the library would then
// start a bus).
QByteArray SessionAddressFromEnvironment()
{
    if (!qEnvironmentVariableIsEmpty(kSessionVariable))
        return UsableEntries(qgetenv(kSessionVariable));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat bus = {};
    if (runtime.isEmpty() || ::stat((runtime + "/bus").constData(), &bus) != 0 || !S_ISSOCK(bus.st_mode)
        || bus.st_uid != ::getuid())
        return {};
    return "unix:path=" + runtime + "/bus";
}

QByteArray SystemAddress()
{
    const QByteArray address = UsableEntries(qgetenv(kSystemVariable));
    return address.isEmpty() ? QByteArray(kSystemDefault) : address;
}

// A value of an address entry, with its %XX escapes undone.
QByteArray Unescaped(const QByteArray& value)
{
    return QByteArray::fromPercentEncoding(value);
}

struct FdCloser
{
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Connects to a unix socket entry ("unix:path=..." or "unix:abstract=..."), without waiting.
// Returns the descriptor; -1 when nobody listens there; -2 for an entry of another kind.
int ConnectUnixEntry(const QByteArray& entry)
{
    if (!entry.startsWith("unix:"))
        return -2;
    QByteArray path;
    bool abstract = false;
    for (const QByteArray& pair : entry.mid(5).split(',')) {
        if (pair.startsWith("path=")) {
            path = Unescaped(pair.mid(5));
        } else if (pair.startsWith("abstract=")) {
            path = Unescaped(pair.mid(9));
            abstract = true;
        }
    }
    sockaddr_un address = {};
    if (path.isEmpty() || size_t(path.size()) + 1 >= sizeof(address.sun_path))
        return -2;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), path.constData(), size_t(path.size()));
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size() + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(fd);
        // A full queue of connections not taken: the bus does not take its callers.
        return error == EAGAIN ? -3 : -1;
    }
    return fd;
}

qint64 NowMs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether the bus at `address` answers within `ms` the first words a client says (its
// authentication), or refuses at once: what matters is that it does not keep a caller waiting.
// Entries are tried in order, as the bus library does: one that nobody listens at is passed over;
// one of another kind than a unix socket is taken as answering.
bool Responsive(const QByteArray& address, int ms)
{
    const qint64 deadline = NowMs() + ms;
    for (const QByteArray& entry : address.split(';')) {
        FdCloser socket{ConnectUnixEntry(entry)};
        if (socket.fd == -2)
            return true;
        if (socket.fd == -3)
            return false;
        if (socket.fd < 0)
            continue;
        const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
        const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
        if (::send(socket.fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size())
            return true; // refused at once
        for (;;) {
            pollfd wait = {socket.fd, POLLIN, 0};
            const qint64 left = deadline - NowMs();
            if (left <= 0)
                return false;
            const int ready = ::poll(&wait, 1, int(left));
            if (ready > 0)
                return true; // an answer, or the connection closed
            if (ready < 0 && errno != EINTR)
                return true;
        }
    }
    return true;
}

// ---- the bus threads --------------------------------------------------------------------------

struct ConnectionClose
{
    void operator()(DBusConnection* connection) const
    {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
struct MessageUnref
{
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using ConnectionPtr = std::unique_ptr<DBusConnection, ConnectionClose>;
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

struct ScopedError
{
    ScopedError() { dbus_error_init(&error); }
    ~ScopedError() { dbus_error_free(&error); }
    ScopedError(const ScopedError&) = delete;
    ScopedError& operator=(const ScopedError&) = delete;
    QString Text() const
    {
        return dbus_error_is_set(&error) ? QString::fromUtf8(error.message) : QStringLiteral("no reply");
    }
    DBusError error;
};

// One bus: its thread, and (on that thread only) the connection joined.
struct Line
{
    explicit Line(const char* name)
        : pool([name] {
            Core::WorkPool::Options options;
            options.name = name;
            options.threads = 1;
            return options;
        }())
    {
    }
    Core::WorkPool pool;
    ConnectionPtr connection;
    QByteArray address;
};

// Made at first use and never destroyed: a thread may still wait on its bus when the process
// ends.
Line& LineOf(DesktopBus bus)
{
    static Line* const session = new Line("rs-desktop-bus");
    static Line* const system = new Line("rs-system-bus");
    return bus == DesktopBus::Session ? *session : *system;
}

// What the bus threads do between their waits on a bus (logging, handing results back) happens
// while they hold the gate. Once the application object goes, the gate closes: a bus thread that
// comes back from its wait then stops there for good, so nothing of the ending process is used
// from it.
struct Gate
{
    std::mutex mutex;
    bool closed = false;
};

Gate& TheGate()
{
    static Gate* const gate = new Gate;
    return *gate;
}

void CloseGate()
{
    std::lock_guard<std::mutex> lock(TheGate().mutex);
    TheGate().closed = true;
}

// The gate as the current bus thread holds it (null elsewhere).
thread_local std::unique_lock<std::mutex>* t_held = nullptr;

// The bus thread stops here until the process ends.
[[noreturn]] void Park(std::unique_lock<std::mutex>& held)
{
    held.unlock();
    for (;;)
        ::pause();
}

// Runs `wait` (a wait on the bus) without holding the gate.
template <class Wait>
auto Unlocked(Wait wait)
{
    if (t_held)
        t_held->unlock();
    auto result = wait();
    if (t_held) {
        t_held->lock();
        if (TheGate().closed)
            Park(*t_held);
    }
    return result;
}

// Drops what came in unasked (the bus's signals, a reply that came after its caller gave up):
// nothing reads it, and it would pile up.
void DropUnread(DBusConnection* connection)
{
    while (DBusMessage* message = dbus_connection_pop_message(connection))
        dbus_message_unref(message);
}

ConnectionPtr Join(const QByteArray& address, QString* why)
{
    ScopedError error;
    ConnectionPtr connection(dbus_connection_open_private(address.constData(), &error.error));
    if (!connection) {
        *why = error.Text();
        return {};
    }
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    const MessagePtr hello(
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    if (!hello) {
        *why = QStringLiteral("out of memory");
        return {};
    }
    const MessagePtr welcome(
        dbus_connection_send_with_reply_and_block(connection.get(), hello.get(), kBusJoinMs, &error.error));
    const char* name = nullptr;
    if (!welcome
        || !dbus_message_get_args(welcome.get(), &error.error, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
        *why = error.Text();
        return {};
    }
    dbus_bus_set_unique_name(connection.get(), name);
    DropUnread(connection.get());
    return connection;
}

bool AppendString(DBusMessageIter* to, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const char* value = utf8.constData();
    return dbus_message_iter_append_basic(to, DBUS_TYPE_STRING, &value);
}

MessagePtr Message(const BusCall& call)
{
    MessagePtr message(
        dbus_message_new_method_call(call.service.toUtf8().constData(), call.path.toUtf8().constData(),
                                     call.interface.toUtf8().constData(), call.method.toUtf8().constData()));
    if (!message)
        return {};
    DBusMessageIter arguments;
    dbus_message_iter_init_append(message.get(), &arguments);
    for (const QVariant& argument : call.arguments) {
        bool appended = false;
        if (argument.userType() == QMetaType::Bool) {
            const dbus_bool_t value = argument.toBool();
            appended = dbus_message_iter_append_basic(&arguments, DBUS_TYPE_BOOLEAN, &value);
        } else if (argument.userType() == QMetaType::QString) {
            appended = AppendString(&arguments, argument.toString());
        } else if (argument.userType() == QMetaType::QStringList) {
            DBusMessageIter list;
            appended = dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "s", &list);
            for (const QString& text : argument.toStringList())
                appended = appended && AppendString(&list, text);
            appended = dbus_message_iter_close_container(&arguments, &list) && appended;
        }
        if (!appended)
            return {};
    }
    return message;
}

QVariant FirstArgument(DBusMessage* reply)
{
    DBusMessageIter arguments;
    if (!dbus_message_iter_init(reply, &arguments))
        return {};
    switch (dbus_message_iter_get_arg_type(&arguments)) {
    case DBUS_TYPE_BOOLEAN: {
        dbus_bool_t value = FALSE;
        dbus_message_iter_get_basic(&arguments, &value);
        return bool(value);
    }
    case DBUS_TYPE_STRING: {
        const char* value = nullptr;
        dbus_message_iter_get_basic(&arguments, &value);
        return QString::fromUtf8(value);
    }
    default:
        return {};
    }
}

} // namespace

QString SteerSessionBus()
{
    Steering& steering = Steered();
    steering.userSet = qEnvironmentVariableIsSet(kSessionVariable);
    steering.userValue = qgetenv(kSessionVariable);
    QByteArray usable = SessionAddressFromEnvironment();
    QString said;
    if (usable.isEmpty()) {
        said = QStringLiteral("No session bus is known: the program goes without one and starts none");
    } else if (!Responsive(usable, kSessionBusProbeMs)) {
        said = QStringLiteral("The session bus %1 did not answer within %2 ms: the program goes without it")
                   .arg(QString::fromUtf8(usable))
                   .arg(kSessionBusProbeMs);
        usable.clear();
    }
    const QByteArray given = usable.isEmpty() ? QByteArray(kNoBus) : usable;
    if (!steering.userSet || given != steering.userValue) {
        qputenv(kSessionVariable, given);
        steering.changed = true;
    }
    steering.usable = usable;
    steering.done = true;
    return said;
}

QString SessionBusAddress()
{
    const Steering& steering = Steered();
    return QString::fromUtf8(steering.done ? steering.usable : SessionAddressFromEnvironment());
}

QProcessEnvironment StartUpEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const Steering& steering = Steered();
    if (steering.changed) {
        if (steering.userSet)
            environment.insert(kSessionVariable, QString::fromLocal8Bit(steering.userValue));
        else
            environment.remove(kSessionVariable);
    }
    return environment;
}

void RunOnBusThread(DesktopBus bus, std::function<bool()> work, std::function<void(bool)> done)
{
    static std::once_flag closesAtEnd;
    std::call_once(closesAtEnd, [] {
        qAddPostRoutine(CloseGate);
        std::atexit(CloseGate);
    });
    // The answer comes back to this thread through an object of its own.
    QObject* home = done ? new QObject : nullptr;
    LineOf(bus).pool.Post([work = std::move(work), done = std::move(done), home]() mutable {
        std::unique_lock<std::mutex> held(TheGate().mutex);
        if (TheGate().closed)
            Park(held);
        t_held = &held;
        const bool result = work();
        t_held = nullptr;
        if (!home)
            return;
        QMetaObject::invokeMethod(
            home,
            [home, result, done = std::move(done)] {
                home->deleteLater();
                done(result);
            },
            Qt::QueuedConnection);
    });
}

BusReply CallOnBus(const BusCall& call)
{
    Line& line = LineOf(call.bus);
    BusReply reply;
    if (!line.pool.IsPoolThread()) {
        reply.error = QStringLiteral("called outside the bus's thread");
        return reply;
    }
    const QByteArray address =
        call.bus == DesktopBus::Session ? SessionBusAddress().toUtf8() : SystemAddress();
    if (address.isEmpty()) {
        reply.error = QStringLiteral("no session bus is known");
        return reply;
    }
    if (!line.connection || line.address != address
        || !dbus_connection_get_is_connected(line.connection.get())) {
        line.connection.reset();
        line.address = address;
        QString why;
        line.connection = Unlocked([&] { return Join(address, &why); });
        if (!line.connection) {
            reply.error = QStringLiteral("cannot join the bus %1: %2").arg(QString::fromUtf8(address), why);
            return reply;
        }
    }
    const MessagePtr message = Message(call);
    if (!message) {
        reply.error = QStringLiteral("cannot make the call %1").arg(call.method);
        return reply;
    }
    ScopedError error;
    DBusConnection* connection = line.connection.get();
    const MessagePtr answer(Unlocked([&] {
        return dbus_connection_send_with_reply_and_block(connection, message.get(), call.timeoutMs,
                                                         &error.error);
    }));
    DropUnread(connection);
    if (!answer) {
        reply.error = error.Text();
        return reply;
    }
    reply.answered = true;
    reply.value = FirstArgument(answer.get());
    return reply;
}

} // namespace Velmora::Util
