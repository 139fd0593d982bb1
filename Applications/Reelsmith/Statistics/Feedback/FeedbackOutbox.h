#pragma once
// The feedback sender of this build. Nothing reaches the network: each request is written as one
// JSON file to an outbox folder of the program's data folder, readable by the user only, and its
// end is reported from the event loop. The outbox keeps the newest kOutboxLimit requests. The
// sender never logs the e-mail or the message.

#include <QObject>
#include <QString>

#include <cstdint>

namespace Velmora::App::Feedback {

// One feedback message, in the order of its fields.
struct FeedbackPacket
{
    QString email;
    QString text;
    QString reserved1;
    QString userId;
    QString reserved2;
    int kind = 0;
};

class FeedbackSender : public QObject
{
    Q_OBJECT

public:
    static constexpr int kOutboxLimit = 20;

    explicit FeedbackSender(QObject* parent = nullptr);

    // Each returns the request's id (rising from 1 per process); Finished follows with that id.
    std::int64_t SendFeedback(const FeedbackPacket& packet);
    std::int64_t SendNPS(int score);

    // "<local data folder>/feedback-outbox" unless a folder was set (tests).
    static QString OutboxFolder();
    // An empty folder restores the default.
    static void SetOutboxFolder(const QString& folder);

signals:
    void Finished(qint64 requestId, bool success);

private:
    std::int64_t Post(const char* kind, const QByteArray& json);
};

} // namespace Velmora::App::Feedback
