// The window as a user drives it: files added, Convert pressed, progress seen, Stop confirmed.
#include "Applications/Reelsmith/FileList/DataItemWidget.h"
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/MainWindow/OutputPathEditor.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Applications/Reelsmith/Widgets/StatusWidget.h"
#include "ConsumerFacade/MediaSourceInfo.h"
#include "LoomAvControls/FileInfoDialog.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/SettingsManager.h"
#include "Support/DialogAnswerer.h"
#include "Support/LogCapture.h"
#include "Support/ModelItems.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/TranscoderModel.h"
#include "TuningSets/Settings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>

using namespace Velmora;
using Test::WaitFor;

namespace {

// Hidden files are listed too, so that a temporary file with a leading dot is noticed. The sorting
// by name lets callers compare the result with a fixed list.
QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// While memory is short every copy of an effect's settings that holds a FailingCopy fails, as a
// copy fails when memory runs out, whichever thread makes it.
struct MemoryShortage
{
    // Atomic because the test switches it on the GUI thread while copies may be made on other
    // threads.
    std::atomic<bool> now{false};
    std::atomic<int> failedCopies{0};
};

// The settings share ownership of the shortage, so an item that still holds them can go on reading
// it after the test body has ended.
class FailingCopy : public Proc::SettingsOf<FailingCopy>
{
public:
    static const std::string CLASS_ID;
    explicit FailingCopy(std::shared_ptr<MemoryShortage> shortage)
        : m_shortage(std::move(shortage))
    {
    }
    std::unique_ptr<Proc::Settings> Clone() const override
    {
        // The failure is counted before the throw, so a test can tell that a copy really failed
        // even when the exception is caught far from here.
        if (m_shortage->now.load()) {
            ++m_shortage->failedCopies;
            throw std::bad_alloc();
        }
        return SettingsOf::Clone();
    }
    // Any two compare equal, since the class has no setting in which they could differ.
    bool operator==(const FailingCopy&) const { return true; }

private:
    std::shared_ptr<MemoryShortage> m_shortage;
};
const std::string FailingCopy::CLASS_ID = "test.failingCopy";

// Each test gets a real window, mediator and model, with its own settings and two temporary
// folders: one for the sources, one for the outputs. The tests act through the window and wait
// with WaitFor, which lets the work of the other threads show up in the window. They then compare
// what the list says with what is in the output folder.
class MainWindowConversionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sources.isValid());
        ASSERT_TRUE(m_outputs.isValid());
        // Set before the window is built, so that whatever it loads while it is constructed
        // already comes from the test's resources.
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath(QString()).toUtf8());
        static int run = 0;
        // The counter gives every test in the process settings under a name of its own,
        // MainWindowConversionTest1 for the first, so values stored by one test do not reach the
        // next.
        m_settings = std::make_shared<App::SettingsManager>(QString("MainWindowConversionTest%1").arg(++run),
                                                            "Velmora");
        Presets::SetSettingsOverride(m_settings);
        // Only the default preset is answered; any other key gets an empty string. The .mp4 names
        // the tests expect in the output folder follow from this preset.
        Presets::SetCustomizationOverride([](const std::string& key) {
            return key == "DEFAULT_PRESET_ID" ? std::string("mp4_h264_same") : std::string();
        });
        m_window = std::make_unique<MainForm>(m_model);
        m_window->SetSettingsManager(m_settings);
        m_mediator = std::make_unique<TranscoderMediator>(nullptr, *m_window, m_model);
        m_window->resize(1180, 720);
        m_window->show();
        // Every later look into m_outputs relies on this call, which points the window at the
        // temporary folder before any file is added.
        m_window->OnDestinationDirectoryChanged(m_outputs.path(), false);
    }

    void TearDown() override
    {
        // The mediator was built on the window, so it goes first. Some tests have already reset
        // one or both, and a second reset of an empty pointer does nothing. The overrides are
        // withdrawn last, when no window is left to ask for them.
        m_mediator.reset();
        m_window.reset();
        Presets::SetSettingsOverride(nullptr);
        Presets::SetCustomizationOverride({});
    }

    // Gives the test a private copy it may replace or rewrite without touching the fixture.
    // QFile::copy does not overwrite an existing file, so a name can serve once per test.
    QString Source(const QString& fixture, const QString& name)
    {
        const QString path = m_sources.filePath(name);
        QFile::copy(Velmora::Test::FixturePath(fixture), path);
        return path;
    }

    Ui_MainFormClass& Ui() { return m_window->GetUi(); }

    // What the rows in sight say of their items, and what the list tells of each row's status.
    QStringList RowTexts() const
    {
        // A row without a status widget is skipped, so the list can be shorter than the number of
        // items. That is why tests wait for its size as well as for the start button.
        QStringList texts;
        for (QWidget* row : m_window->GetListView()->GetRowWidgets())
            if (auto* status = row->findChild<Converter::StatusWidget*>("statusWidget"))
                texts << (status->GetMode() >= Converter::StatusWidget::Warning // said on a button
                              ? status->findChild<Converter::IconButton*>("statusButton")->getButtonText()
                              : status->findChild<QLabel*>("message")->text());
        return texts;
    }
    // Read from the list model and not from the widgets, so rows that are not drawn are included,
    // in list order.
    std::vector<DataItemStatus> RowStatuses() const
    {
        std::vector<DataItemStatus> statuses;
        const MediaFileListModel* list = m_mediator->GetListModel();
        for (int row = 0; row < list->rowCount(); ++row)
            statuses.push_back(list->data(list->index(row, 0), MFMR_STATUS).value<DataItemStatus>());
        return statuses;
    }

    // Revealing the outputs, sounds and the like are recorded, never done.
    Util::ScopedSystemActions m_systemActions;
    // Any unexpected message box is answered instead of blocking the run.
    Velmora::Test::DialogAnswerer m_alerts{QMessageBox::Ok};
    std::shared_ptr<App::SettingsManager> m_settings;
    QTemporaryDir m_sources;
    QTemporaryDir m_outputs;
    // Declared before the window and the mediator, which are built with it, so that it is
    // destroyed after them.
    TranscoderModel m_model;
    std::unique_ptr<MainForm> m_window;
    std::unique_ptr<TranscoderMediator> m_mediator;
};

} // namespace

TEST_F(MainWindowConversionTest, ConvertsAddedFilesIntoTheOutputFolder)
{
    const QString first = Source("video_2s.mp4", "first.mp4");
    const QString second = Source("video_tone.mp4", "second.mp4");
    // The bytes are taken before the conversion, to be compared with the same file at the end.
    const QByteArray before = [&] {
        QFile f(first);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    m_window->AddFiles({first, second});
    // AddFiles returns before the files are analysed; the enabled start button is the sign that
    // they can be converted.
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled(); })) << "the added files become ready";
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m_alerts.Messages().empty()) << m_alerts.Messages().front().text.toStdString();
    EXPECT_EQ(Ui().filePanel->currentWidget(), Ui().nonemptyPage);
    EXPECT_EQ(m_window->GetListView()->model()->rowCount(), 2);

    QDir().mkpath(Velmora::Test::ArtefactFolder());
    QFile style(Velmora::Test::ResourcePath("Styles/dark.qss"));
    // Without the style file the window keeps its default look; the test does not depend on it.
    if (style.open(QIODevice::ReadOnly))
        m_window->setStyleSheet(QString::fromUtf8(style.readAll()));
    // The new style and the layout it causes are applied through events, which have to run before
    // the picture is taken.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The platform's name is part of the file name, so runs on different Qt platforms do not
    // overwrite each other's pictures.
    EXPECT_TRUE(m_window->grab().save(Velmora::Test::ArtefactFolder() + "/mainwindow_rows_"
                                      + QGuiApplication::platformName() + ".png"));

    std::vector<int> progress;
    QObject::connect(Ui().progressBar, &QProgressBar::valueChanged, [&](int v) { progress.push_back(v); });
    // Pages are recorded as they change: two tiny files can be converted between two polls.
    QSignalSpy pages(Ui().bottomPanel, &QStackedWidget::currentChanged);
    // currentChanged reports an index and not a widget, so the page's index is looked up for the
    // comparison.
    const int stopIndex = Ui().bottomPanel->indexOf(Ui().stopPage);
    Ui().start->click();
    ASSERT_TRUE(WaitFor([&] {
        for (const QList<QVariant>& change : pages)
            if (change.at(0).toInt() == stopIndex)
                return true;
        return false;
    })) << "the stop page was shown";
    ASSERT_TRUE(WaitFor([&] { return !(m_model.GetStatus() & 8); }, Velmora::Test::kGenerousMs))
        << "the batch ends";
    // The model can be done before the window has handled the news, so the page is waited for on
    // its own.
    EXPECT_TRUE(WaitFor([&] { return Ui().bottomPanel->currentWidget() == Ui().startPage; }))
        << "the window returns to its start page";
    EXPECT_FALSE(progress.empty()) << "the progress bar moved";
    EXPECT_EQ(m_window->GetLastProgress().percentage, 100);

    const QStringList outputs = FilesIn(m_outputs.path());
    // An assertion, because the loop below would pass without checking anything if the folder were
    // empty.
    ASSERT_EQ(outputs.size(), 2) << outputs.join(", ").toStdString();
    for (const QString& name : outputs)
        EXPECT_GT(QFileInfo(m_outputs.filePath(name)).size(), 0) << name.toStdString();
    QFile f(first);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before) << "the source is untouched";
}

TEST_F(MainWindowConversionTest, ConvertAnswersAtOnceWhileTheModelIsBusyAndStartsOnceItIsFree)
{
    m_window->AddFiles({Source("video_2s.mp4", "first.mp4"), Source("video_tone.mp4", "second.mp4")});
    // The button can be enabled before both rows are drawn, and the row texts are compared below,
    // so both are waited for.
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled() && RowTexts().size() == 2; }));
    const std::vector<unsigned int> uids = m_model.GetItemUids();
    ASSERT_EQ(uids.size(), 2u);
    // Keeps the model's thread busy through the first item. The wait that follows matters: a press
    // made before the thread is really held would prove nothing.
    Velmora::Test::ModelThreadHolder holder(m_model, uids.front());
    ASSERT_TRUE(WaitFor([&] { return holder.Holding(); }));

    // Made before the press, because a spy records only what is emitted after it was created.
    QSignalSpy completed(m_window.get(), &MainForm::AllTranscodingCompleted);
    Ui().start->click();
    // The window turns to the batch, and its event loop keeps turning (timers fire, rows are
    // drawn) while the model's thread is still held.
    EXPECT_TRUE(holder.Holding()) << "the GUI thread waited for the model's thread";
    // Read straight after the press, with no wait between: the rows turn to waiting on the GUI
    // thread, without any help from the held thread.
    EXPECT_EQ(RowStatuses(), std::vector<DataItemStatus>(2, DIS_WAITING));
    bool turned = false;
    // A zero timer fires only when the event loop turns, so the flag shows that the GUI thread is
    // not blocked.
    QTimer::singleShot(0, m_window.get(), [&] { turned = true; });
    EXPECT_TRUE(WaitFor([&] {
        return turned && Ui().bottomPanel->currentWidget() == Ui().stopPage && !Ui().start->isEnabled()
            && RowTexts() == QStringList{"Waiting", "Waiting"};
    })) << RowTexts().join(", ").toStdString();
    // Checked again after the wait, to show that everything seen there happened while the thread
    // was still held.
    EXPECT_TRUE(holder.Holding()) << "the GUI thread waited for the model's thread";
    EXPECT_TRUE(completed.isEmpty());
    EXPECT_TRUE(FilesIn(m_outputs.path()).isEmpty());

    // Once the model's thread is free the batch really runs.
    holder.Release();
    // The count comes first because wait() returns true only for a further emission; a signal that
    // had already arrived would otherwise let it run into its time limit.
    ASSERT_TRUE(completed.count() > 0 || completed.wait(Velmora::Test::kGenerousMs));
    EXPECT_TRUE(completed.front().at(0).toBool());
    ASSERT_TRUE(WaitFor([&] { return Ui().bottomPanel->currentWidget() == Ui().startPage; }));
    EXPECT_EQ(RowStatuses(), std::vector<DataItemStatus>(2, DIS_FINISHED));
    // Each output takes its source's name, and the list is compared whole, so a stray or temporary
    // file would fail the test too.
    EXPECT_EQ(FilesIn(m_outputs.path()), (QStringList{"first.mp4", "second.mp4"}));
    EXPECT_TRUE(m_alerts.Messages().empty());
}

TEST_F(MainWindowConversionTest, ARowAskedToGoWhileTheBatchStartsIsConvertedOrNotWrittenAtAll)
{
    // Each way a row can be asked to go, between the press of Convert and the batch's start
    // (the model's thread busy, so the batch has not taken its items yet).
    MediaFileListModel* list = m_mediator->GetListModel();
    DragDropListView* view = m_window->GetListView();
    struct Case
    {
        const char* way;
        // Gets the index of the second row. The ways that act on the selection ignore it and rely
        // on that row having been selected beforehand.
        std::function<void(const QModelIndex& row)> remove;
    };
    const Case cases[] = {
        {"the row's remove button",
         [&](const QModelIndex& row) {
             auto* button = view->RowWidget(row)->findChild<QPushButton*>("deleteItemButton");
             // An assertion inside a lambda leaves only the lambda. The failure is recorded, but
             // the case goes on to its later steps.
             ASSERT_NE(button, nullptr);
             QTest::mouseClick(button, Qt::LeftButton);
         }},
        {"the Delete key", [&](const QModelIndex&) { QTest::keyClick(view, Qt::Key_Delete); }},
        {"the Remove command", [&](const QModelIndex&) { emit m_window->RemoveSelectedFilesClicked(); }},
        {"Remove All, agreed", [&](const QModelIndex&) { emit m_window->RemoveAllFilesClicked(false); }},
        {"a removal already on its way to the list",
         [&](const QModelIndex& row) { list->RemoveItem(QPersistentModelIndex(row)); }},
    };
    const QStringList sources{Source("video_2s.mp4", "first.mp4"), Source("video_tone.mp4", "second.mp4")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        m_window->AddFiles(sources);
        ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled() && RowTexts().size() == 2; }));
        const QModelIndex second = list->index(1, 0);
        // The row's widget may not exist yet, hence the null check. A simulated click reaches the
        // button only once it is visible and enabled.
        ASSERT_TRUE(WaitFor([&] {
            QWidget* row = view->RowWidget(second);
            auto* button = row ? row->findChild<QPushButton*>("deleteItemButton") : nullptr;
            return button && button->isVisible() && button->isEnabled();
        }));
        // The second row alone is selected and the view has the focus, which the Delete key and
        // the Remove command depend on.
        view->selectionModel()->select(second, QItemSelectionModel::ClearAndSelect);
        view->setFocus();
        const std::vector<unsigned int> uids = m_model.GetItemUids();
        ASSERT_EQ(uids.size(), 2u);
        // The thread is held through the first item, which stays in the list in the cases that
        // remove a single row.
        Velmora::Test::ModelThreadHolder holder(m_model, uids.front());
        ASSERT_TRUE(WaitFor([&] { return holder.Holding(); }));

        QSignalSpy completed(m_window.get(), &MainForm::AllTranscodingCompleted);
        Ui().start->click();
        c.remove(second);
        // Released only after the removal was asked for. The other way round the batch could take
        // its items first, and the moment under test would be missed.
        holder.Release();
        ASSERT_TRUE(completed.count() > 0 || completed.wait(Velmora::Test::kGenerousMs));
        ASSERT_TRUE(WaitFor([&] { return Ui().bottomPanel->currentWidget() == Ui().startPage; }));

        // What the list shows is what was converted: the row stayed and its output was written,
        // or it went and nothing of it was.
        const QStringList outputs = FilesIn(m_outputs.path());
        // Either outcome is accepted, as long as list and folder agree. With two rows left both
        // outputs must exist and both rows be finished; otherwise first.mp4 must be the only
        // output.
        if (list->GetItemCount() == 2) {
            EXPECT_EQ(outputs.join(", ").toStdString(), "first.mp4, second.mp4");
            EXPECT_EQ(RowStatuses(), std::vector<DataItemStatus>(2, DIS_FINISHED));
        } else {
            EXPECT_EQ(outputs.join(", ").toStdString(), "first.mp4")
                << list->GetItemCount() << " row(s) left";
        }

        // Every case counts rows and files exactly, so it has to start from an empty list and an
        // empty output folder. Both counts are waited for because the model and the list do not
        // become empty at the same moment.
        list->RemoveAllFiles();
        ASSERT_TRUE(WaitFor([&] { return m_model.GetItemCount() == 0 && list->GetItemCount() == 0; }));
        for (const QString& name : outputs)
            QFile::remove(m_outputs.filePath(name));
    }
    EXPECT_TRUE(m_alerts.Messages().empty());
}

namespace {

// Whether the model's event thread still has the row of the changed item to publish (reading its
// values copies the item) once memory runs short, as a loaded machine may leave it.
struct CopyFailureCase
{
    const char* name;
    bool rowPublishedLate;
};
// GoogleTest finds this function by argument lookup and uses it to print the parameter; without it
// a failure would show the raw bytes of the struct.
void PrintTo(const CopyFailureCase& c, std::ostream* os)
{
    *os << c.name;
}
const CopyFailureCase kCopyFailureCases[] = {
    {"RowPublishedFirst", false},
    {"RowPublishedLate", true},
};

// Inherits the whole window set-up and adds the parameter, so both cases run against a fresh
// window.
class MainWindowCopyFailureTest : public MainWindowConversionTest,
                                  public ::testing::WithParamInterface<CopyFailureCase>
{};

} // namespace

TEST_P(MainWindowCopyFailureTest, AStartWhoseItemsCannotBeCopiedEndsWithAMessage)
{
    m_window->AddFiles({Source("video_2s.mp4", "first.mp4"), Source("video_tone.mp4", "second.mp4")});
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled() && RowTexts().size() == 2; }));
    const std::vector<unsigned int> uids = m_model.GetItemUids();
    ASSERT_EQ(uids.size(), 2u);
    const auto shortage = std::make_shared<MemoryShortage>();
    // The shortage is captured by value, so the function keeps it alive wherever and whenever the
    // model runs the edit.
    const auto addFailingCopy = [shortage](DataItem& item) {
        item.EditVideoSettings(
            [&](Proc::EffectSettingsChain& chain) { chain.Set(std::make_shared<FailingCopy>(shortage)); });
    };
    if (!GetParam().rowPublishedLate) {
        // Here the change is complete before memory runs short, so the failing copies come from
        // what happens after this point.
        ASSERT_TRUE(Velmora::Test::ChangeItem(m_model, uids.back(), addFailingCopy));
        shortage->now = true;
    } else {
        // The model's event thread is held while the item changes and memory runs short: it
        // reads the changed row after that, before the start.
        Velmora::Test::EventThreadHolder holder(m_model);
        // The thread must really be held before the edit, or it could read the changed row while
        // copies still succeed.
        ASSERT_TRUE(holder.WaitUntilHolding());
        Velmora::Test::Edit(m_model, uids.back(), addFailingCopy);
        shortage->now = true;
        holder.Release();
        // Waits until the event thread has got past the changed row, so that its failed copy is
        // over before the start is pressed.
        ASSERT_TRUE(Velmora::Test::EventThreadPassed(m_model));
    }

    // Memory stays short until the start has ended: the copy of the second item made for it on
    // the model's thread fails, whatever other copies failed before. The start ends, a message
    // says so, and the window and its rows are as before.
    Ui().start->click();
    // The result is kept and not asserted at once: an assertion here would leave the test with
    // memory still short, and the teardown would run under failing copies.
    const bool ended = WaitFor([&] { return !m_alerts.Messages().empty(); }, Velmora::Test::kGenerousMs);
    shortage->now = false;
    ASSERT_TRUE(ended) << "the start never ended";
    // Only the start of the text is compared; what follows "Contact" is left open.
    EXPECT_TRUE(m_alerts.Messages().front().text.startsWith(
        "Could not start conversion: unknown error occured. Contact "))
        << m_alerts.Messages().front().text.toStdString();
    // Shows that the message came with a copy that really failed. The exact number is not fixed,
    // because the late row adds failures of its own.
    EXPECT_GT(shortage->failedCopies.load(), 0);
    EXPECT_FALSE(m_model.IsTranscoding());
    EXPECT_EQ(Ui().bottomPanel->currentWidget(), Ui().startPage);
    EXPECT_TRUE(Ui().start->isEnabled());
    // Both rows are ready again, the second one too, although it is the one whose copy failed.
    EXPECT_EQ(RowStatuses(), std::vector<DataItemStatus>(2, DIS_READY));
    EXPECT_TRUE(WaitFor([&] {
        // A ready row has no status text, so two empty strings mean that "Waiting" is gone from
        // both.
        return RowTexts() == QStringList{"", ""};
    })) << RowTexts().join(", ").toStdString();
    EXPECT_TRUE(FilesIn(m_outputs.path()).isEmpty());

    // The next press starts the batch.
    QSignalSpy completed(m_window.get(), &MainForm::AllTranscodingCompleted);
    // The second item still holds the failing settings, but they can be copied now that the
    // shortage is over. The message count checked at the end stays at one, so this start brings no
    // further box.
    Ui().start->click();
    ASSERT_TRUE(completed.count() > 0 || completed.wait(Velmora::Test::kGenerousMs));
    EXPECT_EQ(FilesIn(m_outputs.path()).size(), 2);
    EXPECT_EQ(m_alerts.Messages().size(), 1u);
}

// The function turns the case's name into the end of the test's name, for example
// RowPublishedLate. GoogleTest demands unique names made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Copies, MainWindowCopyFailureTest, ::testing::ValuesIn(kCopyFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowConversionTest, StopAsksAndLeavesNoPartialFile)
{
    QStringList sources;
    // Enough clips to make it likely that the batch still runs when Stop is pressed; the steps
    // below also allow for one that has already ended.
    constexpr int count = 30;
    for (int i = 0; i < count; ++i)
        sources << Source("video_2s.mp4", QString("clip%1.mp4").arg(i));
    m_window->AddFiles(sources);
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled(); }));

    Velmora::Test::DialogAnswerer& answer = m_alerts;
    // The box opens and is answered while click() runs, so the answer has to be chosen before the
    // button is pressed.
    answer.AnswerEveryMessage(QMessageBox::No);
    QSignalSpy stopped(m_window.get(), &MainForm::ConvertStopClicked);
    QSignalSpy aborted(m_window.get(), &MainForm::AllTranscodingAborted);
    Ui().start->click();
    // The button is waited for because the window turns to its stop page only some time after the
    // press.
    ASSERT_TRUE(WaitFor([&] { return Ui().stop->isEnabled() && Ui().stop->isVisible(); }));
    QDir().mkpath(Velmora::Test::ArtefactFolder());
    m_window->grab().save(Velmora::Test::ArtefactFolder() + "/mainwindow_converting_"
                          + QGuiApplication::platformName() + ".png");
    Ui().stop->click();
    EXPECT_EQ(stopped.count(), 0) << "No keeps converting";
    // An assertion, since back() on the next line needs at least one message.
    ASSERT_FALSE(answer.Messages().empty());
    EXPECT_EQ(answer.Messages().back().text, "Are you sure you want to cancel conversion?");
    // The batch may have ended by itself while the first question was open. There is then nothing
    // left to stop, and the second press is skipped.
    if (m_model.GetStatus() & 8) {
        answer.AnswerEveryMessage(QMessageBox::Yes);
        Ui().stop->click();
        EXPECT_EQ(stopped.count(), 1);
        // The button is disabled as soon as the stop is confirmed, before the batch has ended, so
        // it cannot be pressed twice.
        EXPECT_FALSE(Ui().stop->isEnabled());
    }
    ASSERT_TRUE(WaitFor([&] { return !(m_model.GetStatus() & 8); }, Velmora::Test::kGenerousMs));
    EXPECT_TRUE(WaitFor([&] { return Ui().bottomPanel->currentWidget() == Ui().startPage; }))
        << "the window returns to its start page";
    const QStringList outputs = FilesIn(m_outputs.path());
    // Fewer outputs than sources are expected only if the batch reported an abort; one that
    // finished in time may have written all 30.
    if (aborted.count() == 1) {
        EXPECT_LT(outputs.size(), count) << "the batch stopped early";
    }
    for (const QString& name : outputs) {
        EXPECT_FALSE(name.startsWith('.')) << "temporary file left: " << name.toStdString();
        // A finished clip3.mp4 passes by its ending, while a leftover clip3.mp4.tmp fails both
        // halves of the condition.
        EXPECT_TRUE(name.endsWith(".mp4") || !name.contains(".tmp")) << name.toStdString();
    }
    // The source folder holds exactly the copies made above: none was removed and nothing was left
    // beside them.
    EXPECT_EQ(FilesIn(m_sources.path()).size(), count);
}

TEST_F(MainWindowConversionTest, FileInfoShowsTheStreamsOfAReadyItemWithoutBlocking)
{
    // The name contains markup characters on purpose. Put into the dialog as HTML, the tag would
    // vanish from the plain text compared below; it has to appear as typed.
    m_window->AddFiles({Source("two_audio_subs.mkv", "<i>two & more.mkv")});
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled(); }));
    const std::vector<unsigned int> uids = m_model.GetItemUids();
    ASSERT_EQ(uids.size(), 1u);

    m_mediator->ShowFileInfo(uids[0] + 1000); // not in the list: nothing
    EXPECT_TRUE(m_window->findChildren<Gui::FileInfoDialog*>().isEmpty());

    // The dialog is looked for right after the call, with no wait and nothing to close it, so the
    // call must return while the dialog stays open.
    m_mediator->ShowFileInfo(uids[0]);
    const auto dialogs = m_window->findChildren<Gui::FileInfoDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    Gui::FileInfoDialog* dialog = dialogs.front();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(m_alerts.Messages().empty());
    const QString text = dialog->findChild<QTextBrowser*>("FileInfoView")->toPlainText();
    // The streams are named by their index in the file, and the file name has to appear literally,
    // with its angle brackets and ampersand.
    for (const char* expected :
         {"Stream 0: Video", "Stream 2: Audio", "Stream 3: Subtitles", "<i>two & more.mkv"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    dialog->close();
}

TEST_F(MainWindowConversionTest, RenamedRowGivesTheOutputItsName)
{
    m_window->AddFiles({Source("video_tone.mp4", "first.mp4"), Source("video_2s.mp4", "second.mp4")});
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled() && m_model.GetItemCount() == 2; }));
    QAbstractItemView* list = m_window->GetListView();
    // The first row is selected while the menu is opened on the second. A rename that followed the
    // selection would give the name to the wrong clip, which the duration at the end reveals.
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);

    // Right click on the second row, "Rename", a new name, OK.
    QTimer::singleShot(0, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) {
                if (action->objectName() == "addRenameContext")
                    action->trigger();
            }
            // Triggering an action from code does not close its menu, so it is closed here and the
            // event handler that opened it can return.
            menu->close();
        }
    });
    const QPoint row = list->visualRect(list->model()->index(1, 0)).center();
    // The event carries the position twice: within the viewport, where the row is found, and on
    // the screen, where a menu is placed.
    QContextMenuEvent click(QContextMenuEvent::Mouse, row, list->viewport()->mapToGlobal(row));
    QApplication::sendEvent(list->viewport(), &click);
    OutputPathEditor* editor = m_window->GetOutputPathEditor();
    ASSERT_TRUE(WaitFor([&] { return editor->isVisible(); }));
    // The name is typed without an extension, yet the file expected below is holiday.mp4.
    editor->GetUi().outputFilename->setText("holiday");
    editor->Accept();
    EXPECT_FALSE(editor->isVisible());

    Ui().start->click();
    // The start is waited for first. Straight after the press the end condition could already
    // hold, simply because the batch had not begun.
    ASSERT_TRUE(WaitFor([&] { return m_model.GetStatus() & 8; }));
    ASSERT_TRUE(WaitFor([&] { return !(m_model.GetStatus() & 8); }, Velmora::Test::kGenerousMs));
    const QStringList outputs = FilesIn(m_outputs.path());
    ASSERT_TRUE(outputs.contains("holiday.mp4")) << outputs.join(", ").toStdString();
    const auto probed = ClientAPI::MediaSourceInfo::Create(
        ioPath::FromQString(m_outputs.filePath("holiday.mp4")), Media::ExpectedInput::Unchecked());
    ASSERT_TRUE(probed->IsValid()) << probed->GetError();
    EXPECT_EQ(probed->GetStreams(ClientAPI::MediaSourceInfo::StreamType::Video).size(), 1u);
    // Accepts 1.7 to 2.3 seconds. The first row's clip lasts about one second, so a name given to
    // the wrong row fails here.
    EXPECT_NEAR(double(probed->GetDurationUs()), 2e6, 0.3e6) << "the second row's clip, two seconds long";
}

TEST_F(MainWindowConversionTest, QuitWhileConvertingStopsTheBatchBeforeTheEnd)
{
    // Short clips that are copied in milliseconds, and a long one that must be encoded: quitting
    // once the first output is seen stops the batch while the long one still runs, however the
    // threads are scheduled (a batch of only short clips was once all done before the window
    // saw its first output).
    const QString longClip = m_sources.filePath("long.avi");
    QProcess ffmpeg;
    // Forty seconds at 25 frames a second make 1000 frames to encode, against two-second clips
    // that are merely copied. The test needs an ffmpeg that can be found on the search path.
    ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=640x360:rate=25:duration=40", "-c:v", "mpeg4", "-q:v", "8", longClip});
    // waitForFinished also returns false when ffmpeg could not be started, and the exit code is
    // read only after it has succeeded.
    ASSERT_TRUE(ffmpeg.waitForFinished(Velmora::Test::kGenerousMs) && ffmpeg.exitCode() == 0)
        << "ffmpeg made the long clip";
    constexpr int kShort = 6;
    QStringList sources;
    for (int i = 0; i < kShort; ++i)
        sources << Source("video_2s.mp4", QString("clip%1.mp4").arg(i));
    sources << longClip;
    m_window->AddFiles(sources);
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled() && m_model.GetItemCount() == kShort + 1; },
                        Velmora::Test::kGenerousMs));
    Ui().start->click();
    // Both halves count: an output shows that the batch has got somewhere, and the status bit that
    // it still runs, so closing really meets a running conversion.
    ASSERT_TRUE(
        WaitFor([&] { return (m_model.GetStatus() & 8) && !FilesIn(m_outputs.path()).isEmpty(); }, 300000));
    // The question comes up inside close(), so the answer is set first. close() returns true only
    // if the window accepted being closed.
    m_alerts.AnswerEveryMessage(QMessageBox::Yes);
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(m_alerts.Messages().back().text,
              "Conversion has not been completed. Are you sure you want to close the program?");
    // The program tears down as it would after its event loop.
    m_mediator.reset();
    // The folder is read only after the mediator is gone, so anything its teardown left behind is
    // seen.
    const QStringList outputs = FilesIn(m_outputs.path());
    EXPECT_FALSE(outputs.contains("long.mp4")) << "the batch was stopped";
    // Seven files were added, so at most six outputs may exist.
    EXPECT_LT(outputs.size(), kShort + 1);
    for (const QString& name : outputs) {
        EXPECT_FALSE(name.startsWith('.')) << "partial file left: " << name.toStdString();
        // Each output that was kept is opened, because a file cut off halfway could carry a
        // perfectly ordinary name.
        const auto probed = ClientAPI::MediaSourceInfo::Create(ioPath::FromQString(m_outputs.filePath(name)),
                                                               Media::ExpectedInput::Unchecked());
        EXPECT_TRUE(probed->IsValid()) << name.toStdString() << ": " << probed->GetError();
    }
    EXPECT_EQ(FilesIn(m_sources.path()).size(), kShort + 1);
}

namespace {

// How a file added to the list is replaced after it was analysed.
enum class Replacement {
    LinkToAPrivateFile, // a link to a file of the user's that the one replacing it may not read
    AnotherFileOverIt,  // another file renamed over it
    ItsLinkRepointed,   // it is a link the user added, and it leads elsewhere now
};

// What the user asks of the file.
enum class Action {
    Convert,
    SaveSubtitles, // its subtitle stream saved as a file
};

struct ReplacementCase
{
    const char* name;
    Replacement replacement;
    // Has a default, so a case that converts can leave it out and only the subtitle case names its
    // action.
    Action action = Action::Convert;
};

class ReplacedInputTest : public MainWindowConversionTest,
                          public ::testing::WithParamInterface<ReplacementCase>
{
protected:
    // Reads one role of a row from the list model, which gives the full values behind what the
    // row's widget shows.
    QVariant RowRole(int row, int role) const
    {
        const MediaFileListModel* list = m_mediator->GetListModel();
        return list->data(list->index(row, 0), role);
    }

    // Keeps the targets of the links apart from the sources, so comparing the source folder before
    // and after the batch is not disturbed by them.
    QTemporaryDir m_private;
};

} // namespace

// A file replaced after the list analysed it is not read: nothing is written for it, its row (or
// the box of a subtitle save) says why, and the rest of the batch is converted, a link the user
// added among it.
TEST_P(ReplacedInputTest, AFileReplacedSinceItWasAddedIsNotRead)
{
    const ReplacementCase& c = GetParam();
    const bool subtitles = c.action == Action::SaveSubtitles;
    // The private file is made from the same fixture as the clip when subtitles are saved. It
    // therefore has a stream 3 as well, and a refusal cannot be put down to a missing stream.
    const char* fixture = subtitles ? "two_audio_subs.mkv" : "video_tone.mp4";
    ASSERT_TRUE(m_private.isValid());
    const QString secret = m_private.filePath(subtitles ? "secret.mkv" : "secret.mp4");
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath(fixture), secret));
    ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
    const QString own = m_private.filePath("own.mp4");
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_2s.mp4"), own));
    const QString mine = m_sources.filePath("mine.mp4");
    // A link that is left alone. It has to be converted, which shows that the refusal concerns
    // replaced files and not links as such.
    ASSERT_TRUE(QFile::link(own, mine));
    QString clip = subtitles ? Source("two_audio_subs.mkv", "clip.mkv") : Source("video_2s.mp4", "clip.mp4");
    // Here the added file is itself a link to the copy made above. Replacing it later changes
    // where the path leads, while the old target stays untouched.
    if (c.replacement == Replacement::ItsLinkRepointed) {
        const QString target = clip;
        clip = m_sources.filePath("clip link.mp4");
        ASSERT_TRUE(QFile::link(target, clip));
    }
    m_window->AddFiles({clip, mine});
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled() && RowTexts().size() == 2; }));
    ASSERT_EQ(RowStatuses(), std::vector<DataItemStatus>(2, DIS_READY));
    // Taken after every source is in place and before the swap. The swap file is renamed over the
    // clip, so the same names are expected at the end.
    const QStringList sourcesBefore = FilesIn(m_sources.path());
    const std::vector<unsigned int> uids = m_model.GetItemUids();
    ASSERT_EQ(uids.size(), 2u);

    // Replaced while the model's thread is busy, as it may be when Convert is pressed.
    Velmora::Test::ModelThreadHolder holder(m_model, uids.front());
    // The files are analysed and ready by now; holding the thread makes sure the swap below is
    // done before the model can act on the start.
    ASSERT_TRUE(WaitFor([&] { return holder.Holding(); }));
    const QString swap = m_sources.filePath("swap.tmp");
    // The two link cases do the same here. They differ in what the clip was when it was added: a
    // plain file in one, a link in the other.
    switch (c.replacement) {
    case Replacement::LinkToAPrivateFile:
    case Replacement::ItsLinkRepointed:
        ASSERT_TRUE(QFile::link(secret, swap));
        break;
    case Replacement::AnotherFileOverIt:
        ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_tone.mp4"), swap));
        break;
    }
    // rename() replaces the path in one step, and a link standing there is itself replaced, not
    // its target. QFile::rename would refuse because the name is already taken.
    ASSERT_EQ(::rename(QFile::encodeName(swap).constData(), QFile::encodeName(clip).constData()), 0);
    if (subtitles) {
        // Boxes are counted from here, so that an earlier one cannot be taken for the answer to
        // this save.
        const size_t boxes = m_alerts.Messages().size();
        QSignalSpy started(m_mediator.get(), &TranscoderMediator::StartExtractSubtitles);
        m_mediator->ExtractSubtitles(uids.front(), 3); // the file's subtitle stream
        holder.Release();
        // Shows that the save really began, so an empty output folder below does not merely mean
        // that nothing was tried.
        ASSERT_TRUE(started.count() > 0 || started.wait(Velmora::Test::kGenerousMs));
        // Its end: a file saved, or the box that says why not.
        ASSERT_TRUE(WaitFor(
            [&] { return m_alerts.Messages().size() > boxes || !FilesIn(m_outputs.path()).isEmpty(); }));
        ASSERT_TRUE(WaitFor([&] { return !(m_model.GetStatus() & 8); }));
        EXPECT_EQ(FilesIn(m_outputs.path()), QStringList()) << "nothing of the other file is saved";
        EXPECT_EQ(FilesIn(m_sources.path()), sourcesBefore) << "nothing is written beside the sources";
        // Asserted before back() is read, so the text examined belongs to a new box.
        ASSERT_GT(m_alerts.Messages().size(), boxes);
        const QString why = m_alerts.Messages().back().text;
        EXPECT_TRUE(why.contains("The file was replaced since it was added: add it again"))
            << why.toStdString();
        return;
    }
    QSignalSpy completed(m_window.get(), &MainForm::AllTranscodingCompleted);
    Ui().start->click();
    holder.Release();
    ASSERT_TRUE(completed.count() > 0 || completed.wait(Velmora::Test::kGenerousMs));
    ASSERT_TRUE(WaitFor([&] { return Ui().bottomPanel->currentWidget() == Ui().startPage; }));

    // In list order: the replaced clip fails, and the untouched link after it still finishes.
    EXPECT_EQ(RowStatuses(), (std::vector<DataItemStatus>{DIS_CONVERSION_ERROR, DIS_FINISHED}));
    EXPECT_TRUE(WaitFor([&] {
        return RowTexts() == QStringList{"File replaced", "Finished"};
    })) << RowTexts().join(", ").toStdString();
    // The row itself has room for "File replaced" only; the full reason is kept under this role
    // and has to match the tooltip checked below.
    const QString why = RowRole(0, MFMR_ERROR_MESSAGE).toString();
    EXPECT_TRUE(why.contains("The file was replaced since it was added: add it again")) << why.toStdString();
    // value(0) gives a null pointer when there are no row widgets, where indexing would be out of
    // range.
    const QWidget* row = m_window->GetListView()->GetRowWidgets().value(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChild<Converter::StatusWidget*>("statusWidget")->toolTip(), why)
        << "said where the pointer rests";
    const QStringList outputs = FilesIn(m_outputs.path());
    // The output is named after the link, mine.mp4, and not after its target own.mp4. The
    // assertion also makes outputs[0] below valid.
    ASSERT_EQ(outputs, QStringList{"mine.mp4"}) << "only the file still added is converted";
    const auto probed = ClientAPI::MediaSourceInfo::Create(
        ioPath::FromQString(m_outputs.filePath(outputs[0])), Media::ExpectedInput::Unchecked());
    ASSERT_TRUE(probed->IsValid()) << probed->GetError();
    EXPECT_NEAR(double(probed->GetDurationUs()), 2e6, 0.3e6) << "the linked file, two seconds long";
    EXPECT_EQ(FilesIn(m_sources.path()), sourcesBefore) << "nothing is written beside the sources";
}

// The first three cases leave the action out and so convert; the last tries the private link again
// through a subtitle save.
INSTANTIATE_TEST_SUITE_P(
    Replacements, ReplacedInputTest,
    ::testing::Values(ReplacementCase{"LinkToAPrivateFile", Replacement::LinkToAPrivateFile},
                      ReplacementCase{"AnotherFileOverIt", Replacement::AnotherFileOverIt},
                      ReplacementCase{"ItsLinkRepointed", Replacement::ItsLinkRepointed},
                      ReplacementCase{"SubtitlesOfALinkToAPrivateFile", Replacement::LinkToAPrivateFile,
                                      Action::SaveSubtitles}),
    [](const auto& info) { return std::string(info.param.name); });

// A file rewritten in place after the list analysed it (the same file, other content) is analysed
// again before it is converted: its row shows what is converted.
TEST_F(MainWindowConversionTest, AFileRewrittenSinceItWasAddedIsAnalysedAgainAndConverted)
{
    const QString clip = Source("video_tone.mp4", "clip.mp4");
    m_window->AddFiles({clip});
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled() && RowTexts().size() == 1; }));
    const MediaFileListModel* list = m_mediator->GetListModel();
    // Reads the row afresh on every call, so it can be used inside a wait while the value changes.
    auto role = [&](int r) { return list->data(list->index(0, 0), r).toLongLong(); };
    // The clip starts out at about one second. Without this check the two seconds expected later
    // would not prove a new analysis.
    ASSERT_NEAR(double(role(MFMR_DURATION)), 1e6, 0.2e6);

    // Written through the existing file and not renamed over it. That is the difference from the
    // replaced files above, which are refused.
    QFile rewritten(clip);
    QFile longer(Velmora::Test::FixturePath("video_2s.mp4"));
    ASSERT_TRUE(longer.open(QIODevice::ReadOnly));
    const QByteArray bytes = longer.readAll();
    ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate)); // the same inode
    ASSERT_EQ(rewritten.write(bytes), bytes.size());
    // QFile buffers what is written, so the file is closed to have all its bytes on disk before
    // the start.
    rewritten.close();

    QSignalSpy completed(m_window.get(), &MainForm::AllTranscodingCompleted);
    Ui().start->click();
    ASSERT_TRUE(completed.count() > 0 || completed.wait(Velmora::Test::kGenerousMs));
    EXPECT_TRUE(completed.front().at(0).toBool());
    EXPECT_EQ(RowStatuses(), std::vector<DataItemStatus>{DIS_FINISHED});
    // Only values between 1.8 and 2.2 seconds pass, so the old length of about one second does
    // not. The value is waited for because the row may be updated after the batch reports its end.
    EXPECT_TRUE(WaitFor([&] { return std::abs(role(MFMR_DURATION) - 2000000) < 200000; }))
        << "the row shows " << role(MFMR_DURATION) << " us";
    // The size comes from the new content too, so the row does not mix old and new values.
    EXPECT_EQ(role(MFMR_INPUT_SIZE), bytes.size());
    const QStringList outputs = FilesIn(m_outputs.path());
    ASSERT_EQ(outputs, QStringList{"clip.mp4"});
    const auto probed = ClientAPI::MediaSourceInfo::Create(
        ioPath::FromQString(m_outputs.filePath(outputs[0])), Media::ExpectedInput::Unchecked());
    ASSERT_TRUE(probed->IsValid()) << probed->GetError();
    EXPECT_NEAR(double(probed->GetDurationUs()), 2e6, 0.3e6);
}

// A FIFO put in a file's place after it was added and before it is analysed holds nothing: its
// row says it cannot be opened, the list is ready, the others convert, and nothing waits on the
// FIFO (the window's teardown does not either).
TEST_F(MainWindowConversionTest, AFifoInPlaceOfAFileBeforeItIsAnalysedHoldsNothing)
{
    // A first file is added and analysed on its own, because holding the model's thread needs an
    // item to hold it by.
    m_window->AddFiles({Source("video_tone.mp4", "first.mp4")});
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled() && RowTexts().size() == 1; }));
    const QString clip = Source("video_2s.mp4", "clip.mp4");
    const QString last = Source("video_tone.mp4", "last.mp4");

    // Added (and looked at) while the model's thread is busy: analysed once it is free.
    std::optional<Velmora::Test::FifoInPlace> fifo;
    {
        // The holder lives only in this block, so the thread is free again after it. The FIFO is
        // declared outside and stays in place for the analysis that follows.
        Velmora::Test::ModelThreadHolder holder(m_model, m_model.GetItemUids().front());
        ASSERT_TRUE(WaitFor([&] { return holder.Holding(); }));
        m_window->AddFiles({clip, last});
        // Comes after AddFiles, so the path was a regular file when it was added and is a FIFO by
        // the time it is analysed.
        fifo.emplace(clip);
        ASSERT_TRUE(fifo->Made());
    }
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<DataItemStatus> statuses = RowStatuses();
        // The size is checked as well, because a list that does not have its new rows yet would
        // also count no analysing ones.
        return Ui().start->isEnabled() && statuses.size() == 3
            && std::count(statuses.begin(), statuses.end(), DIS_ANALYSING) == 0;
    })) << "the list's analysis ends";
    // Opening a FIFO to read normally blocks until something writes to it, so a reader here would
    // be a thread that is stuck.
    EXPECT_FALSE(fifo->HasReader()) << "a thread waits on the FIFO";
    EXPECT_EQ(RowStatuses(), (std::vector<DataItemStatus>{DIS_READY, DIS_CANNOT_OPEN, DIS_READY}));
    const MediaFileListModel* list = m_mediator->GetListModel();
    EXPECT_FALSE(list->data(list->index(1, 0), MFMR_ERROR_MESSAGE).toString().isEmpty())
        << "the row says why";

    QSignalSpy completed(m_window.get(), &MainForm::AllTranscodingCompleted);
    Ui().start->click();
    ASSERT_TRUE(completed.count() > 0 || completed.wait(Velmora::Test::kGenerousMs));
    // The middle row has no output, and its failure does not keep the rows on either side from
    // being converted.
    EXPECT_EQ(FilesIn(m_outputs.path()), (QStringList{"first.mp4", "last.mp4"}));
    EXPECT_FALSE(fifo->HasReader());

    // Quit: the window closes and the program's parts go, none waiting on the FIFO.
    EXPECT_TRUE(m_window->close());
    // The same order as in TearDown, which later finds both pointers empty. A thread stuck on the
    // FIFO would show here as a test that does not end.
    m_mediator.reset();
    m_window.reset();
}

// A join whose middle part was replaced since it was added writes nothing; the group row's
// message and the log name that part.
TEST_F(MainWindowConversionTest, AJoinWithAReplacedPartNamesThePart)
{
    QTemporaryDir privateFolder;
    ASSERT_TRUE(privateFolder.isValid());
    const QString secret = privateFolder.filePath("secret.mp4");
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("video_tone.mp4"), secret));
    ASSERT_TRUE(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner));
    // The part has a name of its own kind, so finding it in the message cannot be a chance match
    // with a.mp4 or c.mp4.
    const QString middle = Source("video_tone.mp4", "b middle.mp4");
    m_window->AddFiles({Source("video_tone.mp4", "a.mp4"), middle, Source("video_tone.mp4", "c.mp4")});
    // The box is enabled once the list's analysis says the files can be joined.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<DataItemStatus> statuses = RowStatuses();
        return Ui().joinCheckBox->isEnabled() && statuses.size() == 3
            && std::count(statuses.begin(), statuses.end(), DIS_READY) == 3;
    }));
    Ui().joinCheckBox->click();
    // The group item appears some time after the click, so both its uid and the join mode are
    // waited for before the part is replaced.
    ASSERT_TRUE(WaitFor([&] { return m_model.GetJoinedItemUid() != 0 && m_model.IsJoinModeEnabled(); }));

    const QString swap = m_sources.filePath("swap.tmp");
    ASSERT_TRUE(QFile::link(secret, swap));
    // Done after the analysis and after the join was set up, so the replacement can only be
    // noticed once the conversion starts.
    ASSERT_EQ(::rename(QFile::encodeName(swap).constData(), QFile::encodeName(middle).constData()), 0);
    // Capturing begins just before the start, so the log text searched below does not include what
    // adding and joining wrote.
    Velmora::Test::LogCapture log;
    QSignalSpy completed(m_window.get(), &MainForm::AllTranscodingCompleted);
    Ui().start->click();
    ASSERT_TRUE(completed.count() > 0 || completed.wait(Velmora::Test::kGenerousMs));

    const MediaFileListModel* list = m_mediator->GetListModel();
    // The outcome of a join is reported on the group's row, so its index is asked for; the three
    // parts have rows of their own.
    const QModelIndex group = list->GetJoinedFileIndex();
    ASSERT_TRUE(group.isValid());
    EXPECT_TRUE(WaitFor(
        [&] { return list->data(group, MFMR_STATUS).value<DataItemStatus>() == DIS_CONVERSION_ERROR; }));
    const QString why = list->data(group, MFMR_ERROR_MESSAGE).toString();
    EXPECT_TRUE(why.contains("b middle.mp4") && why.contains("replaced since it was added"))
        << why.toStdString();
    // The log gives the part's full path in quotes, where the row's message is only checked for
    // its file name.
    EXPECT_NE(log.Text().find("joined files, at \"" + middle.toStdString() + "\""), std::string::npos)
        << log.Text();
    EXPECT_EQ(FilesIn(m_outputs.path()), QStringList()) << "nothing is written";
}
