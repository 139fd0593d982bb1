#pragma once
// Shared helpers of the benchmarks.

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

inline long CurrentRssKb() { return StatusKb("VmRSS:"); }
inline long PeakRssKb() { return StatusKb("VmHWM:"); }

} // namespace Velmora::Bench
