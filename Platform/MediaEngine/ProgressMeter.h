#pragma once
// Turns the fraction a conversion has done into the progress it reports: never decreasing,
// at most every 200 ms, below 100 until Finish(), with the remaining time once past 2 %.
// Passes before the writing one get their own share of the scale (SetPhase).

#include "MediaEngine/TranscodeJob.h"

#include <chrono>

namespace Velmora::Media::Transcoding {

using Clock = std::chrono::steady_clock;

// The one remaining-time estimate: 0 ("still estimating") until more than 2 % of the work is
// done, then the working time so far scaled to the part left, rounded, at least 1 second.
int EstimateRemainingSeconds(double doneFraction, double elapsedSeconds);

class ProgressMeter
{
public:
    explicit ProgressMeter(TranscodeJob::ProgressCallback callback);

    // The part of the whole [base, base + span] that the following fractions fill.
    void SetPhase(double base, double span);

    // Time spent paused does not count into the remaining-time estimate.
    void AddPaused(Clock::duration d) { m_paused += d; }

    // `fraction` of the current phase is done. True when this call reported to the callback.
    bool Report(double fraction);

    // Reports 100 %: call only when the job succeeded.
    void Finish();

private:
    TranscodeJob::ProgressCallback m_callback;
    Clock::time_point m_start;
    Clock::time_point m_lastSent;
    Clock::duration m_paused{};
    double m_fraction = 0.0;
    double m_base = 0.0;
    double m_span = 1.0;
};

} // namespace Velmora::Media::Transcoding
