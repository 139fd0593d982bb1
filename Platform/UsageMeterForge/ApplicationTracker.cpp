/*
 * Records usage events as JSON lines in a local file while the user's consent holds. The factory
 * owns the process-wide tracker and the consent provider, and LocalFileTracker asks it for consent
 * at each event, so a changed answer applies from the next one. Errors take the same path as
 * events.
 */
#include "ApplicationTracker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <glog/logging.h>

namespace Velmora::Tracking {

namespace {

struct FactoryState
{
    std::mutex mutex;
    // Separates "not made yet" from a tracker deliberately set to null, which must not be replaced
    // by the default one.
    bool made = false;
    ApplicationTrackerPtr tracker;
    std::function<bool()> consent;
};

FactoryState& State()
{
    static FactoryState state;
    return state;
}

} // namespace

LocalFileTracker::LocalFileTracker(QString file, qint64 maxBytes)
    : m_file(std::move(file))
    , m_maxBytes(maxBytes)
{
}

QString LocalFileTracker::RotatedFile() const
{
    QString base = m_file;
    // Drops the six characters of ".jsonl", so "usage-events.jsonl" becomes
    // "usage-events.old.jsonl".
    if (base.endsWith(".jsonl"))
        base.chop(6);
    return base + ".old.jsonl";
}

bool LocalFileTracker::IsEnabled() const
{
    return ApplicationTrackerFactory::HasConsent();
}

void LocalFileTracker::SendEvent(const std::string& event, const std::map<std::string, std::string>& fields)
{
    if (!IsEnabled())
        return;
    QJsonObject values;
    for (const auto& [name, value] : fields)
        values.insert(QString::fromStdString(name), QString::fromStdString(value));
    QJsonObject record{{"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                       {"event", QString::fromStdString(event)},
                       {"fields", values}};
    // Compact JSON has no line breaks, as those inside texts are escaped, so each record stays on
    // one line.
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    // Keeps the size check, rotation and append together when several threads use this tracker.
    std::lock_guard<std::mutex> lock(m_mutex);
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    const QFileInfo current(m_file);
    // With a limit of 1000, a 950-byte file takes a 50-byte line but rotates for 51. An empty file
    // is never rotated, however long the line.
    if (current.exists() && current.size() > 0 && current.size() + line.size() > m_maxBytes) {
        // QFile::rename does not overwrite, so the older file has to go first.
        QFile::remove(RotatedFile());
        if (!QFile::rename(m_file, RotatedFile())) {
            LOG(WARNING) << "Cannot rotate the usage event file " << m_file.toStdString();
            // If the move fails, the recorded events are given up so that the file cannot keep
            // growing.
            QFile::remove(m_file);
        }
    }
    QFile file(m_file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        LOG(WARNING) << "Cannot record usage event in " << m_file.toStdString();
        return;
    }
    // Set after opening, because the file may have just been created.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(line);
}

void LocalFileTracker::SendError(const std::string& event, const std::string& message,
                                 const std::string& details)
{
    SendEvent(event, {{"message", message}, {"details", details}});
}

ApplicationTrackerPtr ApplicationTrackerFactory::GetApplicationTracker()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    if (!State().made) {
        State().made = true;
        State().tracker = ApplicationTrackerPtr(new LocalFileTracker(DefaultEventFile()));
    }
    return State().tracker;
}

void ApplicationTrackerFactory::SetApplicationTracker(ApplicationTrackerPtr tracker)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().made = true;
    State().tracker = std::move(tracker);
}

void ApplicationTrackerFactory::SetConsentProvider(std::function<bool()> provider)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().consent = std::move(provider);
}

bool ApplicationTrackerFactory::HasConsent()
{
    // The provider is copied and called outside the lock, so it may use the factory itself without
    // deadlocking. With no provider the answer is false.
    std::function<bool()> consent;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        consent = State().consent;
    }
    return consent && consent();
}

QString ApplicationTrackerFactory::DefaultEventFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/usage-events.jsonl";
}

} // namespace Velmora::Tracking
