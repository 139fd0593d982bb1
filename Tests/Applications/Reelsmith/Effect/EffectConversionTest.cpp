// What the effect pages write converts as the filters they stand for, and the rotate page's save
// without converting copies the streams. Clips are made with the ffmpeg program at test time.

#include "EffectTestSupport.h"
#include "Support/DialogAnswerer.h"

#include "Applications/Reelsmith/Cut/Details/CutSettingsPanel.h"
#include "Applications/Reelsmith/Cut/Details/Timeline.h"
#include "Applications/Reelsmith/Effect/EffectsToolBar.h"
#include "Applications/Reelsmith/Effect/EffectsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/EffectsSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/ItemLosslessSaverWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/RotateSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/SubtitlesSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/TrimSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkSettingsWidget.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/EffectMediator.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Mediators/PlayerMediator.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Player/EffectController.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/Widgets/DynamicIconButton.h"

#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "MediaEngine/Probe.h"
#include "MediaEngine/TranscodeJob.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/MediaAnalyzer.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/ViewStreams.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <cmath>

using namespace Velmora;
using Velmora::Proc::SettingsEffectCrop;
using Velmora::Proc::SettingsEffectMagicEnhance;
using Velmora::Proc::SettingsEffectTranspose;

namespace {

QString Ffmpeg()
{
    return QStandardPaths::findExecutable("ffmpeg");
}

QString RunFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(Ffmpeg(), QStringList{"-v", "error", "-y"} + arguments);
    if (!ffmpeg.waitForFinished(Velmora::Test::kGenerousMs) || ffmpeg.exitCode() != 0)
        return "FAILED: " + QString::fromUtf8(ffmpeg.readAllStandardError());
    return QString::fromUtf8(ffmpeg.readAllStandardOutput());
}

// A clip with moving colour bars (and a tone), H.264 with a key frame every 5 frames.
QString MakeClip(const QString& path, const QString& size, bool sound, int seconds = 2)
{
    const QString duration = QString::number(seconds);
    QStringList args{"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=10:duration=" + duration};
    if (sound)
        args += {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration};
    args += {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "5", "-bf", "0"};
    args += sound ? QStringList{"-c:a", "aac", "-shortest"} : QStringList{"-an"};
    args << path;
    const QString out = RunFfmpeg(args);
    EXPECT_FALSE(out.startsWith("FAILED")) << out.toStdString();
    return path;
}

// The 320x240 clips the cases read and none changes, made once per run: 1 s (10 frames) silent
// for the conversions, 2 s (20 frames) with a tone for the saves that cut at key frames.
QString SharedClip(bool sound)
{
    static const QString silent =
        MakeClip(Velmora::Test::RunFolder() + "/effect-clip.mp4", "320x240", false, 1);
    static const QString withTone =
        MakeClip(Velmora::Test::RunFolder() + "/effect-clip-tone.mp4", "320x240", true);
    return sound ? withTone : silent;
}

// The md5 of every decoded picture (or, with `copy`, of every video packet), in order. With
// `asGiven` the arguments are complete (a graph of their own) and used as they are.
QStringList Hashes(const QStringList& input, bool copy = false, bool asGiven = false)
{
    QStringList args = input;
    if (!asGiven) {
        args += copy ? QStringList{"-map", "0:v", "-c", "copy"}
                     : QStringList{"-map", "0:v", "-pix_fmt", "yuv420p"};
        args += {"-f", "framemd5", "-"};
    }
    QStringList hashes;
    for (const QString& line : RunFfmpeg(args).split('\n'))
        if (!line.startsWith('#') && line.contains(','))
            hashes << line.section(',', -1).trimmed();
    return hashes;
}

DataItemPtr ProbedItem(Velmora::Test::FakeItemSource& source, unsigned int uid, const QString& path)
{
    auto item = std::make_shared<DataItem>(uid, path.toStdString(),
                                           TrimmedPreset(Velmora::Test::CataloguePreset("mp4_h264_same")));
    Media::JobControl control;
    const MediaAnalysis analysis = AnalyzeMedia(path.toStdString(), false, control);
    EXPECT_TRUE(analysis.ok);
    item->SetMediaDescription(analysis.media);
    item->SetAnalysedInput(analysis.input);
    item->SetStatus(DIS_READY);
    source.items[uid] = item;
    return item;
}

// Converts `item` with its effects; the pictures are coded without loss so they can be compared.
bool Convert(const DataItemPtr& item, const QString& output)
{
    item->SetDestinationPath(output.toStdString(), true);
    const Proc::EffectSettingsChain video = item->GetVideoSettingsChain();
    const Proc::EffectSettingsChain audio = item->GetAudioSettingsChain();
    ItemJob::Options options;
    options.videoChain = &video;
    options.audioChain = &audio;
    ItemJob::Plan plan = ItemJob::BuildItemJob(*item, options);
    plan.job.video.bitrateMode = Media::BitrateMode::Vbr;
    plan.job.video.quality = 0;
    plan.job.video.bitrate = 0;
    plan.job.video.options["qp"] = "0";
    plan.job.video.options["preset"] = "ultrafast"; // lossless at any speed: the fastest
    plan.job.video.options.erase("crf");
    plan.job.video.pixelFormat = "yuv420p";
    plan.job.audio.enabled = false;
    return Media::TranscodeJob(plan.job).Run(nullptr).status == Media::TranscodeResult::Status::Finished;
}

struct Editing
{
    explicit Editing(Velmora::Test::FakeItemSource& source)
        : settings(Velmora::Test::ScratchSettings())
        , mediator(source, settings.get())
    {
        controller = mediator.GetEffectController().get();
    }
    std::shared_ptr<App::SettingsManager> settings;
    EffectMediator mediator;
    EffectController* controller = nullptr;
};

// Cuts the output interval [begin, end] (ms) out with the trim page's fields and its Delete
// interval button, as a user types and clicks.
void CutWithTrimPage(EffectsWidget* panel, int beginMs, int endMs)
{
    auto* trim = qobject_cast<TrimSettingsWidget*>(panel->GetPageWidget(GUI_EFFECT_TRIM));
    ASSERT_NE(trim, nullptr);
    Converter::Details::CutSettingsPanel* fields = trim->GetCutSettingsPanel();
    fields->GetEndEdit()->setTime(QTime(0, 0).addMSecs(endMs));
    fields->GetBeginEdit()->setTime(QTime(0, 0).addMSecs(beginMs));
    ASSERT_EQ(fields->GetEndEdit()->time(), QTime(0, 0).addMSecs(endMs));
    auto* cut = static_cast<QAbstractButton*>(fields->GetControl(Converter::Adapters::ICutSettingsView::Cut));
    ASSERT_TRUE(cut->isEnabled());
    cut->click();
}

// The whole application on one clip, saving into `out` beside it without converting.
struct SavingApp
{
    explicit SavingApp(const QTemporaryDir& dir, const QString& clip)
        : form(model)
        , top(form, model, nullptr)
    {
        top.GetTranscoderMediator()->GetDestinationDirectoryMediator()->SetDestinationDirectory(
            dir.filePath("out"));
        QDir().mkpath(dir.filePath("out"));
        outDir = dir.filePath("out");
        form.AddFiles({clip});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (model.GetItemCount() != 1)
                    return false;
                const ItemStatePtr state = model.GetItemState(model.GetItemUids()[0]);
                return state && state->status != DIS_ANALYSING;
            },
            Velmora::Test::kGenerousMs));
        uid = model.GetItemUids()[0];
        Velmora::Test::Edit(model, uid, [](DataItem& d) { d.SetLosslessAllowed(true); });
        item = model.GetItemState(uid);
    }
    PlayerMediator& Player() { return *top.GetPlayerMediator(); }
    // Makes the item current, its editors copying it as it is now: the list may have made it
    // current already, while it was analysed, before the test changed it.
    void MakeCurrent()
    {
        Player().OnCurrentItemChanged(uid);
        bool ready = false;
        Controller().SetCurrentItem(uid, [&ready] { ready = true; });
        EXPECT_TRUE(Velmora::Test::WaitFor([&] { return ready; }));
    }
    EffectMediator& Effects() { return *Player().GetEffectMediator(); }
    EffectController& Controller() { return *Effects().GetEffectController(); }

    // Clicks `save` and waits for the save to end; true when the editor's tool bar, Done, Apply and
    // Reset were all off while it ran and the tool bar is back on afterwards.
    bool SaveLocksTheEditor(ProgressButton* save)
    {
        std::vector<bool> lockedWhileRunning;
        QObject::connect(&form, &MainForm::LosslessSaveStatusUpdated, &form, [&](bool running) {
            if (running)
                lockedWhileRunning = {!Effects().GetEffectsToolBar()->isEnabled(),
                                      !Effects().GetEffectsWidget()->GetActionDone()->isEnabled(),
                                      !Controller().IsApplyActive(), !Controller().IsResetActive()};
        });
        QSignalSpy status(&form, &MainForm::LosslessSaveStatusUpdated);
        save->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return status.count() >= 2; }, Velmora::Test::kGenerousMs));
        return lockedWhileRunning == std::vector<bool>{true, true, true, true}
        && Effects().GetEffectsToolBar()->isEnabled();
    }

    // The one file the save wrote.
    QString Written() const
    {
        const QStringList written = QDir(outDir).entryList({"Single*"}, QDir::Files);
        EXPECT_EQ(written.size(), 1) << QDir(outDir).entryList().join(", ").toStdString();
        return written.isEmpty() ? QString() : outDir + "/" + written[0];
    }

    bool resources = qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath("").toUtf8());
    Util::ScopedSystemActions actions;
    Velmora::Test::DialogAnswerer alerts{QMessageBox::Ok};
    TranscoderModel model;
    MainForm form;
    Mediator top;
    QString outDir;
    unsigned int uid = 0;
    ItemStatePtr item; // as the set-up left it
};

} // namespace

TEST(EffectConversionTest, RotateClockwiseConvertsAsTransposeClock)
{
    if (Ffmpeg().isEmpty())
        GTEST_SKIP() << "no ffmpeg program";
    QTemporaryDir dir;
    const QString clip = SharedClip(false);
    Velmora::Test::FakeItemSource source;
    DataItemPtr item = ProbedItem(source, 1, clip);
    Editing editing(source);
    editing.mediator.SetPlayingItemUid(1);
    editing.mediator.ActivateEffect(GUI_EFFECT_ROTATE);
    auto* rotate = dynamic_cast<RotateSettingsWidget*>(editing.controller->GetEditor(GUI_EFFECT_ROTATE));
    rotate->GetButton(NAME_EFFECT_ROTATE_CLOCKWISE)->click();
    editing.controller->OnApply();

    const QString out = dir.filePath("out.mp4");
    ASSERT_TRUE(Convert(item, out));
    const QStringList ours = Hashes({"-i", out});
    const QStringList reference = Hashes({"-i", clip, "-vf", "transpose=clock"});
    ASSERT_EQ(ours.size(), 10);
    EXPECT_EQ(ours.join(' ').toStdString(), reference.join(' ').toStdString());
}

struct OneClickCase
{
    const std::string* tile;
    QString chain;
};

void PrintTo(const OneClickCase& c, std::ostream* os)
{
    *os << *c.tile;
}

std::vector<OneClickCase> OneClickCases()
{
    const double vignetteAngle = M_PI / 2 * 0.5 * 200 / 255;
    return {
        {&GUI_EFFECT_WHITE_BLACK, "hue=s=0"},
        {&GUI_EFFECT_VARDONI, "curves=preset=vintage"},
        {&GUI_EFFECT_WOOD,
         "colorchannelmixer=rr=0.393:rg=0.769:rb=0.189:gr=0.349:gg=0.686:gb=0.168:br=0.272:bg=0.534:bb=0."
         "131"},
        {&GUI_EFFECT_SHARPEN_HIGH, "unsharp=5:5:1.2"},
        {&GUI_EFFECT_FISH_EYE, "lenscorrection=cx=0.5:cy=0.5:k1=-0.4:k2=0"},
        {&GUI_EFFECT_VIGNETTE,
         QString("vignette=angle=%1:x0=w*0.5:y0=h*0.5:dither=0").arg(vignetteAngle, 0, 'g', 10)},
        {&GUI_EFFECT_FIX_VERT_VIDEO,
         "split=2[b][f];[b]scale=320:240:force_original_aspect_ratio=increase,crop=320:240,gblur=sigma=20[bb]"
         ";"
         "[f]scale=320:240:force_original_aspect_ratio=decrease[ff];[bb][ff]overlay=x=(W-w)/2:y=(H-h)/"
         "2,setsar=1"},
    };
}

// A case per tile: together they took half a minute on a busy machine.
class OneClickEffect : public testing::TestWithParam<OneClickCase>
{};

TEST_P(OneClickEffect, ConvertsAsItsFilterChain)
{
    if (Ffmpeg().isEmpty())
        GTEST_SKIP() << "no ffmpeg program";
    QTemporaryDir dir;
    const QString clip = SharedClip(false);
    const OneClickCase& c = GetParam();
    Velmora::Test::FakeItemSource source;
    DataItemPtr item = ProbedItem(source, 1, clip);
    Editing editing(source);
    editing.mediator.SetPlayingItemUid(1);
    editing.mediator.ActivateEffect(GUI_EFFECT_EFFECTS);
    auto* gallery =
        dynamic_cast<Converter::EffectsSettingsWidget*>(editing.controller->GetEditor(GUI_EFFECT_EFFECTS));
    gallery->GetTile(*c.tile)->GetButton()->click();
    editing.controller->OnApply();

    const QString out = dir.filePath("out.mp4");
    ASSERT_TRUE(Convert(item, out));
    // The same pictures as the filter chain's, checksum for checksum (the conversion is lossless):
    // a neighbouring strength differs (sharpening at 0.8 in place of 1.2 came within 41 dB, one
    // step of the vignette's 255 within 55 dB).
    const QStringList ours = Hashes({"-i", out});
    ASSERT_EQ(ours.size(), 10);
    EXPECT_EQ(ours.join(' ').toStdString(), Hashes({"-i", clip, "-vf", c.chain}).join(' ').toStdString());
    if (*c.tile != GUI_EFFECT_FIX_VERT_VIDEO) { // a frame of the clip's own size changes nothing
        EXPECT_NE(ours, Hashes({"-i", clip}));
    }
}

INSTANTIATE_TEST_SUITE_P(EffectConversionTest, OneClickEffect, testing::ValuesIn(OneClickCases()),
                         [](const testing::TestParamInfo<OneClickCase>& info) {
                             std::string name;
                             for (const char ch : *info.param.tile) {
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     name += ch;
                             }
                             return name;
                         });

TEST(EffectConversionTest, SavingWithoutConvertingCopiesThePacketsAndLocksTheEditor)
{
    if (Ffmpeg().isEmpty())
        GTEST_SKIP() << "no ffmpeg program";
    QTemporaryDir dir;
    const QString clip = SharedClip(true);
    SavingApp app(dir, clip);
    ASSERT_TRUE(app.item);
    app.MakeCurrent();
    app.Effects().ActivateEffect(GUI_EFFECT_ROTATE);
    auto* rotate = dynamic_cast<RotateSettingsWidget*>(app.Controller().GetEditor(GUI_EFFECT_ROTATE));
    rotate->GetButton(NAME_EFFECT_ROTATE_CLOCKWISE)->click();
    app.Controller().OnApply();
    ProgressButton* save = rotate->GetLosslessSaver()->GetSaveButton();
    ASSERT_TRUE(save->isEnabled());
    EXPECT_TRUE(app.SaveLocksTheEditor(save));

    const QString rotated = app.Written();
    ASSERT_FALSE(rotated.isEmpty());
    EXPECT_EQ(Hashes({"-i", rotated}, true), Hashes({"-i", clip}, true)); // the same packets
    // Players turn the picture clockwise, as the page's button did.
    EXPECT_EQ(Hashes({"-i", rotated}).join(' ').toStdString(),
              Hashes({"-i", clip, "-vf", "transpose=clock"}).join(' ').toStdString());
    const Media::MediaInfo info = Media::Probe(rotated.toStdString(), Media::ExpectedInput::Unchecked());
    ASSERT_NE(info.MainVideo(), nullptr);
    EXPECT_EQ(info.MainVideo()->rotation % 180, 90); // a quarter turn in the display matrix
}

TEST(EffectConversionTest, SavingACutWithoutConvertingCopiesTheKeptPacketsAndLocksTheEditor)
{
    if (Ffmpeg().isEmpty())
        GTEST_SKIP() << "no ffmpeg program";
    QTemporaryDir dir;
    const QString clip = SharedClip(true); // 20 frames, a key frame every 5
    SavingApp app(dir, clip);
    ASSERT_TRUE(app.item);
    // Keep 0.5 s to 1.5 s: both ends on key frames (frames 5 and 15).
    Velmora::Test::Edit(app.model, app.uid, [](DataItem& d) {
        ItemEffects::SetCut(d, Proc::SettingsFilterCutController(500000, 1500000, AV_TIME_NONE, false));
    });
    app.MakeCurrent();
    app.Effects().ActivateEffect(GUI_EFFECT_TRIM);
    auto* trim =
        qobject_cast<TrimSettingsWidget*>(app.Effects().GetEffectsWidget()->GetPageWidget(GUI_EFFECT_TRIM));
    ASSERT_NE(trim, nullptr);
    ProgressButton* save = trim->GetLosslessSaver()->GetSaveButton();
    ASSERT_TRUE(save->isEnabled());
    EXPECT_TRUE(app.SaveLocksTheEditor(save));

    const QString cut = app.Written();
    ASSERT_FALSE(cut.isEmpty());
    const QStringList kept = Hashes({"-i", clip}, true).mid(5, 10);
    ASSERT_EQ(kept.size(), 10);
    EXPECT_EQ(Hashes({"-i", cut}, true), kept); // the same packets, of the kept part only
    const Media::MediaInfo info = Media::Probe(cut.toStdString(), Media::ExpectedInput::Unchecked());
    ASSERT_NE(info.MainVideo(), nullptr);
    EXPECT_NEAR(double(info.MainVideo()->durationUs), 1000000.0,
                100000.0); // the kept second, give or take a frame
}

TEST(EffectConversionTest, CutFragmentsConvertAsTrimAndConcatOfTheKeptParts)
{
    if (Ffmpeg().isEmpty())
        GTEST_SKIP() << "no ffmpeg program";
    QTemporaryDir dir;
    const QString clip = MakeClip(dir.filePath("clip.mp4"), "160x120", false, 20);
    Velmora::Test::FakeItemSource source;
    DataItemPtr item = ProbedItem(source, 1, clip);
    Editing editing(source);
    editing.mediator.SetPlayingItemUid(1);
    editing.mediator.ActivateEffect(GUI_EFFECT_TRIM);
    // [4 s, 7 s], then [10 s, 12 s] of what is left: source [13 s, 15 s].
    CutWithTrimPage(editing.controller->GetEffectsWidget(), 4000, 7000);
    CutWithTrimPage(editing.controller->GetEffectsWidget(), 10000, 12000);
    EXPECT_EQ(ItemEffects::OutputDuration(*item), 15000000);
    EXPECT_EQ(editing.controller->GetPlayerPlaybackControlPanel()->GetProgress()->GetMaxTime(), 15000000);

    // The output view plays the kept parts only.
    const Proc::ViewStreams view = item->GetViewStreams(Proc::PM_OUTPUT, GUI_EFFECT_NONE);
    EXPECT_EQ(view.durationUs, 15000000);
    ASSERT_NE(view.video, nullptr);
    ASSERT_EQ(view.video->keep.size(), 3u);
    EXPECT_EQ(view.video->keep[1].start, 7000000);
    EXPECT_EQ(view.video->keep[1].end, 13000000);

    const QString out = dir.filePath("out.mp4");
    ASSERT_TRUE(Convert(item, out));
    const Media::MediaInfo info = Media::Probe(out.toStdString(), Media::ExpectedInput::Unchecked());
    ASSERT_NE(info.MainVideo(), nullptr);
    EXPECT_NEAR(double(info.durationUs), 15000000.0, 100000.0); // within a frame
    const QStringList ours = Hashes({"-i", out});
    const QStringList reference =
        Hashes({"-i", clip, "-filter_complex",
                "[0:v]trim=0:4,setpts=PTS-STARTPTS[a];[0:v]trim=7:13,setpts=PTS-STARTPTS[b];"
                "[0:v]trim=start=15,setpts=PTS-STARTPTS[c];[a][b][c]concat=n=3:v=1[v]",
                "-map", "[v]", "-pix_fmt", "yuv420p", "-f", "framemd5", "-"},
               false, true);
    ASSERT_EQ(reference.size(), 150);
    EXPECT_EQ(ours.join(' ').toStdString(), reference.join(' ').toStdString());
}

TEST(EffectConversionTest, SavingWithoutConvertingAfterCutsKeepsOnlyTheKeptParts)
{
    if (Ffmpeg().isEmpty())
        GTEST_SKIP() << "no ffmpeg program";
    QTemporaryDir dir;
    const QString clip = SharedClip(true); // 20 frames, a key frame every 5
    SavingApp app(dir, clip);
    ASSERT_TRUE(app.item);
    app.MakeCurrent();
    app.Effects().ActivateEffect(GUI_EFFECT_TRIM);
    CutWithTrimPage(app.Controller().GetEffectsWidget(), 500, 1000); // frames 5 to 9
    auto* trim =
        qobject_cast<TrimSettingsWidget*>(app.Effects().GetEffectsWidget()->GetPageWidget(GUI_EFFECT_TRIM));
    ProgressButton* save = trim->GetLosslessSaver()->GetSaveButton();
    ASSERT_TRUE(save->isEnabled());
    EXPECT_TRUE(app.SaveLocksTheEditor(save));

    const QString cut = app.Written();
    ASSERT_FALSE(cut.isEmpty());
    const QStringList packets = Hashes({"-i", clip}, true);
    const QStringList kept = packets.mid(0, 5) + packets.mid(10, 10);
    EXPECT_EQ(Hashes({"-i", cut}, true), kept); // the same packets, of the kept parts only

    // Before saving the user was told what is kept: here every cut ends on a key frame.
    ASSERT_FALSE(app.alerts.Messages().empty());
    const QString told = app.alerts.Messages().back().text;
    EXPECT_TRUE(told.contains("0:00:00.000 – 0:00:00.500")) << told.toStdString();
    EXPECT_TRUE(told.contains("0:00:01.000 – 0:00:02.000")) << told.toStdString();
    EXPECT_TRUE(told.contains("Every cut is removed as chosen.")) << told.toStdString();
}

// The whole program announces its effect editor: the effect entries of the Edit and Tools
// menus follow the current item instead of waiting as "not available yet", and open the editor.
TEST(EffectConversionTest, EffectEntriesOfTheMenusAreLiveInTheWholeProgram)
{
    if (Ffmpeg().isEmpty())
        GTEST_SKIP() << "no ffmpeg program";
    QTemporaryDir dir;
    const QString clip = SharedClip(true);
    SavingApp app(dir, clip);
    ASSERT_TRUE(app.item);
    Ui_MainFormClass& ui = app.form.GetUi();
    const QModelIndex row = ui.files->model()->index(0, 0);
    ui.files->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ui.files->setCurrentIndex(row);
    QCoreApplication::processEvents();

    // The menus follow the values the list is sent for the current item, which come a moment
    // later. (The tools menu makes its entries anew each time it shows: they are looked up after.)
    const QList<QAction*> edit = {ui.actionTrim,      ui.actionRotate,    ui.actionStabilization,
                                  ui.actionWatermark, ui.actionCrop,      ui.actionAdjustments,
                                  ui.actionAudio,     ui.actionSubtitles, ui.actionEffects};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            ui.menuEdit->aboutToShow();
            return std::all_of(edit.begin(), edit.end(), [](QAction* a) { return a->isEnabled(); });
        },
        Velmora::Test::kGenerousMs));
    QMenu* tools = app.form.GetToolsMenu();
    tools->aboutToShow();
    const auto inTools = [tools](const char* name) -> QAction* {
        for (QAction* action : tools->actions())
            if (action->objectName() == name)
                return action;
        return nullptr;
    };
    QList<QAction*> entries = edit;
    for (const char* name :
         {"trimAction", "rotateAction", "stabilizerAction", "watermarkAction", "cropAction",
          "adjustColorsAction", "adjustAudioAction", "subtitlesAction", "effectsAction"})
        entries << inTools(name);
    ASSERT_EQ(entries.size(), 18);
    for (QAction* action : entries) {
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        EXPECT_NE(action->toolTip(), MainForm::NotAvailableYetText()) << action->objectName().toStdString();
    }
    QSignalSpy shown(&app.form, &MainForm::ShowEditor);
    inTools("cropAction")->trigger();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(Velmora::Test::CopyOf(app.model, app.uid)->GetInitialEffectId(), GUI_EFFECT_CROP);
}

// A half transparent watermark placed on the middle quarter of what the player shows of the
// output (cropped, turned, with changed colours) lands there in the converted picture.
TEST(EffectConversionTest, AWatermarkOverCropTurnAndColoursConvertsAsPlaced)
{
    if (Ffmpeg().isEmpty())
        GTEST_SKIP() << "no ffmpeg program";
    QTemporaryDir dir;
    const QString grey = dir.filePath("grey.mp4");
    const QString made = RunFfmpeg({"-f", "lavfi", "-i", "color=c=0x808080:size=320x240:rate=10:duration=0.7",
                                    "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", grey});
    ASSERT_FALSE(made.startsWith("FAILED")) << made.toStdString();
    const QString mark = dir.filePath("blue.png");
    QImage blue(40, 40, QImage::Format_ARGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(mark));

    struct Case
    {
        const char* name;
        bool crop, turn, colours;
        QSize shown; // what the player shows of the output
    } cases[] = {
        {"alone", false, false, false, {320, 240}},
        {"crop, turn and colours", true, true, true, {120, 200}},
    };
    unsigned int uid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Velmora::Test::FakeItemSource source;
        DataItemPtr item = ProbedItem(source, ++uid, grey);
        if (c.crop)
            item->SetVideoEffect(SettingsEffectCrop(40, 60, 200, 120));
        if (c.turn)
            item->SetVideoEffect(SettingsEffectTranspose(1));
        if (c.colours) {
            SettingsEffectMagicEnhance colours;
            colours.SetBrightness(30);
            item->SetVideoEffect(colours);
        }
        Editing editing(source);
        editing.mediator.SetPlayingItemUid(uid);
        editing.mediator.ActivateEffect(GUI_EFFECT_WATERMARK);
        auto* page =
            dynamic_cast<WatermarkSettingsWidget*>(editing.controller->GetEditor(GUI_EFFECT_WATERMARK));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->ChooseFile(mark));
        page->SettingsChanged(SelectionFrameSettings(0.375, 0.375, 0.25, 0.25)); // placed on the player
        page->findChild<QSlider*>("transparencySlider")->setValue(50);
        editing.controller->OnApply();

        const QString out = dir.filePath(QString("out%1.mp4").arg(uid));
        ASSERT_TRUE(Convert(item, out));
        const QString still = dir.filePath(QString("still%1.png").arg(uid));
        RunFfmpeg({"-i", out, "-vf", "select=eq(n\\,5)", "-frames:v", "1", still});
        const QImage picture(still);
        ASSERT_EQ(picture.size(), c.shown);
        const QRect placed(c.shown.width() * 3 / 8, c.shown.height() * 3 / 8, c.shown.width() / 4,
                           c.shown.height() / 4);
        const QColor around = picture.pixelColor(4, 4);
        const auto blueness = [&](int x, int y) {
            const QColor p = picture.pixelColor(x, y);
            return p.blue() - p.red();
        };
        // Inside: half blue over the picture, at its corners and centre.
        for (const QPoint& at :
             {placed.topLeft() + QPoint(2, 2), placed.center(), placed.bottomRight() - QPoint(2, 2)}) {
            SCOPED_TRACE(at.x() * 1000 + at.y());
            EXPECT_NEAR(picture.pixelColor(at).red(), around.red() / 2, 10);
            EXPECT_NEAR(picture.pixelColor(at).blue(), around.blue() / 2 + 128, 10);
        }
        // Outside, a few pixels off each edge (past the colour bleed of 4:2:0): the picture alone.
        for (const QPoint& at :
             {QPoint(placed.left() - 5, placed.center().y()), QPoint(placed.right() + 6, placed.center().y()),
              QPoint(placed.center().x(), placed.top() - 5),
              QPoint(placed.center().x(), placed.bottom() + 6)}) {
            SCOPED_TRACE(at.x() * 1000 + at.y());
            EXPECT_LT(std::abs(blueness(at.x(), at.y())), 10);
        }
    }
}

// A subtitle file added on the editor's subtitles page is burnt into the output.
TEST(EffectConversionTest, ASubtitleFileAddedInTheEditorIsBurntIn)
{
    if (Ffmpeg().isEmpty())
        GTEST_SKIP() << "no ffmpeg program";
    QTemporaryDir dir;
    const QString clip = SharedClip(false);
    const QString srt = dir.filePath("line.srt");
    {
        QFile file(srt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\n00:00:00,000 --> 00:00:02,000\nHELLO WORLD\n\n");
    }
    Velmora::Test::FakeItemSource source;
    DataItemPtr item = ProbedItem(source, 1, clip);
    Editing editing(source);
    editing.mediator.SetPlayingItemUid(1);
    editing.mediator.ActivateEffect(GUI_EFFECT_SUBTITLES);
    auto* page = dynamic_cast<SubtitlesSettingsWidget*>(editing.controller->GetEditor(GUI_EFFECT_SUBTITLES));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->AddSubtitleFile(srt));
    editing.controller->OnApply();

    const QString out = dir.filePath("out.mp4");
    ASSERT_TRUE(Convert(item, out));
    // The same pictures as the subtitles filter's, checksum for checksum (the conversion is
    // lossless), and not the clip's own.
    const QStringList ours = Hashes({"-i", out});
    ASSERT_EQ(ours.size(), 10);
    EXPECT_EQ(ours.join(' ').toStdString(),
              Hashes({"-i", clip, "-vf", "subtitles=filename=" + srt}).join(' ').toStdString());
    EXPECT_NE(ours, Hashes({"-i", clip}));
}
