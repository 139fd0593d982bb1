// Conversion speed and memory against the ffmpeg command line, measured so that a reviewer can
// trust the figures:
// - both sides run as processes of their own, timed from outside with their start-up (the
//   engine through convert_one and convert_batch, built beside this program);
// - the inputs are realistic and made here: a noisy 1080p H.264 High profile (CABAC) source at
//   about 43 Mb/s, a batch of distinct small clips, a long low-resolution file;
// - the batch's peer is what a user would pick: the ffmpeg command line over the clips, four
//   at a time; the batch runs the program's default path (stream copy where the program copies:
//   case batchcopy) and the re-encode (case batch), both also against the peer with the
//   engine's own choice: as many ffmpeg at once as the engine converts clips side by side, each
//   re-encoding one with the thread count the engine's x264 took for its decoder, filters and
//   encoder;
// - each run writes new files: the outputs of the run before are removed first;
// - after one warm-up run of each side, the two alternate for at least three rounds (five by
//   default), the side that goes first changing every round; medians of each side and the
//   median of the pair ratios are printed, with each round's figures and the machine's load
//   average (other programs share the processors: compare medians, and their load);
// - memory is the peak of each process (the largest one of a side) and the peak of the sum
//   over all the processes of a side running at once (sampled every 20 ms), also with the pages
//   they share (program and libraries) counted once;
// - the work is checked equal: the same encoder options on both sides and the output packets
//   compared (stream, size and checksum of each packet);
// - the exit status is 1 when a run failed or the outputs differ (the figures do not compare).
//
//   bench_transcode [--input FILE] [--cases reencode,copy,batchcopy,batch,long,vp9] [--rounds N]
//                   [--seconds S] [--clips N] [--peers N] [--long-minutes M] [--vp9-seconds S]
//                   [--cpus LIST] [--work DIR]
//
// --input FILE measures that file (re-encode and stream copy) in place of the made source.
// --cpus LIST (e.g. "0,1") runs both sides on those processors only. Made inputs are kept in
// the work folder (default /tmp/bench_transcode) and reused by later runs.

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// Runs that failed and outputs that differ, over all cases: the exit status.
int g_faults = 0;

struct Options
{
    std::string input;
    std::vector<std::string> cases{"reencode", "copy", "batchcopy", "batch", "long", "vp9"};
    int rounds = 5;
    int seconds = 20;
    int clips = 100;
    int peers = 4; // ffmpeg processes the batch's peer runs at once
    int longMinutes = 30;
    int vp9Seconds = 10;
    std::string cpus;
    fs::path work = fs::temp_directory_path() / "bench_transcode";
    fs::path binDir;
};

struct Run
{
    bool ok = false;
    double wall = 0;   // s
    double cpu = 0;    // user + system s, the process and everything it waited for
    double peakMb = 0; // largest resident size of the process or of one it waited for
    double sumMb = 0;  // largest sum of the resident sizes of the process and its descendants
    // The same with pages shared between them (program and libraries) counted once: the sum of
    // their private pages plus the largest shared resident size of one of them.
    double onceMb = 0;
};

struct TreeMemory
{
    double resident = 0; // bytes, summed over the processes
    double once = 0;     // bytes, shared pages counted once
};

// The resident size of process `pid` and of all its descendants.
TreeMemory TreeRss(pid_t pid)
{
    static const long page = sysconf(_SC_PAGESIZE);
    double total = 0;
    double privateTotal = 0;
    double sharedMax = 0;
    std::vector<pid_t> pending{pid};
    while (!pending.empty()) {
        const pid_t p = pending.back();
        pending.pop_back();
        std::ifstream statm("/proc/" + std::to_string(p) + "/statm");
        long size = 0, resident = 0, shared = 0;
        if (statm >> size >> resident >> shared) {
            total += double(resident) * double(page);
            privateTotal += double(resident - shared) * double(page);
            sharedMax = std::max(sharedMax, double(shared) * double(page));
        }
        std::error_code ec;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(p) + "/task", ec)) {
            std::ifstream children(task.path() / "children");
            for (pid_t child = 0; children >> child;)
                pending.push_back(child);
        }
    }
    return {total, privateTotal + sharedMax};
}

// Runs `argv` as a child process (output to `log`), timed and measured from outside.
Run Measure(const Args& argv, const fs::path& log)
{
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (in >= 0)
            dup2(in, 0);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The sum of the process tree's resident sizes, sampled until the process has ended.
    std::atomic<bool> ended{false};
    double sumPeak = 0;
    double oncePeak = 0;
    std::thread sampler([&] {
        while (!ended.load()) {
            const TreeMemory memory = TreeRss(pid);
            sumPeak = std::max(sumPeak, memory.resident);
            oncePeak = std::max(oncePeak, memory.once);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    int status = 0;
    rusage usage{};
    const bool reaped = wait4(pid, &status, 0, &usage) == pid;
    ended = true;
    sampler.join();
    if (!reaped)
        return run;
    run.sumMb = sumPeak / 1e6;
    run.onceMb = oncePeak / 1e6;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The standard output of `argv` (empty when it fails).
std::string Output(const Args& argv)
{
    std::string command;
    for (const std::string& a : argv)
        command += "'" + a + "' ";
    command += "2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t n = 0;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        if (pclose(pipe) != 0)
            return {};
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The machine's load average over the last minute (0 when it cannot be read).
double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Every packet of `file` as "stream,size,checksum" (timestamps left out: the two muxers may
// start them differently), from the ffmpeg command line's frame checksums.
std::vector<std::string> Packets(const fs::path& file)
{
    std::vector<std::string> packets;
    for (const std::string& line : Lines(Output({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(),
                                                 "-map", "0", "-c", "copy", "-f", "framemd5", "-"}))) {
        if (line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, ',');)
            fields.push_back(f.substr(f.find_first_not_of(' ')));
        if (fields.size() >= 6)
            packets.push_back(fields[0] + "," + fields[4] + "," + fields[5]);
    }
    return packets;
}

// "equal (N packets)" or where the two differ.
std::string ComparePackets(const fs::path& a, const fs::path& b)
{
    const auto pa = Packets(a);
    const auto pb = Packets(b);
    if (pa.empty() || pb.empty())
        return "NOT CHECKED (the outputs could not be read)";
    size_t video = 0, audio = 0;
    for (size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
        if (pa[i] != pb[i])
            return "DIFFER at packet " + std::to_string(i) + " (" + pa[i] + " vs " + pb[i] + ")";
        (pa[i][0] == '0' ? video : audio) += 1;
    }
    if (pa.size() != pb.size())
        return "DIFFER: " + std::to_string(pa.size()) + " packets vs " + std::to_string(pb.size());
    return "equal (" + std::to_string(video) + " in stream 0, " + std::to_string(audio) + " in the others)";
}

// The thread count x264 wrote into `file`'s settings ("threads=N"), or "" if none is found.
std::string EncoderThreads(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t settings = bytes.find("x264 - core");
    const size_t at = settings == std::string::npos ? settings : bytes.find(" threads=", settings);
    if (at == std::string::npos)
        return {};
    const size_t from = at + 9;
    const size_t to = bytes.find_first_not_of("0123456789", from);
    return bytes.substr(from, to == std::string::npos ? to : to - from);
}

// Prints a packet comparison; anything but "equal" counts as a fault.
void PrintPackets(const std::string& what, const std::string& result)
{
    std::printf("%s%s\n", what.c_str(), result.c_str());
    if (result.compare(0, 5, "equal") != 0)
        ++g_faults;
}

std::string Join(const Args& args)
{
    std::string s;
    for (const std::string& a : args)
        s += (s.empty() ? "" : " ") + a;
    return s;
}

// Times A (the engine) against B (the peer), alternating, and prints the figures.
struct Side
{
    std::string name;
    std::function<Args()> command; // made anew for each run (fresh output names)
    // Written by the command: removed before each run (a folder is emptied), so that each run
    // writes new files. Replacing a file costs its file system more than writing a new one (ext4
    // frees the old blocks and starts writing the new file's data back at once), and that cost
    // depends on how a tool replaces it (rename over it, or truncate it).
    std::vector<fs::path> outputs;
};

void RemoveOutputs(const Side& side)
{
    std::error_code ec;
    for (const fs::path& output : side.outputs) {
        if (fs::is_directory(output, ec)) {
            for (const auto& entry : fs::directory_iterator(output, ec))
                fs::remove_all(entry.path(), ec);
        } else {
            fs::remove(output, ec);
        }
    }
}

// The medians of a comparison (zero when a run failed).
struct Summary
{
    double wallRatio = 0; // median of the pairs' a/b wall times
    double sumMbA = 0;    // median peak of a's processes together
    double sumMbB = 0;
    double onceMbA = 0; // the same with shared pages counted once
    double onceMbB = 0;
};

Summary Compare(const Options& o, const Side& a, const Side& b)
{
    std::vector<Run> runsA, runsB;
    std::vector<double> loads; // the machine's load average after each counted round
    const fs::path logA = o.work / "last-engine.log";
    const fs::path logB = o.work / "last-peer.log";
    for (int round = -1; round < o.rounds; ++round) { // round -1: warm-up, not counted
        // The side that runs first changes every round (the page cache, the machine's clock
        // and its other load favour neither).
        Run ra, rb;
        auto runA = [&] {
            RemoveOutputs(a);
            ra = Measure(a.command(), logA);
        };
        auto runB = [&] {
            RemoveOutputs(b);
            rb = Measure(b.command(), logB);
        };
        if (round % 2 == 0) {
            runB();
            runA();
        } else {
            runA();
            runB();
        }
        if (!ra.ok || !rb.ok) {
            std::printf("  %s FAILED (see %s)\n", !ra.ok ? a.name.c_str() : b.name.c_str(),
                        (!ra.ok ? logA : logB).c_str());
            ++g_faults;
            return {};
        }
        if (round >= 0) {
            runsA.push_back(ra);
            runsB.push_back(rb);
            loads.push_back(LoadAverage());
            std::printf("  round %d (%s first): %s %.2f s, %s %.2f s, x%.2f; load average %.1f\n", round + 1,
                        round % 2 == 0 ? b.name.c_str() : a.name.c_str(), a.name.c_str(), ra.wall,
                        b.name.c_str(), rb.wall, rb.wall > 0 ? ra.wall / rb.wall : 0.0, loads.back());
        }
    }
    auto column = [](const std::vector<Run>& runs, double Run::*field) {
        std::vector<double> v;
        for (const Run& r : runs)
            v.push_back(r.*field);
        return v;
    };
    auto ratio = [&](double Run::*field) {
        std::vector<double> v;
        for (size_t i = 0; i < runsA.size(); ++i)
            v.push_back(runsB[i].*field > 0 ? runsA[i].*field / (runsB[i].*field) : 0);
        return Median(v);
    };
    std::printf("  %-16s %9s %9s %9s %9s\n", "", "wall s", "(min", "max)", "cpu s");
    for (const auto* side : {&a, &b}) {
        const auto& runs = side == &a ? runsA : runsB;
        const auto wall = column(runs, &Run::wall);
        std::printf("  %-16s %9.2f %9.2f %9.2f %9.2f   peak %.0f MB (processes together %.0f MB, "
                    "shared pages once %.0f MB)\n",
                    side->name.c_str(), Median(wall), *std::min_element(wall.begin(), wall.end()),
                    *std::max_element(wall.begin(), wall.end()), Median(column(runs, &Run::cpu)),
                    Median(column(runs, &Run::peakMb)), Median(column(runs, &Run::sumMb)),
                    Median(column(runs, &Run::onceMb)));
    }
    std::printf("  ratio %s/%s, median of %d pairs: wall x%.2f, cpu x%.2f, peak memory x%.2f, "
                "processes together x%.2f\n",
                a.name.c_str(), b.name.c_str(), o.rounds, ratio(&Run::wall), ratio(&Run::cpu),
                ratio(&Run::peakMb), ratio(&Run::sumMb));
    std::printf("  machine load average (1 min) after the rounds: median %.1f (%.1f to %.1f)\n",
                Median(loads), *std::min_element(loads.begin(), loads.end()),
                *std::max_element(loads.begin(), loads.end()));
    return {ratio(&Run::wall), Median(column(runsA, &Run::sumMb)), Median(column(runsB, &Run::sumMb)),
            Median(column(runsA, &Run::onceMb)), Median(column(runsB, &Run::onceMb))};
}

bool Make(const Args& argv, const fs::path& target)
{
    if (fs::exists(target))
        return true;
    // The partial file keeps the extension: ffmpeg picks the container from it.
    const fs::path part = target.parent_path() / ("making-" + target.filename().string());
    Args args = argv;
    args.back() = part.string();
    const Run r = Measure(args, target.string() + ".log");
    if (!r.ok)
        return false;
    fs::rename(part, target);
    return true;
}

Args MakeArgs(const std::string& video, int seconds, const Args& codec, const std::string& out)
{
    // The duration belongs to the source, the first filter of the chain.
    const std::string duration = ":duration=" + std::to_string(seconds);
    const size_t comma = video.find(',');
    const std::string chain = comma == std::string::npos
        ? video + duration
        : video.substr(0, comma) + duration + video.substr(comma);
    Args args{"ffmpeg",
              "-nostdin",
              "-v",
              "error",
              "-y",
              "-f",
              "lavfi",
              "-i",
              chain,
              "-f",
              "lavfi",
              "-i",
              "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds)};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back("-shortest");
    args.push_back(out);
    return args;
}

// The realistic source: noisy 1080p (hard to decode), H.264 High profile with CABAC at about
// 43 Mb/s, AAC stereo.
std::string RealisticSource(const Options& o)
{
    const fs::path file = o.work / ("source_1080p_" + std::to_string(o.seconds) + "s.mp4");
    std::printf("Making (once) %s ...\n", file.c_str());
    std::fflush(stdout);
    const bool ok =
        Make(MakeArgs("testsrc2=size=1920x1080:rate=25", o.seconds, {"-vf",        "noise=alls=12:allf=t+u",
                                                                     "-c:v",       "libx264",
                                                                     "-preset",    "veryfast",
                                                                     "-profile:v", "high",
                                                                     "-coder",     "cabac",
                                                                     "-b:v",       "43M",
                                                                     "-maxrate",   "50M",
                                                                     "-bufsize",   "80M",
                                                                     "-g",         "50",
                                                                     "-c:a",       "aac",
                                                                     "-b:a",       "192k"},
                      file.string()),
             file);
    return ok ? file.string() : std::string();
}

// The same work for the engine and the ffmpeg command line: x264 veryfast at CRF 23, AAC at
// 128 kbit/s.
const Args kEngineEncode{"--vcodec", "libx264",  "--vopt", "preset=veryfast", "--vopt",
                         "crf=23",   "--acodec", "aac",    "--abitrate",      "128000"};
const Args kPeerEncode{"-c:v", "libx264", "-preset", "veryfast", "-crf",
                       "23",   "-c:a",    "aac",     "-b:a",     "128000"};

void ReEncode(const Options& o, const std::string& input, const char* title)
{
    std::printf("\n%s: %s\n  work: x264 %s, AAC 128 kbit/s on both sides\n", title, input.c_str(),
                "veryfast CRF 23");
    const fs::path ours = o.work / "engine.mp4";
    const fs::path peer = o.work / "peer.mp4";
    Args a{(o.binDir / "convert_one").string()};
    a.insert(a.end(), kEngineEncode.begin(), kEngineEncode.end());
    a.insert(a.end(), {input, ours.string()});
    Args b{"ffmpeg", "-nostdin", "-y", "-i", input};
    b.insert(b.end(), kPeerEncode.begin(), kPeerEncode.end());
    b.push_back(peer.string());
    Compare(o, {"engine", [a] { return a; }, {ours}}, {"ffmpeg", [b] { return b; }, {peer}});
    PrintPackets("  output packets: ", ComparePackets(ours, peer));
}

void StreamCopy(const Options& o, const std::string& input)
{
    std::error_code ec;
    std::printf("\nStream copy: %s (%.0f MB)\n", input.c_str(), double(fs::file_size(input, ec)) / 1e6);
    const fs::path ours = o.work / "engine_copy.mp4";
    const fs::path peer = o.work / "peer_copy.mp4";
    const Args a{(o.binDir / "convert_one").string(), "--copy", input, ours.string()};
    const Args b{"ffmpeg", "-nostdin", "-y", "-i", input, "-c", "copy", peer.string()};
    Compare(o, {"engine", [a] { return a; }, {ours}}, {"ffmpeg -c copy", [b] { return b; }, {peer}});
    PrintPackets("  output packets: ", ComparePackets(ours, peer));
}

// The peer of a batch: ffmpeg once per clip with `inputArgs` before its input and `args` after,
// `peers` at a time (xargs -P), as a user would run it.
Side BatchPeer(const Options& o, const std::vector<std::string>& files, const Args& inputArgs,
               const Args& args, int peers, const std::string& tag, const fs::path& peerDir)
{
    const fs::path one = o.work / ("peer_convert_one" + tag + ".sh");
    {
        std::ofstream script(one);
        script << "#!/bin/sh\n# $1: output folder, $2: input file\nexec ffmpeg -nostdin -v error -y";
        for (const std::string& arg : inputArgs)
            script << " '" << arg << "'";
        script << " -i \"$2\"";
        for (const std::string& arg : args)
            script << " '" << arg << "'";
        script << " \"$1/$(basename \"$2\")\"\n";
    }
    const fs::path list = o.work / "peer_inputs.txt";
    {
        std::ofstream out(list);
        for (const std::string& file : files)
            out << file << '\0';
    }
    const Args b{"xargs",
                 "-0",
                 "-n",
                 "1",
                 "-P",
                 std::to_string(peers),
                 "-a",
                 list.string(),
                 "sh",
                 one.string(),
                 peerDir.string()};
    std::printf("  peer: %s\n", Join(b).c_str());
    return {"ffmpeg x" + std::to_string(peers), [b] { return b; }, {peerDir}};
}

void PrintTargets(const Summary& summary)
{
    if (summary.wallRatio > 0)
        std::printf("  targets: wall x%.2f (at most x0.70: %s); memory of the engine's one process %.0f MB "
                    "against %.0f MB for the peer's processes together (at most the peer's: %s); with "
                    "shared pages counted once %.0f MB against %.0f MB (%s)\n",
                    summary.wallRatio, summary.wallRatio <= 0.70 ? "met" : "MISSED", summary.sumMbA,
                    summary.sumMbB, summary.sumMbA <= summary.sumMbB ? "met" : "MISSED", summary.onceMbA,
                    summary.onceMbB, summary.onceMbA <= summary.onceMbB ? "met" : "MISSED");
}

// `defaultPath`: the program's default, lossless conversion on: same-codec sources are stream
// copied. Otherwise every clip is re-encoded, compared with ffmpeg at its own thread count and
// again at the thread count the engine's x264 ran with.
void Batch(const Options& o, bool defaultPath)
{
    const fs::path clips = o.work / "clips";
    fs::create_directories(clips);
    std::printf("\nBatch, %s: %d clips of 3 s, 640x360 (making them once in %s) ...\n",
                defaultPath ? "the default path (stream copy where the program copies)" : "re-encoded",
                o.clips, clips.c_str());
    std::fflush(stdout);
    std::vector<std::string> files;
    for (int i = 0; i < o.clips; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "clip%03d.mp4", i);
        const fs::path file = clips / name;
        // Each clip its own picture (the test pattern in other colours).
        if (!Make(MakeArgs("testsrc2=size=640x360:rate=25,hue=h=" + std::to_string(i * 360 / o.clips), 3,
                           {"-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac"}, file.string()),
                  file)) {
            std::printf("  could not make %s\n", file.c_str());
            ++g_faults;
            return;
        }
        files.push_back(file.string());
    }
    const std::string batch = (o.binDir / "convert_batch").string();
    Args describe{batch};
    if (defaultPath)
        describe.push_back("--lossless");
    describe.insert(describe.end(), {"--peer-args", files.front()});
    const Args peerArgs = Lines(Output(describe));
    if (peerArgs.empty()) {
        std::printf("  convert_batch could not describe the job\n");
        ++g_faults;
        return;
    }
    std::printf("  work: the program's default preset on both sides: %s\n", Join(peerArgs).c_str());
    const fs::path oursDir = o.work / "batch_engine";
    const fs::path peerDir = o.work / "batch_peer";
    fs::create_directories(oursDir);
    fs::create_directories(peerDir);
    Args a{batch};
    if (defaultPath)
        a.push_back("--lossless");
    a.push_back(oursDir.string());
    a.insert(a.end(), files.begin(), files.end());
    const Side ours{"engine batch", [a] { return a; }, {oursDir}};
    PrintTargets(Compare(o, ours, BatchPeer(o, files, {}, peerArgs, o.peers, "", peerDir)));

    // Every clip has the same packets per stream on both sides.
    size_t counted = 0;
    std::string differ;
    for (const std::string& file : files) {
        const std::string name = fs::path(file).filename().string();
        const auto pa = Packets(oursDir / name);
        const auto pb = Packets(peerDir / name);
        auto perStream = [](const std::vector<std::string>& packets) {
            std::map<std::string, size_t> count;
            for (const std::string& p : packets)
                ++count[p.substr(0, p.find(','))];
            return count;
        };
        if (pa.empty() || perStream(pa) != perStream(pb)) {
            differ = name;
            break;
        }
        ++counted;
    }
    PrintPackets("  packets per stream of every clip: ",
                 differ.empty() ? "equal in all " + std::to_string(counted) + " clips"
                                : "DIFFER in " + differ);
    // Clips this small are converted one per processor side by side, copied or not.
    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    if (defaultPath) {
        std::printf("  against the peer with the engine's choice: %d clips at once:\n", cores);
        PrintTargets(Compare(o, ours, BatchPeer(o, files, {}, peerArgs, cores, "_fair", peerDir)));
        return;
    }

    // The batch gives each of the clips it converts side by side a share of the threads, and x264's
    // output depends on its thread count; the loop's ffmpeg takes its own. So a few clips are
    // converted once more by ffmpeg with the thread count the engine's x264 ran with, and the
    // packets of the two compared.
    std::string engineThreads;
    for (const size_t index : {size_t(0), files.size() / 2, files.size() - 1}) {
        const std::string name = fs::path(files[index]).filename().string();
        const fs::path ours = oursDir / name;
        const std::string threads = EncoderThreads(ours);
        if (threads.empty()) {
            PrintPackets("  output packets of " + name + ": ", "NOT CHECKED (no x264 settings in it)");
            continue;
        }
        if (engineThreads.empty())
            engineThreads = threads;
        const fs::path peer = o.work / ("batch_peer_check_" + name);
        Args check{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", files[index]};
        check.insert(check.end(), peerArgs.begin(), peerArgs.end());
        check.insert(check.end(), {"-threads", threads, peer.string()});
        const bool made = Measure(check, o.work / "batch_peer_check.log").ok;
        PrintPackets("  output packets of " + name + " (against ffmpeg run again with the engine's x264 "
                         + "thread count, " + threads + "): ",
                     made ? ComparePackets(ours, peer) : "NOT CHECKED (ffmpeg failed)");
    }
    if (engineThreads.empty())
        return;
    // The fair peer does what the engine does: as many clips at once as the engine converts side by
    // side (the processors over each clip's threads), each with the engine's thread count for its
    // decoder, filters and encoder. Run with fewer clips at once, it would keep fewer encoders in
    // memory and leave cores idle; with ffmpeg's own threads it would oversubscribe them.
    const int fairPeers = std::max(1, cores / std::max(1, std::atoi(engineThreads.c_str())));
    std::printf("  against the peer with the engine's choice: %d clips at once, decoder, filters and "
                "x264 with %s thread(s):\n",
                fairPeers, engineThreads.c_str());
    const Args fairInput{"-threads", engineThreads, "-filter_threads", engineThreads};
    Args fairArgs = peerArgs;
    fairArgs.insert(fairArgs.end(), {"-threads", engineThreads});
    PrintTargets(Compare(o, ours, BatchPeer(o, files, fairInput, fairArgs, fairPeers, "_fair", peerDir)));
}

// VP9 as the catalogue's VP9 presets encode it (libvpx's defaults: good deadline, speed 1), at a
// constant quality, against the ffmpeg command line with row-based multithreading on (its
// default is off). Sources of two widths: by tile columns alone a picture under 512 pixels wide
// codes on one thread, a 1280 wide one on two.
void Vp9(const Options& o)
{
    for (const char* size : {"640x360", "1280x720"}) {
        const fs::path file =
            o.work / (std::string("vp9_source_") + size + "_" + std::to_string(o.vp9Seconds) + "s.mp4");
        std::printf("\nMaking (once) %s ...\n", file.c_str());
        std::fflush(stdout);
        if (!Make(MakeArgs(std::string("testsrc2=size=") + size + ":rate=25", o.vp9Seconds,
                           {"-vf", "noise=alls=6:allf=t+u", "-c:v", "libx264", "-preset", "veryfast", "-crf",
                            "18", "-c:a", "aac", "-b:a", "192k"},
                           file.string()),
                  file)) {
            std::printf("  could not make it\n");
            ++g_faults;
            continue;
        }
        std::printf("VP9 %s, %d s: libvpx-vp9 CRF 31 (b=0), Opus 128 kbit/s on both sides; ffmpeg with "
                    "-row-mt 1\n",
                    size, o.vp9Seconds);
        const fs::path ours = o.work / "engine_vp9.webm";
        const fs::path peer = o.work / "peer_vp9.webm";
        const Args a{(o.binDir / "convert_one").string(),
                     "--vcodec",
                     "libvpx-vp9",
                     "--vopt",
                     "crf=31",
                     "--vopt",
                     "b=0",
                     "--acodec",
                     "libopus",
                     "--abitrate",
                     "128000",
                     file.string(),
                     ours.string()};
        const Args b{"ffmpeg",     "-nostdin", "-y",      "-i",   file.string(), "-c:v",
                     "libvpx-vp9", "-crf",     "31",      "-b:v", "0",           "-row-mt",
                     "1",          "-c:a",     "libopus", "-b:a", "128000",      peer.string()};
        Compare(o, {"engine", [a] { return a; }, {ours}}, {"ffmpeg -row-mt 1", [b] { return b; }, {peer}});
        std::error_code ec;
        std::printf("  sizes: engine %.0f kB, ffmpeg %.0f kB\n", double(fs::file_size(ours, ec)) / 1e3,
                    double(fs::file_size(peer, ec)) / 1e3);
    }
}

void LongFile(const Options& o)
{
    const fs::path file = o.work / ("long_320x240_" + std::to_string(o.longMinutes) + "min.mp4");
    std::printf("\nMaking (once) %s ...\n", file.c_str());
    std::fflush(stdout);
    if (!Make(MakeArgs("testsrc2=size=320x240:rate=25", o.longMinutes * 60,
                       {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, file.string()),
              file)) {
        std::printf("  could not make it\n");
        ++g_faults;
        return;
    }
    ReEncode(o, file.string(), "Long low-resolution file (peak memory)");
}

bool Wanted(const Options& o, const char* name)
{
    return std::find(o.cases.begin(), o.cases.end(), name) != o.cases.end();
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: bench_transcode [--input FILE] [--cases reencode,copy,batchcopy,batch,long,vp9] "
                 "[--rounds N] [--seconds S] [--clips N] [--peers N] [--long-minutes M] [--vp9-seconds S] "
                 "[--cpus LIST] [--work DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure shows as it is measured
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string v = argv[++i];
        if (a == "--input") {
            o.input = v;
        } else if (a == "--cases") {
            o.cases.clear();
            std::istringstream in(v);
            for (std::string c; std::getline(in, c, ',');)
                o.cases.push_back(c);
        } else if (a == "--rounds") {
            o.rounds = std::max(3, std::atoi(v.c_str()));
        } else if (a == "--seconds") {
            o.seconds = std::max(1, std::atoi(v.c_str()));
        } else if (a == "--peers") {
            o.peers = std::max(1, std::atoi(v.c_str()));
        } else if (a == "--clips") {
            o.clips = std::max(1, std::atoi(v.c_str()));
        } else if (a == "--vp9-seconds") {
            o.vp9Seconds = std::max(1, std::atoi(v.c_str()));
        } else if (a == "--long-minutes") {
            o.longMinutes = std::max(1, std::atoi(v.c_str()));
        } else if (a == "--cpus") {
            o.cpus = v;
        } else if (a == "--work") {
            o.work = v;
        } else {
            return Usage();
        }
    }
    o.binDir = fs::canonical("/proc/self/exe").parent_path();
    fs::create_directories(o.work);
    if (Output({"ffmpeg", "-version"}).empty()) {
        std::printf("ffmpeg command line not found: nothing to compare with\n");
        return 1;
    }
    if (!o.cpus.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        std::istringstream in(o.cpus);
        for (std::string c; std::getline(in, c, ',');)
            CPU_SET(std::atoi(c.c_str()), &set);
        if (sched_setaffinity(0, sizeof(set), &set) != 0) {
            std::printf("cannot run on processors %s\n", o.cpus.c_str());
            return 1;
        }
    }
    cpu_set_t set;
    sched_getaffinity(0, sizeof(set), &set);
    std::printf("Both sides run on %d processor(s); %d counted rounds after a warm-up; work "
                "folder %s\n",
                CPU_COUNT(&set), o.rounds, o.work.c_str());

    std::string source = o.input;
    if (source.empty() && (Wanted(o, "reencode") || Wanted(o, "copy")))
        source = RealisticSource(o);
    if ((Wanted(o, "reencode") || Wanted(o, "copy")) && source.empty()) {
        std::printf("could not make the source\n");
        return 1;
    }
    if (Wanted(o, "reencode"))
        ReEncode(o, source, o.input.empty() ? "Re-encode of the noisy 1080p H.264 High source" : "Re-encode");
    if (Wanted(o, "copy"))
        StreamCopy(o, source);
    if (Wanted(o, "batchcopy"))
        Batch(o, true);
    if (Wanted(o, "batch"))
        Batch(o, false);
    if (Wanted(o, "long"))
        LongFile(o);
    if (Wanted(o, "vp9"))
        Vp9(o);
    if (g_faults > 0) {
        std::printf("\nFAILED: %d run(s) failed or output(s) differ; the figures above do not compare\n",
                    g_faults);
        return 1;
    }
    return 0;
}
