/*
 * Maps a phase's own 0 to 1 onto its share of the whole, keeps the highest value reached and hands
 * it to the callback as a percentage with the time left. SetPhase has to precede the fractions it
 * applies to. Finish bypasses the throttle, so the last report is not held back.
 */
#include "MediaEngine/ProgressMeter.h"

#include <algorithm>
#include <cmath>

namespace Velmora::Media::Transcoding {

namespace {
constexpr auto kProgressInterval = std::chrono::milliseconds(200);
constexpr double kEstimateFrom = 0.02;
} // namespace

int EstimateRemainingSeconds(double doneFraction, double elapsedSeconds)
{
    // The negated test also sends a NaN fraction to 0.
    if (!(doneFraction > kEstimateFrom) || !std::isfinite(elapsedSeconds))
        return 0;
    const double fraction = std::min(doneFraction, 1.0);
    // 0.25 done after 30 s leaves 30 * 0.75 / 0.25 = 90 s.
    const double left = std::max(0.0, elapsedSeconds) * (1.0 - fraction) / fraction;
    return int(std::max(1L, std::lround(std::min(left, 1e9))));
}

ProgressMeter::ProgressMeter(TranscodeJob::ProgressCallback callback)
    : m_callback(std::move(callback))
    , m_start(Clock::now())
    , m_lastSent(m_start)
{
}

void ProgressMeter::SetPhase(double base, double span)
{
    m_base = base;
    m_span = span;
}

bool ProgressMeter::Report(double fraction)
{
    if (!std::isfinite(fraction))
        return false;
    const double p = std::clamp(m_base + m_span * std::clamp(fraction, 0.0, 1.0), 0.0, 1.0);
    // Stored before the throttle, so progress from a skipped call shows in the next report.
    m_fraction = std::max(m_fraction, p);
    const auto now = Clock::now();
    if (!m_callback || now - m_lastSent < kProgressInterval)
        return false;
    m_lastSent = now;
    TranscodeProgress progress;
    progress.percent = std::min(99, int(m_fraction * 100.0));
    progress.remainingSeconds =
        EstimateRemainingSeconds(m_fraction, std::chrono::duration<double>(now - m_start - m_paused).count());
    m_callback(progress);
    return true;
}

void ProgressMeter::Finish()
{
    if (m_callback)
        m_callback(TranscodeProgress{100, 0});
}

} // namespace Velmora::Media::Transcoding
