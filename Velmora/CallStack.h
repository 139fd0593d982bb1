#pragma once

#include <string>

namespace Velmora {

// The current call stack as readable multi-line text, one frame per line, innermost first.
std::string GetCallStack();

} // namespace Velmora
