#include "TranscodeBase/BatchRemainingTime.h"

#include <algorithm>
#include <cmath>

namespace Velmora {

BatchRemainingTime::BatchRemainingTime(double total)
    : m_total(total)
{
}

double BatchRemainingTime::WindowStart(double now)
{
    // Never earlier than at a time before, so samples before it are never needed again.
    return now - std::clamp(now / 3.0, kShortestWindowSeconds, kLongestWindowSeconds);
}

void BatchRemainingTime::Add(double workingSeconds, double done)
{
    if (!std::isfinite(workingSeconds) || !std::isfinite(done))
        return;
    const Sample& last = m_samples.back();
    const Sample now{std::max(workingSeconds, last.at), std::max(done, last.done)};
    if (now.at == last.at)
        m_samples.back() = now;
    else
        m_samples.push_back(now);
    const double windowStart = WindowStart(now.at);
    while (m_samples.size() > 2 && m_samples[1].at <= windowStart)
        m_samples.pop_front();
}

int BatchRemainingTime::Seconds() const
{
    const Sample& now = m_samples.back();
    if (!(m_total > 0.0) || !(now.done > kEstimateFrom * m_total) || !(now.at > 0.0))
        return 0;
    // The pace since the window's start (since the batch's start while it is younger than the
    // window), the first sample's progress taken as even up to the next one.
    Sample from = m_samples.front();
    const double windowStart = WindowStart(now.at);
    if (m_samples.size() > 1 && from.at < windowStart) {
        const Sample& next = m_samples[1];
        const double part = (windowStart - from.at) / (next.at - from.at);
        from = Sample{windowStart, from.done + (next.done - from.done) * part};
    }
    double pace = (now.done - from.done) / (now.at - from.at);
    // A stretch without any progress says nothing of its pace: the batch's own is taken.
    if (!(pace > 0.0))
        pace = now.done / now.at;
    const double left = std::max(0.0, m_total - now.done) / pace;
    return int(std::max(1L, std::lround(std::min(left, 1e9))));
}

} // namespace Velmora
