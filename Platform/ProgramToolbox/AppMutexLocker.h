#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace Velmora::Util {

// A named lock between the processes of one user: a kernel lock (flock) on a file of the same
// private folder as the single-instance lock. A lock left by a process that is gone never keeps
// a later one out. Taking it again while this object holds it succeeds and changes nothing; a
// second object for the same name, in this process or another, is refused while one holds it.
class AppMutexLocker
{
public:
    explicit AppMutexLocker(const QStringList& names);
    ~AppMutexLocker();
    AppMutexLocker(const AppMutexLocker&) = delete;
    AppMutexLocker& operator=(const AppMutexLocker&) = delete;

    // True when every name is held by this object now.
    bool TryLock();
    void Unlock();
    bool IsLocked() const { return !m_fds.empty(); }

private:
    QStringList m_names;
    std::vector<int> m_fds;
};

} // namespace Velmora::Util
