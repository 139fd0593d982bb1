#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

namespace Velmora::WatchFolder {

class WatchFolder;

// One file found in the watched folder, from the scan that found it until its source file has
// been moved or deleted after the conversion. A child of the watch-folder service.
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
        Done = 5,      // the source file was moved or deleted
        Ignored = 6,   // was in the folder when watching began and the user kept it out
    };
    Q_ENUM(States)

    WatchFolderFile(const QString& fileName, QObject* parent);

    virtual States State() const { return m_state; }
    virtual void SetState(States state) { m_state = state; }
    virtual bool Exists() const;
    // Whether size or modification time differ from the last examination (the first examination
    // of an existing file always answers true); stores what it saw.
    virtual bool HasModifications();
    // Stores the target (empty: to the trash) and moves the source file there.
    virtual void Move(const QString& target);
    virtual void SetUid(unsigned uid) { m_uid = uid; }
    virtual bool CompareUid(unsigned uid) const { return m_uid != 0 && m_uid == uid; }
    virtual bool CompareFilename(const QString& name) const { return m_fileName == name; }

    const QString& FileName() const { return m_fileName; }
    unsigned Uid() const { return m_uid; }
    const QString& Target() const { return m_target; }
    const QDateTime& LastModified() const { return m_lastModified; }
    // The converted file, once the conversion succeeded.
    const QString& Output() const { return m_output; }
    void SetOutput(const QString& output) { m_output = output; }
    // Whether the last move or deletion worked.
    bool Moved() const { return m_moved; }

signals:
    void ForgetMe();
    void Log(const QString& message, const QString& level);

protected slots:
    virtual void TryMove();

private:
    QString m_fileName;
    unsigned m_uid = 0;
    QString m_target;
    States m_state = Waiting;
    QDateTime m_lastModified;
    qint64 m_lastSize = -1;
    QString m_output;
    bool m_moved = false;
};

} // namespace Velmora::WatchFolder
