/*
 * Follows one file by its path below the watched folder, opening its parent folder afresh from the
 * root descriptor for each look, write check or move. HasModifications stores the identity and
 * time that QuietMs measures from, so it has to run first. MoveTaken compares against the identity
 * set by SetTaken, which must be stored before any move.
 */
#include "WatchFolderFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <glog/logging.h>

namespace Velmora::WatchFolder {

WatchFolderFile::WatchFolderFile(const QString& fileName, const QString& relative, QObject* parent)
    : QObject(parent)
    , m_fileName(fileName)
    , m_relative(relative)
{
    LOG(INFO) << "New file object added to watch folder.";
}

QString WatchFolderFile::Name() const
{
    return m_relative.section('/', -1);
}

QStringList WatchFolderFile::Folders() const
{
    // "sub/a.mp4" gives {"sub"}; a file directly in the watched folder gives an empty list.
    QStringList parts = m_relative.split('/', Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        parts.removeLast();
    return parts;
}

FileIdentity WatchFolderFile::Look(int root) const
{
    const Descriptor folder = OpenBelow(root, Folders(), false);
    if (!folder.IsOpen())
        return FileIdentity();
    return IdentityAt(folder.Get(), QFile::encodeName(Name()));
}

bool WatchFolderFile::HasModifications(int root)
{
    const FileIdentity now = Look(root);
    if (m_changeSeen.isValid() && now.SameContent(m_lastSeen))
        return false;
    // A vanished file is stored as an invalid identity, which callers check through LastSeen after
    // this call.
    m_lastSeen = now;
    m_changeSeen = QDateTime::currentDateTimeUtc();
    return true;
}

qint64 WatchFolderFile::QuietMs() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const qint64 seen = m_changeSeen.isValid() ? m_changeSeen.msecsTo(now) : 0;
    const qint64 modified = now.toMSecsSinceEpoch() - m_lastSeen.modifiedNs / 1000000;
    // A copy that keeps a year-old modification time but was first seen 3 seconds ago counts as
    // quiet for 3000 ms only. A modification time in the future gives a negative result, so the
    // file keeps waiting.
    return std::min(seen, modified);
}

bool WatchFolderFile::IsBeingWritten(int root) const
{
    const Descriptor folder = OpenBelow(root, Folders(), false);
    return folder.IsOpen() && IsOpenForWriting(folder.Get(), QFile::encodeName(Name()));
}

bool WatchFolderFile::MoveTaken(int root, const QStringList& target, QString* reason)
{
    const Descriptor from = OpenBelow(root, Folders(), false, reason);
    if (!from.IsOpen())
        return false;
    const QByteArray name = QFile::encodeName(Name());
    if (target.isEmpty()) {
        m_target.clear();
        LOG(INFO) << "Trying to remove file " << Name().toStdString();
        return TrashIfStill(from.Get(), name, m_taken, m_fileName, reason);
    }
    const Descriptor to = OpenBelow(root, target, true, reason);
    if (!to.IsOpen())
        return false;
    LOG(INFO) << "Trying to move file " << Name().toStdString() << " to " << target.join('/').toStdString();
    const QString moved = MoveIfStill(from.Get(), name, m_taken, to.Get(), Name(), reason);
    if (moved.isEmpty())
        return false;
    // Uses the name returned by the move, which can differ from Name() when that was already
    // taken.
    m_target = target.join('/') + '/' + moved;
    return true;
}

} // namespace Velmora::WatchFolder
