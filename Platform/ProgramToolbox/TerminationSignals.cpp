/*
 * Carries signals from an asynchronous handler into the Qt event loop through a pipe. The handler
 * writes one byte, the notifier wakes OnReadable, and that emits SignalReceived before calling the
 * handler or quitting. The pipe and the saved handlers are process-wide, so g_installed admits one
 * watcher at a time.
 */
#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <glog/logging.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Velmora::App {

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_installed{false};
struct sigaction g_previousTerm
{};
struct sigaction g_previousInt
{};

extern "C" void WriteSignalToPipe(int signalNumber)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full pipe only loses a repeated signal.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

bool MakePipe()
{
    if (::pipe(g_pipe) != 0)
        return false;
    // Non-blocking at both ends: the signal handler can't stall on a full pipe, and the read loop
    // in OnReadable ends once the pipe is empty.
    for (int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

void ClosePipe()
{
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    // The exchange tests and claims in one step, so two watchers can't both pass.
    if (g_installed.exchange(true)) {
        LOG(WARNING) << "Termination signals are already watched";
        return;
    }
    if (!MakePipe()) {
        g_installed = false;
        LOG(WARNING) << "Cannot watch termination signals: no pipe";
        return;
    }
    // The pipe and its reader exist before the handlers are installed, because a signal may arrive
    // immediately afterwards.
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignalWatcher::OnReadable);

    struct sigaction action
    {};
    action.sa_handler = &WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    ::sigaction(SIGINT, &action, &g_previousInt);
    m_active = true;
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    // A watcher that never became active must not touch the handlers or pipe of the active one.
    if (!m_active)
        return;
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    // The notifier goes before the descriptor it watches is closed.
    m_notifier.reset();
    ClosePipe();
    g_installed = false;
}

void TerminationSignalWatcher::OnReadable()
{
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
        m_lastSignal = byte;
        LOG(INFO) << "Received signal " << int(byte) << " (" << ::strsignal(byte) << "), quitting";
        emit SignalReceived(byte);
        if (m_handler)
            m_handler(byte);
        else
            QCoreApplication::quit();
    }
}

} // namespace Velmora::App
