// bench_filelist [--count N] [--input DIR] [--work DIR] [--sample-stalls]: a long list through the
// program's real path. The main window with its mediators (as the program builds them, settings
// in a private folder, with the program's style sheet) is given a folder of N real media files
// (copies, each a file of its own, of 20 small clips made with the ffmpeg command line, each
// clip with its own picture, sound and length), as a user adds a folder; the model probes every
// file with its preview picture, the join state is kept, and the rows appear in the list view.
// With --input the folder DIR is added instead (N: the files in it), e.g. distinct clips that
// are not all in the page cache and each probe differently. Printed:
//  - the time from the add until the last row is ready (every file probed, every row in the
//    list), split into the add (rows shown) and the probing, and the CPU time that took per file
//    (which a busy machine does not inflate as it does the wall time);
//  - the longest hold of the GUI thread over the whole run (the longest gap between two turns
//    of its event loop, seen by a timer that fires at every turn while the thread has work; once
//    a turn finds nothing to do the timer stops, so that the thread sleeps as in the program, and
//    the next event starts it again), with what kept the thread off its core meanwhile (its
//    waits, preemptions and page faults);
//  - the resident memory per row once every row is ready, and once the list has been idle
//    (nothing probed, the GUI thread asleep between events) for 2.5 s, after the model gave freed
//    heap back (the trim itself took up to half a second on a busy machine), and how much of it
//    is heap in use (the resident size also holds library pages first touched by the probes);
//  - the longest hold while paging through every row (the next page as soon as the rows of one
//    show complete, as a user paging through), and the longest from the second page on: the
//    first page comes after the rest, and memory a thread left alone for a while can come back
//    slowly (on a nested virtual machine the same repaint of the list took 2-3.5 ms when repeated
//    at once and 12-47 ms after 2.5 s asleep: a first touch of each 4 KB page left alone for a
//    second cost it 6-20 us);
//  - the resident memory per row after paging and after Remove All.
// For both phases the costliest single events are named, and the events of the longest turn;
// the two events that ran longest (from 8 ms of wall time on) are given with the CPU time they
// spent in the kernel and the time the host took meanwhile from this machine's processors when it
// is a virtual one (a virtual processor the host does not run counts as the thread's kernel
// time), and under --sample-stalls with the GUI thread's stacks sampled while they ran
// (BENCH_ALL_FRAMES=1 prints every frame, not only the program's own; a sample lengthens the hold
// it falls in, and none comes while the thread is in the kernel). Holds are given as wall time
// and as the GUI thread's CPU time, which a busy machine does not inflate. A busy host runs a
// virtual machine slower for seconds (the same work takes longer, in wall and CPU time): the
// longest hold is given with the median busy turn in the second around it and over the whole
// phase. Holds are also given without the times this machine stood still (every processor held
// at once, as a virtual machine's host can do; told apart by watchers at real-time priority, so
// run it as root or with CAP_SYS_NICE), and each long event with how long the machine stood still
// in it.

#include "bench/Common/BenchDialogs.h"
#include "bench/Common/BenchSupport.h"
#include "bench/Common/MachineWatch.h"

#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/MainWindow/IconTheme.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/StyledPalette.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/LookAndFeelManager.h"
#include "TranscodeBase/TranscoderModel.h"
#include "Velmora/Heap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace Velmora;
namespace fs = std::filesystem;

namespace {

// How long after the last row is ready the list counts as idle.
constexpr qint64 kIdleWaitMs = 2500;

struct Options
{
    int count = 10000;
    fs::path work = fs::temp_directory_path() / "bench_filelist";
    fs::path input; // a folder of the user's media, taken as it is
    bool sampleStalls = false;
};

// Heap memory in use (blocks handed out and not freed, in every thread's heap and mapped on their
// own), in KiB: unlike the resident size it leaves out freed memory the heaps keep, libraries'
// pages first touched meanwhile and memory outside the heap (pictures of the window's surface).
long HeapInUseKb()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

// Distinct clips the files of the folder are copies of.
constexpr int kClips = 20;

// The folder of `count` real media files (made once, then reused): copies, not links, so that
// every probe reads a file of its own from the disk or the page cache.
fs::path MediaFolder(Options& o)
{
    if (!o.input.empty()) {
        std::error_code ec;
        o.count = int(std::count_if(fs::directory_iterator(o.input, ec), fs::directory_iterator(),
                                    [](const fs::directory_entry& e) { return e.is_regular_file(); }));
        return ec || o.count == 0 ? fs::path() : fs::absolute(o.input);
    }
    const fs::path folder = o.work / ("copies_" + std::to_string(o.count));
    const fs::path clips = o.work / "clips";
    fs::create_directories(clips);
    std::vector<fs::path> sources;
    for (int c = 0; c < kClips; ++c) {
        const fs::path clip = clips / ("clip_" + std::to_string(c) + ".mp4");
        sources.push_back(clip);
        if (fs::exists(clip))
            continue;
        const QString size = c % 2 ? "320x240" : "240x320";
        const QString video =
            QString("testsrc2=size=%1:rate=25:duration=%2").arg(size).arg(1.0 + 0.1 * c, 0, 'f', 1);
        const QString audio = QString("sine=frequency=%1:sample_rate=48000:duration=%2")
                                  .arg(220 + 40 * c)
                                  .arg(1.0 + 0.1 * c, 0, 'f', 1);
        const int rc = QProcess::execute("ffmpeg", {"-nostdin",  "-v",
                                                    "error",     "-y",
                                                    "-f",        "lavfi",
                                                    "-i",        video,
                                                    "-f",        "lavfi",
                                                    "-i",        audio,
                                                    "-vf",       QString("hue=h=%1").arg(18 * c),
                                                    "-c:v",      "libx264",
                                                    "-preset",   "veryfast",
                                                    "-c:a",      "aac",
                                                    "-shortest", QString::fromStdString(clip.string())});
        if (rc != 0)
            return {};
    }
    fs::create_directories(folder);
    for (int i = 0; i < o.count; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "clip_%05d.mp4", i);
        const fs::path file = folder / name;
        std::error_code ec;
        if (!fs::exists(file))
            fs::copy_file(sources[size_t(i % kClips)], file, ec);
        if (ec)
            return {};
    }
    return folder;
}

// The program's settings, caches and data in a private folder, removed when the process exits:
// after the objects that write settings as they go, the last of them a static store.
fs::path g_home;

void PrivateHome(const Options& o)
{
    const fs::path home = o.work / ("home-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    g_home = home;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_home, ec);
    });
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    setenv("REELSMITH_RESOURCES_DIR", REELSMITH_RESOURCES_DIR, 0);
}

// The longest gap between two turns of the GUI thread's event loop since Start(), in wall time
// and in the thread's CPU time. A timer due at every turn sees the gaps; it stops once a turn
// delivered nothing else (a timer due at every turn would keep the thread from ever sleeping)
// and starts again at the next event, from which the gap is counted.
class HoldWatch
{
public:
    // Holds from this long on are kept, to take the machine's standstills out of them later (a
    // standstill is known once every watcher woke after it, which can be after the hold ended).
    static constexpr qint64 kKeptGapUs = 4000;
    explicit HoldWatch(const Bench::MachineWatch& machine)
        : m_machine(machine)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const long long nowNs = Bench::MachineWatch::NowNs();
            const qint64 gapUs = (nowNs - m_sinceNs) / 1000;
            const Switches now = Switches::OfThisThread();
            if (gapUs > m_longestUs) {
                m_longestUs = gapUs;
                m_longestSwitches = now - m_atTurn;
                m_longestSpan = {m_sinceNs, nowNs};
            }
            if (gapUs >= kKeptGapUs)
                m_gaps.push_back({m_sinceNs, nowNs});
            else
                m_longestShortUs = std::max(m_longestShortUs, gapUs);
            if (gapUs >= kBusyTurnUs)
                m_busyTurns.push_back({m_sinceNs, nowNs});
            m_atTurn = now;
            m_sinceNs = nowNs;
            const long long cpu = Bench::ThreadCpuUs();
            m_longestCpuUs = std::max(m_longestCpuUs, cpu - m_cpuAtTurn);
            if (m_onTurn)
                m_onTurn(cpu - m_cpuAtTurn);
            m_cpuAtTurn = cpu;
            if (!m_busy)
                m_timer.stop();
            m_busy = false;
        });
    }
    // An event is about to be delivered to `receiver` (at the top of the event loop).
    void OnEvent(QObject* receiver)
    {
        if (receiver == &m_timer || !m_watching)
            return;
        m_busy = true;
        if (!m_timer.isActive()) {
            m_sinceNs = Bench::MachineWatch::NowNs();
            m_atTurn = Switches::OfThisThread();
            m_cpuAtTurn = Bench::ThreadCpuUs();
            m_timer.start();
        }
    }
    // Told the CPU time of each turn as it ends.
    void OnTurn(std::function<void(long long)> onTurn) { m_onTurn = std::move(onTurn); }
    void Start()
    {
        m_watching = true;
        m_busy = true;
        m_longestUs = 0;
        m_longestCpuUs = 0;
        m_longestSwitches = {};
        m_longestShortUs = 0;
        m_gaps.clear();
        m_busyTurns.clear();
        m_timer.start();
        m_startNs = m_sinceNs = Bench::MachineWatch::NowNs();
        m_atTurn = Switches::OfThisThread();
        m_cpuAtTurn = Bench::ThreadCpuUs();
    }
    void Stop()
    {
        m_watching = false;
        m_timer.stop();
        m_stopNs = Bench::MachineWatch::NowNs();
    }
    double LongestMs() const { return double(m_longestUs) / 1000.0; }
    // The longest hold that began from `fromNs` on (0 when none reached kKeptGapUs), and the
    // longest once the times the machine stood still are taken out of each hold.
    struct Longest
    {
        long long ns = 0;
        long long ownNs = 0;
    };
    Longest LongestFrom(long long fromNs) const
    {
        Longest longest;
        for (const Bench::MachineWatch::Span& gap : m_gaps) {
            if (gap.fromNs < fromNs)
                continue;
            longest.ns = std::max(longest.ns, gap.toNs - gap.fromNs);
            longest.ownNs =
                std::max(longest.ownNs, gap.toNs - gap.fromNs - m_machine.StoodStillNs(gap.fromNs, gap.toNs));
        }
        return longest;
    }
    double LongestCpuMs() const { return double(m_longestCpuUs) / 1000.0; }
    // What kept the thread off its core during the longest hold (wall time beyond its CPU time),
    // how long its busy turns took at the time against the whole phase (a busy host runs a
    // virtual machine slower for seconds: the same work then takes longer), the times the machine
    // stood still (during that hold and between Start() and Stop()), and the longest hold once
    // those times are taken out of each hold.
    std::string LongestWhy() const
    {
        const Switches& s = m_longestSwitches;
        const long long ownNs = std::max(m_longestShortUs * 1000, LongestFrom(0).ownNs);
        char figures[320];
        std::snprintf(
            figures, sizeof figures,
            "; the machine stood still for %.1f ms of it\n    it ended %.2f s into the phase; the median "
            "busy turn (from %.0f ms on) took %.1f ms in the second around it and %.1f ms over the "
            "whole phase\n    the machine stood still (every processor held at once) ",
            m_machine.StoodStillNs(m_longestSpan.fromNs, m_longestSpan.toNs) / 1e6,
            (m_longestSpan.toNs - m_startNs) / 1e9, kBusyTurnUs / 1000.0,
            MedianBusyTurnMs(m_longestSpan.toNs - 500000000, m_longestSpan.toNs + 500000000),
            MedianBusyTurnMs(m_startNs, m_stopNs));
        char own[96];
        std::snprintf(own, sizeof own, "; the longest hold without those times: %.1f ms",
                      double(std::min(ownNs / 1000, (long long)m_longestUs)) / 1000.0);
        return "in it the thread waited " + std::to_string(s.waits) + " times, was preempted "
            + std::to_string(s.preemptions) + " times and took " + std::to_string(s.faults) + " page faults ("
            + std::to_string(s.majorFaults) + " from disk)" + figures + Standstills() + own;
    }

private:
    // The median wall time of the busy turns that ended within [fromNs, toNs].
    double MedianBusyTurnMs(long long fromNs, long long toNs) const
    {
        std::vector<long long> turns;
        for (const Bench::MachineWatch::Span& turn : m_busyTurns)
            if (turn.toNs >= fromNs && turn.toNs <= toNs)
                turns.push_back(turn.toNs - turn.fromNs);
        if (turns.empty())
            return 0;
        std::nth_element(turns.begin(), turns.begin() + turns.size() / 2, turns.end());
        return turns[turns.size() / 2] / 1e6;
    }

    // The times the machine stood still between Start() and Stop(): how many and the longest.
    std::string Standstills() const
    {
        if (!m_machine.Measured())
            return "not told apart (the watchers need real-time priority: root or CAP_SYS_NICE)";
        const auto spans = m_machine.Standstills(m_startNs, m_stopNs);
        long long longestNs = 0;
        for (const auto& s : spans)
            longestNs = std::max(longestNs, s.toNs - s.fromNs);
        char text[96];
        std::snprintf(text, sizeof text, "%zu times, the longest for %.1f ms", spans.size(), longestNs / 1e6);
        return text;
    }

    // The calling thread's context switches and page faults so far.
    struct Switches
    {
        long waits = 0;
        long preemptions = 0;
        long faults = 0;
        long majorFaults = 0;
        static Switches OfThisThread()
        {
            rusage usage{};
            getrusage(RUSAGE_THREAD, &usage);
            return {usage.ru_nvcsw, usage.ru_nivcsw, usage.ru_minflt + usage.ru_majflt, usage.ru_majflt};
        }
        Switches operator-(const Switches& o) const
        {
            return {waits - o.waits, preemptions - o.preemptions, faults - o.faults,
                    majorFaults - o.majorFaults};
        }
    };

    // Turns from this long on do work (a paint, a page of rows), not only look for some.
    static constexpr qint64 kBusyTurnUs = 2000;

    const Bench::MachineWatch& m_machine;
    QTimer m_timer;
    bool m_watching = false;
    bool m_busy = false;
    long long m_sinceNs = 0;
    long long m_startNs = 0;
    long long m_stopNs = 0;
    qint64 m_longestUs = 0;
    qint64 m_longestShortUs = 0;
    Bench::MachineWatch::Span m_longestSpan{0, 0};
    std::vector<Bench::MachineWatch::Span> m_gaps;
    std::vector<Bench::MachineWatch::Span> m_busyTurns;
    long long m_cpuAtTurn = 0;
    long long m_longestCpuUs = 0;
    Switches m_atTurn;
    Switches m_longestSwitches;
    std::function<void(long long)> m_onTurn;
};

// Pages down the list view from the top to the bottom, a page as soon as the one before shows
// complete (its rows come into sight over a few turns of the event loop), from an event loop as
// in the program, so row widgets released on the way are deleted. Returns when the second page
// step began.
long long PageThrough(DragDropListView& view)
{
    long long secondNs = 0;
    int steps = 0;
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    QEventLoop scrolling;
    QTimer pager;
    pager.setObjectName("pager");
    QElapsedTimer sinceStep;
    sinceStep.start();
    QObject::connect(&pager, &QTimer::timeout, [&] {
        if (!view.IsSightComplete()) {
            if (sinceStep.elapsed() < 10000)
                return;
            std::fprintf(stderr, "bench_filelist: the page at %d of %d never showed complete\n", bar->value(),
                         bar->maximum());
            std::exit(1);
        }
        sinceStep.restart();
        if (bar->value() >= bar->maximum()) {
            scrolling.quit();
            return;
        }
        if (++steps == 2)
            secondNs = Bench::MachineWatch::NowNs();
        bar->setValue(bar->value() + std::max(1, bar->pageStep()));
    });
    pager.start(0);
    scrolling.exec();
    return secondNs;
}

void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Where the GUI thread is while one event runs long: a sampling thread signals it every 3 ms
// once the event it delivers has run for kSampleAfterMs (wall time, so waits show too), and the
// signal handler keeps the thread's stack. The events that ran longest are then printed with
// the frames their samples share most, the program's own frames first.
class StallSampler
{
public:
    static constexpr qint64 kSampleAfterMs = 8;

    // Stacks are sampled only when `sampling`: a sample interrupts the thread inside the very hold
    // it explains (a stack walk took 0.2-1.5 ms here), so it lengthens the holds measured.
    explicit StallSampler(bool sampling)
        : m_sampling(sampling)
    {
        s_self = this;
        void* warm[4];
        backtrace(warm, 4); // loads the unwinder now, not inside the signal handler
        struct sigaction action = {};
        action.sa_handler = &StallSampler::OnSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPROF, &action, nullptr);
        m_gui = pthread_self();
        m_clock.start();
        m_thread = std::thread([this] { Watch(); });
    }
    ~StallSampler()
    {
        m_stop = true;
        m_thread.join();
        signal(SIGPROF, SIG_IGN);
        s_self = nullptr;
    }
    // The GUI thread starts and ends delivering one event from its loop.
    void Begin()
    {
        m_eventBeginNs = Bench::MachineWatch::NowNs();
        m_eventKernelUs = KernelUs();
        m_eventFirstSample = m_used.load();
        m_event.fetch_add(1);
        m_since.store(m_clock.nsecsElapsed());
    }
    void End(const std::string& what)
    {
        const qint64 ms = (m_clock.nsecsElapsed() - m_since.exchange(0)) / 1000000;
        if (ms >= kSampleAfterMs && (m_long.size() < 2 || ms > m_long.back().ms)) {
            const bool stealRead = m_stealEvent.load() == m_event.load();
            m_long.push_back({ms,
                              m_event.load(),
                              what,
                              KernelUs() - m_eventKernelUs,
                              stealRead ? StealUs() - m_stealAt.load() : 0,
                              {m_eventBeginNs, Bench::MachineWatch::NowNs()}});
            std::sort(m_long.begin(), m_long.end(), [](const Long& a, const Long& b) { return a.ms > b.ms; });
            if (m_long.size() > 2)
                m_long.pop_back();
            return;
        }
        // Not among the longest: its samples give their room back to later events.
        m_used.store(std::min(m_used.load(), m_eventFirstSample));
    }
    void Clear()
    {
        m_long.clear();
        m_used.store(0);
    }
    // The longest events since Clear() (at most two, from kSampleAfterMs on) and their stacks,
    // with how long the machine stood still meanwhile.
    std::string Report(const Bench::MachineWatch& machine) const
    {
        std::string text;
        for (const Long& event : m_long) {
            char figures[256];
            std::snprintf(
                figures, sizeof figures,
                "%.1f ms of CPU in the kernel; the host took %.0f ms from this machine's processors "
                "from its %lldth ms on (steal), and the machine stood still for %.1f ms of it",
                double(event.kernelUs) / 1000, double(event.stealUs) / 1000, kSampleAfterMs,
                machine.StoodStillNs(event.span.fromNs, event.span.toNs) / 1e6);
            text += "    " + event.what + " ran " + std::to_string(event.ms) + " ms (wall), " + figures
                + (m_sampling ? "; sampled (a sample waits while the thread is in the kernel):\n"
                              : " (--sample-stalls samples its stacks)\n");
            if (!m_sampling)
                continue;
            std::map<std::string, int> stacks;
            const int used = std::min(m_used.load(), kSamples);
            long long walkNs = 0;
            for (int i = 0; i < used; ++i)
                if (m_samples[i].event == event.event) {
                    ++stacks[Frames(m_samples[i])];
                    walkNs += m_samples[i].walkNs;
                }
            text += "      (" + std::to_string(walkNs / 1000) + " us of it walking the sampled stacks)\n";
            for (const auto& [frames, times] : stacks)
                text += "      " + std::to_string(times) + "x " + frames + "\n";
        }
        return text;
    }

private:
    static constexpr int kSamples = 512;
    static constexpr int kDepth = 64;
    struct Sample
    {
        unsigned long event = 0;
        int depth = 0;
        long long walkNs = 0; // the time the stack walk took
        void* frames[kDepth] = {};
    };
    struct Long
    {
        qint64 ms;
        unsigned long event;
        std::string what;
        long long kernelUs; // the thread's CPU time in the kernel while the event ran
        long long stealUs;  // time the host took from this machine's processors from kSampleAfterMs on
        Bench::MachineWatch::Span span;
    };

    // Time the host (this machine being a virtual one) has taken from all its processors.
    static long long StealUs()
    {
        std::ifstream stat("/proc/stat");
        std::string cpu;
        long long field[8] = {};
        stat >> cpu;
        for (long long& f : field)
            stat >> f;
        return field[7] * 1000000 / sysconf(_SC_CLK_TCK);
    }

    static long long KernelUs()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return (long long)usage.ru_stime.tv_sec * 1000000 + usage.ru_stime.tv_usec;
    }

    static void OnSignal(int)
    {
        StallSampler* self = s_self;
        if (!self)
            return;
        const int slot = self->m_used.fetch_add(1);
        if (slot >= kSamples)
            return;
        Sample& sample = self->m_samples[slot];
        sample.event = self->m_event.load();
        timespec start{}, end{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        sample.depth = backtrace(sample.frames, kDepth);
        clock_gettime(CLOCK_MONOTONIC, &end);
        sample.walkNs = (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
    }

    void Watch()
    {
        qint64 lastNs = 0;
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const qint64 since = m_since.load();
            const qint64 now = m_clock.nsecsElapsed();
            if (since != 0 && now - since > kSampleAfterMs * 1000000
                && m_stealEvent.load() != m_event.load()) {
                m_stealAt.store(StealUs());
                m_stealEvent.store(m_event.load());
            }
            if (m_sampling && since != 0 && now - since > kSampleAfterMs * 1000000
                && now - lastNs > 3000000) {
                lastNs = now;
                pthread_kill(m_gui, SIGPROF);
            }
        }
    }

    // The sampled frames, innermost first: the innermost three, then the program's own ones,
    // other frames in between folded into "..".
    static std::string Frames(const Sample& sample)
    {
        std::string text;
        int shown = 0;
        bool folded = false;
        for (int i = 2; i < sample.depth && shown < 24; ++i) {
            Dl_info info{};
            std::string name;
            if (dladdr(sample.frames[i], &info) && info.dli_sname) {
                int status = 0;
                char* plain = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                name = status == 0 && plain ? plain : info.dli_sname;
                std::free(plain);
            }
            const bool ours =
                name.find("Velmora") != std::string::npos || name.find("DataItemWidget") != std::string::npos;
            if (i < 5 || ours || std::getenv("BENCH_ALL_FRAMES")) {
                if (name.empty()) {
                    char offset[32];
                    std::snprintf(offset, sizeof offset, "+0x%lx",
                                  (unsigned long)((char*)sample.frames[i] - (char*)info.dli_fbase));
                    name = std::string(info.dli_fname ? fs::path(info.dli_fname).filename().string() : "?")
                        + offset;
                }
                name = name.substr(0, name.find('('));
                text += (text.empty() ? "" : folded ? " < .. < " : " < ") + name;
                ++shown;
                folded = false;
            } else {
                folded = true;
            }
        }
        return text;
    }

    static inline StallSampler* s_self = nullptr;
    const bool m_sampling;
    pthread_t m_gui;
    QElapsedTimer m_clock;
    std::atomic<qint64> m_since{0};
    std::atomic<unsigned long> m_event{0};
    std::atomic<int> m_used{0};
    int m_eventFirstSample = 0;
    long long m_eventKernelUs = 0;
    long long m_eventBeginNs = 0;
    std::atomic<long long> m_stealAt{0};
    std::atomic<unsigned long> m_stealEvent{0};
    std::atomic<bool> m_stop{false};
    Sample m_samples[kSamples];
    std::vector<Long> m_long;
    std::thread m_thread;
};

// Times every event the GUI thread delivers from its event loop (in the thread's CPU time) and
// keeps the costliest: what held the thread longest, by receiver class and event type.
class TimedApplication : public QApplication
{
public:
    TimedApplication(int& argc, char** argv, const Bench::MachineWatch& machine, bool sampleStalls)
        : QApplication(argc, argv)
        , m_machine(machine)
        , m_sampler(sampleStalls)
    {
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth == 0 && m_onEvent)
            m_onEvent(receiver);
        if (m_depth > 0 || !m_watching)
            return QApplication::notify(receiver, event);
        std::string name = receiver ? receiver->metaObject()->className() : "?";
        // A plain object or a timer is told by its name (the queue of calls forwarded to the GUI
        // thread, the row builder's timer).
        if (receiver && (name == "QObject" || name == "QTimer") && !receiver->objectName().isEmpty())
            name += "#" + receiver->objectName().toStdString();
        const int type = int(event->type());
        ++m_depth;
        m_sampler.Begin();
        const long long start = Bench::ThreadCpuUs();
        const bool done = QApplication::notify(receiver, event);
        const long long spent = Bench::ThreadCpuUs() - start;
        --m_depth;
        const char* kind = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
        const std::string what = name + " " + (kind ? kind : "event " + std::to_string(type));
        m_sampler.End(what);
        if (m_costliest.size() < kKept || spent > m_costliest.back().first) {
            m_costliest.emplace_back(spent, what);
            std::sort(m_costliest.begin(), m_costliest.end(), std::greater<>());
            if (m_costliest.size() > kKept)
                m_costliest.pop_back();
        }
        m_turn.emplace_back(spent, what);
        return done;
    }
    // Told of every event about to be delivered from the event loop.
    void OnEvent(std::function<void(QObject*)> onEvent) { m_onEvent = std::move(onEvent); }
    void Watch(bool on)
    {
        m_watching = on;
        m_sampler.Clear();
        m_costliest.clear();
        m_turn.clear();
        m_longestTurn.clear();
        m_longestTurnUs = -1;
    }
    // A turn of the event loop ended after `cpuUs` of CPU time: its events are kept if it is
    // the longest so far.
    void EndTurn(long long cpuUs)
    {
        if (cpuUs > m_longestTurnUs) {
            m_longestTurnUs = cpuUs;
            m_longestTurn = std::move(m_turn);
        }
        m_turn.clear();
    }
    // The longest turn: its CPU time, how many events it delivered and the costliest of them.
    std::string LongestTurn() const
    {
        std::vector<std::pair<long long, std::string>> events = m_longestTurn;
        std::sort(events.begin(), events.end(), std::greater<>());
        std::string text = std::to_string(m_longestTurnUs / 1000.0).substr(0, 5) + " ms CPU in "
            + std::to_string(events.size()) + " events";
        for (size_t i = 0; i < events.size() && i < kKept; ++i)
            text += (i == 0 ? ": " : "; ") + events[i].second + " ("
                + std::to_string(events[i].first / 1000.0).substr(0, 5) + " ms)";
        return text;
    }
    // The events that ran longest (wall time) with where the thread was meanwhile.
    std::string LongestStacks() const { return m_sampler.Report(m_machine); }
    // The costliest events, costliest first.
    std::string Longest() const
    {
        std::string text;
        for (const auto& [us, what] : m_costliest)
            text += (text.empty() ? "" : "; ") + what + " (" + std::to_string(us / 1000.0).substr(0, 5)
                + " ms CPU)";
        return text;
    }

private:
    static constexpr size_t kKept = 3;
    const Bench::MachineWatch& m_machine;
    int m_depth = 0;
    bool m_watching = false;
    std::vector<std::pair<long long, std::string>> m_costliest;
    std::vector<std::pair<long long, std::string>> m_turn;
    std::vector<std::pair<long long, std::string>> m_longestTurn;
    long long m_longestTurnUs = -1;
    std::function<void(QObject*)> m_onEvent;
    StallSampler m_sampler;
};

} // namespace

int main(int argc, char** argv)
{
    // The heap grows and keeps freed memory as in the program.
    Velmora::KeepFreedHeap();
    Velmora::ReserveMainHeap();
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sample-stalls")
            o.sampleStalls = true;
        else if (a == "--count" && i + 1 < argc)
            o.count = std::max(1, std::atoi(argv[++i]));
        else if (a == "--work" && i + 1 < argc)
            o.work = argv[++i];
        else if (a == "--input" && i + 1 < argc)
            o.input = argv[++i];
    }
    fs::create_directories(o.work);
    PrivateHome(o);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const Bench::MachineWatch machine;
    TimedApplication app(argc, argv, machine, o.sampleStalls);

    const fs::path folder = MediaFolder(o);
    if (folder.empty()) {
        std::printf(o.input.empty()
                        ? "could not make the media files (is the ffmpeg command line installed?)\n"
                        : "no files in the --input folder\n");
        return 1;
    }

    // The program's look: rows are polished by its style sheet, as a user sees them.
    App::LookAndFeelManager look(ioPath::FromQString(REELSMITH_RESOURCES_DIR), "dark", {}, {});
    look.Select("en", App::ILookAndFeelManager::themeDark);
    InitializeIcons();
    SelectIconTheme(look.GetCurrentTheme());
    app.setStyleSheet(QString::fromStdString(look.GetStyleSheet()));
    Util::StyledPalette palette;
    palette.Apply();

    Util::ScopedSystemActions actions;
    Bench::BenchDialogs dialogs;
    TranscoderModel model;
    auto form = std::make_unique<MainForm>(model);
    auto mediator = std::make_unique<Mediator>(*form, model, nullptr);
    MediaFileListModel& list = *mediator->GetTranscoderMediator()->GetListModel();
    form->resize(1100, 760);
    form->show();
    // The window is shown and painted before the add: its first paint is not the list's.
    Settle();

    const long rssBefore = Bench::CurrentRssKb();
    const long heapBefore = HeapInUseKb();
    HoldWatch holds(machine);
    holds.OnTurn([&app](long long cpuUs) { app.EndTurn(cpuUs); });
    app.OnEvent([&holds](QObject* receiver) { holds.OnEvent(receiver); });
    holds.Start();
    QElapsedTimer timer;
    timer.start();
    const size_t count = size_t(o.count);

    // The add: what a user's folder drop does.
    app.Watch(true);
    const long long processCpuStart = Bench::ProcessCpuUs();
    const long long addCallStart = Bench::ThreadCpuUs();
    form->AddFiles({QString::fromStdString(folder.string())});
    const double addCallCpuMs = (Bench::ThreadCpuUs() - addCallStart) / 1000.0;
    qint64 rowsMs = -1;
    // Turns of the event loop that wait when there is nothing to do (as the program's loop does,
    // not taking a core of its own), woken at least every 250 ms to look.
    QTimer wake;
    wake.start(250);
    while (model.GetReadyItemCount() < count || list.GetItemCount() < count) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (rowsMs < 0 && list.GetItemCount() >= count)
            rowsMs = timer.elapsed();
        if (timer.elapsed() > 600000) {
            std::printf("gave up after 600 s: %zu of %zu probed, %zu rows\n", model.GetReadyItemCount(),
                        count, list.GetItemCount());
            return 1;
        }
    }
    const qint64 readyMs = timer.elapsed();
    const double processCpuMs = (Bench::ProcessCpuUs() - processCpuStart) / 1000.0;
    const double guiCpuMs = (Bench::ThreadCpuUs() - addCallStart) / 1000.0;
    if (rowsMs < 0)
        rowsMs = readyMs;
    // What is still queued for the rows (their last updates) is part of the run.
    Settle();
    holds.Stop();
    const double addHoldMs = holds.LongestMs();
    const double addHoldCpuMs = holds.LongestCpuMs();
    const std::string addHoldWhy = holds.LongestWhy();
    const std::string addLongest = app.Longest();
    const std::string addLongestTurn = app.LongestTurn();
    const std::string addStacks = app.LongestStacks();
    const long rssReady = Bench::CurrentRssKb();
    // The model gives freed heap back once nothing has been probed for a second: the memory
    // a user's list keeps is measured after that. The thread rests as the program's does, asleep
    // until an event comes.
    {
        QEventLoop resting;
        QTimer::singleShot(std::max<qint64>(0, readyMs + kIdleWaitMs - timer.elapsed()), &resting,
                           &QEventLoop::quit);
        resting.exec();
    }
    const long rssIdle = Bench::CurrentRssKb();
    const long heapIdle = HeapInUseKb();

    DragDropListView& view = *form->GetListView();
    holds.Start();
    app.Watch(true);
    const long long secondPageNs = PageThrough(view);
    Settle();
    holds.Stop();
    const std::string pageLongest = app.Longest();
    const std::string pageLongestTurn = app.LongestTurn();
    const std::string pageStacks = app.LongestStacks();
    app.Watch(false);
    const int rowWidgets = view.GetRowWidgetCount();
    const long rssScrolled = Bench::CurrentRssKb();

    list.RemoveAllFiles();
    Settle();
    const long rssRemoved = Bench::CurrentRssKb();

    std::printf("bench_filelist: %d real files (%s: %s), the main window's own path\n", o.count,
                o.input.empty() ? "copies of 20 clips" : "--input", folder.c_str());
    std::printf("  all rows ready:                 %.2f s after the add (rows listed after %.2f s)\n",
                readyMs / 1000.0, rowsMs / 1000.0);
    std::printf("  CPU time per file:              %.2f ms (all threads; %.2f ms of it on the GUI thread)\n",
                processCpuMs / o.count, guiCpuMs / o.count);
    std::printf(
        "  longest hold of the GUI thread: %.1f ms from the add until all rows are ready (%.1f ms CPU)\n",
        addHoldMs, addHoldCpuMs);
    std::printf("    %s\n", addHoldWhy.c_str());
    std::printf("    the add itself (folder scan, hand-over): %.1f ms CPU; costliest events: %s\n",
                addCallCpuMs, addLongest.c_str());
    std::printf("    the longest turn: %s\n", addLongestTurn.c_str());
    std::printf("%s", addStacks.c_str());
    std::printf("  memory per row:                 %.1f KB when all rows are ready, %.1f KB once the list "
                "was idle for "
                "%.1f s (the model returns freed heap after 1 s)\n",
                double(rssReady - rssBefore) / o.count, double(rssIdle - rssBefore) / o.count,
                kIdleWaitMs / 1000.0);
    std::printf("    of it heap in use once idle:  %.1f KB (blocks not freed, in every thread's heap)\n",
                double(heapIdle - heapBefore) / o.count);
    std::printf("  longest hold paging through:    %.1f ms (%.1f ms CPU; %d row widgets at the end)\n",
                holds.LongestMs(), holds.LongestCpuMs(), rowWidgets);
    std::printf("    %s\n", holds.LongestWhy().c_str());
    const HoldWatch::Longest later = holds.LongestFrom(secondPageNs);
    std::printf(
        "    from the second page on (the first follows %.1f s at rest): %.1f ms (%.1f ms without the "
        "machine's standstills; 0 is under %.0f ms)\n",
        kIdleWaitMs / 1000.0, later.ns / 1e6, later.ownNs / 1e6, HoldWatch::kKeptGapUs / 1000.0);
    std::printf("    costliest events: %s\n", pageLongest.c_str());
    std::printf("    the longest turn: %s\n", pageLongestTurn.c_str());
    std::printf("%s", pageStacks.c_str());
    std::printf("  memory per row after scrolling: %.1f KB\n", double(rssScrolled - rssBefore) / o.count);
    std::printf("  memory per row after Remove All: %.1f KB\n", double(rssRemoved - rssBefore) / o.count);
    std::printf("  peak resident size:             %.0f MB\n", Bench::PeakRssKb() / 1024.0);
    std::fflush(stdout);

    mediator.reset();
    form.reset();
    return 0;
}
