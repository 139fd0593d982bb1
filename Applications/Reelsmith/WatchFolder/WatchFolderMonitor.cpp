#include "Applications/Reelsmith/WatchFolder/WatchFolderMonitor.h"

#include "BaseFacets/ThreadName.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Velmora::WatchFolder {

namespace {

// A look, in the monitor's thread's own terms.
struct Look
{
    std::string shown;
    int error = 0;
    bool isFolder = false;
    FileIdentity identity;
};

// The path with the links of its existing part resolved and the rest as written, as
// CanonicalPath gives it.
std::string Shown(const std::string& path)
{
    std::string head = path;
    std::string rest;
    for (;;) {
        if (char* real = ::realpath(head.c_str(), nullptr)) {
            std::string shown(real);
            std::free(real);
            if (!rest.empty())
                shown += (shown == "/" ? "" : "/") + rest;
            return shown;
        }
        const std::string::size_type slash = head.find_last_of('/');
        if (slash == std::string::npos || head == "/")
            return path;
        rest = head.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

Look LookAt(const std::string& path)
{
    Look look;
    look.identity = IdentityAtPath(path.c_str(), &look.error, &look.isFolder);
    look.shown = Shown(path);
    return look;
}

} // namespace

struct FolderMonitor::Shared
{
    ~Shared()
    {
        if (wake >= 0)
            ::close(wake);
    }

    // Held only to copy or set these fields, never while looking.
    std::mutex mutex;
    std::string path;
    int intervalMs = 0;
    unsigned generation = 0;
    // Null once the monitor is gone: nothing is posted any more and the thread ends.
    FolderMonitor* receiver = nullptr;
    bool started = false;
    // Written to wake the thread when the fields change.
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

FolderMonitor::FolderMonitor(QObject* parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->receiver = this;
}

FolderMonitor::~FolderMonitor()
{
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->receiver = nullptr;
        m_shared->path.clear();
    }
    if (m_shared->wake >= 0)
        ::eventfd_write(m_shared->wake, 1);
}

void FolderMonitor::Follow(const QString& path, int intervalMs)
{
    ++m_generation;
    m_path = path;
    bool start = false;
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->path = QFile::encodeName(path).toStdString();
        m_shared->intervalMs = std::max(intervalMs, 1);
        m_shared->generation = m_generation;
        start = !path.isEmpty() && !m_shared->started;
        m_shared->started = m_shared->started || start;
    }
    if (start)
        std::thread(&FolderMonitor::Run, m_shared).detach();
    else if (m_shared->wake >= 0)
        ::eventfd_write(m_shared->wake, 1);
}

void FolderMonitor::Run(const std::shared_ptr<Shared>& shared)
{
    Core::SetCurrentThreadName("rs-watch-folder");
    // Reports a change of the mount table since it was last polled (POLLPRI).
    const int mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    for (;;) {
        std::string path;
        int intervalMs = 0;
        unsigned generation = 0;
        {
            const std::lock_guard<std::mutex> lock(shared->mutex);
            if (!shared->receiver)
                break;
            path = shared->path;
            intervalMs = shared->intervalMs;
            generation = shared->generation;
        }
        struct pollfd fds[2] = {{shared->wake, POLLIN, 0}, {mounts, POLLPRI, 0}};
        const int waitMs = path.empty() ? (shared->wake >= 0 ? -1 : 1000) : intervalMs;
        const int ready = ::poll(fds, 2, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (fds[0].revents & POLLIN) {
            eventfd_t count = 0;
            ::eventfd_read(shared->wake, &count);
            // The path or interval changed: read them again (and look at once only when the
            // mount table changed as well).
            if (!(fds[1].revents & POLLPRI))
                continue;
        }
        if (path.empty())
            continue;
        const Look look = LookAt(path);
        const std::lock_guard<std::mutex> lock(shared->mutex);
        FolderMonitor* receiver = shared->receiver;
        if (!receiver)
            break;
        if (generation != shared->generation)
            continue;
        QMetaObject::invokeMethod(
            receiver,
            [receiver, generation, look] {
                if (generation != receiver->m_generation)
                    return;
                FolderSight sight;
                sight.path = receiver->m_path;
                sight.shown = QFile::decodeName(QByteArray::fromStdString(look.shown));
                sight.error = look.error;
                sight.isFolder = look.isFolder;
                sight.identity = look.identity;
                emit receiver->Seen(sight);
            },
            Qt::QueuedConnection);
    }
    if (mounts >= 0)
        ::close(mounts);
}

} // namespace Velmora::WatchFolder
