#include "AppMutexLocker.h"

#include "ProgramToolbox/SingleInstance.h"

#include <QFile>

#include <glog/logging.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Velmora::Util {

AppMutexLocker::AppMutexLocker(const QStringList& names)
    : m_names(names)
{
}

AppMutexLocker::~AppMutexLocker()
{
    Unlock();
}

bool AppMutexLocker::TryLock()
{
    if (IsLocked())
        return true;
    std::vector<int> taken;
    for (const QString& name : qAsConst(m_names)) {
        const QString file = App::SingleInstance::LockFileName(name);
        if (file.isEmpty()) {
            // No private folder: nothing found elsewhere could be trusted, so nobody else can
            // be seen either. The process works alone, as the single-instance lock does.
            LOG(WARNING) << "No private folder for the lock " << name.toStdString();
            continue;
        }
        const QByteArray path = QFile::encodeName(file);
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            PLOG(WARNING) << "Cannot open the lock " << path.constData();
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            for (const int held : taken)
                ::close(held);
            return false;
        }
        taken.push_back(fd);
    }
    // An object whose locks could not even be opened holds nothing, but is not refused.
    if (taken.empty())
        taken.push_back(-1);
    m_fds = std::move(taken);
    return true;
}

void AppMutexLocker::Unlock()
{
    for (const int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
    m_fds.clear();
}

} // namespace Velmora::Util
