#include "Applications/Reelsmith/WatchFolder/WatchFolderMonitor.h"

#include "Applications/Reelsmith/WatchFolder/WatchFolderPaths.h"
#include "BaseFacets/ThreadName.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Velmora::WatchFolder {

struct FolderMonitor::Shared
{
    ~Shared()
    {
        if (wake >= 0)
            ::close(wake);
    }

    // Held only to copy or set these fields, never while looking.
    std::mutex mutex;
    QString path;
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
        m_shared->path = path;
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

FolderSight FolderMonitor::Look(const QString& path)
{
    FolderSight sight;
    sight.path = path;
    sight.identity = IdentityAtPath(path, &sight.error, &sight.isFolder);
    sight.shown = CanonicalPath(path);
    return sight;
}

void FolderMonitor::Run(const std::shared_ptr<Shared>& shared)
{
    Core::SetCurrentThreadName("rs-watch-folder");
    // Reports a change of the mount table since it was last polled (POLLPRI).
    const int mounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    for (;;) {
        QString path;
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
        const int waitMs = path.isEmpty() ? (shared->wake >= 0 ? -1 : 1000) : intervalMs;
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
        if (path.isEmpty())
            continue;
        const FolderSight sight = Look(path);
        const std::lock_guard<std::mutex> lock(shared->mutex);
        FolderMonitor* receiver = shared->receiver;
        if (!receiver)
            break;
        if (generation != shared->generation)
            continue;
        QMetaObject::invokeMethod(
            receiver,
            [receiver, generation, sight] {
                if (generation == receiver->m_generation)
                    emit receiver->Seen(sight);
            },
            Qt::QueuedConnection);
    }
    if (mounts >= 0)
        ::close(mounts);
}

} // namespace Velmora::WatchFolder
