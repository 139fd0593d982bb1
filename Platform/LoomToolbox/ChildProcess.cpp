/*
 * Starts a program with posix_spawnp and reports its end through the caller's event loop.
 * SpawnProgram prepares arguments, streams and signal handling, then passes the new pid to a
 * ChildWatch. The watch is woken by a descriptor or a timer, reaps the child, calls the callback
 * and deletes itself. The calling thread must therefore run a Qt event loop, or the child stays
 * unreaped and the callback never comes.
 */
#include "ChildProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Velmora::Util {

namespace {

// Reaps `pid` once it ended: its exit code (-1 for a signal), or nothing yet.
bool Reaped(pid_t pid, int& exitCode)
{
    int status = 0;
    pid_t got;
    do
        got = ::waitpid(pid, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0)
        return false;
    // A failed waitpid (ECHILD, say, when the child was already reaped elsewhere) also counts as
    // ended, or the watch would go on looking forever. An exit with 3 gives 3; death by SIGKILL
    // gives -1.
    exitCode = got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

// Watches one child to its end: through its process descriptor where the kernel gives one,
// else by looking every 100 ms.
class ChildWatch : public QObject
{
public:
    ChildWatch(pid_t pid, std::function<void(int)> finished)
        : m_pid(pid)
        , m_finished(std::move(finished))
    {
        // The descriptor turns readable when the child ends. A kernel without this call returns
        // -1, which selects the timer.
        m_fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (m_fd >= 0) {
            auto* notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this] { Look(); });
        } else {
            auto* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] { Look(); });
            timer->start(100);
        }
    }

    ~ChildWatch() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    void Look()
    {
        int exitCode = -1;
        if (!Reaped(m_pid, exitCode))
            return;
        if (m_finished)
            m_finished(exitCode);
        // Look runs inside a signal of the notifier or timer this object owns, so deleting at once
        // would destroy the sender during its own signal.
        deleteLater();
    }

    pid_t m_pid;
    int m_fd = -1;
    std::function<void(int)> m_finished;
};

} // namespace

bool SpawnProgram(const QString& program, const QStringList& arguments,
                  std::function<void(int exitCode)> finished, QString* error)
{
    const QByteArray file = QFile::encodeName(program);
    std::vector<QByteArray> storage;
    storage.push_back(file);
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    // The pointers lead into storage, which must stay alive and unchanged until the spawn returns.
    // A program with one argument gives two pointers and the closing null that ends the list.
    std::vector<char*> argv;
    for (QByteArray& one : storage)
        argv.push_back(one.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // Stream 0 is opened for reading, 1 and 2 for writing.
    for (int stream = 0; stream < 3; ++stream)
        ::posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream ? O_WRONLY : O_RDONLY, 0);
    // The program ignores SIGPIPE, and a thread may block signals: the child gets the defaults.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, file.constData(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // The spawn call returns its error number instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(rc));
        return false;
    }
    // The watch frees itself after the child's end; on other threads it gets no parent, since a
    // QObject and its parent must share a thread.
    auto* watch = new ChildWatch(pid, std::move(finished));
    // Gone with the application at the latest, where it lives on the application's thread.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        watch->setParent(QCoreApplication::instance());
    return true;
}

} // namespace Velmora::Util
