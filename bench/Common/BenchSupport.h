#pragma once
// Shared helpers of the benchmarks.

#include <ctime>
#include <fstream>
#include <string>

namespace Velmora::Bench {

// A "Vm…:" field of /proc/self/status in KiB (e.g. "VmRSS:" for the resident size, "VmHWM:" for
// its high-water mark); 0 when it cannot be read.
inline long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key(field);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

inline long CurrentRssKb()
{
    return StatusKb("VmRSS:");
}
inline long PeakRssKb()
{
    return StatusKb("VmHWM:");
}

// CPU time the calling thread has used, in microseconds: unlike the wall clock, it does not count
// the time other processes of a busy machine take.
inline long long ThreadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

// CPU time the whole process (every thread) has used, in microseconds.
inline long long ProcessCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

} // namespace Velmora::Bench
