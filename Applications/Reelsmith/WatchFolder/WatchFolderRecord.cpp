#include "WatchFolderRecord.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <chrono>
#include <cstring>

#include <glog/logging.h>

namespace Velmora::WatchFolder {

namespace {

constexpr const char* kFirstStart = "first-start ";
constexpr const char* kHandled = "handled ";

} // namespace

QString WatchFolderRecord::Key(const FileIdentity& file)
{
    return QString("%1 %2 %3 %4").arg(file.device).arg(file.inode).arg(file.size).arg(file.modifiedNs);
}

void WatchFolderRecord::Open(const QString& dataFolder, const FileIdentity& folder)
{
    Close();
    const QString records = dataFolder + "/WatchFolder";
    QDir().mkpath(records);
    m_path =
        QString("%1/%2-%3-%4.txt").arg(records).arg(folder.device).arg(folder.inode).arg(folder.modifiedNs);
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(kFirstStart))
                m_firstStartNs = line.mid(int(strlen(kFirstStart))).toLongLong();
            else if (line.startsWith(kHandled))
                m_handled.insert(line.mid(int(strlen(kHandled))));
        }
    }
    if (m_firstStartNs <= 0) {
        // To the nanosecond: a file that came just before must not count as come after.
        m_firstStartNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        Write();
    }
}

void WatchFolderRecord::Close()
{
    m_path.clear();
    m_firstStartNs = 0;
    m_handled.clear();
}

bool WatchFolderRecord::IsHandled(const FileIdentity& file) const
{
    return m_handled.contains(Key(file));
}

void WatchFolderRecord::MarkHandled(const FileIdentity& file)
{
    if (!IsOpen() || !file.IsValid() || IsHandled(file))
        return;
    m_handled.insert(Key(file));
    QFile out(m_path);
    if (!out.open(QIODevice::Append) || out.write(QByteArray(kHandled) + Key(file).toUtf8() + '\n') < 0)
        LOG(WARNING) << "Cannot add to the watch-folder record " << m_path.toStdString();
}

void WatchFolderRecord::KeepOnly(const QSet<QString>& present)
{
    const int before = m_handled.size();
    m_handled.intersect(present);
    if (m_handled.size() != before)
        Write();
}

void WatchFolderRecord::Write()
{
    if (!IsOpen())
        return;
    QByteArray data = QByteArray(kFirstStart) + QByteArray::number(qint64(m_firstStartNs)) + '\n';
    for (const QString& key : qAsConst(m_handled))
        data += QByteArray(kHandled) + key.toUtf8() + '\n';
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        LOG(WARNING) << "Cannot write the watch-folder record " << m_path.toStdString();
}

} // namespace Velmora::WatchFolder
