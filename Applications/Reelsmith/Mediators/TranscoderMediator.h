#pragma once
// Ties the conversion side together: the batch and single-item transcoders, the file list's
// model and delegate, the presets controller, the statistics, export and output folders. Runs
// batch conversions and their completion actions, the list commands, single-item jobs and
// subtitle extraction. GUI thread only.

#include "Applications/Reelsmith/Common/Progress.h"
#include "Applications/Reelsmith/Common/WhenCompleteMode.h"
#include "Applications/Reelsmith/Export/ExportManager.h"
#include "LoomToolbox/FunctorExecutionForwarder.h"
#include "ProgramShell/ISettingsManager.h"
#include "TranscodeBase/Transcoder.h"
#include "TranscodeBase/TranscoderFeaturesManager.h"
#include "TranscodeBase/TranscoderModel.h"
#include "TuningSets/AvTime.h"

#include <QModelIndex>
#include <QObject>
#include <QVector>

#include <boost/noncopyable.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Velmora {

class MainForm;
class PresetsController;
class StatisticsHandler;
class DestinationDirectoryMediator;
class EffectMediator;
class MediaFileListModel;
class MediaInfoExtractorQueue;
class TranscoderFeaturesAdapter;
namespace WatchFolder {
class WatchFolder;
} // namespace WatchFolder
namespace Converter {
class SingleItemJob;
} // namespace Converter

class TranscoderMediator : public QObject,
                           public virtual ITranscoderFeaturesHandler,
                           private boost::noncopyable
{
    Q_OBJECT

public:
    using GUIEffectId = std::string;

    TranscoderMediator(QObject* parent, MainForm& mainForm, TranscoderModel& model);
    ~TranscoderMediator() override;

    void SetEffectMediator(const std::shared_ptr<EffectMediator>& effectMediator);
    void UpdateDestinationList();

    // ITranscoderFeaturesHandler (reached through the features adapter, on the GUI thread).
    void SetPresetsCapabilities(std::map<std::string, TranscodingFeatures> capabilities) override;
    void SetItemCapabilities(unsigned int uid, TranscodingFeatures features, bool flag) override;

    void ScrollItemsIfNeeded();

    std::shared_ptr<StatisticsHandler> GetStatisticsHandler() const { return m_statistics; }
    std::shared_ptr<TranscoderFeaturesManager> GetFeaturesManager() const { return m_featuresManager; }
    MediaFileListModel* GetListModel() const { return m_listModel; }
    DestinationDirectoryMediator* GetDestinationDirectoryMediator() const { return m_destination; }
    ExportManager& GetExportManager() { return m_exportManager; }
    std::shared_ptr<PresetsController> GetPresetsController() const { return m_presetsController; }
    // A single-item job runs, or its start is on its way.
    bool IsSingleItemJobRunning() const { return m_currentJob != nullptr || m_jobStarting != nullptr; }
    // A batch start is on its way: the model's thread names the outputs and copies the items.
    bool IsBatchStarting() const { return m_starting; }

signals:
    void WidgetModelItemChanged(uint32_t itemUid);
    void ItemClicked(uint32_t itemUid);
    void CurrentItemChanged(uint32_t itemUid);
    void PresetConfigured();
    void NeedToUpdateItem(uint32_t itemUid);
    void TranscoderModelStatusChanged(unsigned int status);
    void ChangeTotalProgress(const Velmora::Progress& progress);
    void RemoveEffectsRequested(uint32_t itemUid, std::set<std::string> effectIds);
    void TranscodingStarting();
    void StartExtractSubtitles();

public slots:
    void RemoveItemFromModel(uint32_t itemUid);
    // Saves the item's subtitle stream `streamIndex` (its container index) to a subtitle file
    // beside the item's output, whichever subtitles the output itself is to embed.
    void ExtractSubtitles(uint32_t itemUid, int streamIndex);
    void OnExported(std::string moduleName, bool success,
                    std::map<std::string, std::string> moduleParameters);
    void OnAllTranscodingCompleted(bool isSuccess, const Velmora::PathList& lstPathConvertedItems);
    void OnAllTranscodingAborted(const Velmora::PathList& paths);
    void OnWhenCompleteModeChanged(WhenCompleteMode mode);
    void OnItemsAdded(const QModelIndex& parent, int start, int end);
    void OnItemsRemoved(const QModelIndex& parent, int start, int end);
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);
    void OnCurrentRowChanged(int indexRow);
    void ShowFileInfo(uint32_t itemUid);
    void MakePreviewClip(uint32_t itemUid, long long previewDuration);
    void MakeLosslessSave(uint32_t itemUid, const std::string& requesterTab);
    void AbortSingleItemJob();
    void OnQuit();
    void OnSettingsChanged();
    void OnConvertResumeClicked();
    void OnConvertPauseClicked();
    void OnConvertStopClicked();
    void OnConvertStartClicked();
    void OnRemoveSelectedFiles();
    void OnRemoveAllFiles(bool requireConfirmation = true);
    void OnDuplicateSelectedFiles();
    void OnFilesLoadingCanceled();

private:
    void StartSingleItemJob(const std::shared_ptr<Converter::SingleItemJob>& job);
    void FinishSingleItemJob(const std::shared_ptr<Converter::SingleItemJob>& job, bool success,
                             const PathList& paths, const DataItemPtr& prepared);
    // `source` is the item the subtitles were taken from; a failure is explained by `error`.
    void FinishSubtitleExtraction(const Transcoder::TranscondingResult& result, const ioPath& outputPath,
                                  const DataItemPtr& source);
    QString StartFailureText() const;
    // In join mode, when `items` is the joined output: false when the files cannot be joined,
    // after the joined row took the reason as its error and a message told the user.
    bool JoinCanRun(const std::vector<DataItemPtr>& items);
    // What a batch is expected to convert, from the states last published: in join mode the
    // joined output (none with fewer than two parts), otherwise the items probed well (`watched`:
    // those marked for automatic conversion and ready), in list order.
    std::vector<unsigned int> UidsForConversion(bool watched) const;
    // Asks the model's thread for private copies made after the changes this thread handed over
    // (TranscoderModel::CopyForConversion); `use` gets them here on the GUI thread, never once
    // this mediator is gone. Never waits.
    void RequestCopies(TranscoderModel::ConversionRequest request,
                       std::function<void(const TranscoderModel::ConversionCopies&)> use);
    // A batch start with the model's answer: refused (a message says why) or started.
    void ContinueStart(const TranscoderModel::ConversionCopies& copies);
    void StartBatch(const std::vector<DataItemPtr>& items);
    // Ends a batch start that did not start: the rows and the window show the list again.
    void AbandonStart();
    void MakeOutputFolders(const std::vector<std::string>& folders);
    // A single-item job with its item's copy: false when it did not start.
    bool ContinueSingleItemJob(const std::shared_ptr<Converter::SingleItemJob>& job, const DataItemPtr& copy);
    void ContinueExtraction(const DataItemPtr& clone, int streamIndex);
    void ShowErrorBox(const QString& text) const;
    void RevealFiles(const PathList& paths) const;
    void TrackFinish(bool success, bool stopped);
    bool IsWatchFolderMode() const;
    // Asks the model for the join state once per turn of the event loop, however many rows
    // changed in it.
    void UpdateJoinState();
    void KickSelectionStatusTimer();
    void SetCurrentItemUid(uint32_t uid);
    void ConnectMainWindow();

    MainForm& m_mainForm;
    App::ISettingsManager* m_settings = nullptr;
    std::shared_ptr<PresetsController> m_presetsController;
    std::shared_ptr<TranscoderFeaturesManager> m_featuresManager;
    std::unique_ptr<TranscoderFeaturesAdapter> m_featuresAdapter;
    std::shared_ptr<MediaInfoExtractorQueue> m_mediaInfoQueue;
    std::shared_ptr<Transcoder> m_transcoder;
    std::shared_ptr<Transcoder> m_singleItemTranscoder;
    TranscoderModel& m_model;
    std::shared_ptr<StatisticsHandler> m_statistics;
    DestinationDirectoryMediator* m_destination = nullptr;
    std::shared_ptr<EffectMediator> m_effectMediator;
    ExportManager m_exportManager;
    MediaFileListModel* m_listModel = nullptr;
    bool m_joinStateQueued = false;
    std::shared_ptr<Converter::SingleItemJob> m_currentJob;
    // The job whose item's copy is on its way.
    std::shared_ptr<Converter::SingleItemJob> m_jobStarting;
    bool m_extractionStarting = false;
    // A batch start on its way (its answer is the one with m_startTicket), and whether the user
    // paused it meanwhile.
    bool m_starting = false;
    bool m_startPaused = false;
    uint64_t m_startTicket = 0;
    Util::FunctorExecutionForwarder m_forwarder;
    // Where the model's answers to the copy requests reach m_forwarder: closed when this
    // mediator goes, so that a later answer is dropped.
    struct Answers
    {
        std::mutex mutex;
        Util::FunctorExecutionForwarder* forwarder = nullptr;
    };
    std::shared_ptr<Answers> m_startAnswers = std::make_shared<Answers>();
    std::function<void()> m_whenCompleteAction;
    // Read by the batch item callback on the transcoder's thread.
    std::atomic<bool> m_whenCompleteActionSet{false};
    int64_t m_pauseCount = 0;
    WatchFolder::WatchFolder* m_watchFolder = nullptr;
};

} // namespace Velmora
