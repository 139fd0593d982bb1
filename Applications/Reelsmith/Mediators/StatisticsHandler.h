#pragma once
// Usage statistics of the conversion side, in their least form: every report becomes one event
// of the local usage tracker (written only with the user's consent, never sent anywhere) and is
// kept in a short in-memory journal that the program's diagnostics and tests read.

#include "TranscodeBase/TranscoderJobType.h"
#include "TranscodeBase/TranscoderModel.h"
#include "UpgradeInspector/UpdateManager.h"

#include "ConsumerFacade/PresetStorage.h"

#include <QString>

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace Velmora {

class StatisticsHandler : public App::IUpdateManagerObserver
{
public:
    struct TranscodingStatisticParameters
    {
        int64_t itemCount = 0;
        bool success = false;
        bool joinMode = false;
        bool stopped = false;
        bool paused = false;
        bool autoConvert = false;
        Converter::SingleItemJobType jobType = Converter::SIJT_NONE;
    };

    struct Event
    {
        std::string name;
        std::map<std::string, std::string> fields;
    };

    explicit StatisticsHandler(IDataItemSource& source);
    virtual ~StatisticsHandler();

    boost::intrusive_ptr<ClientAPI::PresetStorage> presetStorage;
    int whenCompleteMode = 0;

    void TrackConvertStarted(const TranscodingStatisticParameters& parameters);
    void TrackAllTranscodingFinish(const TranscodingStatisticParameters& parameters);
    void TrackTranscodingFinished(unsigned int uid, bool success);
    void TrackStatOnTranscodingFinished(unsigned int uid);
    void TrackExtractSubtitles();
    void TrackExport(const std::string& moduleName, bool success,
                     std::map<std::string, std::string> parameters);
    void TrackDeviceDetectClicked();
    void TrackDeviceDetected(bool detected);
    void TrackPresetsTabClicked(int tab);
    void TrackItemChanged(unsigned int uid, bool joinMode, bool isJoinItem);
    void TrackEffectRemoved(const std::string& effectName);
    void TrackAppliedEffectsClicked();
    void TrackFolderAdded(int itemCount, bool hasSubdir);
    void TrackAppliedBitrateToAll(unsigned int uid);
    void TrackAppliedAudioToAll();
    void TrackAppliedSubtitlesToAll();
    void TrackQualityEditorOpened(unsigned int uid);
    void TrackShowPlayer(bool editorMode, bool tutorialMode);
    void TrackOpenGLChange(bool software);
    void TrackToolsMenuClicked(const std::string& toolsMenuAction);
    void TrackQualityEditorBitrateChanged(int bitrateType);
    void TrackHelpWindowOpened(const QString& controlName);
    void TrackHelpWindowClosed();
    void TrackHelpWindowAreaOpened(const QString& areaName);
    void TrackHelpWindowAreaClosed(const QString& areaName);
    void TrackHelpWindowHintChanged(const QString& hintName);

    // App::IUpdateManagerObserver
    void UpdateShowEvent(const Core::Version& current, const Core::Version& available) override;
    void UpdateClickEvent(const Core::Version& current, const Core::Version& available) override;
    void BeforeShowEvent() override;
    void AfterShowEvent() override;

    // The latest reports, oldest first (at most 256). Thread-safe.
    std::deque<Event> Events() const;

private:
    void Send(const std::string& name, std::map<std::string, std::string> fields = {});
    static std::map<std::string, std::string> Fields(const TranscodingStatisticParameters& p);

    IDataItemSource& m_source;
    mutable std::mutex m_mutex;
    std::deque<Event> m_events;
};

} // namespace Velmora
