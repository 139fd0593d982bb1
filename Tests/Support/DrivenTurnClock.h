#pragma once
// Drives the clock by which the calling thread's turns of its event loop count the time they
// spent (EventLoopTurn) for the scope: a test spends a turn's time by moving the clock, without
// spending the processor's, whatever else the machine runs.

#include "LoomToolbox/EventLoopTurn.h"

#include <atomic>

namespace Velmora::Test {

class DrivenTurnClock
{
public:
    DrivenTurnClock() { EventLoopTurn::SetThreadClock(&Now); }
    ~DrivenTurnClock() { EventLoopTurn::SetThreadClock(nullptr); }
    DrivenTurnClock(const DrivenTurnClock&) = delete;
    DrivenTurnClock& operator=(const DrivenTurnClock&) = delete;

    // Work of the current turn took `ns`.
    static void Spend(qint64 ns) { Clock() += ns; }

private:
    static std::atomic<qint64>& Clock()
    {
        static std::atomic<qint64> ns{0};
        return ns;
    }
    static qint64 Now() { return Clock().load(); }
};

} // namespace Velmora::Test
