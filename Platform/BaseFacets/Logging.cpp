#include "BaseFacets/Logging.h"

#include <gflags/gflags.h>
#include <glog/logging.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Velmora::Logging {

namespace {
bool IntegerFromEnvironment(const char* name, int& value)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = int(parsed);
    return true;
}
} // namespace

void SetLogLevel(int level)
{
    FLAGS_v = level;
}

int GetLogLevel()
{
    return FLAGS_v;
}

void SetLogBufLevel(int level)
{
    FLAGS_logbuflevel = level;
}

int GetLogBufLevel()
{
    return FLAGS_logbuflevel;
}

bool ResetLogLevelToEnvironment()
{
    int level = 0;
    if (!IntegerFromEnvironment("GLOG_v", level))
        return false;
    SetLogLevel(level);
    return true;
}

bool ResetLogBufLevelToEnvironment()
{
    int level = 0;
    if (!IntegerFromEnvironment("GLOG_logbuflevel", level))
        return false;
    SetLogBufLevel(level);
    return true;
}

} // namespace Velmora::Logging
