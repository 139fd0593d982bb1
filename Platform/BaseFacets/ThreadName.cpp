#include "BaseFacets/ThreadName.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

namespace {

// The kernel's struct sched_attr (the C library has no wrapper for sched_setattr).
struct SchedAttributes
{
    uint32_t size = sizeof(SchedAttributes);
    uint32_t policy = SCHED_OTHER;
    uint64_t flags = 0;
    int32_t nice = 0;
    uint32_t priority = 0;
    uint64_t runtime = 0; // for SCHED_OTHER: the slice, in ns
    uint64_t deadline = 0;
    uint64_t period = 0;
};

constexpr uint64_t kResetOnFork = 0x01; // SCHED_FLAG_RESET_ON_FORK

} // namespace

bool MakeCurrentThreadInteractive()
{
#ifdef SYS_sched_setattr
    const auto thread = id_t(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0)
        return false;
    SchedAttributes attributes;
    attributes.flags = kResetOnFork;
    attributes.nice = nice; // kept as it is
    attributes.runtime = kInteractiveSliceNs;
    if (syscall(SYS_sched_setattr, 0, &attributes, 0) != 0)
        return false;
    // Kernels before slices per thread take the call and leave the slice out.
    SchedAttributes now;
    return syscall(SYS_sched_getattr, 0, &now, sizeof now, 0) == 0 && now.runtime == kInteractiveSliceNs;
#else
    return false;
#endif
}

} // namespace Velmora::Core
