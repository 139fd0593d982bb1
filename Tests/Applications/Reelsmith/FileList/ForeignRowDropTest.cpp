// Rows carried from another program (or another view) are refused by the list: their item uids
// name nothing here, so they cannot reorder it.

#include "FileListTestSupport.h"
#include "TestSupport.h"

#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace Velmora;

TEST(ForeignRowDrop, RowsFromElsewhereAreRefused)
{
    TranscoderModel model;
    MediaFileListModel list(model, Velmora::Test::Storage());
    list.AddListItems({ioPath::FromQString(Velmora::Test::FixturePath("video_2s.mp4")),
                       ioPath::FromQString(Velmora::Test::FixturePath("audio_stereo.wav"))},
                      nullptr, Velmora::Test::FixturePath(""));
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return list.GetItemCount() == 2; }));
    DragDropListView view;
    // As the window sets it up: rows can be dragged and dropped.
    view.setDragEnabled(true);
    view.setAcceptDrops(true);
    view.setDragDropMode(QAbstractItemView::DragDrop);
    view.setDefaultDropAction(Qt::CopyAction);
    view.setModel(&list);
    view.resize(400, 300);
    view.show();
    const unsigned int first = list.GetUidByIndex(size_t(0));
    const unsigned int second = list.GetUidByIndex(size_t(1));

    // The payload names the list's own second row, as a drag of this very list would, but
    // nothing in this process started the drag.
    std::unique_ptr<QMimeData> payload(list.mimeData({list.index(1, 0)}));
    ASSERT_FALSE(payload->formats().isEmpty());
    const QPoint top = view.visualRect(list.index(0, 0)).center();
    QDragEnterEvent enter(top, Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDragMoveEvent move(top, Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    EXPECT_FALSE(move.isAccepted());
    QDropEvent drop(top, Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(list.GetUidByIndex(size_t(0)), first);
    EXPECT_EQ(list.GetUidByIndex(size_t(1)), second);
}
