/*
 * Finds runs that did not end normally by the marker files they left. The order in Begin matters:
 * it makes the id, collects and deletes the markers already there, and only then writes its own.
 * End has to be reached on a normal exit, or the next Begin on the same folder reports this run.
 */
#include "SessionRecord.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <glog/logging.h>

namespace Velmora::Converter {

namespace {
const char* const MarkerSuffix = ".session";
} // namespace

SessionRecord& SessionRecord::Instance()
{
    static SessionRecord record;
    return record;
}

void SessionRecord::Begin(bool firstStart, const QString& folder)
{
    const QString dir = folder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/sessions"
        : folder;
    m_firstStart = firstStart;
    m_crashed.clear();
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString id;
    for (quint32 word : words)
        id += QString("%1").arg(word, 8, 16, QChar('0'));
    m_id = id.toStdString();
    // The id is already set by now, so the session has one even if the folder cannot be made.
    if (!QDir().mkpath(dir)) {
        LOG(WARNING) << "No session folder";
        return;
    }
    // Listed before this run's own marker exists, or the run would count itself as crashed.
    const QStringList markers =
        QDir(dir).entryList({QString("*") + MarkerSuffix}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& marker : markers) {
        // Cutting off the suffix leaves the id: "ab12.session" gives "ab12".
        m_crashed.push_back(marker.chopped(int(qstrlen(MarkerSuffix))).toStdString());
        QFile::remove(dir + '/' + marker);
    }
    m_marker = dir + '/' + id + MarkerSuffix;
    QFile file(m_marker);
    if (!file.open(QIODevice::WriteOnly))
        LOG(WARNING) << "The session marker cannot be written";
    if (!m_crashed.empty())
        LOG(INFO) << m_crashed.size() << " earlier session(s) did not end normally";
}

void SessionRecord::End()
{
    if (!m_marker.isEmpty())
        QFile::remove(m_marker);
    // Makes a second End do nothing.
    m_marker.clear();
}

void SessionRecord::Set(bool firstStart, std::vector<std::string> crashed, std::string id)
{
    m_firstStart = firstStart;
    m_crashed = std::move(crashed);
    m_id = std::move(id);
}

} // namespace Velmora::Converter
