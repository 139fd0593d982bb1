// The player's engine on a 1080p30 H.264 clip, limited to two processors:
// - playback: 20 s played in real time into a renderer that only counts and the null sink
//   (the audio clock as master); prints pictures shown and dropped;
// - decoding: the engine's reader (decode, conversion to the renderer's format) against
//   `ffmpeg -threads 2 -i clip -f null -`, each a process of its own timed from outside,
//   alternating for several rounds; prints the medians and the ratio (ours / ffmpeg, in
//   frames per second; 1.0 = as fast), and each side's processor time with the machine's load
//   average (the wall times bend with other programs' load). Each run reports the pictures it
//   decoded, and the two sides must agree on the count in every round or the bench fails.
// Both the player and the engine's reader take the player's own decoder-thread setting (the
// default PlayerCoreImpl options, as the program builds its player).
//
//   bench_playback [--input FILE] [--seconds S] [--rounds N] [--cpus LIST] [--work DIR]
//   bench_playback --decode FILE        (the engine side of the decoding race; internal)
//
// The made clip (noisy testsrc2, High profile, about 20 Mb/s, 30 s) is kept in the work folder
// (default /tmp/bench_playback) and reused.

#include "MediaEngine/PlaybackReader.h"
#include "PlayoutMotor/PlayerCore.h"
#include "SoundOutlet/AudioOutputDevice.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Options
{
    std::string input;
    int seconds = 20;
    int rounds = 3;
    std::string cpus = "0,1";
    fs::path work = fs::temp_directory_path() / "bench_playback";
};

void PinTo(const std::string& list)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::stringstream in(list);
    std::string item;
    int count = 0;
    while (std::getline(in, item, ','))
        if (!item.empty()) {
            CPU_SET(std::stoi(item), &set);
            ++count;
        }
    if (count > 0 && sched_setaffinity(0, sizeof(set), &set) != 0)
        std::perror("sched_setaffinity");
}

struct Run
{
    double seconds = -1; // wall time, -1 when the command failed
    double cpu = 0;      // user + system seconds of the process and its threads
    std::string output;  // what it wrote to its standard output
};

// Runs a command as a process of its own, timed from outside, its standard output kept.
Run Captured(const std::vector<std::string>& args)
{
    Run run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    const auto begin = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0)
            dup2(in, 0);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof(buffer))) != 0;)
        if (n > 0)
            run.output.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return run;
}

double Timed(const std::vector<std::string>& args)
{
    return Captured(args).seconds;
}

// The last "<key>N" of `text` at the start of a line (ffmpeg's progress report, our "frames N"),
// or -1 when there is none.
long LastCount(const std::string& text, const std::string& key)
{
    long count = -1;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size(), key) == 0)
            count = std::strtol(line.c_str() + key.size(), nullptr, 10);
    return count;
}

std::string MakeClip(const Options& o)
{
    fs::create_directories(o.work);
    const fs::path clip = o.work / "clip1080p30.mp4";
    if (fs::exists(clip))
        return clip.string();
    std::printf("making %s ...\n", clip.c_str());
    std::fflush(stdout);
    const double ok = Timed({"ffmpeg",
                             "-hide_banner",
                             "-loglevel",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             "testsrc2=size=1920x1080:rate=30:duration=30,noise=alls=12:allf=t",
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=frequency=440:sample_rate=48000:duration=30",
                             "-c:v",
                             "libx264",
                             "-profile:v",
                             "high",
                             "-preset",
                             "veryfast",
                             "-b:v",
                             "20M",
                             "-pix_fmt",
                             "yuv420p",
                             "-c:a",
                             "aac",
                             "-ac",
                             "2",
                             clip.string()});
    if (ok < 0) {
        std::fprintf(stderr, "cannot make the clip\n");
        std::exit(1);
    }
    return clip.string();
}

// The player's decoder-thread setting: what the program's player is built with.
int PlayerDecoderThreads()
{
    return Velmora::Player::PlayerCoreImpl::Options{}.decoderThreads;
}

// Decodes the clip's video as the player's decoding thread does; prints "frames N".
int DecodeAll(const std::string& path)
{
    Velmora::Media::PlaybackStream stream;
    stream.path = path;
    stream.expected = Velmora::Media::ExpectedInput::Unchecked(); // a file named on the command line
    Velmora::Media::PlaybackReader reader(stream, 48000, 2, PlayerDecoderThreads());
    Velmora::Media::PlaybackFrame frame;
    long frames = 0;
    while (reader.Next(frame))
        ++frames;
    std::printf("frames %ld\n", frames);
    return frames > 0 ? 0 : 1;
}

class CountingRenderer final : public Velmora::RefCounted<Velmora::Player::IVideoRenderer>
{
public:
    void DisplayImage(Velmora::Proc::DataVideoPtr frame) override
    {
        if (frame)
            ++shown;
    }
    void DisplayOverlayImage(Velmora::Proc::DataVideoPtr, AlignmentFlag) override {}
    void PrepareForRender(unsigned int, unsigned int) override {}
    std::atomic<long> shown{0};
};

// The machine's load average over the last minute (0 when it cannot be read).
double LoadAverage()
{
    double load = 0;
    if (FILE* in = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(in, "%lf", &load) != 1)
            load = 0;
        std::fclose(in);
    }
    return load;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--decode")
            return DecodeAll(next());
        if (a == "--input")
            o.input = next();
        else if (a == "--seconds")
            o.seconds = std::stoi(next());
        else if (a == "--rounds")
            o.rounds = std::stoi(next());
        else if (a == "--cpus")
            o.cpus = next();
        else if (a == "--work")
            o.work = next();
    }
    const std::string clip = o.input.empty() ? MakeClip(o) : o.input;
    PinTo(o.cpus);
    std::printf("clip %s, processors %s; the player's decoder threads: %d (0 = as many as the "
                "processors it may use)\n",
                clip.c_str(), o.cpus.c_str(), PlayerDecoderThreads());

    // Playback in real time.
    {
        using namespace Velmora::Player;
        PlayerCorePtr core(new PlayerCoreImpl); // as the program's player
        AudioOutputDevicePtr device = CreateNullAudioOutputDevice();
        boost::intrusive_ptr<CountingRenderer> renderer(new CountingRenderer);
        core->SetAudioOutput(device->GetAudioOutput());
        core->SetVideoRenderer(renderer);
        auto video = std::make_shared<Velmora::Media::PlaybackStream>();
        video->path = clip;
        video->expected = Velmora::Media::ExpectedInput::Unchecked();
        auto audio = std::make_shared<Velmora::Media::PlaybackStream>(*video);
        audio->kind = Velmora::Media::PlaybackStream::Kind::Audio;
        core->SetStreams(video, audio);
        core->Seek(0);
        core->Start();
        std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
        core->Pause();
        core->WaitForIdle();
        const auto stats = core->GetStatistics();
        const double position = core->GetPosition() / 1e6;
        std::printf("playback: %d s played to %.2f s; %lld pictures shown, %lld dropped; "
                    "decoder %.1f frames/s while playing\n",
                    o.seconds, position, (long long)stats.framesShown, (long long)stats.framesDropped,
                    stats.decodeSeconds > 0 ? stats.framesDecoded / stats.decodeSeconds : 0.0);
    }

    // Decoding race.
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    bool countsEqual = true;
    Timed({self, "--decode", clip}); // warm-up (file cache)
    for (int r = 0; r < o.rounds; ++r) {
        const Run a = Captured({self, "--decode", clip});
        const Run b = Captured({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-progress",
                                "pipe:1", "-threads", "2", "-i", clip, "-an", "-f", "null", "-"});
        if (a.seconds < 0 || b.seconds < 0) {
            std::fprintf(stderr, "a decoding run failed\n");
            return 1;
        }
        const long framesA = LastCount(a.output, "frames ");
        const long framesB = LastCount(b.output, "frame=");
        ours.push_back(a.seconds);
        theirs.push_back(b.seconds);
        oursCpu.push_back(a.cpu);
        theirsCpu.push_back(b.cpu);
        std::printf(
            "round %d: engine %.2f s (cpu %.2f s), %ld frames; ffmpeg %.2f s (cpu %.2f s), %ld frames%s\n",
            r + 1, a.seconds, a.cpu, framesA, b.seconds, b.cpu, framesB,
            framesA == framesB && framesA > 0 ? "" : " (COUNTS DIFFER)");
        countsEqual = countsEqual && framesA == framesB && framesA > 0;
    }
    const double mo = Median(ours), mt = Median(theirs);
    std::printf("decoding, median of %d: engine %.2f s, ffmpeg %.2f s, throughput ratio %.2f "
                "(engine / ffmpeg; target >= 0.90)\n",
                o.rounds, mo, mt, mo > 0 ? mt / mo : 0.0);
    // Processor time: what the work costs, less bent by other programs than the wall time.
    const double co = Median(oursCpu), ct = Median(theirsCpu);
    std::printf("processor time, median of %d: engine %.2f s, ffmpeg %.2f s, ratio %.2f (ffmpeg / engine); "
                "machine load average %.1f\n",
                o.rounds, co, ct, co > 0 ? ct / co : 0.0, LoadAverage());
    if (!countsEqual) {
        std::printf("FAILED: the two sides decoded different numbers of frames; the times do not compare\n");
        return 1;
    }
    std::printf("frame counts equal in every round\n");
    return 0;
}
