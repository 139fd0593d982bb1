#pragma once
// The threads the program starts: their names, as debuggers, `top -H` and crash logs show them,
// how many cores they may share, and the lower priority of background threads.

#include <string>

namespace Velmora::Core {

// Names the calling thread; the system keeps at most 15 bytes of it.
void SetCurrentThreadName(const std::string& name);

// The calling thread's name (empty when it cannot be read).
std::string CurrentThreadName();

// Cores the calling thread may run on (its CPU affinity, so a run pinned to some cores counts
// only those), at least 1.
int UsableCoreCount();

// How much nicer than the threads a user waits on background threads are.
constexpr int kBackgroundNiceStep = 10;

// Makes the calling thread background work (probing files, making previews, measuring, scanning
// folders): on a busy machine the GUI thread's input and painting come first. Linux keeps a nice
// value per thread: the calling thread's is raised by kBackgroundNiceStep, and it is scheduled
// as a batch thread (it does not preempt others on waking). Threads it starts later inherit
// both. Every pool of background workers calls it first thing on each thread. Returns false
// when the system refused either.
bool LowerCurrentThreadPriority();

// The time slice asked for the GUI thread, in ns.
constexpr unsigned long long kInteractiveSliceNs = 500000;

// Makes the calling thread the one a user watches (the GUI thread): at the same priority as
// other threads, it asks the scheduler for short time slices (kInteractiveSliceNs), so that on
// a machine kept busy by the program's own workers or by other programs it gets a processor soon
// after it wakes, where others use theirs longer. Threads it starts later keep the system's
// slices. Returns false where the system does not know slices per thread (before Linux 6.12);
// nothing changes then.
bool MakeCurrentThreadInteractive();

} // namespace Velmora::Core
