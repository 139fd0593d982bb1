// bench_filelist [count]: adds `count` (default 10,000) items to the file list shown in a list
// view with one row widget per row (as the main window does) and reports
//  - the time until every row exists in the view, analysis has ended and no event is pending
//    (the view has settled), split into the add phase and the analysis phase;
//  - the resident memory per row while the rows show their loading page and after every row
//    has built its full page;
//  - the longest time the GUI thread went without a turn of its event loop while the rows were
//    added (a timer that fires at every turn records the longest gap between two turns).
// Analysis is replaced by a fixed answer so the numbers measure the list, not the probing.

#include "bench/Common/BenchSupport.h"
#include "Applications/Reelsmith/DataItemDelegate.h"
#include "Applications/Reelsmith/DataItemWidget.h"
#include "Applications/Reelsmith/MediaFileListModel.h"

#include "MediaEngine/JobControl.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using namespace Velmora;
using Velmora::Bench::CurrentRssKb;

namespace {

std::atomic<bool> g_release{false};

MediaAnalysis FixedAnalysis(const std::string&, bool, Media::JobControl&)
{
    // Held back until the rows exist, so the loading pages can be measured.
    while (!g_release.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    MediaAnalysis a;
    a.ok = true;
    a.media.formatName = "mov,mp4,m4a,3gp,3g2,mj2";
    a.media.durationUs = 1000000;
    a.media.size = 30000;
    ModelStreamInfo video;
    video.kind = ModelStreamInfo::Video;
    video.streamId = 0;
    video.codecId = "h264";
    video.codecNameKey = "H.264";
    video.width = 64;
    video.height = 48;
    video.bitrate = 20000;
    ModelStreamInfo audio;
    audio.kind = ModelStreamInfo::Audio;
    audio.streamId = 1;
    audio.codecId = "aac";
    audio.codecNameKey = "AAC";
    audio.channels = 1;
    audio.channelLayout = "mono";
    audio.bitrate = 64000;
    a.media.streams = {video, audio};
    return a;
}

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;

    TranscoderModel model(&FixedAnalysis);
    MediaFileListModel list(model, ClientAPI::PresetStoragePtr());
    QListView view;
    auto* delegate = new DataItemDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&list);
    view.resize(1100, 700);
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, &view, [&](const QModelIndex&, int first, int last) {
        for (int r = first; r <= last; ++r)
            view.openPersistentEditor(list.index(r, 0));
    });
    view.show();
    Settle();

    // Distinct names (the analysis is fixed, the files need not exist), so the model does not
    // spend its time finding free output names for thousands of equal ones.
    std::vector<ioPath> paths;
    for (int i = 0; i < count; ++i)
        paths.emplace_back(std::string(REELSMITH_FIXTURES) + "/bench/clip_" + std::to_string(i) + ".mp4");
    const long rssBefore = CurrentRssKb();
    QElapsedTimer timer;
    timer.start();

    // Event-loop turns: the longest gap between two is the longest the GUI thread was held.
    QElapsedTimer sinceTurn;
    qint64 longestGapUs = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestGapUs = std::max(longestGapUs, sinceTurn.nsecsElapsed() / 1000);
        sinceTurn.restart();
    });
    turns.start();
    sinceTurn.start();

    // Add: the rows appear with their loading page (analysis is held back until they exist).
    list.AddListItems(paths, nullptr, QString());
    while (list.rowCount() < count) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::sendPostedEvents();
    }
    Settle();
    const qint64 addMs = timer.elapsed();
    turns.stop();
    const qint64 addGapUs = longestGapUs;
    int loadingRows = 0;
    for (auto* row : view.viewport()->findChildren<DataItemWidget*>())
        loadingRows += row->IsMainPageBuilt() ? 0 : 1;
    const long rssRows = CurrentRssKb();

    // Analysis: every row turns ready and builds its full page.
    g_release = true;
    model.WaitUntilIdle(600000);
    Settle();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QApplication::sendPostedEvents();
    }
    const qint64 settledMs = timer.elapsed();
    int fullRows = 0;
    for (auto* row : view.viewport()->findChildren<DataItemWidget*>())
        fullRows += row->IsMainPageBuilt() ? 1 : 0;
    const long rssFull = CurrentRssKb();

    std::printf("bench_filelist: %d items\n", count);
    std::printf("  rows in the view after add:        %d ms (%d of %d rows still on their loading page)\n",
                int(addMs), loadingRows, count);
    std::printf("  view settled after analysis:       %d ms (%d full rows)\n", int(settledMs), fullRows);
    std::printf("  longest hold of the GUI thread:    %.1f ms while the rows were added\n", addGapUs / 1000.0);
    std::printf("  memory per row, loading page:      %.1f KB\n", double(rssRows - rssBefore) / count);
    std::printf("  memory per row, full page:         %.1f KB\n", double(rssFull - rssBefore) / count);
    return 0;
}
