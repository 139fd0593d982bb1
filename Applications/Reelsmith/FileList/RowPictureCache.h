#pragma once
// The scaled pictures of the rows of one list view shown last, so that a row scrolled into sight
// again shows its picture without decoding and scaling it again (most of what showing another
// item in a kept row widget cost). Each stands for its row until the row's data change. The
// pictures of rows about to come into sight are made ahead on a worker thread, so that paging
// through the list decodes none on the GUI thread. The list view owns it; GUI thread only (the
// worker gets values and posts its pictures back). The worker runs at a lower priority; posting
// to its pool takes no lock the worker may hold.

#include "TranscodeBase/PreviewPicture.h"

#include "BaseFacets/WorkPool.h"

#include <QImage>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSize>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;

namespace Velmora {

class RowPictureCache : public QObject
{
public:
    RowPictureCache();
    ~RowPictureCache() override;
    RowPictureCache(const RowPictureCache&) = delete;
    RowPictureCache& operator=(const RowPictureCache&) = delete;

    // A row's picture at the size the row shows it, from the picture its item keeps: the same on
    // the GUI thread and on the worker that makes pictures ahead.
    static QImage ShownImage(const PreviewPicture& picture, const QSize& size);

    // The picture kept for `row` at `size`, or a null one; `size` is the size rows show their
    // pictures at from now on.
    QPixmap Find(const QModelIndex& row, const QSize& size);
    // Keeps the picture `row` shows.
    void Keep(const QModelIndex& row, const QPixmap& picture);
    // The rows' data changed: their pictures, kept or being made, no longer stand for them.
    void Forget(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // Rows `first` to `last` of `model` are about to come into sight: the pictures of those that
    // show one and have none kept or being made are made on the worker. Pictures still to be made
    // for other rows are no longer wanted (the list moved on). Nothing is made before a row
    // showed a picture (its size is not known before).
    void PrepareAhead(const QAbstractItemModel* model, int first, int last);
    // Makes `row`'s picture from `picture` at `size` on the worker (unless it is being made):
    // once made it is kept, and the function given to OnMade is told.
    void Make(const QModelIndex& row, const PreviewPicture& picture, const QSize& size);
    // Told of each row whose picture a worker made and the cache now keeps.
    void OnMade(std::function<void(const QPersistentModelIndex&)> made) { m_onMade = std::move(made); }

    // Pictures asked for by PrepareAhead are still being made.
    bool IsMaking() const { return !m_making.empty(); }
    // Waits until the worker made every picture it was asked for (tests; not for the GUI
    // thread's normal work); what it made reaches the cache with the queued calls it posted.
    void WaitForWorker() const;

private:
    // A few pages of rows (a small picture is about 28 KB).
    static constexpr size_t kKept = 48;

    struct Entry
    {
        QPersistentModelIndex row;
        QPixmap picture;
    };
    // A picture being made on the worker.
    struct Making
    {
        QPersistentModelIndex row;
        quint64 ticket;
        std::shared_ptr<std::atomic<bool>> wanted; // the worker skips a picture no longer wanted
    };

    // A picture made on the worker arrived: kept, unless its row changed meanwhile.
    void Made(quint64 ticket, const QImage& image);
    bool IsMakingFor(const QModelIndex& row) const;
    void Post(const QModelIndex& row, const PreviewPicture& picture, const QSize& size);
    template <typename Predicate>
    void StopMaking(Predicate predicate);
    template <typename Predicate>
    void Drop(Predicate predicate);

    std::deque<Entry> m_entries;
    size_t m_capacity = kKept;
    std::vector<Making> m_making;
    quint64 m_lastTicket = 0;
    // The size rows show their pictures at, once a row showed one.
    QSize m_shownSize;
    std::function<void(const QPersistentModelIndex&)> m_onMade;

    // Last: joined (the running picture finished, the others dropped) before the rest goes.
    Core::WorkPool m_worker;
};

} // namespace Velmora
