/*
 * Turns what happens in the converter, such as files added, conversions ended, clicks and changed
 * preferences, into named usage events with string parameters. The constructor takes its
 * surroundings from an Environment, sets up a tracker if the user has agreed, and observes the
 * settings. The Track methods build parameters and hand them to Send, which does nothing without a
 * tracker. Item events start from a state looked up by uid, and several register a filler for that
 * item just before sending. The destructor sends the closing events while settings and tracker are
 * still held.
 */
#include "StatisticsHandler.h"

#include "Applications/Reelsmith/Cut/Adapters/StatisticsHandler.h"
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Statistics/HelpStatistics.h"
#include "Applications/Reelsmith/Statistics/SessionRecord.h"
#include "Applications/Reelsmith/Statistics/StatisticsFillers.h"
#include "ProgramShell/Application.h"
#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/Settings.h"
#include "TranscodeBase/SubtitlesManager.h"
#include "TranscodeBase/Utils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <glog/logging.h>

#include <boost/lexical_cast.hpp>

#include <cctype>

namespace Velmora {

// ---- vocabulary -------------------------------------------------------------------------------

const std::string StatisticsHandler::NAME_CONVERTING_SUCCESS = "CONVERTING_SUCCESS";
// NAME_ strings are event names, KEY_ strings are parameter names and VAR_ strings are parameter
// values. The text on the right is what gets sent, so renaming a constant changes nothing in the
// reports, while editing its text splits the event from its earlier reports.
const std::string StatisticsHandler::NAME_CONVERTING_FAILED = "CONVERTING_FAILED";
const std::string StatisticsHandler::NAME_FILE_NOT_OPEN = "FILE_NOT_OPEN";
const std::string StatisticsHandler::NAME_FILE_ADDED = "FILE_ADDED";
const std::string StatisticsHandler::NAME_CONVERT_STARTED = "CONVERT_STARTED";
const std::string StatisticsHandler::NAME_PRESETS_TAB_CLICKED = "PRESETS_TAB_CLICKED";
const std::string StatisticsHandler::NAME_EXPORT = "EXPORT";
const std::string StatisticsHandler::NAME_PREF_CHANGE = "PREF_CHANGE";
const std::string StatisticsHandler::NAME_EFFECT_DISCARD_DIALOG_CLOSE = "EFFECT_DISCARD_DIALOG_CLOSE";
const std::string StatisticsHandler::NAME_UPDATE_FIRST_SHOW = "UPDATE_FIRST_SHOW";
const std::string StatisticsHandler::NAME_UPDATE_ALL_SHOW = "UPDATE_ALL_SHOW";
const std::string StatisticsHandler::NAME_UPDATE_CLICK = "UPDATE_CLICK";
const std::string StatisticsHandler::NAME_ALL_TRANSCODING_FINISH = "ALL_TRANSCODING_FINISH";
const std::string StatisticsHandler::NAME_FILE_AUDIO_CHANGE = "MAIN_WINDOW_FILE_AUDIO_CHANGE";
// The sent text differs from the constant's name: a quality change is reported as a file size
// change. Three methods below share this event and are told apart by their parameters.
const std::string StatisticsHandler::NAME_FILE_QUALITY_CHANGE = "MAIN_WINDOW_FILE_SIZE_CHANGE";
const std::string StatisticsHandler::NAME_FILE_SUBTITLES_CHANGE = "MAIN_WINDOW_FILE_SUBTITLES_CHANGE";
const std::string StatisticsHandler::NAME_PRESET_CHANGE = "PRESET_CHANGE";
const std::string StatisticsHandler::NAME_APPLIED_EFFECTS_CLICKED = "APPLIED_EFFECTS_CLICKED";
const std::string StatisticsHandler::NAME_UNDO_EFFECTS_MAIN_WINDOW = "UNDO_EFFECTS_MAIN_WINDOW";
const std::string StatisticsHandler::NAME_TOOLS_CLICKED = "TOOLS_CLICKED";
const std::string StatisticsHandler::NAME_WINDOW_SIZE = "WINDOW_SIZE";
const std::string StatisticsHandler::NAME_FOLDER_ADDED = "FOLDER_ADDED";
const std::string StatisticsHandler::NAME_SESSION_ENDED = "SESSION_ENDED";
const std::string StatisticsHandler::NAME_PLAYER_LAUNCH = "PLAYER_LAUNCH";
const std::string StatisticsHandler::NAME_EDITOR_LAUNCH = "EDITOR_LAUNCH";
const std::string StatisticsHandler::NAME_DEVICE_DETECT_CLICKED = "DEVICE_DETECT_CLICKED";
const std::string StatisticsHandler::NAME_DEVICE_DETECTED = "DEVICE_DETECTED";
const std::string StatisticsHandler::NAME_DEVICE_NOT_DETECTED = "DEVICE_NOT_DETECTED";
const std::string StatisticsHandler::KEY_DVD_INPUT = "DVD_INPUT";
const std::string StatisticsHandler::KEY_AUTO_ADDED_SUBTITLE = "AUTO_ADDED_SUBTITLE";
const std::string StatisticsHandler::KEY_SUBTITLE_ENCODING = "SUBTITLE_ENCODING";
const std::string StatisticsHandler::KEY_EFFECT_SOFT_SUBTITLE = "EFFECT_SOFT_SUBTITLE";
const std::string StatisticsHandler::KEY_ADDED_SUBTITLE_TRACK_COUNT = "ADDED_SUBTITLE_TRACK_COUNT";
const std::string StatisticsHandler::KEY_EXTRACT_SUBTITLES = "SAVE";
const std::string StatisticsHandler::KEY_ADDED_ITEMS_COUNT = "ADDED_COUNT";
const std::string StatisticsHandler::KEY_APPLY_TO_ALL = "APPLY_TO_ALL";
const std::string StatisticsHandler::KEY_OLD_VERSION = "OLD_VERSION";
const std::string StatisticsHandler::KEY_NEW_VERSION = "NEW_VERSION";
// Same text as VAR_SUCCESS but another role: this one is a parameter name with YES or NO as its
// value, while VAR_SUCCESS is a value that TrackExport puts under the module's name.
const std::string StatisticsHandler::KEY_SUCCESS = "SUCCESS";
const std::string StatisticsHandler::KEY_ITEM_COUNT = "ITEM_COUNT";
const std::string StatisticsHandler::KEY_JOIN_MODE = "JOIN_MODE";
const std::string StatisticsHandler::KEY_AUTOCONVERT_MODE = "AUTOCONVERT_MODE";
const std::string StatisticsHandler::KEY_PREVIEW_CONVERSION = "PREVIEW_CONVERSION";
const std::string StatisticsHandler::KEY_LOSSLESS_CUT = "CUT_NO_CONVERSION";
const std::string StatisticsHandler::KEY_LOSSLESS_ROTATE = "ROTATE_NO_CONVERSION";
const std::string StatisticsHandler::KEY_APP_LANGUAGE = "APP_LANGUAGE";
const std::string StatisticsHandler::KEY_AUTO_UPDATE_CHECKING = "AUTO_UPDATE_CHECKING";
const std::string StatisticsHandler::KEY_OVERWRITE_OUTPUT_FILES = "OVERWRITE_OUTPUT_FILES";
const std::string StatisticsHandler::KEY_OPEN_OUTPUT_FOLDER = "OPEN_OUTPUT_FOLDER";
const std::string StatisticsHandler::KEY_PLAY_SOUND_AFTER_CONVERSION = "PLAY_SOUND_AFTER_CONVERSION";
// Reports the losslessConversion setting; CreateWatchingPreferencesMap ties the two together.
const std::string StatisticsHandler::KEY_SWIFTPASS_ENABLED = "SWIFTPASS_ENABLED";
const std::string StatisticsHandler::KEY_ERROR_CODE = "ERROR_CODE";
const std::string StatisticsHandler::KEY_ERROR_DESCRIPTION = "ERROR_DESCRIPTION";
const std::string StatisticsHandler::KEY_COPY_PROTECTED_FILE = "COPY_PROTECTED_FILE";
const std::string StatisticsHandler::KEY_FILE_EXTENSION = "FILE_EXTENSION";
const std::string StatisticsHandler::KEY_FILE_DURATION = "DURATION";
const std::string StatisticsHandler::KEY_FILE_SIZE = "SIZE";
const std::string StatisticsHandler::KEY_FILE_BITRATE_TYPE = "BITRATE_TYPE";
const std::string StatisticsHandler::KEY_EFFECT_DISCARD_DIALOG_RESPONSE = "EFFECT_DISCARD_DIALOG_RESPONSE";
const std::string StatisticsHandler::KEY_QUALITY_EDITOR_SHOWN = "SHOWN";
const std::string StatisticsHandler::KEY_QUALITY_EDITOR_MEDIATYPE = "DIALOG_TYPE";
const std::string StatisticsHandler::VAR_YES = "YES";
const std::string StatisticsHandler::VAR_NO = "NO";
const std::string StatisticsHandler::VAR_PARTIALLY = "PARTIALLY";
const std::string StatisticsHandler::VAR_SUCCESS = "SUCCESS";
const std::string StatisticsHandler::VAR_ERROR = "ERROR";
const std::string StatisticsHandler::VAR_BAD_FILE = "BAD_FILE";
const std::string StatisticsHandler::VAR_DRM_FILE = "DRM_FILE";
const std::string StatisticsHandler::VAR_DVD_TITLE = "dvd title";
const std::string StatisticsHandler::VAR_FILE_BITRATE_TYPE_CBR = "CBR";
const std::string StatisticsHandler::VAR_FILE_BITRATE_TYPE_VBR = "VBR";
const std::string StatisticsHandler::VAR_EFFECT_DISCARD_DIALOG_RESPONSE_APPLIED = "APPLY";
const std::string StatisticsHandler::VAR_EFFECT_DISCARD_DIALOG_RESPONSE_NOTAPPLIED = "NOT_APPLY";
const std::string StatisticsHandler::VAR_EFFECT_DISCARD_DIALOG_RESPONSE_DEFAULT_APPLIED = "APPLY_DEFAULT";
const std::string StatisticsHandler::VAR_EFFECT_DISCARD_DIALOG_RESPONSE_DEFAULT_NOTAPPLIED =
    "NOT_APPLY_DEFAULT";
const std::string StatisticsHandler::VAR_QUALITY_EDITOR_MEDIATYPE_VIDEO = "VIDEO";
const std::string StatisticsHandler::VAR_QUALITY_EDITOR_MEDIATYPE_IMAGE = "IMAGE";
// Goes in front of keys written to the user's settings, as in "Usage/UPDATE_FIRST_SHOW". Changing
// it orphans the stored record, and an update offer already seen would count as a first show
// again.
const std::string StatisticsHandler::STORAGE_PREFIX = "Usage/";

// Shared by the handlers of the process and filled by the first one constructed, so it is empty
// until then.
StatisticsHandler::WatchingPreferences StatisticsHandler::s_watchingPreferences;

// Built once, before any handler exists, by asking for the name of each code from 1 to 43. A new
// error code above 43 needs the bound raised, or GetErrorCode returns an empty string for it.
const std::map<Proc::TranscodingErrors, std::string> StatisticsHandler::s_errorCodes = [] {
    std::map<Proc::TranscodingErrors, std::string> codes;
    for (int code = 1; code <= 43; ++code) {
        const std::string name = Proc::TranscodingErrorName(code);
        // Gaps in the numbering give an empty name and are left out, so a lookup that succeeds
        // yields text that can be sent.
        if (!name.empty())
            codes[Proc::TranscodingErrors(code)] = name;
    }
    return codes;
}();

namespace {

// Returns a reference to a static string, so nothing is copied and the result may be kept.
const std::string& YesNo(bool value)
{
    return value ? StatisticsHandler::VAR_YES : StatisticsHandler::VAR_NO;
}

// Gives just the extension, since the file's name and folder belong to the user and must stay out
// of the events. The item's media must be set, as it is read without a check.
std::string FileExtension(const ItemState& item)
{
    // Tested before the path: a DVD title is reported by a fixed text, whatever its input path
    // looks like.
    if (item.media->dvd)
        return StatisticsHandler::VAR_DVD_TITLE;
    return ioPath::FromUtf8(item.inputPath).extension().string();
}

} // namespace

// ---- construction -----------------------------------------------------------------------------

StatisticsHandler::Environment StatisticsHandler::Environment::FromApplication()
{
    // Collects what the handler needs from the running application. Without an application the
    // fields keep their defaults, and each later part is filled in only if its manager exists.
    Environment environment;
    auto* app = App::Application::Instance();
    if (!app)
        return environment;
    if (const auto customization = app->GetCustomizationManager()) {
        environment.statisticsDisabled = customization->IsStatisticsDisabled();
        if (const auto reader = customization->GetReader())
            environment.buildVersion = reader->GetString("BUILD_VERSION", std::string());
        environment.trackerInitializer = customization->GetTrackerInitializerString();
        environment.productVersion = customization->GetProductVersion().ToString();
        environment.moduleName = customization->GetModuleName();
    }
    environment.settings = app->GetSettingsManager();
    // Left unset when the application keeps no separate product settings; InitializeTracker then
    // looks for the user's consent in the general settings.
    if (app->HasProductSettingsManager())
        environment.product = app->GetProductSettingsManager();
    // A function rather than a string, because the user can switch the language during the
    // session. It looks up the application again at each call and gives an empty string when the
    // application or its look-and-feel manager is missing.
    environment.language = [] {
        auto* application = App::Application::Instance();
        const auto lookAndFeel = application ? application->GetLookAndFeel() : nullptr;
        return lookAndFeel ? lookAndFeel->GetCurrentLocale() : std::string();
    };
    return environment;
}

namespace {
// Holding the maker in a function-local static means it is built at first use, so it can be set
// from other static initialisers without depending on their order.
std::function<StatisticsHandler::Environment()>& EnvironmentMaker()
{
    static std::function<StatisticsHandler::Environment()> maker;
    return maker;
}
} // namespace

// Has to be called before a handler is constructed with a model: the maker is consulted there, and
// a handler that already exists keeps the environment it was given. Passing an empty function
// brings back Environment::FromApplication.
void StatisticsHandler::SetEnvironmentMaker(std::function<Environment()> maker)
{
    EnvironmentMaker() = std::move(maker);
}

// Wraps the model in an item accessor and delegates to the other constructor. The first
// EnvironmentMaker() tests whether a maker is set; the second fetches it and calls it.
StatisticsHandler::StatisticsHandler(TranscoderModel& model)
    : StatisticsHandler(std::make_unique<ModelItemAccess>(model),
                        EnvironmentMaker() ? EnvironmentMaker()() : Environment::FromApplication())
{
}

// The items and the environment must be in place before InitializeTracker, which reads the
// environment and already sends the start events. Observing begins after that, even without a
// tracker; Send then drops the reports.
StatisticsHandler::StatisticsHandler(std::unique_ptr<IItemAccess> items, Environment environment)
    : m_items(std::move(items))
    , m_environment(std::move(environment))
{
    InitializeTracker();
    if (s_watchingPreferences.empty())
        s_watchingPreferences = CreateWatchingPreferencesMap();
    if (m_environment.settings)
        m_environment.settings->AddObserver(this);
    // Both pointers may name the same manager. The comparison keeps the handler from registering
    // twice there, and the destructor repeats the same test so that registrations and removals
    // match.
    if (m_environment.product && m_environment.product != m_environment.settings)
        m_environment.product->AddObserver(this);
}

// The order matters. The help statistics and the cut sessions let go of the tracker first, then
// the closing events go out, then Finish ends the tracker. Nothing may be sent after Finish, and
// the settings must still be held here because the window size is read from them.
StatisticsHandler::~StatisticsHandler()
{
    m_helpStatistics.reset();
    if (m_tracker)
        Converter::Adapters::StatisticsHandler::AddTracker(nullptr);
    if (m_tracker) {
        // The window size comes before the end of the session, and APP_EXIT is the last event sent
        // before Finish.
        TrackWindowSizeOnExit();
        Send(NAME_SESSION_ENDED);
        Send(Tracking::GeneralVelmoraTracker::APP_EXIT);
        m_tracker->Finish();
    }
    if (m_environment.settings)
        m_environment.settings->RemoveObserver(this);
    if (m_environment.product && m_environment.product != m_environment.settings)
        m_environment.product->RemoveObserver(this);
    m_tracker.reset();
    m_presetStorage.reset();
}

// Leaves m_tracker null on three conditions: statistics disabled by the customization, no
// application tracker, or no consent. The handler still works then, with Send dropping its events.
// The setting callbacks below do not run this again, so consent given during the session does not
// set up a tracker for this handler.
void StatisticsHandler::InitializeTracker()
{
    using Tracking::GeneralVelmoraTracker;
    if (m_environment.statisticsDisabled)
        return;
    if (!Tracking::ApplicationTrackerFactory::GetApplicationTracker())
        return;
    // Opt-in: without the user's word, nothing is set up. A consent withdrawn later stops the
    // tracker at its next event.
    const auto product = m_environment.product ? m_environment.product : m_environment.settings;
    // The default applies when the user has not stored an answer. With neither settings manager
    // there is nobody to ask, which counts as a refusal.
    if (!product
        || !product->ReadBool(App::ISettingsManager::KEY_STATISTICS,
                              App::ISettingsManager::DEFAULT_STATISTICS))
        return;

    // The environment can supply its own tracker. A missing maker and a maker that returns null
    // end the same way, with the standard tracker created below.
    m_tracker =
        m_environment.makeTracker ? m_environment.makeTracker() : Tracking::GeneralVelmoraTrackerPtr();
    if (!m_tracker)
        m_tracker = new GeneralVelmoraTracker();
    Tracking::ApplicationTrackerFactory::AddWrapper(new Tracking::TrackerWrapper(m_tracker));
    // The help and the cut sessions report through the same tracker.
    m_helpStatistics = std::make_unique<Converter::HelpStatisticsHandler>(m_tracker);
    Converter::Adapters::StatisticsHandler::AddTracker(m_tracker);

    namespace F = Tracking::Fillers;
    // One filler object can serve several events: the language goes with both starts, the exit and
    // the failure report. The fillers are registered before the start events at the end of this
    // method, or those events would go out without them.
    const auto language = std::make_shared<F::AppLanguageFiller>(m_environment.language);
    const auto accelerators = std::make_shared<F::AcceleratorsPropertiesFiller>();
    const auto country = std::make_shared<F::CountryNameFiller>();
    const auto workStation = std::make_shared<F::WorkStationFeaturesFiller>();
    const auto method = Tracking::FillerKeyExact;
    m_tracker->RegisterFiller(GeneralVelmoraTracker::APP_FIRST_START, language, method);
    // Country and machine features accompany the first start and not the later ones, while the
    // accelerators are sent at every start.
    m_tracker->RegisterFiller(GeneralVelmoraTracker::APP_FIRST_START, country, method);
    m_tracker->RegisterFiller(GeneralVelmoraTracker::APP_FIRST_START, workStation, method);
    m_tracker->RegisterFiller(GeneralVelmoraTracker::APP_FIRST_START, accelerators, method);
    m_tracker->RegisterFiller(GeneralVelmoraTracker::APP_EVERY_START, language, method);
    m_tracker->RegisterFiller(GeneralVelmoraTracker::APP_EVERY_START, accelerators, method);
    m_tracker->RegisterFiller(GeneralVelmoraTracker::APP_EXIT, language, method);
    m_tracker->RegisterFiller(GeneralVelmoraTracker::APP_FAILED, language, method);
    m_tracker->RegisterFiller(GeneralVelmoraTracker::APP_FAILED, accelerators, method);
    m_tracker->RegisterFiller(GeneralVelmoraTracker::APP_FAILED, workStation, method);

    // The filler counts seconds from its own creation, so it has to be made here at setup. Made at
    // exit, it would report a session of about zero seconds.
    m_tracker->RegisterFiller(NAME_SESSION_ENDED,
                              std::make_shared<F::SessionInfoFiller>(m_environment.buildVersion), method);
    // The session id is set before Initialize and before the first event, so that events can be
    // grouped by session from the start.
    m_tracker->SetParams({{GeneralVelmoraTracker::SID, Converter::SessionRecord::Instance().SessionId()}});
    m_tracker->Initialize(m_environment.trackerInitializer, m_environment.productVersion,
                          m_environment.moduleName, std::string());
    // Crashes of earlier sessions go out first, then the start of this one. Both need the fillers,
    // the session id and Initialize above.
    TrackCrashedSessions();
    TrackApplicationStarted();
}

// Gives TrackStatOnTranscodingFinished the stored presets to compare with. Until it is called,
// that method hands its filler a null stored preset.
void StatisticsHandler::SetPresetStorage(boost::intrusive_ptr<ClientAPI::PresetStorage> storage)
{
    m_presetStorage = std::move(storage);
}

// Remembered for the next TrackConvertStarted. A change made while a conversion runs does not
// alter the event already sent for it.
void StatisticsHandler::SetWhenCompleteMode(int mode)
{
    m_whenCompleteMode = mode;
}

// The common gate for events: with no tracker the call is a no-op. Methods that merely assemble a
// few strings rely on it, while those that fetch items or register fillers test m_tracker
// themselves first.
void StatisticsHandler::Send(const std::string& name, const std::map<std::string, std::string>& params)
{
    if (m_tracker)
        m_tracker->SendEvent(name, params);
}

// ---- helpers ----------------------------------------------------------------------------------

std::string StatisticsHandler::GetErrorCode(Proc::TranscodingErrors error)
{
    // An unknown code gives an empty string instead of a failure. TrackFileNotOpen replaces it
    // with BAD_FILE; TrackTranscodingFinished sends it empty.
    const auto it = s_errorCodes.find(error);
    return it == s_errorCodes.end() ? std::string() : it->second;
}

// Writes the three keys in every case, so a missing key cannot be mistaken for NO. A preview clip
// gives YES, NO, NO in this order, and a job type other than these three gives NO for all of them.
void StatisticsHandler::SerializeSingleItemJobType(Converter::SingleItemJobType type,
                                                   std::map<std::string, std::string>& params)
{
    params[KEY_PREVIEW_CONVERSION] = YesNo(type == Converter::SIJT_PREVIEW_CLIP);
    params[KEY_LOSSLESS_CUT] = YesNo(type == Converter::SIJT_LOSSLESS_TRIM);
    params[KEY_LOSSLESS_ROTATE] = YesNo(type == Converter::SIJT_LOSSLESS_ROTATE);
}

// Maps 1 to PARTIALLY and 2 to YES; 0 and any unexpected number become NO.
std::string StatisticsHandler::SelectionStateToVar(int state) const
{
    switch (state) {
    case 1:
        return VAR_PARTIALLY;
    case 2:
        return VAR_YES;
    default:
        return VAR_NO;
    }
}

// ---- application events -----------------------------------------------------------------------

void StatisticsHandler::TrackApplicationStarted()
{
    if (!m_tracker)
        return;
    // Launch type 1 selects the first-start event; any other value counts as an ordinary start.
    Send(Converter::SessionRecord::Instance().GetLaunchType() == 1
             ? Tracking::GeneralVelmoraTracker::APP_FIRST_START
             : Tracking::GeneralVelmoraTracker::APP_EVERY_START);
}

void StatisticsHandler::TrackCrashedSessions()
{
    if (!m_tracker)
        return;
    // Sends one event per crashed session, with that session's id in place of the current one. The
    // exception fields are empty because just the id is known here; they are present so that the
    // event keeps its usual set of keys.
    for (const std::string& session : Converter::SessionRecord::Instance().GetCrashedSessions())
        Send(Tracking::GeneralVelmoraTracker::APP_FAILED,
             {{Tracking::GeneralVelmoraTracker::SID, session},
              {"EXCEPTION_TYPE", std::string()},
              {"EXCEPTION_MESSAGE", std::string()},
              {"EXCEPTION_STACKTRACE", std::string()}});
}

// Runs from the destructor, so it falls back to the default width if there are no settings and
// copes with a missing screen.
void StatisticsHandler::TrackWindowSizeOnExit()
{
    if (!m_tracker)
        return;
    const int width = m_environment.settings ? m_environment.settings->ReadInt(
                          Settings::appWindowGeometryFixW, Settings::appWindowGeometryFixWDefault)
                                             : Settings::appWindowGeometryFixWDefault;
    // A default QSize is -1 by -1, so with no primary screen the event carries "-1x-1" instead of
    // a made-up resolution.
    QSize monitor;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        monitor = screen->size();
    // Compares the stored width, not the monitor's: 1279 gives NO and 1280 gives YES.
    Send(NAME_WINDOW_SIZE,
         {{"CUSTOM_SIZE", YesNo(width > 1279)},
          {"MONITOR_WIDTH_HEIGHT",
           QString("%1x%2").arg(monitor.width()).arg(monitor.height()).toStdString()}});
}

// ---- per-item dispatch ------------------------------------------------------------------------

void StatisticsHandler::TrackItemChanged(unsigned int uid, bool, bool isJoinItem)
{
    // Parts of a join are skipped before anything is remembered about their uid.
    if (!m_tracker || isJoinItem)
        return;
    const ItemStatePtr item = m_items->GetItemState(uid);
    if (!item)
        return;
    const DataItemStatus status = item->status;
    // The statuses already handled for this uid, created empty on its first change. Item changes
    // can arrive many times in the same status, and this set is what keeps one status from being
    // reported again and again.
    std::set<DataItemStatus>& seen = m_seenStatuses[uid];
    // A row can appear after its item was probed (a quick probe of a batch of files): the item
    // is then first seen converting or later, and was added all the same.
    if (IsProbedWell(status) && status != DIS_READY && !seen.count(DIS_READY)) {
        // Marking DIS_READY here stops a second FILE_ADDED if the item does reach that status
        // later. Example: an item first seen converting is reported as added now; a later
        // DIS_READY fails the insert below and returns.
        seen.insert(DIS_READY);
        TrackFileAdded(uid, false, false);
    }
    // insert tells whether the status is new. A repeated one ends here, before the audio check and
    // the dispatch, so both run once for each new status of the item.
    if (!seen.insert(status).second)
        return;
    // The user took some of the source's audio tracks out of the conversion.
    if (item->Streams(ModelStreamInfo::Audio).size() != item->EnabledStreams(ModelStreamInfo::Audio).size())
        TrackFileAudioChange();
    // Only these statuses have an event. A protected file counts as added, with
    // COPY_PROTECTED_FILE set to YES; the others, such as converting, matter just for the
    // DIS_READY check above.
    switch (status) {
    case DIS_READY:
        TrackFileAdded(uid, false, false);
        break;
    case DIS_PROTECTED:
        TrackFileAdded(uid, false, true);
        break;
    case DIS_FINISHED:
        TrackTranscodingFinished(uid, true);
        break;
    case DIS_CONVERSION_ERROR:
        TrackTranscodingFinished(uid, false);
        break;
    case DIS_CANNOT_OPEN:
        TrackFileNotOpen(uid, false);
        break;
    case DIS_UNSUPPORTED:
        // Opened, but nothing in it can be decoded: a bad file, not a protected one.
        TrackFileNotOpen(uid, false);
        break;
    default:
        break;
    }
}

void StatisticsHandler::TrackFileAudioChange()
{
    Send(NAME_FILE_AUDIO_CHANGE);
}

// Sends the stream counts, length, size and extension of one file. An item that has gone from the
// model by now is skipped without an event.
void StatisticsHandler::TrackFileAdded(unsigned int uid, bool, bool copyProtected)
{
    if (!m_tracker)
        return;
    const ItemStatePtr item = m_items->GetItemState(uid);
    if (!item)
        return;
    // The filler holds the state of one file, so the event is cleared before the new filler is
    // registered. Otherwise fillers of earlier files would stay attached and add their own
    // parameters.
    m_tracker->ClearEvent(NAME_FILE_ADDED);
    m_tracker->RegisterFiller(NAME_FILE_ADDED, std::make_shared<Tracking::Fillers::InputInfoFiller>(item),
                              Tracking::FillerKeyExact);
    // Integer division drops the fraction: 90500000 microseconds are sent as 90 seconds. The size
    // is divided by 1000000, not 1048576, so 1500000 becomes "1.50". QString's %1 writes a decimal
    // point whatever the user's locale is, which keeps the values comparable.
    const std::int64_t duration = item->media->durationUs;
    const std::uint64_t size = item->media->size;
    Send(NAME_FILE_ADDED,
         {{"INPUT_AUDIO_TRACK_COUNT", std::to_string(item->Streams(ModelStreamInfo::Audio).size())},
          {"INPUT_VIDEO_TRACK_COUNT", std::to_string(item->Streams(ModelStreamInfo::Video).size())},
          {"INPUT_SUBTITLE_TRACK_COUNT", std::to_string(item->Streams(ModelStreamInfo::Subtitle).size())},
          {KEY_FILE_DURATION, std::to_string(duration / 1000000)},
          {KEY_FILE_SIZE, QString("%1").arg(double(size) / 1000000.0, 0, 'f', 2).toStdString()},
          {KEY_FILE_EXTENSION, FileExtension(*item)},
          {KEY_COPY_PROTECTED_FILE, YesNo(copyProtected)},
          {KEY_AUTO_ADDED_SUBTITLE, VAR_NO}});
}

// With drm set, the item's own error is not consulted and the code is DRM_FILE. Otherwise the
// named error code is sent, or BAD_FILE when the error has no name in s_errorCodes.
void StatisticsHandler::TrackFileNotOpen(unsigned int uid, bool drm)
{
    if (!m_tracker)
        return;
    const ItemStatePtr item = m_items->GetItemState(uid);
    if (!item)
        return;
    m_tracker->ClearEvent(NAME_FILE_NOT_OPEN);
    std::map<std::string, std::string> params;
    if (drm) {
        params[KEY_ERROR_CODE] = VAR_DRM_FILE;
    } else {
        // The code only: an error's description may name the user's files.
        const std::string code = GetErrorCode(item->error.GetErrorCode());
        params[KEY_ERROR_CODE] = code.empty() ? VAR_BAD_FILE : code;
    }
    params[KEY_DVD_INPUT] = YesNo(item->media->dvd);
    params[KEY_FILE_EXTENSION] = FileExtension(*item);
    Send(NAME_FILE_NOT_OPEN, params);
}

// Finds the item by uid and passes a copy to the overload below, which builds the event. The early
// return avoids copying an item that nobody will report; the event itself may go out after this
// call has returned.
void StatisticsHandler::TrackTranscodingFinished(unsigned int uid, bool success)
{
    if (!m_tracker)
        return;
    // The effects and subtitles are read off a private copy of the item.
    WithItemCopy(uid, [this, success](const DataItemPtr& item) { TrackTranscodingFinished(item, success); });
}

// Combines fillers for acceleration, preset, effects and input with the parameters built here. The
// item needs a state with a preset, since both are read without a check.
void StatisticsHandler::TrackTranscodingFinished(const DataItemPtr& item, bool success)
{
    if (!m_tracker)
        return;
    const ItemStatePtr state = item->State();
    namespace F = Tracking::Fillers;
    const std::string& name = success ? NAME_CONVERTING_SUCCESS : NAME_CONVERTING_FAILED;
    const auto method = Tracking::FillerKeyExact;
    // Success and failure are separate events with separate fillers, so just the one about to be
    // sent is cleared and filled again.
    m_tracker->ClearEvent(name);
    m_tracker->RegisterFiller(name, std::make_shared<F::UsedAccelerationFiller>(int(state->features)),
                              method);
    m_tracker->RegisterFiller(name, std::make_shared<F::PresetParamsFiller>(state->preset->GetPreset()),
                              method);
    m_tracker->RegisterFiller(name, std::make_shared<F::EffectsFiller>(item), method);
    m_tracker->RegisterFiller(name, std::make_shared<F::InputInfoFiller>(state), method);

    // Starting values for an item without a chosen subtitle. The block below overwrites them when
    // there is one, so these keys are present either way.
    std::map<std::string, std::string> params{{KEY_EFFECT_SOFT_SUBTITLE, VAR_NO},
                                              {KEY_ADDED_SUBTITLE_TRACK_COUNT, "0"},
                                              {KEY_SUBTITLE_ENCODING, std::string()},
                                              {KEY_FILE_BITRATE_TYPE, state->preset->GetBitrateMode()}};
    // Index 0 counts as no subtitle chosen, so the starting values stand.
    if (const SubtitlesManager* subtitles = item->GetSubtitlesManager();
        subtitles && subtitles->GetCurrentIndexChecked() != 0) {
        std::string encoding;
        // The encoding is taken only for an external subtitle. For other kinds it stays empty and
        // is sent as AUTO, like an external one with no encoding set.
        if (subtitles->GetCurrent().kind == SubtitlesManager::Kind::External)
            encoding = subtitles->encoding;
        // Upper case makes spellings equal: "utf-8" and "UTF-8" are both sent as "UTF-8". The cast
        // to unsigned char is needed because toupper is undefined for negative char values.
        for (char& c : encoding)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        params[KEY_SUBTITLE_ENCODING] = encoding.empty() ? "AUTO" : encoding;
        size_t added = 0;
        // Adds 1 for each external entry in the list, not just the chosen one. With two external
        // files and an embedded track selected, the count is 2.
        for (const auto& selector : subtitles->GetSelectors())
            added += selector.kind == SubtitlesManager::Kind::External;
        params[KEY_EFFECT_SOFT_SUBTITLE] = VAR_YES;
        params[KEY_ADDED_SUBTITLE_TRACK_COUNT] = std::to_string(added);
    }
    // The error code is present for failures only. It may be an empty string when the error has no
    // name, and the description is left out, as in TrackFileNotOpen.
    if (!success)
        params[KEY_ERROR_CODE] = GetErrorCode(state->error.GetErrorCode());
    Send(name, params);
}

// Asks for a private copy of the item and runs track on it, perhaps later and perhaps after a
// thread change. Call it from the application's main thread: a copy delivered elsewhere is queued
// there, and the handler must not be destroyed on one thread while track uses it on another.
void StatisticsHandler::WithItemCopy(unsigned int uid, std::function<void(const DataItemPtr&)> track)
{
    QThread* const home = QThread::currentThread();
    // The callback holds a weak reference to m_alive, because track captures the handler itself
    // and the copy may arrive after the handler is gone.
    m_items->CopyItem(
        uid, [home, alive = std::weak_ptr<int>(m_alive), track = std::move(track)](DataItemPtr copy) {
            // No copy means there is nothing to report, and the event is dropped.
            if (!copy)
                return;
            // The lifetime is checked when run executes, not when the copy arrives, since the
            // handler can be destroyed while the call waits in the queue. The closure owns the
            // copy and track, so both live until then.
            auto run = [alive, track, copy = std::move(copy)] {
                if (!alive.expired())
                    track(copy);
            };
            // Delivered on the caller's thread, the copy is used at once and the event keeps its
            // place in the sequence; from another thread it waits for the event loop.
            if (QThread::currentThread() == home)
                run();
            else
                QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(run), Qt::QueuedConnection);
        });
}

// ---- conversion events ------------------------------------------------------------------------

void StatisticsHandler::TrackConvertStarted(const TranscodingStatisticParameters& p)
{
    if (!m_tracker)
        return;
    // The filler stores the mode as a plain number, so it has to be replaced at each start to
    // carry the latest SetWhenCompleteMode.
    m_tracker->ClearEvent(NAME_CONVERT_STARTED);
    m_tracker->RegisterFiller(
        NAME_CONVERT_STARTED,
        std::make_shared<Tracking::Fillers::AfterConversionModeFiller>(m_whenCompleteMode),
        Tracking::FillerKeyExact);
    std::map<std::string, std::string> params{{KEY_ITEM_COUNT, std::to_string(p.itemCount)},
                                              {KEY_JOIN_MODE, YesNo(p.joinMode)},
                                              {KEY_AUTOCONVERT_MODE, YesNo(p.autoConvertMode)}};
    SerializeSingleItemJobType(p.singleItemJobType, params);
    Send(NAME_CONVERT_STARTED, params);
}

// The counterpart of TrackConvertStarted for the whole batch. The same itemCount goes out as
// ADDED_COUNT here and as ITEM_COUNT at the start, so a comparison of the two events has to match
// different keys.
void StatisticsHandler::TrackAllTranscodingFinish(const TranscodingStatisticParameters& p)
{
    std::map<std::string, std::string> params{{"STOP", YesNo(p.stopped)},
                                              {"PAUSE", YesNo(p.paused)},
                                              {KEY_SUCCESS, YesNo(p.success)},
                                              {KEY_ADDED_ITEMS_COUNT, std::to_string(p.itemCount)},
                                              {KEY_AUTOCONVERT_MODE, YesNo(p.autoConvertMode)},
                                              {KEY_JOIN_MODE, YesNo(p.joinMode)}};
    SerializeSingleItemJobType(p.singleItemJobType, params);
    Send(NAME_ALL_TRANSCODING_FINISH, params);
}

// Reports how a user's preset differs from the stored one once it has been used in a conversion.
// Built-in presets are skipped, as there is no change of the user's to describe.
void StatisticsHandler::TrackStatOnTranscodingFinished(unsigned int uid)
{
    if (!m_tracker)
        return;
    const ItemStatePtr item = m_items->GetItemState(uid);
    if (!item)
        return;
    const Conf::PresetPtr preset = item->preset->GetPreset();
    if (!preset || !preset->IsUserPreset())
        return;
    // Looked up by the id of the item's preset. It is null when no storage has been set, and the
    // filler receives that null.
    const Conf::PresetPtr stored = m_presetStorage ? m_presetStorage->GetPreset(preset->GetId()) : nullptr;
    m_tracker->ClearEvent(NAME_PRESET_CHANGE);
    m_tracker->RegisterFiller(NAME_PRESET_CHANGE,
                              std::make_shared<Tracking::Fillers::CustomPresetSettingsFiller>(preset, stored),
                              Tracking::FillerKeyExact);
    Send(NAME_PRESET_CHANGE);
}

void StatisticsHandler::TrackExtractSubtitles()
{
    Send(NAME_FILE_SUBTITLES_CHANGE, {{KEY_EXTRACT_SUBTITLES, VAR_YES}});
}

// Puts the module's result under the module's own name and adds the caller's parameters to it.
void StatisticsHandler::TrackExport(const std::string& module, bool success,
                                    std::map<std::string, std::string> params)
{
    std::map<std::string, std::string> all{{module, success ? VAR_SUCCESS : VAR_ERROR}};
    // insert does not overwrite: if params also has an entry named like the module, the SUCCESS or
    // ERROR set above is the one sent.
    all.insert(params.begin(), params.end());
    Send(NAME_EXPORT, all);
}

// ---- interface events -------------------------------------------------------------------------

void StatisticsHandler::TrackShowPlayer(bool editorMode, bool tutorialMode)
{
    std::map<std::string, std::string> params;
    // The key is left out for a normal launch instead of being sent as NO, so its presence alone
    // marks a tutorial launch.
    if (tutorialMode)
        params["TEST_FILE_LAUNCH"] = VAR_YES;
    Send(editorMode ? NAME_EDITOR_LAUNCH : NAME_PLAYER_LAUNCH, params);
}

void StatisticsHandler::TrackDeviceDetectClicked()
{
    Send(NAME_DEVICE_DETECT_CLICKED);
}

void StatisticsHandler::TrackDeviceDetected(bool found)
{
    Send(found ? NAME_DEVICE_DETECTED : NAME_DEVICE_NOT_DETECTED);
}

// Reported directly because this setting is not in the watching map; it reaches the same event as
// the observed preferences.
void StatisticsHandler::TrackOpenGLChange(bool softwareOpenGL)
{
    TrackSettingChanged("USE_SOFTWARE_OPENGL", YesNo(softwareOpenGL));
}

// The common end of the setting callbacks and TrackOpenGLChange. The preference's name becomes the
// parameter's key, so the events share one name and differ in their key.
void StatisticsHandler::TrackSettingChanged(const std::string& key, const std::string& value)
{
    Send(NAME_PREF_CHANGE, {{key, value}});
}

void StatisticsHandler::TrackToolsMenuClicked(const std::string& action)
{
    // Links the interface's action ids to reported tab names; built at the first call and then
    // kept. The linear search takes the first match, so ids should be unique. An action missing
    // from the table still sends the event, with an empty key.
    static const std::vector<std::pair<std::string, std::string>> tabs = {
        {GUI_EFFECT_TRIM, "TRIM_TAB"},
        {GUI_EFFECT_ROTATE, "ROTATE_TAB"},
        {GUI_EFFECT_STABILIZER, "STABILIZATION_TAB"},
        {GUI_EFFECT_WATERMARK, "WATERMARK_TAB"},
        {GUI_EFFECT_CROP, "CROP_TAB"},
        {GUI_EFFECT_ADJUST_COLORS, "ADJUSTMENTS_TAB"},
        {GUI_EFFECT_ADJUST_AUDIO, "AUDIO_TAB"},
        {GUI_EFFECT_SUBTITLES, "SUBTITLES_TAB"},
        {GUI_EFFECT_EFFECTS, "EFFECTS_TAB"},
        {"WATCH_FOLDER_TOOLS_ACTION", "WF_CLICKED"}};
    std::string key;
    for (const auto& [id, tab] : tabs)
        if (action == id) {
            key = tab;
            break;
        }
    Send(NAME_TOOLS_CLICKED, {{key, VAR_YES}});
}

void StatisticsHandler::TrackEffectRemoved(const std::string& effectName)
{
    // Keyed by the NAME_EFFECT_ names, not the GUI_EFFECT_ ids used in TrackToolsMenuClicked. A
    // new effect therefore needs an entry in both tables, each under its own kind of id.
    static const std::vector<std::pair<std::string, std::string>> removals = {
        {NAME_EFFECT_TRIM, "TRIM_REMOVE"},
        {NAME_EFFECT_TRANSFORM, "ROTATE_REMOVE"},
        {NAME_EFFECT_STABILIZE, "STABILIZATION_REMOVE"},
        {NAME_EFFECT_WATERMARK, "WATERMARK_REMOVE"},
        {NAME_EFFECT_CROP, "CROP_REMOVE"},
        {NAME_EFFECT_ADJUST_VIDEO, "ADJUSTMENTS_REMOVE"},
        {NAME_EFFECT_ADJUST_AUDIO, "AUDIO_REMOVE"},
        {NAME_EFFECT_SUBTITLES, "SUBTITLES_REMOVE"},
        {NAME_EFFECT_EFFECTS, "EFFECTS_REMOVE"}};
    std::string key;
    for (const auto& [name, removal] : removals)
        if (effectName == name) {
            key = removal;
            break;
        }
    Send(NAME_UNDO_EFFECTS_MAIN_WINDOW, {{key, VAR_YES}});
}

void StatisticsHandler::TrackAppliedEffectsClicked()
{
    Send(NAME_APPLIED_EFFECTS_CLICKED);
}

void StatisticsHandler::TrackFolderAdded(int itemCount, bool hasSubdir)
{
    Send(NAME_FOLDER_ADDED, {{"FILE_COUNT", std::to_string(itemCount)}, {"SUBFOLDER", YesNo(hasSubdir)}});
}

// Shares its event with the two quality editor methods below. Here the key is APPLY_TO_ALL, there
// BITRATE_TYPE or SHOWN, which is how the reports are told apart.
void StatisticsHandler::TrackAppliedBitrateToAll(unsigned int)
{
    Send(NAME_FILE_QUALITY_CHANGE, {{KEY_APPLY_TO_ALL, VAR_YES}});
}

// The same event as TrackFileAudioChange, which sends it with no parameters; APPLY_TO_ALL marks
// the change made for the whole list.
void StatisticsHandler::TrackAppliedAudioToAll()
{
    Send(NAME_FILE_AUDIO_CHANGE, {{KEY_APPLY_TO_ALL, VAR_YES}});
}

void StatisticsHandler::TrackAppliedSubtitlesToAll()
{
    Send(NAME_FILE_SUBTITLES_CHANGE, {{KEY_APPLY_TO_ALL, VAR_YES}});
}

// 0 means CBR; any other number is reported as VBR.
void StatisticsHandler::TrackQualityEditorBitrateChanged(int bitrateType)
{
    Send(NAME_FILE_QUALITY_CHANGE,
         {{KEY_FILE_BITRATE_TYPE, bitrateType == 0 ? VAR_FILE_BITRATE_TYPE_CBR : VAR_FILE_BITRATE_TYPE_VBR}});
}

void StatisticsHandler::TrackQualityEditorOpened(unsigned int uid)
{
    if (!m_tracker)
        return;
    std::string type;
    // The type depends on the item's preset, not on its input: a video converted with a still
    // image preset is reported as IMAGE. If the item is gone, the event is still sent, with an
    // empty type.
    if (const ItemStatePtr item = m_items->GetItemState(uid))
        type = Utils::IsStillImagePreset(item->preset->GetPreset()) ? VAR_QUALITY_EDITOR_MEDIATYPE_IMAGE
                                                                    : VAR_QUALITY_EDITOR_MEDIATYPE_VIDEO;
    Send(NAME_FILE_QUALITY_CHANGE,
         {{KEY_QUALITY_EDITOR_SHOWN, VAR_YES}, {KEY_QUALITY_EDITOR_MEDIATYPE, type}});
}

void StatisticsHandler::TrackPresetsTabClicked(int tab)
{
    // The keys follow the order of the tabs, so tab 3 sends AUDIO=YES. Reordering the tabs in the
    // interface means reordering this table; an index outside 0 to 5 sends an empty key.
    static const std::map<int, std::string> keys = {{0, "POPULAR"}, {1, "DEVICES"}, {2, "VIDEO"},
                                                    {3, "AUDIO"},   {4, "IMAGES"},  {5, "CUSTOM"}};
    const auto it = keys.find(tab);
    Send(NAME_PRESETS_TAB_CLICKED, {{it == keys.end() ? std::string() : it->second, VAR_YES}});
}

// Folds two answers into one value. Applied and remembered gives APPLY_DEFAULT, applied alone
// APPLY; not applied and remembered gives NOT_APPLY_DEFAULT, otherwise NOT_APPLY.
void StatisticsHandler::TrackApplyEffectDialogShown(bool applied, bool remembered)
{
    const std::string& response = applied
        ? (remembered ? VAR_EFFECT_DISCARD_DIALOG_RESPONSE_DEFAULT_APPLIED
                      : VAR_EFFECT_DISCARD_DIALOG_RESPONSE_APPLIED)
        : (remembered ? VAR_EFFECT_DISCARD_DIALOG_RESPONSE_DEFAULT_NOTAPPLIED
                      : VAR_EFFECT_DISCARD_DIALOG_RESPONSE_NOTAPPLIED);
    Send(NAME_EFFECT_DISCARD_DIALOG_CLOSE, {{KEY_EFFECT_DISCARD_DIALOG_RESPONSE, response}});
}

// The help statistics take these calls once they are attached to the handler.
void StatisticsHandler::TrackHelpWindowOpened(const QString& control)
{
    // Null when InitializeTracker stopped early and after the destructor has begun, so this and
    // the help calls below are dropped then.
    if (m_helpStatistics)
        m_helpStatistics->HelpWindowOpened(control);
}

void StatisticsHandler::TrackHelpWindowClosed()
{
    if (m_helpStatistics)
        m_helpStatistics->HelpWindowClosed();
}

void StatisticsHandler::TrackHelpWindowAreaOpened(const QString& area)
{
    if (m_helpStatistics)
        m_helpStatistics->AreaOpened(area);
}

void StatisticsHandler::TrackHelpWindowAreaClosed(const QString& area)
{
    if (m_helpStatistics)
        m_helpStatistics->AreaClosed(area);
}

void StatisticsHandler::TrackHelpWindowHintChanged(const QString& hint)
{
    if (m_helpStatistics)
        m_helpStatistics->HintChanged(hint);
}

// ---- preferences and updates ------------------------------------------------------------------

StatisticsHandler::WatchingPreferences StatisticsHandler::CreateWatchingPreferencesMap()
{
    // Maps a setting's key to its default value and the name it is reported under. The default has
    // to be wrapped in the same type that the matching SettingChanged callback uses, a QString for
    // the locale for instance, because HandleSettingChanged compares the two. A setting not listed
    // here is not reported.
    return {
        {App::ISettingsManager::KEY_AUTOUPDATE,
         {QVariant(App::ISettingsManager::DEFAULT_AUTOUPDATE), KEY_AUTO_UPDATE_CHECKING}},
        {App::ILookAndFeelManager::locale,
         {QVariant(QString::fromStdString(App::ILookAndFeelManager::localeUnknown)), KEY_APP_LANGUAGE}},
        {Settings::overWriteExistingFiles,
         {QVariant(Settings::overWriteExistingFilesDefault), KEY_OVERWRITE_OUTPUT_FILES}},
        {Settings::openFoldersAfterConversion,
         {QVariant(Settings::openFoldersAfterConversionDefault), KEY_OPEN_OUTPUT_FOLDER}},
        {Settings::playSoundAfterConversion,
         {QVariant(Settings::playSoundAfterConversionDefault), KEY_PLAY_SOUND_AFTER_CONVERSION}},
        {Settings::losslessConversion,
         {QVariant(Settings::losslessConversionDefault), KEY_SWIFTPASS_ENABLED}},
    };
}

// The typed callbacks below meet here with the value in two forms: a QVariant to compare with the
// default and the text to send. noOptional is true when the callback's optional was empty.
void StatisticsHandler::HandleSettingChanged(const std::string& key, const QVariant& value,
                                             const std::string& text, bool noOptional)
{
    const auto it = s_watchingPreferences.find(key);
    if (it == s_watchingPreferences.end())
        return;
    // A value equal to the default is skipped if no optional came with it. If the default is true,
    // then true with an empty optional sends nothing, true with a filled optional is reported, and
    // false is reported in both cases.
    if (value == it->second.first && noOptional)
        return;
    TrackSettingChanged(it->second.second, text);
}

void StatisticsHandler::SettingChangedBool(const std::string& key, bool value,
                                           const boost::optional<bool>& optional)
{
    HandleSettingChanged(key, QVariant(value), YesNo(value), !optional);
}

void StatisticsHandler::SettingChangedInt(const std::string& key, int value,
                                          const boost::optional<int>& optional)
{
    HandleSettingChanged(key, QVariant(value), std::to_string(value), !optional);
}

// The string is wrapped as a QString for the comparison, matching the locale entry in the map, and
// sent in its original form.
void StatisticsHandler::SettingChangedString(const std::string& key, std::string value,
                                             const boost::optional<std::string>& optional)
{
    HandleSettingChanged(key, QVariant(QString::fromStdString(value)), value, !optional);
}

void StatisticsHandler::SettingChangedInt64(const std::string& key, long long value,
                                            const boost::optional<long long>& optional)
{
    HandleSettingChanged(key, QVariant(value), std::to_string(value), !optional);
}

void StatisticsHandler::SettingChangedDouble(const std::string& key, double value,
                                             const boost::optional<double>& optional)
{
    // lexical_cast keeps the full precision, whereas std::to_string stops at six decimals and
    // would turn 0.0000001 into "0.000000".
    HandleSettingChanged(key, QVariant(value), boost::lexical_cast<std::string>(value), !optional);
}

// Sends UPDATE_ALL_SHOW for each offer shown and adds UPDATE_FIRST_SHOW when the offered version
// differs from the recorded one.
void StatisticsHandler::UpdateShowEvent(const Core::Version& current, const Core::Version& available)
{
    // Nothing is kept of an offer the user does not let us record.
    if (!m_tracker || !Tracking::ApplicationTrackerFactory::HasConsent())
        return;
    const std::string currentText = current.ToString(".");
    const std::string availableText = available.ToString(".");
    const auto& settings = m_environment.settings;
    const std::string recordKey = STORAGE_PREFIX + NAME_UPDATE_FIRST_SHOW;
    // With no record the current version stands in. Example: 5.0 is installed and 5.1 offered, so
    // the record reads 5.0, both events are sent and 5.1 is stored. The next showing of 5.1 sends
    // UPDATE_ALL_SHOW alone. Without settings nothing is remembered, and each showing of a newer
    // version counts as a first one.
    const std::string record = settings ? settings->ReadString(recordKey, currentText) : currentText;
    std::vector<std::string> events{NAME_UPDATE_ALL_SHOW};
    if (record != availableText)
        events.push_back(NAME_UPDATE_FIRST_SHOW);
    // Written after the comparison above, which needs the old record. The key is not among the
    // watched preferences, so this write does not cause a PREF_CHANGE event.
    if (settings)
        settings->Write(recordKey, availableText);
    const std::map<std::string, std::string> params{{KEY_OLD_VERSION, currentText},
                                                    {KEY_NEW_VERSION, availableText}};
    for (const std::string& event : events)
        Send(event, params);
}

// Stores nothing, unlike UpdateShowEvent, so it needs no consent test of its own before Send.
void StatisticsHandler::UpdateClickEvent(const Core::Version& current, const Core::Version& available)
{
    Send(NAME_UPDATE_CLICK,
         {{KEY_OLD_VERSION, current.ToString(".")}, {KEY_NEW_VERSION, available.ToString(".")}});
}

} // namespace Velmora
