// Single-item jobs (preview clip, saves without converting) and subtitle extraction.
#include "TranscoderMediator.h"

#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/FileList/TranscoderModelGuiErrorReporter.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/SingleItemJob.h"
#include "Applications/Reelsmith/Mediators/StatisticsHandler.h"
#include "Applications/Reelsmith/Mediators/SubtitleFileName.h"
#include "Applications/Reelsmith/Presets/PresetsController.h"
#include "BaseFacets/FileUtils.h"
#include "SetupFacets/FormatConstants.h"
#include "TranscodeBase/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <boost/exception/diagnostic_information.hpp>

#include <glog/logging.h>

#include <filesystem>

namespace Velmora {

namespace {

// Gives two spellings of one path the same text so that they can be compared. On Windows
// "C:/Video/./A.mp4" and "c:\video\a.mp4" both become "c:\video\a.mp4". It works on the text alone
// and never looks at the disk, so links are not followed. The lower-cased result is for comparison
// only and must not be used to open a file.
std::string Normalised(const std::string& utf8)
{
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(QString::fromStdString(utf8)));
    return path.toLower().toStdString();
}

// The conversion error text for a failed job; a general one when the item carries no reason.
QString FailureText(const DataItemPtr& item)
{
    QString text;
    // A null item is allowed: FinishSubtitleExtraction passes one when the result holds no error
    // code, and the general text is used then.
    if (item)
        text = TranscoderModelGuiErrorReporter::GetErrorMessage(item);
    if (text.isEmpty())
        text = QCoreApplication::translate("QObject", "Can not create output file");
    return text;
}

// Maps a subtitle codec to the file format it is saved in. The comparison is exact, and three
// codec ids share the SRT format. Any other codec gives an empty string, which ContinueExtraction
// takes as "cannot be saved" and refuses.
std::string SubtitleFormatFor(const std::string& codecId)
{
    using Sub = Conf::IFormatCodecSubtitle;
    if (codecId == Sub::CODEC_ID_SRT || codecId == Sub::CODEC_ID_SUBRIP || codecId == Sub::CODEC_ID_TEXT)
        return Conf::IFormatFile::FORMAT_SRT;
    if (codecId == Sub::CODEC_ID_ASS)
        return Conf::IFormatFile::FORMAT_ASS;
    if (codecId == Sub::CODEC_ID_SSA)
        return Conf::IFormatFile::FORMAT_SSA;
    return std::string();
}

} // namespace

// Only the uid is kept here; the item itself is copied later, in StartSingleItemJob. The duration
// ends up in the same Start argument as kDefaultPreviewClipDurationUs, so it is in microseconds: a
// 10 second clip is 10000000.
void TranscoderMediator::MakePreviewClip(uint32_t itemUid, long long previewDuration)
{
    auto job = std::make_shared<Converter::PreviewClipJob>();
    job->SetItemUid(itemUid);
    job->SetClipDuration(previewDuration);
    StartSingleItemJob(job);
}

// Takes the same path as a preview clip from here on. The job's type decides which window slots
// hear of it, and no clip duration is set.
void TranscoderMediator::MakeLosslessSave(uint32_t itemUid, const std::string& requesterTab)
{
    auto job = std::make_shared<Converter::LosslessSaveJob>();
    job->SetItemUid(itemUid);
    job->SetRequesterTab(requesterTab);
    StartSingleItemJob(job);
}

// Starts a job in two steps: it takes the m_jobStarting slot and asks for a copy of the item, then
// ContinueSingleItemJob does the rest when the copy arrives. At most one job may be starting or
// running, so a second request is logged and dropped.
void TranscoderMediator::StartSingleItemJob(const std::shared_ptr<Converter::SingleItemJob>& job)
{
    if (!job)
        return;
    // Either slot blocks a new job: m_jobStarting while the copy is on its way, m_currentJob once
    // the transcoder has started.
    const auto& other = m_currentJob ? m_currentJob : m_jobStarting;
    if (other) {
        LOG(WARNING) << "Another single item job is already in progress for file" << other->GetItemUid();
        return;
    }
    // The connections come before the first SetStatus, so a change announced from there on reaches
    // the window. Every type other than a preview clip reports to the lossless save slots.
    if (job->Type() == Converter::SIJT_PREVIEW_CLIP) {
        connect(job.get(), &Converter::SingleItemJob::StatusChanged, &m_mainForm,
                &MainForm::PreviewClipStatusUpdated);
        connect(job.get(), &Converter::SingleItemJob::ProgressChanged, &m_mainForm,
                &MainForm::PreviewClipProgressUpdated);
    } else {
        connect(job.get(), &Converter::SingleItemJob::StatusChanged, &m_mainForm,
                &MainForm::LosslessSaveStatusUpdated);
        connect(job.get(), &Converter::SingleItemJob::ProgressChanged, &m_mainForm,
                &MainForm::LosslessSaveProgressUpdated);
    }
    connect(job.get(), &Converter::SingleItemJob::Aborted, this, &TranscoderMediator::AbortSingleItemJob);
    // A conversion start: the item's name as the user last chose it (folder or name), on a
    // private copy made after this thread's changes, which comes without the window waiting.
    // The job counts as running meanwhile (its editor waits for it and can cancel it).
    m_jobStarting = job;
    job->SetStatus(true);
    TranscoderModel::ConversionRequest request;
    request.uids = {job->GetItemUid()};
    // The callback owns a reference to the job and compares it with the slot. If job A was aborted
    // and job B started meanwhile, the reply for A finds B there and returns without touching B's
    // slot.
    RequestCopies(std::move(request), [this, job](const TranscoderModel::ConversionCopies& copies) {
        if (m_jobStarting != job)
            return; // abandoned meanwhile
        // Freed whatever the outcome. ContinueSingleItemJob fills m_currentJob only on success, so
        // after a failure both slots are empty and the next job can start.
        m_jobStarting.reset();
        // A copy that could not be made is an error the user is told about. A copy that was made
        // but holds no items ends the job without a message.
        if (!copies.made) {
            LOG(ERROR) << "A single item job did not start: its item could not be copied";
            ShowErrorBox(StartFailureText());
        }
        // The order of the tests matters: front() is reached only when there is an item. Each
        // failure ends here with the status turned off, so ContinueSingleItemJob does not do it
        // itself.
        if (!copies.made || copies.items.empty() || !ContinueSingleItemJob(job, copies.items.front()))
            job->SetStatus(false);
    });
}

// Turns the copied item into a running conversion. It returns true only after the transcoder was
// started and m_currentJob set; on false the caller turns the job's status off.
bool TranscoderMediator::ContinueSingleItemJob(const std::shared_ptr<Converter::SingleItemJob>& job,
                                               const DataItemPtr& copy)
{
    const DataItemPtr prepared = job->PrepareItem(copy);
    if (!prepared)
        return false;

    // Even with overwriting allowed, an output equal to the input goes through
    // UpdateFilePathIfExist, since the conversion would otherwise write over the file it is
    // reading. With input and output both "/v/a.mp4" the second test is true and the path is
    // handed over although overwrite is set.
    const bool overwrite =
        m_settings->ReadBool(Settings::overWriteExistingFiles, Settings::overWriteExistingFilesDefault);
    ioPath output(prepared->GetDestinationPath());
    if (!overwrite || Normalised(prepared->GetInputPath()) == Normalised(output.utf8())) {
        Core::UpdateFilePathIfExist(nullptr, output.empty(), prepared->GetTrimmedPreset().GetExtension(),
                                    output);
    }
    // The second argument is read back from the item, so replacing the path does not change
    // whether it counts as set by the user.
    prepared->SetDestinationPath(output.utf8(), prepared->IsOutputPathSet());

    // Both checks that can refuse the job come before the directory and the preset are saved, so a
    // refused job leaves no trace in either.
    if (!m_exportManager.RecheckModules())
        return false;
    if (!m_destination->CreateDestinationDirectory(QString()))
        return false;
    m_destination->SaveCurrentDestinationDirectory();
    m_presetsController->SaveCurrentPresetToHistory();
    // The path is read from the item again because it may have been replaced above; the folder
    // made must be that of the final path.
    MakeOutputFolders({ioPath(prepared->GetDestinationPath()).parent_path().utf8()});

    const QString failure = StartFailureText();
    try {
        if (!m_singleItemTranscoder->ReadyToStart()) {
            LOG(ERROR) << "Single item transcoder wasn't ready.";
            ShowErrorBox(failure);
            return false;
        }
        if (!m_whenCompleteActionSet && prepared->GetStatus() == DIS_FINISHED)
            m_exportManager.ExportFile(prepared->GetUid());

        // Both modes are read once at the start and captured, so the finish record describes the
        // mode the job began in even if the user switches it meanwhile.
        const bool joinMode = m_model.IsJoinModeEnabled();
        const bool watchFolder = IsWatchFolderMode();
        // The callback holds the job by shared pointer, which keeps it alive for as long as the
        // transcoder may report progress.
        m_singleItemTranscoder->SetTotalProgressCallback(
            [job](int percent, int value) { job->SetProgress(Progress(percent, 0, value)); });
        m_singleItemTranscoder->SetTranscondingResultCallback(
            [this, job, prepared, joinMode, watchFolder](const Transcoder::TranscondingResult& result) {
                // The result arrives by reference and the forwarded call may run after it is gone,
                // so the needed parts are copied out first.
                const bool success = result.success;
                const bool aborted = result.aborted;
                const PathList paths = result.paths;
                // An aborted job is reset at once, without waiting for the forwarded part, which
                // then has nothing more to show for it.
                if (aborted) {
                    job->SetStatus(false);
                    job->SetProgress(Progress(0, 0, 0));
                }
                // The statistics read the model's item: on the GUI thread, never the job's.
                m_forwarder.Forward([this, job, prepared, success, aborted, paths, joinMode, watchFolder] {
                    if (const auto statistics = m_statistics) {
                        statistics->TrackTranscodingFinished(job->GetItemUid(), success && !aborted);
                        // AbortSingleItemJob has already sent a finish record with stopped set;
                        // sending one here too would count an aborted job twice.
                        if (!aborted) {
                            StatisticsHandler::TranscodingStatisticParameters parameters;
                            parameters.itemCount = 1;
                            parameters.success = success;
                            parameters.joinMode = joinMode;
                            parameters.autoConvertMode = watchFolder;
                            parameters.singleItemJobType = job->Type();
                            statistics->TrackAllTranscodingFinish(parameters);
                        }
                    }
                    // An abort empties the slot early, so another job may already be in it when
                    // this runs. Only the job's own entry may be cleared.
                    if (m_currentJob == job)
                        m_currentJob.reset();
                    if (aborted)
                        return;
                    FinishSingleItemJob(job, success, paths, prepared);
                });
            });

        emit TranscodingStarting();
        m_singleItemTranscoder->SetOverwriteExistingFiles(overwrite);
        // Only a preview clip carries a duration. For other job types the cast gives null and the
        // default is passed to fill the argument.
        const auto* previewJob = dynamic_cast<const Converter::PreviewClipJob*>(job.get());
        m_singleItemTranscoder->Start({prepared}, job->Type(),
                                      previewJob ? previewJob->GetClipDuration()
                                                 : Converter::kDefaultPreviewClipDurationUs);

        StatisticsHandler::TranscodingStatisticParameters parameters;
        parameters.itemCount = 1;
        parameters.joinMode = joinMode;
        parameters.autoConvertMode = watchFolder;
        parameters.singleItemJobType = job->Type();
        m_statistics->TrackConvertStarted(parameters);
        // Set only after Start has returned, so an exception from it leaves the slot empty and
        // does not block later jobs.
        m_currentJob = job;
        return true;
    } catch (const std::exception& e) {
        // diagnostic_information also prints details attached to a Boost exception. They go to the
        // log; the user sees only the general text.
        LOG(ERROR) << "Exception has been caught while starting conversion. Details: "
                   << boost::diagnostic_information(e);
        ShowErrorBox(failure);
        return false;
    }
}

// Shows the end of a job that was not aborted. The failure text is read from the prepared copy
// that was converted, not from the model's item.
void TranscoderMediator::FinishSingleItemJob(const std::shared_ptr<Converter::SingleItemJob>& job,
                                             bool success, const PathList& paths, const DataItemPtr& prepared)
{
    if (!success) {
        // A failed job shows why, and neither claims completion nor reveals anything.
        job->SetStatus(false);
        job->SetProgress(Progress(0, 0, 0));
        ShowErrorBox(FailureText(prepared));
        return;
    }
    job->SetProgress(Progress(100, 0, 0));
    // Full progress stays in sight for 300 ms before the status is turned off and the files are
    // revealed. The job's slot is already free, so another job may start in that time; the timer
    // therefore touches only the job it captured. With this object as context, the call is dropped
    // if the mediator is destroyed first.
    QTimer::singleShot(300, this, [this, job, paths] {
        job->SetStatus(false);
        RevealFiles(paths);
        job->SetProgress(Progress(0, 0, 0));
    });
}

// Handles two stages: a job still waiting for its copy is simply forgotten, while a running one
// needs the transcoder stopped.
void TranscoderMediator::AbortSingleItemJob()
{
    // Moving the pointer out leaves m_jobStarting null, which is how the callback in
    // StartSingleItemJob recognises that its job was abandoned. The transcoder has not been
    // started for it, so nothing is stopped or recorded.
    if (m_jobStarting) {
        // Its copy is dropped when it comes.
        const std::shared_ptr<Converter::SingleItemJob> job = std::move(m_jobStarting);
        job->SetStatus(false);
        return;
    }
    if (!m_currentJob || !m_currentJob->GetStatus())
        return;
    // The status is not turned off here: the result callback does that when the transcoder reports
    // the abort.
    m_singleItemTranscoder->Stop();
    // Filled from m_currentJob, so this has to come before the slot is reset below.
    StatisticsHandler::TranscodingStatisticParameters parameters;
    parameters.itemCount = 1;
    parameters.joinMode = m_model.IsJoinModeEnabled();
    parameters.stopped = true;
    parameters.autoConvertMode = IsWatchFolderMode();
    parameters.singleItemJobType = m_currentJob->Type();
    m_statistics->TrackAllTranscodingFinish(parameters);
    if (!IsWatchFolderMode())
        m_statistics->TrackStatOnTranscodingFinished(m_model.GetFirstItemUid());
    // Freed without waiting for the transcoder's last report, which compares jobs before it clears
    // anything.
    m_currentJob.reset();
}

// Goes in the order the files travel: paths still waiting are dropped first, as they could
// otherwise enter the model after it was cleaned.
void TranscoderMediator::OnFilesLoadingCanceled()
{
    // Paths of a long list that have not reached the model yet go too.
    m_listModel->CancelPendingAdds();
    // Those on their way to the list too: the model's thread removes them, and their rows go as
    // it announces them removed.
    m_model.RemoveNotReadyItems();
}

// Saves one subtitle stream to a file. It runs on m_transcoder, the one used for whole
// conversions, and not on the single-item one, so the two exclude each other. streamIndex is
// compared with the selectors' own stream index; it is not a position in their list.
void TranscoderMediator::ExtractSubtitles(uint32_t itemUid, int streamIndex)
{
    // A busy transcoder (or one whose start is on its way) refuses at once, before the item's
    // copy is asked for.
    if (m_starting || m_extractionStarting || !m_transcoder->ReadyToStart()) {
        ShowErrorBox(StartFailureText());
        return;
    }
    // Set before the request and cleared first thing in the callback, whatever the outcome. Left
    // set, it would refuse every later extraction.
    m_extractionStarting = true;
    TranscoderModel::ConversionRequest request;
    request.uids = {itemUid};
    RequestCopies(std::move(request), [this, streamIndex](const TranscoderModel::ConversionCopies& copies) {
        m_extractionStarting = false;
        if (!copies.made) {
            LOG(ERROR) << "The subtitle extraction did not start: its item could not be copied";
            ShowErrorBox(StartFailureText());
        } else if (copies.items.empty()) {
            // The user can remove the item while its copy is on the way. That is no failure, so it
            // is logged without an error box.
            LOG(WARNING) << "The subtitle extraction did not start: the item left the list";
        } else {
            ContinueExtraction(copies.items.front(), streamIndex);
        }
    });
}

// Finds the stream, works out the output format and path, then starts the extraction. Each check
// that fails returns before the model is marked as transcoding, so there is nothing to undo.
void TranscoderMediator::ContinueExtraction(const DataItemPtr& clone, int streamIndex)
{
    // The stream asked for, whichever the item's own subtitle choice is.
    const SubtitlesManager* subtitles = clone->GetSubtitlesManager();
    // Stays null when the item has no subtitles manager or no selector matches; both end in the
    // same message. The loop does not stop at a match, so of several with the same index the last
    // one counts.
    const SubtitlesManager::SubtitleSelector* found = nullptr;
    if (subtitles)
        for (const SubtitlesManager::SubtitleSelector& selector : subtitles->GetSelectors())
            if (selector.kind == SubtitlesManager::Kind::Stream && selector.GetStreamIndex() == streamIndex)
                found = &selector;
    if (!found) {
        LOG(ERROR) << "The subtitles were not saved: " << clone->GetInputPath() << " has no subtitle stream "
                   << streamIndex;
        ShowErrorBox(tr("The subtitles were not saved: the file has no such subtitle stream."));
        return;
    }
    // A copy of its own, so the steps below do not depend on the list that the pointer leads into.
    const SubtitlesManager::SubtitleSelector choice = *found;

    if (!m_destination->CreateDestinationDirectory(QString()))
        return;

    // The format comes from the stream's codec, not from the item's preset. It is used both for
    // the file name and for the extraction, so the two agree.
    const std::string format = SubtitleFormatFor(choice.GetCodecId());
    if (format.empty()) {
        LOG(ERROR) << "The subtitles were not saved: stream " << streamIndex << " of "
                   << clone->GetInputPath() << " holds " << choice.GetCodecId()
                   << " subtitles, which cannot be saved as SubRip, ASS or SSA";
        ShowErrorBox(tr("The subtitles were not saved: only SubRip, ASS and SSA subtitles can be saved to "
                        "a file."));
        return;
    }
    // Without a folder in the destination path the subtitles go beside the source: an empty
    // destination and the input "/v/film.mkv" give "/v".
    ioPath folder = ioPath(clone->GetDestinationPath()).parent_path();
    if (folder.empty())
        folder = ioPath(clone->GetInputPath()).parent_path();
    const ioPath output =
        Converter::SubtitleFilePath(folder, QString::fromStdString(clone->GetTitle()),
                                    QString::fromStdString(choice.GetDisplayName()), format);

    const QString failure = StartFailureText();
    try {
        // Asked again because the copy was made in between, and another conversion may have taken
        // the transcoder since ExtractSubtitles checked.
        if (!m_transcoder->ReadyToStart()) {
            ShowErrorBox(failure);
        } else {
            // The callbacks are set before the extraction starts, so no report is missed. They
            // forward their work because the model and the window's signals belong to the GUI
            // thread.
            m_transcoder->SetItemChangedCallback([this](unsigned int uid) {
                m_forwarder.Forward([this, uid] { m_model.NotifyItemChanged(uid); });
            });
            m_transcoder->SetTotalProgressCallback([this](int percent, int value) {
                m_forwarder.Forward(
                    [this, percent, value] { emit ChangeTotalProgress(Progress(percent, 0, value)); });
            });
            // The result is captured by value for the later call. The clone goes along so that a
            // failure can be described for its item.
            m_transcoder->SetTranscondingResultCallback(
                [this, output, clone](const Transcoder::TranscondingResult& result) {
                    m_forwarder.Forward(
                        [this, result, output, clone] { FinishSubtitleExtraction(result, output, clone); });
                });
            // The model is marked busy before the work begins. FinishSubtitleExtraction clears the
            // mark, or the handler below when the start throws.
            m_model.SetTranscoding(true, false);
            emit TranscodingStarting();
            emit StartExtractSubtitles();
            m_transcoder->ExtractSubtitles(clone, unsigned(choice.GetStreamIndex()), output, format);
        }
        m_pauseCount = 0;
        m_statistics->TrackExtractSubtitles();
        StatisticsHandler::TranscodingStatisticParameters parameters;
        parameters.itemCount = int64_t(m_model.GetItemCount());
        parameters.joinMode = m_model.IsJoinModeEnabled();
        parameters.autoConvertMode = IsWatchFolderMode();
        m_statistics->TrackConvertStarted(parameters);
    } catch (const std::exception& e) {
        LOG(ERROR) << "Exception has been caught while starting conversion. Details: "
                   << boost::diagnostic_information(e);
        // The exception may come after the model was marked as transcoding, and no result callback
        // follows a failed start, so the mark is taken back here.
        m_model.SetTranscoding(false, false);
        ShowErrorBox(failure);
    }
}

// Ends an extraction in one of three ways: aborted, saved or failed. Whichever it was, the model
// leaves the transcoding state at the end, or the list would stay busy.
void TranscoderMediator::FinishSubtitleExtraction(const Transcoder::TranscondingResult& result,
                                                  const ioPath& outputPath, const DataItemPtr& source)
{
    if (result.aborted) {
        m_model.OnAllTranscodingAborted(result.paths);
    } else if (result.success) {
        emit ChangeTotalProgress(Progress(100, 0, 0));
        RevealFiles(PathList{outputPath});
    } else {
        emit ChangeTotalProgress(Progress(0, 0, -1));
        // The reason is the extraction's own, told as for a failed conversion of the item.
        DataItemPtr failed;
        // Without a source or an error code, failed stays null and FailureText falls back to its
        // general message.
        if (source && result.error.GetErrorCode() != Proc::NO_ERRORS) {
            // The error text is looked up from an item, so a temporary copy is given the path,
            // error and status of a failed conversion. The source stays unchanged, and the copy is
            // gone after the message.
            failed = source->Clone(true);
            failed->SetDestinationPath(outputPath.utf8(), true);
            failed->SetProcessingError(result.error);
            failed->SetStatus(DIS_CONVERSION_ERROR);
        }
        ShowErrorBox(FailureText(failed));
    }
    m_model.SetTranscoding(false, false);
    ScrollItemsIfNeeded();
}

} // namespace Velmora
