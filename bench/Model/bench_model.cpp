// bench_model [count] [--join]: adds `count` (default 1000) copies of a small fixture to a model and
// measures the time until every item is analysed, beside running `ffprobe` once per file on the
// same copies (when ffprobe is installed); the peak memory growth per item; and the longest
// time one AddListItems call of 10,000 items holds its caller. With --join the list is in join
// mode while it is analysed (the joined item follows every result) and only the first
// measurement is made.

#include "TranscodeBase/TranscoderModel.h"
#include "bench/Common/BenchSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

using namespace Velmora;
using Velmora::Bench::CurrentRssKb;
using Velmora::Bench::PeakRssKb;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

struct Waiter : ITranscoderModelEvent
{
    std::mutex m;
    std::condition_variable cv;
    bool idle = false;
    void OnModelStatusChanged(unsigned int s) override
    {
        std::lock_guard<std::mutex> l(m);
        idle = (s & TMS_HAS_ITEMS) && !(s & TMS_ANALYSING);
        cv.notify_all();
    }
    void OnItemAdded(unsigned int) override {}
    void OnItemListAdded(const std::vector<unsigned int>&) override {}
    void OnItemChanged(unsigned int) override {}
    void OnItemRemoved(unsigned int) override {}
    void OnAllTranscodingCompleted(bool, const std::vector<ioPath>&) override {}
    void OnAllTranscodingAborted(const std::vector<ioPath>&) override {}
    bool Wait(int seconds)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(seconds), [&] { return idle; });
    }
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int count = 1000;
    bool join = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--join")
            join = true;
        else
            count = std::max(1, std::atoi(argv[i]));
    }
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const std::string source = std::string(REELSMITH_FIXTURES) + "/video_tone.mp4";
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const std::string p = tmp.path().toStdString() + "/clip" + std::to_string(i) + ".mp4";
        fs::copy_file(source, p);
        paths.push_back(p);
    }

    // 1. Model: time until every item is analysed, and memory per item.
    double modelSeconds = 0;
    long rssBefore = CurrentRssKb();
    long peakGrowth = 0;
    {
        TranscoderModel model;
        Waiter waiter;
        model.RegisterEventHandler(&waiter);
        model.SetJoinModeEnabled(join);
        const auto start = Clock::now();
        model.AddListItems(paths, nullptr);
        if (!waiter.Wait(600)) {
            std::fprintf(stderr, "model did not finish\n");
            return 1;
        }
        modelSeconds = Seconds(Clock::now() - start);
        peakGrowth = PeakRssKb() - rssBefore;
        model.UnregisterEventHandler(&waiter);
    }
    std::printf("model%s: %d files analysed in %.3f s (%.2f ms per file)\n", join ? " (join mode)" : "",
                count, modelSeconds, modelSeconds * 1000 / count);
    std::printf("memory: peak growth %.1f KiB per item (RSS high-water mark)\n", double(peakGrowth) / count);
    if (join)
        return 0;

    // 2. ffprobe once per file, one after another, as a reference.
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty()) {
        std::printf("ffprobe: not installed, no ratio\n");
    } else {
        const auto start = Clock::now();
        for (const auto& p : paths) {
            QProcess proc;
            proc.start(ffprobe,
                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                        QStringLiteral("-show_format"), QString::fromStdString(p)});
            proc.waitForFinished(30000);
        }
        const double ffSeconds = Seconds(Clock::now() - start);
        std::printf("ffprobe: %d files in %.3f s; model / ffprobe = %.3f\n", count, ffSeconds,
                    modelSeconds / ffSeconds);
    }

    // 3. The longest time one call of 10,000 items holds its caller (names need not exist).
    {
        TranscoderModel model;
        std::vector<std::string> many;
        for (int i = 0; i < 10000; ++i)
            many.push_back(tmp.path().toStdString() + "/missing" + std::to_string(i) + ".mp4");
        double longest = 0;
        for (int round = 0; round < 3; ++round) {
            const auto start = Clock::now();
            model.AddListItems(many, nullptr);
            longest = std::max(longest, Seconds(Clock::now() - start));
            model.AbortPendingActions();
            model.RemoveAllItems();
        }
        std::printf("AddListItems(10000): longest hold of the caller %.2f ms\n", longest * 1000);

        // The file list hands long lists over in chunks of 100, one per turn of the event loop.
        double longestChunk = 0;
        for (size_t first = 0; first < many.size(); first += 100) {
            const std::vector<std::string> chunk(many.begin() + first, many.begin() + first + 100);
            const auto start = Clock::now();
            model.AddListItems(chunk, nullptr);
            longestChunk = std::max(longestChunk, Seconds(Clock::now() - start));
        }
        std::printf("10000 items in chunks of 100: longest hold of the GUI thread %.2f ms\n",
                    longestChunk * 1000);
    }
    return 0;
}
