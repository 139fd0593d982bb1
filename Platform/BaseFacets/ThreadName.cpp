#include "BaseFacets/ThreadName.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace Velmora::Core {

void SetCurrentThreadName(const std::string& name)
{
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string CurrentThreadName()
{
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return {};
    return name;
}

int UsableCoreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

bool LowerCurrentThreadPriority()
{
    // PRIO_PROCESS with a thread id acts on that one thread on Linux.
    const auto thread = id_t(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0)
        return false;
    const bool lowered = setpriority(PRIO_PROCESS, thread, std::min(19, nice + kBackgroundNiceStep)) == 0;
    sched_param param{};
    const bool batch = pthread_setschedparam(pthread_self(), SCHED_BATCH, &param) == 0;
    return lowered && batch;
}

} // namespace Velmora::Core
