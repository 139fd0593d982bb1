/*
 * Keeps one list of strings per thread, which Descr objects push to and pop from as they live and
 * die, so no lock is needed and Current reads its own thread's scopes.
 */
#include "BaseFacets/StackDebugInfo.h"

#include <vector>

namespace Velmora::Core {

namespace {
thread_local std::vector<std::string> t_scopes;
} // namespace

StackDebugInfo::Descr::Descr(const char* file, const char* function)
{
    t_scopes.push_back(std::string(function ? function : "?") + " (" + (file ? file : "?") + ")");
}

StackDebugInfo::Descr::~Descr()
{
    if (!t_scopes.empty())
        t_scopes.pop_back();
}

std::string StackDebugInfo::Current()
{
    std::string text;
    for (const std::string& scope : t_scopes)
        text += scope + "\n";
    return text;
}

} // namespace Velmora::Core
