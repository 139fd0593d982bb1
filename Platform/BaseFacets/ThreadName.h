#pragma once
// The threads the program starts: their names, as debuggers, `top -H` and crash logs show them,
// and how many cores they may share.

#include <string>

namespace Velmora::Core {

// Names the calling thread; the system keeps at most 15 bytes of it.
void SetCurrentThreadName(const std::string& name);

// The calling thread's name (empty when it cannot be read).
std::string CurrentThreadName();

// Cores the calling thread may run on (its CPU affinity, so a run pinned to some cores counts
// only those), at least 1.
int UsableCoreCount();

} // namespace Velmora::Core
