// Batch conversion: start, stop, pause, resume, quit and what happens when the batch ends.
#include "TranscoderMediator.h"

#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/FileList/TranscoderModelGuiErrorReporter.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/StatisticsHandler.h"
#include "Applications/Reelsmith/Presets/PresetsController.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"
#include "LoomToolbox/SystemActions.h"
#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/Settings.h"

#include <boost/exception/diagnostic_information.hpp>

#include <algorithm>

#include <glog/logging.h>

namespace Velmora {

void TranscoderMediator::OnConvertStartClicked()
{
    // Files of a long add still on their way belong to this batch too.
    m_listModel->FlushPendingAdds();
    // The one GUI call that waits for the model's thread: the batch takes the list as asked.
    m_model.WaitForOwnChanges();
    std::vector<DataItemPtr> items = m_model.GetSelectedItems(true);
    // A watch-folder batch holds the watched files that wait for it only: the user's own rows
    // wait for the user, and a watched file is converted once.
    if (IsWatchFolderMode())
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const DataItemPtr& item) {
                                       return !item->IsAutoConvert() || item->GetStatus() != DIS_READY;
                                   }),
                    items.end());
    StartConversion(m_transcoder, items);
}

bool TranscoderMediator::JoinCanRun(const std::vector<DataItemPtr>& items)
{
    for (const DataItemPtr& joined : items) {
        if (!joined || !joined->IsJoinedItem())
            continue;
        const Proc::TranscodingErrors refusal = ItemJob::JoinRefusal(*joined);
        if (refusal == Proc::NO_ERRORS)
            continue;
        LOG(WARNING) << "The files cannot be joined: " << Proc::TranscodingErrorName(refusal);
        joined->SetProcessingError(Proc::ProcessingError(refusal));
        joined->SetStatus(DIS_CONVERSION_ERROR);
        m_model.NotifyItemChanged(joined->GetUid());
        ShowErrorBox(TranscoderModelGuiErrorReporter::GetTranscodingErrorMessage(joined));
        return false;
    }
    return true;
}

void TranscoderMediator::StartConversion(const std::shared_ptr<Transcoder>& transcoder,
                                         const std::vector<DataItemPtr>& items)
{
    if (!JoinCanRun(items))
        return;
    if (!m_exportManager.RecheckModules())
        return;
    if (!m_destination->CreateDestinationDirectory(QString()))
        return;
    m_destination->SaveCurrentDestinationDirectory();
    m_presetsController->SaveCurrentPresetToHistory();
    m_model.UpdateDestFilePathForItems();
    m_model.WaitForOwnChanges(); // the new names, read next
    for (const QString& folder : m_listModel->GetOutputPathsList())
        m_destination->CreateDestinationDirectory(folder);

    const QString failure = StartFailureText();
    if (!transcoder->ReadyToStart()) {
        ShowErrorBox(failure);
    } else {
        bool marked = false;
        try {
            // The callbacks come on the model's thread once it made the job's change of the item
            // (and announced it): everything they do is re-posted.
            transcoder->SetItemChangedCallback([this](unsigned int uid) {
                m_forwarder.Forward([this, uid] {
                    if (m_whenCompleteActionSet)
                        return;
                    const DataItemPtr item = m_model.GetItemByUid(uid);
                    if (item && item->GetStatus() == DIS_FINISHED)
                        m_exportManager.ExportFile(uid);
                });
            });
            transcoder->SetTranscondingResultCallback([this](const Transcoder::TranscondingResult& result) {
                const bool success = result.success;
                const bool aborted = result.aborted;
                const PathList paths = result.paths;
                m_forwarder.Forward([this, success, aborted, paths] {
                    if (aborted)
                        m_model.OnAllTranscodingAborted(paths);
                    else
                        m_model.OnAllTranscodingCompleted(success, paths);
                    m_model.SetTranscoding(false, false);
                    ScrollItemsIfNeeded();
                });
            });
            transcoder->SetTotalProgressCallback([this](int percent, int remaining) {
                m_forwarder.Forward([this, percent, remaining] {
                    emit ChangeTotalProgress(Progress(percent, 0, int64_t(remaining)));
                });
            });
            // Watched files never replace an earlier output of the same name.
            transcoder->SetOverwriteExistingFiles(
                m_settings->ReadBool(Settings::overWriteExistingFiles,
                                     Settings::overWriteExistingFilesDefault)
                && !IsWatchFolderMode());
            m_model.SetTranscoding(true, false);
            marked = true;
            emit TranscodingStarting();
            transcoder->Start(items);
        } catch (const std::exception& e) {
            LOG(ERROR) << "Exception has been caught while starting conversion. Details: "
                       << boost::diagnostic_information(e);
            // Nothing runs: the window must not stay in its converting state.
            if (marked)
                m_model.SetTranscoding(false, false);
            ShowErrorBox(failure);
        }
    }

    m_pauseCount = 0;
    StatisticsHandler::TranscodingStatisticParameters parameters;
    parameters.itemCount = int64_t(m_model.GetItemCount());
    parameters.joinMode = m_model.IsJoinModeEnabled();
    parameters.autoConvertMode = IsWatchFolderMode();
    m_statistics->TrackConvertStarted(parameters);
}

void TranscoderMediator::TrackFinish(bool success, bool stopped)
{
    StatisticsHandler::TranscodingStatisticParameters parameters;
    parameters.itemCount = int64_t(m_model.GetItemCount());
    parameters.success = success;
    parameters.joinMode = m_model.IsJoinModeEnabled();
    parameters.stopped = stopped;
    parameters.paused = m_pauseCount != 0;
    parameters.autoConvertMode = IsWatchFolderMode();
    m_statistics->TrackAllTranscodingFinish(parameters);
    if (!IsWatchFolderMode())
        m_statistics->TrackStatOnTranscodingFinished(m_model.GetFirstItemUid());
}

void TranscoderMediator::OnConvertStopClicked()
{
    m_transcoder->Stop();
    TrackFinish(false, true);
}

void TranscoderMediator::OnConvertPauseClicked()
{
    // A click that arrives after the batch ended must not mark the model as converting again.
    if (!m_model.IsTranscoding())
        return;
    m_transcoder->Pause();
    m_model.SetTranscoding(true, true);
    ++m_pauseCount;
}

void TranscoderMediator::OnConvertResumeClicked()
{
    if (!m_model.IsTranscoding())
        return;
    m_model.SetTranscoding(true, false);
    m_transcoder->Resume();
}

void TranscoderMediator::OnQuit()
{
    // Only a batch that was running when the user quit ends as stopped.
    if (m_model.IsTranscoding())
        TrackFinish(false, true);
    m_transcoder->Abort();
}

void TranscoderMediator::OnAllTranscodingCompleted(bool isSuccess, const PathList& paths)
{
    const bool watchFolder = IsWatchFolderMode();
    const bool reveal = m_settings->ReadBool(Settings::openFoldersAfterConversion,
                                             Settings::openFoldersAfterConversionDefault)
        && !watchFolder;
    if (m_settings->ReadBool(Settings::playSoundAfterConversion, Settings::playSoundAfterConversionDefault)
        && !watchFolder) {
        Util::SystemActions()->PlaySound(isSuccess ? ":/Sounds/TranscodingSuccess.wav"
                                                   : ":/Sounds/TranscodingError.wav");
    }
    StatisticsHandler::TranscodingStatisticParameters parameters;
    parameters.itemCount = int64_t(m_model.GetItemCount());
    parameters.success = isSuccess;
    parameters.joinMode = m_model.IsJoinModeEnabled();
    parameters.paused = m_pauseCount != 0;
    parameters.autoConvertMode = watchFolder;
    m_statistics->TrackAllTranscodingFinish(parameters);
    if (!watchFolder)
        m_statistics->TrackStatOnTranscodingFinished(m_model.GetFirstItemUid());
    m_pauseCount = 0;

    if (reveal && isSuccess)
        RevealFiles(paths);

    if (m_whenCompleteAction && isSuccess && !watchFolder) {
        m_whenCompleteAction();
        return;
    }
    m_exportManager.Flush();
}

void TranscoderMediator::OnAllTranscodingAborted(const PathList&)
{
    m_exportManager.Flush();
}

void TranscoderMediator::OnWhenCompleteModeChanged(WhenCompleteMode mode)
{
    switch (int(mode)) {
    case WhenCompleteHibernate:
        m_whenCompleteAction = [] { Util::HibernateSystem(); };
        break;
    case WhenCompleteShutDown:
        m_whenCompleteAction = [] { Util::TurnOffSystem(); };
        break;
    case WhenCompleteDoNothing:
        m_whenCompleteAction = nullptr;
        break;
    default:
        break;
    }
    m_whenCompleteActionSet = bool(m_whenCompleteAction);
    m_statistics->SetWhenCompleteMode(int(mode));
}

void TranscoderMediator::OnExported(std::string moduleName, bool success,
                                    std::map<std::string, std::string> moduleParameters)
{
    m_statistics->TrackExport(moduleName, success, std::move(moduleParameters));
}

} // namespace Velmora
