#pragma once
// Names for the threads the program starts, as debuggers, `top -H` and crash logs show them.

#include <string>

namespace Velmora::Core {

// Names the calling thread; the system keeps at most 15 bytes of it.
void SetCurrentThreadName(const std::string& name);

// The calling thread's name (empty when it cannot be read).
std::string CurrentThreadName();

} // namespace Velmora::Core
