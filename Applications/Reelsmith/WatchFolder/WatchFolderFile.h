#pragma once

#include "Applications/Reelsmith/WatchFolder/WatchFolderFs.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Velmora::WatchFolder {

// One file found in the watched folder, from the scan that found it until its source file has
// been moved or deleted after the conversion. A child of the watch-folder service. The file is
// known by its path below the watched folder and, once taken, by its identity: only that file
// is ever moved or deleted.
class WatchFolderFile : public QObject
{
    Q_OBJECT

public:
    enum States {
        Waiting = 0,   // found; examined until it stops changing
        Queued = 1,    // handed to the file list; the model has not reported it ready yet
        Ready = 2,     // the model item was analysed; it waits for the batch
        Converted = 3, // converted successfully
        Failed = 4,    // analysis or conversion failed
        Done = 5,      // the source file was moved or deleted, or left with a reason
        Ignored = 6,   // was in the folder when watching began and the user kept it out
        Again = 7,     // what the conversion met was not the file taken (it changed, was replaced,
                       // or its output could not go to "Converted"): taken afresh once its item
                       // has left the list
    };
    Q_ENUM(States)

    // `fileName` is the full path, `relative` its path below the watched folder ("sub/a.mp4").
    WatchFolderFile(const QString& fileName, const QString& relative, QObject* parent);

    States State() const { return m_state; }
    void SetState(States state) { m_state = state; }
    // What is at the file's path now, reached from the watched folder `root` without following
    // links; invalid when nothing (or no regular file) is there.
    FileIdentity Look(int root) const;
    // Whether the file differs from the last examination (the first one always answers true);
    // stores what it saw and when.
    bool HasModifications(int root);
    // How long the file has been unchanged: since its modification time, and since this service
    // last saw it change, whichever is shorter.
    qint64 QuietMs() const;
    // Whether a process holds the file open for writing now.
    bool IsBeingWritten(int root) const;
    const FileIdentity& LastSeen() const { return m_lastSeen; }
    // The file as it was when it was handed to the list.
    const FileIdentity& Taken() const { return m_taken; }
    void SetTaken(const FileIdentity& identity) { m_taken = identity; }

    // Moves the file, still the one taken, to the folder `target` below `root` (made when
    // missing) keeping its name, numbered when taken; an empty `target` sends it to the trash.
    // Returns false with `reason` when it stays.
    bool MoveTaken(int root, const QStringList& target, QString* reason);

    void SetUid(unsigned uid) { m_uid = uid; }
    bool CompareUid(unsigned uid) const { return m_uid != 0 && m_uid == uid; }
    bool CompareFilename(const QString& name) const { return m_fileName == name; }

    const QString& FileName() const { return m_fileName; }
    const QString& Relative() const { return m_relative; }
    QString Name() const;
    QStringList Folders() const;
    unsigned Uid() const { return m_uid; }
    // Where the source file went (empty: to the trash).
    const QString& Target() const { return m_target; }
    // The converted file, once the conversion succeeded.
    const QString& Output() const { return m_output; }
    void SetOutput(const QString& output) { m_output = output; }
    // The converted file as it was found in "Converted" once it was finished.
    const FileIdentity& OutputIdentity() const { return m_outputIdentity; }
    void SetOutputIdentity(const FileIdentity& identity) { m_outputIdentity = identity; }

signals:
    void ForgetMe();
    void Log(const QString& message, const QString& level);

private:
    QString m_fileName;
    QString m_relative;
    unsigned m_uid = 0;
    QString m_target;
    States m_state = Waiting;
    FileIdentity m_lastSeen;
    FileIdentity m_taken;
    QDateTime m_changeSeen;
    QString m_output;
    FileIdentity m_outputIdentity;
};

} // namespace Velmora::WatchFolder
