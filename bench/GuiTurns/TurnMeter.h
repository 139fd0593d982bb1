#pragma once
// What bench_gui_turns measures with: the turns of the GUI thread's event loop, from the return
// of one of its polls to the start of the next (as perf trace shows the gaps between the event
// loop's polls), and the events handled in them (see bench_gui_turns.cpp).

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QString>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <glib.h>
#include <time.h>
#include <unistd.h>

namespace GuiTurnsBench {

// ---- measuring ------------------------------------------------------------------------------

// What the GUI thread handled: each event it was given from its event loop (not those sent from
// inside a handler), timed. The meter asks for the longest one of each turn.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct Handler
    {
        long long wallNs = 0;
        long long cpuNs = 0;
        int type = 0;
        const char* receiver = "";
        QString name;
    };

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || QThread::currentThread() != thread()) {
            ++m_depth;
            const bool result = QApplication::notify(receiver, event);
            --m_depth;
            return result;
        }
        ++m_depth;
        const int type = int(event->type());
        const char* className = receiver ? receiver->metaObject()->className() : "";
        QString name = receiver ? receiver->objectName() : QString();
        const long long wall = NowNs(CLOCK_MONOTONIC);
        const long long cpu = NowNs(CLOCK_THREAD_CPUTIME_ID);
        bool result = false;
        try {
            result = QApplication::notify(receiver, event);
        } catch (...) {
            --m_depth;
            throw;
        }
        --m_depth;
        const long long wallNs = NowNs(CLOCK_MONOTONIC) - wall;
        if (wallNs > m_longest.wallNs) {
            m_longest.wallNs = wallNs;
            m_longest.cpuNs = NowNs(CLOCK_THREAD_CPUTIME_ID) - cpu;
            m_longest.type = type;
            m_longest.receiver = className;
            m_longest.name = std::move(name);
        }
        return result;
    }

    // The longest handler since the last call, and forgets it.
    Handler TakeLongest() { return std::exchange(m_longest, Handler{}); }

    static long long NowNs(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
    }

private:
    int m_depth = 0;
    Handler m_longest;
};

// The turns of the GUI thread's event loop between Start and Stop, by their wall time: from the
// return of one of the loop's polls (the GUI thread's main context, through a poll function of
// the meter's) to the start of the next, what the thread did, waited for and waited for a
// processor in between. Counted in steps of 10 us (up to 2 s, longer ones in the last step), so
// that millions of turns are kept without the GUI thread growing a list.
class TurnMeter
{
public:
    TurnMeter()
        : m_steps(kSteps + 1, 0)
        , m_ownSteps(kSteps + 1, 0)
    {
        // The GUI thread's: the meter is made and runs there.
        m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    }

    ~TurnMeter()
    {
        Unhook();
        if (m_schedstat >= 0)
            ::close(m_schedstat);
    }
    TurnMeter(const TurnMeter&) = delete;
    TurnMeter& operator=(const TurnMeter&) = delete;

    void Start()
    {
        std::fill(m_steps.begin(), m_steps.end(), 0);
        std::fill(m_ownSteps.begin(), m_ownSteps.end(), 0);
        m_turns = 0;
        m_longestNs = 0;
        m_longestOwnNs = 0;
        m_longestAsleepNs = 0;
        m_longestReadyNs = 0;
        m_long.clear();
        m_long.reserve(kLongKept + 1);
        m_longCount = 0;
        if (App())
            App()->TakeLongest();
        m_clock.start();
        m_lastNs = m_clock.nsecsElapsed();
        m_last = ReadSched();
        // The GUI thread's event loop polls its default main context.
        s_meter = this;
        m_context = g_main_context_default();
        m_poll = g_main_context_get_poll_func(m_context);
        g_main_context_set_poll_func(m_context, &TurnMeter::Poll);
    }
    void Stop()
    {
        Mark();
        Unhook();
        m_totalMs = m_clock.elapsed();
    }

    void Print(const char* name) const
    {
        const double p999Ms = Percentile999Ms(m_steps);
        std::printf("%-9s %9lld turns in %7.1f s: longest %7.2f ms (%.2f ms of it waiting for a processor), "
                    "99.9%% within %6.2f ms%s\n",
                    name, m_turns, double(m_totalMs) / 1000.0, double(m_longestNs) / 1e6,
                    double(m_longestReadyNs) / 1e6, p999Ms,
                    m_longestNs <= 16000000 && p999Ms <= 16.0 ? "" : "  (goal: 16 ms)");
        std::printf("%-9s without the waits for a processor: longest %7.2f ms, 99.9%% within %6.2f ms\n", "",
                    double(m_longestOwnNs) / 1e6, Percentile999Ms(m_ownSteps));
        // The poll's own wait is no part of a turn: a turn's time neither on a processor nor
        // waiting for one was a wait on a lock, a worker, the X server or the disk.
        std::printf(
            "%-9s neither on a processor nor waiting for one (asleep, blocked): at most %7.2f ms in a "
            "turn\n",
            "", double(m_longestAsleepNs) / 1e6);
        if (m_longCount > 0)
            std::printf("%-9s %lld turns of 16 ms or more; the longest: wall = on a processor + waiting for "
                        "one + neither (asleep, blocked); the longest event handled in it\n",
                        "", m_longCount);
        for (const LongTurn& turn : m_long)
            std::printf(
                "%-9s   %7.2f ms = %6.2f + %6.2f + %6.2f; %s%s, event %d: %.2f ms (%.2f ms on a processor)\n",
                "", double(turn.wallNs) / 1e6, double(turn.ranNs) / 1e6, double(turn.readyNs) / 1e6,
                double(std::max(0LL, turn.wallNs - turn.ranNs - turn.readyNs)) / 1e6,
                turn.handler.receiver[0] ? turn.handler.receiver : "(none)",
                turn.handler.name.isEmpty() ? "" : qPrintable(" \"" + turn.handler.name + "\""),
                turn.handler.type, double(turn.handler.wallNs) / 1e6, double(turn.handler.cpuNs) / 1e6);
        std::fflush(stdout);
    }

private:
    double Percentile999Ms(const std::vector<long long>& steps) const
    {
        long long step = 0;
        long long counted = 0;
        const long long within = m_turns - m_turns / 1000;
        while (step < kSteps && counted + steps[size_t(step)] < within)
            counted += steps[size_t(step++)];
        return double(step + 1) * kStepNs / 1e6;
    }

    static constexpr long long kStepNs = 10000;
    static constexpr long long kSteps = 200000;

    // The time this thread has run on a processor and the time it has been ready to run but
    // waited for one, in ns.
    struct Sched
    {
        long long ran = 0;
        long long ready = 0;
    };
    Sched ReadSched() const
    {
        char text[128] = {};
        Sched sched;
        if (m_schedstat < 0 || ::pread(m_schedstat, text, sizeof(text) - 1, 0) <= 0
            || std::sscanf(text, "%lld %lld", &sched.ran, &sched.ready) != 2)
            return {};
        return sched;
    }

    // The event loop's poll: a turn ends as it starts and the next starts as it returns.
    static gint Poll(GPollFD* descriptors, guint count, gint timeout)
    {
        TurnMeter* meter = s_meter;
        if (!meter)
            return g_poll(descriptors, count, timeout);
        meter->Mark();
        const gint ready = meter->m_poll(descriptors, count, timeout);
        meter->m_lastNs = meter->m_clock.nsecsElapsed();
        meter->m_last = meter->ReadSched();
        return ready;
    }

    void Unhook()
    {
        if (s_meter == this && m_context) {
            g_main_context_set_poll_func(m_context, m_poll);
            s_meter = nullptr;
        }
    }

    void Mark()
    {
        const long long now = m_clock.nsecsElapsed();
        const long long length = now - m_lastNs;
        m_lastNs = now;
        ++m_turns;
        ++m_steps[size_t(std::min(length / kStepNs, kSteps))];
        const Sched sched = ReadSched();
        const long long ready = sched.ready - m_last.ready;
        const long long own = std::max(0LL, length - ready);
        ++m_ownSteps[size_t(std::min(own / kStepNs, kSteps))];
        m_longestOwnNs = std::max(m_longestOwnNs, own);
        m_longestAsleepNs = std::max(m_longestAsleepNs, length - (sched.ran - m_last.ran) - ready);
        if (length > m_longestNs) {
            m_longestNs = length;
            m_longestReadyNs = ready;
        }
        const TimedApplication::Handler handler = App() ? App()->TakeLongest() : TimedApplication::Handler{};
        if (length >= kLongNs)
            KeepLong({length, sched.ran - m_last.ran, ready, handler});
        m_last = sched;
    }

    static TimedApplication* App() { return dynamic_cast<TimedApplication*>(QCoreApplication::instance()); }

    // A turn of 16 ms or more: what the thread did meanwhile.
    struct LongTurn
    {
        long long wallNs = 0;
        long long ranNs = 0;   // on a processor
        long long readyNs = 0; // ready to run, waiting for a processor
        TimedApplication::Handler handler;
    };
    static constexpr long long kLongNs = 16000000;
    static constexpr size_t kLongKept = 8;

    // Keeps the kLongKept longest turns (a short list: the GUI thread does not grow one).
    void KeepLong(const LongTurn& turn)
    {
        ++m_longCount;
        if (m_long.size() == kLongKept && m_long.back().wallNs >= turn.wallNs)
            return;
        if (m_long.size() == kLongKept)
            m_long.pop_back();
        m_long.insert(std::find_if(m_long.begin(), m_long.end(),
                                   [&](const LongTurn& kept) { return kept.wallNs < turn.wallNs; }),
                      turn);
    }

    static inline TurnMeter* s_meter = nullptr;
    GMainContext* m_context = nullptr;
    GPollFunc m_poll = nullptr;
    QElapsedTimer m_clock;
    std::vector<long long> m_steps;
    std::vector<long long> m_ownSteps;
    long long m_turns = 0;
    long long m_lastNs = 0;
    long long m_longestNs = 0;
    long long m_longestReadyNs = 0;
    long long m_longestOwnNs = 0;
    long long m_longestAsleepNs = 0;
    Sched m_last;
    std::vector<LongTurn> m_long;
    long long m_longCount = 0;
    long long m_totalMs = 0;
    int m_schedstat = -1;
};

// Runs the event loop until `done` holds (looked at every 10 ms).
inline void RunUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    check.setInterval(10);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start();
    if (!done())
        loop.exec();
}

} // namespace GuiTurnsBench
