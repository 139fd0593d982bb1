// The row widget and its parts: status texts, badge, pickers, blocking, and one rendered row per
// state (PNG files in the artefact folder, to be looked at).

#include "FileListTestSupport.h"
#include "TestSupport.h"

#include "Applications/Reelsmith/ComboBoxForMediaStreams.h"
#include "Applications/Reelsmith/ComboBoxForSubtitleStreams.h"
#include "Applications/Reelsmith/DataItemDelegate.h"
#include "Applications/Reelsmith/DataItemWidget.h"
#include "Applications/Reelsmith/DragDropListView.h"
#include "Applications/Reelsmith/DropDownButton.h"
#include "Applications/Reelsmith/IconButton.h"
#include "Applications/Reelsmith/MediaFileListModel.h"
#include "Applications/Reelsmith/StatusWidget.h"

#include "Applications/Reelsmith/ComboBoxButton.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/Formatters.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/EffectSettingsChain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPaintEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>
#include <map>

using namespace Velmora;
using Velmora::Test::FixturePath;
using Velmora::Test::PresetOfFormat;
using Velmora::Test::Storage;
using Velmora::Test::WaitFor;

namespace {

// A readable look for the rendered rows (the program's own style sheet decides in the product).
const char* ROW_STYLE = R"(
Velmora--DataItemWidget, QListView { background: #26282c; color: #dcdcdc; font-size: 11px; }
QLabel { color: #dcdcdc; }
QLabel#videoPreview { min-width: 96px; max-width: 96px; min-height: 64px; max-height: 64px; background: #111; margin: 4px; }
QLabel#loadingLabel { color: #9aa; padding-left: 8px; }
QLabel#transitionArrow { min-width: 16px; qproperty-text: "\2192"; }
#beforeConversionInfoFrame, #middleFrameFirst, #middleFrameSecond { min-width: 150px; }
#leftContainerCell, #containerCell, #rightContainerCell { min-height: 22px; }
QPushButton#playButton { min-width: 14px; max-width: 14px; min-height: 14px; background: rgba(255,255,255,80); border-radius: 7px; }
QPushButton#outputFileNameEditButton, QPushButton#joinFileNameButton { min-width: 14px; max-width: 14px; qproperty-text: "\270E"; }
QPushButton#deleteItemButton { min-width: 14px; min-height: 14px; background: #444; border: none; qproperty-text: "x"; }
QPushButton { color: #dcdcdc; background: #34373c; border: 1px solid #4a4d52; padding: 1px 4px; }
QLabel[statusMessageStyle="success"], Velmora--Converter--StatusWidget[statusMessageStyle="success"] QLabel { color: #5ec27a; }
Velmora--Converter--StatusWidget[statusMessageStyle="processing"] QLabel { color: #7fb4ff; }
Velmora--Converter--StatusWidget[statusMessageStyle="warning"] QLabel { color: #e0b84f; }
Velmora--Converter--StatusWidget[statusMessageStyle="error"] QLabel { color: #e5625c; }
Velmora--Converter--IconButton#accelerationButton { color: #76b900; border: none; background: transparent; }
QProgressBar#conversionProgress { max-height: 4px; background: #333; border: none; }
QProgressBar#conversionProgress::chunk { background: #4aa3ff; }
LoomPane#joinModeFrame { background: #30343a; }
QLabel#joinFilesAmountLabel, QLabel#joinFilesDurationLabel, QLabel#joinFilesSizeLabel { padding-left: 12px; }
QLabel#joinFileNameLabel { padding-left: 8px; }
)";

// Counts the paint events each watched row, or anything it holds, receives.
struct Paints : QObject
{
    std::map<QWidget*, int> count;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (auto& [row, n] : count)
                if (row == watched || row->isAncestorOf(static_cast<QWidget*>(watched)))
                    ++n;
        return false;
    }
};

void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

QPixmap ColourPixmap(const QColor& c)
{
    QPixmap p(96, 64);
    p.fill(c);
    return p;
}

class RowWidget : public testing::Test
{
protected:
    void SetUp() override
    {
        list = std::make_unique<MediaFileListModel>(model, Storage());
        qApp->setStyleSheet(ROW_STYLE);
        view = std::make_unique<DragDropListView>();
        view->setSpacing(1);
        delegate = new DataItemDelegate(view.get());
        view->setItemDelegate(delegate);
        view->setModel(list.get());
        view->resize(1100, 640);
        view->show();
    }

    void TearDown() override
    {
        view.reset();
        list.reset();
        qApp->setStyleSheet(QString());
    }

    unsigned int Add(const QString& name, Conf::PresetPtr preset = nullptr)
    {
        const size_t before = list->GetItemCount();
        list->AddItem(ioPath::FromQString(FixturePath(name)), preset);
        EXPECT_TRUE(WaitFor(
            [&] {
                return list->GetItemCount() == before + 1 && Analysed(list->InternalPositionToIndex(before));
            },
            30000));
        return list->GetUidByIndex(list->InternalPositionToIndex(before));
    }

    // The row's item was analysed and the list shows what the analysis found.
    bool Analysed(const QModelIndex& index) const
    {
        const auto status = list->data(index, MFMR_STATUS);
        return status.isValid() && status.toInt() != DIS_ANALYSING
            && (status.toInt() != DIS_READY
                || !list->data(index, MFMR_AUDIO_STREAMS).toStringList().isEmpty());
    }

    // The row's widget (the row is scrolled into sight when it has none).
    DataItemWidget* Row(unsigned int uid) const
    {
        return qobject_cast<DataItemWidget*>(view->RowWidget(list->GetIndexByUid(uid)));
    }

    // Changes the item and lets the list announce it, as the transcoder model does.
    void Change(unsigned int uid, const std::function<void(DataItem&)>& edit)
    {
        edit(*model.GetItemByUid(uid));
        list->OnItemChanged(uid);
    }

    static QString StatusText(DataItemWidget* row, const char* name = "statusWidget")
    {
        auto* status = row->findChild<Converter::StatusWidget*>(name);
        if (!status)
            return "<none>";
        if (status->GetMode() >= Converter::StatusWidget::Warning)
            return status->findChild<Converter::IconButton*>("statusButton")->getButtonText();
        return status->findChild<QLabel*>("message")->text();
    }

    static void Save(QWidget* row, const QString& name)
    {
        QDir().mkpath(Velmora::Test::ArtefactFolder() + "/filelist");
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        row->grab().save(Velmora::Test::ArtefactFolder() + "/filelist/row_" + name + ".png");
    }

    TranscoderModel model;
    std::unique_ptr<MediaFileListModel> list;
    std::unique_ptr<DragDropListView> view;
    DataItemDelegate* delegate = nullptr;
};

TEST_F(RowWidget, StatusLineFollowsTheItem)
{
    const unsigned int uid = Add("video_tone.mp4");
    DataItemWidget* row = Row(uid);
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->IsMainPageBuilt());
    EXPECT_EQ(StatusText(row), "");

    struct Case
    {
        DataItemStatus status;
        int mode;
        const char* text;
    };
    const Case cases[] = {
        {DIS_ANALYSING, 1, "Analyzing..."},
        {DIS_CONVERSION_ERROR, 4, "Transcoding error"},
        {DIS_CANNOT_OPEN, 4, "Cannot Open"},
        {DIS_UNSUPPORTED, 4, "Cannot Open"},
        {DIS_PROTECTED, 4, "Protected"},
        {DIS_EXPORTING, 1, "Exporting..."},
        {DIS_EXPORT_FAILED, 4, "Failed to export"},
        {DIS_EXPORT_APP_NOT_FOUND, 4, "Failed to export"},
        {DIS_UPLOAD_APP_NOT_FOUND, 4, "Failed to export"},
        {DIS_BURN_APP_NOT_FOUND, 4, "Failed to export"},
        {DIS_FINISHED, 2, "Finished"},
        {DIS_READY, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        Change(uid, [&](DataItem& item) { item.SetStatus(c.status); });
        EXPECT_EQ(row->findChild<Converter::StatusWidget*>("statusWidget")->GetMode(), c.mode);
        EXPECT_EQ(StatusText(row), c.text);
        EXPECT_FALSE(row->findChild<QProgressBar*>("conversionProgress")->isVisibleTo(row));
    }

    Change(uid, [](DataItem& item) {
        item.SetStatus(DIS_CONVERTING);
        item.SetProgress(57);
    });
    auto* bar = row->findChild<QProgressBar*>("conversionProgress");
    EXPECT_TRUE(bar->isVisibleTo(row));
    EXPECT_EQ(bar->value(), 57);
    EXPECT_EQ(bar->toolTip(), "57%");
    EXPECT_EQ(StatusText(row), "Converting...");
    // A paused batch: the converting row says so until the batch goes on.
    model.SetTranscoding(true, true);
    EXPECT_TRUE(WaitFor([&] { return StatusText(row) == "Paused"; })) << StatusText(row).toStdString();
    EXPECT_TRUE(bar->isVisibleTo(row));
    model.SetTranscoding(true, false);
    EXPECT_TRUE(WaitFor([&] { return StatusText(row) == "Converting..."; })) << StatusText(row).toStdString();
    model.SetTranscoding(false, false);

    // Low volume: a warning the user can click to boost.
    Change(uid, [](DataItem& item) {
        item.SetStatus(DIS_READY);
        item.SetLowVolume(true);
    });
    EXPECT_EQ(StatusText(row), "Low volume");
    Util::ScopedAlertAnswerer answers(QMessageBox::Yes);
    QSignalSpy boost(list.get(), &MediaFileListModel::OpenAudioEditor);
    row->findChild<Converter::IconButton*>("statusButton")->click();
    ASSERT_EQ(answers.Records().size(), 1u);
    EXPECT_EQ(answers.Records()[0].title, "Low Volume");
    EXPECT_EQ(boost.count(), 1);
    // Normalising the volume in the item's audio adjustments answers the warning.
    Change(uid, [](DataItem& item) {
        Proc::EffectSettingsChain audio;
        audio.Set(std::make_shared<Proc::SettingsFilterAudioVolume>(1.0, true));
        item.SetAudioSettingsChain(audio);
    });
    EXPECT_EQ(StatusText(row), "");

    // An error click shows the item's error text.
    Change(uid, [](DataItem& item) {
        item.SetLowVolume(false);
        item.SetStatus(DIS_CONVERSION_ERROR);
        item.SetProcessingError(Proc::ProcessingError(Proc::CAN_NOT_CREATE_OUTPUT_FILE));
    });
    row->findChild<Converter::IconButton*>("statusButton")->click();
    ASSERT_EQ(answers.Records().size(), 2u);
    EXPECT_EQ(answers.Records()[1].level, 1);
    EXPECT_EQ(answers.Records()[1].text, "Can not create output file");
}

TEST_F(RowWidget, AccelerationBadgeAndOutputSize)
{
    const unsigned int uid = Add("video_tone.mp4");
    DataItemWidget* row = Row(uid);
    auto* badge = row->findChild<Converter::IconButton*>("accelerationButton");
    QSignalSpy availability(delegate, &DataItemDelegate::AccelerationAvailableChanged);
    EXPECT_FALSE(badge->isVisibleTo(row));

    Change(uid, [](DataItem& item) { item.SetTranscodingFeatures(TF_INTEL_2); });
    EXPECT_TRUE(badge->isVisibleTo(row));
    EXPECT_EQ(badge->getButtonText(), "Intel acceleration used");
    EXPECT_EQ(badge->property("accelerationType").toString(), "intel");
    EXPECT_EQ(availability.count(), 1);
    Change(uid, [](DataItem& item) { item.SetTranscodingFeatures(TF_NVIDIA); });
    Change(uid, [](DataItem& item) { item.SetTranscodingFeatures(TF_AMD); });
    EXPECT_EQ(badge->property("accelerationType").toString(), "amd");
    EXPECT_EQ(availability.count(), 1);
    Change(uid, [](DataItem& item) { item.SetTranscodingFeatures(TF_NONE); });
    EXPECT_FALSE(badge->isVisibleTo(row));
    EXPECT_EQ(availability.count(), 2);

    auto* quality = row->findChild<Converter::ComboBoxButton*>("outputQualityWidget");
    const SizePair size = list->data(list->GetIndexByUid(uid), MFMR_OUTPUT_SIZE).value<SizePair>();
    ASSERT_GT(size.first, 0u);
    auto sizeText = [](quint64 bytes) {
        return Util::FormatFileSize((long long)bytes, Util::PrecisionForFileSize((long long)bytes), 0, 1000);
    };
    const QString range = sizeText(size.first) == sizeText(size.second)
        ? sizeText(size.first)
        : sizeText(size.first) + " - " + sizeText(size.second);
    // The preset's own bitrate is its reference: a ratio of one is Good.
    EXPECT_EQ(quality->GetButtonText(), range + " (Good quality)");

    // A click asks for the editor; the button stays down only while that editor is open.
    QSignalSpy asked(row, &DataItemWidget::ItemQualityEditorRequested);
    quality->click();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(quality->isChecked());
    QWidget editor;
    const auto opens =
        QObject::connect(row, &DataItemWidget::ItemQualityEditorRequested, [&](uint32_t, QWidget* button) {
            qobject_cast<Converter::DropDownButton*>(button)->ShowDropDown(&editor);
        });
    quality->click();
    EXPECT_TRUE(quality->isChecked());
    editor.hide();
    EXPECT_FALSE(quality->isChecked());
    QObject::disconnect(opens);

    // An image output shows only the quality.
    const unsigned int image = Add("image.png", PresetOfFormat("png"));
    const QString text =
        Row(image)->findChild<Converter::ComboBoxButton*>("outputQualityWidget")->GetButtonText();
    EXPECT_FALSE(text.contains("(")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("quality")) << text.toStdString();
    // Its button opens the picture quality editor where the format has a quality setting.
    EXPECT_FALSE(Row(image)->findChild<Converter::ComboBoxButton*>("outputQualityWidget")->isEnabled());
    const unsigned int jpeg = Add("image.png", PresetOfFormat("jpg"));
    EXPECT_TRUE(Row(jpeg)->findChild<Converter::ComboBoxButton*>("outputQualityWidget")->isEnabled());
}

TEST_F(RowWidget, BlockedInterfaceKeepsActionsDisabled)
{
    const unsigned int uid = Add("video_tone.mp4");
    DataItemWidget* row = Row(uid);
    auto* edit = row->findChild<Converter::IconButton*>("editItemButton");
    auto* play = row->findChild<QPushButton*>("playButton");
    ASSERT_TRUE(edit->isEnabled());
    emit delegate->BlockingInterfaceSignal(true);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(play->isEnabled());
    Change(uid, [](DataItem&) {}); // a full update runs the access rules again
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(play->isEnabled());
    emit delegate->BlockingInterfaceSignal(false);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(play->isEnabled());

    // Rows made while blocked start blocked.
    emit delegate->BlockingInterfaceSignal(true);
    const unsigned int second = Add("video_2s.mp4");
    EXPECT_FALSE(Row(second)->findChild<Converter::IconButton*>("editItemButton")->isEnabled());
    emit delegate->BlockingInterfaceSignal(false);
}

TEST_F(RowWidget, OutputFormatIsComparedById)
{
    // A GIF output of a file without video disables editing, in every language.
    const unsigned int uid = Add("audio_mono.mp3", PresetOfFormat("gif"));
    DataItemWidget* row = Row(uid);
    EXPECT_FALSE(row->findChild<Converter::IconButton*>("editItemButton")->isEnabled());
    // A GIF's size cannot be adjusted: its quality button stays off, the rest of the row is on.
    ASSERT_FALSE(list->data(list->GetIndexByUid(uid), MFMR_OUTPUT_SIZE_ADJUSTABLE).toBool());
    EXPECT_FALSE(row->findChild<Converter::ComboBoxButton*>("outputQualityWidget")->isEnabled());
    EXPECT_TRUE(row->findChild<QPushButton*>("playButton")->isEnabled());

    // Pictures and GIFs hold no sound: their rows offer no audio track.
    for (const char* format : {"gif", "png"}) {
        const unsigned int video = Add("video_tone.mp4", PresetOfFormat(format));
        auto* picker = Row(video)->findChild<ComboBoxForMediaStreams*>("audioStreamsWidget");
        EXPECT_FALSE(picker->isEnabled()) << format;
        EXPECT_EQ(picker->GetButtonText(), "No audio") << format;
    }

    Change(uid, [](DataItem& item) { item.SetStatus(DIS_UNSUPPORTED); });
    for (const char* name : {"audioStreamsWidget", "subtitlesWidget", "outputQualityWidget", "editItemButton",
                             "outputFileNameEditButton", "playButton", "accelerationButton"})
        EXPECT_FALSE(row->findChild<QWidget*>(name)->isEnabled()) << name;
}

TEST_F(RowWidget, AudioPickerWritesTheChoiceAndNamesAreShownAsText)
{
    const unsigned int uid = Add("two_audio_subs.mkv");
    DataItemWidget* row = Row(uid);
    auto* picker = row->findChild<ComboBoxForMediaStreams*>("audioStreamsWidget");
    ASSERT_TRUE(picker->isEnabled());
    EXPECT_EQ(picker->GetPanel()->GetTrackBoxes().size(), 2);
    EXPECT_TRUE(picker->GetButtonText().startsWith("(2) "));

    QSignalSpy edits(row, &DataItemWidget::DataEdited);
    picker->GetPanel()->GetTrackBoxes()[1]->click(); // untick the second track
    picker->HideDropDown();
    picker->GetPanel()->show();
    picker->GetPanel()->hide();
    ASSERT_GE(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(2).toInt(), int(MFMR_SELECTED_AUDIO_STREAMS));
    const auto choice = edits.at(0).at(1).value<AudioChoice>();
    EXPECT_EQ(choice.first, 2u);
    EXPECT_EQ(choice.second, QVector<int>{0});
    EXPECT_EQ(list->data(list->GetIndexByUid(uid), MFMR_SELECTED_AUDIO_STREAMS).toList(), QVariantList{0});

    // Filling the picker from the model writes nothing.
    edits.clear();
    row->Update();
    EXPECT_EQ(edits.count(), 0);

    // Names are plain text, and their tool tips show them escaped.
    for (auto* label : row->findChildren<QLabel*>("inputFileName"))
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    model.GetItemByUid(uid)->SetTitle("<b>bold</b> & co.mkv");
    list->OnItemChanged(uid);
    auto* name = row->findChild<Gui::ExtendedLabel*>("inputFileName");
    EXPECT_EQ(name->GetOriginalText(), "<b>bold</b> & co.mkv");
    EXPECT_TRUE(name->toolTip().contains("&lt;b&gt;bold&lt;/b&gt; &amp; co.mkv"))
        << name->toolTip().toStdString();
}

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
        ASSERT_TRUE(WaitFor([&] { return row->IsMainPageBuilt(); }, 5000)) << "row " << top.row();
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
    EXPECT_TRUE(WaitFor([&] { return delegate->GetSpareRowCount() > 0; }, 5000))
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

TEST_F(RowWidget, RowFirstSeenWhileConvertingIsCompleteAndBlocked)
{
    view->resize(1100, 200);
    std::vector<QString> names(30, "video_tone.mp4");
    const std::vector<unsigned int> uids = Velmora::Test::AddFixtures(model, names);
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    const unsigned int last = uids.back();
    // An item converts once analysed: wait for that (slow on a busy machine or a sanitizer build),
    // or the analysis ends after the change below and leaves the row without an output name.
    ASSERT_TRUE(WaitFor([&] { return Analysed(list->GetIndexByUid(last)); }, 60000));
    model.GetItemByUid(last)->SetTitle("converting.mp4");
    Change(last, [](DataItem& item) {
        item.SetStatus(DIS_CONVERTING);
        item.SetProgress(40);
    });
    emit delegate->BlockingInterfaceSignal(true);
    ASSERT_FALSE(view->ExistingRowWidget(list->GetIndexByUid(last)));

    view->scrollToBottom();
    ASSERT_TRUE(WaitFor([&] { return view->ExistingRowWidget(list->GetIndexByUid(last)) != nullptr; }, 5000));
    auto* row = qobject_cast<DataItemWidget*>(view->ExistingRowWidget(list->GetIndexByUid(last)));
    ASSERT_TRUE(row);
    ASSERT_TRUE(WaitFor([&] { return row->IsMainPageBuilt(); }, 5000));
    EXPECT_EQ(row->findChild<Gui::ExtendedLabel*>("inputFileName")->GetOriginalText(), "converting.mp4");
    EXPECT_FALSE(row->findChild<Gui::ExtendedLabel*>("inputFileSize")->GetOriginalText().isEmpty());
    EXPECT_FALSE(row->findChild<Gui::ExtendedLabel*>("outputFileName")->GetOriginalText().isEmpty());
    EXPECT_NE(row->findChild<Gui::ExtendedLabel*>("inputFilePresetName")->GetOriginalText(), "no video");
    EXPECT_EQ(StatusText(row), "Converting...");
    EXPECT_EQ(row->findChild<QProgressBar*>("conversionProgress")->value(), 40);
    EXPECT_FALSE(row->findChild<Converter::IconButton*>("editItemButton")->isEnabled());
    EXPECT_FALSE(row->findChild<QPushButton*>("playButton")->isEnabled());
    emit delegate->BlockingInterfaceSignal(false);
}

TEST_F(RowWidget, TracksOverTheFormatLimitAskForAttention)
{
    const unsigned int uid = Add("two_audio_subs.mkv", PresetOfFormat("mp3"));
    DataItemWidget* row = Row(uid);
    EXPECT_EQ(StatusText(row), "Attention");
    Util::ScopedAlertAnswerer answers;
    QSignalSpy selected(delegate, &DataItemDelegate::ItemSelected);
    row->findChild<Converter::IconButton*>("statusButton")->click();
    ASSERT_EQ(answers.Records().size(), 1u);
    EXPECT_EQ(answers.Records()[0].level, 0);
    const QString format = list->data(list->GetIndexByUid(uid), MFMR_PRESET_NAME).toString();
    EXPECT_EQ(answers.Records()[0].text,
              QString("Selected audio tracks have been cleared due to %1 format restrictions. Please select "
                      "the necessary "
                      "audio tracks again.\nMaximum tracks supported by %1: 1")
                  .arg(format));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toUInt(), uid);
}

TEST_F(RowWidget, NeedToUpdateItemUpdatesOnlyThatRow)
{
    const unsigned int first = Add("video_tone.mp4");
    const unsigned int second = Add("video_2s.mp4");
    // Both rows built and what the list announced delivered: a row built, or told of its item's
    // analysis, after the status change would show it without the request.
    DataItemWidget* firstRow = Row(first);
    DataItemWidget* secondRow = Row(second);
    ASSERT_TRUE(WaitFor([&] { return firstRow->IsMainPageBuilt() && secondRow->IsMainPageBuilt(); }, 5000));
    Settle();
    model.GetItemByUid(first)->SetStatus(DIS_FINISHED);
    model.GetItemByUid(second)->SetStatus(DIS_FINISHED);
    emit delegate->NeedToUpdateItem(0);
    EXPECT_EQ(StatusText(firstRow), "");
    emit delegate->NeedToUpdateItem(second);
    EXPECT_EQ(StatusText(firstRow), "");
    EXPECT_EQ(StatusText(secondRow), "Finished");
}

TEST_F(RowWidget, AChangedItemRepaintsNoOtherRow)
{
    const unsigned int first = Add("video_tone.mp4");
    const unsigned int second = Add("video_2s.mp4");
    DataItemWidget* firstRow = Row(first);
    DataItemWidget* secondRow = Row(second);
    ASSERT_TRUE(WaitFor([&] { return firstRow->IsMainPageBuilt() && secondRow->IsMainPageBuilt(); }, 5000));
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
    ASSERT_TRUE(WaitFor([&] { return top->IsMainPageBuilt() && second->IsMainPageBuilt(); }, 5000));
    ASSERT_FALSE(view->viewport()->rect().contains(view->visualRect(list->GetIndexByUid(uids.back()))));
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
        EXPECT_TRUE(WaitFor([&] { return row->IsMainPageBuilt(); }, 5000));
        Settle();
        const QPixmap picture = row->findChild<QLabel*>("videoPreview")->pixmap(Qt::ReturnByValue);
        return picture.toImage().pixelColor(picture.width() / 2, picture.height() / 2);
    };
    const QColor first = centre(uids[0]);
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
    const QColor now = centre(uids[0]);
    EXPECT_NE(now, first);
    EXPECT_GT(now.red(), 200);
    EXPECT_LT(now.green(), 60);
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
    ASSERT_TRUE(WaitFor([&] { return row->IsMainPageBuilt(); }, 5000));
    Settle();
    const QImage shown = row->findChild<QLabel*>("videoPreview")->pixmap(Qt::ReturnByValue).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(shown.pixelColor(shown.width() / 2, shown.height() / 2).red(), 200);
    EXPECT_LT(shown.pixelColor(2, shown.height() / 2).red(), 60);
    EXPECT_LT(shown.pixelColor(shown.width() - 3, shown.height() / 2).red(), 60);
}

TEST_F(RowWidget, APageJumpShowsItsRowsOverShortTurnsTopFirst)
{
    const std::vector<unsigned int> uids =
        Velmora::Test::AddFixtures(model, std::vector<QString>(60, "video_tone.mp4"));
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    ASSERT_TRUE(WaitFor([&] { return view->IsSightComplete() && delegate->GetSpareRowCount() > 0; }, 10000));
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
        ASSERT_TRUE(WaitFor([&] { return view->IsSightComplete(); }, 5000));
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
    ASSERT_TRUE(WaitFor([&] { return view->IsSightComplete(); }, 10000));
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
    ASSERT_TRUE(WaitFor([&] { return view->IsSightComplete(); }, 5000));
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
    EXPECT_TRUE(WaitFor([&] { return delegate->GetSpareRowCount() > 0; }, 5000))
        << view->GetRowWidgetCount() << " row widgets, no spare row";
}

TEST_F(RowWidget, SpareRowsAreBuiltOnlyInTurnsWithTimeLeft)
{
    const std::vector<unsigned int> uids = Velmora::Test::AddFixtures(model, {"video_tone.mp4"});
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == uids.size(); }));
    ASSERT_TRUE(WaitFor([&] { return DataItemWidget::IsBuilderIdle(); }, 5000));
    const int spares = delegate->GetSpareRowCount();
    ASSERT_TRUE(delegate->PrepareSpareRow(view->viewport(), list.get(), spares + 1));
    ASSERT_FALSE(DataItemWidget::IsBuilderIdle());

    // Turns of the event loop that are busy with other work (a paint, a burst of input): a row
    // made ahead of need waits.
    auto cpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    };
    QObject busy;
    for (int turn = 0; turn < 40; ++turn) {
        QTimer::singleShot(0, &busy, [&] {
            const double start = cpuMs();
            while (cpuMs() - start < 6) {}
        });
        QApplication::processEvents();
    }
    EXPECT_FALSE(DataItemWidget::IsBuilderIdle()) << "a spare row was built in busy turns";
    // Turns with time left build it (and the list at rest may make more).
    EXPECT_TRUE(WaitFor([] { return DataItemWidget::IsBuilderIdle(); }, 5000));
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
    ASSERT_TRUE(WaitFor([&] { return top->IsMainPageBuilt(); }, 5000));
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
    // made meanwhile: shown later, it is the picture made then. The item's picture is changed
    // without telling the list, so that a picture decoded only when the row is shown would be red.
    view->UpdateRowWidgets();
    ASSERT_TRUE(WaitFor([&] { return !DataItemWidget::IsPreparingPreviews(); }, 5000));
    const QModelIndex bottom = view->indexAt(QPoint(2, view->viewport()->height() - 2));
    ASSERT_TRUE(bottom.isValid());
    const int ahead = bottom.row() + 14;
    ASSERT_LT(ahead, int(uids.size()));
    const unsigned int aheadUid = list->GetUidByIndex(list->index(ahead, 0));
    ASSERT_FALSE(view->ExistingRowWidget(list->index(ahead, 0)));
    model.GetItemByUid(aheadUid)->SetPreviewFrame(solid(Qt::red));
    DataItemWidget* aheadRow = Row(aheadUid);
    ASSERT_TRUE(aheadRow);
    ASSERT_TRUE(WaitFor([&] { return aheadRow->IsMainPageBuilt(); }, 5000));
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
    DataItemWidget::PreparePreviews(list.get(), later, later);
    ASSERT_TRUE(DataItemWidget::IsPreparingPreviews());
    Change(laterUid, [&](DataItem& item) { item.SetPreviewFrame(solid(Qt::blue)); });
    // The red picture is made and arrives meanwhile (only queued calls are delivered: the view
    // asks for no other pictures).
    ASSERT_TRUE(DataItemWidget::WaitForPreviewWorker(60000));
    QApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    DataItemWidget* laterRow = Row(laterUid);
    ASSERT_TRUE(laterRow);
    ASSERT_TRUE(WaitFor([&] { return laterRow->IsMainPageBuilt(); }, 5000));
    Settle();
    EXPECT_TRUE(bluish(PictureCentre(laterRow))) << PictureCentre(laterRow).name().toStdString();
}

TEST(StreamsPanel, LimitNoteAndTicks)
{
    StreamsPanel panel;
    panel.setPresetName("MP3");
    panel.setItems({"a", "b", "c"});
    EXPECT_FALSE(panel.GetDescriptionLabel()->isVisibleTo(&panel));
    panel.setLimitOfStreams(1);
    EXPECT_TRUE(panel.GetDescriptionLabel()->isVisibleTo(&panel));
    EXPECT_EQ(panel.GetDescriptionLabel()->text(), "Maximum audio track supported by MP3: 1");
    panel.GetTrackBoxes()[0]->click();
    panel.GetTrackBoxes()[1]->click();
    EXPECT_TRUE(panel.GetTrackBoxes()[0]->isChecked());
    EXPECT_FALSE(panel.GetTrackBoxes()[1]->isChecked());
    EXPECT_TRUE(panel.GetApplyToAllBox()->isEnabled());
    panel.GetTrackBoxes()[0]->click(); // the last one off: "No audio"
    EXPECT_TRUE(panel.GetNoAudioBox()->isChecked());
    panel.GetNoAudioBox()->click(); // cannot be unticked by a click
    EXPECT_TRUE(panel.GetNoAudioBox()->isChecked());
}

TEST(StreamsPanel, ClosingCommitsOnlyAfterAChange)
{
    StreamsPanel panel;
    panel.setItems({"a", "b"});
    QSignalSpy committed(&panel, &StreamsPanel::currentIndexesChanged);
    QSignalSpy hiding(&panel, &StreamsPanel::hiding);
    panel.show();
    panel.hide();
    EXPECT_EQ(committed.count(), 0);
    EXPECT_EQ(hiding.count(), 1);

    // Audio-only output: no track left gives the alert after the empty choice went out.
    panel.setOnlyAudioAvailable(true);
    panel.setCurrentIndexes({0});
    panel.GetTrackBoxes()[0]->click();
    EXPECT_FALSE(panel.GetNoAudioBox()->isChecked());
    Util::ScopedAlertAnswerer answers;
    panel.show();
    panel.hide();
    ASSERT_EQ(committed.count(), 1);
    EXPECT_TRUE(committed.at(0).at(0).value<QVector<int>>().isEmpty());
    ASSERT_EQ(answers.Records().size(), 1u);
    EXPECT_EQ(answers.Records()[0].text, "At least one audio stream should be selected for audio preset.");
}

TEST(StreamsPicker, ButtonTexts)
{
    ComboBoxForMediaStreams button;
    button.setItems({"eng AAC", "fre AAC"});
    EXPECT_EQ(button.GetButtonText(), "No audio");
    button.SetAudioEnabled(true);
    button.setCurrentIndexes({0});
    EXPECT_EQ(button.GetButtonText(), "eng AAC");
    button.setCurrentIndexes({0, 1});
    EXPECT_EQ(button.GetButtonText(), "(2) eng AAC, fre AAC");
    button.SetAudioEnabled(false);
    EXPECT_EQ(button.GetButtonText(), "(2) No audio");
}

TEST(StreamsPicker, TrackNamesInToolTipsAreText)
{
    // Track titles and languages come from the file: hovering any part of a picker shows them as
    // they are, never as markup.
    const QString markup = "<b>bold</b> & <i>co</i>";
    ComboBoxForMediaStreams audio;
    audio.setItems({markup});
    audio.SetAudioEnabled(true);
    audio.setCurrentIndexes({0});
    ModelStreamInfo sub;
    sub.kind = ModelStreamInfo::Subtitle;
    sub.streamId = 2;
    sub.codecId = "subrip";
    sub.title = markup.toStdString();
    SubtitlesManager manager({sub});
    manager.SetStreamChecked(1);
    ComboBoxForSubtitleStreams subtitles;
    subtitles.SetSubtitlesEnabled(true);
    subtitles.SetSubtitleManager(&manager);
    for (QWidget* picker : std::initializer_list<QWidget*>{&audio, &subtitles}) {
        auto* text = picker->findChild<Converter::ElidingTextLabel*>("textLabel");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->GetOriginalText(), markup);
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        for (const QString& tip : {picker->toolTip(), text->toolTip()}) {
            EXPECT_TRUE(Qt::mightBeRichText(tip)) << tip.toStdString();
            EXPECT_EQ(QTextDocumentFragment::fromHtml(tip).toPlainText(), markup) << tip.toStdString();
        }
    }
}

TEST(SubtitlesPicker, EncodingAndApplyToAll)
{
    ComboBoxForSubtitleStreams button;
    SubtitlesPanel* panel = button.GetPanel();
    EXPECT_EQ(button.GetButtonText(), "No Subtitles");
    EXPECT_FALSE(panel->GetEncodingCombo()->isEnabled());
    EXPECT_EQ(panel->GetEncodingCombo()->currentText(), "Auto");
    EXPECT_EQ(panel->GetEncodingCombo()->count(), 15);
    EXPECT_TRUE(panel->GetInfoButton()->toolTip().isEmpty());

    ModelStreamInfo sub;
    sub.kind = ModelStreamInfo::Subtitle;
    sub.streamId = 2;
    sub.codecId = "subrip";
    sub.language = "eng";
    SubtitlesManager manager({sub});
    const QString srt = FixturePath("subtitles.srt");
    ASSERT_TRUE(manager.AddExternalSubtitles(srt.toStdString())); // checks the external file
    manager.encoding = "cp1251";
    button.SetSubtitlesEnabled(true);
    button.SetSubtitleManager(&manager);
    EXPECT_EQ(panel->GetEncodingCombo()->currentIndex(), 2);
    EXPECT_TRUE(panel->GetEncodingCombo()->isEnabled());
    EXPECT_EQ(panel->GetChoiceButtons().size(), 3);
    EXPECT_EQ(button.GetButtonText(), "subtitles.srt");

    manager.encoding = "CP1251";
    button.SetSubtitleManager(&manager);
    EXPECT_EQ(panel->GetEncodingCombo()->currentIndex(), 2);

    QSignalSpy panelChanged(panel, &SubtitlesPanel::subtitlesChanged);
    QSignalSpy buttonChanged(&button, &ComboBoxForSubtitleStreams::subtitlesChanged);
    panel->GetEncodingCombo()->setCurrentIndex(1);
    emit panel->GetEncodingCombo()->activated(1);
    EXPECT_EQ(manager.encoding, "utf-8");
    EXPECT_EQ(panelChanged.count(), 1);
    EXPECT_EQ(buttonChanged.count(), 1);

    // Picking "no subtitles" through the panel.
    qobject_cast<QAbstractButton*>(panel->GetChoiceButtons()[0])->click();
    EXPECT_EQ(manager.GetCurrentIndexChecked(), 0u);
    EXPECT_FALSE(panel->GetEncodingCombo()->isEnabled());

    QSignalSpy apply(&button, &ComboBoxForSubtitleStreams::ApplySubtitlesToAll);
    qobject_cast<QAbstractButton*>(panel->GetApplyToAllBox())->setChecked(true);
    panel->show();
    panel->hide();
    EXPECT_EQ(apply.count(), 1);
    panel->show();
    panel->hide();
    EXPECT_EQ(apply.count(), 1);

    button.SetSubtitlesEnabled(false);
    EXPECT_EQ(button.GetButtonText(), "No Subtitles");
}

TEST(SubtitlesPicker, SavingAStreamKeepsTheEmbeddedChoice)
{
    ModelStreamInfo first;
    first.kind = ModelStreamInfo::Subtitle;
    first.streamId = 2;
    first.codecId = "subrip";
    first.language = "eng";
    ModelStreamInfo second = first;
    second.streamId = 3;
    second.language = "fre";
    SubtitlesManager manager({first, second});
    manager.SetStreamChecked(1);
    ComboBoxForSubtitleStreams button;
    button.SetSubtitlesEnabled(true);
    button.SetSubtitleManager(&manager);
    const QList<QToolButton*> saves = button.GetPanel()->findChildren<QToolButton*>("extractSubtitlesButton");
    ASSERT_EQ(saves.size(), 2);

    // The request names the stream to save; the stream embedded in the output stays the first.
    std::vector<size_t> asked;
    QObject::connect(&button, &ComboBoxForSubtitleStreams::ExtractSubtitles,
                     [&] { asked.push_back(manager.GetCurrentIndexChecked()); });
    QSignalSpy changed(&button, &ComboBoxForSubtitleStreams::subtitlesChanged);
    saves[1]->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], 2u);
    EXPECT_EQ(manager.GetCurrentIndexChecked(), 1u);
    EXPECT_EQ(changed.count(), 0);
}

TEST(StatusWidgetTest, ModesChooseTheHalfAndTheTag)
{
    Converter::StatusWidget status;
    auto* frame = status.findChild<QWidget*>("statusFrame");
    auto* button = status.findChild<Converter::IconButton*>("statusButton");
    auto* icon = status.findChild<QWidget*>("messageIcon");
    status.SetText("before");
    EXPECT_FALSE(frame->isVisibleTo(&status));
    EXPECT_FALSE(button->isVisibleTo(&status));
    status.SetMode(Converter::StatusWidget::Success);
    EXPECT_TRUE(frame->isVisibleTo(&status));
    EXPECT_TRUE(icon->isVisibleTo(&status));
    EXPECT_EQ(status.property("statusMessageStyle").toString(), "success");
    status.SetMode(Converter::StatusWidget::Error);
    EXPECT_TRUE(button->isVisibleTo(&status));
    EXPECT_FALSE(frame->isVisibleTo(&status));
    QSignalSpy clicked(&status, &Converter::StatusWidget::Clicked);
    button->click();
    EXPECT_EQ(clicked.count(), 1);
    status.SetMode(Converter::StatusWidget::Mode(7));
    EXPECT_EQ(status.property("statusMessageStyle").toString(), "default");
    EXPECT_FALSE(icon->isVisibleTo(&status));

    Converter::IconButton iconButton;
    iconButton.SetButtonText("A");
    const int narrow = iconButton.width();
    iconButton.SetButtonText("A much longer text");
    EXPECT_GT(iconButton.width(), narrow);
    EXPECT_EQ(iconButton.property("buttonText").toString(), "A much longer text");
}

TEST_F(RowWidget, RendersEveryState)
{
    const unsigned int ready = Add("two_audio_subs.mkv");
    const unsigned int converting = Add("video_tone.mp4");
    const unsigned int finished = Add("video_2s.mp4");
    const unsigned int error = Add("video_tone.mp4");
    const unsigned int broken = Add("empty.mp4");
    const unsigned int audio = Add("audio_mono.mp3", PresetOfFormat("mp3"));
    const unsigned int image = Add("image.png", PresetOfFormat("png"));
    for (auto* row : view->viewport()->findChildren<DataItemWidget*>()) {
        row->SetPreviewAudio(ColourPixmap("#3b6ea5"));
        row->SetPreviewVideo(ColourPixmap("#555"));
        row->SetPreviewUnknown(ColourPixmap("#733"));
        row->SetPreviewInvalid(ColourPixmap("#222"));
    }
    Change(converting, [](DataItem& i) {
        i.SetStatus(DIS_CONVERTING);
        i.SetProgress(57);
        i.SetTranscodingFeatures(TF_NVIDIA);
    });
    Change(finished, [](DataItem& i) {
        i.SetStatus(DIS_FINISHED);
        i.SetTranscodingFeatures(TF_SWIFTPASS);
    });
    Change(error, [](DataItem& i) {
        i.SetStatus(DIS_CONVERSION_ERROR);
        i.SetProcessingError(Proc::ProcessingError(Proc::NOT_ENOUGH_DISK_SPACE));
    });
    for (auto [uid, name] : std::vector<std::pair<unsigned int, QString>>{{ready, "ready"},
                                                                          {converting, "converting"},
                                                                          {finished, "finished"},
                                                                          {error, "error"},
                                                                          {broken, "cannot_open"},
                                                                          {audio, "audio_only"},
                                                                          {image, "image"}}) {
        DataItemWidget* row = Row(uid);
        ASSERT_TRUE(row) << name.toStdString();
        row->Update();
        Save(row, name);
    }
    EXPECT_EQ(StatusText(Row(broken)), "Cannot Open");
    Save(view.get(), "list");

    // The loading page of an item still being analysed.
    Change(ready, [](DataItem& i) { i.SetStatus(DIS_ANALYSING); });
    DataItemWidget loading(list->GetIndexByUid(ready));
    loading.setStyleSheet(ROW_STYLE);
    loading.Update();
    loading.resize(800, 72);
    EXPECT_FALSE(loading.IsMainPageBuilt());
    EXPECT_EQ(loading.findChild<QLabel*>("loadingLabel")->text(), "Loading file:");
    Save(&loading, "analysing");
    DataItemWidget missing{QModelIndex()};
    missing.Update();
    EXPECT_EQ(missing.findChild<Gui::ExtendedLabel*>("loadingFileName")->GetOriginalText(), "File not found");

    // The join header.
    Change(ready, [](DataItem& i) { i.SetStatus(DIS_READY); });
    list->RemoveItem(list->GetIndexByUid(broken));
    list->RemoveItem(list->GetIndexByUid(image));
    list->RemoveItem(list->GetIndexByUid(audio));
    Change(converting, [](DataItem& i) { i.SetStatus(DIS_READY); });
    Change(error, [](DataItem& i) {
        i.SetStatus(DIS_READY);
        i.SetProcessingError({});
    });
    Change(finished, [](DataItem& i) { i.SetStatus(DIS_READY); });
    list->SetJoinModeEnabled(true);
    ASSERT_TRUE(model.IsJoinModeEnabled());
    auto* header = qobject_cast<DataItemWidget*>(view->RowWidget(list->index(0, 0)));
    ASSERT_TRUE(header);
    header->Update();
    EXPECT_EQ(delegate->sizeHint(QStyleOptionViewItem(), list->index(0, 0)).height(),
              DataItemDelegate::JOIN_HEADER_HEIGHT);
    EXPECT_EQ(header->findChild<QLabel*>("joinFilesAmountLabel")->text(), "Files:");
    Save(header, "join_header");
    Save(view.get(), "list_join_mode");
}

} // namespace

// The rows' size is measured once in a turn of the event loop, and again after a change of the
// look.
TEST(RowDelegate, RowSizeFollowsAStyleChange)
{
    const QString before = qApp->styleSheet();
    DataItemDelegate delegate;
    const QSize shown = delegate.sizeHint(QStyleOptionViewItem(), QModelIndex());
    ASSERT_GT(shown.height(), 0);
    EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), shown);

    for (const QString& sheet : {before + "\n#mainModeFrame { min-height: 300px; }", before}) {
        qApp->setStyleSheet(sheet);
        QApplication::processEvents();
        DataItemDelegate fresh;
        EXPECT_GE(fresh.sizeHint(QStyleOptionViewItem(), QModelIndex()).height(), sheet == before ? 1 : 300);
        EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()),
                  fresh.sizeHint(QStyleOptionViewItem(), QModelIndex()))
            << sheet.toStdString();
    }
    EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), QModelIndex()), shown);
}
