// Batch conversion: start, stop, pause, resume, quit and what happens when the batch ends.
#include "TranscoderMediator.h"

#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/FileList/TranscoderModelGuiErrorReporter.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/DestinationDirectoryMediator.h"
#include "Applications/Reelsmith/Mediators/StatisticsHandler.h"
#include "Applications/Reelsmith/Presets/PresetsController.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"
#include "LoomToolbox/Formatters.h"
#include "LoomToolbox/SystemActions.h"
#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/Settings.h"

#include <boost/exception/diagnostic_information.hpp>

#include <algorithm>
#include <mutex>

#include <glog/logging.h>

namespace Velmora {

void TranscoderMediator::OnConvertStartClicked()
{
    // Files of a long add still on their way belong to this batch too.
    m_listModel->FlushPendingAdds();
    // A busy transcoder, or a start on its way, refuses at once.
    if (m_starting || m_extractionStarting || !m_transcoder->ReadyToStart()) {
        ShowErrorBox(StartFailureText());
        return;
    }
    if (!m_exportManager.RecheckModules())
        return;
    if (!m_destination->CreateDestinationDirectory(QString()))
        return;
    m_destination->SaveCurrentDestinationDirectory();
    m_presetsController->SaveCurrentPresetToHistory();

    // The window turns to the batch at once: the rows it is expected to take show as waiting,
    // and the list, the presets and the menus are closed to changes, until the model's thread
    // has named the outputs and copied the items (in one pass, which the GUI thread does not
    // wait for: a long list or a busy model never holds the window).
    const bool watched = IsWatchFolderMode();
    m_listModel->ShowRowsStarting(UidsForConversion(watched), false);
    m_model.SetTranscoding(true, false);
    // The window turns to its converting state in a turn of its own (it disables and repaints
    // much of the window), without waiting for the model to tell its new status.
    QMetaObject::invokeMethod(
        this, [this] { m_mainForm.OnTranscoderModelStatusChanged(m_model.GetStatus()); },
        Qt::QueuedConnection);
    m_starting = true;
    m_startPaused = false;
    m_pauseCount = 0;
    const uint64_t ticket = ++m_startTicket;
    TranscoderModel::ConversionRequest request;
    request.nameOutputs = true;
    // A watch-folder batch holds the watched files that wait for it only: the user's own rows
    // wait for the user, and a watched file is converted once.
    request.autoConvertOnly = watched;
    RequestCopies(std::move(request), [this, ticket](const TranscoderModel::ConversionCopies& copies) {
        if (m_starting && ticket == m_startTicket)
            ContinueStart(copies);
    });
}

std::vector<unsigned int> TranscoderMediator::UidsForConversion(bool watched) const
{
    std::vector<unsigned int> uids;
    const std::vector<ItemStatePtr> states = m_model.GetSelectedItemStates(true);
    uids.reserve(states.size());
    for (const ItemStatePtr& item : states)
        if (!watched || (item->autoConvert && item->status == DIS_READY))
            uids.push_back(item->uid);
    return uids;
}

void TranscoderMediator::RequestCopies(TranscoderModel::ConversionRequest request,
                                       std::function<void(const TranscoderModel::ConversionCopies&)> use)
{
    // The answer comes through the forwarder, behind the announcements of the list's changes
    // made before it (the new names reach the rows first); once this mediator is gone it is
    // dropped.
    m_model.CopyForConversion(
        std::move(request),
        [answers = m_startAnswers, use = std::move(use)](TranscoderModel::ConversionCopies copies) {
            const std::lock_guard<std::mutex> lock(answers->mutex);
            if (answers->forwarder)
                answers->forwarder->Forward([use, copies = std::move(copies)] { use(copies); });
        });
}

void TranscoderMediator::AbandonStart()
{
    m_starting = false;
    ++m_startTicket; // an answer still on its way is dropped
    m_listModel->ShowRowsStarting({}, false);
    m_model.SetTranscoding(false, false);
    m_mainForm.OnTranscoderModelStatusChanged(m_model.GetStatus());
}

bool TranscoderMediator::JoinCanRun(const std::vector<DataItemPtr>& items)
{
    const unsigned int joinedUid = m_model.IsJoinModeEnabled() ? m_model.GetJoinedItemUid() : 0;
    if (joinedUid == 0 || items.size() != 1 || items.front()->GetUid() != joinedUid)
        return true;
    const DataItemPtr& joined = items.front();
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

void TranscoderMediator::MakeOutputFolders(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders)
        m_destination->CreateDestinationDirectory(Util::Utf8ToQString(folder));
}

void TranscoderMediator::ContinueStart(const TranscoderModel::ConversionCopies& copies)
{
    m_starting = false;
    if (!copies.made) {
        LOG(ERROR) << "The batch did not start: the items to convert could not be copied";
        AbandonStart();
        ShowErrorBox(StartFailureText());
        return;
    }
    if (!JoinCanRun(copies.items)) {
        AbandonStart();
        return;
    }
    // The rows of the items taken wait for the batch's own news of them; the others (a row
    // the user's guess took but the model did not) show their state again.
    std::vector<unsigned int> taken;
    taken.reserve(copies.items.size());
    for (const DataItemPtr& item : copies.items)
        taken.push_back(item->GetUid());
    m_listModel->ShowRowsStarting(taken, true);
    MakeOutputFolders(copies.folders);
    StartBatch(copies.items);
}

void TranscoderMediator::StartBatch(const std::vector<DataItemPtr>& items)
{
    const std::shared_ptr<Transcoder>& transcoder = m_transcoder;
    const QString failure = StartFailureText();
    if (!transcoder->ReadyToStart()) {
        AbandonStart();
        ShowErrorBox(failure);
    } else {
        try {
            // The callbacks come on the model's thread once it made the job's change of the item
            // (and announced it): everything they do is re-posted.
            // The item's state is read here, on the model's thread: the GUI thread hears only of
            // the items that finished, and never waits for the lock of the states the model's
            // threads publish (each change of each item of a batch came to it before).
            transcoder->SetItemChangedCallback([this](unsigned int uid) {
                const ItemStatePtr item = m_model.GetItemState(uid);
                if (!item || item->status != DIS_FINISHED)
                    return;
                m_forwarder.Forward([this, uid] {
                    if (!m_whenCompleteActionSet)
                        m_exportManager.ExportFile(uid);
                });
            });
            transcoder->SetTranscondingResultCallback([this](const Transcoder::TranscondingResult& result) {
                const bool success = result.success;
                const bool aborted = result.aborted;
                // A batch's outputs (thousands) are moved along, never copied on the GUI thread.
                auto paths = std::make_shared<PathList>(result.paths);
                m_forwarder.Forward([this, success, aborted, paths] {
                    m_listModel->ShowRowsStarting({}, false);
                    if (aborted)
                        m_model.OnAllTranscodingAborted(std::move(*paths));
                    else
                        m_model.OnAllTranscodingCompleted(success, std::move(*paths));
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
            emit TranscodingStarting();
            // The model's copies are this batch's alone: they are not copied again.
            transcoder->StartOnCopies(items);
            // Paused while the start was on its way: the batch waits from its first item on.
            if (m_startPaused)
                transcoder->Pause();
        } catch (const std::exception& e) {
            LOG(ERROR) << "Exception has been caught while starting conversion. Details: "
                       << boost::diagnostic_information(e);
            // Nothing runs: the window must not stay in its converting state.
            AbandonStart();
            ShowErrorBox(failure);
        }
    }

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
    // A start on its way ends before anything runs.
    if (m_starting) {
        AbandonStart();
        return;
    }
    m_transcoder->Stop();
    TrackFinish(false, true);
}

void TranscoderMediator::OnConvertPauseClicked()
{
    // A click that arrives after the batch ended must not mark the model as converting again.
    if (!m_model.IsTranscoding())
        return;
    if (m_starting)
        m_startPaused = true;
    else
        m_transcoder->Pause();
    m_model.SetTranscoding(true, true);
    ++m_pauseCount;
}

void TranscoderMediator::OnConvertResumeClicked()
{
    if (!m_model.IsTranscoding())
        return;
    m_startPaused = false;
    m_model.SetTranscoding(true, false);
    m_transcoder->Resume();
}

void TranscoderMediator::OnQuit()
{
    // Only a batch that was running (or on its way) when the user quit ends as stopped.
    if (m_model.IsTranscoding())
        TrackFinish(false, true);
    if (m_starting) {
        m_starting = false;
        ++m_startTicket;
    }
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
