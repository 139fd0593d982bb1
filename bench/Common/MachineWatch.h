#pragma once
// The times this machine stood still while a benchmark ran: every one of its processors held at
// once, so that no thread of any program ran. A virtual machine's host can stop all of its
// processors for a while (tens of milliseconds); a benchmark that times how long a thread is held
// tells such times apart with this.
//
// One watcher thread per processor, pinned to it and at real-time priority, wakes every 2 ms and
// keeps each wakeup that came 2 ms late or more. At real-time priority only the processor itself
// being held (by the host, or by the kernel with interrupts off) makes a watcher late; the machine
// stood still where every watcher was late at once. Without the right to real-time priority (not
// root, no CAP_SYS_NICE) a watcher is late whenever other threads are busy, and nothing is told.

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace Velmora::Bench {

class MachineWatch
{
public:
    struct Span
    {
        long long fromNs;
        long long toNs;
    };

    MachineWatch()
    {
        const long processors = sysconf(_SC_NPROCESSORS_ONLN);
        for (long cpu = 0; cpu < processors; ++cpu) {
            auto watcher = std::make_unique<Watcher>();
            Watcher& w = *watcher;
            w.late.resize(kKeptLate);
            std::atomic<int> started{0};
            w.thread = std::thread([this, &w, &started, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(int(cpu), &one);
                // The watchers watch every processor, also those a pinned benchmark leaves out.
                const bool pinned = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
                sched_param priority{};
                priority.sched_priority = sched_get_priority_max(SCHED_FIFO) - 9;
                w.realTime = pinned && pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
                started.store(pinned ? 1 : -1);
                if (pinned)
                    Watch(w);
            });
            while (started.load() == 0)
                std::this_thread::yield();
            if (started.load() > 0)
                m_watchers.push_back(std::move(watcher));
            else
                watcher->thread.join();
        }
    }
    ~MachineWatch()
    {
        m_stop.store(true);
        for (auto& w : m_watchers)
            w->thread.join();
    }
    MachineWatch(const MachineWatch&) = delete;
    MachineWatch& operator=(const MachineWatch&) = delete;

    // Whether the machine is told apart: every processor has a watcher at real-time priority.
    bool Measured() const
    {
        return !m_watchers.empty() && m_watchers.size() == size_t(sysconf(_SC_NPROCESSORS_ONLN))
            && std::all_of(m_watchers.begin(), m_watchers.end(), [](const auto& w) { return w->realTime; });
    }

    // The standstills within [fromNs, toNs] (the monotonic clock), clipped to it; none when the
    // machine is not measured.
    std::vector<Span> Standstills(long long fromNs, long long toNs) const
    {
        if (!Measured() || fromNs >= toNs)
            return {};
        std::vector<Span> common = {{fromNs, toNs}};
        for (const auto& w : m_watchers) {
            std::vector<Span> next;
            const size_t count = std::min(w->lateCount.load(std::memory_order_acquire), kKeptLate);
            for (size_t i = 0; i < count; ++i) {
                const Span& late = w->late[i];
                if (late.toNs <= fromNs || late.fromNs >= toNs)
                    continue;
                for (const Span& c : common) {
                    const long long from = std::max(late.fromNs, c.fromNs);
                    const long long to = std::min(late.toNs, c.toNs);
                    if (from < to)
                        next.push_back({from, to});
                }
            }
            common = std::move(next);
            if (common.empty())
                break;
        }
        return common;
    }

    // How long the machine stood still within [fromNs, toNs].
    long long StoodStillNs(long long fromNs, long long toNs) const
    {
        long long held = 0;
        for (const Span& s : Standstills(fromNs, toNs))
            held += s.toNs - s.fromNs;
        return held;
    }

    static long long NowNs()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return (long long)now.tv_sec * 1000000000 + now.tv_nsec;
    }

private:
    static constexpr size_t kKeptLate = 16384;
    static constexpr long long kPeriodNs = 2000000;
    static constexpr long long kLateNs = 2000000;

    struct Watcher
    {
        std::thread thread;
        bool realTime = false;
        std::vector<Span> late;
        std::atomic<size_t> lateCount{0};
    };

    void Watch(Watcher& w)
    {
        long long due = NowNs();
        while (!m_stop.load(std::memory_order_relaxed)) {
            due += kPeriodNs;
            const timespec at{time_t(due / 1000000000), long(due % 1000000000)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            const long long woke = NowNs();
            if (woke - due < kLateNs)
                continue;
            const size_t late = w.lateCount.load(std::memory_order_relaxed);
            if (late < kKeptLate) {
                w.late[late] = {due, woke};
                w.lateCount.store(late + 1, std::memory_order_release);
            }
            due = woke;
        }
    }

    std::vector<std::unique_ptr<Watcher>> m_watchers;
    std::atomic<bool> m_stop{false};
};

} // namespace Velmora::Bench
