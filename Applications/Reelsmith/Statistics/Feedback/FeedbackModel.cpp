/*
 * Holds the values shared by the survey dialogs and tells observers when one really changes. Each
 * setter drops an equal value, stores a new one and only then notifies, so an observer that reads
 * back through a getter sees the new value.
 */
#include "FeedbackModel.h"

#include <algorithm>

namespace Velmora::Converter::Feedback {

namespace {
constexpr int MaxFeedbackLength = 1300;
} // namespace

struct FeedbackModel::Impl
{
    QString email;
    QString feedback;
    // Outside 0..10, so the first score counts as a change even when it is 0.
    int nps = -1;
    Core::EventHandlerList<IFeedbackModelObserver, Core::SyncExecutePolicy> observers;
};

FeedbackModel::FeedbackModel()
    : m_impl(new Impl)
{
}

// Defined here because Impl is incomplete in the header.
FeedbackModel::~FeedbackModel() = default;

void FeedbackModel::RegisterEventHandler(IFeedbackModelObserver* observer)
{
    m_impl->observers.RegisterEventHandler(observer);
}

void FeedbackModel::UnregisterEventHandler(IFeedbackModelObserver* observer)
{
    m_impl->observers.UnregisterEventHandler(observer);
}

QString FeedbackModel::GetUserEmail() const
{
    return m_impl->email;
}

void FeedbackModel::SetUserEmail(const QString& email)
{
    if (email == m_impl->email)
        return;
    m_impl->email = email;
    m_impl->observers.PerformForEachEventHandler(
        [](IFeedbackModelObserver* observer) { observer->OnUserEmailChanged(); });
}

QString FeedbackModel::GetFeedback() const
{
    return m_impl->feedback;
}

void FeedbackModel::SetFeedback(const QString& text)
{
    // Bytes count, not characters: 650 two-byte letters make 1300 and pass, one more is refused,
    // and the old text stays without any notice.
    if (text.toUtf8().size() > MaxFeedbackLength || text == m_impl->feedback)
        return;
    m_impl->feedback = text;
    m_impl->observers.PerformForEachEventHandler(
        [](IFeedbackModelObserver* observer) { observer->OnFeedbackChanged(); });
}

int FeedbackModel::GetMaxFeedbackLength() const
{
    return MaxFeedbackLength;
}

int FeedbackModel::GetNPS() const
{
    return m_impl->nps;
}

void FeedbackModel::SetNPS(int score)
{
    // 12 becomes 10 and -3 becomes 0, so -1 cannot come back.
    score = std::clamp(score, 0, 10);
    if (score == m_impl->nps)
        return;
    m_impl->nps = score;
    m_impl->observers.PerformForEachEventHandler(
        [](IFeedbackModelObserver* observer) { observer->OnNPSChanged(); });
}

} // namespace Velmora::Converter::Feedback
