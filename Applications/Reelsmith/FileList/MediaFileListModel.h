#pragma once
// The Qt item model of the file list: one row per item of the transcoder model, in display
// order, answered through one MediaFileDataHelper per item. In join mode row 0 is a header row
// standing for the joined output. Rows are reordered by drag and drop inside the list; the new
// order is handed back to the transcoder model. GUI thread only: the transcoder model's events
// arrive through an owned adapter that re-runs them here, each with the item's row values read
// on the model's thread; the list keeps those and answers the view from them, so drawing and
// paging take no lock a worker holds.

#include "MediaFileDataHelper.h"
#include "TranscoderModelEventGUIAdapter.h"

#include "Applications/Reelsmith/QualityEditor/Quality.h"

#include "BaseFacets/ioPath.h"
#include "ConsumerFacade/PresetStorage.h"
#include "PipelineFacets/TranscodingErrors.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QAbstractListModel>
#include <QPersistentModelIndex>
#include <QSharedPointer>

#include <functional>

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Velmora {

class ImageSizeMeasure;

// MIME type of the drag payload: a QDataStream of signed 32-bit item uids, one per row.
extern const QString itemUidMimeFormat;

class MediaFileListModel : public QAbstractListModel,
                           public virtual ITranscoderModelEvent,
                           private IRowValuesReceiver
{
    Q_OBJECT

public:
    MediaFileListModel(TranscoderModel& model, boost::intrusive_ptr<ClientAPI::PresetStorage> storage,
                       QObject* parent = nullptr);
    ~MediaFileListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void OnModelStatusChanged(unsigned int status) override;
    void OnItemAdded(unsigned int uid) override;
    void OnItemListAdded(const std::vector<unsigned int>& uids) override;
    void OnItemChanged(unsigned int uid) override;
    void OnItemRemoved(unsigned int uid) override;
    void OnAllTranscodingCompleted(bool success, const std::vector<ioPath>& paths) override;
    void OnAllTranscodingAborted(const std::vector<ioPath>& paths) override;

    // While false no row can be selected, edited, dragged or dropped on.
    void SetItemsEnabled(bool enabled);
    bool AreItemsEnabled() const { return m_itemsEnabled; }
    // True from the moment a batch is asked for until it ends: what the list shows is what the
    // batch converts, so no row is removed, edited or moved meanwhile (the user's removals and
    // edits are refused; see RemoveItemByUid for the program's own).
    bool IsListClosed() const;

    void AddItem(const ioPath& path, boost::intrusive_ptr<const Conf::IPreset> preset);
    void AddListItems(const std::vector<ioPath>& paths, boost::intrusive_ptr<const Conf::IPreset> preset,
                      const QString& folder);
    void AddDVD(const ioPath& path, boost::intrusive_ptr<const Conf::IPreset> preset);
    // Hands every path still waiting from a long AddListItems to the transcoder model now.
    void FlushPendingAdds();
    // Forgets every path still waiting from a long AddListItems (the user cancelled loading).
    void CancelPendingAdds();
    bool HasPendingAdds() const { return !m_pendingAdds.empty(); }
    // True while the rows being inserted are a later part of a long list (the rows of its first
    // part are already in): the list's first added row stays the current one.
    bool IsInsertingLaterPart() const { return m_insertingLaterPart; }
    void DuplicateItems(const std::vector<unsigned int>& uids);

    size_t GetItemCount() const { return m_uids.size(); }
    unsigned int GetUidByIndex(size_t row) const;
    // The list's copy of item `uid`'s values (read on the model's thread), or null.
    RowValuesPtr GetRowValues(unsigned int uid) const;
    unsigned int GetUidByIndex(const QModelIndex& index) const;
    QModelIndex GetIndexByUid(unsigned int uid) const;
    void SetDataForItem(int role, const QVariant& value);
    // Reads item `uid`'s row values here and announces the row changed: for a change made on
    // this thread that the model does not announce.
    void RefreshItem(uint32_t uid);
    // A batch start on its way: the rows of `uids` show their items as waiting (the header row
    // for the joined output), the rows shown so before show their own state again; none: every
    // row does. `untilValues`: each row until its item's next values come (the batch took the
    // items over, and its news of them tell the rest).
    void ShowRowsStarting(const std::vector<unsigned int>& uids, bool untilValues);

    int GetItemPosition(unsigned int uid) const;
    QModelIndex InternalPositionToIndex(size_t position) const;
    int IndexToInternalPosition(const QModelIndex& index) const;
    QModelIndex GetFirstSelectedIndex() const;
    QModelIndex GetJoinedFileIndex() const;

    // Join mode. What is possible is as of the last item event that reached the list
    // (JoinStateChanged tells of a change).
    void SetJoinModeEnabled(bool enable);
    bool IsJoinPossible() const;
    bool IsLosslessJoinPossible() const;

    // Hands a private copy of the item of row `index` (not the joined header), made on the
    // model's thread after the changes this thread handed over, to `then` on the GUI thread;
    // not when `context` is gone by then or the item is.
    void CopyRowItem(const QModelIndex& index, QObject* context, std::function<void(DataItemPtr)> then) const;

public slots:
    void RemoveAllFiles();
    void RemoveItem(size_t index);
    void RemoveItem(const QPersistentModelIndex& index);
    // Removes item `uid`, with its row, or before its row is made (its event on its way): the
    // program's own removal (a watched file done with, a source gone). While the list is closed,
    // only of an item no batch takes or holds any more; false when refused.
    bool RemoveItemByUid(unsigned int uid);
    void UpdateData(const QPersistentModelIndex& index, const QVariant& value, int role);
    void ApplyEffectToAllItems(uint32_t itemUid, const std::vector<std::string>& effectsGroup);
    void OnApplyAudioToAllRequested(uint32_t itemUid, const QVector<int>& indexes);
    void OnApplySubtitlesToAllRequested(uint32_t itemUid);
    // Every row takes the bitrate or quality of `accepted`, the preset the quality editor
    // handed to item `itemUid` (whose state may not hold it yet), on its own output settings.
    void OnApplyBitrateToAllRequested(uint32_t itemUid, const Velmora::TrimmedPreset& accepted);

signals:
    void ItemAboutToRemove(uint32_t itemUid);
    void TranscoderModelStatusChanged(uint statusFlags);
    void ItemPresetChanged(uint32_t itemUid);
    void AllTranscodingCompleted(bool isSuccess, const Velmora::PathList& paths);
    void AllTranscodingAborted(const Velmora::PathList& paths);
    void Error(QString caption, QString message);
    void AppliedAudioToAll();
    void AppliedSubtitlesToAll();
    void ElementDropped(QModelIndex index);
    void StartPlayback(bool);
    void PausePlayback();
    void ShowPlayer();
    void ShowEditor();
    void OpenAudioEditor();
    void ItemChanged(uint32_t itemUid, bool joinMode, bool isJoinItem);
    void NeedToTrackFolderAdded(int itemCount, bool hasSubdir);
    void AudiosIndexesChanged(uint32_t itemUid);
    void JoinStateChanged();

private:
    void OnRowValues(unsigned int uid, RowValuesPtr values) override;
    // Removes the row at `position` (in m_uids) and its item, whatever the list's state.
    void RemoveRowAt(int position);
    // Whether an edit of the rows may be made now; a refused one is logged as `what`.
    bool EditAllowed(const char* what) const;
    int JoinOffset() const;
    // Moves the rows of `dragged` (list order) into `gap` (0..count, before the moves), keeping
    // their order, each block of neighbours as one announced move; false when nothing moved.
    bool MoveIntoGap(const std::vector<unsigned int>& dragged, int gap);
    bool IsHeaderRow(const QModelIndex& index) const;
    QVariant HeaderData(int role) const;
    QSharedPointer<MediaFileDataHelper> HelperOf(unsigned int uid) const;
    void NotifyDVDAddingFailed(const ioPath& path, Proc::TranscodingErrors error);
    // Measures the output size of an item with a picture preset once it is ready, and again
    // when its image quality changes; the row is announced changed when the size is known.
    void UpdateImageSizeMeasure(unsigned int uid, const RowValues& values);
    void OnImageSizeMeasured(unsigned int uid, bool success, int64_t quality, uint64_t bytes);
    void AddNextPendingChunk();
    void AddLaterPendingChunk();
    void QueuePendingChunk();

    bool m_itemsEnabled = true;
    bool m_conversionPaused = false;
    TranscoderModel& m_model;
    std::vector<unsigned int> m_uids;
    // The position of each uid in m_uids. Adding keeps it; removing a row above others or
    // reordering marks it stale, and the next look-up finds every position again.
    mutable std::unordered_map<unsigned int, int> m_positions;
    mutable bool m_positionsStale = false;
    TranscoderModelEventGUIAdapter m_adapter;
    boost::intrusive_ptr<ClientAPI::PresetStorage> m_storage;
    std::unordered_map<unsigned int, QSharedPointer<MediaFileDataHelper>> m_helpers;
    std::unique_ptr<MediaFileDataHelper> m_joinedHelper;
    // Values of items whose rows are not in yet (their added event comes next).
    std::unordered_map<unsigned int, RowValuesPtr> m_arrivedValues;
    std::map<unsigned int, std::unique_ptr<ImageSizeMeasure>> m_imageSizes;
    // Long lists reach the model in chunks, one per turn of the event loop, so the GUI thread is
    // never held for long; the order of the paths is kept.
    struct PendingAdd
    {
        std::string text;         // the UTF-8 paths one after another
        std::vector<size_t> ends; // where each path ends in `text`
        size_t next = 0;          // the first path not handed over yet
        boost::intrusive_ptr<const Conf::IPreset> preset;
        std::string folder;

        std::vector<ioPath> TakeChunk(size_t count);
        bool Done() const { return next >= ends.size(); }
    };
    std::deque<PendingAdd> m_pendingAdds;
    // Items of the later parts of long lists whose rows are not in yet.
    std::unordered_set<unsigned int> m_laterPartUids;
    // Items removed here before their rows were made: their rows are not made.
    std::unordered_set<unsigned int> m_droppedUids;
    bool m_addSkipped = false; // the last step of adding left a busy turn without a part
    bool m_addQueued = false;  // a later turn's step of adding is on its way
    bool m_insertingLaterPart = false;
    std::vector<unsigned int> m_startingUids; // see ShowRowsStarting
    // The transcoder model's join state as of its last item event (written on the model's thread).
    static constexpr int kJoinPossible = 1;
    static constexpr int kJoinLossless = 2;
    std::atomic<int> m_joinState{0};
};

} // namespace Velmora
