// Rows in sight and around it: which rows have widgets, what a change, an addition or a scroll
// repaints, pages coming into sight over short turns, spare rows and pictures made ahead.

#include "RowWidgetFixture.h"

#include "Support/DrivenTurnClock.h"

#include "Applications/Reelsmith/MainWindow/AddedFilesNote.h"

#include <QListView>
#include <QStandardItemModel>

namespace {

TEST_F(RowWidget, OnlyRowsNearSightHaveWidgetsAndEachShowsItsOwnItem)
{
    view->resize(1100, 200);
    const QString fixtures[] = {"video_tone.mp4", "video_2s.mp4", "audio_mono.mp3"};
    std::vector<QString> names;
    for (int i = 0; i < 45; ++i)
        names.push_back(fixtures[i % 3]);
    const std::vector<unsigned int> uids = Velmora::Test::AddFixtures(model, names);
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    view->UpdateRowWidgets();
    EXPECT_TRUE(view->ExistingRowWidget(list->GetIndexByUid(uids.front())));
    EXPECT_FALSE(view->ExistingRowWidget(list->GetIndexByUid(uids.back())));
    EXPECT_LT(view->GetRowWidgetCount(), 30);

    // Paging down: every row in sight gets a complete widget for its own item, rows far behind
    // give theirs back.
    int seen = 0;
    for (int value = 0; value <= view->verticalScrollBar()->maximum();
         value += view->verticalScrollBar()->pageStep()) {
        view->verticalScrollBar()->setValue(value);
        const QModelIndex top = view->indexAt(QPoint(2, 2));
        ASSERT_TRUE(top.isValid());
        auto* row = qobject_cast<DataItemWidget*>(view->ExistingRowWidget(top));
        ASSERT_TRUE(row) << "row " << top.row();
        // A row without a ready widget builds its page over the next turns of the event loop.
        ASSERT_TRUE(WaitFor([&] { return row->IsMainPageBuilt(); })) << "row " << top.row();
        EXPECT_EQ(row->findChild<Gui::ExtendedLabel*>("inputFileName")->GetOriginalText(),
                  list->data(top, MFMR_TITLE).toString());
        EXPECT_EQ(row->findChild<Gui::ExtendedLabel*>("outputFileName")->GetOriginalText(),
                  list->data(top, MFMR_OUTPUT_FILE_NAME).toString());
        const bool noVideo = list->data(top, MFMR_VIDEO_STREAMS).toStringList().size() < 2;
        EXPECT_EQ(row->findChild<Gui::ExtendedLabel*>("inputFilePresetName")->GetOriginalText() == "no video",
                  noVideo)
            << "row " << top.row();
        EXPECT_LT(view->GetRowWidgetCount(), 30);
        ++seen;
    }
    EXPECT_GT(seen, 10);
    EXPECT_FALSE(view->ExistingRowWidget(list->GetIndexByUid(uids.front())));
    // Widgets given back are kept for the next rows; spare rows are made in turns with time left,
    // which a busy machine may give only after the paging.
    EXPECT_TRUE(WaitFor([&] { return delegate->GetSpareRowCount() > 0; }))
        << "widgets given back are kept for the next rows";
}

TEST_F(RowWidget, DropOnTheLineBetweenRowsLandsBetweenThem)
{
    const unsigned int a = Add("video_tone.mp4");
    const unsigned int b = Add("video_2s.mp4");
    const unsigned int c = Add("audio_mono.mp3");
    const QRect first = view->visualRect(list->GetIndexByUid(a));
    const QRect second = view->visualRect(list->GetIndexByUid(b));
    const QRect last = view->visualRect(list->GetIndexByUid(c));
    ASSERT_LT(first.bottom() + 1, second.top()) << "rows are apart by the view's spacing";
    const QPoint line(first.center().x(), first.bottom() + 1);
    ASSERT_FALSE(view->indexAt(line).isValid());
    EXPECT_EQ(view->GapRowAt(line), 1);
    EXPECT_EQ(view->GapRowAt(QPoint(line.x(), second.bottom() + 1)), 2);
    EXPECT_EQ(view->GapRowAt(first.center()), -1);
    EXPECT_EQ(view->GapRowAt(QPoint(line.x(), last.bottom() + 20)), -1) << "below the rows: the end";

    // The last row dropped there goes between the first two.
    std::unique_ptr<QMimeData> payload(list->mimeData({list->GetIndexByUid(c)}));
    ASSERT_TRUE(list->dropMimeData(payload.get(), Qt::MoveAction, view->GapRowAt(line), 0, QModelIndex()));
    EXPECT_EQ(list->GetUidByIndex(size_t(0)), a);
    EXPECT_EQ(list->GetUidByIndex(size_t(1)), c);
    EXPECT_EQ(list->GetUidByIndex(size_t(2)), b);
}

TEST_F(RowWidget, AChangedItemRepaintsNoOtherRow)
{
    const unsigned int first = Add("video_tone.mp4");
    const unsigned int second = Add("video_2s.mp4");
    DataItemWidget* firstRow = Row(first);
    DataItemWidget* secondRow = Row(second);
    ASSERT_TRUE(WaitFor([&] { return firstRow->IsMainPageBuilt() && secondRow->IsMainPageBuilt(); }));
    // The rows' pictures, made on the cache's worker, are in.
    view->GetRowPictures().WaitForWorker();
    Settle();
    Paints paints;
    paints.count = {{firstRow, 0}, {secondRow, 0}};
    qApp->installEventFilter(&paints);
    Change(second, [](DataItem& item) { item.SetStatus(DIS_FINISHED); });
    Settle();
    qApp->removeEventFilter(&paints);
    EXPECT_EQ(StatusText(secondRow), "Finished");
    EXPECT_GT(paints.count[secondRow], 0);
    EXPECT_EQ(paints.count[firstRow], 0);
}

TEST_F(RowWidget, RowsAddedBelowSightRepaintNoRowInSight)
{
    view->resize(1100, 200);
    const std::vector<unsigned int> uids =
        Velmora::Test::AddFixtures(model, std::vector<QString>(6, "video_tone.mp4"));
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    DataItemWidget* top = Row(uids[0]);
    DataItemWidget* second = Row(uids[1]);
    ASSERT_TRUE(WaitFor([&] { return top->IsMainPageBuilt() && second->IsMainPageBuilt(); }));
    ASSERT_FALSE(view->viewport()->rect().contains(view->visualRect(list->GetIndexByUid(uids.back()))));
    view->GetRowPictures().WaitForWorker();
    Settle();
    Paints paints;
    paints.count = {{top, 0}, {second, 0}};
    qApp->installEventFilter(&paints);
    // A long list arriving part by part: the rows in sight stay where they are.
    Add("video_2s.mp4");
    Add("audio_mono.mp3");
    Settle();
    EXPECT_EQ(paints.count[top], 0);
    EXPECT_EQ(paints.count[second], 0);
    // The top row leaves: the rows below it move up and are painted where they now lie.
    list->RemoveItem(QPersistentModelIndex(list->GetIndexByUid(uids[0])));
    Settle();
    qApp->removeEventFilter(&paints);
    EXPECT_GT(paints.count[second], 0);
}

TEST_F(RowWidget, ARowBackInSightShowsItsItemsCurrentPicture)
{
    view->resize(1100, 200);
    const std::vector<unsigned int> uids =
        Velmora::Test::AddFixtures(model, std::vector<QString>(24, "video_tone.mp4"));
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    auto centre = [&](unsigned int uid) {
        DataItemWidget* row = Row(uid);
        EXPECT_TRUE(WaitFor([&] { return row->IsMainPageBuilt(); }));
        // Pictures are made on the cache's worker.
        view->GetRowPictures().WaitForWorker();
        Settle();
        const QPixmap picture = row->findChild<QLabel*>("videoPreview")->pixmap(Qt::ReturnByValue);
        return picture.toImage().pixelColor(picture.width() / 2, picture.height() / 2);
    };
    const QColor first = centre(uids[0]);
    ASSERT_LT(first.red(), 200) << "the clip's own picture is not red";
    // Far out of sight, the first row's widget shows other items; meanwhile its item's picture
    // changes.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    Settle();
    ASSERT_FALSE(view->ExistingRowWidget(list->GetIndexByUid(uids[0])));
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    Change(uids[0], [&](DataItem& item) { item.SetPreviewFrame(red); });
    view->verticalScrollBar()->setValue(0);
    Settle();
    EXPECT_TRUE(WaitFor([&] { return centre(uids[0]).red() > 200; }));
    EXPECT_LT(centre(uids[0]).green(), 60);
}

TEST_F(RowWidget, AStandingPictureIsShownWholeInItsRow)
{
    // A phone clip's picture stands up (48x64); the row's box lies (96x64). It is fitted whole,
    // not squeezed into the box: the box's left and right edges stay empty.
    view->resize(1100, 200);
    const std::vector<unsigned int> uids = Velmora::Test::AddFixtures(model, {"video_tone.mp4"});
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    QImage red(48, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    Change(uids[0], [&](DataItem& item) { item.SetPreviewFrame(red); });
    DataItemWidget* row = Row(uids[0]);
    ASSERT_TRUE(WaitFor([&] { return row->IsMainPageBuilt(); }));
    // The picture is made on a background thread.
    QImage shown;
    EXPECT_TRUE(WaitFor([&] {
        shown = row->findChild<QLabel*>("videoPreview")->pixmap(Qt::ReturnByValue).toImage();
        return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2).red() > 200;
    }));
    ASSERT_FALSE(shown.isNull());
    EXPECT_LT(shown.pixelColor(2, shown.height() / 2).red(), 60);
    EXPECT_LT(shown.pixelColor(shown.width() - 3, shown.height() / 2).red(), 60);
}

TEST_F(RowWidget, APageJumpShowsItsRowsOverShortTurnsTopFirst)
{
    const std::vector<unsigned int> uids =
        Velmora::Test::AddFixtures(model, std::vector<QString>(60, "video_tone.mp4"));
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    ASSERT_TRUE(WaitFor([&] { return view->IsSightComplete() && delegate->GetSpareRowCount() > 0; }));
    const QRect sight = view->viewport()->rect();
    auto shown = [&] {
        std::vector<int> rows;
        for (int row = 0; row < list->rowCount(); ++row) {
            QWidget* widget = view->ExistingRowWidget(list->index(row, 0));
            if (widget && widget->geometry().intersects(sight)) {
                EXPECT_EQ(widget->geometry(), view->visualRect(list->index(row, 0))) << "row " << row;
                rows.push_back(row);
            }
        }
        return rows;
    };
    auto inSight = [&] {
        std::vector<int> rows;
        for (int row = 0; row < list->rowCount(); ++row)
            if (view->visualRect(list->index(row, 0)).intersects(sight))
                rows.push_back(row);
        return rows;
    };

    // One step down brings rows whose widgets were made ahead into sight and rows without one;
    // a jump of a page brings only rows without one. Either way the turn of the step shows a few
    // of them, the top row first, and the next turns show the rest.
    for (const int step :
         {view->verticalScrollBar()->singleStep() * 4, view->verticalScrollBar()->pageStep()}) {
        QScrollBar* bar = view->verticalScrollBar();
        const std::vector<int> before = inSight();
        QCoreApplication::processEvents(); // the step comes in a turn of its own, as input does
        bar->setValue(bar->value() + step);
        const std::vector<int> wanted = inSight();
        ASSERT_GT(wanted.size(), 4u);
        const std::vector<int> first = shown();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.front(), wanted.front());
        const auto fresh = std::count_if(first.begin(), first.end(), [&](int row) {
            return std::find(before.begin(), before.end(), row) == before.end();
        });
        EXPECT_GE(fresh, 1);
        EXPECT_LE(fresh, 3);
        EXPECT_FALSE(view->IsSightComplete());
        ASSERT_TRUE(WaitFor([&] { return view->IsSightComplete(); }));
        EXPECT_EQ(shown(), wanted);
    }

    // A row asked for by name shows at once, though its turn has shown rows already.
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->value() + bar->pageStep());
    const std::vector<int> wanted = inSight();
    auto* last = view->RowWidget(list->index(wanted.back(), 0));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->geometry(), view->visualRect(list->index(wanted.back(), 0)));
}

TEST_F(RowWidget, AnOpaqueListMovesItsPixelsOnAScroll)
{
    view->SetBackgroundColor(QColor(0x26, 0x28, 0x2c));
    ASSERT_TRUE(view->viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
    const std::vector<unsigned int> uids =
        Velmora::Test::AddFixtures(model, std::vector<QString>(30, "video_tone.mp4"));
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    ASSERT_TRUE(WaitFor([&] { return view->IsSightComplete(); }));
    Settle();

    // The area of the viewport painted again.
    struct Area : QObject
    {
        QWidget* viewport = nullptr;
        long long pixels = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == viewport && event->type() == QEvent::Paint)
                for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                    pixels += qint64(rect.width()) * rect.height();
            return false;
        }
    } area;
    area.viewport = view->viewport();
    view->viewport()->installEventFilter(&area);
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(bar->value() + 1);
    ASSERT_TRUE(WaitFor([&] { return view->IsSightComplete(); }));
    Settle();
    view->viewport()->removeEventFilter(&area);
    // One row scrolled in: what stays in sight moves, the row is painted.
    const qint64 all = qint64(view->viewport()->width()) * view->viewport()->height();
    EXPECT_GT(area.pixels, 0);
    EXPECT_LT(area.pixels, all / 3);

    // A colour seen through shows what lies under the list.
    view->SetBackgroundColor(QColor(0x26, 0x28, 0x2c, 128));
    EXPECT_FALSE(view->viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(RowWidget, AnIdleListMakesSpareRowsAfterItsMargin)
{
    view->resize(1100, 200);
    const std::vector<unsigned int> uids =
        Velmora::Test::AddFixtures(model, std::vector<QString>(30, "video_tone.mp4"));
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    // Nothing scrolls: once the rows in sight and the margin beyond them have their widgets, the
    // list makes spare rows for the first page the user moves to (each made row costs several
    // milliseconds on that page's turn).
    EXPECT_TRUE(WaitFor([&] { return delegate->GetSpareRowCount() > 0; }))
        << view->GetRowWidgetCount() << " row widgets, no spare row";
}

TEST_F(RowWidget, SpareRowsAreBuiltOnlyInTurnsWithTimeLeft)
{
    const std::vector<unsigned int> uids = Velmora::Test::AddFixtures(model, {"video_tone.mp4"});
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    ASSERT_TRUE(WaitFor([&] { return view->GetRowBuilder().IsIdle(); }));
    const int spares = delegate->GetSpareRowCount();
    ASSERT_TRUE(delegate->PrepareSpareRow(view->viewport(), list.get(), spares + 1));
    ASSERT_FALSE(view->GetRowBuilder().IsIdle());

    // Turns of the event loop that are busy with other work (a paint, a burst of input, each
    // taking 6 ms of the turn's time): a row made ahead of need waits.
    {
        Velmora::Test::DrivenTurnClock clock;
        QObject busy;
        for (int turn = 0; turn < 40; ++turn) {
            QTimer::singleShot(0, &busy, [] { Velmora::Test::DrivenTurnClock::Spend(6000000); });
            QApplication::processEvents();
        }
    }
    EXPECT_FALSE(view->GetRowBuilder().IsIdle()) << "a spare row was built in busy turns";
    // Turns with time left build it (and the list at rest may make more).
    EXPECT_TRUE(WaitFor([&] { return view->GetRowBuilder().IsIdle(); }));
    EXPECT_GE(delegate->GetSpareRowCount(), spares + 1);
}

// The colour in the middle of the picture a row shows.
QColor PictureCentre(DataItemWidget* row)
{
    const QPixmap picture = row->findChild<QLabel*>("videoPreview")->pixmap(Qt::ReturnByValue);
    return picture.toImage().pixelColor(picture.width() / 2, picture.height() / 2);
}

TEST_F(RowWidget, PicturesOfRowsAheadAreMadeBeforeTheyComeIntoSight)
{
    const std::vector<unsigned int> uids =
        Velmora::Test::AddFixtures(model, std::vector<QString>(40, "video_tone.mp4"));
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    DataItemWidget* top = Row(uids[0]);
    ASSERT_TRUE(WaitFor([&] { return top->IsMainPageBuilt(); }));
    view->GetRowPictures().WaitForWorker();
    Settle();
    const QColor original = PictureCentre(top);
    auto solid = [](Qt::GlobalColor colour) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    auto reddish = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    auto bluish = [](const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
    ASSERT_FALSE(reddish(original));

    // A row a few pages below sight, beyond the rows that get widgets ahead, gets its picture
    // made meanwhile: it is kept before the row is shown, and shown later it is that picture.
    view->UpdateRowWidgets();
    ASSERT_TRUE(WaitFor([&] { return !view->GetRowPictures().IsMaking(); }));
    const QModelIndex bottom = view->indexAt(QPoint(2, view->viewport()->height() - 2));
    ASSERT_TRUE(bottom.isValid());
    const int ahead = bottom.row() + 14;
    ASSERT_LT(ahead, int(uids.size()));
    const unsigned int aheadUid = list->GetUidByIndex(list->index(ahead, 0));
    ASSERT_FALSE(view->ExistingRowWidget(list->index(ahead, 0)));
    const QSize shownSize = top->findChild<QLabel*>("videoPreview")->size();
    EXPECT_FALSE(view->GetRowPictures().Find(list->index(ahead, 0), shownSize).isNull())
        << "row " << ahead << " has no picture made ahead";
    DataItemWidget* aheadRow = Row(aheadUid);
    ASSERT_TRUE(aheadRow);
    ASSERT_TRUE(WaitFor([&] { return aheadRow->IsMainPageBuilt(); }));
    Settle();
    EXPECT_EQ(PictureCentre(aheadRow), original) << "row " << ahead << " decoded its picture when shown";

    // A picture being made when its item's picture changes (and the list is told) does not stand
    // for the row: the row shows the item's new picture.
    view->verticalScrollBar()->setValue(0);
    Settle();
    const int later = int(uids.size()) - 1;
    const unsigned int laterUid = list->GetUidByIndex(list->index(later, 0));
    ASSERT_FALSE(view->ExistingRowWidget(list->index(later, 0)));
    Change(laterUid, [&](DataItem& item) { item.SetPreviewFrame(solid(Qt::red)); });
    view->GetRowPictures().PrepareAhead(list.get(), later, later);
    ASSERT_TRUE(view->GetRowPictures().IsMaking());
    Change(laterUid, [&](DataItem& item) { item.SetPreviewFrame(solid(Qt::blue)); });
    // The red picture is made and arrives meanwhile (only queued calls are delivered: the view
    // asks for no other pictures).
    view->GetRowPictures().WaitForWorker();
    QApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    DataItemWidget* laterRow = Row(laterUid);
    ASSERT_TRUE(laterRow);
    ASSERT_TRUE(WaitFor([&] { return laterRow->IsMainPageBuilt(); }));
    view->GetRowPictures().WaitForWorker();
    Settle();
    EXPECT_TRUE(bluish(PictureCentre(laterRow))) << PictureCentre(laterRow).name().toStdString();
}

// Files handed over together by a later start are told as one arrival, however far apart
// their rows come into the list: the note counts them all and the list shows the first.
TEST(AddedFilesNoteTest, FilesOfOneArrivalAreCountedTogether)
{
    QStandardItemModel rows;
    for (int i = 0; i < 40; ++i)
        rows.appendRow(new QStandardItem(QString("old %1").arg(i)));
    QListView list;
    list.setModel(&rows);
    list.resize(300, 200);
    list.show();
    Velmora::AddedFilesNote note(&list);
    ASSERT_FALSE(list.viewport()->rect().intersects(list.visualRect(rows.index(39, 0))));
    note.Expect(2);
    rows.appendRow(new QStandardItem("first added"));
    // The second row comes well after the first (its file is still being read).
    EXPECT_FALSE(
        WaitFor([&] { return !note.ShownText().isEmpty(); }, 3 * Velmora::AddedFilesNote::kGatherMs));
    rows.appendRow(new QStandardItem("second added"));
    ASSERT_TRUE(WaitFor([&] { return !note.ShownText().isEmpty(); }));
    EXPECT_EQ(note.ShownText().toStdString(), "2 files added");
    EXPECT_TRUE(list.viewport()->rect().contains(list.visualRect(rows.index(40, 0))));
}

} // namespace
