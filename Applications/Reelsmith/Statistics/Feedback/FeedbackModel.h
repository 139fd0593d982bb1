#pragma once
// What the feedback form and the recommendation score share: the user's e-mail, the message
// and the score. Observers hear of every change at once, on the calling (GUI) thread.

#include "Velmora/Core/Interfaces/EventHandlerList.h"
#include "Velmora/Pointers.h"

#include <QString>

namespace Velmora::Converter::Feedback {

class IFeedbackModelObserver
{
public:
    virtual void OnUserEmailChanged() = 0;
    virtual void OnFeedbackChanged() = 0;
    virtual void OnNPSChanged() = 0;
    virtual ~IFeedbackModelObserver() = default;
};

class FeedbackModel : public Core::EventPublisher<IFeedbackModelObserver>
{
public:
    FeedbackModel();
    ~FeedbackModel() override;

    void RegisterEventHandler(IFeedbackModelObserver* observer) override;
    void UnregisterEventHandler(IFeedbackModelObserver* observer) override;

    QString GetUserEmail() const;
    void SetUserEmail(const QString& email);

    QString GetFeedback() const;
    // A text longer than GetMaxFeedbackLength() bytes of UTF-8 is ignored.
    void SetFeedback(const QString& text);
    int GetMaxFeedbackLength() const;

    // -1 before the first score; a score is clamped to 0..10.
    int GetNPS() const;
    void SetNPS(int score);

private:
    struct Impl;
    PropagateConstPtr<Impl> m_impl;
};

} // namespace Velmora::Converter::Feedback
