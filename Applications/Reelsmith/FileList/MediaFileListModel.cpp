#include "MediaFileListModel.h"

#include "BaseFacets/FileUtils.h"
#include "LoomToolbox/EventLoopTurn.h"
#include "LoomToolbox/Formatters.h"
#include "TranscodeBase/ItemSizePredictor.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/WatermarkMixer.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

#include <glog/logging.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Velmora {

const QString itemUidMimeFormat = QStringLiteral("x-application/mediafilelist-itemUid");

namespace {
// Paths handed to the transcoder model at a time, and the time one turn of the event loop gives
// to handing them over (a chunk of 100 took 6 to 11 ms on a busy machine).
constexpr size_t kAddChunkSize = 10;
constexpr qint64 kAddTurnBudgetNs = 2000000;
} // namespace

// One item's image size predictor and what it was last asked for. The predictor measures a
// private copy of the item and calls back on the GUI thread, never from inside Start();
// abandoning it (destruction) drops a running result.
class ImageSizeMeasure : public Converter::IItemSizePredictorObserver
{
public:
    // `onDone(success, quality, bytes)`.
    explicit ImageSizeMeasure(std::function<void(bool, int64_t, uint64_t)> onDone)
        : m_predictor(Converter::ItemSizePredictorFactory::CreateImageSizePredictor())
        , m_onDone(std::move(onDone))
    {
        m_predictor->RegisterObserver(this);
    }
    ~ImageSizeMeasure() override
    {
        m_predictor->UnregisterObserver(this);
        m_predictor->SetItem(nullptr);
    }
    ImageSizeMeasure(const ImageSizeMeasure&) = delete;
    ImageSizeMeasure& operator=(const ImageSizeMeasure&) = delete;

    // Whether the size in `format` at `quality` is to be measured: not when it is being measured
    // or was measured already (a failed measurement is not repeated until the format or quality
    // changes). From now on it counts as asked.
    bool Ask(const std::string& format, int64_t quality)
    {
        if (m_quality == quality && m_format == format)
            return false;
        m_quality = quality;
        m_format = format;
        return true;
    }

    // Measures `copy` unless another format or quality was asked for since.
    void Measure(const DataItemPtr& copy, const std::string& format, int64_t quality)
    {
        if (m_quality != quality || m_format != format)
            return;
        m_predictor->SetItem(copy);
        m_predictor->Start();
    }

    void OnSizePredicted(bool success, unsigned long size) override
    {
        if (!success)
            LOG(WARNING) << "Failed to predict output size";
        else
            VLOG(1) << "Measured image output size: " << size;
        m_onDone(success, m_quality.value_or(0), uint64_t(size));
    }

private:
    std::shared_ptr<Converter::IItemSizePredictor> m_predictor;
    std::function<void(bool, int64_t, uint64_t)> m_onDone;
    std::optional<int64_t> m_quality;
    std::string m_format;
};

MediaFileListModel::MediaFileListModel(TranscoderModel& model,
                                       boost::intrusive_ptr<ClientAPI::PresetStorage> storage,
                                       QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
    , m_adapter(*this)
    , m_storage(std::move(storage))
{
    RegisterMediaFileMetaTypes();
    RegisterPathMetaTypes();
    m_adapter.SetRowReader(
        [&model, storage = boost::intrusive_ptr<const ClientAPI::PresetStorage>(m_storage)](
            unsigned int uid) { return ReadRowValues(uid, model, storage); },
        *this);
    // The join state is read with each item's event on the model's thread: asking the model on
    // this thread would wait for its lock, which probing workers take.
    m_adapter.SetStateReader([this] {
        const TranscoderModel::JoinState state = m_model.GetJoinState();
        const int bits = (state.possible ? kJoinPossible : 0) | (state.lossless ? kJoinLossless : 0);
        if (m_joinState.exchange(bits) != bits)
            QMetaObject::invokeMethod(this, &MediaFileListModel::JoinStateChanged, Qt::QueuedConnection);
    });
    m_model.RegisterEventHandler(&m_adapter);
}

MediaFileListModel::~MediaFileListModel()
{
    m_imageSizes.clear();
    m_model.UnregisterEventHandler(&m_adapter);
}

int MediaFileListModel::JoinOffset() const
{
    return m_model.IsJoinModeEnabled() ? 1 : 0;
}

bool MediaFileListModel::IsHeaderRow(const QModelIndex& index) const
{
    return index.isValid() && index.row() == 0 && JoinOffset() == 1;
}

RowValuesPtr MediaFileListModel::GetRowValues(unsigned int uid) const
{
    const auto helper = HelperOf(uid);
    return helper ? helper->GetValues() : RowValuesPtr();
}

QSharedPointer<MediaFileDataHelper> MediaFileListModel::HelperOf(unsigned int uid) const
{
    const auto it = m_helpers.find(uid);
    return it == m_helpers.end() ? QSharedPointer<MediaFileDataHelper>() : it->second;
}

int MediaFileListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_uids.size()) + JoinOffset();
}

QVariant MediaFileListModel::data(const QModelIndex& index, int role) const
{
    // Qt's own roles are not served (the view asks for them of every row at each layout).
    if (role < MFMR_UID || !index.isValid() || index.row() < 0 || index.column() < 0 || index.model() != this)
        return QVariant();
    const int h = JoinOffset();
    if (role == MFMR_CONVERSION_PAUSED) {
        const QVariant converting = data(index, MFMR_STATUS);
        return converting.isValid()
            ? QVariant(m_conversionPaused && converting.value<DataItemStatus>() == DIS_CONVERTING)
            : QVariant();
    }
    if (role == MFMR_ROW_KIND) {
        if (h == 0)
            return QVariant::fromValue(MFIS_NORMAL);
        return QVariant::fromValue(index.row() == 0 ? MFIS_JOIN_HEADER : MFIS_JOIN_MEMBER);
    }
    if (h == 1 && index.row() == 0)
        return HeaderData(role);
    const int position = index.row() - h;
    if (position < 0 || position >= int(m_uids.size()))
        return QVariant();
    // The view asks for many roles of every row at each layout: no shared-pointer copy here.
    const auto it = m_helpers.find(m_uids[size_t(position)]);
    return it != m_helpers.end() && it->second ? it->second->GetData(role) : QVariant();
}

QVariant MediaFileListModel::HeaderData(int role) const
{
    switch (role) {
    case MFMR_INPUT_SIZE: {
        qlonglong sum = 0;
        const int rows = rowCount();
        for (int row = 1; row < rows; ++row) {
            const QModelIndex i = index(row, 0);
            if (!data(i, MFMR_IN_SUMS).toBool())
                continue;
            bool ok = false;
            const qlonglong size = data(i, MFMR_INPUT_SIZE).toLongLong(&ok);
            sum += ok ? size : 0;
        }
        return sum;
    }
    case MFMR_PREVIEW_TYPE:
    case MFMR_PREVIEW:
    case MFMR_PREVIEW_PICTURE:
        return m_uids.empty() ? QVariant() : data(index(1, 0), role);
    case MFMR_LOW_VOLUME:
        return QVariant();
    default:
        return m_joinedHelper ? m_joinedHelper->GetData(role) : QVariant();
    }
}

bool MediaFileListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.model() != this)
        return false;
    // Cached texts are dropped whatever the list's state; everything else is the user's edit.
    if (role != MFMR_FLUSH_LOCALE_CACHES && !EditAllowed("edit a row"))
        return false;
    const int h = JoinOffset();
    if (h == 1 && index.row() == 0)
        return m_joinedHelper ? m_joinedHelper->SetData(role, value) : false;
    const int position = index.row() - h;
    if (position < 0 || position >= int(m_uids.size()))
        return false;
    const auto helper = HelperOf(m_uids[size_t(position)]);
    return helper ? helper->SetData(role, value) : false;
}

Qt::ItemFlags MediaFileListModel::flags(const QModelIndex& index) const
{
    if (!m_itemsEnabled || IsListClosed())
        return Qt::NoItemFlags;
    const Qt::ItemFlags all = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
        | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
    if (!index.isValid())
        return Qt::ItemIsDropEnabled; // a drop on the empty area below the rows
    if (IsHeaderRow(index))
        return (QAbstractListModel::flags(index) & ~all) | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return QAbstractListModel::flags(index) | all;
}

void MediaFileListModel::SetItemsEnabled(bool enabled)
{
    m_itemsEnabled = enabled;
}

bool MediaFileListModel::IsListClosed() const
{
    // Set on this thread the moment a batch is asked for, before the model's thread copies the
    // items it takes, and cleared once the batch ended.
    return m_model.IsTranscoding();
}

bool MediaFileListModel::EditAllowed(const char* what) const
{
    if (!IsListClosed())
        return true;
    LOG(INFO) << "Refused to " << what << ": a conversion is starting or running";
    return false;
}

// Model events ----------------------------------------------------------------------------------

void MediaFileListModel::OnModelStatusChanged(unsigned int status)
{
    // Rows of converting items say whether the batch is paused.
    const bool paused = (status & TMS_CONVERTING) && !(status & TMS_CAN_PAUSE);
    if (paused != m_conversionPaused) {
        m_conversionPaused = paused;
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {MFMR_CONVERSION_PAUSED});
    }
    emit TranscoderModelStatusChanged(status);
}

void MediaFileListModel::OnItemAdded(unsigned int uid)
{
    OnItemListAdded({uid});
}

void MediaFileListModel::OnRowValues(unsigned int uid, RowValuesPtr values)
{
    if (const auto helper = HelperOf(uid))
        m_adapter.Retire(helper->SetValues(std::move(values)));
    else if (m_joinedHelper && uid == m_joinedHelper->GetUid())
        m_adapter.Retire(m_joinedHelper->SetValues(std::move(values)));
    else
        m_adapter.Retire(std::exchange(m_arrivedValues[uid], std::move(values)));
}

void MediaFileListModel::OnItemListAdded(const std::vector<unsigned int>& uids)
{
    bool laterPart = false;
    for (unsigned int uid : uids)
        laterPart = m_laterPartUids.erase(uid) > 0 || laterPart;
    // Each item's values came with the event (a caller that announces items itself has them
    // read here). An item can be gone again before its event arrives; it gets no row.
    std::vector<QSharedPointer<MediaFileDataHelper>> fresh;
    for (unsigned int uid : uids) {
        RowValuesPtr values;
        if (const auto it = m_arrivedValues.find(uid); it != m_arrivedValues.end()) {
            values = std::move(it->second);
            m_arrivedValues.erase(it);
        }
        if (m_droppedUids.erase(uid) > 0)
            continue;
        if (uid == 0 || m_helpers.count(uid)
            || std::any_of(fresh.begin(), fresh.end(), [uid](const auto& h) { return h->GetUid() == uid; }))
            continue;
        // Values come with the model's event; an item without any is not listed (any more).
        if (!values || !values->listed)
            continue;
        auto helper = QSharedPointer<MediaFileDataHelper>::create(uid, m_model, m_storage);
        m_adapter.Retire(helper->SetValues(std::move(values)));
        helper->Update();
        // A duplicated item arrives analysed: its track choice is the copied one and stays.
        if (helper->GetValues()->status != DIS_ANALYSING)
            helper->KeepStreamChoice();
        fresh.push_back(std::move(helper));
    }
    if (fresh.empty())
        return;
    const int first = int(m_uids.size()) + JoinOffset();
    m_insertingLaterPart = laterPart;
    beginInsertRows(QModelIndex(), first, first + int(fresh.size()) - 1);
    for (auto& helper : fresh) {
        m_uids.push_back(helper->GetUid());
        if (!m_positionsStale)
            m_positions[helper->GetUid()] = int(m_uids.size()) - 1;
        m_helpers[helper->GetUid()] = helper;
    }
    endInsertRows();
    m_insertingLaterPart = false;
    // A duplicated item arrives ready: it gets no change event that would start its measure.
    for (const auto& helper : fresh)
        UpdateImageSizeMeasure(helper->GetUid(), *helper->GetValues());
}

void MediaFileListModel::OnItemChanged(unsigned int uid)
{
    const bool join = m_model.IsJoinModeEnabled();
    const int position = GetItemPosition(uid);
    if (position >= 0) {
        const auto helper = HelperOf(uid);
        if (!helper)
            return;
        helper->Update();
        const RowValuesPtr values = helper->GetValues();
        if (!values || !values->listed)
            return;
        if (values->status == DIS_READY)
            helper->FitAudioStreamsToFormat();
        UpdateImageSizeMeasure(uid, *helper->GetValues());
        const QModelIndex row = InternalPositionToIndex(size_t(position));
        emit dataChanged(row, row);
        if (join)
            emit dataChanged(index(0, 0), index(0, 0));
        emit ItemChanged(uid, join, join && m_joinedHelper && uid == m_joinedHelper->GetUid());
    } else if (join && uid != 0 && m_joinedHelper && uid == m_joinedHelper->GetUid()) {
        m_joinedHelper->Update();
        emit dataChanged(index(0, 0), index(0, 0));
    } else {
        m_arrivedValues.erase(uid);
    }
}

void MediaFileListModel::OnItemRemoved(unsigned int uid)
{
    // Rows leave through RemoveItem and RemoveAllFiles, which drop the uid first. A uid still
    // listed here was removed by the model itself (a DVD refused after scanning, say): its row
    // goes too, so no row stands for an item that no longer exists.
    const int position = GetItemPosition(uid);
    m_arrivedValues.erase(uid);
    m_droppedUids.erase(uid);
    if (position >= 0 && !m_model.GetItemState(uid))
        RemoveRowAt(position);
}

// Adding and removing ---------------------------------------------------------------------------

void MediaFileListModel::AddItem(const ioPath& path, boost::intrusive_ptr<const Conf::IPreset> preset)
{
    m_model.AddItem(path, preset);
}

void MediaFileListModel::AddListItems(const std::vector<ioPath>& paths,
                                      boost::intrusive_ptr<const Conf::IPreset> preset, const QString& folder)
{
    const std::string folderText = Util::QStringToUtf8(folder);
    const bool idle = m_pendingAdds.empty();
    // Kept as one block of text until their turn: copying thousands of path objects at once
    // would hold the GUI thread longer than adding them.
    PendingAdd pending;
    pending.preset = preset;
    pending.folder = folderText;
    size_t bytes = 0;
    for (const ioPath& path : paths)
        bytes += path.native().size();
    pending.text.reserve(bytes);
    pending.ends.reserve(paths.size());
    for (const ioPath& path : paths) {
        pending.text += path.native();
        pending.ends.push_back(pending.text.size());
    }
    if (!pending.ends.empty())
        m_pendingAdds.push_back(std::move(pending));
    // A short list is added at once; the first part of a long one waits for the next turn, as
    // its later parts do, since taking the list over already cost this turn its share.
    if (idle && paths.size() <= kAddChunkSize)
        AddNextPendingChunk();
    else if (idle && !m_pendingAdds.empty())
        QueuePendingChunk();
    // The parent folder of each path as parent_path() gives it, read off the text: a list of
    // thousands of files is checked without building a path object per file.
    const bool hasSubdir = std::any_of(paths.begin(), paths.end(), [&](const ioPath& p) {
        const std::string& text = p.native();
        const size_t slash = text.find_last_of('/');
        const std::string_view parent = slash == std::string::npos
            ? std::string_view()
            : std::string_view(text).substr(0, slash == 0 ? 1 : slash);
        return parent != folderText;
    });
    emit NeedToTrackFolderAdded(int(paths.size()), hasSubdir);
}

std::vector<ioPath> MediaFileListModel::PendingAdd::TakeChunk(size_t count)
{
    std::vector<ioPath> chunk;
    const size_t last = std::min(ends.size(), next + count);
    chunk.reserve(last - next);
    for (; next < last; ++next) {
        const size_t begin = next == 0 ? 0 : ends[next - 1];
        chunk.emplace_back(text.substr(begin, ends[next] - begin));
    }
    return chunk;
}

void MediaFileListModel::AddNextPendingChunk()
{
    if (m_pendingAdds.empty())
        return;
    // Chunks while this turn's time lasts (at least one), and while the turn's other work that
    // can wait leaves time.
    QElapsedTimer spent;
    spent.start();
    do {
        PendingAdd& pending = m_pendingAdds.front();
        const bool laterPart = pending.next > 0;
        const std::vector<ioPath> chunk = pending.TakeChunk(kAddChunkSize);
        const auto preset = pending.preset;
        const std::string folder = pending.folder;
        if (pending.Done())
            m_pendingAdds.pop_front();
        const std::vector<unsigned int> uids = m_model.AddListItems(chunk, preset, folder);
        if (laterPart)
            m_laterPartUids.insert(uids.begin(), uids.end());
    } while (!m_pendingAdds.empty() && spent.nsecsElapsed() < kAddTurnBudgetNs
             && EventLoopTurn::HasTimeForDeferrableWork());
    if (!m_pendingAdds.empty())
        QueuePendingChunk();
}

void MediaFileListModel::QueuePendingChunk()
{
    // One turn's call at a time, also when a flush or a cancel emptied the list meanwhile.
    if (m_addQueued)
        return;
    m_addQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_addQueued = false;
        AddLaterPendingChunk();
    });
}

void MediaFileListModel::AddLaterPendingChunk()
{
    // A turn that other work already made long is left to it, once in a row.
    if (!EventLoopTurn::HasTimeForDeferrableWork() && !m_addSkipped) {
        m_addSkipped = true;
        QueuePendingChunk();
        return;
    }
    m_addSkipped = false;
    AddNextPendingChunk();
}

void MediaFileListModel::FlushPendingAdds()
{
    while (!m_pendingAdds.empty()) {
        PendingAdd pending = std::move(m_pendingAdds.front());
        m_pendingAdds.pop_front();
        m_model.AddListItems(pending.TakeChunk(pending.ends.size()), pending.preset, pending.folder);
    }
}

void MediaFileListModel::CancelPendingAdds()
{
    m_pendingAdds.clear();
}

void MediaFileListModel::AddDVD(const ioPath& path, boost::intrusive_ptr<const Conf::IPreset> preset)
{
    const ioPath folder = Core::AddDirectorySuffixIfRequired(path, "VIDEO_TS");
    QPointer<MediaFileListModel> self(this);
    m_model.AddDVD(folder, preset, [self](const ioPath& failed, Proc::TranscodingErrors error) {
        // The model reports on its own thread; the text is built and shown on the GUI thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, failed, error] {
                if (self)
                    self->NotifyDVDAddingFailed(failed, error);
            },
            Qt::QueuedConnection);
    });
}

void MediaFileListModel::NotifyDVDAddingFailed(const ioPath& path, Proc::TranscodingErrors error)
{
    const QString where = Util::Utf8ToQString(path.string());
    const QString text = error == Proc::INCORRECT_FILE_PATH
        ? tr("Cannot open DVD from the specified folder: \"%1\"\nPlease move the file(s) to a path "
             "containing "
             "only Latin (non-Unicode) characters and try again.")
              .arg(where)
        : tr("Sorry, failed to open DVD in the folder \"%1\"").arg(where);
    // The alert reads markup: a folder name such as "<b>" is shown as it is, not obeyed.
    emit Error(QString(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
}

void MediaFileListModel::DuplicateItems(const std::vector<unsigned int>& uids)
{
    if (!EditAllowed("duplicate rows"))
        return;
    m_model.DuplicateItems(uids);
}

void MediaFileListModel::RemoveItem(size_t row)
{
    if (row >= size_t(rowCount()))
        return;
    const int position = int(row) - JoinOffset();
    if (position < 0 || position >= int(m_uids.size()))
        return;
    if (!EditAllowed("remove a row"))
        return;
    RemoveRowAt(position);
}

void MediaFileListModel::RemoveRowAt(int position)
{
    const unsigned int uid = m_uids[size_t(position)];
    emit ItemAboutToRemove(uid);
    // A receiver may have changed the list; find the uid again.
    const int current = GetItemPosition(uid);
    if (current < 0)
        return;
    const int h = JoinOffset();
    beginRemoveRows(QModelIndex(), current + h, current + h);
    m_model.RemoveItem(uid);
    m_helpers.erase(uid);
    m_imageSizes.erase(uid);
    m_uids.erase(m_uids.begin() + current);
    m_positions.erase(uid);
    // The rows below moved up: their positions are found again at the next look-up.
    m_positionsStale = m_positionsStale || current < int(m_uids.size());
    endRemoveRows();
    if (h == 1)
        emit dataChanged(index(0, 0), index(0, 0));
}

bool MediaFileListModel::RemoveItemByUid(unsigned int uid)
{
    // While a batch is on its way or runs, an item it may take or still holds stays: a ready
    // item (the batch's copies may not be made yet), a waiting or a converting one.
    if (IsListClosed()) {
        const ItemStatePtr state = m_model.GetItemState(uid);
        if (state
            && (state->status == DIS_READY || state->status == DIS_WAITING
                || state->status == DIS_CONVERTING)) {
            LOG(INFO) << "Item " << uid << " stays in the list: a conversion is starting or running";
            return false;
        }
    }
    const int position = GetItemPosition(uid);
    if (position >= 0) {
        RemoveRowAt(position);
        return true;
    }
    m_droppedUids.insert(uid);
    m_model.RemoveItem(uid);
    return true;
}

void MediaFileListModel::RemoveItem(const QPersistentModelIndex& index)
{
    if (!index.isValid())
        return;
    RemoveItem(size_t(index.row()));
}

void MediaFileListModel::RemoveAllFiles()
{
    if (!EditAllowed("clear the list"))
        return;
    m_pendingAdds.clear();
    m_laterPartUids.clear();
    emit ItemAboutToRemove(0);
    const int h = JoinOffset();
    if (m_uids.empty()) {
        m_model.RemoveAllItems();
        return;
    }
    beginRemoveRows(QModelIndex(), h, int(m_uids.size()) + h - 1);
    m_model.RemoveAllItems();
    m_uids.clear();
    m_positions.clear();
    m_positionsStale = false;
    m_helpers.clear();
    m_arrivedValues.clear();
    m_imageSizes.clear();
    endRemoveRows();
#ifdef __GLIBC__
    // The C library keeps what a long list freed for later use: hand it back to the system
    // once the rows' widgets are gone too.
    QTimer::singleShot(0, [] { malloc_trim(0); });
#endif
}

// Image output size ------------------------------------------------------------------------------

void MediaFileListModel::UpdateImageSizeMeasure(unsigned int uid, const RowValues& values)
{
    if (!values.listed)
        return;
    if (!values.outputMeasured) {
        m_imageSizes.erase(uid);
        return;
    }
    // Only a probed item that waits for conversion is measured; while it converts or after
    // it, the last measurement stands.
    if (values.status != DIS_READY)
        return;
    auto& measure = m_imageSizes[uid];
    if (!measure)
        measure =
            std::make_unique<ImageSizeMeasure>([this, uid](bool success, int64_t quality, uint64_t bytes) {
                OnImageSizeMeasured(uid, success, quality, bytes);
            });
    const std::string format = values.imageFormat;
    const int64_t quality = values.imageQuality;
    if (!measure->Ask(format, quality))
        return;
    // Measured on a private copy of the item, made on the model's thread.
    QPointer<MediaFileListModel> self(this);
    m_model.CopyItem(uid, [self, uid, format, quality](DataItemPtr copy) {
        if (!copy)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, uid, format, quality, copy] {
                if (!self)
                    return;
                const auto it = self->m_imageSizes.find(uid);
                if (it != self->m_imageSizes.end() && it->second)
                    it->second->Measure(copy, format, quality);
            },
            Qt::QueuedConnection);
    });
}

void MediaFileListModel::OnImageSizeMeasured(unsigned int uid, bool success, int64_t quality, uint64_t bytes)
{
    const int position = GetItemPosition(uid);
    if (position < 0)
        return;
    // The item keeps the measured size (set on the model's thread): its row values are read
    // again there and come with the change event.
    if (success)
        m_model.UpdateItem(
            uid, [quality, bytes](DataItem& item) { item.SetPredictedImageSize(quality, bytes); }, {});
    else
        m_model.NotifyItemChanged(uid);
}

// Look-up ---------------------------------------------------------------------------------------

unsigned int MediaFileListModel::GetUidByIndex(size_t row) const
{
    if (row >= size_t(rowCount()))
        return 0;
    return GetUidByIndex(index(int(row), 0));
}

unsigned int MediaFileListModel::GetUidByIndex(const QModelIndex& index) const
{
    const int position = IndexToInternalPosition(index);
    if (!index.isValid() || position < 0 || position >= int(m_uids.size()))
        return 0;
    return m_uids[size_t(position)];
}

QModelIndex MediaFileListModel::GetIndexByUid(unsigned int uid) const
{
    const int position = GetItemPosition(uid);
    return position < 0 ? QModelIndex() : InternalPositionToIndex(size_t(position));
}

int MediaFileListModel::GetItemPosition(unsigned int uid) const
{
    if (m_positionsStale) {
        m_positions.clear();
        m_positions.reserve(m_uids.size());
        for (size_t position = 0; position < m_uids.size(); ++position)
            m_positions.emplace(m_uids[position], int(position));
        m_positionsStale = false;
    }
    const auto it = m_positions.find(uid);
    return it == m_positions.end() ? -1 : it->second;
}

QModelIndex MediaFileListModel::InternalPositionToIndex(size_t position) const
{
    return index(int(position) + JoinOffset(), 0);
}

int MediaFileListModel::IndexToInternalPosition(const QModelIndex& index) const
{
    return index.row() - JoinOffset();
}

QModelIndex MediaFileListModel::GetFirstSelectedIndex() const
{
    return m_uids.empty() ? QModelIndex() : index(JoinOffset(), 0);
}

QModelIndex MediaFileListModel::GetJoinedFileIndex() const
{
    return JoinOffset() == 1 ? index(0, 0) : QModelIndex();
}

void MediaFileListModel::RefreshItem(uint32_t uid)
{
    const int position = GetItemPosition(uid);
    const auto helper = HelperOf(uid);
    if (position < 0 || !helper)
        return;
    helper->Refresh();
}

// Row edits and apply-to-all --------------------------------------------------------------------

void MediaFileListModel::UpdateData(const QPersistentModelIndex& index, const QVariant& value, int role)
{
    const QModelIndex i(index);
    // A refused edit is announced all the same: the row shows its item's values again.
    setData(i, value, role);
    unsigned int uid = GetUidByIndex(i);
    if (uid == 0 && IsHeaderRow(i))
        uid = m_model.GetJoinedItemUid();
    if (uid != 0)
        m_model.NotifyItemChanged(uid);
}

void MediaFileListModel::SetDataForItem(int role, const QVariant& value)
{
    if (role != MFMR_FLUSH_LOCALE_CACHES && !EditAllowed("edit every row"))
        return;
    const std::vector<unsigned int> uids = m_uids;
    for (unsigned int uid : uids) {
        const auto helper = HelperOf(uid);
        if (!helper)
            continue;
        // Each change is made on the model's thread and its event redraws the row.
        helper->SetData(role, value);
        if (role == MFMR_SELECTED_AUDIO_STREAMS)
            emit AudiosIndexesChanged(uid);
    }
}

void MediaFileListModel::OnApplyAudioToAllRequested(uint32_t itemUid, const QVector<int>& indexes)
{
    if (!EditAllowed("apply audio tracks to every row"))
        return;
    const ItemStatePtr source = m_model.GetItemState(itemUid);
    if (!source || GetItemPosition(itemUid) < 0)
        return;
    const AudioChoice value(static_cast<unsigned long>(source->Streams(ModelStreamInfo::Audio).size()),
                            indexes);
    SetDataForItem(MFMR_SELECTED_AUDIO_STREAMS, QVariant::fromValue(value));
    emit AppliedAudioToAll();
}

void MediaFileListModel::OnApplySubtitlesToAllRequested(uint32_t itemUid)
{
    if (!EditAllowed("apply subtitles to every row"))
        return;
    const ItemStatePtr source = m_model.GetItemState(itemUid);
    const auto helper = HelperOf(itemUid);
    if (!source || !helper || GetItemPosition(itemUid) < 0)
        return;
    // The choice the row shows (its picker's edit may still be on its way to the item).
    const SubtitlesManager* shown = helper->GetSubtitles();
    const size_t checked = shown ? shown->GetCurrentIndexChecked() : source->subtitleChoice;
    const SubtitlesChoice value(
        static_cast<unsigned long>(checked),
        static_cast<unsigned long>(source->Streams(ModelStreamInfo::Subtitle).size()));
    SetDataForItem(MFMR_APPLY_SUBTITLES, QVariant::fromValue(value));
    emit AppliedSubtitlesToAll();
}

void MediaFileListModel::OnApplyBitrateToAllRequested(uint32_t itemUid, const TrimmedPreset& accepted)
{
    // The preset as the editor handed it: the item's state may still be the one before.
    if (GetItemPosition(itemUid) < 0)
        return;
    const std::string mode = accepted.GetBitrateMode();
    if (mode.empty())
        return;
    const bool vbr = mode == Conf::IFormatCodec::TAG_BITRATE_MODE_VBR;
    // A quality travels on the editors' scale: each item's encoder takes it in its own terms.
    const auto main = vbr ? accepted.GetScaledQuality() : accepted.GetBitrate();
    if (!main)
        return;
    boost::optional<long long> image;
    if (const auto q = accepted.GetVideoValue(Converter::PRESET_KEY_IMAGE_QUALITY))
        image = *q;
    const BitrateChoice value(qMakePair(mode, boost::optional<long long>(*main)), image);
    SetDataForItem(MFMR_APPLY_BITRATE, QVariant::fromValue(value));
}

void MediaFileListModel::ApplyEffectToAllItems(uint32_t itemUid, const std::vector<std::string>& effectsGroup)
{
    if (!EditAllowed("apply effects to every row"))
        return;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& classId : effectsGroup) {
        if (classId == Proc::SettingsWatermarkMixer::CLASS_ID) {
            pairs.emplace_back(classId, Proc::kWatermarkTag);
            pairs.emplace_back(classId, Proc::kCaptionsTag);
        } else {
            pairs.emplace_back(classId, std::string());
        }
    }
    m_model.ApplyEffectToAllItems(itemUid, pairs);
}

void MediaFileListModel::CopyRowItem(const QModelIndex& index, QObject* context,
                                     std::function<void(DataItemPtr)> then) const
{
    if (!index.isValid() || IsHeaderRow(index))
        return;
    const unsigned int uid = GetUidByIndex(index);
    if (uid == 0)
        return;
    QPointer<QObject> guard(context);
    m_model.CopyItem(uid, [guard, then = std::move(then)](DataItemPtr copy) {
        if (!copy)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, then, copy] {
                if (guard)
                    then(copy);
            },
            Qt::QueuedConnection);
    });
}

// Join mode -------------------------------------------------------------------------------------

void MediaFileListModel::SetJoinModeEnabled(bool enable)
{
    if (m_model.IsJoinModeEnabled() == enable)
        return;
    if (enable && !IsJoinPossible())
        return;
    if (enable) {
        beginInsertRows(QModelIndex(), 0, 0);
        m_model.SetJoinModeEnabled(true);
        m_joinedHelper =
            std::make_unique<MediaFileDataHelper>(m_model.GetJoinedItemUid(), m_model, m_storage);
        m_joinedHelper->Refresh();
        endInsertRows();
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
    } else {
        beginRemoveRows(QModelIndex(), 0, 0);
        m_model.SetJoinModeEnabled(false);
        m_joinedHelper.reset();
        endRemoveRows();
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
    }
}

bool MediaFileListModel::IsJoinPossible() const
{
    return m_uids.size() >= 2 && (m_joinState.load() & kJoinPossible);
}

bool MediaFileListModel::IsLosslessJoinPossible() const
{
    return !m_uids.empty() && (m_joinState.load() & kJoinLossless);
}

} // namespace Velmora
