#pragma once
// Hands one feedback or score request at a time to the outbox sender and tells its observers
// when that request has finished. GUI thread only.

#include "Velmora/Core/Interfaces/EventHandlerList.h"
#include "Velmora/Pointers.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace Velmora::App {
class ISettingsManager;
} // namespace Velmora::App

namespace Velmora::Converter::Feedback {

class IFeedbackSenderObserver;

class IFeedbackSender : public Core::EventPublisher<IFeedbackSenderObserver>
{
public:
    // -1: no request.
    using RequestID = std::int64_t;

    // Each returns the new request's id, or -1 (nothing sent) while another request is pending.
    virtual RequestID SendFeedback(const QString& text, const QString& email) = 0;
    virtual RequestID SendNPS(int score) = 0;
};

class IFeedbackSenderObserver
{
public:
    virtual void OnSendingFinished(IFeedbackSender::RequestID id, bool success) = 0;
    virtual ~IFeedbackSenderObserver() = default;
};

class FeedbackSenderController : public QObject, public IFeedbackSender
{
    Q_OBJECT

public:
    explicit FeedbackSenderController(const QString& userId);
    // `userId` is asked at each request for the id that goes with it (empty: none).
    explicit FeedbackSenderController(std::function<QString()> userId);
    ~FeedbackSenderController() override;

    void RegisterEventHandler(IFeedbackSenderObserver* observer) override;
    void UnregisterEventHandler(IFeedbackSenderObserver* observer) override;

    RequestID SendFeedback(const QString& text, const QString& email) override;
    RequestID SendNPS(int score) override;

private:
    class Impl;
    PropagateConstPtr<Impl> m_impl;
};

// The id that goes with this install's feedback: 32 upper-case hexadecimal digits of random
// bytes, made on first use and kept in `settings`. It says nothing about the machine or the user.
QString GenerateUserId(App::ISettingsManager& settings);
// Removes the id from `settings`; the next GenerateUserId makes a new one.
void ForgetUserId(App::ISettingsManager& settings);
// The id while the user agrees to usage statistics, made then if there is none; without that
// consent the id is removed and none is given (empty).
QString ConsentedUserId(App::ISettingsManager& settings);

} // namespace Velmora::Converter::Feedback
