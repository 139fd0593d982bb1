// The list keeps its own copy of what its rows show: while a change holds the model's own thread
// (and its lock), the GUI thread still draws the list, pages through it, adds files and removes
// rows at once, and the user's edits of the list and of an output name return at once and are
// made once the thread is free.

#include "FileListTestSupport.h"
#include "TestSupport.h"

#include "Support/ModelItems.h"

#include "Applications/Reelsmith/FileList/DataItemDelegate.h"
#include "Applications/Reelsmith/FileList/DataItemWidget.h"
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/MainWindow/JoinReason.h"
#include "Applications/Reelsmith/MainWindow/OutputPathEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace Velmora;
using Velmora::Test::FixturePath;
using Velmora::Test::ModelThreadHolder;
using Velmora::Test::Storage;
using Velmora::Test::WaitFor;

namespace {

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

TEST(BusyItems, TheListDrawsAndPagesWhileTheModelsThreadIsHeld)
{
    TranscoderModel model;
    MediaFileListModel list(model, Storage());
    DragDropListView view;
    view.setItemDelegate(new DataItemDelegate(&view));
    view.setModel(&list);
    view.resize(900, 300);
    view.show();

    std::vector<ioPath> paths;
    for (const char* name : {"video_tone.mp4", "video_2s.mp4", "rotated.mp4", "odd_63x47.mkv", "vfr.mkv",
                             "anamorphic.mkv", "two_audio_subs.mkv", "audio_stereo.wav"})
        paths.push_back(ioPath::FromQString(FixturePath(name)));
    list.AddListItems(paths, nullptr, QString());
    ASSERT_TRUE(WaitFor([&] { return list.GetItemCount() == paths.size(); }));
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    // Copies arrive analysed: enough rows for several pages.
    for (int round = 0; round < 3; ++round) {
        std::vector<unsigned int> uids;
        for (size_t row = 0; row < list.GetItemCount(); ++row)
            uids.push_back(list.GetUidByIndex(row));
        list.DuplicateItems(uids);
        ASSERT_TRUE(WaitFor([&] { return list.GetItemCount() == uids.size() * 2; }));
    }
    const int rows = list.rowCount();
    ASSERT_TRUE(WaitFor([&] {
        for (int row = 0; row < rows; ++row)
            if (list.data(list.index(row, 0), MFMR_STATUS).value<DataItemStatus>() == DIS_ANALYSING)
                return false;
        return true;
    }));
    Settle();
    ASSERT_GT(view.verticalScrollBar()->maximum(), 2 * view.verticalScrollBar()->pageStep());

    std::vector<unsigned int> uids;
    for (int row = 0; row < rows; ++row)
        uids.push_back(list.GetUidByIndex(size_t(row)));
    const QString title = list.data(list.index(rows - 1, 0), MFMR_TITLE).toString();
    const unsigned int lastUid = list.GetUidByIndex(size_t(rows - 1));
    const unsigned int firstUid = list.GetUidByIndex(0);
    ModelThreadHolder holder(model, uids.front());
    ASSERT_TRUE(WaitFor([&] { return holder.Holding(); }));

    // A worker announces a change of every row (each waits behind the held change) while the
    // user pages down through the list, a page per 20 ms, adding files (one, then two at a
    // time) and removing the first row on the way. How long each turn of the GUI
    // thread's event loop takes meanwhile is measured by bench_gui_turns.
    QScrollBar* bar = view.verticalScrollBar();
    QTimer pages;
    pages.setInterval(20);
    QEventLoop loop;
    size_t added = 0;
    int page = 0;
    QObject::connect(&pages, &QTimer::timeout, [&] {
        if (bar->value() >= bar->maximum()) {
            loop.quit();
            return;
        }
        if (++page == 2)
            list.RemoveItem(size_t(0));
        if (page % 2 == 0) {
            list.AddItem(paths[0], nullptr);
            added += 1;
        } else {
            list.AddListItems({paths[1], paths[2]}, nullptr, QString());
            added += 2;
        }
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->repaint();
    });
    std::thread announcer([&] {
        for (unsigned int uid : uids)
            model.NotifyItemChanged(uid);
    });
    pages.start();
    loop.exec();
    // All of it while the model's thread was still held: had the GUI thread waited for it, it
    // would have gone on only once the change let go.
    EXPECT_TRUE(holder.Holding()) << "the GUI thread waited for the model's thread";
    holder.Release();
    announcer.join();
    EXPECT_EQ(bar->value(), bar->maximum());
    // The changes announced, the files added and the row removed meanwhile reach the list and
    // the model once the worker let the items go.
    ASSERT_GE(page, 2);
    EXPECT_TRUE(WaitFor([&] { return list.GetItemCount() == size_t(rows) - 1 + added; }));
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    Settle();
    // The list hands its adds over as it goes; the model's count answers from what it published.
    model.WaitForOwnChanges();
    EXPECT_EQ(model.GetItemCount(), size_t(rows) - 1 + added);
    EXPECT_FALSE(model.GetItemState(firstUid));
    EXPECT_EQ(list.GetUidByIndex(size_t(rows - 2)), lastUid);
    EXPECT_EQ(list.data(list.index(rows - 2, 0), MFMR_TITLE).toString(), title);
}

TEST(BusyItems, EditsAnswerWhileTheModelsThreadIsHeld)
{
    TranscoderModel model;
    MediaFileListModel list(model, Storage());
    DragDropListView view;
    auto* delegate = new DataItemDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&list);
    view.resize(900, 300);
    view.show();
    list.AddListItems({ioPath::FromQString(FixturePath("two_audio_subs.mkv")),
                       ioPath::FromQString(FixturePath("video_tone.mp4"))},
                      nullptr, QString());
    ASSERT_TRUE(WaitFor([&] { return list.GetItemCount() == 2; }));
    ASSERT_TRUE(model.WaitUntilIdle(Velmora::Test::kGenerousMs));
    const unsigned int uid = list.GetUidByIndex(size_t(0));
    const QModelIndex row = list.GetIndexByUid(uid);
    ASSERT_TRUE(WaitFor([&] {
        return list.data(row, MFMR_SELECTED_AUDIO_STREAMS).toList() == (QVariantList{0, 1});
    }));
    auto* rowWidget = qobject_cast<DataItemWidget*>(view.RowWidget(row));
    ASSERT_TRUE(rowWidget);
    ASSERT_TRUE(WaitFor([&] { return rowWidget->IsMainPageBuilt(); }));
    Settle();
    QSignalSpy effectsShown(delegate, &DataItemDelegate::NeedToTrackEffectsClicked);

    OutputPathEditor editor(model);
    QCheckBox joinBox;
    joinBox.setEnabled(false);
    JoinBoxExplainer explainer(model, &joinBox, nullptr);
    ModelThreadHolder holder(model, uid);
    ASSERT_TRUE(WaitFor([&] { return holder.Holding(); }));

    // The rename editor fills itself, checks and hands over a name; the row's track choice and
    // the apply-to-all of a quality are handed over; the join box explains itself; the effect
    // list is asked for. None of them waits for the model's thread.
    editor.SetItemUid(uid);
    EXPECT_EQ(editor.GetUi().inputFilename->text(), "two_audio_subs.mkv");
    EXPECT_TRUE(editor.CheckName("clip.mkv").isEmpty());
    editor.show();
    editor.GetUi().outputFilename->setText("renamed while busy");
    editor.Accept();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(list.setData(row, QVariant::fromValue(AudioChoice(2, {1})), MFMR_SELECTED_AUDIO_STREAMS));
    TrimmedPreset accepted = *model.GetItemState(uid)->preset;
    accepted.SetCBR(1200000);
    list.OnApplyBitrateToAllRequested(uid, accepted);
    EXPECT_TRUE(explainer.Reason().isEmpty()) << "two videos can be joined";
    rowWidget->findChild<QPushButton*>("starButton")->click();
    Settle();
    EXPECT_EQ(effectsShown.count(), 0) << "the effects are shown from a copy the model's thread makes";
    EXPECT_TRUE(holder.Holding()) << "the GUI thread waited for the model's thread";

    // Made once the thread is free, in the order handed over.
    holder.Release();
    model.WaitForOwnChanges();
    const ItemStatePtr state = model.GetItemState(uid);
    ASSERT_TRUE(state);
    EXPECT_EQ(QFileInfo(QString::fromStdString(state->destination)).completeBaseName(), "renamed while busy");
    EXPECT_EQ(state->EnabledStreams(ModelStreamInfo::Audio).size(), 1u);
    EXPECT_EQ(model.GetItemState(list.GetUidByIndex(size_t(1)))->preset->GetBitrate(), 1200000);
    EXPECT_TRUE(
        WaitFor([&] { return list.data(row, MFMR_SELECTED_AUDIO_STREAMS).toList() == QVariantList{1}; }));
    EXPECT_TRUE(WaitFor([&] { return effectsShown.count() == 1; }));
}

} // namespace
