/*
 * Renders the calling thread's stack as numbered lines of text; AddStack puts the result into the
 * exceptions it decorates.
 */
#include "Velmora/CallStack.h"

#include <boost/stacktrace.hpp>

#include <sstream>

namespace Velmora {

std::string GetCallStack()
{
    // Skip this function's own frame; keep the trace bounded.
    const boost::stacktrace::stacktrace trace(1, 64);
    std::ostringstream text;
    std::size_t index = 0;
    for (const boost::stacktrace::frame& frame : trace) {
        text << '#' << index++ << ' ';
        const std::string name = frame.name();
        // A frame without a known symbol still gets a line, so numbering has no gaps.
        text << (name.empty() ? "??" : name);
        const std::string file = frame.source_file();
        if (!file.empty())
            text << " at " << file << ':' << frame.source_line();
        text << '\n';
    }
    return text.str();
}

} // namespace Velmora
