/*
 * Runs the main window with its tutorial map, help hint and introduction panel, sends it mouse and
 * key events, and checks what becomes visible and which signals go out. The fixture supplies
 * settings, a model and temporary source files; a test then calls MakeWindow, with the mediator
 * when it needs real rows in the file list and without it when the model should stay empty. Map
 * areas are looked up by name, and their positions are compared with the widgets they cover after
 * mapping both into one coordinate system.
 */
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/MainWindow/ItemTutorial.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/MainWindow/MainWindowHints.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Tutorial/TutorialControls.h"
#include "Applications/Reelsmith/Tutorial/TutorialMap.h"
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "Applications/Reelsmith/Widgets/MinimizePanelButton.h"
#include "BaseProgram/CustomizationManager.h"
#include "ProgramShell/SettingsManager.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace Velmora;
using Converter::TutorialMap;
using Velmora::Test::WaitFor;

namespace {

// A point of a widget in the coordinates of another widget of the same window.
QPoint MapBetween(QWidget* from, QWidget* to, QPoint at = QPoint(0, 0))
{
    // Goes through the window because mapTo and mapFrom need an ancestor, and neither widget has
    // to contain the other.
    return to->mapFrom(from->window(), from->mapTo(from->window(), at));
}

class MainWindowTutorialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sources.isValid());
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath(QString()).toUtf8());
        // The counter gives every test its own settings name (TutorialTest1, TutorialTest2 and so
        // on), so a flag stored by one test, such as the hint having been shown, is not read by
        // the next one in the same run.
        static int run = 0;
        m_settings = std::make_shared<App::SettingsManager>(QString("TutorialTest%1").arg(++run), "Velmora");
        Presets::SetSettingsOverride(m_settings);
        // Keys other than DEFAULT_PRESET_ID get an empty string.
        Presets::SetCustomizationOverride([](const std::string& key) {
            return key == "DEFAULT_PRESET_ID" ? std::string("mp4_h264_same") : std::string();
        });
        m_customization = std::make_shared<App::CustomizationManager>(
            ioPath::FromQString(Velmora::Test::ResourcePath("ClipvaneCustom.ini")));
    }

    void TearDown() override
    {
        // The mediator was built on the window, so it goes first. The overrides stay in place
        // until the window is gone too.
        m_mediator.reset();
        m_window.reset();
        Presets::SetSettingsOverride(nullptr);
        Presets::SetCustomizationOverride({});
    }

    // Call this first in a test: m_window is null until then, and Ui(), Map() and Hint() go
    // through it.
    void MakeWindow(bool withList)
    {
        m_window = std::make_unique<MainForm>(m_model);
        m_window->SetSettingsManager(m_settings);
        m_window->SetCustomizationManager(m_customization);
        if (withList)
            m_mediator = std::make_unique<TranscoderMediator>(nullptr, *m_window, m_model);
        m_window->resize(1180, 760);
        m_window->show();
        // A failed assertion here leaves only MakeWindow; the test body that called it goes on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), Velmora::Test::kGenerousMs));
        m_window->OnDestinationDirectoryChanged(m_sources.path(), false);
    }

    QString Source(const QString& fixture, const QString& name)
    {
        // QFile::copy does not overwrite an existing file, so use a different name for each file
        // within a test.
        const QString path = m_sources.filePath(name);
        QFile::copy(Velmora::Test::FixturePath(fixture), path);
        return path;
    }

    Ui_MainFormClass& Ui() { return m_window->GetUi(); }
    TutorialMap* Map() { return m_window->GetTutorialMap(); }
    QWidget* Hint() { return m_window->GetHelpButtonTooltip(); }

    // Members are destroyed in reverse order, so the directory and the model outlast the window
    // and the mediator.
    QTemporaryDir m_sources;
    std::shared_ptr<App::SettingsManager> m_settings;
    std::shared_ptr<App::CustomizationManager> m_customization;
    TranscoderModel m_model;
    std::unique_ptr<MainForm> m_window;
    std::unique_ptr<TranscoderMediator> m_mediator;
};

} // namespace

TEST_F(MainWindowTutorialTest, HelpOnEmptyListOpensMapAndAddsTheVideo)
{
    MakeWindow(true);
    // The spies are connected before the click, since they count only signals sent after they
    // exist.
    QSignalSpy opened(m_window.get(), &MainForm::HelpWindowOpened);
    QSignalSpy added(m_window.get(), &MainForm::AddItem);
    ASSERT_TRUE(Ui().helpButton->isEnabled());
    QTest::mouseClick(Ui().helpButton, Qt::LeftButton);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), "helpButton");
    EXPECT_TRUE(Map()->isVisible());
    ASSERT_EQ(added.count(), 1);
    const QString video = added.at(0).at(0).value<ioPath>().ToQString();
    EXPECT_TRUE(video.endsWith("Tutorial/Introduction.mp4")) << video.toStdString();
    EXPECT_TRUE(QFileInfo(video).isAbsolute());
    EXPECT_TRUE(m_window->IsTutorialMode());

    // The row's widget comes at once, its controls once the video is analysed and over a few
    // turns after. The map looks at the row while it has none (as at a scroll): no area yet.
    QWidget* row = nullptr;
    QElapsedTimer waited;
    waited.start();
    // Looks again after every turn of the event loop, to catch the row as early as possible,
    // perhaps still on its loading page. Gives up after 60 seconds.
    while (!row && waited.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QAbstractItemModel* model = Ui().files->model();
        // An empty list leaves row null and keeps the loop going; index(0, 0) is asked for only
        // when there is a row.
        row = model && model->rowCount() > 0 ? Ui().files->ExistingRowWidget(model->index(0, 0)) : nullptr;
    }
    ASSERT_TRUE(row);
    auto* pages = row->findChild<QStackedWidget*>("containerStackWidget");
    ASSERT_TRUE(pages);
    // The analysis may already be over by now. Then the area may rightly exist, so its absence is
    // checked only if the row was still loading.
    const bool loading = pages->currentWidget() && pages->currentWidget()->objectName() == "loadingFrame";
    emit Ui().files->Scrolled();
    if (loading) {
        EXPECT_FALSE(Map()->GetAreaNames().contains("Item"));
    }

    // Once the row has its controls, the map has an area over it with the row's steps.
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled(); })) << "the video becomes ready";
    // A second wait, because the start button can become enabled before the row's controls are
    // there.
    ASSERT_TRUE(WaitFor([&] { return Map()->GetAreaNames().contains("Item"); }));
    EXPECT_EQ(Map()->GetAreaNames(), QStringList({"BottomPanel", "PresetsPanel", "Item"}));
    Converter::TutorialPtr item = Map()->GetAreaTutorial("Item");
    ASSERT_TRUE(item);
    QStringList steps;
    // The names are kept in step order: the first two are compared with the hint signals below, so
    // the tutorial needs at least two steps.
    for (const auto& step : *item)
        steps << step.target.name;
    EXPECT_TRUE(steps.contains("Preview")) << steps.join(",").toStdString();
    EXPECT_TRUE(steps.contains("EditFile")) << steps.join(",").toStdString();

    // Walking the row's tutorial, then Escape: the area closes before the window.
    QStringList events;
    // All four signals write into one list, so their order relative to each other can be checked,
    // which separate spies would not show.
    QObject::connect(m_window.get(), &MainForm::HelpWindowAreaOpened,
                     [&](const QString& a) { events << "open " + a; });
    QObject::connect(m_window.get(), &MainForm::HelpWindowHintChanged,
                     [&](const QString& h) { events << h; });
    QObject::connect(m_window.get(), &MainForm::HelpWindowAreaClosed,
                     [&](const QString& a) { events << "close " + a; });
    QObject::connect(m_window.get(), &MainForm::HelpWindowClosed, [&] { events << "closed"; });
    QTest::mouseClick(Map()->GetAreaButton("Item"), Qt::LeftButton);
    QTest::keyClick(Map(), Qt::Key_Right);
    QTest::keyClick(Map(), Qt::Key_Escape);
    // The click gives "open Item" and the first step, the Right key gives the second step, and
    // Escape gives both closings.
    EXPECT_EQ(events,
              QStringList({"open Item", "Item." + steps[0], "Item." + steps[1], "close Item", "closed"}));
    EXPECT_FALSE(Map()->isVisible());

    // The user's own file replaces the video.
    QSignalSpy removeAll(m_window.get(), &MainForm::RemoveAllFilesClicked);
    m_window->AddFiles({Source("video_2s.mp4", "mine.mp4")});
    EXPECT_EQ(removeAll.count(), 1);
    EXPECT_FALSE(m_window->IsTutorialMode());
}

TEST_F(MainWindowTutorialTest, MapOpenedAfterScrollingHasTheItemAreaOverTheTopRow)
{
    MakeWindow(true);
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << Source("video_2s.mp4", QString("clip%1.mp4").arg(i));
    m_window->AddFiles(files);
    auto* view = qobject_cast<DragDropListView*>(Ui().files);
    ASSERT_TRUE(view);
    // All 12 clips have to be ready and the visible rows complete before scrolling starts.
    ASSERT_TRUE(WaitFor([&] { return m_model.GetReadyItemCount() == 12 && view->IsSightComplete(); }));

    // Scrolled while the map is closed, then opened: its area is over the row now at the top.
    view->scrollToBottom();
    ASSERT_TRUE(WaitFor([&] { return view->IsSightComplete(); }));
    // A point just inside the upper left corner of the view finds the row now at the top, even if
    // it is partly cut off.
    const QModelIndex top = view->indexAt(QPoint(3, 3));
    // Proves that the list really scrolled. With row 0 still at the top, an area stuck on the
    // first row would pass too.
    ASSERT_GT(top.row(), 0);
    QWidget* row = view->ExistingRowWidget(top);
    ASSERT_TRUE(row);
    QTest::mouseClick(Ui().helpButton, Qt::LeftButton);
    ASSERT_TRUE(Map()->isVisible());
    QWidget* area = Map()->GetAreaButton("Item");
    ASSERT_TRUE(area);
    // Only the upper left corner is compared, not the size of the area.
    EXPECT_EQ(area->geometry().topLeft(), MapBetween(row, Map()));
    Converter::TutorialPtr steps = Map()->GetAreaTutorial("Item");
    ASSERT_TRUE(steps && !steps->empty());
    // The steps must belong to this row, not just the area's frame. For an empty widget list
    // value(0) gives null, and the check fails instead of crashing.
    EXPECT_TRUE(row->isAncestorOf(steps->front().target.widgets.value(0)));
}

TEST_F(MainWindowTutorialTest, StartButtonWithFilesAddsNoVideo)
{
    MakeWindow(false);
    m_window->AddFiles({Source("video_2s.mp4", "mine.mp4")}); // no list: the model stays empty
    QSignalSpy opened(m_window.get(), &MainForm::HelpWindowOpened);
    // Created after AddFiles, so that whatever this call announces is not counted; only an item
    // added by the tutorial itself would be.
    QSignalSpy added(m_window.get(), &MainForm::AddItem);
    // With an item in the model no video is added.
    m_model.AddItem(ioPath::FromQString(m_sources.filePath("mine.mp4")), nullptr);
    m_model.WaitForOwnChanges(); // listed by the model's thread
    ASSERT_EQ(m_model.GetItemCount(), 1u);
    // Called directly instead of by a click, yet it must report the start button's name as the
    // control.
    m_window->StartIntroductionTutorial();
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), "startTutorialButton");
    EXPECT_EQ(added.count(), 0);
    EXPECT_FALSE(m_window->IsTutorialMode());
    EXPECT_TRUE(Map()->isVisible());
}

TEST_F(MainWindowTutorialTest, CollapsingThePresetsPanelSwapsTheAreas)
{
    MakeWindow(false);
    auto* collapse = m_window->findChild<MinimizePanelButton*>("minimizePanelButton");
    ASSERT_TRUE(collapse);
    EXPECT_EQ(Map()->GetAreaNames(), QStringList({"BottomPanel", "PresetsPanel"}));
    ASSERT_EQ(Map()->GetAreaTutorial("BottomPanel")->size(), 5u);
    // Minimizing removes the presets area and gives the bottom panel a sixth step, for the button
    // that brings the presets back.
    collapse->setIsMinimized(true);
    Map()->hide();
    EXPECT_EQ(Map()->GetAreaNames(), QStringList({"BottomPanel"}));
    auto bottom = Map()->GetAreaTutorial("BottomPanel");
    ASSERT_EQ(bottom->size(), 6u);
    EXPECT_EQ(bottom->back().target.name, "TogglePresetsPanel");
    // Its area reaches 18 pixels above the panel, over the collapse button.
    QWidget* panel = Ui().bottomPanelContents;
    EXPECT_EQ(Map()->GetAreaButton("BottomPanel")->geometry().top(), MapBetween(panel, Map()).y() - 18);

    // Opening the map expands the panel first, which brings the presets area back.
    QTest::mouseClick(Ui().helpButton, Qt::LeftButton);
    EXPECT_FALSE(collapse->isMinimized());
    // The names are now in the opposite order from the start of the test: the presets area stands
    // first, the bottom one second.
    EXPECT_EQ(Map()->GetAreaNames(), QStringList({"PresetsPanel", "BottomPanel"}));
    EXPECT_EQ(Map()->GetAreaTutorial("BottomPanel")->size(), 5u);
    // With the sixth step gone, the extra 18 pixels above the panel are gone as well.
    EXPECT_EQ(Map()->GetAreaButton("BottomPanel")->geometry().top(), MapBetween(panel, Map()).y());
    ASSERT_EQ(Map()->GetAreaTutorial("PresetsPanel")->size(), 5u);
    EXPECT_GE(Map()->GetAreaTutorial("PresetsPanel")->front().target.widgets.size(), 5);
}

TEST_F(MainWindowTutorialTest, BottomPanelStepsPointAtTheirWidgets)
{
    MakeWindow(false);
    QSignalSpy hints(m_window.get(), &MainForm::HelpWindowHintChanged);
    QTest::mouseClick(Ui().helpButton, Qt::LeftButton);
    QTest::mouseClick(Map()->GetAreaButton("BottomPanel"), Qt::LeftButton);
    // In the order of the tutorial's steps: the loop checks one target, then moves on with the
    // Right key.
    const QList<QWidget*> targets = {Ui().presetIconLabel, Ui().presetSettingsButton, Ui().browseDestination,
                                     Ui().joinLabel, Ui().start};
    for (int i = 0; i < targets.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect hole = Map()->GetHighlightRect();
        const QRect target(MapBetween(targets[i], Map()), targets[i]->size());
        // Overlap is enough, as the highlight need not have exactly the widget's size.
        EXPECT_TRUE(hole.intersects(target));
        auto* bubble = Map()->findChild<QWidget*>("hintFrame");
        EXPECT_TRUE(bubble->isVisible());
        EXPECT_TRUE(Map()->rect().contains(bubble->geometry()));
        // The highlight is shrunk by 2 pixels on each side, so the bubble may touch its edge or
        // overlap it by that much, but no more.
        EXPECT_FALSE(bubble->geometry().intersects(hole.adjusted(2, 2, -2, -2)));
        QTest::keyClick(Map(), Qt::Key_Right);
    }
    // The click on the area shows the first hint and four key presses show the rest. The fifth
    // press, on the last step, adds none.
    ASSERT_EQ(hints.count(), 5);
    EXPECT_EQ(hints.at(3).at(0).toString(), "BottomPanel.JoinFiles");
}

TEST_F(MainWindowTutorialTest, HelpHintOncePerInstallAndItsTextOpensTheTutorial)
{
    MakeWindow(false);
    QSignalSpy opened(m_window.get(), &MainForm::HelpWindowOpened);
    // The introduction started from its panel: closing the map shows the hint, once.
    QTest::mouseClick(Ui().startTutorialButton, Qt::LeftButton);
    // While the map is open the hint has to wait; it comes when the map closes.
    EXPECT_FALSE(Hint()->isVisible());
    QTest::keyClick(Map(), Qt::Key_Escape);
    ASSERT_TRUE(Hint()->isVisible());
    // The flag is stored while the hint is still on screen, so it counts as shown even if nobody
    // clicks it. The fallback is false, so true must come from the settings.
    EXPECT_TRUE(m_settings->ReadBool(SETTINGS_KEY_HELP_BUTTON_TOOLTIP_SHOWN, false));
    // Near the help button and clear of the file list, whose rows' controls it would cover.
    const QRect list(Ui().files->mapTo(m_window.get(), QPoint(0, 0)), Ui().files->size());
    EXPECT_FALSE(Hint()->geometry().intersects(list));
    // The hint ends to the left of the button. The button's position is mapped to the window
    // because its own x is relative to its parent.
    EXPECT_LT(Hint()->geometry().right(), Ui().helpButton->mapTo(m_window.get(), QPoint(0, 0)).x());
    auto* text = Hint()->findChild<QLabel*>("text");
    EXPECT_EQ(text->text(), "Click on the question button after adding files if you need help.");

    // A click on its text opens the help as the help button does.
    opened.clear();
    QTest::mouseClick(text, Qt::LeftButton);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), "helpButton");
    EXPECT_TRUE(Map()->isVisible());
    EXPECT_FALSE(Hint()->isVisible());
    QTest::keyClick(Map(), Qt::Key_Escape);
    EXPECT_FALSE(Hint()->isVisible());
    // Adding files is the other way to bring up the hint, as the next test does; here it has been
    // used up already.
    m_window->AddFiles({Source("video_2s.mp4", "mine.mp4")});
    EXPECT_FALSE(Hint()->isVisible());

    // Never again in this installation.
    MainForm next(m_model);
    next.SetSettingsManager(m_settings);
    next.show();
    next.AddFiles({Source("video_2s.mp4", "again.mp4")});
    EXPECT_FALSE(next.GetHelpButtonTooltip()->isVisible());
}

TEST_F(MainWindowTutorialTest, HelpHintGoesAwayOnAClickElsewhere)
{
    MakeWindow(false);
    // The settings are new, so the first files added bring up the hint without the map having been
    // opened.
    m_window->AddFiles({Source("video_2s.mp4", "mine.mp4")});
    ASSERT_TRUE(Hint()->isVisible());
    // A press on the hint itself keeps it.
    const QPoint inside(5, Hint()->height() / 2);
    // The events go straight to the hint widget and not to its text label, where a click would
    // open the help.
    QTest::mousePress(Hint(), Qt::LeftButton, {}, inside);
    QTest::mouseRelease(Hint(), Qt::LeftButton, {}, inside);
    EXPECT_TRUE(Hint()->isVisible());
    QTest::mouseClick(Ui().presetSettingsButton, Qt::LeftButton);
    EXPECT_FALSE(Hint()->isVisible());
}

TEST_F(MainWindowTutorialTest, IntroductionPanelAndItsCloseButton)
{
    MakeWindow(false);
    EXPECT_TRUE(Ui().tutorialPanel->isVisible());
    // Closing the panel for good is offered after the first week only.
    EXPECT_FALSE(Ui().closeTutorialPanelButton->isVisible());
    m_settings->Write(Settings::showIntroTutorial, false);
    // Announces the changed setting to the window; the panel is expected to follow at once,
    // without a restart.
    emit m_window->SettingsChanged();
    EXPECT_FALSE(Ui().tutorialPanel->isVisible());
    m_settings->Write(Settings::showIntroTutorial, true);
    emit m_window->SettingsChanged();
    EXPECT_TRUE(Ui().tutorialPanel->isVisible());

    // Eight days back is just past the first week. The date is written before the new window is
    // built.
    m_settings->Write("tutorialFirstStartDay",
                      QDate::currentDate().addDays(-8).toString(Qt::ISODate).toStdString());
    MainForm later(m_model);
    later.SetSettingsManager(m_settings);
    later.show();
    QPushButton* close = later.GetUi().closeTutorialPanelButton;
    ASSERT_TRUE(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(later.GetUi().tutorialPanel->isVisible());
    // The fallback is true in both checks, so false shows that the click stored the two settings:
    // one hides the panel, the other the checkbox setting for it.
    EXPECT_FALSE(m_settings->ReadBool(Settings::showIntroTutorial, true));
    EXPECT_FALSE(m_settings->ReadBool(Settings::showSettingsIntroTutorialCheckbox, true));
}

TEST_F(MainWindowTutorialTest, ItemTutorialWantsTheFileListView)
{
    QWidget parent;
    // Declared after its parent, so it is destroyed first and leaves the parent's child list; in
    // the other order the parent would try to delete an object on the stack.
    QListView plain(&parent);
    // The wrong kind of list is refused at construction, with an exception.
    EXPECT_THROW(Converter::ItemTutorial(&parent, &plain, nullptr), std::logic_error);
}
