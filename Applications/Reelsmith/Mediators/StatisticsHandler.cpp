/*
 * Turns user actions and conversion results into named events whose fields are plain text. The
 * Track methods that report something build a field map and pass it to Send, which appends the
 * event to a bounded in-memory log and then offers it to the application tracker when there is
 * one. Events hands out a copy of that log, under the same mutex. Job-level events take their
 * common fields from Fields, while the two events about a finished item look up its output format
 * through m_source. Several interface callbacks have empty bodies and leave no trace.
 */
#include "StatisticsHandler.h"

#include "UsageMeterForge/ApplicationTracker.h"

namespace Velmora {

namespace {
// Returns string literals, so the pointer stays valid for the whole run.
const char* YesNo(bool value)
{
    return value ? "yes" : "no";
}
} // namespace

StatisticsHandler::StatisticsHandler(IDataItemSource& source)
    : m_source(source)
{
}

StatisticsHandler::~StatisticsHandler() = default;

// Flattens the job parameters into the fields shared by the start and finish events. The last
// three flags compare one jobType with three constants, so a preview clip gives PREVIEW_CLIP "yes"
// and both LOSSLESS fields "no".
std::map<std::string, std::string> StatisticsHandler::Fields(const TranscodingStatisticParameters& p)
{
    return {{"ITEM_COUNT", std::to_string(p.itemCount)},
            {"SUCCESS", YesNo(p.success)},
            {"JOIN", YesNo(p.joinMode)},
            {"STOPPED", YesNo(p.stopped)},
            {"PAUSED", YesNo(p.paused)},
            {"AUTO_CONVERT", YesNo(p.autoConvert)},
            {"PREVIEW_CLIP", YesNo(p.jobType == Converter::SIJT_PREVIEW_CLIP)},
            {"LOSSLESS_CUT", YesNo(p.jobType == Converter::SIJT_LOSSLESS_TRIM)},
            {"LOSSLESS_ROTATE", YesNo(p.jobType == Converter::SIJT_LOSSLESS_ROTATE)}};
}

void StatisticsHandler::Send(const std::string& name, std::map<std::string, std::string> fields)
{
    {
        // The lock covers the log only and ends before the tracker is called, so a slow tracker
        // does not hold up Events. The price is that two threads sending at once may reach the
        // tracker in another order than the log shows.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({name, fields});
        // Keeps the newest 256 events: the 257th pushes out the oldest.
        while (m_events.size() > 256)
            m_events.pop_front();
    }
    if (const auto tracker = Tracking::ApplicationTrackerFactory::GetApplicationTracker())
        tracker->SendEvent(name, fields);
}

std::deque<StatisticsHandler::Event> StatisticsHandler::Events() const
{
    // The copy is made before the lock is released, so the caller can walk it while other threads
    // go on sending.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void StatisticsHandler::TrackConvertStarted(const TranscodingStatisticParameters& p)
{
    auto fields = Fields(p);
    // Taken from the handler's own member and not from p, so the event carries the mode held at
    // this moment.
    fields["WHEN_COMPLETE"] = std::to_string(whenCompleteMode);
    Send("CONVERT_STARTED", std::move(fields));
}

void StatisticsHandler::TrackAllTranscodingFinish(const TranscodingStatisticParameters& p)
{
    Send("ALL_TRANSCODING_FINISH", Fields(p));
}

void StatisticsHandler::TrackTranscodingFinished(unsigned int uid, bool success)
{
    std::map<std::string, std::string> fields{{"UID", std::to_string(uid)}, {"SUCCESS", YesNo(success)}};
    // With no item for this uid, FORMAT is left out rather than sent empty, and the event still
    // goes out with UID and SUCCESS.
    if (const DataItemPtr item = m_source.GetItemByUid(uid))
        fields["FORMAT"] = item->GetOutputFormatId();
    Send("TRANSCODING_FINISHED", std::move(fields));
}

void StatisticsHandler::TrackStatOnTranscodingFinished(unsigned int uid)
{
    std::map<std::string, std::string> fields{{"UID", std::to_string(uid)}};
    // As above, a uid without an item still gives an event, here with UID alone.
    if (const DataItemPtr item = m_source.GetItemByUid(uid))
        fields["FORMAT"] = item->GetOutputFormatId();
    Send("STAT_ON_TRANSCODING_FINISHED", std::move(fields));
}

void StatisticsHandler::TrackExtractSubtitles()
{
    Send("EXTRACT_SUBTITLES");
}

void StatisticsHandler::TrackExport(const std::string& moduleName, bool success,
                                    std::map<std::string, std::string> parameters)
{
    // Written after the caller's values, so a MODULE or SUCCESS key already in the parameters is
    // overwritten. Other keys pass through unchanged.
    parameters["MODULE"] = moduleName;
    parameters["SUCCESS"] = YesNo(success);
    Send("EXPORT", std::move(parameters));
}

void StatisticsHandler::TrackDeviceDetectClicked()
{
    Send("DEVICE_DETECT_CLICKED");
}
void StatisticsHandler::TrackDeviceDetected(bool detected)
{
    Send("DEVICE_DETECTED", {{"DETECTED", YesNo(detected)}});
}
void StatisticsHandler::TrackPresetsTabClicked(int tab)
{
    Send("PRESETS_TAB_CLICKED", {{"TAB", std::to_string(tab)}});
}
void StatisticsHandler::TrackItemChanged(unsigned int uid, bool joinMode, bool isJoinItem)
{
    Send("ITEM_CHANGED",
         {{"UID", std::to_string(uid)}, {"JOIN", YesNo(joinMode)}, {"JOIN_ITEM", YesNo(isJoinItem)}});
}
void StatisticsHandler::TrackEffectRemoved(const std::string& effectName)
{
    Send("EFFECT_REMOVED", {{"EFFECT", effectName}});
}
void StatisticsHandler::TrackAppliedEffectsClicked()
{
    Send("APPLIED_EFFECTS_CLICKED");
}
void StatisticsHandler::TrackFolderAdded(int itemCount, bool hasSubdir)
{
    Send("FOLDER_ADDED", {{"ITEM_COUNT", std::to_string(itemCount)}, {"SUBDIR", YesNo(hasSubdir)}});
}
void StatisticsHandler::TrackAppliedBitrateToAll(unsigned int uid)
{
    Send("APPLIED_BITRATE_TO_ALL", {{"UID", std::to_string(uid)}});
}
void StatisticsHandler::TrackAppliedAudioToAll()
{
    Send("APPLIED_AUDIO_TO_ALL");
}
void StatisticsHandler::TrackAppliedSubtitlesToAll()
{
    Send("APPLIED_SUBTITLES_TO_ALL");
}
void StatisticsHandler::TrackQualityEditorOpened(unsigned int uid)
{
    Send("QUALITY_EDITOR_OPENED", {{"UID", std::to_string(uid)}});
}
void StatisticsHandler::TrackShowPlayer(bool editorMode, bool tutorialMode)
{
    // The mode selects the event's name, not a field, so editor and player launches are counted
    // apart.
    Send(editorMode ? "EDITOR_LAUNCH" : "PLAYER_LAUNCH", {{"TEST_FILE_LAUNCH", YesNo(tutorialMode)}});
}
void StatisticsHandler::TrackOpenGLChange(bool software)
{
    Send("SETTING_CHANGED", {{"USE_SOFTWARE_OPENGL", YesNo(software)}});
}
void StatisticsHandler::TrackToolsMenuClicked(const std::string& toolsMenuAction)
{
    Send("TOOLS_MENU_CLICKED", {{"ACTION", toolsMenuAction}});
}
void StatisticsHandler::TrackQualityEditorBitrateChanged(int bitrateType)
{
    // Zero is reported as CBR and every other value as VBR, so 1 and 2 look the same in the log.
    Send("FILE_QUALITY_CHANGE", {{"BITRATE", bitrateType != 0 ? "VBR" : "CBR"}});
}
void StatisticsHandler::TrackHelpWindowOpened(const QString&) {}
void StatisticsHandler::TrackHelpWindowClosed() {}
void StatisticsHandler::TrackHelpWindowAreaOpened(const QString&) {}
void StatisticsHandler::TrackHelpWindowAreaClosed(const QString&) {}
void StatisticsHandler::TrackHelpWindowHintChanged(const QString&) {}

void StatisticsHandler::UpdateShowEvent(const Core::Version&, const Core::Version&)
{
    // Neither version is recorded: both parameters are unnamed and the event has no fields.
    Send("UPDATE_SHOWN");
}
void StatisticsHandler::UpdateClickEvent(const Core::Version&, const Core::Version&)
{
    Send("UPDATE_CLICKED");
}
void StatisticsHandler::BeforeShowEvent() {}
void StatisticsHandler::AfterShowEvent() {}

} // namespace Velmora
