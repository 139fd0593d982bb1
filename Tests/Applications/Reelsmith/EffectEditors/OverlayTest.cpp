// The player's overlay: default frames, proportions, the info caption, the presenters' checks,
// the coordinator between a frame dragged on the player window and the crop editor, and the
// worker that makes the caption pictures.

#include "EditorTestSupport.h"

#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/Overlay/EffectPresenters.h"
#include "Applications/Reelsmith/Effect/Overlay/LatestPictureMaker.h"
#include "Applications/Reelsmith/Effect/Overlay/PlayerEffectCoordinator.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/CropSettingsWidget.h"
#include "ui_CropSettingsWidget.h"

#include "BaseFacets/RefCount.h"
#include "TranscodeBase/ItemEffects.h"
#include "TuningSets/EffectSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Velmora;
namespace VT = Velmora::Test;

namespace {

class RecordingRenderer : public RefCounted<Player::IVideoRenderer>
{
public:
    void DisplayImage(Proc::DataVideoPtr) override {}
    void DisplayOverlayImage(Proc::DataVideoPtr frame, AlignmentFlag alignment) override
    {
        overlays.push_back(frame);
        alignments.push_back(alignment);
    }
    void PrepareForRender(unsigned int, unsigned int) override {}
    std::vector<Proc::DataVideoPtr> overlays;
    std::vector<AlignmentFlag> alignments;
};

class FrameRecorder : public Gui::ISelectionFrameEventHandler
{
public:
    void OnNeedUpdate() override {}
    void OnSelectionFrameGeometryChanged(const QRectF& frame) override { frames.push_back(frame); }
    void OnCursorChanged(Qt::CursorShape) override {}
    std::vector<QRectF> frames;
};

// Holds the picture jobs of a test until it lets them go. Shared with the jobs, which may outlive
// a test that failed.
struct JobGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::vector<int> started;
    std::vector<int> ended;
    std::vector<std::thread::id> threads;

    // A job that records itself, waits for the gate and makes a picture `id` pixels wide.
    static Gui::LatestPictureMaker::Job Job(const std::shared_ptr<JobGate>& gate, int id)
    {
        return [gate, id] {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->started.push_back(id);
            gate->threads.push_back(std::this_thread::get_id());
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
            gate->ended.push_back(id);
            return QImage(id, 1, QImage::Format_RGB32);
        };
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool WaitStarted(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(VT::kGenerousMs),
                                [&] { return started.size() >= count; });
    }
    std::vector<int> Ended()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
    }
};

void Mouse(QWindow& window, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, at, window.mapToGlobal(at.toPoint()), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

} // namespace

TEST(Overlay, DefaultFramesFitHalfThePictureCentred)
{
    EXPECT_EQ(CalculateFrameRect(400, 200, QRectF(0, 0, 1000, 500)), QRectF(300, 150, 400, 200));
    EXPECT_EQ(CalculateFrameRect(400, 200, QRectF(0, 0, 600, 300)), QRectF(150, 75, 300, 150));
    EXPECT_EQ(CalculateFrameRect(40, 20, QRectF(10, 20, 600, 300)),
              QRectF(290, 160, 40, 20)); // never enlarged
}

TEST(Overlay, FramesKeepTheirProportionsAndReportFractions)
{
    FrameRecorder recorder;
    Gui::SelectionFrameItem item(&recorder);
    item.SetWorkRect(QRectF(0, 0, 800, 400));

    item.SetFrameInScene(QRectF(0, 0, 400, 400));
    EXPECT_EQ(item.GetInfoCaption(), "0%, 0%  50% x 100%");
    ASSERT_FALSE(recorder.frames.empty());
    EXPECT_EQ(recorder.frames.back(), QRectF(0, 0, 0.5, 1.0));

    // The item's own proportions decide, also when the frame has the picture's proportions.
    item.SetFrameInScene(QRectF(100, 100, 200, 100));
    item.SetAspectRatio(1.0);
    item.RestoreAspectRatio();
    EXPECT_EQ(item.GetFrameRect(), QRectF(100, 50, 200, 200)); // left edge and centre kept

    // Never below 16 pixels unless the picture's edge forces it.
    item.SetFrameInScene(QRectF(300, 200, 4, 4));
    item.SetAspectRatio(2.0);
    item.RestoreAspectRatio();
    EXPECT_EQ(item.GetFrameRect().width(), 32);
    EXPECT_EQ(item.GetFrameRect().height(), 16);

    // Frames stay inside the picture; a frame without size is reported as zeros.
    item.SetFrameInScene(QRectF(700, 300, 200, 200));
    EXPECT_EQ(item.GetFrameRect(), QRectF(600, 200, 200, 200));
    item.SetFrameInScene(QRectF(10, 10, 0, 50));
    EXPECT_EQ(recorder.frames.back(), QRectF(0, 0, 0, 0));
}

TEST(Overlay, PresentersRefuseBadParametersAndKeepTheirState)
{
    QGraphicsScene scene;
    FrameRecorder recorder;
    ImageWatermarkEffectPresenter watermark(&scene, &recorder);
    watermark.SetWorkRect(QRectF(0, 0, 1000, 500));
    const QString picture = QDir(VT::RunFolder()).filePath("mark400x200.png");
    QImage(400, 200, QImage::Format_ARGB32).save(picture);

    Core::Property tree = OverlayTree("wm");
    tree.SetChildT<std::string>(GUI_EFFECT_WATERMARK_IMAGE_PATH,
                                QDir(VT::RunFolder()).filePath("none.png").toStdString());
    try {
        watermark.ChangeParameters(tree);
        ADD_FAILURE() << "an unreadable picture was taken";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Incorrect watermark file");
    }
    EXPECT_FALSE(watermark.IsActive());

    tree.SetChildT<std::string>(GUI_EFFECT_WATERMARK_IMAGE_PATH, picture.toStdString());
    watermark.ChangeParameters(tree);
    EXPECT_TRUE(watermark.IsActive());
    EXPECT_EQ(watermark.Item().GetFrameRect(), QRectF(300, 150, 400, 200)); // the default frame

    // The same picture with a frame of no width leaves the frame.
    Core::Property again =
        PropertyFromSelectionFrameParameters("wm", QRectF(0.1, 0.1, 0, 0.2), QRectF(0, 0, 1000, 500));
    again.SetChildT<std::string>(GUI_EFFECT_WATERMARK_IMAGE_PATH, picture.toStdString());
    watermark.ChangeParameters(again);
    EXPECT_EQ(watermark.Item().GetFrameRect(), QRectF(300, 150, 400, 200));

    for (long long bad : {256LL, -1LL}) {
        Core::Property t = OverlayTree("wm");
        t.SetChildT<std::string>(GUI_EFFECT_WATERMARK_IMAGE_PATH, picture.toStdString());
        t.SetChildT<long long>(GUI_EFFECT_WATERMARK_TRANSPARENCY, bad);
        EXPECT_THROW(watermark.ChangeParameters(t), std::logic_error) << bad;
    }
    EXPECT_EQ(watermark.Item().GetTransparency(), 0);

    // An empty path makes it inactive and leaves the transparency.
    Core::Property off = OverlayTree("wm");
    off.SetChildT<long long>(GUI_EFFECT_WATERMARK_TRANSPARENCY, 10);
    watermark.ChangeParameters(off);
    EXPECT_FALSE(watermark.IsActive());
    EXPECT_EQ(watermark.Item().GetTransparency(), 0);

    // Fonts and colours travel as hex text.
    QFont font("Sans Serif", 23);
    font.setBold(true);
    EXPECT_EQ(Util::DeserializeFromString<QFont>(Util::SerializeToString(font)), font);
    EXPECT_EQ(Util::DeserializeFromString<QColor>(Util::SerializeToString(QColor(1, 2, 3, 4))),
              QColor(1, 2, 3, 4));
    EXPECT_FALSE(Util::DeserializeFromString<QColor>("").isValid());
    EXPECT_THROW(Util::DeserializeFromString<QColor>("abc"), std::invalid_argument);
    EXPECT_THROW(Util::DeserializeFromString<QColor>("zz"), std::invalid_argument);
}

// A crop frame dragged on the player window reaches the crop editor as fractions: the crop it
// writes is where the frame was dropped, to the pixel. The overlay is there only while the crop
// page is open on the input picture.
TEST(Overlay, DraggingTheCropFrameOnThePlayerReachesTheEditor)
{
    QWindow window;
    window.resize(640, 360);
    boost::intrusive_ptr<RecordingRenderer> renderer(new RecordingRenderer);
    PlayerEffectCoordinator coordinator;
    coordinator.SetLinkToPlayer(&window, nullptr, renderer);
    bool playerMode = false;
    coordinator.SetPlayerModeSource([&] { return playerMode; });

    VT::EditorFixture<CropSettingsWidget, Ui::CropSettingsWidget> f;
    auto item = VT::SizedItem(f.source, 1, 1920, 1080);
    f.editor.SetEffectParameterChangeHandler(&coordinator);
    coordinator.RegisterListener(GUI_EFFECT_CROP, &f.editor);
    QObject::connect(&coordinator, &PlayerEffectCoordinator::RequestEffectSettings, &f.editor,
                     &CropSettingsWidget::ResendEffectSettings);

    coordinator.HandleImageSizeChange(QRect(0, 0, 640, 360)); // the picture fills the window
    f.Open(1);
    f.ui.keepAspectRatio->setChecked(false);
    coordinator.SetCurrentEffect(GUI_EFFECT_CROP);
    ASSERT_TRUE(coordinator.GetPresenter());
    EXPECT_EQ(coordinator.GetPresenter()->Item().GetFrameRect(), QRectF(160, 90, 320, 180));
    ASSERT_FALSE(renderer->overlays.empty());
    ASSERT_TRUE(renderer->overlays.back());
    EXPECT_EQ(renderer->alignments.back(), Player::IVideoRenderer::AlignPicture);
    EXPECT_EQ(coordinator.GetOverlayImage().size(), QSize(640, 360));
    EXPECT_GT(qAlpha(coordinator.GetOverlayImage().pixel(160, 200)), 0); // the frame's edge
    EXPECT_EQ(qAlpha(coordinator.GetOverlayImage().pixel(300, 200)), 0); // inside: the picture

    // Drag the bottom-right handle by (+80, +45) and then the frame by (-100, -50).
    Mouse(window, QEvent::MouseButtonPress, QPointF(480, 270), Qt::LeftButton);
    Mouse(window, QEvent::MouseMove, QPointF(520, 290), Qt::LeftButton);
    Mouse(window, QEvent::MouseMove, QPointF(560, 315), Qt::LeftButton);
    Mouse(window, QEvent::MouseButtonRelease, QPointF(560, 315), Qt::NoButton);
    Mouse(window, QEvent::MouseButtonPress, QPointF(300, 200), Qt::LeftButton);
    Mouse(window, QEvent::MouseMove, QPointF(200, 150), Qt::LeftButton);
    Mouse(window, QEvent::MouseButtonRelease, QPointF(200, 150), Qt::NoButton);

    const QRectF frame = coordinator.GetPresenter()->Item().GetFrameRect();
    const QRectF expected(60, 40, 400, 225); // scene pixels: a third of the source's
    EXPECT_NEAR(frame.x(), expected.x(), 1);
    EXPECT_NEAR(frame.width(), expected.width(), 1);
    auto crop = std::dynamic_pointer_cast<Proc::SettingsEffectCrop>(
        ItemEffects::Find(*item, Proc::SettingsEffectCrop::CLASS_ID, {}));
    ASSERT_TRUE(crop);
    EXPECT_NEAR(crop->x, 180, 3);
    EXPECT_NEAR(crop->y, 120, 3);
    EXPECT_NEAR(crop->width, 1200, 3);
    EXPECT_NEAR(crop->height, 675, 3);
    EXPECT_NEAR(f.editor.CropRect().x() * 640, frame.x(), 1);
    EXPECT_NEAR(f.editor.CropRect().width() * 640, frame.width(), 1);

    // Reopening shows the item's crop, and the overlay follows it.
    f.Open(1);
    EXPECT_NEAR(f.ui.widthSpinner->value(), 1200, 3);
    coordinator.SetCurrentEffect(GUI_EFFECT_CROP);
    EXPECT_NEAR(coordinator.GetPresenter()->Item().GetFrameRect().x(), 60, 1);

    // The output view (player mode) and leaving the page take the overlay away.
    playerMode = true;
    coordinator.UpdateOverlayImage();
    EXPECT_FALSE(renderer->overlays.back());
    playerMode = false;
    coordinator.UpdateOverlayImage();
    EXPECT_TRUE(renderer->overlays.back());
    coordinator.SetCurrentEffect(GUI_EFFECT_NONE);
    EXPECT_FALSE(coordinator.GetPresenter());
    EXPECT_FALSE(renderer->overlays.back());
    EXPECT_THROW(coordinator.SetLinkToPlayer(&window, nullptr, renderer), std::logic_error);
}

// However fast the requests come, one job runs (on a worker) and the newest request waits; the
// results come back through the GUI thread's event loop.
TEST(LatestPictureMaker, RunsOneJobOnAWorkerAndOnlyTheNewestWaitingRequest)
{
    auto gate = std::make_shared<JobGate>();
    std::vector<int> made;
    Gui::LatestPictureMaker maker([&made](const QImage& picture) { made.push_back(picture.width()); });
    maker.Request(JobGate::Job(gate, 1));
    ASSERT_TRUE(gate->WaitStarted(1));
    for (int id = 2; id <= 5; ++id)
        maker.Request(JobGate::Job(gate, id));
    QCoreApplication::processEvents();
    EXPECT_TRUE(maker.IsBusy());
    EXPECT_TRUE(made.empty()) << "a result came back before its job could end";

    gate->Open();
    ASSERT_TRUE(VT::WaitFor([&] { return !maker.IsBusy(); }));
    EXPECT_EQ(gate->Ended(), (std::vector<int>{1, 5}));
    EXPECT_EQ(made, (std::vector<int>{1, 5}));
    for (const std::thread::id thread : gate->threads)
        EXPECT_NE(thread, std::this_thread::get_id()) << "a picture was made on the GUI thread";
}

// A cancelled job's result goes nowhere; a maker destroyed while its job runs waits for the job,
// so nothing the job writes outlives the maker's owner (a folder removed after it).
TEST(LatestPictureMaker, CancelDropsTheResultAndDestructionWaitsForTheRunningJob)
{
    auto gate = std::make_shared<JobGate>();
    std::vector<int> made;
    auto maker = std::make_unique<Gui::LatestPictureMaker>(
        [&made](const QImage& picture) { made.push_back(picture.width()); });
    maker->Request(JobGate::Job(gate, 1));
    maker->Request(JobGate::Job(gate, 2));
    ASSERT_TRUE(gate->WaitStarted(1));
    maker->Cancel();
    gate->Open();
    ASSERT_TRUE(VT::WaitFor([&] { return !maker->IsBusy(); }));
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(gate->Ended(), std::vector<int>{1});

    // The job is let go only once the destruction has begun.
    auto later = std::make_shared<JobGate>();
    maker->Request(JobGate::Job(later, 3));
    ASSERT_TRUE(later->WaitStarted(1));
    std::atomic<bool> destroying{false};
    std::thread opener([&] {
        while (!destroying)
            std::this_thread::yield();
        later->Open();
    });
    destroying = true;
    maker.reset();
    EXPECT_EQ(later->Ended(), std::vector<int>{3}) << "the maker went while its job still ran";
    opener.join();
    EXPECT_TRUE(made.empty());
}

// What a job holds is released before the maker's destruction ends: a private folder the job
// writes into (many files, slow to remove) is gone by then, not removed by the worker later while
// its owner's folder is being removed.
TEST(LatestPictureMaker, AJobsFolderIsGoneOnceTheMakerIs)
{
    QTemporaryDir owner;
    auto folder = std::make_shared<QTemporaryDir>(owner.filePath("job-XXXXXX"));
    ASSERT_TRUE(folder->isValid());
    const QString path = folder->path();
    for (int i = 0; i < 500; ++i) {
        QFile file(QString("%1/%2.png").arg(path).arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto gate = std::make_shared<JobGate>();
    auto maker = std::make_unique<Gui::LatestPictureMaker>([](const QImage&) {});
    maker->Request([folder, job = JobGate::Job(gate, 1)] { return job(); });
    folder.reset();
    ASSERT_TRUE(gate->WaitStarted(1));
    gate->Open();
    maker.reset();
    EXPECT_FALSE(QFileInfo::exists(path)) << "the job's folder outlived the maker";
}
