// The window off the screen and back: the tray icon and its menu, watch-folder mode, geometry
// kept across runs, the quit decision with its close dialog, the session's end, the OpenGL
// switch, and the popups placed at their rows.
#include "Applications/Reelsmith/MainWindow/CloseConformationDialog.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/MainWindow/OutputPathEditor.h"
#include "Applications/Reelsmith/MainWindow/QueryEndSessionHandler.h"
#include "Applications/Reelsmith/Presets/PresetItemRoles.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"
#include "Applications/Reelsmith/Widgets/DropDownButton.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Applications/Reelsmith/Widgets/ToolTipWidget.h"
#include "ConsumerFacade/PresetStorage.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/ILinksManager.h"
#include "ProgramShell/SettingsManager.h"
#include "Support/DialogAnswerer.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidgetItem>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Velmora;
using Test::WaitFor;

namespace {

// Builds a predictable address from a link key and opens it through Util::SystemActions(), so a
// test can read which key was asked for from the recorded calls and no browser starts.
class FakeLinks : public App::ILinksManager
{
public:
    QString GetUrl(int key) const override { return QString("https://links.test/%1").arg(key); }
    bool OpenUrl(int key) const override { return Util::SystemActions()->OpenUrl(QUrl(GetUrl(key))); }
};

// Matches on the object name, not the caption, so the wording shown to the user does not matter.
// It looks at the menu's own actions without descending into submenus and gives nullptr when none
// matches, so a caller that triggers the result at once relies on the entry being there.
QAction* Find(const QMenu* menu, const QString& name)
{
    for (QAction* action : menu->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

// What the close dialog does when it comes up: nothing (left open), or a choice and Ok.
struct CloseAnswer
{
    // True picks minimizeRadio, false picks closeRadio. There is no value for cancelling; a test
    // that wants that gives the answerer its own handler calling reject().
    bool minimize = false;
    // Written to the dontShow box even when false, so the state the dialog opens with does not
    // decide the answer.
    bool remember = false;
};

// Holds one window with its own settings and model, and puts the outside world under the test's
// control: system actions are recorded and dialogs are answered by script. The tray check and the
// watch folder are shared by the whole process, so whatever a test changes there has to be undone
// in TearDown().
class MainWindowStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter gives each test in one process its own settings name, the first being
        // "MainWindowStateTest1". With a shared name, a choice remembered by one test could change
        // what the next one sees.
        static int run = 0;
        m_settings =
            std::make_shared<App::SettingsManager>(QString("MainWindowStateTest%1").arg(++run), "Velmora");
        m_window = NewWindow();
        // Pretends the desktop shows tray icons, whatever machine runs the tests. The check is
        // static, so it applies to every window, including those NewWindow() makes later.
        MainForm::SetSystemTrayCheck([] { return true; });
    }

    void TearDown() override
    {
        MainForm::SetSystemTrayCheck({});
        WatchFolder::WatchFolder::GetInstance().SetWatchFolder(QString());
        WatchFolder::WatchFolder::GetInstance().Enable(false);
        // The watcher is a singleton and outlives the fixture. It has to let go of the window and
        // the model before the window is destroyed on the next line, or it would keep pointers to
        // dead objects.
        WatchFolder::WatchFolder::GetInstance().Initialize(nullptr, nullptr);
        m_window.reset();
    }

    // Each window gets the same model and the same settings object. A second window therefore
    // stands for the next run of the program: it finds what the first one stored.
    std::unique_ptr<MainForm> NewWindow()
    {
        auto window = std::make_unique<MainForm>(m_model);
        window->SetSettingsManager(m_settings);
        window->SetLinksManager(std::make_shared<FakeLinks>());
        return window;
    }

    // Calls OnQuit by name through the meta-object system and hands back its verdict: true means
    // the window may close. The result starts as false, so a call that cannot be made reads as a
    // refusal and not as an approval.
    bool Quit() const
    {
        bool result = false;
        QMetaObject::invokeMethod(m_window.get(), "OnQuit", Q_RETURN_ARG(bool, result));
        return result;
    }

    // Answers the next close dialog as `answer` says.
    void AnswerCloseDialog(const CloseAnswer& answer)
    {
        // The handler runs later, from inside the modal dialog, when this function has long
        // returned; that is why it captures the answer by value. It must be registered before the
        // close that opens the dialog, since that call does not return until the dialog is done.
        m_alerts.ModalOf<CloseConformationDialog>([answer](CloseConformationDialog& dialog) {
            dialog.findChild<QRadioButton*>(answer.minimize ? "minimizeRadio" : "closeRadio")
                ->setChecked(true);
            dialog.findChild<QCheckBox*>("dontShow")->setChecked(answer.remember);
            dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
    }

    // The program dialogs that came up so far (the close dialog is the only one here).
    size_t DialogsShown() const { return m_alerts.Asked(Util::DialogKind::Modal).size(); }

    Ui_MainFormClass& Ui() { return m_window->GetUi(); }

    Util::ScopedSystemActions m_systemActions;
    Velmora::Test::DialogAnswerer m_alerts{QMessageBox::Yes};
    std::shared_ptr<App::SettingsManager> m_settings;
    TranscoderModel m_model;
    std::unique_ptr<MainForm> m_window;
};

} // namespace

TEST_F(MainWindowStateTest, FirstStartIsCentredAndGeometryIsKeptAcrossRuns)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const int titleBar = m_window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    m_window->RestoreGeometry();
    // The start height is the room left under a title bar, up to 690. With 700 pixels available
    // and a title bar of 30 it is min(670, 690) = 670.
    const int height = std::min(avail.height() - titleBar, 690);
    // At least 1134 wide (the screen's width where that is less) and 80 % of the screen's
    // height up to 690; taller where the contents need it and the screen has room, so that the
    // smallest window cuts nothing off.
    const int smallest = std::min(int(avail.height() * 0.8), 690);
    const int needed = m_window->minimumSizeHint().height();
    // The lower bound wins over the screen: a width of 1920 gives 1134 and 1100 gives 1100, but
    // 800 still gives 1024, wider than the screen.
    const int width = std::clamp(avail.width(), 1024, 1134);
    EXPECT_EQ(m_window->minimumWidth(), width);
    // The three checks together pin the minimum height to one value. With 700 available, a title
    // bar of 30 and contents needing 600, smallest is 560 and the contents get min(600, 670) =
    // 600, so both the lower and the upper limit come to 600.
    EXPECT_GE(m_window->minimumHeight(), smallest);
    EXPECT_GE(m_window->minimumHeight(), std::min(needed, avail.height() - titleBar));
    EXPECT_LE(m_window->minimumHeight(), std::max(smallest, std::min(needed, avail.height() - titleBar)));
    // Centred, but never left of the available area or higher than one title bar, which keeps the
    // caption reachable. QRect::right() is left + width - 1, so for a screen from 0 to 1919 and a
    // width of 1134 the left edge is 959 - 567 = 392.
    EXPECT_EQ(m_window->geometry(),
              QRect(std::max((avail.left() + avail.right()) / 2 - width / 2, avail.left()),
                    std::max((avail.top() + avail.bottom()) / 2 - height / 2, titleBar), width, height));

    // Moved and resized, then a new run: the same place and size.
    const QRect moved(avail.left() + 7, avail.top() + 31, 1150, std::min(600, avail.height() - titleBar));
    m_window->setGeometry(moved);
    m_window->SaveGeometry();
    auto next = NewWindow();
    next->RestoreGeometry();
    EXPECT_EQ(next->geometry(), moved);
    EXPECT_FALSE(next->isMaximized());

    // A size taller than the screen is cut; a place on no screen keeps Qt's own place.
    m_settings->Write(Settings::appWindowGeometryFixH, avail.height() + 500);
    next = NewWindow();
    next->RestoreGeometry();
    EXPECT_EQ(next->geometry().height(), avail.height() - titleBar);
    // The stored values build on each other: the oversized height written above is still there
    // when this position is tried.
    m_settings->Write(Settings::appWindowGeometryFixX, 100000);
    next = NewWindow();
    next->RestoreGeometry();
    EXPECT_NE(next->geometry().left(), 100000);

    // Maximized is kept too, without showing the window before its time.
    m_settings->Write(Settings::appWindowGeometryFixMax, true);
    next = NewWindow();
    next->RestoreGeometry();
    EXPECT_FALSE(next->isVisible());
    // The flag is set on a window that is still hidden, so the first show() opens it maximized.
    EXPECT_TRUE(next->windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowStateTest, TrayShowsProgressHidesAndRestoresTheWindow)
{
    m_window->show();
    m_window->OnTranscoderModelStatusChanged(1 | 8);
    m_window->OnChangeTotalProgress(Progress(50, 0, 20));
    QSignalSpy restored(m_window.get(), &MainForm::RestoredFromTray);
    // The hint is opened first so that hiding the window has something to take down with it.
    m_window->ShowBackgroundModeToolTip();
    ASSERT_TRUE(m_window->GetBackgroundModeTooltip()->isVisible());
    Ui().minimizeToTray->click();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_FALSE(m_window->GetBackgroundModeTooltip()->isVisible()) << "no hint left pointing at nothing";
    QSystemTrayIcon& tray = m_window->GetTrayIcon();
    ASSERT_TRUE(tray.isVisible());
    EXPECT_EQ(tray.toolTip(), "Total progress: 50%");
    EXPECT_FALSE(tray.icon().isNull());
    QMenu* menu = m_window->GetTrayMenu();
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction* action : menu->actions())
        names << action->objectName();
    // Compares the whole list, so order counts and an extra entry fails. The entry for opening the
    // watch folder is absent because that mode is off here.
    EXPECT_EQ(names, (QStringList{"trayShowWindowAction", "trayHelpAction", "trayExitAction"}));
    Find(menu, "trayHelpAction")->trigger();
    ASSERT_EQ(m_systemActions.Fake().calls.size(), 1);
    // The click travels from the tray menu through FakeLinks to the recorded system actions. The
    // last part of the address is the key the window asked for, here 53.
    EXPECT_EQ(m_systemActions.Fake().calls[0].arguments, QStringList{"https://links.test/53"});

    Find(menu, "trayShowWindowAction")->trigger();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(restored.count(), 1);
    // The icon may go a little after the window is back, so this waits instead of checking at
    // once.
    EXPECT_TRUE(WaitFor([&] { return !tray.isVisible(); }));

    // Where the desktop shows no tray icons the window only minimises.
    MainForm::SetSystemTrayCheck([] { return false; });
    Ui().minimizeToTray->click();
    EXPECT_TRUE(WaitFor([&] { return m_window->isMinimized(); }));
    // Qt counts a minimized window as visible, so this tells minimizing apart from hiding.
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(tray.isVisible());
}

TEST_F(MainWindowStateTest, TrayIconStaysWhileTheWindowIsHidden)
{
    m_window->show();
    m_window->OnTranscoderModelStatusChanged(1 | 8);
    QSystemTrayIcon& tray = m_window->GetTrayIcon();
    // The menu closed with nothing chosen, anywhere in a batch: 0 % lasts its first seconds.
    for (int percent : {0, 50, 100}) {
        SCOPED_TRACE(percent);
        m_window->OnChangeTotalProgress(Progress(percent, 0, 20));
        Ui().minimizeToTray->click();
        ASSERT_TRUE(tray.isVisible());
        QMenu* menu = m_window->GetTrayMenu();
        // Emits the menu's own signals by hand, which has the effect on the window's handlers of a
        // menu opened and dismissed, without a popup on the screen.
        menu->aboutToShow();
        menu->aboutToHide();
        // Lets short timers run out first. If closing the menu hid the icon after a delay, the two
        // checks below would otherwise pass too early.
        Velmora::Test::RunTimersDueWithin(300);
        EXPECT_FALSE(m_window->isVisible());
        EXPECT_TRUE(tray.isVisible()) << "the only way back to the window";
        Find(menu, "trayShowWindowAction")->trigger();
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_TRUE(WaitFor([&] { return !tray.isVisible(); }));
    }

    // A new batch starts from nothing done, not from the last one's end.
    m_window->OnChangeTotalProgress(Progress(100, 0, 0));
    // Starting has to clear the 100 % set on the line before; a leftover would show as "Total
    // progress: 100%" in the tooltip.
    m_window->OnConvertStartClicked();
    Ui().minimizeToTray->click();
    ASSERT_TRUE(tray.isVisible());
    EXPECT_EQ(tray.toolTip().toStdString(), "Total progress: 0%");

    // Back on the screen at the end, the icon the user kept goes once its menu closes.
    QMetaObject::invokeMethod(m_window.get(), "OnTrayiconActivated",
                              Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Context));
    // The icon was activated just before, which marks it as in use. The end of the batch then
    // brings the window back but leaves the icon until its menu closes.
    m_window->OnChangeTotalProgress(Progress(100, 0, 0));
    QMetaObject::invokeMethod(m_window.get(), "OnAllTranscodingCompleted", Q_ARG(bool, true),
                              Q_ARG(Velmora::PathList, PathList{}));
    ASSERT_TRUE(m_window->isVisible());
    ASSERT_TRUE(tray.isVisible());
    m_window->GetTrayMenu()->aboutToHide();
    EXPECT_TRUE(WaitFor([&] { return !tray.isVisible(); }));
}

TEST_F(MainWindowStateTest, BatchEndBringsTheWindowBack)
{
    m_window->show();
    m_window->OnTranscoderModelStatusChanged(1 | 8);
    m_window->OnChangeTotalProgress(Progress(30, 0, 20));
    Ui().minimizeToTray->click();
    QSystemTrayIcon& tray = m_window->GetTrayIcon();
    ASSERT_TRUE(tray.isVisible());
    QMetaObject::invokeMethod(m_window.get(), "OnAllTranscodingCompleted", Q_ARG(bool, true),
                              Q_ARG(Velmora::PathList, PathList{}));
    EXPECT_TRUE(m_window->isVisible()) << "shown normally: its icon was in the tray";
    // Checked without waiting, unlike the return through the menu: at the end of a batch an
    // untouched icon is gone by the time the call returns.
    EXPECT_FALSE(tray.isVisible()) << "the icon shown only for progress goes";

    // An icon the user has clicked stays.
    Ui().minimizeToTray->click();
    // Activating the icon is what makes the difference to the round above; the same end of batch
    // now leaves it in the tray.
    QMetaObject::invokeMethod(m_window.get(), "OnTrayiconActivated",
                              Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Context));
    QMetaObject::invokeMethod(m_window.get(), "OnAllTranscodingCompleted", Q_ARG(bool, true),
                              Q_ARG(Velmora::PathList, PathList{}));
    EXPECT_TRUE(tray.isVisible());

    // The next trip starts afresh: an icon left alone this time goes at the end.
    Ui().minimizeToTray->click();
    ASSERT_TRUE(tray.isVisible());
    QMetaObject::invokeMethod(m_window.get(), "OnAllTranscodingCompleted", Q_ARG(bool, true),
                              Q_ARG(Velmora::PathList, PathList{}));
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(tray.isVisible());
}

TEST_F(MainWindowStateTest, WatchFolderModeGoesToTheTrayAndResumesAPausedBatch)
{
    WatchFolder::WatchFolder& watchFolder = WatchFolder::WatchFolder::GetInstance();
    // Hands the shared watcher this window and model. It keeps them until TearDown() passes null
    // for both.
    watchFolder.Initialize(m_window.get(), &m_model);
    // Nothing is watched without a folder.
    QTemporaryDir watched;
    watchFolder.SetWatchFolder(watched.path());
    m_window->show();
    m_window->OnTranscoderModelStatusChanged(1 | 8 | 16);
    Ui().start->click();
    Ui().pause->click();
    // Both spies are set up after the start and pause clicks, so they count just what entering the
    // mode and the tray menu cause.
    QSignalSpy resumed(m_window.get(), &MainForm::ConvertResumeClicked);
    QSignalSpy openFolder(m_window.get(), &MainForm::OpenWatchFolder);

    emit m_window->EnableWatchFolder();
    EXPECT_TRUE(m_window->IsWatchFolderMode());
    EXPECT_EQ(resumed.count(), 1) << "the paused batch goes on in the background";
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_TRUE(m_window->GetTrayIcon().isVisible());
    // This entry belongs to watch-folder mode; the plain tray menu does not have it.
    QAction* open = Find(m_window->GetTrayMenu(), "trayOpenWatchFolderAction");
    ASSERT_NE(open, nullptr);
    open->trigger();
    EXPECT_EQ(openFolder.count(), 1);

    // Back from the tray: the mode ends.
    Find(m_window->GetTrayMenu(), "trayShowWindowAction")->trigger();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(watchFolder.IsEnabled());
    EXPECT_FALSE(m_window->IsWatchFolderMode());

    // From full screen the window leaves full screen first and goes a moment later.
    m_window->showFullScreen();
    ASSERT_TRUE(WaitFor([&] { return m_window->isFullScreen(); }));
    // Calls the handler directly. The mode is still off right after the call, because a
    // full-screen window has to return to normal before it can be hidden.
    m_window->OnWatchFolderEnabled(true);
    EXPECT_FALSE(m_window->IsWatchFolderMode());
    EXPECT_TRUE(WaitFor([&] { return m_window->IsWatchFolderMode() && !m_window->isVisible(); }));
}

TEST_F(MainWindowStateTest, QuitAsksWhileConvertingAndOffersWatchFolderMode)
{
    // A configured folder is a precondition for the close dialog's offer. Without one there is
    // nothing to stay in the background for, and the quit goes straight on.
    WatchFolder::WatchFolder::GetInstance().SetWatchFolder(QDir::tempPath());
    QSignalSpy notify(m_window.get(), &MainForm::NotifyOnQuit);
    QSignalSpy enable(m_window.get(), &MainForm::EnableWatchFolder);
    m_window->show();
    // Marks the model as converting without running a job. It is set back at the end so that the
    // window is not torn down in that state.
    m_model.SetTranscoding(true, false);

    // No: the window stays, the batch goes on, nothing is stored.
    m_alerts.AnswerEveryMessage(QMessageBox::No);
    EXPECT_FALSE(m_window->close());
    ASSERT_EQ(m_alerts.Messages().size(), 1u);
    EXPECT_EQ(m_alerts.Messages()[0].text,
              "Conversion has not been completed. Are you sure you want to close the program?");
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(notify.count(), 0);
    // Asks whether the key exists and not for its value, so even a stored false would fail.
    EXPECT_FALSE(m_settings->Contains(Settings::dontShowCloseDialog));

    // Yes, then the close dialog: staying in watch-folder mode keeps the batch.
    m_alerts.AnswerEveryMessage(QMessageBox::Yes);
    // Both answers are lined up before close(), since the message and then the dialog open inside
    // that one call. close() returns false when the window refuses to go.
    AnswerCloseDialog({true, false});
    EXPECT_FALSE(m_window->close());
    EXPECT_EQ(DialogsShown(), 1u);
    EXPECT_EQ(enable.count(), 1);
    EXPECT_EQ(notify.count(), 0);

    // Cancelling the dialog changes nothing.
    m_alerts.ModalOf<CloseConformationDialog>([](CloseConformationDialog& dialog) { dialog.reject(); });
    EXPECT_FALSE(Quit());
    EXPECT_EQ(DialogsShown(), 2u);
    // Still the one signal from the step before: cancelling adds neither a switch to watch-folder
    // mode nor a quit.
    EXPECT_EQ(enable.count(), 1);

    // Exit, remembered: the batch is stopped and the program ends.
    AnswerCloseDialog({false, true});
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(DialogsShown(), 3u);
    EXPECT_EQ(notify.count(), 1);
    EXPECT_TRUE(m_settings->ReadBool(Settings::dontShowCloseDialog, false));
    // The default of -1 matters: a key that was not written cannot pass for the Exit choice.
    EXPECT_EQ(m_settings->ReadInt(Settings::selectedCloseAction, -1), int(CloseConformationDialog::Exit));
    EXPECT_TRUE(Quit()) << "once approved, every later close is accepted";
    m_model.SetTranscoding(false, false);
}

TEST_F(MainWindowStateTest, RememberedChoiceActsWithoutTheDialog)
{
    WatchFolder::WatchFolder::GetInstance().SetWatchFolder(QDir::tempPath());
    // The first three fields set the scene, the last two say what must follow: whether the quit
    // goes through and whether watch-folder mode is asked for.
    struct Case
    {
        bool configured;
        bool watchFolderMode;
        int remembered;
        bool quits;
        bool enables;
    };
    const Case cases[] = {
        {true, false, CloseConformationDialog::MinimizeToWatchFolder, false, true},
        {true, false, CloseConformationDialog::Exit, true, false},
        {true, true, CloseConformationDialog::MinimizeToWatchFolder, true, false},   // already there: quits
        {false, false, CloseConformationDialog::MinimizeToWatchFolder, true, false}, // nothing to watch
    };
    for (const Case& c : cases) {
        // Packs the case into one number for the failure message: a configured folder adds 10 and
        // running watch-folder mode adds 100, so the third case reads as 110 plus the remembered
        // choice.
        SCOPED_TRACE(c.remembered + (c.configured ? 10 : 0) + (c.watchFolderMode ? 100 : 0));
        // An approved quit sticks to its window and later closes are accepted without a new
        // decision, so each case needs a fresh one.
        m_window = NewWindow();
        WatchFolder::WatchFolder::GetInstance().SetWatchFolder(c.configured ? QDir::tempPath() : QString());
        m_settings->Write(Settings::dontShowCloseDialog, true);
        m_settings->Write(Settings::selectedCloseAction, c.remembered);
        m_window->OnWatchFolderEnabled(c.watchFolderMode);
        // Comes after the mode is set, because entering watch-folder mode hides the window.
        m_window->show();
        QSignalSpy enable(m_window.get(), &MainForm::EnableWatchFolder);
        QSignalSpy notify(m_window.get(), &MainForm::NotifyOnQuit);
        // The answerer keeps its record for the whole test, so the check compares with the count
        // before this quit.
        const size_t shown = DialogsShown();
        EXPECT_EQ(Quit(), c.quits);
        EXPECT_EQ(DialogsShown(), shown) << "a remembered choice asks nothing";
        EXPECT_EQ(enable.count(), c.enables ? 1 : 0);
        EXPECT_EQ(notify.count(), 0) << "nothing converts: no stopped batch to report";
    }
}

TEST_F(MainWindowStateTest, SessionEndRunsTheQuitDecision)
{
    WatchFolder::WatchFolder::GetInstance().SetWatchFolder(QDir::tempPath());
    m_window->show();
    Ui().minimizeToTray->click();
    ASSERT_FALSE(m_window->isVisible());
    QueryEndSessionHandler* handler = m_window->GetQueryEndSessionHandler();
    ASSERT_NE(handler, nullptr);

    // While converting the user may keep the session: the window comes back and asks.
    m_model.SetTranscoding(true, false);
    m_alerts.AnswerEveryMessage(QMessageBox::No);
    // False asks the system to keep the session. The window has to come out of the tray first, or
    // the question would belong to a window nobody sees.
    EXPECT_FALSE(handler->QuerySessionEnd());
    EXPECT_TRUE(m_window->isVisible());
    ASSERT_EQ(m_alerts.Messages().size(), 1u);

    // Agreed: no close dialog (the session ends anyway), the batch is stopped.
    QSignalSpy notify(m_window.get(), &MainForm::NotifyOnQuit);
    m_alerts.AnswerEveryMessage(QMessageBox::Yes);
    EXPECT_TRUE(handler->QuerySessionEnd());
    // With a folder set and no remembered choice an ordinary close would bring up the dialog here,
    // so its absence is due to the session's end.
    EXPECT_EQ(DialogsShown(), 0u);
    EXPECT_EQ(notify.count(), 1);
    m_model.SetTranscoding(false, false);
}

TEST_F(MainWindowStateTest, OpenglSwitchRestartsOnlyAfterAnApprovedQuit)
{
    // The variable belongs to the whole process and the switch below changes it, so its value is
    // read beforehand.
    const QByteArray before = qgetenv("REELSMITH_SOFTWARE_OPENGL");
    QSignalSpy tracked(m_window.get(), &MainForm::NeedToTrackOpenGLChange);
    m_model.SetTranscoding(true, false);
    m_alerts.AnswerEveryMessage(QMessageBox::No);
    QMetaObject::invokeMethod(m_window.get(), "ChangeOpenglImplementation", Q_ARG(bool, true));
    // The change is reported before the user's decision counts: the signal comes even though the
    // quit is refused.
    EXPECT_EQ(tracked.count(), 1);
    EXPECT_TRUE(m_systemActions.Fake().calls.isEmpty()) << "the user kept the conversion: no restart";

    m_alerts.AnswerEveryMessage(QMessageBox::Yes);
    QMetaObject::invokeMethod(m_window.get(), "ChangeOpenglImplementation", Q_ARG(bool, true));
    // The refused attempt recorded nothing, so a size of one means exactly one restart for the
    // approved one.
    ASSERT_EQ(m_systemActions.Fake().calls.size(), 1);
    EXPECT_EQ(m_systemActions.Fake().calls[0].action, "Restart");
    // The first argument is the program itself, which a restart supplies again; mid(1) drops it
    // and keeps the rest.
    EXPECT_EQ(m_systemActions.Fake().calls[0].arguments, QCoreApplication::arguments().mid(1))
        << "the new copy starts with the same arguments";
    // A child process inherits the environment, so setting the variable here is how the choice
    // reaches the new copy.
    EXPECT_EQ(qgetenv("REELSMITH_SOFTWARE_OPENGL"), "1")
        << "this run uses desktop OpenGL: the next one software";
    m_model.SetTranscoding(false, false);
    qputenv("REELSMITH_SOFTWARE_OPENGL", before);
}

TEST_F(MainWindowStateTest, QuitDuringAFolderScanStopsTheScan)
{
    QTemporaryDir folder;
    for (int i = 0; i < 5; ++i) {
        QDir(folder.path()).mkpath(QString("sub%1").arg(i));
        QFile file(folder.filePath(QString("sub%1/clip.mp4").arg(i)));
        file.open(QIODevice::WriteOnly);
    }
    m_window->show();
    // Files can be announced through either signal, so both are watched and their sum has to be
    // zero.
    QSignalSpy list(m_window.get(), &MainForm::AddListItems);
    QSignalSpy item(m_window.get(), &MainForm::AddItem);
    m_window->AddFiles({folder.path()});
    // Closes straight after AddFiles(), without processing events in between, to catch the scan
    // while it is still going.
    EXPECT_TRUE(m_window->close());
    // Waiting also processes events, so an addition already queued would arrive now. The counts
    // below are final only after the scan has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->IsAddingFiles(); }, Velmora::Test::kGenerousMs));
    EXPECT_EQ(list.count() + item.count(), 0) << "nothing is added after the quit";
}

TEST_F(MainWindowStateTest, PresetSummaryErrorBoxAndPlayerRatio)
{
    QListWidgetItem preset;
    preset.setData(PresetIdRole, "mp4_h264_same");
    preset.setData(PresetNameRole, "MP4 H.264 - Same as source");
    // Larger than the 55 by 55 the label shows, because QIcon scales pictures down but does not
    // enlarge them. The size check then proves the scaling.
    QPixmap picture(64, 64);
    picture.fill(Qt::red);
    preset.setData(PresetIconRole, QIcon(picture));
    preset.setData(Qt::DecorationRole, QIcon(picture));
    m_window->SetCurrentPreset(&preset);
    EXPECT_EQ(Ui().presetNameLabel->text(), "MP4 H.264 - Same as source");
    EXPECT_EQ(Ui().conversionPresetNameLabel->text(), "MP4 H.264 - Same as source");
    EXPECT_EQ(Ui().presetIconLabel->pixmap(Qt::ReturnByValue).size(), QSize(55, 55));
    QListWidgetItem nameless;
    m_window->SetCurrentPreset(&nameless);
    EXPECT_EQ(Ui().presetNameLabel->text(), "MP4 H.264 - Same as source")
        << "an item without a name changes nothing";

    m_window->ShowErrorBox("Caption", "Something failed");
    ASSERT_EQ(m_alerts.Messages().size(), 1u);
    EXPECT_TRUE(m_alerts.Messages()[0].title.isEmpty()) << "the window's alerts carry no title";
    EXPECT_EQ(m_alerts.Messages()[0].text, "Something failed");
    EXPECT_EQ(m_alerts.Messages()[0].buttons, QMessageBox::Ok);

    m_window->show();
    // The ratio comes from the second size: 640 / 360 is about 1.78. An empty first size does not
    // stop it.
    QMetaObject::invokeMethod(m_window.get(), "UpdatePlayerSizeRatio", Q_ARG(QSize, QSize()),
                              Q_ARG(QSize, QSize(640, 360)));
    EXPECT_DOUBLE_EQ(m_settings->ReadDouble(Settings::playerSizeRatio, 0), 640.0 / 360.0);
    m_window->showMaximized();
    ASSERT_TRUE(WaitFor([&] { return m_window->isMaximized(); }));
    // The same call on a maximized window must leave the separate key for the maximized ratio
    // unwritten.
    QMetaObject::invokeMethod(m_window.get(), "UpdatePlayerSizeRatio", Q_ARG(QSize, QSize()),
                              Q_ARG(QSize, QSize(400, 400)));
    EXPECT_FALSE(m_settings->Contains(Settings::playerMaximizedSizeRatio))
        << "no more ratios once maximized and back";
}

TEST_F(MainWindowStateTest, OutputNameEditorOpensUnderItsButton)
{
    const auto uids = m_model.AddListItems(
        std::vector<std::string>{Velmora::Test::FixturePath("video_2s.mp4").toStdString()}, PresetPtr());
    ASSERT_EQ(uids.size(), 1u);
    // The item is loaded in the background; the editor is asked for it only after that has
    // finished.
    m_model.WaitUntilIdle(Velmora::Test::kGenerousMs);
    m_window->Initialize({});
    m_window->show();
    // Lives on the stack although it has a parent. That works because it is destroyed at the end
    // of the test, before the window, and removes itself from its parent's children.
    Converter::DropDownButton button(m_window->centralWidget());
    button.setGeometry(600, 200, 120, 30);
    button.show();
    OutputPathEditor* editor = m_window->GetOutputPathEditor();
    for (const char* name : {"outputFileNameEditButton", "joinFileNameButton"}) {
        SCOPED_TRACE(name);
        // The object name alone decides how the editor is aligned, so one button can play both
        // parts.
        button.setObjectName(name);
        m_window->OnOutputPathEditorRequested(uids[0], &button);
        ASSERT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->GetItemUid(), uids[0]);
        // One pixel in from the left and one below the bottom edge: for a height of 30 that is (1,
        // 31) inside the button.
        const QPoint below = button.mapToGlobal(QPoint(1, button.height() + 1));
        // Under the join button the left edges line up; otherwise the right edges do. With
        // below.x() at 601, a button 120 wide and an editor 300 wide, the editor starts at 601 +
        // 120 - 300 = 421.
        const int left =
            QString(name) == "joinFileNameButton" ? below.x() : below.x() + button.width() - editor->width();
        EXPECT_EQ(editor->pos(), QPoint(left, below.y()));
        editor->hide();
    }
    // The loop left the editor hidden, so an id of 0 must not open it again.
    m_window->OnOutputPathEditorRequested(0, &button);
    EXPECT_FALSE(editor->isVisible()) << "no item, no editor";
}

// One close asks one question: the quit action reached twice by one key press (its shortcut
// and the hotkey table), or a close asked for while the question is open, adds none.
TEST_F(MainWindowStateTest, OneCloseAsksOneQuestionWithItsText)
{
    m_window->show();
    m_model.SetTranscoding(true, false);
    int asked = 0;
    // Starts as true so that only a nested call that was really refused can turn it to false.
    bool nestedQuit = true;
    // Runs while the question is open, so the closes it asks for are nested inside the first one.
    const auto ask = [&](const Util::DialogRequest& request) {
        ++asked;
        EXPECT_FALSE(request.text.isEmpty());
        // Another close while this question is open: the quit action and the quit decision.
        Ui().action_Quit_Velmora_Reelsmith->trigger();
        nestedQuit = Quit();
        Util::DialogAnswer answer;
        answer.button = QMessageBox::No;
        return answer;
    };
    // Two answers are queued: one for the first question and one for the later press. A wrongly
    // repeated question would use up the second and show as asked == 2.
    m_alerts.Answer(Util::DialogKind::Message, ask).Answer(Util::DialogKind::Message, ask);
    QAction* quit = Ui().action_Quit_Velmora_Reelsmith;
    quit->trigger();
    quit->trigger();
    // The action does not have to ask within trigger() itself, so the test waits for the question
    // to come up.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return asked > 0; }));
    for (int turn = 0; turn < 3; ++turn) // a second close would have run by now
        QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(nestedQuit) << "a close during the question neither asks nor closes";
    EXPECT_TRUE(m_window->isVisible());

    // The next press asks again.
    quit->trigger();
    // The refused close must have cleared whatever blocks a second question, or this wait would
    // run out.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return asked == 2; }));
    m_model.SetTranscoding(false, false);
}

// The close question and Preferences carry a title and a close button only.
TEST_F(MainWindowStateTest, CloseDialogHasOnlyACloseButton)
{
    // Made directly and not shown: the window flags can be read as soon as the dialog is
    // constructed.
    CloseConformationDialog dialog(m_window.get(), m_settings);
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "without it the window manager adds its own buttons";
    // Tested one at a time so that a failure prints the value of the flag that should not be
    // there.
    for (const Qt::WindowType unwanted :
         {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags & unwanted) << unwanted;
}
