// Conversion speed and memory against the ffmpeg command line (and HandBrakeCLI when present)
// on the same generated 1080p input with the same encoder settings.
//
//   build/bin/bench_transcode [seconds=10] [work folder]
//
// Each run happens in its own child process, so the peak resident size reported (ru_maxrss
// from wait4) belongs to that run alone.

#include "MediaEngine/TranscodeJob.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Velmora::Media;

namespace {

struct Run {
    bool ok = false;
    double seconds = 0;
    double peakMb = 0;
    double outputMb = 0;   // size of the file written, when known
};

Run WithOutput(Run run, const std::string& output)
{
    std::error_code ec;
    const auto size = fs::file_size(output, ec);
    if (!ec)
        run.outputMb = double(size) / (1024.0 * 1024.0);
    return run;
}

// Runs `work` in a child process; wall time and the child's peak memory.
Run InChild(const std::function<int()>& work)
{
    Run run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return run;
    if (pid == 0)
        _exit(work());
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run Command(const std::vector<std::string>& argv)
{
    return InChild([&argv] {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(args[0], args.data());
        return 127;
    });
}

Run Ours(const ConversionSetup& setup)
{
    return InChild([&setup] {
        const TranscodeResult r = TranscodeJob(setup).Run(nullptr);
        if (!r.Succeeded())
            std::fprintf(stderr, "conversion failed: %s\n", r.errorText.c_str());
        return r.Succeeded() ? 0 : 1;
    });
}

bool Found(const char* program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string all = path;
    size_t pos = 0;
    while (pos <= all.size()) {
        const size_t end = all.find(':', pos);
        const std::string dir = all.substr(pos, end == std::string::npos ? std::string::npos
                                                                         : end - pos);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return false;
}

void Row(const char* name, const Run& run, int frames, const Run* reference)
{
    if (!run.ok) {
        std::printf("%-28s failed\n", name);
        return;
    }
    std::printf("%-28s %8.2f s %9.1f fps %9.1f MB peak %8.2f MB out", name, run.seconds,
                frames / run.seconds, run.peakMb, run.outputMb);
    if (reference && reference->ok)
        std::printf("   time x%.2f  memory x%.2f  size x%.2f", run.seconds / reference->seconds,
                    run.peakMb / reference->peakMb,
                    reference->outputMb > 0 ? run.outputMb / reference->outputMb : 0.0);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const fs::path work = argc > 2 ? fs::path(argv[2])
                                   : fs::temp_directory_path() / ("bench_transcode."
                                                                  + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string input = (work / "input_1080p.mp4").string();
    const int frames = seconds * 25;

    if (!Found("ffmpeg")) {
        std::printf("ffmpeg command line not found: nothing to compare with\n");
        return 1;
    }
    std::printf("Making %d s of 1080p input in %s ...\n", seconds, work.c_str());
    const Run made = Command({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=1920x1080:rate=25:duration=" + std::to_string(seconds),
                              "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=48000:duration="
                                  + std::to_string(seconds),
                              "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-c:a", "aac",
                              "-b:a", "128k", "-shortest", input});
    if (!made.ok) {
        std::printf("could not make the input\n");
        return 1;
    }

    // Same settings on both sides: libx264 veryfast crf 23 (our quality 4), AAC 128k.
    ConversionSetup setup;
    InputSetup in;
    in.path = input;
    setup.inputs.push_back(in);
    setup.output.path = (work / "ours.mp4").string();
    setup.output.overwrite = true;
    setup.video.encoder = "libx264";
    setup.video.quality = 4;
    setup.video.options["preset"] = "veryfast";
    setup.audio.encoder = "aac";
    setup.audio.bitrate = 128000;

    std::printf("\nRe-encode (%d frames 1920x1080 25 fps, libx264 veryfast crf 23 + aac 128k "
                "stereo 48 kHz)\n", frames);
    const Run ffmpeg = WithOutput(
        Command({"ffmpeg", "-nostdin", "-y", "-i", input, "-c:v", "libx264", "-preset", "veryfast",
                 "-crf", "23", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k",
                 (work / "ffmpeg.mp4").string()}),
        (work / "ffmpeg.mp4").string());
    const Run ours = WithOutput(Ours(setup), setup.output.path);
    Row("ffmpeg", ffmpeg, frames, nullptr);
    Row("reelsmith vs ffmpeg", ours, frames, &ffmpeg);
    if (Found("HandBrakeCLI")) {
        // The same work for HandBrake: no crop, no scaling, square pixels, constant 25 fps, no
        // filters, x264 veryfast at RF 23 with the x264 defaults for profile and level, AAC
        // 128 kbit/s stereo at 48 kHz.
        const std::string hbOut = (work / "hb.mp4").string();
        const Run hb = WithOutput(
            Command({"HandBrakeCLI", "-i", input, "-o", hbOut, "-f", "av_mp4", "-e", "x264",
                     "--encoder-preset", "veryfast", "--encoder-profile", "auto",
                     "--encoder-level", "auto", "-q", "23", "--crop-mode", "none",
                     "-w", "1920", "-l", "1080", "--non-anamorphic", "-r", "25", "--cfr",
                     "--no-comb-detect", "--no-deinterlace", "--no-decomb", "--no-detelecine",
                     "--no-hqdn3d", "--no-nlmeans", "--no-unsharp", "--no-lapsharp",
                     "--no-deblock", "--no-chroma-smooth", "-a", "1", "-E", "av_aac", "-B",
                     "128", "-6", "stereo", "-R", "48", "--no-markers", "--no-optimize"}),
            hbOut);
        Row("HandBrakeCLI vs ffmpeg", hb, frames, &ffmpeg);
        Row("reelsmith vs HandBrakeCLI", ours, frames, &hb);
    } else {
        std::printf("HandBrakeCLI not installed: skipped\n");
    }

    std::printf("\nStream copy\n");
    ConversionSetup copy = setup;
    copy.output.path = (work / "ours_copy.mp4").string();
    copy.video.copy = true;
    copy.audio.copy = true;
    const Run ffcopy = WithOutput(Command({"ffmpeg", "-nostdin", "-y", "-i", input, "-c", "copy",
                                           (work / "ffmpeg_copy.mp4").string()}),
                                  (work / "ffmpeg_copy.mp4").string());
    const Run ourCopy = WithOutput(Ours(copy), copy.output.path);
    Row("ffmpeg -c copy", ffcopy, frames, nullptr);
    Row("reelsmith copy", ourCopy, frames, &ffcopy);

    if (argc <= 2)
        fs::remove_all(work);
    return ours.ok && ourCopy.ok ? 0 : 1;
}
