// The window's loading bar while added files are analysed, and cancelling the loading.
#include "FileListTestSupport.h"
#include "Support/DialogAnswerer.h"
#include "TestSupport.h"

#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/FilePreloadingWidget.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/SettingsManager.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Velmora;
using Velmora::Test::WaitFor;

namespace {

// Probing that never ends on its own: the items stay "analysing" until loading is cancelled.
MediaAnalysis EndlessAnalysis(const std::string&, bool, Media::JobControl& control)
{
    // Held as a paused job until it is stopped.
    while (!control.IsStopped()) {
        control.Pause();
        control.WaitWhilePaused();
    }
    MediaAnalysis stopped;
    stopped.ok = false;
    return stopped;
}

class FileLoading : public testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath(QString()).toUtf8());
        static int run = 0;
        m_settings =
            std::make_shared<App::SettingsManager>(QString("FileLoadingTest%1").arg(++run), "Velmora");
        Presets::SetSettingsOverride(m_settings);
        Presets::SetCustomizationOverride([](const std::string& key) {
            return key == "DEFAULT_PRESET_ID" ? std::string("mp4_h264_same") : std::string();
        });
        m_window = std::make_unique<MainForm>(m_model);
        m_window->SetSettingsManager(m_settings);
        m_mediator = std::make_unique<TranscoderMediator>(nullptr, *m_window, m_model);
        m_window->resize(1180, 720);
        m_window->show();
    }

    void TearDown() override
    {
        m_model.AbortPendingActions();
        m_mediator.reset();
        m_window.reset();
        Presets::SetSettingsOverride(nullptr);
        Presets::SetCustomizationOverride({});
    }

    Util::ScopedSystemActions m_systemActions;
    Velmora::Test::DialogAnswerer m_alerts{QMessageBox::Ok};
    std::shared_ptr<App::SettingsManager> m_settings;
    TranscoderModel m_model{&EndlessAnalysis, 2};
    std::unique_ptr<MainForm> m_window;
    std::unique_ptr<TranscoderMediator> m_mediator;
};

} // namespace

TEST_F(FileLoading, BarCountsAndCancelStopsTheWholeList)
{
    Converter::FilePreloadingWidget* bar = m_window->GetUi().fileLoadingWidget;
    ASSERT_TRUE(bar);
    // Generous: on a loaded machine the thread-sanitizer build took over 10 s to hide the bar.
    const int kPatience = 60000;
    EXPECT_FALSE(bar->isVisible()) << "hidden until a list is added";

    // A long list reaches the transcoder model a part at a time. Long enough that parts are
    // still waiting when the counter first shows: 1,500 files were all in before it did.
    constexpr int kFiles = 15000;
    PathList paths;
    for (int i = 0; i < kFiles; ++i)
        paths.push_back(ioPath(std::string("/nonexistent/loading/clip_") + std::to_string(i) + ".mp4"));
    emit m_window->AddListItems(paths, "/nonexistent/loading");
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }, kPatience))
        << "the bar shows while the files are analysed";
    ASSERT_TRUE(WaitFor(
        [&] {
            return bar->findChild<QLabel*>("loadedItemCountLabel")
                ->text()
                .contains(QRegExp(">0*1</span>/\\d+"));
        },
        kPatience))
        << bar->findChild<QLabel*>("loadedItemCountLabel")->text().toStdString();
    const QAbstractItemModel* rows = m_window->GetListView()->model();
    ASSERT_LT(rows->rowCount(), kFiles) << "the rest of the list is still on its way";

    QSignalSpy canceled(m_window.get(), &MainForm::FilesLoadingCanceled);
    bar->findChild<QPushButton*>("fileLoadingCancelButton")->click();
    EXPECT_EQ(canceled.count(), 1);
    EXPECT_TRUE(WaitFor([&] { return !bar->isVisible(); }, kPatience)) << "the bar goes when analysis stops";
    // Parts of the list that were still waiting are dropped, not delivered late.
    EXPECT_TRUE(
        WaitFor([&] { return !m_window->IsAddingFiles() && !m_mediator->GetListModel()->HasPendingAdds(); },
                kPatience));
    // The model's thread removes the items; their rows go as it announces them.
    m_model.WaitForOwnChanges();
    EXPECT_EQ(m_model.GetItemCount(), 0u);
    EXPECT_TRUE(WaitFor([&] { return rows->rowCount() == 0; }, kPatience)) << rows->rowCount();
}

TEST_F(FileLoading, ALongListKeepsItsFirstRowCurrentWhileItsLaterPartsArrive)
{
    DragDropListView* view = m_window->GetListView();
    emit m_window->AddListItems({ioPath("/nonexistent/current/before.mp4")}, "/nonexistent/current");
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() == 1; }));
    EXPECT_EQ(view->currentIndex().row(), 0);

    PathList paths;
    for (int i = 0; i < 350; ++i)
        paths.push_back(ioPath(std::string("/nonexistent/current/clip_") + std::to_string(i) + ".mp4"));
    emit m_window->AddListItems(paths, "/nonexistent/current");
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() == 351; }));
    EXPECT_EQ(view->currentIndex().row(), 1) << "the first row of the list added last";
}

TEST(FileLoadingBar, KeepsCountingAcrossThePartsOfALongList)
{
    TranscoderModel model;
    Converter::FilePreloadingWidget bar;
    Converter::FilePreloadingController controller(bar, model);
    controller.SetPreloaderVisible(false);
    bool coming = true;
    controller.SetMoreItemsComing([&] { return coming; });
    controller.OnItemsAdded(100);
    ASSERT_TRUE(bar.isVisible());

    // The model ran out of work before the next part of the list reached it: the count goes on.
    controller.OnModelStatusChanged(TMS_HAS_ITEMS | TMS_HAS_READY_ITEMS);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(controller.GetLoadingCount(), 100);
    controller.OnItemsAdded(100);
    controller.OnModelStatusChanged(TMS_HAS_ITEMS | TMS_ANALYSING);
    EXPECT_EQ(controller.GetLoadingCount(), 200);

    // The whole list is there and analysed: the bar goes and the next list starts from 0.
    coming = false;
    controller.OnModelStatusChanged(TMS_HAS_ITEMS | TMS_HAS_READY_ITEMS);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(controller.GetLoadingCount(), 0);
}
