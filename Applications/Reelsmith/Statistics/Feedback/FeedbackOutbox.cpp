/*
 * Turns each request into a JSON record and stores it as a file in the outbox folder. Both send
 * methods go through Post, which takes an id, prepares the folder, writes the file, trims old ones
 * and queues the Finished signal. The id counter and the folder setting are shared by every sender
 * in the process.
 */
#include "FeedbackOutbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>

#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::App::Feedback {

namespace {

// Atomic, so senders on different threads never get the same id. It starts again with each
// process; the time in the file name tells the runs apart.
std::atomic<std::int64_t> g_lastRequestId{0};

std::mutex g_folderMutex;
QString g_folder;

// Writes `data` to a new file that only the user can read; false when it cannot.
bool WritePrivateFile(const QString& path, const QByteArray& data)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes an existing name an error, so an earlier request is never overwritten.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    qint64 written = 0;
    while (written < data.size()) {
        // write may take only part of the data or be interrupted by a signal, so the loop goes on
        // from what was written.
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // Success means the data was flushed to the disk; after a failure the partial file is removed,
    // so the outbox does not keep it.
    const bool ok = written == data.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        ::unlink(name.constData());
    return ok;
}

// The request files of the outbox, oldest first: the time in their names orders them, then the
// request number.
QStringList RequestsOldestFirst(const QDir& folder)
{
    QStringList names = folder.entryList({"feedback-*.json", "nps-*.json"}, QDir::Files);
    // The kind is left out of the key, so both kinds share one order. The number is compared as a
    // number: at equal times "nps-…-9" comes before "feedback-…-10". A name without three parts is
    // compared whole and, starting with a letter, sorts after the numeric times.
    const auto key = [](const QString& name) {
        const QStringList parts = name.section('.', 0, 0).split('-');
        return parts.size() == 3 ? std::make_pair(parts[1], parts[2].toLongLong())
                                 : std::make_pair(name, 0LL);
    };
    std::sort(names.begin(), names.end(),
              [&](const QString& a, const QString& b) { return key(a) < key(b); });
    return names;
}

void KeepNewest(const QString& folder, int limit)
{
    QDir dir(folder);
    const QStringList names = RequestsOldestFirst(dir);
    // With 23 files and a limit of 20, the indexes 0 to 2 are removed, the three oldest.
    for (int i = 0; i + limit < names.size(); ++i)
        if (!dir.remove(names[i]))
            LOG(WARNING) << "Cannot remove an old feedback request from the outbox";
}

} // namespace

FeedbackSender::FeedbackSender(QObject* parent)
    : QObject(parent)
{
}

QString FeedbackSender::OutboxFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_folder.isEmpty())
            return g_folder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/feedback-outbox";
}

void FeedbackSender::SetOutboxFolder(const QString& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_folder = folder;
}

std::int64_t FeedbackSender::SendFeedback(const FeedbackPacket& packet)
{
    const QJsonObject record{{"email", packet.email},
                             {"text", packet.text},
                             {"field3", packet.reserved1},
                             {"userId", packet.userId},
                             {"field5", packet.reserved2},
                             {"kind", packet.kind},
                             {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    return Post("feedback", QJsonDocument(record).toJson(QJsonDocument::Indented));
}

std::int64_t FeedbackSender::SendNPS(int score)
{
    const QJsonObject record{{"nps", score}, {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    return Post("nps", QJsonDocument(record).toJson(QJsonDocument::Indented));
}

std::int64_t FeedbackSender::Post(const char* kind, const QByteArray& json)
{
    const std::int64_t id = ++g_lastRequestId;
    const QString folder = OutboxFolder();
    bool ok = QDir().mkpath(folder);
    // mkpath leaves an existing folder's mode alone and a new one's to the umask, so the mode is
    // set each time; if that fails, nothing is written.
    if (ok)
        ok = ::chmod(QFile::encodeName(folder).constData(), S_IRWXU) == 0;
    const QString file = QString("%1-%2-%3.json")
                             .arg(QString::fromLatin1(kind))
                             .arg(QDateTime::currentDateTimeUtc().toString("yyyyMMddhhmmsszzz"))
                             .arg(id);
    if (ok)
        ok = WritePrivateFile(folder + '/' + file, json);
    if (ok) {
        LOG(INFO) << "Feedback request " << id << " written to the outbox as " << file.toStdString();
        // Trimming follows a successful write only, so a failed request costs no older one.
        KeepNewest(folder, kOutboxLimit);
    } else
        LOG(WARNING) << "Feedback request " << id << " could not be written to the outbox";
    // Queued even on failure, so the caller has the returned id before Finished names it. Needs a
    // running event loop, and is dropped if the sender is destroyed first.
    QTimer::singleShot(0, this, [this, id, ok] { emit Finished(id, ok); });
    return id;
}

} // namespace Velmora::App::Feedback
