#pragma once
// Looks at where the watched folder's path leads, off the GUI thread: each interval, and at once
// whenever a disk is mounted or unmounted anywhere (the mount table of the process, polled for its
// change). A look at a folder on a network share that stopped answering may take minutes; it then
// holds only the monitor's own thread, which nobody waits for (it is never joined: it ends when
// it next wakes after its owner is gone, or with the process).

#include "Applications/Reelsmith/WatchFolder/WatchFolderFs.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Velmora::WatchFolder {

// What a path led to at one look.
struct FolderSight
{
    QString path;
    // The path with the links of its existing part resolved, for messages.
    QString shown;
    // 0 when the path leads to something, otherwise why it does not (errno).
    int error = 0;
    bool isFolder = false;
    // The folder's identity (IdentityOf), when it leads to one.
    FileIdentity identity;
};

// Lives on the thread that makes it; its sights arrive there, in order.
class FolderMonitor : public QObject
{
    Q_OBJECT

public:
    explicit FolderMonitor(QObject* parent = nullptr);
    ~FolderMonitor() override;

    // From now on a sight of `path` each `intervalMs` and after every mount or unmount; sights
    // of an earlier path that are still on their way are dropped. An empty path stops them.
    void Follow(const QString& path, int intervalMs);
    void Stop() { Follow(QString(), 0); }
    const QString& Path() const { return m_path; }

signals:
    void Seen(const FolderSight& sight);

private:
    struct Shared;
    // The thread's loop: plain system calls only (it may still run while the process ends).
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    QString m_path;
    unsigned m_generation = 0;
};

} // namespace Velmora::WatchFolder
