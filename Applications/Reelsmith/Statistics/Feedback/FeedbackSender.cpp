/*
 * Passes feedback texts and scores to the outbox sender and relays the outcome to the observers.
 * The shared state is the pending id: a send stores it, further sends get -1 while it is set, and
 * the finished signal clears it once the observers have been told. The free functions look after
 * the random id kept in the settings and do not touch the controller, which sees an id only
 * through the function it was given.
 */
#include "FeedbackSender.h"

#include "Applications/Reelsmith/Statistics/Feedback/FeedbackOutbox.h"
#include "ProgramShell/ISettingsManager.h"
#include "UsageMeterForge/ApplicationTracker.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <glog/logging.h>

namespace Velmora::Converter::Feedback {

namespace {
const std::string KEY_USER_ID = "FeedbackDialog/UserId";
constexpr int FeedbackPacketKind = 3;
} // namespace

class FeedbackSenderController::Impl : public QObject
{
public:
    Impl(FeedbackSenderController& owner, std::function<QString()> userId)
        : sender(new App::Feedback::FeedbackSender(&owner))
        , owner(owner)
        , userId(std::move(userId))
    {
        connect(sender, &App::Feedback::FeedbackSender::Finished, this, &Impl::OnFinished);
    }
    ~Impl() override { delete sender; }

    // A result for an id other than the pending one is dropped. Observers run before `pending` is
    // cleared, so a send started from inside OnSendingFinished is still refused with -1.
    void OnFinished(std::int64_t id, bool success)
    {
        if (id != pending)
            return;
        observers.PerformForEachEventHandler(
            [id, success](IFeedbackSenderObserver* observer) { observer->OnSendingFinished(id, success); });
        pending = -1;
    }

    App::Feedback::FeedbackSender* sender;
    FeedbackSenderController& owner;
    Core::EventHandlerList<IFeedbackSenderObserver, Core::SyncExecutePolicy> observers;
    const std::function<QString()> userId;
    RequestID pending = -1;
};

// The lambda keeps its own copy of the id, so each feedback request carries the same one.
FeedbackSenderController::FeedbackSenderController(const QString& userId)
    : m_impl(new Impl(*this, [userId] { return userId; }))
{
}

FeedbackSenderController::FeedbackSenderController(std::function<QString()> userId)
    : m_impl(new Impl(*this, std::move(userId)))
{
}

FeedbackSenderController::~FeedbackSenderController()
{
    // Destroys Impl, and the sender with it, while the controller that both were given is still a
    // whole object.
    m_impl.Reset();
}

void FeedbackSenderController::RegisterEventHandler(IFeedbackSenderObserver* observer)
{
    m_impl->observers.RegisterEventHandler(observer);
}

void FeedbackSenderController::UnregisterEventHandler(IFeedbackSenderObserver* observer)
{
    m_impl->observers.UnregisterEventHandler(observer);
}

IFeedbackSender::RequestID FeedbackSenderController::SendFeedback(const QString& text, const QString& email)
{
    if (m_impl->pending != -1)
        return -1;
    App::Feedback::FeedbackPacket packet;
    packet.email = email;
    packet.text = text;
    // Asked for at each request, so an id made or removed since the last one is picked up; with no
    // function set the id is empty.
    packet.userId = m_impl->userId ? m_impl->userId() : QString();
    packet.kind = FeedbackPacketKind;
    m_impl->pending = m_impl->sender->SendFeedback(packet);
    return m_impl->pending;
}

IFeedbackSender::RequestID FeedbackSenderController::SendNPS(int score)
{
    if (m_impl->pending != -1)
        return -1;
    m_impl->pending = m_impl->sender->SendNPS(score);
    return m_impl->pending;
}

QString GenerateUserId(App::ISettingsManager& settings)
{
    static const QRegularExpression valid("^[0-9A-F]{32}$");
    const QString stored = settings.ReadQString(KEY_USER_ID, QString());
    // A stored value of another form, such as an empty one or one with lower-case digits, is
    // replaced by a new id.
    if (valid.match(stored).hasMatch())
        return stored;
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString id;
    // Each word is padded to 8 digits, so four give 32: 0xABC becomes 00000ABC. Without the
    // upper-casing an id with letters would fail the pattern above and be replaced at the next
    // call.
    for (quint32 word : words)
        id += QString("%1").arg(word, 8, 16, QChar('0')).toUpper();
    settings.Write(KEY_USER_ID, id);
    settings.Sync();
    LOG(INFO) << "A new feedback id was made for this install";
    return id;
}

void ForgetUserId(App::ISettingsManager& settings)
{
    // With nothing stored there is no write, sync or log line; ConsentedUserId comes here at each
    // call without consent.
    if (settings.ReadQString(KEY_USER_ID, QString()).isEmpty())
        return;
    settings.Remove(KEY_USER_ID);
    settings.Sync();
    LOG(INFO) << "The feedback id of this install was removed";
}

QString ConsentedUserId(App::ISettingsManager& settings)
{
    if (Tracking::ApplicationTrackerFactory::HasConsent())
        return GenerateUserId(settings);
    // The old id is deleted, not just withheld, so consent given again later leads to a different
    // one.
    ForgetUserId(settings);
    return QString();
}

} // namespace Velmora::Converter::Feedback
