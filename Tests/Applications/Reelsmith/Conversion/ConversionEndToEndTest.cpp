// The real top level (main window, mediators, model, transcoders) converting fixture files.
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/FileList/TranscoderModelGuiErrorReporter.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Mediators/SingleItemJob.h"
#include "Applications/Reelsmith/Mediators/StatisticsHandler.h"
#include "Applications/Reelsmith/Mediators/SubtitleFileName.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/Widgets/ComboBoxForSubtitleStreams.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "MediaEngine/Probe.h"
#include "Support/DialogAnswerer.h"
#include "Support/ModelItems.h"
#include "Support/RecordingTracker.h"
#include "Support/TestSupport.h"
#include "TranscodeBase/Settings.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace Velmora;

namespace {

// Upper limit for the waits in these tests. A wait ends as soon as its condition holds, so a
// generous value costs time only when something fails.
constexpr int kTimeout = Velmora::Test::kGenerousMs;

QStringList FilesIn(const QString& folder)
{
    // Hidden and system entries are asked for because a plain file listing leaves out names that
    // start with a dot, and a leftover with such a name would go unnoticed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// With no argument any call of that action counts, so HasCall(fake, "PowerOff") asks whether it
// was requested at all.
bool HasCall(const Util::RecordingSystemActions& fake, const QString& action, const QString& argument = {})
{
    for (const auto& call : fake.calls)
        if (call.action == action && (argument.isEmpty() || call.arguments.contains(argument)))
            return true;
    return false;
}

// One program: the window, the top-level mediator and the model, with the system actions and
// alert boxes answered by fakes and converted files going to a temporary folder.
class Program
{
public:
    Program()
    {
        // The environment, the settings, the consent and the statistics maker are all put in place
        // before the window and the mediator are built, so they already hold during construction.
        qputenv("REELSMITH_RESOURCES_DIR", Test::ResourcePath("").toUtf8());
        auto& settings = Mediators::ApplicationSettings();
        settings.Write(Settings::openFoldersAfterConversion, true);
        settings.Write(Settings::playSoundAfterConversion, true);
        // With this off, an existing output is not to be replaced, which matters to tests that add
        // the same fixture several times.
        settings.Write(Settings::overWriteExistingFiles, false);
        // Re-encode, so that a batch takes long enough to be held and stopped in the middle.
        settings.Write(Settings::losslessConversion, false);
        // The statistics record into `tracker`, with the user's consent.
        statisticsStore->Write(App::ISettingsManager::KEY_STATISTICS, true);
        Tracking::ApplicationTrackerFactory::SetConsentProvider([] { return true; });
        // The maker is process-wide and captures this Program, so the destructor has to clear it
        // before the members go.
        StatisticsHandler::SetEnvironmentMaker([this] {
            StatisticsHandler::Environment environment;
            environment.statisticsDisabled = false;
            environment.settings = statisticsStore;
            environment.product = statisticsStore;
            environment.makeTracker = [this] {
                // Kept in the member as well as handed out, so Events() reads the very tracker the
                // statistics write to. Events() needs this to have run, since it uses the pointer
                // unchecked.
                tracker = new Testing::RecordingTracker();
                return tracker;
            };
            return environment;
        });
        form = std::make_unique<MainForm>(model);
        mediator = std::make_unique<Mediator>(*form, model, nullptr);
        // A borrowed pointer; it is not used after the destructor has reset the mediator.
        conversion = mediator->GetTranscoderMediator().get();
        conversion->GetDestinationDirectoryMediator()->SetDestinationDirectory(output.path());
        // Remembers that a test emitted the quit signal, which tells the destructor not to wait
        // for the batch.
        QObject::connect(form.get(), &MainForm::NotifyOnQuit, form.get(), [this] { quitting = true; });
    }
    ~Program()
    {
        // A job that a test left running (a wait above gave up on a loaded machine) ends before
        // the program goes. A batch abandoned by quitting never reports its end: the program
        // goes at once, as after a real quit.
        conversion->AbortSingleItemJob();
        (void)QTest::qWaitFor(
            [&] {
                // A single-item job must end in every case; a running batch is waited for only
                // when the program was not quit.
                return !conversion->IsSingleItemJobRunning()
                    && (quitting || !(model.GetStatus() & TMS_CONVERTING));
            },
            kTimeout);
        // The mediator was built on references to the form and the model, so it goes before the
        // form, and the model follows later as a member.
        mediator.reset();
        form.reset();
        // These three are shared by the whole process. Clearing them drops the captured pointer to
        // this object and lets the next Program start without an old wrapper.
        StatisticsHandler::SetEnvironmentMaker({});
        Tracking::ApplicationTrackerFactory::SetConsentProvider({});
        Tracking::ApplicationTrackerFactory::AddWrapper(nullptr);
    }

    // The usage events recorded so far.
    const std::vector<Testing::RecordingTracker::Event>& Events() const { return tracker->events; }

    // Adds fixture files and waits until probing has ended for all of them.
    std::vector<unsigned int> Add(const QStringList& fixtures)
    {
        // Taken before adding, so that the new rows can be told from the earlier ones when Add is
        // called again.
        const size_t before = model.GetItemCount();
        QStringList paths;
        for (const QString& name : fixtures)
            paths << Test::FixturePath(name);
        form->AddFiles(paths);
        const auto probed = [&] {
            // Each fixture must yield a row, including one that cannot be opened, since such a
            // file is still listed with an error status.
            if (model.GetItemCount() != before + size_t(fixtures.size()))
                return false;
            for (unsigned int uid : model.GetItemUids())
                if (model.GetItemState(uid)->status == DIS_ANALYSING)
                    return false;
            // The list model follows the transcoder model, and both must have the same count
            // before a test looks up rows.
            return conversion->GetListModel()->GetItemCount() == model.GetItemCount();
        };
        EXPECT_TRUE(QTest::qWaitFor(probed, kTimeout));
        // New items are expected at the end: with 2 items before and 3 fixtures, positions 2 to 4
        // are returned. After a timeout the list may be short, so callers check its size first.
        std::vector<unsigned int> uids = model.GetItemUids();
        return std::vector<unsigned int>(uids.begin() + long(before), uids.end());
    }

    bool WaitUntilIdle()
    {
        // True at once when no batch has begun, so a test that needs the end of a batch also waits
        // for a signal or a state that proves the start.
        return QTest::qWaitFor([&] { return !(model.GetStatus() & TMS_CONVERTING); }, kTimeout);
    }

    // Files in the output folder that are not finished outputs (temporary or partial files).
    QStringList Leftovers() const
    {
        QStringList finished;
        for (unsigned int uid : model.GetItemUids()) {
            const ItemStatePtr item = model.GetItemState(uid);
            // Only a finished item vouches for its file; the output of a stopped or failed item
            // counts as a leftover.
            if (item->status == DIS_FINISHED)
                finished << QFileInfo(QString::fromStdString(item->destination)).fileName();
        }
        QStringList rest;
        // Names without folders are enough to compare, because the conversions in these tests
        // write to this one folder.
        for (const QString& file : FilesIn(output.path()))
            if (!finished.contains(file))
                rest << file;
        return rest;
    }

    // Members are destroyed in reverse order, so the fakes for system actions and alert boxes
    // outlast the model and the window, and nothing late reaches the real system.
    Util::ScopedSystemActions actions;
    Velmora::Test::DialogAnswerer alerts{QMessageBox::Ok};
    // Declared before the model, so the folder is deleted only after the model is gone.
    QTemporaryDir output;
    // A store of its own for the statistics, separate from the settings returned by
    // ApplicationSettings().
    std::shared_ptr<App::ISettingsManager> statisticsStore =
        std::make_shared<App::SettingsManager>("ConversionStatistics", "Velmora");
    boost::intrusive_ptr<Testing::RecordingTracker> tracker;
    TranscoderModel model;
    std::unique_ptr<MainForm> form;
    std::unique_ptr<Mediator> mediator;
    TranscoderMediator* conversion = nullptr;
    bool quitting = false;
};

} // namespace

TEST(Conversion, LowVolumeIsDetectedOnlyWhenThePreferenceAsks)
{
    for (const bool detect : {true, false}) {
        SCOPED_TRACE(detect);
        // Written before the Program exists, because the volume is judged while the added file is
        // probed.
        Mediators::ApplicationSettings().Write(Settings::detectLowVolume, detect);
        Program program;
        const auto uids = program.Add({"audio_quiet.wav"});
        ASSERT_EQ(uids.size(), 1u);
        EXPECT_EQ(program.model.GetItemState(uids[0])->lowVolume, detect);
    }
    // The settings outlive each Program, so the default is put back for the tests that follow.
    Mediators::ApplicationSettings().Write(Settings::detectLowVolume, Settings::detectLowVolumeDefault);
}

TEST(Conversion, BatchConvertsRevealsPlaysAndRemembersTheFolder)
{
    Program program;
    ASSERT_TRUE(program.output.isValid());
    // The third file is not a media file. It must stay in the list with an error while the batch
    // converts the other two.
    const auto uids = program.Add({"video_tone.mp4", "video_2s.mp4", "text.mp4"});
    ASSERT_EQ(uids.size(), 3u);
    const ItemStatePtr broken = program.model.GetItemState(uids[2]);
    EXPECT_EQ(broken->status, DIS_CANNOT_OPEN);
    EXPECT_FALSE(TranscoderModelGuiErrorReporter::GetErrorMessage(broken).isEmpty());

    // Both spies exist before the start, since a QSignalSpy records only what is emitted after its
    // creation.
    QSignalSpy progress(program.conversion, &TranscoderMediator::ChangeTotalProgress);
    QSignalSpy completed(program.form.get(), &MainForm::AllTranscodingCompleted);
    emit program.form->ConvertStartClicked();
    // A second start while the batch runs is refused with the error box, and changes nothing.
    emit program.form->ConvertStartClicked();
    // Checked without a wait: the refusal has to be reported within the emit itself.
    ASSERT_EQ(program.alerts.Messages().size(), 1u);
    EXPECT_TRUE(program.alerts.Messages().front().text.startsWith(
        "Could not start conversion: unknown error occured. Contact "));
    EXPECT_TRUE(program.alerts.Messages().front().title.isEmpty());
    ASSERT_TRUE(completed.wait(kTimeout));
    ASSERT_TRUE(program.WaitUntilIdle());
    EXPECT_EQ(completed.count(), 1);
    // Once a conversion has started, the first show runs no device detection.
    QSignalSpy detect(program.form.get(), &MainForm::NeedToDetectDevice);
    // OutputFolderOfTheMainWindow makes the same call with no conversion before it and expects one
    // detection.
    program.mediator->OnApplicationStarted();
    EXPECT_TRUE(program.mediator->IsConversionStarted());
    EXPECT_EQ(detect.count(), 0);

    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.back().at(0).value<Progress>().percentage, 100);
    // Two paths, not three: the file that could not be opened is not among the converted ones.
    EXPECT_EQ(completed.front().at(1).value<PathList>().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const ItemStatePtr item = program.model.GetItemState(uids[size_t(i)]);
        EXPECT_EQ(item->status, DIS_FINISHED);
        const QString path = QString::fromStdString(item->destination);
        EXPECT_EQ(QFileInfo(path).absolutePath(), program.output.path());
        const Media::MediaInfo info = Media::Probe(path.toStdString(), Media::ExpectedInput::Unchecked());
        EXPECT_TRUE(info.HasVideo());
        // Durations are in microseconds, so the re-encoded file may differ from its source by up
        // to a quarter of a second.
        EXPECT_NEAR(double(info.durationUs), double(item->media->durationUs), 250000.0);
        // One reveal per folder: the first converted file of it.
        EXPECT_EQ(HasCall(program.actions.Fake(), "RevealFile", path), i == 0) << i;
    }
    // The batch must not have touched the status of the unreadable item.
    EXPECT_EQ(program.model.GetItemState(uids[2])->status, DIS_CANNOT_OPEN);
    EXPECT_TRUE(program.Leftovers().isEmpty()) << program.Leftovers().join(", ").toStdString();

    const auto& fake = program.actions.Fake();
    EXPECT_TRUE(HasCall(fake, "PlaySound", ":/Sounds/TranscodingSuccess.wav"));
    EXPECT_FALSE(HasCall(fake, "PowerOff"));
    // The folder has to be in the mediator's history and, by the next check, also in the stored
    // setting, from which a later run can read it.
    EXPECT_TRUE(
        program.conversion->GetDestinationDirectoryMediator()->GetHistory().contains(program.output.path()));
    EXPECT_NE(QString::fromStdString(Mediators::ApplicationSettings().ReadString(Settings::targetHistory, ""))
                  .indexOf(program.output.path()),
              -1);
}

TEST(Conversion, StopLeavesNoPartialFileAndMarksTheStoppedItem)
{
    Program program;
    QStringList files;
    // Eight items leave the batch plenty to do after the first file, so the stop falls in the
    // middle of it.
    for (int i = 0; i < 8; ++i)
        files << "video_2s.mp4";
    const auto uids = program.Add(files);
    // Held in the middle of the first file (pause takes effect between packets), then stopped.
    bool held = false;
    QObject::connect(program.conversion, &TranscoderMediator::WidgetModelItemChanged, program.form.get(),
                     [&](uint32_t uid) {
                         // The signal comes for many kinds of row change. The flag lets only the
                         // first converting item cause a pause.
                         if (!held && program.model.GetItemState(uid)->status == DIS_CONVERTING) {
                             held = true;
                             emit program.form->ConvertPauseClicked();
                         }
                     });
    emit program.form->ConvertStartClicked();
    // The wait runs the event loop, which delivers the row changes that set `held`.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held; }, kTimeout));
    emit program.form->ConvertStopClicked();
    ASSERT_TRUE(program.WaitUntilIdle());

    // The interrupted items say so; any never reached are ready again (none waits).
    int stoppedItems = 0;
    for (unsigned int uid : uids) {
        const DataItemStatus status = program.model.GetItemState(uid)->status;
        EXPECT_TRUE(status == DIS_READY || status == DIS_FINISHED || status == DIS_STOPPED) << status;
        // The comparison adds 1 or 0, so this counts the stopped items.
        stoppedItems += status == DIS_STOPPED;
    }
    // Without this the loop above would also pass if the whole batch had finished before the stop.
    EXPECT_GT(stoppedItems, 0);
    EXPECT_TRUE(program.Leftovers().isEmpty()) << program.Leftovers().join(", ").toStdString();
    const auto& events = program.Events();
    ASSERT_FALSE(events.empty());
    bool stopped = false;
    // The name is tested first because params.at throws for a key that is missing, and other
    // events need not have a "STOP".
    for (const auto& e : events)
        stopped = stopped || (e.name == "ALL_TRANSCODING_FINISH" && e.params.at("STOP") == "YES");
    EXPECT_TRUE(stopped);
    // A stopped batch must not sound like a successful one, even though the constructor switched
    // the sound on.
    EXPECT_FALSE(HasCall(program.actions.Fake(), "PlaySound", ":/Sounds/TranscodingSuccess.wav"));
}

TEST(Conversion, QuittingReportsAStoppedBatchOnlyWhileOneRuns)
{
    // Counts only the batch ends marked as stopped; an ordinary finish does not add to it.
    const auto stoppedFinishes = [](const Program& program) {
        int count = 0;
        for (const auto& e : program.Events())
            count += e.name == "ALL_TRANSCODING_FINISH" && e.params.at("STOP") == "YES";
        return count;
    };
    {
        // Lives in its own block so that it is destroyed before `busy` is built. Two Programs at
        // once would share the process-wide statistics maker, and the first destructor would clear
        // it for both.
        Program idle;
        idle.Add({"video_2s.mp4"});
        emit idle.form->NotifyOnQuit();
        EXPECT_EQ(stoppedFinishes(idle), 0);
    }
    Program busy;
    busy.Add({"video_2s.mp4", "video_2s.mp4", "video_2s.mp4"});
    emit busy.form->ConvertStartClicked();
    // Makes sure the quit really meets a running batch; otherwise the last check would test the
    // idle case again.
    ASSERT_TRUE(busy.model.IsTranscoding());
    emit busy.form->NotifyOnQuit();
    // Read right after the emit with no event loop in between, so the event must be recorded while
    // the quit signal is handled.
    EXPECT_EQ(stoppedFinishes(busy), 1);
}

TEST(Conversion, PauseAndResumeFinishTheBatchAndShutDownReachesOnlyTheFake)
{
    Program program;
    const auto uids = program.Add({"video_2s.mp4", "video_2s.mp4", "video_2s.mp4", "video_tone.mp4"});
    // Asks for a shutdown after the batch. The request ends in the fake system actions, where the
    // test looks for "PowerOff".
    emit program.form->WhenCompleteModeChanged(WhenCompleteShutDown);

    bool held = false;
    QObject::connect(program.conversion, &TranscoderMediator::WidgetModelItemChanged, program.form.get(),
                     [&](uint32_t uid) {
                         if (!held && program.model.GetItemState(uid)->status == DIS_CONVERTING) {
                             held = true;
                             emit program.form->ConvertPauseClicked();
                         }
                     });
    QSignalSpy completed(program.form.get(), &MainForm::AllTranscodingCompleted);
    emit program.form->ConvertStartClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held; }, kTimeout));
    // A paused batch must not report that it is complete.
    ASSERT_EQ(completed.count(), 0);
    // Pausing keeps the converting flag and only takes away the possibility to pause again.
    EXPECT_TRUE(program.model.GetStatus() & TMS_CONVERTING);
    EXPECT_FALSE(program.model.GetStatus() & TMS_CAN_PAUSE);
    emit program.form->ConvertResumeClicked();
    // wait() sees only signals emitted after it is called, so the count is looked at first in case
    // the batch has already ended.
    ASSERT_TRUE(completed.count() > 0 || completed.wait(kTimeout));
    ASSERT_TRUE(program.WaitUntilIdle());

    for (unsigned int uid : uids)
        EXPECT_EQ(program.model.GetItemState(uid)->status, DIS_FINISHED);
    // Each item is reported once as added and once as converted, however often its row changed.
    const auto count = [&](const std::string& name) {
        // Counts by event name over everything recorded since the Program was made.
        return std::count_if(program.Events().begin(), program.Events().end(),
                             [&](const auto& e) { return e.name == name; });
    };
    EXPECT_EQ(count("FILE_ADDED"), 4);
    // A conversion's news is filled from a copy of its item, which the model's thread makes and
    // hands back: the last one may come after the batch's end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return count("CONVERTING_SUCCESS") >= 4; }, kTimeout));
    // The wait above accepts four or more; this exact check then catches an item reported twice.
    EXPECT_EQ(count("CONVERTING_SUCCESS"), 4);
    // One start event for the batch, not one per file and not another for the resume.
    EXPECT_EQ(count("CONVERT_STARTED"), 1);
    const auto& fake = program.actions.Fake();
    EXPECT_TRUE(HasCall(fake, "PowerOff"));
    bool paused = false;
    for (const auto& e : program.Events())
        paused = paused || (e.name == "ALL_TRANSCODING_FINISH" && e.params.at("PAUSE") == "YES");
    EXPECT_TRUE(paused);
    emit program.form->WhenCompleteModeChanged(WhenCompleteDoNothing);
}

TEST(Conversion, SingleItemJobsAndSubtitleExtractionWriteTheirFiles)
{
    Program program;
    const auto uids = program.Add({"video_tone.mp4", "video_2s.mp4", "two_audio_subs.mkv"});
    ASSERT_EQ(uids.size(), 3u);
    // Gives the items their output paths under the temporary folder before the jobs below use
    // them.
    program.model.UpdateDestFilePathForItems();
    const QString out = program.output.path();
    TranscoderMediator& conversion = *program.conversion;

    // Starts a job twice: the first call must be running at once, the second must be refused, and
    // then the end is waited for. Its checks do not stop the test, so each job's file is tested
    // separately afterwards.
    const auto runJob = [&](const std::function<void()>& start) {
        start();
        EXPECT_TRUE(conversion.IsSingleItemJobRunning());
        start(); // refused while the first runs
        EXPECT_TRUE(QTest::qWaitFor([&] { return !conversion.IsSingleItemJobRunning(); }, kTimeout));
    };

    // Preview clip of 30 s.
    QSignalSpy previewStatus(program.form.get(), &MainForm::PreviewClipStatusUpdated);
    // The length is in microseconds: 30000000 is 30 seconds.
    runJob([&] { emit program.form->PreviewClipRequested(uids[0], 30000000LL); });
    EXPECT_TRUE(previewStatus.wait(kTimeout) || !previewStatus.isEmpty());
    // At least two status reports are expected for one preview, so a single one is not taken as
    // its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return previewStatus.count() >= 2; }, kTimeout));
    const QString preview = QDir(out).filePath("Preview video_tone.mp4");
    EXPECT_TRUE(QFileInfo::exists(preview)) << FilesIn(out).join(", ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return HasCall(program.actions.Fake(), "RevealFile", preview); },
                                Velmora::Test::kGenerousMs));

    // Lossless trim of the first half second.
    ASSERT_TRUE(
        Velmora::Test::ChangeItem(program.model, uids[1], [](DataItem& item) { item.SetTrim(0, 500000); }));
    runJob([&] { conversion.MakeLosslessSave(uids[1], Converter::GUI_EFFECT_TRIM); });
    const QString trimmed = QDir(out).filePath("Single video_2s.mp4");
    ASSERT_TRUE(QFileInfo::exists(trimmed)) << FilesIn(out).join(", ").toStdString();
    // The trim asks for 0 to 500000 microseconds. The limit of 1.5 seconds leaves room for a cut
    // without re-encoding, which cannot stop at an arbitrary frame, yet still shows that the file
    // became shorter.
    EXPECT_LT(Media::Probe(trimmed.toStdString(), Media::ExpectedInput::Unchecked()).durationUs, 1500000);

    // Lossless rotate by 90 degrees.
    {
        // The preset is copied and changed outside the model, then set through ChangeItem, so the
        // shared item state is not edited in place.
        TrimmedPreset preset = *program.model.GetItemState(uids[0])->preset;
        preset.SetRotation(90);
        ASSERT_TRUE(Velmora::Test::ChangeItem(program.model, uids[0],
                                              [preset](DataItem& item) { item.SetTrimmedPreset(preset); }));
    }
    runJob([&] { conversion.MakeLosslessSave(uids[0], Converter::GUI_EFFECT_ROTATE); });
    const QString rotated = QDir(out).filePath("Single video_tone.mp4");
    ASSERT_TRUE(QFileInfo::exists(rotated)) << FilesIn(out).join(", ").toStdString();
    const Media::MediaInfo rotatedInfo =
        Media::Probe(rotated.toStdString(), Media::ExpectedInput::Unchecked());
    ASSERT_NE(rotatedInfo.MainVideo(), nullptr);
    // Accepts a quarter turn in either direction, as 90 and 270 both leave 90; 0 and 180 leave 0
    // and fail.
    EXPECT_EQ(rotatedInfo.MainVideo()->rotation % 180, 90);

    // Subtitle extraction of the stream titled with a path.
    ASSERT_TRUE(Velmora::Test::ChangeItem(program.model, uids[2], [](DataItem& item) {
        // An ASSERT in a lambda leaves only the lambda. The test itself goes on, but the failure
        // is recorded.
        ASSERT_GE(item.GetSubtitlesManager()->GetCount(), 2u);
        item.GetSubtitlesManager()->SetStreamChecked(1);
    }));
    const DataItemPtr subtitled = Velmora::Test::CopyOf(program.model, uids[2]);
    ASSERT_TRUE(subtitled);
    const SubtitlesManager* subtitles = subtitled->GetSubtitlesManager();
    // The expected file name uses the same cleaning of the display name as the program, since a
    // stream title can hold characters that do not belong in a file name.
    const QString name =
        Converter::SafeSubtitleName(QString::fromStdString(subtitles->GetSelectors()[1].GetDisplayName()));
    QSignalSpy extracting(&conversion, &TranscoderMediator::StartExtractSubtitles);
    const int stream = subtitles->GetSelectors()[1].GetStreamIndex();
    // A baseline, so that only the box raised by the second extraction is counted and not those
    // from the jobs above.
    const size_t alertsBefore = program.alerts.Messages().size();
    conversion.ExtractSubtitles(uids[2], stream);
    // The first one's start is on its way (its item's copy is made on the model's thread): the
    // second is refused with the box.
    conversion.ExtractSubtitles(uids[2], stream);
    ASSERT_TRUE(extracting.count() > 0 || extracting.wait(kTimeout));
    // Only the accepted request may announce a start; the refused one must not.
    EXPECT_EQ(extracting.count(), 1);
    EXPECT_EQ(program.alerts.Messages().size(), alertsBefore + 1);
    ASSERT_TRUE(program.WaitUntilIdle());
    const QString srt = QDir(out).filePath("two_audio_subs_" + name + ".srt");
    // The file is waited for separately, because being idle does not show that the extraction has
    // already written it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(srt); }, kTimeout))
        << FilesIn(out).join(", ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return HasCall(program.actions.Fake(), "RevealFile", srt); },
                                Velmora::Test::kGenerousMs));
    // The title must not decide the output name by itself: only the name built above may appear in
    // the folder.
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath("cues.srt")));
}

TEST(Conversion, SavingSubtitlesFromAnUntouchedRowWritesTheStreamAsked)
{
    // A file with a SubRip and an ASS subtitle stream, added and left as it comes: the row
    // embeds no subtitles.
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    // The movie is made on the spot with the ffmpeg program, so without it there is nothing to
    // test and the test counts as skipped.
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    QTemporaryDir sources;
    const QString styled = sources.filePath("styled.ass");
    QFile ass(styled);
    ASSERT_TRUE(ass.open(QIODevice::WriteOnly));
    ass.write("[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize\n"
              "Style: Default,Sans,20\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n"
              "Dialogue: 0,0:00:00.10,0:00:00.80,Default,Styled words\n");
    // Closing writes out the buffered text, which ffmpeg would otherwise not find in the file.
    ass.close();
    const QString movie = sources.filePath("with subs.mkv");
    // Splitting at spaces works only for options without spaces in them. The paths are added one
    // by one, as the movie's own name contains a space.
    QStringList arguments =
        QString("-v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=1").split(' ');
    arguments << "-i" << Velmora::Test::FixturePath("subtitles.srt") << "-i" << styled;
    // Input 0 is the generated picture, 1 the SubRip file and 2 the ASS file. The maps keep that
    // order, so the first subtitle stream is srt and the second ass, as the cases below expect.
    arguments << QString(
                     "-map 0:v -map 1:s -map 2:s -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:s:0 srt "
                     "-c:s:1 ass -metadata:s:s:0 language=eng -metadata:s:s:1 language=fre")
                     .split(' ')
              << movie;
    QProcess make;
    make.start(ffmpeg, arguments);
    ASSERT_TRUE(make.waitForFinished(kTimeout) && make.exitCode() == 0)
        << make.readAllStandardError().toStdString();

    Program program;
    program.form->resize(1180, 720);
    // The test clicks real widgets, so the window must be shown and large enough for the row to be
    // laid out.
    program.form->show();
    program.form->AddFiles({movie});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return program.model.GetItemCount() == 1
                && program.model.GetItemState(program.model.GetItemUids().front())->status == DIS_READY;
        },
        kTimeout));
    const unsigned int uid = program.model.GetItemUids().front();
    const DataItemPtr added = Velmora::Test::CopyOf(program.model, uid);
    ASSERT_TRUE(added);
    // Refers into the copied item; `added` must stay alive as long as the choices are used, here
    // to the end of the test.
    const auto& choices = added->GetSubtitlesManager()->GetSelectors();
    // The two streams plus the entry for no subtitles, which is number 0 and is the one checked at
    // first.
    ASSERT_EQ(choices.size(), 3u);
    ASSERT_EQ(added->GetSubtitlesManager()->GetCurrentIndexChecked(), 0u);

    auto* list = program.form->GetListView();
    // Gives the row's subtitle button once it can be clicked, and null until then. The row is
    // looked up anew each time, so no pointer is kept to a widget that may have been replaced.
    const auto picker = [&]() -> ComboBoxForSubtitleStreams* {
        QWidget* row = list->ExistingRowWidget(program.conversion->GetListModel()->GetIndexByUid(uid));
        auto* button = row ? row->findChild<ComboBoxForSubtitleStreams*>("subtitlesWidget") : nullptr;
        // The row's widget comes at once, the item's subtitle choices and the row's layout a few
        // turns later (a button not laid out yet has no height to click).
        return button && button->isVisible() && button->isEnabled() && !button->size().isEmpty()
                && button->GetPanel()->GetChoiceButtons().size() == int(choices.size())
            ? button
            : nullptr;
    };
    struct Case
    {
        // Position in the list of choices, where 1 is the SubRip stream and 2 the ASS stream. The
        // words appear in that stream alone, so finding them shows that the right one was written.
        size_t choice;
        const char* extension;
        const char* words;
    } cases[] = {{1, "srt", "Hello subtitles"}, {2, "ass", "Styled words"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        ASSERT_TRUE(Velmora::Test::WaitFor([&] { return picker() != nullptr; }, kTimeout));
        ComboBoxForSubtitleStreams* button = picker();
        QTest::mouseClick(button, Qt::LeftButton);
        SubtitlesPanel* panel = button->GetPanel();
        ASSERT_TRUE(panel->isVisible());
        const QList<QToolButton*> saves = panel->findChildren<QToolButton*>("extractSubtitlesButton");
        // Two save buttons for three choices: the entry for no subtitles has none. That is why the
        // index is shifted by one below, choice 1 using saves[0] and choice 2 saves[1].
        ASSERT_EQ(saves.size(), 2);
        QTest::mouseClick(saves[int(c.choice) - 1], Qt::LeftButton);

        const QString name =
            Converter::SafeSubtitleName(QString::fromStdString(choices[c.choice].GetDisplayName()));
        const QString saved = QDir(program.output.path()).filePath("with subs_" + name + "." + c.extension);
        ASSERT_TRUE(Velmora::Test::WaitFor([&] { return QFileInfo::exists(saved); }, kTimeout))
            << FilesIn(program.output.path()).join(", ").toStdString();
        // The file can exist before it is complete, so its text is read only after the program is
        // idle.
        ASSERT_TRUE(program.WaitUntilIdle());
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains(c.words));
        // What the output embeds stays as it was: no subtitles.
        EXPECT_EQ(program.model.GetItemState(uid)->subtitleChoice, 0u);
        // Saving a stream to a file must not select it for the conversion, neither in the model
        // nor on the button.
        EXPECT_EQ(button->GetButtonText(), "No Subtitles");
    }
    EXPECT_TRUE(program.alerts.Messages().empty());
}

TEST(Conversion, FailedSubtitleExtractionSaysWhy)
{
    // The source goes away after it was added: the box tells that, not a write problem.
    Program program;
    QTemporaryDir sources;
    // Works on a copy, because the source is deleted later and the fixture has to survive.
    const QString copy = sources.path() + "/subs.mkv";
    ASSERT_TRUE(QFile::copy(Velmora::Test::FixturePath("two_audio_subs.mkv"), copy));
    program.form->AddFiles({copy});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Probing must be over before the file is removed; otherwise the failure would come
            // from adding it and not from the extraction.
            return program.model.GetItemCount() == 1
                && program.model.GetItemState(program.model.GetItemUids().front())->status != DIS_ANALYSING;
        },
        kTimeout));
    const unsigned int uid = program.model.GetItemUids().front();
    const DataItemPtr added = Velmora::Test::CopyOf(program.model, uid);
    // Entry 1 of the selectors is used below, so at least two must exist.
    ASSERT_TRUE(added && added->GetSubtitlesManager()->GetCount() >= 2);
    ASSERT_TRUE(QFile::remove(copy));
    const size_t alertsBefore = program.alerts.Messages().size();
    program.conversion->ExtractSubtitles(uid,
                                         added->GetSubtitlesManager()->GetSelectors()[1].GetStreamIndex());
    // The failure arrives through the event loop, so the test waits for one more box than before
    // and then reads the last one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.alerts.Messages().size() > alertsBefore; }, kTimeout));
    EXPECT_TRUE(program.alerts.Messages().back().text.startsWith("The input file is corrupted or missing"))
        << program.alerts.Messages().back().text.toStdString();
}

TEST(Conversion, OutputFolderOfTheMainWindow)
{
    // Clears what earlier tests stored, so that the entries of the folder box do not depend on the
    // order of the tests.
    Mediators::ApplicationSettings().Remove(Settings::targetHistory);
    Program program;
    DestinationDirectoryMediator& folders = *program.conversion->GetDestinationDirectoryMediator();
    QComboBox* combo = program.form->GetDestinationComboBox();
    ASSERT_NE(combo, nullptr);
    QSignalSpy detect(program.form.get(), &MainForm::NeedToDetectDevice);
    program.mediator->OnApplicationStarted();
    // No conversion has started in this Program, so the first show asks for device detection once.
    EXPECT_EQ(detect.count(), 1);
    EXPECT_EQ(combo->itemText(0), "The output folder is the same as input");

    QSignalSpy changed(&folders, &DestinationDirectoryMediator::DestinationDirectoryChanged);
    // The constructor chose the temporary folder, so entry 0 is a real change; a QComboBox reports
    // no change when the same index is set again.
    combo->setCurrentIndex(0);
    ASSERT_FALSE(changed.isEmpty());
    // The same-as-input choice is sent as an empty path with the second argument true, so a
    // receiver must not take the empty path for a folder.
    EXPECT_EQ(changed.back().at(0).toString(), QString());
    EXPECT_TRUE(changed.back().at(1).toBool());
    const QStringList history = folders.GetHistory();
    // With an empty path there is nothing to create, and that counts as success. Saving it must
    // not put an empty entry into the history either.
    EXPECT_TRUE(folders.CreateDestinationDirectory(QString()));
    folders.SaveCurrentDestinationDirectory();
    EXPECT_EQ(folders.GetHistory(), history);

    const int count = combo->count();
    emit program.form->JoinToggled(true);
    // Joining has several inputs, so the same-as-input entry is taken away, and the last change
    // signal must say that a real folder is now in use.
    EXPECT_EQ(combo->count(), count - 1);
    EXPECT_NE(combo->itemText(0), "The output folder is the same as input");
    EXPECT_FALSE(changed.back().at(1).toBool());
    emit program.form->JoinToggled(false);
    // Leaving the join mode brings the entry back to its old first place.
    EXPECT_EQ(combo->count(), count);
    EXPECT_EQ(combo->itemText(0), "The output folder is the same as input");
}

TEST(Conversion, AJoinThatCannotRunSaysWhyBeforeAnythingStarts)
{
    Program program;
    // The second file brings two audio tracks, both chosen.
    const auto uids = program.Add({"video_tone.mp4", "two_audio_subs.mkv"});
    ASSERT_EQ(uids.size(), 2u);
    MediaFileListModel* list = program.conversion->GetListModel();
    // The join mode is switched on only when the list model allows it, which may take some turns
    // of the event loop after the files are probed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->IsJoinPossible(); }, kTimeout));
    list->SetJoinModeEnabled(true);
    ASSERT_TRUE(program.model.IsJoinModeEnabled());
    const unsigned int joinedUid = program.model.GetJoinedItemUid();
    // Zero would mean that there is no joined item.
    ASSERT_NE(joinedUid, 0u);

    // Set up before the start, so that a count of 0 later really means that no transcoding was
    // announced.
    QSignalSpy starting(program.conversion, &TranscoderMediator::TranscodingStarting);
    emit program.form->ConvertStartClicked();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.alerts.Messages().empty(); }, kTimeout));
    ASSERT_EQ(program.alerts.Messages().size(), 1u);
    const QString reason = program.alerts.Messages().front().text;
    EXPECT_TRUE(reason.startsWith("Can't join files with multiple audio tracks")) << reason.toStdString();
    EXPECT_EQ(starting.count(), 0) << "nothing started";
    EXPECT_FALSE(program.model.GetStatus() & TMS_CONVERTING);
    EXPECT_TRUE(FilesIn(program.output.path()).isEmpty());
    // The joined row carries the same reason.
    program.model.WaitForOwnChanges();
    const ItemStatePtr joined = program.model.GetItemState(joinedUid);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->status, DIS_CONVERSION_ERROR);
    EXPECT_EQ(joined->error.GetErrorCode(), Proc::AUDIO_STREAM_SELECTION_DEFICIT_FOR_JOIN);
    // The joined item is shown as row 0, and its message must be the same text as in the box.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list->data(list->index(0, 0), MFMR_ERROR_MESSAGE).toString() == reason; }, kTimeout));

    // One track chosen in the row: the same files join.
    ASSERT_EQ(program.model.GetItemState(uids[1])->EnabledStreams(ModelStreamInfo::Audio).size(), 2u);
    // Two tracks, as just asserted, with only the first one left chosen, which removes the cause
    // of the refusal.
    ASSERT_TRUE(list->setData(list->GetIndexByUid(uids[1]), QVariant::fromValue(AudioChoice(2, {0})),
                              MFMR_SELECTED_AUDIO_STREAMS));
    QSignalSpy completed(program.form.get(), &MainForm::AllTranscodingCompleted);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The joined item's id is asked for at each poll instead of using joinedUid again,
            // since the item may have been replaced; the null check covers the time in between.
            const ItemStatePtr now = program.model.GetItemState(program.model.GetJoinedItemUid());
            return now && now->status == DIS_READY;
        },
        kTimeout));
    emit program.form->ConvertStartClicked();
    ASSERT_TRUE(completed.wait(kTimeout));
    // Still the one box from the refused start, so the second start raised none.
    EXPECT_EQ(program.alerts.Messages().size(), 1u);
    // Two sources, one output file: they were joined and not converted one by one.
    EXPECT_EQ(FilesIn(program.output.path()).size(), 1);
}
