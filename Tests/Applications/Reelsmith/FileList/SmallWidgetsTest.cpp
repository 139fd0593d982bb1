// The GUI helpers, the event adapters, the loading bar, the output-size widgets and the list
// view's repaints.

#include "FileListTestSupport.h"
#include "TestSupport.h"

#include "Applications/Reelsmith/Common/TranscoderFeaturesAdapter.h"
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/FilePreloadingWidget.h"
#include "Applications/Reelsmith/FileList/OutputSizeWidget.h"
#include "Applications/Reelsmith/FileList/TranscoderModelEventGUIAdapter.h"
#include "Applications/Reelsmith/Widgets/ComboBoxButton.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"

#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace Velmora;
using Velmora::Test::WaitFor;

namespace {

// Records the events it receives, with the thread they ran on.
class Recorder : public ITranscoderModelEvent, public ITranscoderFeaturesHandler
{
public:
    // Grows in step with `threads`: entry i of one belongs to entry i of the other.
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;

    // Takes no lock, so the recorded order means something only when the callbacks arrive on one
    // thread. The adapter tests join their worker before they read the vectors.
    void Note(const std::string& e)
    {
        events.push_back(e);
        threads.push_back(std::this_thread::get_id());
    }
    void OnModelStatusChanged(unsigned int s) override { Note("status " + std::to_string(s)); }
    void OnItemAdded(unsigned int uid) override { Note("added " + std::to_string(uid)); }
    void OnItemListAdded(const std::vector<unsigned int>& uids) override
    {
        Note("list " + std::to_string(uids.size()));
    }
    void OnItemChanged(unsigned int uid) override { Note("changed " + std::to_string(uid)); }
    void OnItemRemoved(unsigned int uid) override { Note("removed " + std::to_string(uid)); }
    void OnAllTranscodingCompleted(bool ok, const std::vector<ioPath>& p) override
    {
        Note(std::string("completed ") + (ok ? "1 " : "0 ") + std::to_string(p.size()));
    }
    void OnAllTranscodingAborted(const std::vector<ioPath>& p) override
    {
        Note("aborted " + std::to_string(p.size()));
    }
    void SetPresetsCapabilities(std::map<std::string, TranscodingFeatures> c) override
    {
        Note("presets " + std::to_string(c.size()));
    }
    void SetItemCapabilities(unsigned int uid, TranscodingFeatures f, bool flag) override
    {
        // The feature goes in as its number, so uid 5 with TF_SWIFTPASS and a true flag becomes
        // "item 5 1 1".
        Note("item " + std::to_string(uid) + " " + std::to_string(int(f)) + (flag ? " 1" : " 0"));
    }
};

TEST(EventAdapters, RepostEveryCallOnTheGuiThreadInOrder)
{
    Recorder recorder;
    TranscoderModelEventGUIAdapter adapter(recorder);
    TranscoderFeaturesAdapter features(&recorder);
    // The nine calls come from a second thread, because what is tested is their move to the GUI
    // thread.
    std::thread worker([&] {
        std::vector<ioPath> paths{ioPath("/tmp/a.mp4")};
        adapter.OnItemAdded(5);
        adapter.OnItemChanged(5);
        adapter.OnItemListAdded({});
        adapter.OnAllTranscodingCompleted(false, {});
        // The expected "aborted 1" still counts one path although the vector is emptied right
        // after this call, so the adapter must hold its own copy by the time the call returns.
        adapter.OnAllTranscodingAborted(paths);
        paths.clear(); // the engine may reuse its vectors at once
        adapter.OnItemRemoved(5);
        adapter.OnModelStatusChanged(3);
        features.SetPresetsCapabilities({{"a", TF_NONE}, {"b", TF_NVIDIA}});
        features.SetItemCapabilities(5, TF_SWIFTPASS, true);
    });
    worker.join();
    // The GUI thread has been blocked in join() and has not run its event loop yet, so an event
    // recorded by now would have run on the worker.
    EXPECT_TRUE(recorder.events.empty()) << "nothing is delivered synchronously";
    ASSERT_TRUE(WaitFor([&] { return recorder.events.size() == 9; }));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"added 5", "changed 5", "list 0", "completed 0 0", "aborted 1",
                                        "removed 5", "status 3", "presets 2", "item 5 1 1"}));
    for (const auto& id : recorder.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(EventAdapters, AStatusStillWaitingStandsForItsRepeats)
{
    Recorder recorder;
    TranscoderModelEventGUIAdapter adapter(recorder);
    // Every finished probe announces the same status while analysing.
    std::thread worker([&] {
        // Eight calls leave six events. The status 3 of uid 1 is still queued when uids 2 and 3
        // repeat it, so those two repeats vanish and the first keeps its place ahead of "changed
        // 2". Status 1 then becomes the last one waiting, so the final 3 is news again and is
        // queued.
        for (unsigned int uid = 1; uid <= 3; ++uid) {
            adapter.OnItemChanged(uid);
            adapter.OnModelStatusChanged(3);
        }
        adapter.OnModelStatusChanged(1);
        adapter.OnModelStatusChanged(3);
    });
    // Joining before the event loop turns keeps all eight calls waiting together. If deliveries
    // ran in between, the number of dropped repeats would depend on timing.
    worker.join();
    ASSERT_TRUE(WaitFor([&] { return recorder.events.size() == 6; }));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"changed 1", "status 3", "changed 2", "changed 3", "status 1",
                                        "status 3"}));
    // Once it has run, the same status is announced again.
    adapter.OnModelStatusChanged(3);
    ASSERT_TRUE(WaitFor([&] { return recorder.events.size() == 7; }));
    EXPECT_EQ(recorder.events.back(), "status 3");
}

TEST(EventAdapters, DestroyedAdapterRunsNothingQueued)
{
    Recorder recorder;
    {
        // The inner scope destroys the adapter while both calls are still queued. The recorder
        // outlives it, so a late delivery would show up as an event.
        TranscoderModelEventGUIAdapter adapter(recorder);
        adapter.OnItemAdded(1);
        adapter.OnItemChanged(1);
    }
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    EXPECT_TRUE(recorder.events.empty());
}

TEST(GuiUtils, TableCellsAndRepolish)
{
    // The cast gives the null argument a widget type, which a bare nullptr lacks. Without a widget
    // the pane still gets its name but no layout.
    LoomPane* empty = CreateTableCell(static_cast<QWidget*>(nullptr), "cell");
    EXPECT_EQ(empty->objectName(), "cell");
    EXPECT_EQ(empty->layout(), nullptr);
    delete empty;
    auto* label = new QLabel("x");
    LoomPane* full = CreateTableCell(label, "cell2");
    ASSERT_TRUE(full->layout());
    EXPECT_EQ(label->parentWidget(), full);
    // The label is a child of the pane by now and is destroyed with it, so it must not be deleted
    // separately.
    delete full;
    RepolishStyle(nullptr);

    QComboBox editable;
    editable.setEditable(true);
    RemoveComboBoxMacPopUpScroll(&editable);
    EXPECT_TRUE(editable.isEditable());
}

TEST(GuiUtils, EnabledSaverRestores)
{
    QPushButton disabled, enabled, other;
    disabled.setEnabled(false);
    {
        // The list holds a null and one button twice: the null has to be skipped, and the
        // duplicate must still end in its original state. When the scope ends, `disabled` goes
        // back from enabled to disabled.
        WidgetEnabledSaver saver({&disabled, nullptr, &enabled, &enabled});
        saver.SetEnabled(true);
        EXPECT_TRUE(disabled.isEnabled());
    }
    EXPECT_FALSE(disabled.isEnabled());
    EXPECT_TRUE(enabled.isEnabled());

    WidgetEnabledSaver target({&disabled});
    target.SetEnabled(true);
    WidgetEnabledSaver source({&other});
    source.SetEnabled(false);
    // Move assignment has two duties. The target first puts back what it had saved, which disables
    // `disabled` again, and then takes over the state saved for `other`. That button stays
    // disabled until RestoreWidgetStates, so neither the move nor the emptied source may restore
    // it early.
    target = std::move(source);
    EXPECT_FALSE(disabled.isEnabled()) << "the target's own widgets are restored first";
    EXPECT_FALSE(other.isEnabled());
    target.RestoreWidgetStates();
    EXPECT_TRUE(other.isEnabled());
}

TEST(FilePreloading, CounterAndCancel)
{
    Converter::FilePreloadingWidget widget;
    auto* counter = widget.findChild<QLabel*>("loadedItemCountLabel");
    widget.SetLoadedItemCount(2, 5);
    // Both numbers are padded to two digits, so 2 of 5 reads 02/05, while longer ones such as 123
    // stay as they are. The loaded count is black until an accent colour is set.
    EXPECT_EQ(counter->text(), "<span style=\"color: #000000 \">02</span>/05");
    widget.SetAccentColor(QColor("#ff8800"));
    widget.SetLoadedItemCount(123, 150);
    EXPECT_EQ(counter->text(), "<span style=\"color: #ff8800 \">123</span>/150");
    EXPECT_EQ(widget.findChild<QLabel*>("filesLoadingLabel")->text(), "Analyzing files...");
    EXPECT_EQ(widget.findChild<QPushButton*>("fileLoadingCancelButton")->toolTip(), "Cancel loading");
    QSignalSpy canceled(&widget, &Converter::FilePreloadingWidget::Canceled);
    widget.findChild<QPushButton*>("fileLoadingCancelButton")->click();
    widget.findChild<QPushButton*>("fileLoadingCancelButton")->click();
    // Two clicks give two signals: the first click must not disable the button or swallow the
    // second.
    EXPECT_EQ(canceled.count(), 2);
}

TEST(FilePreloading, ControllerFollowsTheModel)
{
    // Probing waits until the bar was seen: three small files were else probed, and the bar
    // shown and hidden again, within one turn of the event loop.
    std::promise<void> release;
    // A shared future can be waited on by several probes at once, each through the copy the lambda
    // captured, and a single set_value releases them all.
    const std::shared_future<void> released = release.get_future().share();
    bool open = false;
    // Runs twice when the test passes, once by name and once through the scope guard. A second
    // set_value on the same promise would throw, hence the flag.
    const auto probe = [&] {
        if (!open)
            release.set_value();
        open = true;
    };
    TranscoderModel model([released](const std::string& path, bool dvd, Media::JobControl& control) {
        released.wait();
        return AnalyzeMedia(path, dvd, control);
    });
    // Locals are destroyed in reverse order, so the guard, declared after the model, runs before
    // the model's destructor. This also covers a failed ASSERT_TRUE, which returns early with the
    // probes still blocked.
    const auto openAtTheEnd = qScopeGuard(probe); // before the model waits for its probes
    Converter::FilePreloadingWidget widget;
    Converter::FilePreloadingController controller(widget, model);
    controller.SetPreloaderVisible(false);
    auto* bar = widget.findChild<QProgressBar*>("fileLoadingProgress");

    // A single file is not worth a bar: the widget stays hidden and the item is not counted
    // either.
    controller.OnItemsAdded(1);
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(controller.GetLoadingCount(), 0);

    controller.OnItemsAdded(5);
    EXPECT_TRUE(widget.isVisible());
    EXPECT_EQ(bar->maximum(), 5);
    // With the bar already showing, a single item does count: the maximum goes from 5 to 6, and
    // back to 5 when it is removed.
    controller.OnItemAdded(9);
    EXPECT_EQ(bar->maximum(), 6);
    controller.OnItemRemoved(9);
    EXPECT_EQ(bar->maximum(), 5);
    // A status without analysing ends the loading: the bar hides and the count starts over from 0.
    controller.OnModelStatusChanged(TMS_HAS_ITEMS);
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(controller.GetLoadingCount(), 0);
    // A removal arriving after the reset must leave the count at 0 and not take it to -1.
    controller.OnItemRemoved(9);
    EXPECT_EQ(controller.GetLoadingCount(), 0);

    // A real list: the bar shows up, counts and goes once analysing ended.
    std::vector<std::string> paths;
    for (const char* n : {"video_tone.mp4", "audio_mono.mp3", "image.png"})
        paths.push_back(Velmora::Test::FixturePath(n).toStdString());
    model.AddListItems(paths, PresetPtr());
    ASSERT_TRUE(WaitFor([&] { return widget.isVisible(); }));
    EXPECT_EQ(controller.GetLoadingCount(), 3);
    probe();
    ASSERT_TRUE(WaitFor([&] { return !widget.isVisible(); }));
    EXPECT_EQ(controller.GetLoadingCount(), 0);
}

TEST(FilePreloading, ABurstOfChangesIsShownOnceAWhileWithItsLatestCount)
{
    TranscoderModel model;
    Converter::FilePreloadingWidget widget;
    Converter::FilePreloadingController controller(widget, model);
    controller.SetPreloaderVisible(false);
    // The interval has to be long enough for the loop below to finish within it; with a short one
    // the check for an unchanged "/05" could fail.
    controller.SetRefreshInterval(1000);
    auto* counter = widget.findChild<QLabel*>("loadedItemCountLabel");
    auto* bar = widget.findChild<QProgressBar*>("fileLoadingProgress");
    controller.OnItemsAdded(5);
    controller.UpdateLoadingProgress();
    EXPECT_TRUE(counter->text().endsWith("05</span>/05")) << counter->text().toStdString();
    // The first update was shown at once as 05/05. These three raise the total to 8 inside the
    // same interval, so text and bar must stay at 5.
    for (int i = 0; i < 3; ++i) {
        controller.OnItemsAdded(1);
        controller.UpdateLoadingProgress();
    }
    EXPECT_TRUE(counter->text().endsWith("/05")) << "shown again once a while has passed";
    EXPECT_EQ(bar->value(), 5);
    // No further call is made here, so the controller itself has to catch up from the event loop,
    // going straight to 08 without showing 06 or 07.
    EXPECT_TRUE(WaitFor([&] { return counter->text().endsWith("08</span>/08"); }))
        << counter->text().toStdString();
    EXPECT_EQ(bar->value(), 8);
}

TEST(OutputSizeWidgets, StateTags)
{
    OutputSizeWidget size;
    QualityWidget quality;
    EXPECT_EQ(size.property("stateTag").toString(), "normal");
    EXPECT_EQ(quality.GetQualityLabel()->GetOriginalText(), "No quality");
    EXPECT_EQ(size.GetOutputFilesize()->GetOriginalText(), "0 Bytes");

    quality.resize(298, 46);
    quality.show();
    // The cursor is moved as well as the event sent, so that both agree whichever of them the
    // widget goes by.
    QCursor::setPos(quality.mapToGlobal(QPoint(10, 10)));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&quality, &enter);
    EXPECT_EQ(quality.property("stateTag").toString(), "hover");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&quality, &press);
    EXPECT_EQ(quality.property("stateTag").toString(), "pressed");
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&quality, &release);
    EXPECT_EQ(quality.property("stateTag").toString(), "hover");
    // The point (500, 500) lies outside the 298 x 46 widget, so the cursor has really left it.
    QCursor::setPos(quality.mapToGlobal(QPoint(500, 500)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&quality, &leave);
    EXPECT_EQ(quality.property("stateTag").toString(), "normal");

    // Being disabled outranks the pointer: even a new enter event must not bring back "hover".
    quality.setEnabled(false);
    QApplication::sendEvent(&quality, &enter);
    EXPECT_EQ(quality.property("stateTag").toString(), "disabled");
}

} // namespace

namespace {
// The same colours for an active and an inactive window, as the program's themes have.
QPalette SteadyPalette(QPalette palette)
{
    // Copies each role's active brush over the inactive one. The disabled group keeps its own
    // colours.
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        palette.setBrush(QPalette::Inactive, QPalette::ColorRole(role),
                         palette.brush(QPalette::Active, QPalette::ColorRole(role)));
    return palette;
}

// Counts the paints of a view's viewport after its window gains or loses the focus.
struct FocusChangePaints : QObject
{
    explicit FocusChangePaints(QAbstractItemView& view)
        : m_view(view)
    {
        // Item views paint on their viewport, so the filter sits there and not on the view. The
        // view must already be shown, or the first paint waited for below never comes. Waiting for
        // it keeps the initial paint out of later counts.
        view.viewport()->installEventFilter(this);
        EXPECT_TRUE(WaitFor([&] { return paints > 0; }));
        QCoreApplication::processEvents();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    // Sends the event straight to the view, so no real focus change is needed, and returns the
    // paints that followed. Repaints are only scheduled by the event, so the loop is turned
    // several times before counting.
    int After(QEvent::Type type)
    {
        paints = 0;
        QEvent event(type);
        QApplication::sendEvent(&m_view, &event);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return paints;
    }
    QAbstractItemView& m_view;
    int paints = 0;
};
} // namespace

// The list repaints its rows when its window gains or loses the focus only when that changes
// their colours (a hint taking the focus repainted every row in view).
TEST(FileListView, RepaintsOnAFocusChangeOnlyWhenItsColoursChange)
{
    QStringListModel rows(QStringList{"first", "second", "third"});
    DragDropListView view;
    view.setModel(&rows);
    // The highlight colour shows only on a selected row; without this selection the dimmed palette
    // further down would change nothing visible.
    view.selectionModel()->select(rows.index(1), QItemSelectionModel::Select);
    const QPalette same = SteadyPalette(view.palette());
    view.setPalette(same);
    view.resize(300, 200);
    view.show();
    FocusChangePaints paints(view);

    EXPECT_EQ(0, paints.After(QEvent::WindowDeactivate));
    EXPECT_EQ(0, paints.After(QEvent::WindowActivate));

    QPalette dimmed = same;
    dimmed.setColor(QPalette::Inactive, QPalette::Highlight, Qt::gray);
    view.setPalette(dimmed);
    // Lets the repaint caused by setPalette itself happen first, so that it is not counted as an
    // effect of the deactivation.
    QCoreApplication::processEvents();
    EXPECT_GT(paints.After(QEvent::WindowDeactivate), 0) << "the selection changes colour";
}

// The preset lists are spared the same repaints; a widget shown in such a view still learns of
// the focus change.
TEST(GuiUtils, SteadyViewsSkipTheRepaintOnAFocusChange)
{
    QListWidget view;
    view.addItems({"first", "second", "third"});
    view.item(1)->setSelected(true);
    struct Told : QLabel
    {
        int activations = 0;
        bool event(QEvent* e) override
        {
            // The whole condition is evaluated before the addition, so either event adds one.
            activations += e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate;
            return QLabel::event(e);
        }
    };
    auto* inRow = new Told;
    inRow->setText("in a row");
    view.setItemWidget(view.item(2), inRow);
    view.setPalette(SteadyPalette(view.palette()));
    view.resize(300, 200);
    view.show();
    FocusChangePaints paints(view);
    // The baseline: this view repaints even though its active and inactive colours are equal, so
    // the zeros below are the work of KeepSteadyOnActivation.
    EXPECT_GT(paints.After(QEvent::WindowDeactivate), 0) << "a plain item view repaints";

    KeepSteadyOnActivation(&view);
    inRow->activations = 0;
    EXPECT_EQ(0, paints.After(QEvent::WindowDeactivate));
    EXPECT_EQ(0, paints.After(QEvent::WindowActivate));
    // One deactivation and one activation were sent, both to the view alone, so the label can only
    // have heard of them through it.
    EXPECT_EQ(2, inRow->activations);

    // Skipping must depend on the palette of the moment: this one is set after
    // KeepSteadyOnActivation, and the selected row has to repaint again.
    QPalette dimmed = view.palette();
    dimmed.setColor(QPalette::Inactive, QPalette::Highlight, Qt::gray);
    view.setPalette(dimmed);
    QCoreApplication::processEvents();
    EXPECT_GT(paints.After(QEvent::WindowDeactivate), 0) << "the selection changes colour";
}
