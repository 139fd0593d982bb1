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
#include <condition_variable>
#include <mutex>

#include <glog/logging.h>

namespace Velmora {

void TranscoderMediator::OnConvertStartClicked()
{
    // Files of a long add still on their way belong to this batch too.
    m_listModel->FlushPendingAdds();
    // The one GUI call that waits for the model's thread: the batch takes the list as asked.
    m_model.WaitForOwnChanges();
    std::vector<unsigned int> uids = UidsForConversion();
    // A watch-folder batch holds the watched files that wait for it only: the user's own rows
    // wait for the user, and a watched file is converted once.
    if (IsWatchFolderMode())
        uids.erase(std::remove_if(uids.begin(), uids.end(),
                                  [this](unsigned int uid) {
                                      const ItemStatePtr item = m_model.GetItemState(uid);
                                      return !item || !item->autoConvert || item->status != DIS_READY;
                                  }),
                   uids.end());
    StartConversion(m_transcoder, uids);
}

std::vector<unsigned int> TranscoderMediator::UidsForConversion()
{
    if (m_model.IsJoinModeEnabled()) {
        const unsigned int joined = m_model.GetJoinedItemUid();
        if (joined == 0)
            return {};
        const ItemStatePtr state = m_model.GetItemState(joined);
        if (!state || state->joinParts < 2)
            return {};
        return {joined};
    }
    std::vector<unsigned int> uids;
    for (unsigned int uid : m_model.GetItemUids())
        if (const ItemStatePtr item = m_model.GetItemState(uid); item && IsProbedWell(item->status))
            uids.push_back(uid);
    return uids;
}

std::vector<DataItemPtr> TranscoderMediator::CopiesForConversion(const std::vector<unsigned int>& uids)
{
    struct Gathered
    {
        std::mutex mutex;
        std::condition_variable done;
        std::vector<DataItemPtr> copies;
        size_t left = 0;
    };
    const auto gathered = std::make_shared<Gathered>();
    gathered->copies.resize(uids.size());
    gathered->left = uids.size();
    for (size_t i = 0; i < uids.size(); ++i)
        m_model.CopyItem(uids[i], [gathered, i](DataItemPtr copy) {
            const std::lock_guard<std::mutex> lock(gathered->mutex);
            gathered->copies[i] = std::move(copy);
            if (--gathered->left == 0)
                gathered->done.notify_all();
        });
    std::unique_lock<std::mutex> lock(gathered->mutex);
    gathered->done.wait(lock, [&] { return gathered->left == 0; });
    std::vector<DataItemPtr> copies;
    for (DataItemPtr& copy : gathered->copies)
        if (copy)
            copies.push_back(std::move(copy));
    return copies;
}

bool TranscoderMediator::JoinCanRun(const std::vector<unsigned int>& uids)
{
    const unsigned int joinedUid = m_model.IsJoinModeEnabled() ? m_model.GetJoinedItemUid() : 0;
    if (joinedUid == 0 || std::find(uids.begin(), uids.end(), joinedUid) == uids.end())
        return true;
    const std::vector<DataItemPtr> copy = CopiesForConversion({joinedUid});
    if (copy.empty())
        return true;
    const DataItemPtr& joined = copy.front();
    const Proc::TranscodingErrors refusal = ItemJob::JoinRefusal(*joined);
    if (refusal == Proc::NO_ERRORS)
        return true;
    LOG(WARNING) << "The files cannot be joined: " << Proc::TranscodingErrorName(refusal);
    const auto refuse = [refusal](DataItem& item) {
        item.SetProcessingError(Proc::ProcessingError(refusal));
        item.SetStatus(DIS_CONVERSION_ERROR);
    };
    refuse(*joined);
    m_model.UpdateItem(joinedUid, refuse, {});
    ShowErrorBox(TranscoderModelGuiErrorReporter::GetTranscodingErrorMessage(joined));
    return false;
}

void TranscoderMediator::StartConversion(const std::shared_ptr<Transcoder>& transcoder,
                                         const std::vector<unsigned int>& uids)
{
    // A busy transcoder refuses at once, before the items' copies are waited for.
    if (!transcoder->ReadyToStart()) {
        ShowErrorBox(StartFailureText());
        return;
    }
    if (!JoinCanRun(uids))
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
    // The items as converted: copies with their new names, which the jobs hand back as changes.
    const std::vector<DataItemPtr> items = CopiesForConversion(uids);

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
                    const ItemStatePtr item = m_model.GetItemState(uid);
                    if (item && item->status == DIS_FINISHED)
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
