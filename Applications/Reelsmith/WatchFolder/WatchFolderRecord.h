#pragma once

#include "Applications/Reelsmith/WatchFolder/WatchFolderFs.h"

#include <QSet>
#include <QString>

#include <cstdint>

namespace Velmora::WatchFolder {

// What the watch folder knows of one watched folder across runs, kept in the data folder under
// the folder's identity (device and inode), not its path: when watching first began, and the
// files it has handled (by identity), so that a file left in the folder after its conversion is
// not taken again while a new file at the same path is.
class WatchFolderRecord
{
public:
    // Reads the record of the folder `folder` below `dataFolder`; a folder watched for the first
    // time gets one that starts now.
    void Open(const QString& dataFolder, const FileIdentity& folder);
    void Close();
    bool IsOpen() const { return !m_path.isEmpty(); }
    QString Path() const { return m_path; }

    // When watching of this folder first began (nanoseconds since the epoch).
    std::int64_t FirstStartNs() const { return m_firstStartNs; }
    // Whether the file arrived after watching first began (created, changed or renamed into place).
    bool ArrivedSinceFirstStart(const FileIdentity& file) const { return file.changedNs > m_firstStartNs; }

    bool IsHandled(const FileIdentity& file) const;
    void MarkHandled(const FileIdentity& file);
    // Forgets the handled files that are not in `present` (they have left the folder).
    void KeepOnly(const QSet<QString>& present);

    static QString Key(const FileIdentity& file);

private:
    void Write();

    QString m_path;
    std::int64_t m_firstStartNs = 0;
    QSet<QString> m_handled;
};

} // namespace Velmora::WatchFolder
