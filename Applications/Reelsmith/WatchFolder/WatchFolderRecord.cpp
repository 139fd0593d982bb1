/*
 * Holds the knowledge of one watched folder in sets and mirrors it in a text file with one tagged
 * line per fact. Open replays the lines from top to bottom, so a later line can replace or cancel
 * an earlier one. Marking a file handled or converted therefore just adds a line, while the other
 * changes rewrite the file from the sets. A failed write is logged and the sets stay changed, so
 * the current run goes on with what it knows.
 */
#include "WatchFolderRecord.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <chrono>
#include <cstring>

#include <glog/logging.h>

namespace Velmora::WatchFolder {

namespace {

// Tags followed by a value end in a space, so that cutting off the tag leaves the bare value;
// "first-files" has none and is compared as a whole line.
constexpr const char* kFirstStart = "first-start ";
constexpr const char* kFirstFiles = "first-files";
constexpr const char* kOld = "old ";
constexpr const char* kLeft = "left ";
constexpr const char* kHandled = "handled ";
constexpr const char* kConverted = "converted ";

FileIdentity FromKey(const QString& key)
{
    // Reverses Key: "5 77 1500 900" gives device 5, inode 77, size 1500 and modification time 900.
    // Any other number of parts gives a default identity.
    const QStringList parts = key.split(' ');
    FileIdentity id;
    if (parts.size() != 4)
        return id;
    id.device = parts[0].toULongLong();
    id.inode = parts[1].toULongLong();
    id.size = parts[2].toLongLong();
    id.modifiedNs = parts[3].toLongLong();
    return id;
}

// Tabs part the fields because the keys contain spaces. Base64 has neither tabs nor line breaks,
// so "a.mp4" is stored as "YS5tcDQ=" and any name stays within its line.
QByteArray ConvertedLine(const QString& key, const WatchFolderRecord::Output& output)
{
    // The name may hold any character but '/', a line break too.
    return QByteArray(kConverted) + key.toUtf8() + '\t' + WatchFolderRecord::Key(output.identity).toUtf8()
        + '\t' + output.name.toUtf8().toBase64() + '\n';
}

} // namespace

QString WatchFolderRecord::Key(const FileIdentity& file)
{
    // This text is both the lookup key of the sets and the form on disk, so a changed format would
    // no longer match the records already written.
    return QString("%1 %2 %3 %4").arg(file.device).arg(file.inode).arg(file.size).arg(file.modifiedNs);
}

void WatchFolderRecord::Open(const QString& dataFolder, const FileIdentity& folder)
{
    // Without this, entries of a folder opened earlier would mix with those read now.
    Close();
    const QString records = dataFolder + "/WatchFolder";
    QDir().mkpath(records);
    m_path =
        QString("%1/%2-%3-%4.txt").arg(records).arg(folder.device).arg(folder.inode).arg(folder.modifiedNs);
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) {
        const auto rest = [](const QString& line, const char* tag) { return line.mid(int(strlen(tag))); };
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(kFirstStart)) {
                m_firstStartNs = rest(line, kFirstStart).toLongLong();
            } else if (line == kFirstFiles) {
                m_firstFilesNoted = true;
            } else if (line.startsWith(kOld)) {
                m_old.insert(rest(line, kOld));
            } else if (line.startsWith(kLeft)) {
                m_left.insert(rest(line, kLeft));
            } else if (line.startsWith(kHandled)) {
                const QString key = rest(line, kHandled);
                m_handled.insert(key);
                // MarkHandled leaves the older "converted" line in the file, so reading has to
                // cancel it here.
                m_converted.remove(key);
            } else if (line.startsWith(kConverted)) {
                const QStringList fields = rest(line, kConverted).split('\t');
                // The fields are the source's key, the output's key and the encoded name; a line
                // with another count, such as one cut short, is passed over.
                if (fields.size() == 3)
                    m_converted.insert(fields[0],
                                       {QString::fromUtf8(QByteArray::fromBase64(fields[2].toLatin1())),
                                        FromKey(fields[1])});
            }
        }
    }
    // Reached when there was no file to read or it held no usable start time.
    if (m_firstStartNs <= 0) {
        // To the nanosecond: a file that came just before must not count as come after.
        m_firstStartNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        m_new = true;
        Write();
    }
}

void WatchFolderRecord::Close()
{
    m_path.clear();
    m_firstStartNs = 0;
    m_firstFilesNoted = false;
    m_new = false;
    m_old.clear();
    m_left.clear();
    m_handled.clear();
    m_converted.clear();
}

void WatchFolderRecord::NoteFilesOfFirstStart(const QList<FileIdentity>& present)
{
    if (!IsOpen() || m_firstFilesNoted)
        return;
    // With a first start at 1000, an older record takes in a file changed at 900 and not one
    // changed at 1100; a new record takes in both.
    for (const FileIdentity& file : present) {
        // An older record knew only when watching began: what has not changed since was there.
        if (m_new || file.changedNs <= m_firstStartNs)
            m_old.insert(Key(file));
    }
    // Set for an empty folder too, so that files arriving later are not taken for old ones.
    m_firstFilesNoted = true;
    Write();
}

void WatchFolderRecord::ConvertOldFiles(const QList<FileIdentity>& files)
{
    for (const FileIdentity& file : files)
        m_old.remove(Key(file));
    Write();
}

void WatchFolderRecord::LeaveOldFiles(const QList<FileIdentity>& files)
{
    for (const FileIdentity& file : files) {
        m_old.remove(Key(file));
        m_left.insert(Key(file));
    }
    Write();
}

bool WatchFolderRecord::IsHandled(const FileIdentity& file) const
{
    return m_handled.contains(Key(file));
}

void WatchFolderRecord::MarkHandled(const FileIdentity& file)
{
    if (!IsOpen() || !file.IsValid() || IsHandled(file))
        return;
    const QString key = Key(file);
    m_handled.insert(key);
    // The same cancelling as in Open, so that memory and a record read again agree.
    m_converted.remove(key);
    Append(QByteArray(kHandled) + key.toUtf8() + '\n');
}

void WatchFolderRecord::MarkConverted(const FileIdentity& file, const Output& output)
{
    if (!IsOpen() || !file.IsValid() || output.name.isEmpty())
        return;
    const QString key = Key(file);
    m_converted.insert(key, output);
    // On reading, a later line for the same key replaces the earlier one, as the insert does here.
    Append(ConvertedLine(key, output));
}

void WatchFolderRecord::ForgetConverted(const FileIdentity& file)
{
    // No tag stands for "no longer converted", so the line can only go by rewriting the file.
    if (m_converted.remove(Key(file)) > 0)
        Write();
}

void WatchFolderRecord::KeepOnly(const QSet<QString>& present)
{
    const auto sizes = [this] {
        return m_old.size() + m_left.size() + m_handled.size() + m_converted.size();
    };
    // Entries are only removed below, so an equal total means that nothing changed and the file
    // need not be written.
    const int before = sizes();
    m_old.intersect(present);
    m_left.intersect(present);
    m_handled.intersect(present);
    for (auto it = m_converted.begin(); it != m_converted.end();)
        it = present.contains(it.key()) ? std::next(it) : m_converted.erase(it);
    if (sizes() != before)
        Write();
}

void WatchFolderRecord::Append(const QByteArray& line)
{
    QFile out(m_path);
    if (!out.open(QIODevice::Append) || out.write(line) != line.size())
        LOG(WARNING) << "Cannot add to the watch-folder record " << m_path.toStdString();
}

void WatchFolderRecord::Write()
{
    if (!IsOpen())
        return;
    QByteArray data = QByteArray(kFirstStart) + QByteArray::number(qint64(m_firstStartNs)) + '\n';
    if (m_firstFilesNoted)
        data += QByteArray(kFirstFiles) + '\n';
    const auto lines = [&data](const char* tag, const QSet<QString>& keys) {
        for (const QString& key : keys)
            data += QByteArray(tag) + key.toUtf8() + '\n';
    };
    lines(kOld, m_old);
    lines(kLeft, m_left);
    // Handled lines must come before converted ones: a file marked converted after it was handled
    // is in both sets, and the reverse order would drop its output on reading.
    lines(kHandled, m_handled);
    for (auto it = m_converted.cbegin(); it != m_converted.cend(); ++it)
        data += ConvertedLine(it.key(), it.value());
    // QSaveFile replaces the record only on commit, so a failed write leaves the previous one in
    // place.
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        LOG(WARNING) << "Cannot write the watch-folder record " << m_path.toStdString();
}

} // namespace Velmora::WatchFolder
