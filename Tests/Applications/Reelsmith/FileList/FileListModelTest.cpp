// The file list model over a real transcoder model with fixture files: rows, roles, join mode,
// drag and drop, apply-to-all, and the audio-track and subtitle choices.

#include "FileListTestSupport.h"
#include "Support/ModelItems.h"
#include "TestSupport.h"

#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/FileList/RowPictureCache.h"
#include "TranscodeBase/ItemSizePredictor.h"

#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>

using namespace Velmora;
using Velmora::Test::ChangeItem;
using Velmora::Test::FixturePath;
using Velmora::Test::PresetOfFormat;
using Velmora::Test::Storage;
using Velmora::Test::WaitFor;

namespace {

class FileListModel : public testing::Test
{
protected:
    void SetUp() override
    {
        list = std::make_unique<MediaFileListModel>(model, Storage());
        tester = std::make_unique<QAbstractItemModelTester>(
            list.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    void TearDown() override
    {
        tester.reset();
        list.reset();
    }

    // Adds fixtures and waits until every row is there and analysed.
    std::vector<unsigned int> Add(const std::vector<QString>& names, Conf::PresetPtr preset = nullptr)
    {
        std::vector<ioPath> paths;
        for (const auto& n : names)
            paths.push_back(ioPath::FromQString(FixturePath(n)));
        const size_t before = list->GetItemCount();
        list->AddListItems(paths, preset, FixturePath(""));
        EXPECT_TRUE(WaitFor([&] {
            if (list->GetItemCount() != before + names.size())
                return false;
            for (size_t p = before; p < list->GetItemCount(); ++p) {
                const auto status = list->data(list->InternalPositionToIndex(p), MFMR_STATUS);
                if (!status.isValid() || status.toInt() == DIS_ANALYSING)
                    return false;
            }
            return true;
        }));
        std::vector<unsigned int> uids;
        for (size_t p = before; p < list->GetItemCount(); ++p)
            uids.push_back(list->GetUidByIndex(list->InternalPositionToIndex(p)));
        // Let every row's last change event arrive (stream labels are built on them); probes end
        // in any order, so each added row is checked. At most 5 s: a row without sound keeps an
        // empty list.
        (void)QTest::qWaitFor(
            [&] {
                for (size_t p = before; p < list->GetItemCount(); ++p) {
                    if (list->data(list->InternalPositionToIndex(p), MFMR_AUDIO_STREAMS)
                            .toStringList()
                            .isEmpty())
                        return false;
                }
                return true;
            },
            5000);
        return uids;
    }

    std::vector<unsigned int> Order() const
    {
        std::vector<unsigned int> out;
        for (size_t p = 0; p < list->GetItemCount(); ++p)
            out.push_back(list->GetUidByIndex(list->InternalPositionToIndex(p)));
        return out;
    }

    // Every row's uid leads back to that row (uids are looked up, not searched for).
    void ExpectUidsLeadToTheirRows() const
    {
        for (size_t p = 0; p < list->GetItemCount(); ++p)
            EXPECT_EQ(list->GetItemPosition(list->GetUidByIndex(list->InternalPositionToIndex(p))), int(p))
                << "row " << p;
    }

    std::unique_ptr<QMimeData> Payload(const std::vector<unsigned int>& uids) const
    {
        QModelIndexList indexes;
        for (unsigned int uid : uids)
            indexes.append(list->GetIndexByUid(uid));
        return std::unique_ptr<QMimeData>(list->mimeData(indexes));
    }

    TranscoderModel model;
    std::unique_ptr<MediaFileListModel> list;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(FileListModel, RowsCarryTheRoleTable)
{
    const auto uids = Add({"video_tone.mp4", "audio_mono.mp3", "two_audio_subs.mkv"});
    ASSERT_EQ(list->rowCount(), 3);
    const QModelIndex video = list->GetIndexByUid(uids[0]);
    EXPECT_EQ(list->data(video, MFMR_UID).toUInt(), uids[0]);
    EXPECT_EQ(list->data(video, MFMR_ROW_KIND).toInt(), MFIS_NORMAL);
    EXPECT_EQ(list->data(video, MFMR_TITLE).toString(), "video_tone.mp4");
    EXPECT_NEAR(list->data(video, MFMR_DURATION).toLongLong(), 1000000, 100000);
    EXPECT_EQ(list->data(video, MFMR_INPUT_SIZE).toLongLong(),
              QFileInfo(FixturePath("video_tone.mp4")).size());
    EXPECT_EQ(list->data(video, MFMR_STATUS).toInt(), DIS_READY);
    EXPECT_TRUE(list->data(video, MFMR_IN_SUMS).toBool());
    EXPECT_EQ(list->data(video, MFMR_PROCESSING_ERROR).value<Proc::ProcessingError>().GetErrorCode(), 0);
    EXPECT_TRUE(list->data(video, MFMR_OUTPUT_FILE_NAME).toString().endsWith(".mp4"));
    EXPECT_TRUE(list->data(video, MFMR_OUTPUT_SIZE).canConvert<SizePair>());
    EXPECT_GT(list->data(video, MFMR_OUTPUT_SIZE).value<SizePair>().second, 0u);
    for (int role : {int(MFMR_RESERVED_274), int(MFMR_RESERVED_280), int(MFMR_SELECTION),
                     int(MFMR_FLUSH_LOCALE_CACHES), int(MFMR_APPLY_BITRATE), int(Qt::DisplayRole)})
        EXPECT_FALSE(list->data(video, role).isValid()) << role;

    const int preview = list->data(video, MFMR_PREVIEW_TYPE).toInt();
    EXPECT_TRUE(preview == MFIPT_PREVIEW || preview == MFIPT_VIDEO);
    if (preview == MFIPT_PREVIEW) {
        EXPECT_FALSE(list->data(video, MFMR_PREVIEW).value<QPixmap>().isNull());
    }
    EXPECT_EQ(list->data(list->GetIndexByUid(uids[1]), MFMR_PREVIEW_TYPE).toInt(), MFIPT_AUDIO);

    // Stream labels always end with the entry for "none".
    const QStringList videoLabels = list->data(video, MFMR_VIDEO_STREAMS).toStringList();
    ASSERT_EQ(videoLabels.size(), 2);
    EXPECT_TRUE(videoLabels[0].contains("64x48")) << videoLabels[0].toStdString();
    EXPECT_EQ(videoLabels.last(), "No Video");
    EXPECT_EQ(list->data(list->GetIndexByUid(uids[1]), MFMR_VIDEO_STREAMS).toStringList(),
              QStringList{"No Video"});
    const QStringList twoTracks = list->data(list->GetIndexByUid(uids[2]), MFMR_AUDIO_STREAMS).toStringList();
    ASSERT_EQ(twoTracks.size(), 3);
    EXPECT_EQ(twoTracks.last(), "No Audio");
    EXPECT_TRUE(twoTracks[1].contains("fre") || twoTracks[1].contains("Fr")) << twoTracks[1].toStdString();
}

TEST_F(FileListModel, HelperWithoutItemAnswersNothing)
{
    MediaFileDataHelper helper(0, model, Storage());
    for (int role = MFMR_FIRST; role <= MFMR_OUTPUT_FORMAT_ID; ++role)
        EXPECT_FALSE(helper.GetData(role).isValid()) << role;
    EXPECT_FALSE(helper.SetData(MFMR_SELECTED_AUDIO_STREAMS, QVariant::fromValue(AudioChoice(0, {}))));
    EXPECT_FALSE(helper.SetData(MFMR_UPDATE_SUBTITLES, QVariant()));
    EXPECT_FALSE(helper.SetData(MFMR_APPLY_SUBTITLES, QVariant::fromValue(SubtitlesChoice(0, 0))));
    EXPECT_FALSE(helper.SetData(MFMR_APPLY_BITRATE, QVariant::fromValue(BitrateChoice())));
    EXPECT_FALSE(helper.SetData(MFMR_TITLE, QString("x")));
}

TEST_F(FileListModel, LongListsReachTheModelInChunksInTheirOrder)
{
    // Missing files are enough: the order and the chunking are what is looked at.
    std::vector<ioPath> paths;
    for (int i = 0; i < 1200; ++i)
        paths.push_back(ioPath::FromQString(Velmora::Test::RunFolder() + QString("/missing-%1.mp4").arg(i)));
    list->AddListItems(paths, nullptr, Velmora::Test::RunFolder());
    EXPECT_EQ(model.GetItemCount(), 0u) << "even the first part waits for a later turn";
    EXPECT_TRUE(list->HasPendingAdds());
    ASSERT_TRUE(WaitFor([&] { return model.GetItemCount() == paths.size(); }));
    EXPECT_FALSE(list->HasPendingAdds());
    for (size_t i = 0; i < paths.size(); i += 199)
        EXPECT_EQ(model.GetItemByIndex(i)->GetInputPath(), paths[i].utf8()) << i;

    // A flush hands over everything still waiting at once; removing all drops what waits.
    list->AddListItems(paths, nullptr, Velmora::Test::RunFolder());
    list->FlushPendingAdds();
    model.WaitForOwnChanges(); // listed by the model's thread
    EXPECT_EQ(model.GetItemCount(), 2 * paths.size());
    list->AddListItems(paths, nullptr, Velmora::Test::RunFolder());
    list->RemoveAllFiles();
    EXPECT_FALSE(list->HasPendingAdds());
    QCoreApplication::processEvents();
    model.WaitForOwnChanges();
    EXPECT_EQ(model.GetItemCount(), 0u);

    // A short list is handed over at once.
    list->AddListItems({paths[0], paths[1]}, nullptr, Velmora::Test::RunFolder());
    model.WaitForOwnChanges();
    EXPECT_EQ(model.GetItemCount(), 2u);
}

TEST_F(FileListModel, TesterStaysCleanThroughEveryChange)
{
    auto uids = Add({"video_tone.mp4", "video_2s.mp4", "video_tone.mp4"});
    QSignalSpy removing(list.get(), &MediaFileListModel::ItemAboutToRemove);

    list->DuplicateItems({uids[0]});
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == 4; }));

    list->SetJoinModeEnabled(true);
    ASSERT_EQ(list->rowCount(), 5);
    EXPECT_EQ(list->data(list->index(0, 0), MFMR_ROW_KIND).toInt(), MFIS_JOIN_HEADER);
    EXPECT_EQ(list->data(list->index(4, 0), MFMR_ROW_KIND).toInt(), MFIS_JOIN_MEMBER);
    list->RemoveItem(size_t(0)); // the header row
    EXPECT_EQ(list->rowCount(), 5);
    EXPECT_EQ(removing.count(), 0);

    list->RemoveItem(size_t(2));
    EXPECT_EQ(list->rowCount(), 4);
    ASSERT_EQ(removing.count(), 1);
    EXPECT_EQ(removing.at(0).at(0).toUInt(), uids[1]);
    model.WaitForOwnChanges();
    EXPECT_EQ(list->GetItemCount(), model.GetItemCount());
    EXPECT_EQ(list->GetItemPosition(uids[1]), -1);
    ExpectUidsLeadToTheirRows();

    // Results of workers for a row already removed change nothing.
    list->OnItemChanged(uids[1]);
    list->OnItemListAdded({uids[1]});
    list->OnItemAdded(uids[1]);
    list->OnItemListAdded({});
    EXPECT_EQ(list->rowCount(), 4);
    EXPECT_FALSE(list->GetIndexByUid(uids[1]).isValid());

    list->SetJoinModeEnabled(false);
    EXPECT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->data(list->index(0, 0), MFMR_ROW_KIND).toInt(), MFIS_NORMAL);

    const auto payload = Payload({list->GetUidByIndex(size_t(0))});
    EXPECT_TRUE(list->dropMimeData(payload.get(), Qt::MoveAction, -1, 0, QModelIndex()));
    ExpectUidsLeadToTheirRows();

    list->RemoveAllFiles();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(removing.last().at(0).toUInt(), 0u);
    list->RemoveAllFiles(); // nothing left: no rows announced
    model.WaitForOwnChanges();
    EXPECT_EQ(model.GetItemCount(), 0u);
}

TEST_F(FileListModel, DuplicatedRowsShowTheirStreamsAndChoice)
{
    const auto uids = Add({"two_audio_subs.mkv"});
    const QModelIndex source = list->GetIndexByUid(uids[0]);
    ASSERT_TRUE(list->setData(source, QVariant::fromValue(AudioChoice(2, {1})), MFMR_SELECTED_AUDIO_STREAMS));
    // The choice is made on the model's thread; the row shows it once made.
    ASSERT_TRUE(
        WaitFor([&] { return list->data(source, MFMR_SELECTED_AUDIO_STREAMS).toList() == QVariantList{1}; }));
    list->DuplicateItems({uids[0]});
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == 2; }));
    const QModelIndex copy = list->InternalPositionToIndex(1);
    ASSERT_EQ(list->data(source, MFMR_VIDEO_STREAMS).toStringList().size(), 2);
    EXPECT_EQ(list->data(copy, MFMR_VIDEO_STREAMS), list->data(source, MFMR_VIDEO_STREAMS));
    EXPECT_EQ(list->data(copy, MFMR_AUDIO_STREAMS), list->data(source, MFMR_AUDIO_STREAMS));
    EXPECT_EQ(list->data(copy, MFMR_SELECTED_AUDIO_STREAMS).toList(), QVariantList{1});
    // Later changes of the copy keep the choice it copied.
    list->OnItemChanged(list->GetUidByIndex(copy));
    EXPECT_EQ(list->data(copy, MFMR_SELECTED_AUDIO_STREAMS).toList(), QVariantList{1});
}

TEST_F(FileListModel, PictureRowsShowTheMeasuredOutputSize)
{
    const auto preset = PresetOfFormat("jpg");
    ASSERT_TRUE(preset);
    QSignalSpy changes(list.get(), &QAbstractItemModel::dataChanged);
    const auto uids = Add({"image.png"}, preset);
    ASSERT_EQ(uids.size(), 1u);
    ASSERT_TRUE(model.GetItemState(uids[0]));
    const QModelIndex row = list->GetIndexByUid(uids[0]);
    auto size = [&] { return list->data(row, MFMR_OUTPUT_SIZE).value<SizePair>(); };
    // An estimate is a range; a measured size is one number.
    auto measured = [&] { return size().first > 0 && size().first == size().second; };

    ASSERT_TRUE(WaitFor(measured)) << size().first << " - " << size().second;
    const quint64 atDefault = size().first;
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [&](const QList<QVariant>& args) {
        return args.at(0).toModelIndex().row() <= row.row() && args.at(1).toModelIndex().row() >= row.row();
    }));

    // A lower quality is measured again and gives a smaller picture.
    TrimmedPreset lower = *model.GetItemState(uids[0])->preset;
    lower.SetImageQuality(5);
    ASSERT_NE(lower.GetImageQuality(), model.GetItemState(uids[0])->preset->GetImageQuality());
    ASSERT_TRUE(ChangeItem(model, uids[0], [lower](DataItem& item) { item.SetTrimmedPreset(lower); }));
    ASSERT_TRUE(WaitFor([&] { return measured() && size().first != atDefault; }))
        << size().first << " - " << size().second;
    EXPECT_LT(size().first, atDefault);

    // Removing the row while nothing runs leaves no measurement behind.
    list->RemoveItem(size_t(0));
    EXPECT_TRUE(WaitFor([] { return Converter::ItemSizePredictorFactory::RunningMeasurements() == 0; }));
}

TEST_F(FileListModel, ItemRemovedByTheModelLeavesTheList)
{
    const auto uids = Add({"video_tone.mp4", "video_2s.mp4"});
    QSignalSpy removing(list.get(), &MediaFileListModel::ItemAboutToRemove);
    model.RemoveItem(uids[0]);
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == 1; }));
    EXPECT_EQ(removing.count(), 1);
    EXPECT_EQ(list->GetUidByIndex(size_t(0)), uids[1]);
}

TEST_F(FileListModel, JoinHeaderShowsSumsAndCannotBeDragged)
{
    Add({"video_tone.mp4"});
    list->SetJoinModeEnabled(true);
    EXPECT_FALSE(model.IsJoinModeEnabled()) << "one item cannot be joined";
    EXPECT_FALSE(list->IsJoinPossible());

    Add({"video_2s.mp4", "video_tone.mp4"});
    ASSERT_TRUE(list->IsJoinPossible());
    list->SetJoinModeEnabled(true);
    ASSERT_EQ(list->rowCount(), 4);
    const QModelIndex header = list->index(0, 0);
    // The joined item is made and announced by the model's thread.
    ASSERT_TRUE(WaitFor([&] { return list->data(header, MFMR_SELECTION).toInt() == 3; }));
    qlonglong sum = 0;
    qlonglong duration = 0;
    for (int row = 1; row < 4; ++row) {
        sum += list->data(list->index(row, 0), MFMR_INPUT_SIZE).toLongLong();
        duration += list->data(list->index(row, 0), MFMR_DURATION).toLongLong();
    }
    EXPECT_EQ(list->data(header, MFMR_INPUT_SIZE).toLongLong(), sum);
    // The joined item's own values come with its event.
    EXPECT_TRUE(WaitFor([&] { return list->data(header, MFMR_DURATION).toLongLong() == duration; }))
        << list->data(header, MFMR_DURATION).toLongLong() << " of " << duration;
    EXPECT_EQ(list->data(header, MFMR_SELECTION).toInt(), 3);
    EXPECT_EQ(list->data(header, MFMR_PREVIEW_TYPE), list->data(list->index(1, 0), MFMR_PREVIEW_TYPE));
    EXPECT_FALSE(list->data(header, MFMR_LOW_VOLUME).isValid());
    EXPECT_EQ(list->GetUidByIndex(header), 0u);
    EXPECT_EQ(list->flags(header) & ~Qt::ItemNeverHasChildren, Qt::ItemIsEditable | Qt::ItemIsEnabled);
    EXPECT_TRUE(list->flags(list->index(1, 0)) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(list->flags(QModelIndex()) & Qt::ItemIsDropEnabled);

    list->SetItemsEnabled(false);
    EXPECT_EQ(list->flags(list->index(1, 0)), Qt::NoItemFlags);
    list->SetItemsEnabled(true);

    // Removing a file row updates the header's sum; the two copies of one file left can be
    // joined without re-encoding until one is trimmed (the list learns it with the item's event,
    // as the editors announce their changes).
    const qlonglong second = list->data(list->index(2, 0), MFMR_INPUT_SIZE).toLongLong();
    list->RemoveItem(size_t(2));
    EXPECT_EQ(list->data(list->index(0, 0), MFMR_INPUT_SIZE).toLongLong(), sum - second);
    EXPECT_TRUE(WaitFor([&] { return list->IsLosslessJoinPossible(); }));
    QSignalSpy joinChanged(list.get(), &MediaFileListModel::JoinStateChanged);
    const unsigned int trimmed = list->GetUidByIndex(size_t(1));
    ASSERT_TRUE(ChangeItem(model, trimmed, [](DataItem& item) { item.SetTrim(0, 500000); }));
    EXPECT_TRUE(WaitFor([&] { return !list->IsLosslessJoinPossible() && joinChanged.count() > 0; }));
}

struct DropCase
{
    const char* name;
    bool join;
    std::vector<int> dragged;  // positions, in drag order
    int row;                   // drop row argument
    int onPosition;            // >= 0: dropped on the item at this position (parent index)
    std::vector<int> expected; // new order as old positions
};

class FileListDrop : public FileListModel, public testing::WithParamInterface<DropCase>
{};

TEST_P(FileListDrop, MovesRows)
{
    const DropCase& c = GetParam();
    const auto uids =
        Add({"video_tone.mp4", "video_tone.mp4", "video_tone.mp4", "video_tone.mp4", "video_tone.mp4"});
    ASSERT_EQ(uids.size(), 5u);
    if (c.join) {
        list->SetJoinModeEnabled(true);
        ASSERT_EQ(list->rowCount(), 6);
    }
    std::vector<unsigned int> dragged;
    for (int p : c.dragged)
        dragged.push_back(uids[size_t(p)]);
    // What is kept per row (a selection, a row's picture, a row widget) holds persistent
    // indexes: each must follow its item to its new row. The fixture's model tester checks the
    // moves announced.
    std::vector<QPersistentModelIndex> rows;
    RowPictureCache pictures;
    std::map<unsigned int, qint64> pictureOf;
    for (unsigned int uid : uids) {
        rows.emplace_back(list->GetIndexByUid(uid));
        QPixmap picture(4, 4);
        picture.fill(QColor::fromHsv(int(uid % 360), 255, 255));
        pictures.Keep(rows.back(), picture);
        pictureOf[uid] = picture.cacheKey();
    }
    QSignalSpy dropped(list.get(), &MediaFileListModel::ElementDropped);
    QSignalSpy changed(list.get(), &QAbstractItemModel::dataChanged);
    const auto payload = Payload(dragged);
    const QModelIndex parent =
        c.onPosition >= 0 ? list->InternalPositionToIndex(size_t(c.onPosition)) : QModelIndex();
    EXPECT_TRUE(list->dropMimeData(payload.get(), Qt::CopyAction, c.row, 0, parent));
    for (size_t p = 0; p < uids.size(); ++p) {
        EXPECT_EQ(list->GetUidByIndex(rows[p]), uids[p]) << "the row kept for item " << p;
        EXPECT_EQ(pictures.Find(list->GetIndexByUid(uids[p]), QSize(4, 4)).cacheKey(), pictureOf[uids[p]])
            << "the picture of item " << p;
    }
    for (const QList<QVariant>& change : changed)
        EXPECT_EQ(change.at(0).toModelIndex().row(), 0) << "only the join header changes";

    std::vector<unsigned int> expected;
    for (int p : c.expected)
        expected.push_back(uids[size_t(p)]);
    EXPECT_EQ(Order(), expected);
    ExpectUidsLeadToTheirRows();
    model.WaitForOwnChanges(); // reordered by the model's thread
    EXPECT_EQ(model.GetItemUids(), expected) << "the transcoder model follows the list";
    EXPECT_EQ(dropped.count(), expected == uids ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileListDrop,
    testing::Values(DropCase{"BetweenTwoAndThree", false, {1}, 3, -1, {0, 2, 1, 3, 4}},
                    DropCase{"BetweenThreeAndFour", false, {1}, 4, -1, {0, 2, 3, 1, 4}},
                    DropCase{"BeforeFirst", false, {3}, 0, -1, {3, 0, 1, 2, 4}},
                    DropCase{"EmptyAreaBelow", false, {1}, -1, -1, {0, 2, 3, 4, 1}},
                    DropCase{"OnLaterItem", false, {1}, -1, 3, {0, 2, 3, 1, 4}},
                    DropCase{"OnEarlierItem", false, {3}, -1, 1, {0, 3, 1, 2, 4}},
                    DropCase{"OnItself", false, {2}, -1, 2, {0, 1, 2, 3, 4}},
                    DropCase{"AtOwnGap", false, {2}, 3, -1, {0, 1, 2, 3, 4}},
                    DropCase{"SeveralRowsKeepTheirOrder", false, {3, 1}, 0, -1, {1, 3, 0, 2, 4}},
                    DropCase{"SeveralRowsBetween", false, {0, 4}, 2, -1, {1, 0, 4, 2, 3}},
                    DropCase{"JoinAboveHeaderGoesToTop", true, {2}, 0, -1, {2, 0, 1, 3, 4}},
                    DropCase{"JoinBelowHeaderGoesToTop", true, {2}, 1, -1, {2, 0, 1, 3, 4}},
                    DropCase{"JoinBetweenItems", true, {0}, 3, -1, {1, 0, 2, 3, 4}}),
    [](const testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(FileListModel, DropRefusesForeignPayloads)
{
    const auto uids = Add({"video_tone.mp4", "video_tone.mp4"});
    QMimeData other;
    other.setText("x");
    EXPECT_FALSE(list->dropMimeData(&other, Qt::CopyAction, 0, 0, QModelIndex()));
    QByteArray bytes;
    QDataStream(&bytes, QIODevice::WriteOnly) << qint32(987654);
    QMimeData unknown;
    unknown.setData(itemUidMimeFormat, bytes);
    EXPECT_TRUE(list->dropMimeData(&unknown, Qt::CopyAction, 0, 0, QModelIndex()));
    EXPECT_EQ(Order(), uids);
    EXPECT_EQ(list->mimeTypes(), QStringList{"x-application/mediafilelist-itemUid"});
}

TEST_F(FileListModel, AudioTrackLimitIsKeptWithoutReadsChangingTheChoice)
{
    const auto mp3 = PresetOfFormat("mp3");
    ASSERT_TRUE(mp3);
    const auto uids = Add({"two_audio_subs.mkv"}, mp3);
    const QModelIndex row = list->GetIndexByUid(uids[0]);
    EXPECT_EQ(list->data(row, MFMR_AUDIO_STREAMS_LIMIT).toLongLong(), 1);
    // The change event fitted the choice to the format: only the first track.
    ASSERT_TRUE(
        WaitFor([&] { return list->data(row, MFMR_SELECTED_AUDIO_STREAMS).toList() == QVariantList{0}; }));
    EXPECT_FALSE(list->data(row, MFMR_COMPATIBLE_STREAMS_COUNT).toBool());
    model.WaitForOwnChanges();
    const ItemStatePtr fitted = model.GetItemState(uids[0]);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->EnabledStreams(ModelStreamInfo::Audio).size(), 1u);

    // Reading (as painting does) never touches the choice: the item publishes no change.
    for (int i = 0; i < 3; ++i)
        list->data(row, MFMR_COMPATIBLE_STREAMS_COUNT);
    // A choice made for another stream list is refused; the flag of a user choice stays.
    EXPECT_FALSE(
        list->setData(row, QVariant::fromValue(AudioChoice(3, {0, 2})), MFMR_SELECTED_AUDIO_STREAMS));
    EXPECT_FALSE(list->setData(row, QVariant::fromValue(AudioChoice(2, {5})), MFMR_SELECTED_AUDIO_STREAMS));
    // No audio for an audio container is refused.
    EXPECT_FALSE(list->setData(row, QVariant::fromValue(AudioChoice(2, {})), MFMR_SELECTED_AUDIO_STREAMS));
    model.WaitForOwnChanges();
    EXPECT_EQ(model.GetItemState(uids[0]), fitted);

    // A choice over the limit is corrected once made, and the row asks to choose again.
    EXPECT_TRUE(list->setData(row, QVariant::fromValue(AudioChoice(2, {0, 1})), MFMR_SELECTED_AUDIO_STREAMS));
    EXPECT_TRUE(WaitFor([&] {
        return list->data(row, MFMR_SELECTED_AUDIO_STREAMS).toList() == QVariantList{0}
        && !list->data(row, MFMR_COMPATIBLE_STREAMS_COUNT).toBool();
    }));
    EXPECT_NE(model.GetItemState(uids[0]), fitted);
    // One chosen track fits the format: it is kept and used, nothing to ask.
    EXPECT_TRUE(list->setData(row, QVariant::fromValue(AudioChoice(2, {1})), MFMR_SELECTED_AUDIO_STREAMS));
    EXPECT_TRUE(WaitFor([&] {
        return list->data(row, MFMR_SELECTED_AUDIO_STREAMS).toList() == QVariantList{1}
        && list->data(row, MFMR_COMPATIBLE_STREAMS_COUNT).toBool();
    }));
    list->OnItemChanged(uids[0]);
    EXPECT_EQ(list->data(row, MFMR_SELECTED_AUDIO_STREAMS).toList(), QVariantList{1});
    EXPECT_TRUE(list->data(row, MFMR_COMPATIBLE_STREAMS_COUNT).toBool());
}

TEST_F(FileListModel, TrackChoiceOutlivesAnOlderEventOfTheFormatsLimit)
{
    // The output format changes to one that takes a single track; its event, read with both
    // tracks still chosen, waits on this thread. Meanwhile the user picks the second track alone
    // while a worker holds the model's thread: the late event must not put the first track in
    // place of that choice, and the row does not ask to choose again.
    const auto uids = Add({"two_audio_subs.mkv"}, PresetOfFormat("mkv"));
    const unsigned int uid = uids[0];
    const QModelIndex row = list->GetIndexByUid(uid);
    ASSERT_EQ(list->data(row, MFMR_SELECTED_AUDIO_STREAMS).toList(), (QVariantList{0, 1}));
    model.UpdateGeneralPreset(PresetOfFormat("mp3"));
    // Its event (and the values read with it) is on its way here once this mark has passed
    // the model's event thread.
    auto passed = std::make_shared<std::promise<void>>();
    std::future<void> announced = passed->get_future();
    model.UpdateItem(uid, {}, [passed] { passed->set_value(); });
    ASSERT_EQ(announced.wait_for(std::chrono::milliseconds(Velmora::Test::kGenerousMs)),
              std::future_status::ready);
    {
        Velmora::Test::ModelThreadHolder holder(model, uid);
        ASSERT_TRUE(holder.WaitUntilHolding());
        ASSERT_TRUE(
            list->setData(row, QVariant::fromValue(AudioChoice(2, {1})), MFMR_SELECTED_AUDIO_STREAMS));
        ASSERT_TRUE(WaitFor([&] { return list->data(row, MFMR_AUDIO_STREAMS_LIMIT).toLongLong() == 1; }));
    }
    model.WaitForOwnChanges();
    const ItemStatePtr state = model.GetItemState(uid);
    ASSERT_TRUE(state);
    const auto enabled = state->EnabledStreams(ModelStreamInfo::Audio);
    const auto audio = state->Streams(ModelStreamInfo::Audio);
    ASSERT_EQ(audio.size(), 2u);
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_EQ(enabled.front().GetStreamId(), audio[1].GetStreamId()) << "the user's choice was overwritten";
    ASSERT_TRUE(ChangeItem(model, uid, [](DataItem&) {}));
    EXPECT_EQ(list->data(row, MFMR_SELECTED_AUDIO_STREAMS).toList(), QVariantList{1});
    EXPECT_TRUE(list->data(row, MFMR_COMPATIBLE_STREAMS_COUNT).toBool());
}

TEST_F(FileListModel, VideoItemsMayDropAllAudioAndApplyToAll)
{
    const auto uids = Add({"two_audio_subs.mkv", "two_audio_subs.mkv", "video_tone.mp4"});
    const QModelIndex row = list->GetIndexByUid(uids[0]);
    EXPECT_EQ(list->data(row, MFMR_SELECTED_AUDIO_STREAMS).toList(), (QVariantList{0, 1}));
    EXPECT_TRUE(list->data(row, MFMR_COMPATIBLE_STREAMS_COUNT).toBool());
    EXPECT_TRUE(list->setData(row, QVariant::fromValue(AudioChoice(2, {})), MFMR_SELECTED_AUDIO_STREAMS));
    EXPECT_TRUE(WaitFor([&] { return list->data(row, MFMR_SELECTED_AUDIO_STREAMS).toList().isEmpty(); }));

    QSignalSpy perRow(list.get(), &MediaFileListModel::AudiosIndexesChanged);
    QSignalSpy done(list.get(), &MediaFileListModel::AppliedAudioToAll);
    list->OnApplyAudioToAllRequested(uids[0], {1});
    EXPECT_EQ(perRow.count(), 3);
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(WaitFor([&] {
        return list->data(list->GetIndexByUid(uids[1]), MFMR_SELECTED_AUDIO_STREAMS).toList()
            == QVariantList{1};
    }));
    model.WaitForOwnChanges();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->data(list->GetIndexByUid(uids[2]), MFMR_SELECTED_AUDIO_STREAMS).toList(), QVariantList{0})
        << "an item with another number of tracks refuses the choice";
}

TEST_F(FileListModel, AppliedQualityMeansTheSameForEveryEncoder)
{
    // An H.264 rate factor applied to a Theora item, whose quality value rises where the rate
    // factor falls: the better choice still gives the better Theora picture.
    const auto h264 = Add({"video_tone.mp4"}, PresetOfFormat("mp4"));
    const auto theora = Add({"video_tone.mp4"}, PresetOfFormat("ogv"));
    ASSERT_TRUE(model.GetItemState(h264[0]) && model.GetItemState(theora[0]));
    const auto apply = [&](int64_t crf) {
        TrimmedPreset preset = *model.GetItemState(h264[0])->preset;
        preset.SetVBR(crf);
        EXPECT_TRUE(ChangeItem(model, h264[0], [preset](DataItem& item) { item.SetTrimmedPreset(preset); }));
        list->OnApplyBitrateToAllRequested(h264[0], preset);
        model.WaitForOwnChanges();
        EXPECT_EQ(model.GetItemState(h264[0])->preset->GetQuality(), crf);
        const TrimmedPreset target = *model.GetItemState(theora[0])->preset;
        EXPECT_EQ(target.GetBitrateMode(), Conf::IFormatCodec::TAG_BITRATE_MODE_VBR);
        return target.GetCommonQuality().value_or(-1.0);
    };
    const double better = apply(10);
    const double worse = apply(28);
    EXPECT_GE(better, 0.0);
    EXPECT_LT(better, worse);
    // Rate factor 28 is 28 on the common scale: Theora's value of that quality (level 2's 4 at
    // 31, level 3's 5 at 27) is 5 once rounded.
    EXPECT_EQ(model.GetItemState(theora[0])->preset->GetQuality(), 5);
}

TEST_F(FileListModel, AppliedBitrateKeepsAnOutputChangeOnItsWay)
{
    // Another output format handed to the model just before, and not made yet, stays: each row
    // takes the bitrate on the preset it holds when its change is made.
    const auto uids = Add({"video_tone.mp4", "video_2s.mp4"}, PresetOfFormat("mp4"));
    TrimmedPreset accepted = *model.GetItemState(uids[0])->preset;
    accepted.SetCBR(1500000);
    {
        Velmora::Test::ModelThreadHolder holder(model, uids[0]);
        ASSERT_TRUE(WaitFor([&] { return holder.Holding(); }));
        model.UpdateGeneralPreset(PresetOfFormat("mkv"));
        list->OnApplyBitrateToAllRequested(uids[0], accepted);
    }
    model.WaitForOwnChanges();
    for (unsigned int uid : uids) {
        const TrimmedPreset listed = *model.GetItemState(uid)->preset;
        EXPECT_EQ(listed.GetFormatId(), "mkv") << uid;
        EXPECT_EQ(listed.GetBitrate(), 1500000) << uid;
    }
}

TEST_F(FileListModel, SubtitleChoicesApplyWhereTheyFit)
{
    const auto uids = Add({"two_audio_subs.mkv", "two_audio_subs.mkv", "video_tone.mp4"});
    const QModelIndex first = list->GetIndexByUid(uids[0]);
    const auto picker = [&] { return list->data(first, MFMR_SUBTITLES_MANAGER).value<SubtitlesManager*>(); };
    const auto choiceOf = [&](unsigned int uid) { return model.GetItemState(uid)->subtitleChoice; };
    ASSERT_TRUE(picker());
    ASSERT_EQ(picker()->GetCount(), 2u); // none, and the file's subrip stream

    // The row's picker edits the row's own copy: the item takes it once the row hands it back.
    ASSERT_TRUE(picker()->SetStreamChecked(1));
    model.WaitForOwnChanges();
    EXPECT_EQ(choiceOf(uids[0]), 0u);
    const DataItemPtr untouched = Velmora::Test::CopyOf(model, uids[0]);
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->GetSubtitlesManager()->GetCurrentIndexChecked(), 0u)
        << "the item's own choice was edited";
    ASSERT_TRUE(list->setData(first, QVariant(), MFMR_UPDATE_SUBTITLES));
    model.WaitForOwnChanges();
    EXPECT_EQ(choiceOf(uids[0]), 1u);

    QSignalSpy changed(list.get(), &MediaFileListModel::ItemChanged);
    QSignalSpy done(list.get(), &MediaFileListModel::AppliedSubtitlesToAll);
    list->OnApplySubtitlesToAllRequested(uids[0]);
    EXPECT_EQ(done.count(), 1);
    model.WaitForOwnChanges();
    // The items that took the choice are announced changed (the one without subtitles is not).
    EXPECT_TRUE(WaitFor([&] { return changed.count() >= 2; })) << changed.count();
    EXPECT_EQ(choiceOf(uids[1]), 1u);
    EXPECT_EQ(choiceOf(uids[2]), 0u);

    // "No subtitles" applies to every item, the row's own as its picker shows it.
    ASSERT_TRUE(WaitFor([&] { return picker() && picker()->GetCurrentIndexChecked() == 1; }));
    picker()->SetStreamChecked(0);
    list->OnApplySubtitlesToAllRequested(uids[0]);
    model.WaitForOwnChanges();
    EXPECT_EQ(choiceOf(uids[0]), 0u);
    EXPECT_EQ(choiceOf(uids[1]), 0u);

    // Audio-only and image outputs have no subtitles.
    const auto uidsAudio = Add({"video_tone.mp4"}, PresetOfFormat("mp3"));
    EXPECT_FALSE(list->data(list->GetIndexByUid(uidsAudio[0]), MFMR_SUBTITLES_MANAGER).isValid());
}

TEST_F(FileListModel, AddingAFolderReportsSubfolders)
{
    QSignalSpy folder(list.get(), &MediaFileListModel::NeedToTrackFolderAdded);
    const QString base = FixturePath("");
    list->AddListItems({ioPath::FromQString(FixturePath("video_tone.mp4")),
                        ioPath::FromQString(FixturePath("dvd/VIDEO_TS/VTS_01_1.VOB"))},
                       nullptr, QDir(base).absolutePath());
    ASSERT_EQ(folder.count(), 1);
    EXPECT_EQ(folder.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(folder.at(0).at(1).toBool());
    list->AddListItems({}, nullptr, base);
    EXPECT_EQ(folder.at(1).at(0).toInt(), 0);
    EXPECT_FALSE(folder.at(1).at(1).toBool());
}

TEST_F(FileListModel, DvdFailuresExplainThemselves)
{
    // The alert shows markup: a folder name that looks like markup is shown as it is.
    QSignalSpy errors(list.get(), &MediaFileListModel::Error);
    const QString folder = Velmora::Test::RunFolder() + "/<b>no</b> dvd & here";
    list->AddDVD(ioPath::FromQString(folder), nullptr);
    ASSERT_TRUE(WaitFor([&] { return errors.count() > 0; }));
    EXPECT_TRUE(errors.at(0).at(0).toString().isEmpty());
    const QString message = errors.at(0).at(1).toString();
    EXPECT_TRUE(Qt::mightBeRichText(message)) << message.toStdString();
    EXPECT_EQ(QTextDocumentFragment::fromHtml(message).toPlainText(),
              "Sorry, failed to open DVD in the folder \"" + folder + "/VIDEO_TS\"");
}

} // namespace

TEST(FileListRowText, PortraitClipsAreDescribedAsTheyAreShown)
{
    // A phone clip stored 1280x720 with a quarter turn is shown 720x1280.
    ModelStreamInfo stream;
    stream.kind = ModelStreamInfo::Video;
    stream.width = 1280;
    stream.height = 720;
    for (const auto& [rotation, size] : {std::pair<int, const char*>{0, "1280x720"},
                                         {90, "720x1280"},
                                         {180, "1280x720"},
                                         {270, "720x1280"}}) {
        SCOPED_TRACE(rotation);
        stream.rotation = rotation;
        EXPECT_TRUE(MediaFileDataHelper::GetLabelForVideoStream(stream).contains(size))
            << MediaFileDataHelper::GetLabelForVideoStream(stream).toStdString();
    }
}
