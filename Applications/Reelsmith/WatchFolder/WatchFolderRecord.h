#pragma once

#include "Applications/Reelsmith/WatchFolder/WatchFolderFs.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>

namespace Velmora::WatchFolder {

// What the watch folder knows of one watched folder across runs, kept in the data folder under
// the folder's identity (device and inode), not its path. Files are known by identity (device,
// inode, size and modification time), which a rename, a move into a subfolder, chmod, chown, a
// new hard link or an extended attribute leave as they are, while new content changes it:
// - the files that were in the folder when watching of it first began ("already there"), until
//   the user says what becomes of them;
// - the files the user chose to leave where they are;
// - the files handled (converted and set aside, or left with a reason), so that a file left in
//   the folder after its conversion is not taken again while a new file at the same path is;
// - the outputs finished for files not yet set aside, so that a file whose output was complete
//   when the program ended is not converted a second time.
class WatchFolderRecord
{
public:
    // An output finished for a file: its name in "Converted" and its identity then.
    struct Output
    {
        QString name;
        FileIdentity identity;
    };

    // Reads the record of the folder `folder` below `dataFolder`; a folder watched for the first
    // time gets one that starts now.
    void Open(const QString& dataFolder, const FileIdentity& folder);
    void Close();
    bool IsOpen() const { return !m_path.isEmpty(); }
    QString Path() const { return m_path; }

    // When watching of this folder first began (nanoseconds since the epoch).
    std::int64_t FirstStartNs() const { return m_firstStartNs; }

    // Notes `present`, the files in the folder now, as the files already there when watching
    // began: once per folder, at its first start. A record kept before files were noted so
    // counts those that had not changed since the first start.
    void NoteFilesOfFirstStart(const QList<FileIdentity>& present);
    bool WasThereAtFirstStart(const FileIdentity& file) const { return m_old.contains(Key(file)); }
    // The user's answer for files already there: converted like new ones, or left in place.
    void ConvertOldFiles(const QList<FileIdentity>& files);
    void LeaveOldFiles(const QList<FileIdentity>& files);
    bool IsLeft(const FileIdentity& file) const { return m_left.contains(Key(file)); }

    bool IsHandled(const FileIdentity& file) const;
    void MarkHandled(const FileIdentity& file);

    // The output of `file` is finished; noted before its original is set aside.
    void MarkConverted(const FileIdentity& file, const Output& output);
    // The output noted for `file`; an empty name when none.
    Output ConvertedOutput(const FileIdentity& file) const { return m_converted.value(Key(file)); }
    void ForgetConverted(const FileIdentity& file);

    // Forgets the files that are not in `present` (they have left the folder).
    void KeepOnly(const QSet<QString>& present);

    static QString Key(const FileIdentity& file);

private:
    void Write();
    void Append(const QByteArray& line);

    QString m_path;
    std::int64_t m_firstStartNs = 0;
    bool m_firstFilesNoted = false;
    // Opened for the first time in this run: every file there now was there at the first start.
    bool m_new = false;
    QSet<QString> m_old;
    QSet<QString> m_left;
    QSet<QString> m_handled;
    QHash<QString, Output> m_converted;
};

} // namespace Velmora::WatchFolder
