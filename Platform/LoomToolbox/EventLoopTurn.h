#pragma once
// The GUI thread's work that can wait (building row pages, opening rows ahead of sight, adding
// listed files to the model, forwarded calls) shares each turn of the event loop with what
// cannot (painting, input): it asks how much of the current turn is spent before taking another
// piece, so that the pieces of one turn together stay short. A turn starts when the event loop
// starts another round of waiting for and delivering events. Each thread counts its own turns.

#include <QtGlobal>

namespace Velmora::EventLoopTurn {

// The calling thread's CPU time since the current turn of its event loop started (since the
// first call when no turn started yet), in nanoseconds. Time spent waiting for events is not
// counted.
qint64 SpentNs();

// Work that can wait takes another piece while the current turn has used less than this.
constexpr qint64 kDeferrableBudgetNs = 4000000;

// The calling thread's count of turns so far: the same number throughout one turn.
quint64 Number();

// Makes SpentNs on the calling thread read `clock` (nanoseconds, never going back) instead of the
// thread's CPU time, so that a test can spend a turn's time without spending the processor's;
// null gives the CPU time back. The current turn counts from the call.
using Clock = qint64 (*)();
void SetThreadClock(Clock clock);

// True while the current turn has used less than kDeferrableBudgetNs.
inline bool HasTimeForDeferrableWork()
{
    return SpentNs() < kDeferrableBudgetNs;
}

} // namespace Velmora::EventLoopTurn
