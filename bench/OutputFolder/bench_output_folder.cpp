// bench_output_folder [--count N]: the output folder of a list of N items (10,000 by default)
// changed as the window changes it (same-as-source off, the new folder, the status read back), with
// the list's model on the GUI thread as in the program. The items are analysed once, each given
// the analysis of one small clip (no file is read per item). Printed, for three changes in a row:
//  - how long the calls held the GUI thread;
//  - the longest turn of the GUI thread's event loop (wall time, nothing taken out) from the change
//    until every row shows its new output name, the most CPU time one turn took, and how long
//    that all took.

#include "bench/Common/BenchSupport.h"

#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "ConsumerFacade/PresetStorage.h"
#include "MediaEngine/JobControl.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Velmora;

namespace {

// The longest gap between two turns of the GUI thread's event loop while `done` is false.
// Also the most CPU time the GUI thread spent in one turn (which a busy machine does not inflate).
struct TurnWatch
{
    qint64 longestNs = 0;
    qint64 lastNs = 0;
    long long longestCpuUs = 0;
    long long lastCpuUs = 0;
    QElapsedTimer clock;
    QTimer tick;
    TurnWatch()
    {
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [this] { Turn(); });
    }
    void Turn()
    {
        const qint64 now = clock.nsecsElapsed();
        const long long cpu = Bench::ThreadCpuUs();
        longestNs = std::max(longestNs, now - lastNs);
        longestCpuUs = std::max(longestCpuUs, cpu - lastCpuUs);
        lastNs = now;
        lastCpuUs = cpu;
    }
    void Start()
    {
        longestNs = 0;
        longestCpuUs = 0;
        clock.start();
        lastNs = 0;
        lastCpuUs = Bench::ThreadCpuUs();
        tick.start();
    }
    void Stop()
    {
        Turn();
        tick.stop();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int count = 10000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--count")
            count = std::max(1, std::atoi(argv[i + 1]));
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;

    const std::string clip = std::string(REELSMITH_FIXTURES) + "/video_tone.mp4";
    Media::JobControl control;
    const MediaAnalysis analysis = AnalyzeMedia(clip, false, control);
    if (!analysis.ok) {
        std::fprintf(stderr, "could not analyse %s\n", clip.c_str());
        return 1;
    }
    TranscoderModel model([analysis](const std::string&, bool, Media::JobControl&) { return analysis; });
    auto storage = ClientAPI::PresetStorage::Create();
    storage->LoadPresets(
        ioPath::FromQString(QStringLiteral(REELSMITH_RESOURCES_DIR "/Presets/StandardPresets.json")),
        ioPath());
    MediaFileListModel list(model, storage);

    std::vector<std::string> paths;
    paths.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        paths.push_back(tmp.path().toStdString() + "/clip" + std::to_string(i) + ".mp4");
    list.AddListItems(std::vector<ioPath>(paths.begin(), paths.end()), nullptr, QString());
    list.FlushPendingAdds();
    if (!model.WaitUntilIdle(600000)) {
        std::fprintf(stderr, "the analysis did not end\n");
        return 1;
    }
    QElapsedTimer settle;
    settle.start();
    while (list.rowCount() < count && settle.elapsed() < 600000)
        app.processEvents(QEventLoop::AllEvents, 50);
    std::printf("%d items listed\n", list.rowCount());

    // Rows told of a change since the folder was changed.
    int changedRows = 0;
    QObject::connect(&list, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last) {
                         changedRows += last.row() - first.row() + 1;
                     });
    // The last news of the analysis told first: half a second without a row told.
    for (int before = -1; before != changedRows;) {
        before = changedRows;
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 500)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    const auto movedTo = [&model, count](const QString& folder) {
        const ItemStatePtr last = model.GetItemStateByIndex(size_t(count - 1));
        return last && QString::fromStdString(last->destination).startsWith(folder + QLatin1Char('/'));
    };
    TurnWatch watch;
    for (int round = 0; round < 3; ++round) {
        const QString folder = tmp.path() + QStringLiteral("/out%1").arg(round);
        changedRows = 0;
        watch.Start();
        QElapsedTimer call;
        call.start();
        // As the window does when the user picks a folder.
        model.SetDestinationTheSameAsSource(false);
        model.SetDestinationDirectoryPath(ioPath::FromQString(folder), false);
        (void)model.GetStatus();
        const double callMs = call.nsecsElapsed() / 1e6;
        QElapsedTimer all;
        all.start();
        // The model's thread names the items in list order, then the rows are told.
        while ((changedRows < count || !movedTo(folder)) && all.elapsed() < 600000)
            app.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        const double allMs = all.nsecsElapsed() / 1e6 + callMs;
        watch.Stop();
        const bool moved = movedTo(folder);
        std::printf("output folder change %d, %d items: the calls held the GUI thread %.2f ms; longest GUI "
                    "turn %.2f ms (wall; most CPU in one turn %.2f ms); every row told in %.0f ms (%d rows "
                    "told%s)\n",
                    round + 1, count, callMs, watch.longestNs / 1e6, watch.longestCpuUs / 1e3, allMs,
                    changedRows, moved ? "" : ", LAST ITEM NOT MOVED");
    }
    return 0;
}
