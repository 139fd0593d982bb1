// bench_image_quality [count]: the image quality editors of `count` (default 100) pictures ask
// for their output size at once, as opening their editors one after another would. Reports
//  - the time until every size has arrived, and per picture;
//  - the time the GUI thread spent starting them;
//  - the longest time the GUI thread went without a turn of its event loop meanwhile (a timer
//    that fires at every turn records the longest gap between two turns).
// The source is a noisy 1920x1080 picture made with the ffmpeg command line; the preset is the
// catalogue's JPEG. Every size must arrive, and all must be equal (the same picture, quality).

#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityController.h"

#include "ConsumerFacade/PresetStorage.h"
#include "MediaEngine/JobControl.h"
#include "TranscodeBase/ItemSizePredictor.h"
#include "TranscodeBase/MediaAnalyzer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

using namespace Velmora;
using namespace Velmora::Converter;

namespace {

struct Source : IItemAccess
{
    ItemStatePtr GetItemState(unsigned int) const override { return nullptr; }
    void CopyItem(unsigned int, std::function<void(DataItemPtr)> then) override { then(nullptr); }
    void UpdateItem(unsigned int, std::function<void(DataItem&)>, std::function<void()>) override {}
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

    QTemporaryDir folder;
    const QString picture = folder.filePath("source.png");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080,noise=alls=25:allf=t",
                  "-frames:v", "1", picture});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the source picture\n");
        return 1;
    }
    auto storage = ClientAPI::PresetStorage::Create();
    storage->LoadPresets(ioPath(std::string(REELSMITH_RESOURCES) + "/Presets/StandardPresets.json"),
                         ioPath());
    const Conf::PresetPtr jpg = storage->GetPreset("jpg_same");
    Media::JobControl control;
    const MediaAnalysis analysis = AnalyzeMedia(picture.toStdString(), false, control);
    if (!jpg || !analysis.ok) {
        std::fprintf(stderr, "no JPEG preset or the source cannot be read\n");
        return 1;
    }

    Source source;
    std::vector<std::shared_ptr<ImageQualityController>> editors;
    std::vector<std::shared_ptr<IItemSizePredictor>> predictors;
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<DataItem>(unsigned(i + 1), picture.toStdString(), TrimmedPreset(jpg));
        item->SetMediaDescription(analysis.media);
        item->SetStatus(DIS_READY);
        item->SetDestinationPath(folder.filePath(QString("out_%1.jpg").arg(i)).toStdString(), false);
        editors.push_back(std::make_shared<ImageQualityController>(source, NotNull<DataItemPtr>(item)));
        predictors.push_back(ItemSizePredictorFactory::CreateImageSizePredictor(folder.path().toStdString()));
    }
    int arrived = 0;
    std::vector<QMetaObject::Connection> connections;
    for (auto& editor : editors)
        connections.push_back(QObject::connect(editor.get(), &ImageQualityController::OutputSizeStatusChanged,
                                               [&] { ++arrived; }));

    QElapsedTimer sinceTurn;
    qint64 longestGapUs = 0;
    int arrivedAtLongest = 0; // how many reports had come when the longest gap ended
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 gap = sinceTurn.nsecsElapsed() / 1000;
        if (gap > longestGapUs) {
            longestGapUs = gap;
            arrivedAtLongest = arrived;
        }
        sinceTurn.restart();
    });
    turns.start();
    sinceTurn.start();

    QElapsedTimer total;
    total.start();
    QElapsedTimer starting;
    starting.start();
    for (int i = 0; i < count; ++i) {
        editors[size_t(i)]->SetSizePredictor(predictors[size_t(i)]);
        editors[size_t(i)]->PredictOutputSize();
    }
    const qint64 startUs = starting.nsecsElapsed() / 1000;
    // Each editor reports once when asked, once when its size arrives.
    while (arrived < 2 * count)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 totalMs = total.elapsed();
    turns.stop();

    std::set<uint64_t> sizes;
    int failed = 0;
    for (auto& editor : editors) {
        if (editor->GetOutputSizeStatus() != IItemSizePredictor::STATUS_AVAILABLE)
            ++failed;
        sizes.insert(editor->GetOutputSize());
    }
    std::printf("pictures                     %d (1920x1080, JPEG at quality %d)\n", count,
                editors[0]->GetQuality());
    std::printf("all sizes arrived after      %lld ms (%.1f ms per picture)\n", (long long)totalMs,
                double(totalMs) / count);
    std::printf("GUI thread starting them     %.2f ms\n", double(startUs) / 1000.0);
    std::printf("longest GUI-thread hold      %.2f ms (after %d of %d reports)\n",
                double(longestGapUs) / 1000.0, arrivedAtLongest, 2 * count);
    std::printf("failed predictions           %d\n", failed);
    std::printf("distinct sizes               %zu (%llu bytes)\n", sizes.size(),
                (unsigned long long)*sizes.begin());
    editors.clear();
    predictors.clear();
    return failed == 0 && sizes.size() == 1 ? 0 : 2;
}
