#pragma once
// The time a batch still takes: the work left at the pace of its recent work. Items differ in
// cost (a small clip converts many times faster than a long large picture), so the pace of a
// batch changes from item to item; taken from the last stretch of work only, the estimate
// follows the item now running, and rises when the batch slows as well as falls.
// Not thread-safe: the caller serialises the calls.

#include <deque>

namespace Velmora {

class BatchRemainingTime
{
public:
    // The stretch the pace is taken from: the last third of the working time so far (time paused
    // left out), at least 20 s and at most 2 minutes. Shorter, a few seconds of a busier or
    // quieter machine swung the estimate by a third; longer, a slow item would take long to show.
    static constexpr double kShortestWindowSeconds = 20.0;
    static constexpr double kLongestWindowSeconds = 120.0;
    // Part of the work done before an estimate is given.
    static constexpr double kEstimateFrom = 0.02;

    // `total`: the batch's work, in any unit (the transcoder counts picture area by media time).
    explicit BatchRemainingTime(double total);

    // By `workingSeconds` of work, `done` of the work is done (neither goes back).
    void Add(double workingSeconds, double done);

    // Seconds the batch still takes, at least 1; 0 while it is still being estimated.
    int Seconds() const;

private:
    static double WindowStart(double now);

    struct Sample
    {
        double at = 0.0;
        double done = 0.0;
    };
    double m_total;
    // The samples of the window, and the last one before it (the window's start lies between).
    std::deque<Sample> m_samples{Sample{}};
};

} // namespace Velmora
