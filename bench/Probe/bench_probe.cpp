// Probes N copies of a small media file: one after another, then on a thread pool, and compares
// with running the ffprobe program once per file (when it is installed). With `analyse`, each
// file is analysed as the file list does it (description, preview picture made and compressed,
// loudness), with the CPU time per file, and no ffprobe comparison. A folder as `file`: the copies
// cycle through the media files in it.
//
// Usage: bench_probe [count=100] [file=Tests/Fixtures/two_audio_subs.mkv] [threads=cores] [analyse]

#include "MediaEngine/AnalysisInput.h"
#include "MediaEngine/MediaCore.h"
#include "MediaEngine/MediaError.h"
#include "MediaEngine/Probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace Velmora::Media;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU time of the whole process so far, in seconds.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool g_analyse = false;

// What the file list learns of a file: its description, a compressed preview picture and
// whether its audio is quiet.
MediaInfo Analyse(const std::string& file)
{
    AnalysisInput input(InputFile::OpenUnchecked(file));
    MediaInfo info = input.Describe();
    if (info.HasVideo())
        EncodeJpeg(input.Preview(QSize(160, 120)), 3);
    if (info.HasAudio())
        input.Levels(10.0, -30.0);
    return info;
}

// Probes every file; returns the number that failed.
int ProbeAll(const std::vector<std::string>& files, unsigned threads)
{
    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < files.size();) {
            try {
                const MediaInfo info =
                    g_analyse ? Analyse(files[i]) : Probe(files[i], ExpectedInput::Unchecked());
                if (info.streams.empty())
                    ++failures;
            } catch (const MediaError&) {
                ++failures;
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    return failures.load();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const QString source = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                    : QStringLiteral(REELSMITH_FIXTURES_DIR "/two_audio_subs.mkv");
    const unsigned threads = argc > 3 ? unsigned(std::max(1, std::atoi(argv[3])))
                                      : std::max(1u, std::thread::hardware_concurrency());
    g_analyse = argc > 4 && std::string(argv[4]) == "analyse";

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    QStringList sources{source};
    if (QFileInfo(source).isDir()) {
        sources.clear();
        for (const QFileInfo& entry : QDir(source).entryInfoList(QDir::Files, QDir::Name))
            sources << entry.filePath();
        if (sources.isEmpty()) {
            std::fprintf(stderr, "no files in %s\n", qPrintable(source));
            return 1;
        }
    }
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const QString& from = sources[i % sources.size()];
        const QString target =
            folder.filePath(QString("copy_%1%2").arg(i).arg(from.mid(from.lastIndexOf('.'))));
        if (!QFile::copy(from, target)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(from));
            return 1;
        }
        files.push_back(target.toStdString());
    }

    InitializeMediaCore();
    std::printf("%s\n%d copies of %s%s\n", FFmpegVersionText().c_str(), count, qPrintable(source),
                g_analyse ? ", analysed as the file list does" : "");

    ProbeAll({files.front()}, 1); // warm up: libraries, page cache
    auto start = Clock::now();
    double cpu = ProcessCpuSeconds();
    int failed = ProbeAll(files, 1);
    const double sequential = Seconds(start);
    std::printf("sequential:   %8.3f s  %7.2f ms/file  %5.2f ms CPU/file  failures %d\n", sequential,
                1000 * sequential / count, 1000 * (ProcessCpuSeconds() - cpu) / count, failed);

    start = Clock::now();
    cpu = ProcessCpuSeconds();
    failed = ProbeAll(files, threads);
    const double pooled = Seconds(start);
    std::printf("%2u threads:   %8.3f s  %7.2f ms/file  %5.2f ms CPU/file  failures %d  speed-up %.2fx\n",
                threads, pooled, 1000 * pooled / count, 1000 * (ProcessCpuSeconds() - cpu) / count, failed,
                sequential / pooled);
    if (g_analyse) {
        UninitializeMediaCore();
        return 0;
    }

    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffprobe.isEmpty()) {
        std::printf("ffprobe:      not installed, no comparison\n");
        return 0;
    }
    start = Clock::now();
    int ffFailed = 0;
    for (const std::string& file : files) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(
            ffprobe,
            {"-v", "error", "-show_format", "-show_streams", "-of", "json", QString::fromStdString(file)});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            ++ffFailed;
        process.readAll();
    }
    const double external = Seconds(start);
    std::printf("ffprobe:      %8.3f s  %7.2f ms/file  failures %d\n", external, 1000 * external / count,
                ffFailed);
    std::printf("ratio ffprobe/sequential %.2fx, ffprobe/%u threads %.2fx\n", external / sequential, threads,
                external / pooled);
    UninitializeMediaCore();
    return 0;
}
