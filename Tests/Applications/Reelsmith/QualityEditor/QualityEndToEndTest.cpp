// The quality editors inside the real program: an item's editor opens in the window's popup
// under its row button, the user's choice reaches the row when the popup closes, and the
// conversion writes what was chosen (probed). Media are made at test time with the ffmpeg
// command line: a noisy clip, so that bitrates matter.

#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Presets/PresetsController.h"
#include "Applications/Reelsmith/QualityEditor/Image/ImageQualityEditorWidget.h"
#include "Applications/Reelsmith/QualityEditor/Video/VideoQualityEditorWidget.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/Widgets/DropDownButton.h"
#include "Applications/Reelsmith/Widgets/DynamicIconButton.h"
#include "Applications/Reelsmith/Widgets/ModalPopup.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "MediaEngine/Probe.h"
#include "Support/DialogAnswerer.h"
#include "Support/ModelItems.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/Settings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

using namespace Velmora;
using namespace Velmora::Converter;

namespace {

constexpr int kTimeout = Velmora::Test::kGenerousMs;

// A noisy clip of `seconds` at `size` and `rate` (640x360 at 25 by default) with a tone, H.264
// and AAC.
QString MakeClip(const QString& folder, const QString& name, int seconds, const QString& size = "640x360",
                 int rate = 25)
{
    const QString path = QDir(folder).filePath(name);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v",
                  "error",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  QString("testsrc2=s=%1:r=%2:d=%3,noise=alls=15:allf=t").arg(size).arg(rate).arg(seconds),
                  "-f",
                  "lavfi",
                  "-i",
                  QString("sine=f=440:d=%1").arg(seconds),
                  "-c:v",
                  "libx264",
                  "-preset",
                  "ultrafast",
                  "-crf",
                  "16",
                  "-c:a",
                  "aac",
                  "-shortest",
                  path});
    EXPECT_TRUE(ffmpeg.waitForFinished(kTimeout));
    EXPECT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    return path;
}

class QualityInProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_output.isValid());
        ASSERT_TRUE(m_media.isValid());
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath("").toUtf8());
        auto& settings = Mediators::ApplicationSettings();
        settings.Write(Settings::openFoldersAfterConversion, false);
        settings.Write(Settings::playSoundAfterConversion, false);
        settings.Write(Settings::overWriteExistingFiles, false);
        // Lossless conversion on: a chosen bitrate must still be encoded.
        settings.Write(Settings::losslessConversion, true);
        m_form = std::make_unique<MainForm>(m_model);
        m_mediator = std::make_unique<Mediator>(*m_form, m_model, nullptr);
        m_conversion = m_mediator->GetTranscoderMediator().get();
        m_conversion->GetDestinationDirectoryMediator()->SetDestinationDirectory(m_output.path());
        m_form->resize(1200, 800);
        m_button = new DropDownButton(m_form->centralWidget());
        m_button->setGeometry(700, 200, 120, 30);
        m_form->show();
    }

    void TearDown() override
    {
        // A job that a test left running (a wait above gave up on a loaded machine) ends before
        // the program goes.
        if (m_conversion) {
            m_conversion->AbortSingleItemJob();
            (void)QTest::qWaitFor([&] { return !m_conversion->IsSingleItemJobRunning(); }, kTimeout);
        }
        m_mediator.reset();
        m_form.reset();
        Mediators::ApplicationSettings().Write(Settings::losslessConversion,
                                               Settings::losslessConversionDefault);
    }

    // Adds `path` `count` times with the catalogue preset `presetId`; the new uids.
    std::vector<unsigned int> Add(const QString& path, int count, const std::string& presetId)
    {
        const auto preset = m_conversion->GetPresetsController()->GetPresetStorage()->GetPreset(presetId);
        EXPECT_TRUE(preset) << presetId;
        const size_t before = m_model.GetItemCount();
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << path;
        m_form->AddFiles(paths);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (m_model.GetItemCount() != before + size_t(count))
                    return false;
                for (unsigned int uid : m_model.GetItemUids()) {
                    const ItemStatePtr state = m_model.GetItemState(uid);
                    if (!state || state->status == DIS_ANALYSING)
                        return false;
                }
                return m_conversion->GetListModel()->GetItemCount() == m_model.GetItemCount();
            },
            kTimeout));
        const auto all = m_model.GetItemUids();
        std::vector<unsigned int> uids(all.begin() + long(before), all.end());
        for (unsigned int uid : uids)
            m_model.UpdateItem(uid, [preset](DataItem& item) { item.UpdatePreset(preset); }, {});
        m_model.UpdateDestFilePathForItems();
        return uids;
    }

    // Opens the item's editor as its row button would.
    template <class Editor>
    Editor* OpenEditor(unsigned int uid)
    {
        m_form->OnItemQualityEditorRequested(uid, m_button);
        Utils::ModalPopup* popup = m_form->GetModalPopup();
        // It opens once the model's thread copied the item.
        EXPECT_TRUE(Velmora::Test::WaitFor([&] { return popup && popup->isVisible(); }));
        auto* editor = popup ? qobject_cast<Editor*>(popup->GetPopup()) : nullptr;
        EXPECT_TRUE(editor && editor->isVisible());
        return editor;
    }

    void CloseEditor()
    {
        m_form->GetModalPopup()->hide();
        EXPECT_FALSE(m_form->GetModalPopup()->GetPopup());
    }

    // The list's item's preset, once the changes handed over are made.
    TrimmedPreset Listed(unsigned int uid)
    {
        m_model.WaitForOwnChanges();
        return *m_model.GetItemState(uid)->preset;
    }

    // Opens item `uid`'s editor, lets `edit` change it, ticks apply-to-all and closes the popup
    // while a change holds the model's thread; then lets the thread go and waits for what was
    // handed over.
    template <class Editor>
    void ApplyToAllWhileBusy(unsigned int uid, const std::function<void(Editor*)>& edit)
    {
        Editor* editor = OpenEditor<Editor>(uid);
        ASSERT_TRUE(editor);
        edit(editor);
        auto* box = editor->template findChild<QCheckBox*>("applyToAllCheckBox");
        ASSERT_TRUE(box && box->isEnabled());
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->isChecked());
        Velmora::Test::ModelThreadHolder holder(m_model, m_model.GetItemUids().front());
        ASSERT_TRUE(Velmora::Test::WaitFor([&] { return holder.Holding(); }));
        CloseEditor();
        QCoreApplication::processEvents();
        EXPECT_TRUE(holder.Holding()) << "the GUI thread waited for the model's thread";
        holder.Release();
        m_model.WaitForOwnChanges();
    }

    int Quality(unsigned int uid) const
    {
        MediaFileListModel* list = m_conversion->GetListModel();
        return list->data(list->GetIndexByUid(uid), MFMR_QUALITY).toInt();
    }

    void Convert()
    {
        QSignalSpy completed(m_form.get(), &MainForm::AllTranscodingCompleted);
        emit m_form->ConvertStartClicked();
        ASSERT_TRUE(completed.wait(kTimeout));
        EXPECT_TRUE(completed.at(0).at(0).toBool());
    }

    QString Output(unsigned int uid) const
    {
        const ItemStatePtr item = m_model.GetItemState(uid);
        EXPECT_EQ(item->status, DIS_FINISHED);
        return QString::fromStdString(item->destination);
    }

    Util::ScopedSystemActions m_actions;
    Velmora::Test::DialogAnswerer m_alerts{QMessageBox::Ok};
    QTemporaryDir m_output;
    QTemporaryDir m_media;
    TranscoderModel m_model;
    std::unique_ptr<MainForm> m_form;
    std::unique_ptr<Mediator> m_mediator;
    TranscoderMediator* m_conversion = nullptr;
    DropDownButton* m_button = nullptr;
};

} // namespace

TEST_F(QualityInProgram, ChosenBitrateAndQualitiesReachTheOutput)
{
    const QString clip = MakeClip(m_media.path(), "noisy.mp4", 4);
    const auto uids = Add(clip, 3, "mp4_h264_same");
    ASSERT_EQ(uids.size(), 3u);

    // CBR at 800 kbit/s, typed into the bitrate box; the popup hangs under the button.
    auto* editor = OpenEditor<VideoQualityEditorWidget>(uids[0]);
    ASSERT_TRUE(editor);
    const QRect button(m_button->mapTo(m_form->GetModalPopup()->parentWidget(), QPoint(0, 0)),
                       m_button->size());
    EXPECT_EQ(editor->geometry().right(), button.right());
    EXPECT_EQ(editor->geometry().top(), button.bottom() + 1);
    auto* type = editor->findChild<QComboBox*>("bitrateTypeComboBox");
    emit type->activated(0);
    auto* bitrate = editor->findChild<QDoubleSpinBox*>("currentBitrateSpin");
    auto* unit = editor->findChild<QLabel*>("bitrateSuffix");
    ASSERT_EQ(unit->text(), "Mb/s");
    bitrate->setValue(0.8);
    emit bitrate->editingFinished();
    CloseEditor();
    EXPECT_EQ(Listed(uids[0]).GetBitrate(), 800000);

    // VBR, the quality slider at both ends of the good range: x264's CRF follows.
    const std::pair<unsigned int, int> vbr[] = {{uids[1], 14}, {uids[2], 30}};
    for (const auto& [uid, quality] : vbr) {
        const int before = Quality(uid);
        editor = OpenEditor<VideoQualityEditorWidget>(uid);
        ASSERT_TRUE(editor);
        emit editor->findChild<QComboBox*>("bitrateTypeComboBox")->activated(1);
        auto* slider = editor->findChild<QSlider*>("sliderVBR");
        slider->setValue(slider->maximum() + slider->minimum() - quality);
        CloseEditor();
        EXPECT_EQ(Listed(uid).GetQuality(), quality);
        // The row follows once the model's change event brings the row's values.
        const int level = int(GetVBRQualityLevel(uint32_t(quality)));
        const unsigned int item = uid;
        EXPECT_TRUE(Velmora::Test::WaitFor([&] { return Quality(item) == level; })) << Quality(uid);
        if (quality == 30) {
            EXPECT_NE(Quality(uid), before);
        }
    }

    Convert();
    const Media::MediaInfo cbr =
        Media::Probe(Output(uids[0]).toStdString(), Media::ExpectedInput::Unchecked());
    ASSERT_TRUE(cbr.MainVideo());
    EXPECT_NEAR(double(cbr.MainVideo()->bitRate), 800000.0, 800000.0 * 0.15);
    QFile better(Output(uids[1])), smaller(Output(uids[2]));
    ASSERT_TRUE(better.open(QIODevice::ReadOnly));
    ASSERT_TRUE(smaller.open(QIODevice::ReadOnly));
    const QByteArray betterBytes = better.readAll(), smallerBytes = smaller.readAll();
    EXPECT_TRUE(betterBytes.contains("crf=14.0"));
    EXPECT_TRUE(smallerBytes.contains("crf=30.0"));
    EXPECT_GT(betterBytes.size(), smallerBytes.size() * 2);
}

// The popup's size is what the row will show for the values accepted (its upper estimate),
// after a bitrate or a size typed in, and again when the popup opens anew.
TEST_F(QualityInProgram, PopupSizeIsTheRowsEstimateAndStaysOnReopening)
{
    const QString clip = MakeClip(m_media.path(), "noisy.mp4", 4);
    const auto uids = Add(clip, 1, "mp4_h264_same");
    ASSERT_EQ(uids.size(), 1u);
    const unsigned int uid = uids[0];
    MediaFileListModel* list = m_conversion->GetListModel();

    // The size the popup shows, in bytes, and half its last digit.
    struct Shown
    {
        QString text;
        double bytes = 0;
        double rounding = 0;
    };
    const auto shown = [](VideoQualityEditorWidget* editor) {
        auto* spin = editor->findChild<QDoubleSpinBox*>("fileSizeSpin");
        const QString unit = editor->findChild<QLabel*>("sizeSuffix")->text();
        const std::map<QString, double> units = {{"B", 1}, {"KB", 1e3}, {"MB", 1e6}, {"GB", 1e9}};
        EXPECT_TRUE(units.count(unit)) << unit.toStdString();
        const double scale = units.count(unit) ? units.at(unit) : 0;
        return Shown{spin->text() + " " + unit, spin->value() * scale,
                     scale * 0.5 * std::pow(10.0, -spin->decimals())};
    };
    // Typed into a box as a keyboard does, then Return.
    const auto type = [](QDoubleSpinBox* spin, const QString& text) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    };
    const struct
    {
        const char* box;
        int kbps; // 0: half the size shown
    } edits[] = {{"currentBitrateSpin", 800}, {"currentBitrateSpin", 600}, {"fileSizeSpin", 0}};
    for (const auto& edit : edits) {
        SCOPED_TRACE(std::string(edit.box) + " " + std::to_string(edit.kbps));
        auto* editor = OpenEditor<VideoQualityEditorWidget>(uid);
        ASSERT_TRUE(editor);
        emit editor->findChild<QComboBox*>("bitrateTypeComboBox")->activated(0);
        auto* box = editor->findChild<QDoubleSpinBox*>(edit.box);
        ASSERT_TRUE(box);
        const bool mega = editor->findChild<QLabel*>("bitrateSuffix")->text() == "Mb/s";
        type(box,
             edit.kbps == 0 ? QString::number(int(box->value() / 2))
                 : mega     ? QString::number(edit.kbps / 1000.0)
                            : QString::number(edit.kbps));
        const Shown typed = shown(editor);
        CloseEditor();
        if (edit.kbps != 0)
            EXPECT_EQ(Listed(uid).GetBitrate(), edit.kbps * 1000);
        // The row's values after the change.
        ASSERT_TRUE(Velmora::Test::ChangeItem(m_model, uid, [](DataItem&) {}));
        const SizePair row = list->data(list->GetIndexByUid(uid), MFMR_OUTPUT_SIZE).value<SizePair>();
        EXPECT_NEAR(typed.bytes, double(row.second), typed.rounding)
            << typed.text.toStdString() << " against the row's " << row.first << " - " << row.second;

        editor = OpenEditor<VideoQualityEditorWidget>(uid);
        ASSERT_TRUE(editor);
        EXPECT_EQ(shown(editor).text, typed.text);
        CloseEditor();
    }
}

TEST_F(QualityInProgram, PictureQualityDecidesTheJpegSize)
{
    const QString clip = MakeClip(m_media.path(), "noisy.mp4", 2);
    const auto uids = Add(clip, 2, "jpg_same");
    ASSERT_EQ(uids.size(), 2u);
    const std::pair<unsigned int, int> qualities[] = {{uids[0], 20}, {uids[1], 90}};
    for (const auto& [uid, quality] : qualities) {
        auto* editor = OpenEditor<ImageQualityEditorWidget>(uid);
        ASSERT_TRUE(editor);
        editor->findChild<QSpinBox*>("qualitySpinbox")->setValue(quality);
        // The measured size of the picture appears in place of the estimate (a range).
        auto* size = editor->findChild<QLabel*>("currentSizeLabel");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return size->text().endsWith("KB") && !size->text().contains(" - "); }, kTimeout))
            << size->text().toStdString();
        CloseEditor();
        EXPECT_EQ(Listed(uid).GetImageQuality(), quality);
    }
    // The rows follow once the model's change events bring their values.
    EXPECT_TRUE(Velmora::Test::WaitFor([&] { return Quality(uids[0]) == int(Low); })) << Quality(uids[0]);
    EXPECT_TRUE(Velmora::Test::WaitFor([&] { return Quality(uids[1]) == int(High); })) << Quality(uids[1]);
    Convert();
    const qint64 low = QFileInfo(Output(uids[0])).size();
    const qint64 high = QFileInfo(Output(uids[1])).size();
    EXPECT_GT(low, 0);
    EXPECT_GT(high, low * 2);
}

// The window goes while an item's editor is open (the program quits with the popup shown): the
// popup's closing reaches no part of the window already gone.
TEST_F(QualityInProgram, TheWindowGoesWithAnEditorOpen)
{
    const QString clip = MakeClip(m_media.path(), "noisy.mp4", 1);
    const auto uids = Add(clip, 1, "mp4_h264_same");
    ASSERT_EQ(uids.size(), 1u);
    ASSERT_TRUE(OpenEditor<VideoQualityEditorWidget>(uids[0]));
    m_mediator.reset();
    m_conversion = nullptr;
    m_form.reset();
}

// "Apply bitrate to all files" while the model's thread is busy: every row, the edited one too,
// gets the choice accepted, the first time and when it is changed again; the outputs have it.
TEST_F(QualityInProgram, BitrateAppliedToAllReachesEveryRowWhileTheModelIsBusy)
{
    const QString clip = MakeClip(m_media.path(), "noisy.mp4", 2);
    const auto uids = Add(clip, 3, "mp4_h264_same");
    ASSERT_EQ(uids.size(), 3u);

    // First from the middle row: a bitrate typed in.
    ApplyToAllWhileBusy<VideoQualityEditorWidget>(uids[1], [](VideoQualityEditorWidget* editor) {
        emit editor->findChild<QComboBox*>("bitrateTypeComboBox")->activated(0);
        auto* bitrate = editor->findChild<QDoubleSpinBox*>("currentBitrateSpin");
        bitrate->setValue(0.8);
        emit bitrate->editingFinished();
    });
    for (unsigned int uid : uids) {
        const TrimmedPreset listed = Listed(uid);
        EXPECT_EQ(listed.GetBitrateMode(), Conf::IFormatCodec::TAG_BITRATE_MODE_CBR) << uid;
        EXPECT_EQ(listed.GetBitrate(), 800000) << uid;
    }

    // Then from the last row: a quality.
    ApplyToAllWhileBusy<VideoQualityEditorWidget>(uids[2], [](VideoQualityEditorWidget* editor) {
        emit editor->findChild<QComboBox*>("bitrateTypeComboBox")->activated(1);
        auto* slider = editor->findChild<QSlider*>("sliderVBR");
        slider->setValue(slider->maximum() + slider->minimum() - 30);
    });
    for (unsigned int uid : uids) {
        const TrimmedPreset listed = Listed(uid);
        EXPECT_EQ(listed.GetBitrateMode(), Conf::IFormatCodec::TAG_BITRATE_MODE_VBR) << uid;
        EXPECT_EQ(listed.GetQuality(), 30) << uid;
    }
    const int level = int(GetVBRQualityLevel(30));
    EXPECT_TRUE(Velmora::Test::WaitFor([&] {
        return std::all_of(uids.begin(), uids.end(), [&](unsigned int uid) { return Quality(uid) == level; });
    }));

    Convert();
    for (unsigned int uid : uids) {
        QFile output(Output(uid));
        ASSERT_TRUE(output.open(QIODevice::ReadOnly));
        EXPECT_TRUE(output.readAll().contains("crf=30.0")) << uid;
    }
}

// "Apply quality to all files" in the picture editor, the same way.
TEST_F(QualityInProgram, PictureQualityAppliedToAllReachesEveryRowWhileTheModelIsBusy)
{
    const QString clip = MakeClip(m_media.path(), "noisy.mp4", 2);
    const auto uids = Add(clip, 3, "jpg_same");
    ASSERT_EQ(uids.size(), 3u);
    const struct
    {
        size_t row;
        int quality;
        Converter::Quality level;
    } steps[] = {{1, 20, Low}, {2, 90, High}};
    for (const auto& step : steps) {
        ApplyToAllWhileBusy<ImageQualityEditorWidget>(uids[step.row], [&](ImageQualityEditorWidget* editor) {
            editor->findChild<QSpinBox*>("qualitySpinbox")->setValue(step.quality);
        });
        for (unsigned int uid : uids)
            EXPECT_EQ(Listed(uid).GetImageQuality(), step.quality) << uid;
        EXPECT_TRUE(Velmora::Test::WaitFor([&] {
            return std::all_of(uids.begin(), uids.end(),
                               [&](unsigned int uid) { return Quality(uid) == int(step.level); });
        })) << step.quality;
    }
}

TEST_F(QualityInProgram, PreviewClipReportsProgressAndCancelLeavesNoFile)
{
    // Longer than a preview clip; small, as only its length matters.
    const QString clip = MakeClip(m_media.path(), "long.mp4", 40, "128x72", 5);
    const auto uids = Add(clip, 1, "mp4_h264_same");
    ASSERT_EQ(uids.size(), 1u);
    auto* editor = OpenEditor<VideoQualityEditorWidget>(uids[0]);
    ASSERT_TRUE(editor);
    QSignalSpy status(m_form.get(), &MainForm::PreviewClipStatusUpdated);
    QSignalSpy progress(m_form.get(), &MainForm::PreviewClipProgressUpdated);
    auto* preview = editor->findChild<QPushButton*>("previewButton");
    preview->click();
    ASSERT_GE(status.count(), 1) << "the job counts as running from the click on";
    EXPECT_TRUE(status.at(0).at(0).toBool());
    EXPECT_FALSE(editor->findChild<QComboBox*>("bitrateTypeComboBox")->isEnabled()); // locked meanwhile

    // Cancel from the button's progress mode.
    emit editor->findChild<ProgressButton*>("previewButton")->Canceled();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_conversion->IsSingleItemJobRunning(); }, kTimeout));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !status.last().at(0).toBool(); }, kTimeout));
    EXPECT_TRUE(editor->findChild<QComboBox*>("bitrateTypeComboBox")->isEnabled());
    EXPECT_EQ(QDir(m_output.path()).entryList(QDir::Files | QDir::Hidden).join(","), "");

    // A whole clip: 30 s of the 40, with progress on the way.
    status.clear();
    preview->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_conversion->IsSingleItemJobRunning(); }, kTimeout));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status.count() >= 2; }, kTimeout));
    EXPECT_GE(progress.count(), 1);
    const QStringList files = QDir(m_output.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(",").toStdString();
    const Media::MediaInfo info = Media::Probe(QDir(m_output.path()).filePath(files.front()).toStdString(),
                                               Media::ExpectedInput::Unchecked());
    EXPECT_NEAR(double(info.durationUs), 30000000.0, 1000000.0);
    CloseEditor();
}
