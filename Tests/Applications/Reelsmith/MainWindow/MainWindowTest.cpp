/*
 * Drives the main window in-process and checks what a user or the rest of the program would
 * notice: widget states, signals, settings written and questions asked. Each test gets a fresh
 * window built on a real TranscoderModel, its own settings and a temporary folder. Status numbers
 * and progress reports are mostly fed straight into the window's handlers, so no conversion runs;
 * results are read from the widgets or from signal spies. Folder scans end later in the event
 * loop, so tests that add a folder wait before they look. Where a question or file dialog would
 * open, a DialogAnswerer has to exist before the click that opens it.
 */
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/MainWindow/MainWindowHints.h"
#include "Applications/Reelsmith/Widgets/ElidedWidgets.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Applications/Reelsmith/Widgets/ToolTipWidget.h"
#include "LoomToolbox/AlertBox.h"
#include "ProgramShell/SettingsManager.h"
#include "Support/DialogAnswerer.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Velmora;

namespace {

// Turns the path list carried by a signal into strings, keeping the order, so that it can be
// compared in one go with an expected QStringList.
QStringList ToStrings(const PathList& paths)
{
    QStringList out;
    for (const ioPath& path : paths)
        out << path.ToQString();
    return out;
}

// The members are destroyed in reverse order of declaration: the window goes first, then the
// settings and the model it was given, and the folder with its files last. Keep m_window at the
// end when adding members.
class MainWindowTest : public ::testing::Test
{
protected:
    // A failed ASSERT here leaves m_window null, but googletest then skips the test body, so the
    // tests can use the window without checking it.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The counter gives each test its own settings name: the first test run in the process
        // gets MainWindowTest1, the next MainWindowTest2. Without it, a hint silenced or a folder
        // remembered in one test would be read back by a later one.
        m_settings =
            std::make_shared<App::SettingsManager>(QString("MainWindowTest%1").arg(++s_run), "Velmora");
        m_window = std::make_unique<MainForm>(m_model);
        m_window->SetSettingsManager(m_settings);
    }

    // Creates an (empty) file under the temporary folder, making folders as needed.
    QString Touch(const QString& relative)
    {
        const QString path = m_folder.filePath(relative);
        // QFile::open creates a file but not its folders, so the folders are made first. The file
        // is closed when the local QFile goes out of scope, before the path is returned.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }

    Ui_MainFormClass& Ui() { return m_window->GetUi(); }

    // Shared by the tests of one process and raised before use, so the first name ends in 1.
    static inline int s_run = 0;
    QTemporaryDir m_folder;
    TranscoderModel m_model;
    std::shared_ptr<App::SettingsManager> m_settings;
    std::unique_ptr<MainForm> m_window;
};

} // namespace

// Checks the state before a status or file has reached the window: the join box is off, the
// destination cannot be typed into, and the "do nothing" action is the chosen one of the two
// checked here.
TEST_F(MainWindowTest, FormStartsOnEmptyAndStartPages)
{
    EXPECT_EQ(Ui().filePanel->currentWidget(), Ui().emptyPage);
    EXPECT_EQ(Ui().bottomPanel->currentWidget(), Ui().startPage);
    EXPECT_EQ(m_window->GetListView(), Ui().files);
    EXPECT_EQ(m_window->GetDestinationComboBox()->objectName(), "destination");
    EXPECT_FALSE(Ui().destination->isEditable());
    EXPECT_TRUE(Ui().actionDoNothing->isChecked());
    EXPECT_FALSE(Ui().actionShutDown->isChecked());
    EXPECT_EQ(Ui().start->property("buttonText").toString(), "CONVERT");
    EXPECT_FALSE(Ui().joinCheckBox->isEnabled());
    EXPECT_NE(m_window->GetPresetsWidget(), nullptr);
    EXPECT_TRUE(ValidWidgetChecker(m_window.get()));
    // ValidWidgetChecker has to tell the main form from a plain widget and has to accept null,
    // answering false for both.
    QWidget other;
    EXPECT_FALSE(ValidWidgetChecker(&other));
    EXPECT_FALSE(ValidWidgetChecker(nullptr));
    EXPECT_NE(qobject_cast<IWidgetProvider*>(m_window.get()), nullptr);
}

// Feeds statuses straight to the window and compares the pages, buttons, cursor and block signal
// after each one. The numbers are sums of bits: 13 is 8 + 4 + 1, 5 is 4 + 1, 7 is 4 + 2 + 1.
TEST_F(MainWindowTest, ModelStatusDrivesControls)
{
    QSignalSpy block(m_window.get(), &MainForm::BlockInterfaceSignal);
    bool blocked = false; // as last told
    int told = 0;
    struct Case
    {
        unsigned status;
        bool stopPage;
        bool startEnabled;
        bool stopEnabled;
        bool busy;
    };
    // Bit 1 selects the page with the list. Bit 8, which the model raises when transcoding starts,
    // gives the stop page and the block. Bit 2 is set in 7 alone, the one case with a busy cursor,
    // and there Start is off although the list is not empty.
    for (const Case& c : {Case{13, true, false, true, false}, Case{5, false, true, false, false},
                          Case{7, false, false, false, true}, Case{0, false, false, false, false}}) {
        SCOPED_TRACE(c.status);
        m_window->OnTranscoderModelStatusChanged(c.status);
        EXPECT_EQ(Ui().bottomPanel->currentWidget() == Ui().stopPage, c.stopPage);
        EXPECT_EQ(Ui().filePanel->currentWidget() == Ui().nonemptyPage, bool(c.status & 1));
        EXPECT_EQ(Ui().start->isEnabled(), c.startEnabled);
        EXPECT_EQ(Ui().actionConvert->isEnabled(), c.startEnabled);
        EXPECT_EQ(Ui().stop->isEnabled(), c.stopEnabled);
        EXPECT_EQ(Ui().addMediaButton->isEnabled(), !c.stopPage);
        EXPECT_EQ(m_window->cursor().shape(), c.busy ? Qt::BusyCursor : Qt::ArrowCursor);
        // The signals are counted before takeLast removes the newest, so one is not counted twice.
        // Traced: 13 blocks (told 1), 5 unblocks (told 2), while 7 and 0 keep the interface open
        // and send nothing.
        told += block.count();
        if (!block.isEmpty())
            blocked = block.takeLast().at(0).toBool();
        // When no signal came, the value from the last one is still what listeners believe, so it
        // must match this status too.
        EXPECT_EQ(blocked, c.stopPage);
        // The list's viewport follows in the window's next turn.
        QCoreApplication::processEvents();
        EXPECT_EQ(Ui().files->viewport()->isEnabled(), !c.stopPage);
    }
    // Told when the block came and when it went, not again at each status that kept it.
    EXPECT_EQ(told, 2);

    // A block that comes and goes before the window's next turn leaves the viewport as the
    // last status says, either way round.
    for (const auto& [first, last] : {std::pair{13u, 5u}, std::pair{5u, 13u}}) {
        SCOPED_TRACE(last);
        m_window->OnTranscoderModelStatusChanged(first);
        m_window->OnTranscoderModelStatusChanged(last);
        QCoreApplication::processEvents();
        EXPECT_EQ(Ui().files->viewport()->isEnabled(), last == 5u);
    }
}

// Checks how the seconds in a progress report become label text. Zero means that no estimate
// exists yet, a negative value hides both labels, and other values are written as hours, minutes
// and seconds.
TEST_F(MainWindowTest, ProgressAndRemainingTime)
{
    m_window->OnTranscoderModelStatusChanged(13);
    m_window->OnChangeTotalProgress(Progress(42, 0, 0));
    EXPECT_EQ(Ui().progressBar->value(), 42);
    EXPECT_EQ(Ui().progressBar->toolTip(), "42%");
    struct Case
    {
        std::int64_t remaining;
        bool shown;
        QString text;
    };
    // 3725 seconds are 3600 + 2 * 60 + 5, hence 01:02:05. The -1 case comes last, so it also shows
    // that labels already visible are hidden and the old text is cleared.
    for (const Case& c :
         {Case{0, true, "calculating..."}, Case{3725, true, "01:02:05"}, Case{-1, false, ""}}) {
        SCOPED_TRACE(c.remaining);
        m_window->OnChangeTotalProgress(Progress(50, 0, c.remaining));
        // The label is refreshed by this slot, called by name through Qt's meta-object system. The
        // compiler does not check the name, so renaming the slot means changing the string here
        // and in the calls below.
        QMetaObject::invokeMethod(m_window.get(), "UpdateRemainingTime");
        // The window is not shown in this test, so isVisible would be false for its children
        // whatever the code did. isHidden tells whether the label itself was hidden.
        EXPECT_EQ(!Ui().remainingTimeLabel->isHidden(), c.shown);
        EXPECT_EQ(!Ui().remainingTimeTextLabel->isHidden(), c.shown);
        EXPECT_EQ(Ui().remainingTimeLabel->text(), c.text);
    }

    // The batch's estimate as it comes: quick items first, then a slow one whose pace moves the
    // time left back up; a new batch starts afresh.
    m_window->ResetProgressControls();
    // The text has to follow the raw estimate in both directions: 12 to 47 is a rise, and 95 reads
    // as 1 minute 35. Smoothing, or a rule that the time may only fall, would fail here.
    for (const auto& [raw, shown] : std::vector<std::pair<int, QString>>{
             {17, "00:00:17"}, {12, "00:00:12"}, {47, "00:00:47"}, {95, "00:01:35"}, {80, "00:01:20"}}) {
        SCOPED_TRACE(raw);
        m_window->OnChangeTotalProgress(Progress(60, 0, raw));
        QMetaObject::invokeMethod(m_window.get(), "UpdateRemainingTime");
        EXPECT_EQ(Ui().remainingTimeLabel->text(), shown);
    }
    // Emitting the window's own signal stands for a click on Start, so that the next report counts
    // as the first of a new batch.
    emit m_window->ConvertStartClicked();
    m_window->OnChangeTotalProgress(Progress(5, 0, 40));
    QMetaObject::invokeMethod(m_window.get(), "UpdateRemainingTime");
    EXPECT_EQ(Ui().remainingTimeLabel->text(), "00:00:40");
}

// A busy machine hands the batch's progress reports on several in one turn: the bar is drawn with
// the window's next frame, once, with the last of them (QProgressBar draws at once, flushed to the
// screen, each time its text changes).
TEST_F(MainWindowTest, ProgressReportedManyTimesInATurnIsDrawnOnceWithTheLast)
{
    m_window->OnTranscoderModelStatusChanged(13);
    m_window->show();
    // Painting happens just for a window that is on screen, so the test waits for the window and
    // then the bar before it starts counting.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    QProgressBar* bar = Ui().progressBar;
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return bar->isVisible(); }));
    // Counts the paint events sent to the bar and notes the value it holds at that moment.
    // Returning false lets the bar paint as usual. As a local, the filter is destroyed before the
    // window, and Qt then drops it from the bar by itself.
    struct Paints : QObject
    {
        int count = 0;
        int value = -1;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                ++count;
                value = static_cast<QProgressBar*>(watched)->value();
            }
            return false;
        }
    } paints;
    bar->installEventFilter(&paints);
    // No event loop runs between these 60 reports, so a paint seen right after the loop can only
    // have been a synchronous one, made inside a report.
    for (int percent = 1; percent <= 60; ++percent)
        m_window->OnChangeTotalProgress(Progress(percent, 0, 0));
    EXPECT_EQ(paints.count, 0) << "drawn at each report";
    // Waiting lets the event loop run. The single paint must then show 60, the last value, and not
    // one from the middle.
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return paints.count > 0; }));
    EXPECT_EQ(paints.value, 60);
    EXPECT_EQ(paints.count, 1);
}

// Walks one window through start, pause, resume and three presses of Stop. Button clicks reach the
// outside as signals, and the test plays the model's part by sending the status that would follow.
TEST_F(MainWindowTest, StartPauseResumeAndConfirmedStop)
{
    m_window->OnTranscoderModelStatusChanged(5);
    QSignalSpy started(m_window.get(), &MainForm::ConvertStartClicked);
    QSignalSpy paused(m_window.get(), &MainForm::ConvertPauseClicked);
    QSignalSpy resumed(m_window.get(), &MainForm::ConvertResumeClicked);
    QSignalSpy stopped(m_window.get(), &MainForm::ConvertStopClicked);
    Ui().start->click();
    ASSERT_EQ(started.count(), 1);
    // Status 29 is a running conversion with bit 16 added. The window is not shown here, so
    // visibility is asked relative to the stop page.
    m_window->OnTranscoderModelStatusChanged(13 | 16);
    EXPECT_TRUE(Ui().pause->isVisibleTo(Ui().stopPage));
    EXPECT_FALSE(Ui().resume->isVisibleTo(Ui().stopPage));
    Ui().pause->click();
    EXPECT_EQ(paused.count(), 1);
    // The buttons swap on the click itself, without a new status from the model.
    EXPECT_TRUE(Ui().resume->isVisibleTo(Ui().stopPage));
    Ui().resume->click();
    EXPECT_EQ(resumed.count(), 1);

    {
        // "No" keeps the conversion going.
        Velmora::Test::DialogAnswerer answer(QMessageBox::No);
        // The click returns after the question has been answered, so the outcome can be checked on
        // the next line.
        Ui().stop->click();
        ASSERT_EQ(answer.Messages().size(), 1u);
        EXPECT_EQ(answer.Messages()[0].text, "Are you sure you want to cancel conversion?");
        EXPECT_TRUE(answer.Messages()[0].buttons.testFlag(QMessageBox::YesToAll));
        EXPECT_EQ(stopped.count(), 0);
        EXPECT_TRUE(Ui().stop->isEnabled());
    }
    {
        // "Always Yes" stops and stops asking.
        Velmora::Test::DialogAnswerer answer(QMessageBox::YesToAll);
        Ui().stop->click();
        EXPECT_EQ(stopped.count(), 1);
        EXPECT_FALSE(Ui().stop->isEnabled());
        // The default passed is true, so false can come only from a value that was really stored.
        EXPECT_FALSE(m_settings->ReadBool(Settings::confirmTrancodingCancel, true));
        m_window->OnTranscoderModelStatusChanged(13);
        EXPECT_FALSE(Ui().stop->isEnabled()) << "Stop waits disabled until the batch has unwound";
    }
    {
        Velmora::Test::DialogAnswerer answer(QMessageBox::No);
        // Status 5 ends the stopped batch. Starting again and returning to 13 makes Stop usable
        // once more, which the click below depends on.
        m_window->OnTranscoderModelStatusChanged(5);
        Ui().start->click();
        m_window->OnTranscoderModelStatusChanged(13);
        Ui().stop->click();
        EXPECT_TRUE(answer.Messages().empty()) << "no question once the setting is off";
        // The spy has been counting since the start of the test: one stop from the "Always Yes"
        // answer and one from this click.
        EXPECT_EQ(stopped.count(), 2);
    }
}

// Covers the three ways in which added media is announced: AddItem for a single file, AddListItems
// for several together with their common folder, and AddDVD for a DVD folder. A single call to
// AddFiles can send more than one of them.
TEST_F(MainWindowTest, AddsFilesFoldersAndDvdFolders)
{
    QSignalSpy item(m_window.get(), &MainForm::AddItem);
    QSignalSpy list(m_window.get(), &MainForm::AddListItems);
    QSignalSpy dvd(m_window.get(), &MainForm::AddDVD);

    // Folders are scanned off the window's thread: their files arrive when the scan has ended.
    auto scanned = [&] {
        return QTest::qWaitFor([&] { return !m_window->IsAddingFiles(); }, Velmora::Test::kGenerousMs);
    };
    const QString single = Touch("one/clip.mp4");
    m_window->AddFiles({m_folder.filePath("one/")});
    EXPECT_EQ(item.count(), 0) << "a folder is scanned without holding the window";
    ASSERT_TRUE(scanned());
    ASSERT_EQ(item.count(), 1) << "a folder with one media file adds one item";
    // takeFirst also empties the spy, so the next part counts from zero.
    EXPECT_EQ(item.takeFirst().at(0).value<ioPath>().ToQString(), single);

    // Folder scan: own files before subfolders, non-media skipped, VIDEO_TS becomes a DVD.
    const QString a = Touch("tree/a.mp3");
    Touch("tree/notes.txt");
    const QString b = Touch("tree/sub/b.PNG");
    Touch("tree/movie/VIDEO_TS/VTS_01_1.VOB");
    Touch("tree/movie/VIDEO_TS/VTS_01_0.IFO");
    m_window->AddFiles({m_folder.filePath("tree/")});
    ASSERT_TRUE(scanned());
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(ToStrings(list.at(0).at(0).value<PathList>()), (QStringList{a, b}));
    // The common path is the added folder without the trailing slash with which it was passed in.
    EXPECT_EQ(list.at(0).at(1).toString(), m_folder.filePath("tree"));
    ASSERT_EQ(dvd.count(), 1);
    EXPECT_EQ(dvd.takeFirst().at(0).value<ioPath>().ToQString(), m_folder.filePath("tree/movie/VIDEO_TS"));
    list.clear();

    // Loose DVD files: one DVD per folder; a stray .VOB goes last as an ordinary file.
    const QString dvdFolder = m_folder.filePath("disc");
    // The folder is not called VIDEO_TS and the extensions differ in case, yet these four files
    // must be recognised as belonging to one DVD, reported by its folder.
    const QStringList dvdFiles = {Touch("disc/VTS_01_1.vob"), Touch("disc/VTS_01_2.vob"),
                                  Touch("disc/VTS_01_3.VOB"), Touch("disc/VTS_01_0.ifo")};
    const QString stray = Touch("loose/extra.VOB");
    const QString other = Touch("loose/song.mp3");
    // There is no wait here: with files alone, the signals have arrived by the time AddFiles
    // returns. The stray .VOB is passed first to show that it is moved behind song.mp3, and the
    // missing file must be absent from the list.
    m_window->AddFiles(QStringList{stray} + dvdFiles + QStringList{other, m_folder.filePath("missing.mp4")});
    ASSERT_EQ(dvd.count(), 1);
    EXPECT_EQ(dvd.takeFirst().at(0).value<ioPath>().ToQString(), dvdFolder);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(ToStrings(list.at(0).at(0).value<PathList>()), (QStringList{other, stray}));
    EXPECT_TRUE(list.at(0).at(1).toString().isEmpty()) << "only files: no common path";

    // A file added while a folder is scanned comes after the folder's files.
    QStringList order;
    QObject::connect(m_window.get(), &MainForm::AddItem,
                     [&](const ioPath& path) { order << path.ToQString(); });
    m_window->AddFiles({m_folder.filePath("one")});
    m_window->AddFiles({other});
    EXPECT_TRUE(order.isEmpty());
    ASSERT_TRUE(scanned());
    EXPECT_EQ(order, (QStringList{single, other}));

    // An empty list is a caller's mistake, not a request to do nothing, and callers must check for
    // it themselves.
    EXPECT_THROW(m_window->AddFiles({}), std::logic_error);
}

// A folder or file that cannot be read is named with its reason in a message that does not hold
// the window; what can be read is added.
TEST_F(MainWindowTest, WhatCannotBeReadIsNamedNotDropped)
{
    // Has to stand before the first AddFiles, because it records the notices that are inspected
    // below.
    Velmora::Test::DialogAnswerer dialogs;
    QStringList added;
    QObject::connect(m_window.get(), &MainForm::AddItem,
                     [&](const ioPath& path) { added << path.ToQString(); });
    QObject::connect(m_window.get(), &MainForm::AddListItems,
                     [&](const PathList& paths, const QString&) { added << ToStrings(paths); });
    const QString good = Touch("mixed/a.mp4");
    const QString behindLock = Touch("mixed/locked/b.mp4");
    // The superuser reads every folder.
    const bool locksHold = ::geteuid() != 0;
    const QString locked = m_folder.filePath("mixed/locked");
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    // Restores access on each way out, including a failed ASSERT, so that the temporary folder can
    // be deleted together with what is in the locked one.
    const auto unlock = qScopeGuard([&] { ::chmod(QFile::encodeName(locked).constData(), 0700); });
    const QString missing = m_folder.filePath("missing.mp4");
    m_window->AddFiles({m_folder.filePath("mixed"), missing});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->IsAddingFiles(); }, Velmora::Test::kGenerousMs));
    // One file arrives through AddItem and two through AddListItems. Collecting from both signals
    // makes this line hold for either kind of user.
    EXPECT_EQ(added, locksHold ? QStringList{good} : (QStringList{good, behindLock}));

    // Told in a notice, which does not hold the window.
    const auto notices = [&] { return dialogs.Asked(Velmora::Util::DialogKind::Notice); };
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices().back().parent, m_window.get());
    EXPECT_EQ(notices().back().key, MainForm::kNotAddedBoxName);
    EXPECT_EQ(notices().back().title, "Add Files");
    const QString dash = QString::fromUtf8(" \u2014 ");
    const QString first = notices().back().informativeText;
    EXPECT_TRUE(first.contains(missing + dash + "cannot read: no such file or folder"))
        << first.toStdString();
    if (locksHold)
        EXPECT_TRUE(first.contains(locked + dash + "cannot read: permission denied")) << first.toStdString();

    // What comes while the message is open joins it; a long path is shortened in its middle.
    const QString gone = m_folder.filePath("gone.mkv");
    // A name of 3000 characters exceeds what common file systems allow, so this path cannot exist,
    // and it is long enough to swamp the message if printed whole.
    const QString deep = m_folder.filePath(QString(3000, 'd') + "/end.mkv");
    m_window->AddFiles({gone, deep});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->IsAddingFiles(); }, Velmora::Test::kGenerousMs));
    ASSERT_EQ(notices().size(), 2u);
    EXPECT_EQ(notices().back().text, "These were not added to the list:");
    const QString text = notices().back().informativeText;
    EXPECT_TRUE(text.contains(missing + dash));
    EXPECT_TRUE(text.contains(gone + dash)) << text.toStdString();
    EXPECT_FALSE(text.contains(deep));
    // The shortened form keeps 59 characters from each end around one ellipsis, 119 in all. With
    // three or so entries, the whole text stays below the 1000 checked next.
    EXPECT_TRUE(text.contains(deep.left(59) + QChar(0x2026) + deep.right(59) + dash)) << text.toStdString();
    EXPECT_LT(text.size(), 1000);

    // Once the user closed it, the next notice lists only what came since.
    dialogs.CloseNotices();
    // One entry since the closing, so the heading changes from "These were" to "This was" and the
    // earlier missing file is gone from the text.
    m_window->AddFiles({gone});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->IsAddingFiles(); }, Velmora::Test::kGenerousMs));
    ASSERT_EQ(notices().size(), 3u);
    EXPECT_EQ(notices().back().text, "This was not added to the list:");
    EXPECT_FALSE(notices().back().informativeText.contains(missing));
    EXPECT_TRUE(notices().back().informativeText.contains(gone + dash));
}

// Uses a folder that would produce both a list and a DVD if it were added, and sums three spies so
// that a leak through one of them is caught.
TEST_F(MainWindowTest, NothingIsAddedWhileConverting)
{
    QSignalSpy item(m_window.get(), &MainForm::AddItem);
    QSignalSpy list(m_window.get(), &MainForm::AddListItems);
    QSignalSpy dvd(m_window.get(), &MainForm::AddDVD);
    for (int i = 0; i < 3; ++i)
        Touch(QString("scan/sub%1/clip.mp4").arg(i));
    Touch("scan/VIDEO_TS/VTS_01_0.IFO");

    // A conversion that starts while the folder is scanned stops the adding.
    m_window->AddFiles({m_folder.filePath("scan")});
    // Conversion starts right after AddFiles returns and before the event loop runs again, so the
    // scan's result reaches a window that is already converting.
    m_model.SetTranscoding(true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->IsAddingFiles(); }, Velmora::Test::kGenerousMs));
    EXPECT_EQ(m_model.GetStatus() & 8, 8u);
    EXPECT_EQ(item.count() + list.count() + dvd.count(), 0);

    // Already converting: dialogs and drops add nothing either.
    m_window->AddFiles({m_folder.filePath("scan")});
    m_window->OnAddDVD(m_folder.filePath("scan/VIDEO_TS"));
    EXPECT_EQ(item.count() + list.count() + dvd.count(), 0);
    m_model.SetTranscoding(false, false);
}

// Files passed in from outside while a modal question is open have to wait, because the question
// may be about the list they would change.
TEST_F(MainWindowTest, FilesOfferedDuringAQuestionAreAddedOnceItIsAnswered)
{
    const QString a = Touch("offered/a.mp4");
    const QString b = Touch("offered/b.mp4");
    QSignalSpy item(m_window.get(), &MainForm::AddItem);
    QSignalSpy list(m_window.get(), &MainForm::AddListItems);
    QMessageBox question(QMessageBox::Question, QString(), "Remove all files?",
                         QMessageBox::Yes | QMessageBox::No);
    // Starts at -1 so that the 0 expected below also proves that the lambda ran.
    int addedWhileOpen = -1;
    // The timer fires inside the event loop of question.exec(), so the files are offered while the
    // box is open. processEvents gives a premature addition its chance to happen before the count
    // is taken.
    QTimer::singleShot(0, &question, [&] {
        m_window->OpenFromOutside(a);
        m_window->OpenFromOutside(b);
        QCoreApplication::processEvents();
        addedWhileOpen = item.count() + list.count();
        question.done(QMessageBox::No);
    });
    question.exec();
    EXPECT_EQ(addedWhileOpen, 0);
    // Two separate offers end as one AddListItems in the order offered, not as two AddItem
    // signals.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.count() == 1; }, Velmora::Test::kGenerousMs));
    EXPECT_EQ(item.count(), 0);
    EXPECT_EQ(ToStrings(list.at(0).at(0).value<PathList>()), (QStringList{a, b}));
}

// Fills the bottom row with texts too long for it and checks that the controls stay inside the
// window and clear of one another.
TEST_F(MainWindowTest, EverythingFitsA1024PixelWideWindow)
{
    m_window->SetMainFormGeometry({});
    EXPECT_LE(m_window->minimumWidth(), 1024);
    const QString longPath = "/home/someone/Videos/" + QString(60, 'x') + "/converted";
    Ui().destination->addItem(longPath);
    Ui().destination->setCurrentText(longPath);
    Ui().presetNameLabel->setText("MP4 H.264 - Same as source, with a name longer than any room");
    m_window->resize(1024, 700);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), Velmora::Test::kGenerousMs));
    QCoreApplication::processEvents();
    // Qt does not shrink a window below its layout's minimum, so a control demanding more room
    // would show up here as a greater width.
    ASSERT_EQ(m_window->width(), 1024);

    const std::vector<QWidget*> controls{
        Ui().presetNameLabel,   Ui().presetSettingsButton, Ui().destination, Ui().outputFolderButton,
        Ui().browseDestination, Ui().joinCheckBox,         Ui().start};
    std::vector<QRect> places;
    // The preset browser's search and its right scroll button too.
    for (const char* name : {"search", "scrollLeftButton", "scrollRightButton"}) {
        SCOPED_TRACE(name);
        auto* control = Ui().presetsPanel->findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(
            m_window->rect().contains(QRect(control->mapTo(m_window.get(), QPoint()), control->size())));
    }
    // Positions are mapped to window coordinates, since the controls may have different parents.
    // Each control is compared with those placed before it, which covers each pair once.
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        const QRect place(control->mapTo(m_window.get(), QPoint()), control->size());
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(m_window->rect().contains(place));
        for (const QRect& other : places)
            EXPECT_FALSE(place.intersects(other));
        places.push_back(place);
    }
    // What does not fit is shortened, the path in its middle.
    const QString shownPath = Ui().destination->ShownText();
    EXPECT_NE(shownPath, longPath);
    EXPECT_TRUE(shownPath.startsWith("/home/") && shownPath.endsWith("/converted"))
        << shownPath.toStdString();
    EXPECT_NE(Ui().presetNameLabel->ShownText(), Ui().presetNameLabel->text());
}

// A folder's files come by name as a person reads it (numbers by value, case aside), then its
// subfolders' in the same order, whatever order the file system keeps them in.
TEST_F(MainWindowTest, AFolderIsScannedInNaturalNameOrder)
{
    QSignalSpy list(m_window.get(), &MainForm::AddListItems);
    QStringList expected;
    // File 3 is spelt Clip_3. A plain character comparison would put it before the lower-case
    // names, and clip_10 before clip_2; the same goes for sub10 and sub9 below.
    for (int n = 1; n <= 12; ++n)
        expected << m_folder.filePath(QString(n == 3 ? "order/Clip_%1.mp4" : "order/clip_%1.mp4").arg(n));
    expected << m_folder.filePath("order/sub9/a.mp4") << m_folder.filePath("order/sub9/b.mp4")
             << m_folder.filePath("order/sub10/a.mp4");
    // The indexes 0 to 14 are shuffled, so the files are not created in the expected order. Touch
    // wants a relative path, so the temporary folder and the slash after it are cut off.
    for (int i : {14, 7, 11, 0, 9, 2, 13, 5, 10, 1, 12, 3, 8, 6, 4})
        Touch(expected[i].mid(m_folder.path().size() + 1));
    m_window->AddFiles({m_folder.filePath("order")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window->IsAddingFiles(); }, Velmora::Test::kGenerousMs));
    ASSERT_EQ(list.count(), 1);
    // Compared as one text with a name per line, which makes a wrong order easy to read in the
    // failure message.
    EXPECT_EQ(ToStrings(list.at(0).at(0).value<PathList>()).join('\n').toStdString(),
              expected.join('\n').toStdString());
}

// Checks where each dialog opens and what is stored afterwards. The answers are queued in the
// order in which the dialogs will ask for them, and an empty one means that the user cancelled.
TEST_F(MainWindowTest, DialogsRememberTheirFolders)
{
    const QString clip = Touch("picked/clip.mp4");
    Velmora::Test::DialogAnswerer dialogs;
    dialogs.OpenFiles({clip}).Folder(QString());
    QSignalSpy item(m_window.get(), &MainForm::AddItem);
    m_window->OnAddVideoClicked();
    EXPECT_EQ(item.count(), 1);
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].title, "Open File");
    const QString seenFilter = dialogs.Asked()[0].filter;
    // The folder of the chosen file is stored, not the file, while the cancelled folder dialog
    // below must leave its setting unwritten.
    EXPECT_EQ(m_settings->ReadQString(Settings::lastVideoDirectory, ""), m_folder.filePath("picked"));
    EXPECT_TRUE(seenFilter.startsWith("All Media Files (*.mp4;*.avi;*.mp3;...) (*."));
    EXPECT_TRUE(seenFilter.endsWith(";;All Files (*.*)"));
    EXPECT_FALSE(seenFilter.endsWith(";;;;"));
    m_window->OnAddFolderClicked(); // cancelled
    EXPECT_FALSE(m_settings->Contains(Settings::lastAddFolderDirectory));
    EXPECT_EQ(item.count(), 1);

    // The audio dialog starts where the video one was used last; a remembered folder that is
    // gone gives its nearest existing ancestor, never a name that the dialog would show as the
    // file name.
    dialogs.OpenFiles({}).OpenFiles({}).Folder(QString());
    m_window->OnAddAudioClicked();
    // Neither "gone" nor "deeper" exists, so the dialog must climb two levels to "picked". For
    // "missing" below, one level up is the temporary folder itself.
    m_settings->Write(Settings::lastImageDirectory, m_folder.filePath("picked/gone/deeper"));
    m_window->OnAddImageClicked();
    m_settings->Write(Settings::lastAddFolderDirectory, m_folder.filePath("missing"));
    m_window->OnAddFolderClicked();
    QStringList startedIn;
    // The first two entries belong to the video and folder dialogs above, so the comparison starts
    // at the third.
    for (size_t i = 2; i < dialogs.Asked().size(); ++i)
        startedIn << dialogs.Asked()[i].folder;
    EXPECT_EQ(startedIn,
              (QStringList{m_folder.filePath("picked"), m_folder.filePath("picked"), m_folder.path()}));
}

// Sends the drag events directly to the drop area, without the window system. The mime data is a
// local that outlives both events, which merely point to it.
TEST_F(MainWindowTest, FilesDroppedOnTheEmptyPageAreAddedTogether)
{
    m_window->show();
    QSignalSpy list(m_window.get(), &MainForm::AddListItems);
    QSignalSpy dvd(m_window.get(), &MainForm::AddDVD);
    const QString a = Touch("drop/a.mp4");
    const QString b = Touch("drop/b.wav");
    Touch("drop/dvd/VIDEO_TS/VTS_01_0.IFO");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b),
                  QUrl::fromLocalFile(m_folder.filePath("drop/dvd/VIDEO_TS"))});
    QWidget* area = Ui().dragFilesArea;
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &drop);
    // QSignalSpy::wait counts signals that come after it is called, so this relies on the files
    // being added after the drop handler has returned.
    ASSERT_TRUE(list.wait(Velmora::Test::kGenerousMs));
    EXPECT_EQ(ToStrings(list.at(0).at(0).value<PathList>()), (QStringList{a, b}));
    ASSERT_EQ(dvd.count(), 1) << "a dropped DVD folder becomes one item";
    EXPECT_EQ(dvd.at(0).at(0).value<ioPath>().ToQString(), m_folder.filePath("drop/dvd/VIDEO_TS"));
}

// The first argument of OnUpdateJoinState enables the check box; the hint also needs the second
// one to be true.
TEST_F(MainWindowTest, LosslessJoinHintShowsOnceAndNeverAfterOptOut)
{
    m_window->show();
    ToolTipWidget* hint = m_window->GetLosslessJoinTooltip();
    m_window->OnUpdateJoinState(true, false);
    EXPECT_TRUE(Ui().joinCheckBox->isEnabled());
    EXPECT_FALSE(hint->isVisible());
    m_window->OnUpdateJoinState(true, true);
    ASSERT_TRUE(hint->isVisible());
    // The top right pixel of the check box in screen coordinates; the last column is width - 1.
    // With a corner at (300, 500), the hint's right edge is at 284 and its bottom at 499, so it
    // sits above and to the left.
    const QPoint corner = Ui().joinCheckBox->mapToGlobal(QPoint(Ui().joinCheckBox->width() - 1, 0));
    EXPECT_EQ(hint->geometry().right(), corner.x() - 16);
    EXPECT_EQ(hint->geometry().bottom(), corner.y() - 1);
    hint->findChild<QCheckBox*>("dontShowTooltipCheckBox")->setChecked(true);
    hint->hide();
    EXPECT_TRUE(m_settings->ReadBool("dont_show_file_merge_tooltip", false));

    Ui().joinCheckBox->setChecked(true);
    // Losing the ability to join has to untick the box as well as disable it, or a join would stay
    // requested for a list that does not allow it.
    m_window->OnUpdateJoinState(false, false);
    EXPECT_FALSE(Ui().joinCheckBox->isChecked());
    EXPECT_FALSE(Ui().joinCheckBox->isEnabled());

    // A new run (new window, same settings) never shows it again.
    MainForm next(m_model);
    next.SetSettingsManager(m_settings);
    next.show();
    next.OnUpdateJoinState(true, true);
    EXPECT_FALSE(next.GetLosslessJoinTooltip()->isVisible());
}

// The hint is worth showing while enough time is left. An unknown time (-1), no estimate (0) and
// 19 seconds are too little, and 75 is enough.
TEST_F(MainWindowTest, BackgroundHintNeedsTwentySecondsRemaining)
{
    m_window->show();
    m_window->OnTranscoderModelStatusChanged(5);
    // The hint belongs to a conversion in progress, so the test goes through Start and the running
    // status before it reports a time.
    Ui().start->click();
    m_window->OnTranscoderModelStatusChanged(13);
    ToolTipWidget* hint = m_window->GetBackgroundModeTooltip();
    for (std::int64_t remaining : {-1, 0, 19}) {
        m_window->OnChangeTotalProgress(Progress(10, 0, remaining));
        QMetaObject::invokeMethod(m_window.get(), "AvailabilityBackgroundModeToolTipT");
        EXPECT_FALSE(hint->isVisible()) << remaining;
    }
    m_window->OnChangeTotalProgress(Progress(10, 0, 75));
    QMetaObject::invokeMethod(m_window.get(), "AvailabilityBackgroundModeToolTipT");
    EXPECT_TRUE(hint->isVisible());
    hint->findChild<QCheckBox*>("dontShowTooltipCheckBox")->setChecked(true);
    // Stored as soon as the box is ticked, while the hint is still open.
    EXPECT_TRUE(m_settings->ReadBool("dont_show_background_mode_tooltip", false));
}

TEST_F(MainWindowTest, HintsCloseOnceTheirMomentHasPassed)
{
    // With the confirmation off, the click on Stop below opens no question, which would otherwise
    // wait for an answer that this test does not supply.
    m_settings->Write(Settings::confirmTrancodingCancel, false);
    m_window->show();
    ToolTipWidget* background = m_window->GetBackgroundModeTooltip();
    ToolTipWidget* join = m_window->GetLosslessJoinTooltip();

    // The merge hint belongs to the time before converting, and to a list that can be merged.
    m_window->OnUpdateJoinState(true, true);
    ASSERT_TRUE(join->isVisible());
    m_window->OnTranscoderModelStatusChanged(13);
    EXPECT_FALSE(join->isVisible());
    m_window->OnTranscoderModelStatusChanged(5);
    // Shown by hand, since the test is about closing and should not depend on when the window
    // would offer the hint again. The background hint is reopened in the same way below.
    join->show();
    m_window->OnUpdateJoinState(false, false);
    EXPECT_FALSE(join->isVisible());

    // The background hint belongs to a running conversion: Pause, Stop and the end close it.
    Ui().start->click();
    m_window->OnTranscoderModelStatusChanged(13 | 16);
    // 45 seconds is above the threshold of twenty, so the check that follows opens the hint.
    m_window->OnChangeTotalProgress(Progress(10, 0, 45));
    QMetaObject::invokeMethod(m_window.get(), "AvailabilityBackgroundModeToolTipT");
    ASSERT_TRUE(background->isVisible());
    Ui().pause->click();
    EXPECT_FALSE(background->isVisible());
    Ui().resume->click();
    background->show();
    Ui().stop->click();
    EXPECT_FALSE(background->isVisible());
    background->show();
    m_window->OnTranscoderModelStatusChanged(5);
    EXPECT_FALSE(background->isVisible());
}

// Shutting down after the batch rules out uploading, so Start must ask first while an export is
// ticked. A refusal must not start the conversion.
TEST_F(MainWindowTest, ExportQuestionBeforeShutDownCanBeSilencedForGood)
{
    // An export module's widget is its check box, or holds one; the window owns them.
    auto* exportBox = new QCheckBox("Export");
    exportBox->setChecked(true);
    auto* otherExport = new QWidget;
    new QCheckBox("Other export", otherExport);
    // Covers both shapes of widget. Just the second one is ticked, and that is enough for the
    // question to appear.
    m_window->InstallExportWidgets({otherExport, exportBox});
    m_window->SetWhenCompleteMode(WhenCompleteShutDown);
    QSignalSpy started(m_window.get(), &MainForm::ConvertStartClicked);
    Velmora::Test::DialogAnswerer answer;
    answer.Button(QMessageBox::Cancel);

    m_window->OnTranscoderModelStatusChanged(5);
    Ui().start->click();
    ASSERT_EQ(answer.Messages().size(), 1u);
    EXPECT_TRUE(answer.Messages()[0].text.startsWith("The web uploading options will be disabled"));
    EXPECT_EQ(answer.Messages()[0].checkBoxText, "Don't show again");
    EXPECT_EQ(started.count(), 0);

    // Ticked but cancelled: asked again. Ticked and accepted: never again.
    answer.Button(QMessageBox::Cancel, true);
    Ui().start->click();
    EXPECT_EQ(started.count(), 0);
    EXPECT_FALSE(m_settings->ReadBool("dont_ask_for_inavailable_export", false));
    answer.Button(QMessageBox::Ok, true);
    Ui().start->click();
    EXPECT_EQ(started.count(), 1);
    EXPECT_TRUE(m_settings->ReadBool("dont_ask_for_inavailable_export", false));
    m_window->OnTranscoderModelStatusChanged(5);
    Ui().start->click();
    EXPECT_EQ(started.count(), 2);
    // Four clicks on Start, three questions: the last click went straight through.
    EXPECT_EQ(answer.Messages().size(), 3u);
}

// The window merely asks for the removal by a signal. The rows stay in the model, which is why row
// 1 can be selected again later in the test.
TEST_F(MainWindowTest, DeleteRemovesTheSelectedRowsExceptWhileConverting)
{
    QStandardItemModel rows;
    rows.appendRow(new QStandardItem("a.mp4"));
    rows.appendRow(new QStandardItem("b.mp4"));
    DragDropListView* list = Ui().files;
    list->setModel(&rows);
    QSignalSpy remove(m_window.get(), &MainForm::RemoveSelectedFilesClicked);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(remove.count(), 0) << "nothing selected";
    list->setCurrentIndex(rows.index(1, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(remove.count(), 1);

    m_window->OnTranscoderModelStatusChanged(13);
    // Selects the row again, so that a missing signal is due to the conversion and not to an empty
    // selection.
    list->setCurrentIndex(rows.index(1, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(remove.count(), 1);
    m_window->OnTranscoderModelStatusChanged(5);
    // The model is a local and the window outlives it, so the list is detached before the model is
    // destroyed.
    list->setModel(nullptr);
}

TEST_F(MainWindowTest, CtrlQQuits)
{
    m_window->show();
    // A window shortcut works just in the active window, so activation is requested and waited for
    // before the key is sent.
    QApplication::setActiveWindow(m_window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get(), Velmora::Test::kGenerousMs));
    QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier);
    // The close runs from the event loop, once however many ways the press reached the action.
    EXPECT_TRUE(Velmora::Test::WaitFor([&] { return !m_window->isVisible(); }));
    // The quit asked of the application is spent here, so later event loops of this process run.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

// Unlike the other two hints, this one needs no tick to stay away: being shown once is enough, in
// this window and in later ones with the same settings.
TEST_F(MainWindowTest, HelpHintAfterFirstAddAndNeverAgain)
{
    m_window->resize(1024, 768);
    m_window->show();
    auto* hint = m_window->GetHelpButtonTooltip();
    EXPECT_FALSE(hint->isVisible());
    // A single file needs no scan, so the hint can be checked straight after the call.
    m_window->AddFiles({Touch("h/clip.mp4")});
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(m_settings->ReadBool(SETTINGS_KEY_HELP_BUTTON_TOOLTIP_SHOWN, false));
    // In the top bar, left of the buttons there: clear of the list and its rows' controls.
    const QRect list(Ui().files->mapTo(m_window.get(), QPoint(0, 0)), Ui().files->size());
    EXPECT_FALSE(hint->geometry().intersects(list));
    EXPECT_LE(hint->geometry().right(), Ui().toolsButton->mapTo(m_window.get(), QPoint(0, 0)).x());
    EXPECT_GE(hint->x(),
              Ui().addMediaButton->mapTo(m_window.get(), QPoint(Ui().addMediaButton->width(), 0)).x());
    hint->hide();
    m_window->AddFiles({Touch("h/clip2.mp4")});
    EXPECT_FALSE(hint->isVisible());

    // A second window on the same model and settings stands for the next run of the program.
    MainForm next(m_model);
    next.SetSettingsManager(m_settings);
    next.show();
    next.AddFiles({Touch("h/clip3.mp4")});
    EXPECT_FALSE(next.GetHelpButtonTooltip()->isVisible());
}
