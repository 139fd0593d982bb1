#include "WatchFolderFile.h"

#include "Applications/Reelsmith/WatchFolder.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <glog/logging.h>

namespace Velmora::WatchFolder {

WatchFolderFile::WatchFolderFile(const QString& fileName, QObject* parent)
    : QObject(parent)
    , m_fileName(fileName)
{
    LOG(INFO) << "New file object added to watch folder.";
}

bool WatchFolderFile::Exists() const
{
    return QFileInfo(m_fileName).isFile();
}

bool WatchFolderFile::HasModifications()
{
    const QFileInfo info(m_fileName);
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    if (m_lastModified.isValid() && modified == m_lastModified && size == m_lastSize)
        return false;
    m_lastModified = modified;
    m_lastSize = size;
    return true;
}

void WatchFolderFile::Move(const QString& target)
{
    m_target = target;
    if (!m_target.isEmpty())
        LOG(INFO) << "And now, our file goes to " << m_target.toStdString();
    TryMove();
}

void WatchFolderFile::TryMove()
{
    const QString name = QFileInfo(m_fileName).fileName();
    QString message;
    m_moved = false;
    if (!m_target.isEmpty()) {
        const QFileInfo wanted(m_target);
        if (!QDir().mkpath(wanted.absolutePath())) {
            LOG(WARNING) << "Cannot create the folder " << wanted.absolutePath().toStdString();
        } else {
            const QString free = FreeTarget(wanted.absoluteFilePath());
            if (!free.isEmpty()) {
                m_target = free;
                LOG(INFO) << "Trying to move file " << name.toStdString() << " to " << m_target.toStdString();
                // Never over an existing file: the rename below refuses to replace one.
                m_moved = QFile::rename(m_fileName, m_target);
            }
        }
        message = tr("Original file is moved after conversion. %1").arg(name);
    } else {
        LOG(INFO) << "Trying to remove file " << name.toStdString();
        m_moved = QFile::moveToTrash(m_fileName);
        message = tr("Original file is deleted after conversion: %1").arg(name);
    }
    if (!m_moved) {
        LOG(WARNING) << "Cannot move or delete " << m_fileName.toStdString();
        return;
    }
    LOG(INFO) << "So, we have a succes!";
    SetState(Done);
    emit Log(message, WatchFolder::LogInfo);
    emit ForgetMe();
}

} // namespace Velmora::WatchFolder
