/*
 * Turns program activity into named events with string parameters for a usage tracker. Three sorts
 * of input meet here: direct Track calls, update manager callbacks and typed settings callbacks.
 * Environment supplies the stores, texts and tracker maker, so the handler can be built with
 * replacements for the application's own. Item details come through IItemAccess as private copies
 * that may arrive after the Track call has returned, so the handler guards such late work with a
 * life token.
 */
#pragma once
// The program's reporter of usage events. Statistics are on when the customization allows them,
// the tracker factory yields an application tracker and the user has agreed (off by default);
// this is decided when the handler is built. While on, every Track operation, watched preference
// change and update offer becomes one event of the usage tracker, which records it only while
// the user still agrees (checked at every event), and never sends it anywhere.
// GUI thread only.

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "ProgramShell/ISettingsManager.h"
#include "ProgramShell/ISettingsManagerObserver.h"
#include "TranscodeBase/TranscoderJobType.h"
#include "TranscodeBase/TranscoderModel.h"
#include "UpgradeInspector/UpdateManager.h"
#include "UsageMeterForge/GeneralVelmoraTracker.h"

#include "ConsumerFacade/PresetStorage.h"
#include "PipelineFacets/TranscodingErrors.h"

#include <QString>
#include <QVariant>

#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace Velmora {

namespace Converter {
class HelpStatisticsHandler;
} // namespace Converter

// Two observer roles share this object, so their sources know it by address. The settings observer
// is a virtual base: a class that also inherits it virtually by another path still has one such
// subobject.
class StatisticsHandler : public App::IUpdateManagerObserver, public virtual App::ISettingsManagerObserver
{
public:
    // Carries the facts of a whole run, both at its start and at its end. The defaults describe a
    // run of zero items that did not succeed, so a caller has to set each field that differs.
    struct TranscodingStatisticParameters
    {
        std::uint64_t itemCount = 0;
        // The flags are independent: nothing here prevents success and stopped from both being
        // true, so the caller must fill in a consistent combination.
        bool success = false;
        bool joinMode = false;
        bool stopped = false;
        bool paused = false;
        bool autoConvertMode = false;
        // Stays at SIJT_NONE unless the caller names a job type. SerializeSingleItemJobType is the
        // function that writes such a value into an event's parameter map.
        Converter::SingleItemJobType singleItemJobType = Converter::SIJT_NONE;
    };

    // These strings are defined in a source file and built during static initialization. Static
    // objects of other source files must not read them while being built, because the order
    // between source files is unspecified.
    static const std::string NAME_CONVERTING_SUCCESS;
    static const std::string NAME_CONVERTING_FAILED;
    static const std::string NAME_FILE_NOT_OPEN;
    static const std::string NAME_FILE_ADDED;
    static const std::string NAME_CONVERT_STARTED;
    static const std::string NAME_PRESETS_TAB_CLICKED;
    static const std::string NAME_EXPORT;
    static const std::string NAME_PREF_CHANGE;
    static const std::string NAME_EFFECT_DISCARD_DIALOG_CLOSE;
    static const std::string NAME_UPDATE_FIRST_SHOW;
    static const std::string NAME_UPDATE_ALL_SHOW;
    static const std::string NAME_UPDATE_CLICK;
    static const std::string NAME_ALL_TRANSCODING_FINISH;
    static const std::string NAME_FILE_AUDIO_CHANGE;
    static const std::string NAME_FILE_QUALITY_CHANGE;
    static const std::string NAME_FILE_SUBTITLES_CHANGE;
    static const std::string NAME_PRESET_CHANGE;
    static const std::string NAME_APPLIED_EFFECTS_CLICKED;
    static const std::string NAME_UNDO_EFFECTS_MAIN_WINDOW;
    static const std::string NAME_TOOLS_CLICKED;
    static const std::string NAME_WINDOW_SIZE;
    static const std::string NAME_FOLDER_ADDED;
    static const std::string NAME_SESSION_ENDED;
    static const std::string NAME_PLAYER_LAUNCH;
    static const std::string NAME_EDITOR_LAUNCH;
    static const std::string NAME_DEVICE_DETECT_CLICKED;
    static const std::string NAME_DEVICE_DETECTED;
    static const std::string NAME_DEVICE_NOT_DETECTED;
    static const std::string KEY_DVD_INPUT;
    static const std::string KEY_AUTO_ADDED_SUBTITLE;
    static const std::string KEY_SUBTITLE_ENCODING;
    static const std::string KEY_EFFECT_SOFT_SUBTITLE;
    static const std::string KEY_ADDED_SUBTITLE_TRACK_COUNT;
    static const std::string KEY_EXTRACT_SUBTITLES;
    static const std::string KEY_ADDED_ITEMS_COUNT;
    static const std::string KEY_APPLY_TO_ALL;
    static const std::string KEY_OLD_VERSION;
    static const std::string KEY_NEW_VERSION;
    static const std::string KEY_SUCCESS;
    static const std::string KEY_ITEM_COUNT;
    static const std::string KEY_JOIN_MODE;
    static const std::string KEY_AUTOCONVERT_MODE;
    static const std::string KEY_PREVIEW_CONVERSION;
    static const std::string KEY_LOSSLESS_CUT;
    static const std::string KEY_LOSSLESS_ROTATE;
    static const std::string KEY_APP_LANGUAGE;
    static const std::string KEY_AUTO_UPDATE_CHECKING;
    static const std::string KEY_OVERWRITE_OUTPUT_FILES;
    static const std::string KEY_OPEN_OUTPUT_FOLDER;
    static const std::string KEY_PLAY_SOUND_AFTER_CONVERSION;
    static const std::string KEY_SWIFTPASS_ENABLED;
    static const std::string KEY_ERROR_CODE;
    static const std::string KEY_ERROR_DESCRIPTION;
    static const std::string KEY_COPY_PROTECTED_FILE;
    static const std::string KEY_FILE_EXTENSION;
    static const std::string KEY_FILE_DURATION;
    static const std::string KEY_FILE_SIZE;
    static const std::string KEY_FILE_BITRATE_TYPE;
    static const std::string KEY_EFFECT_DISCARD_DIALOG_RESPONSE;
    static const std::string KEY_QUALITY_EDITOR_SHOWN;
    static const std::string KEY_QUALITY_EDITOR_MEDIATYPE;
    static const std::string VAR_YES;
    static const std::string VAR_NO;
    static const std::string VAR_PARTIALLY;
    static const std::string VAR_SUCCESS;
    static const std::string VAR_ERROR;
    static const std::string VAR_BAD_FILE;
    static const std::string VAR_DRM_FILE;
    static const std::string VAR_DVD_TITLE;
    static const std::string VAR_FILE_BITRATE_TYPE_CBR;
    static const std::string VAR_FILE_BITRATE_TYPE_VBR;
    static const std::string VAR_EFFECT_DISCARD_DIALOG_RESPONSE_APPLIED;
    static const std::string VAR_EFFECT_DISCARD_DIALOG_RESPONSE_NOTAPPLIED;
    static const std::string VAR_EFFECT_DISCARD_DIALOG_RESPONSE_DEFAULT_APPLIED;
    static const std::string VAR_EFFECT_DISCARD_DIALOG_RESPONSE_DEFAULT_NOTAPPLIED;
    static const std::string VAR_QUALITY_EDITOR_MEDIATYPE_VIDEO;
    static const std::string VAR_QUALITY_EDITOR_MEDIATYPE_IMAGE;
    static const std::string STORAGE_PREFIX;

    // What the handler takes from the application object: the customization's switch and
    // texts, the two settings stores, the interface language, and how its tracker is made.
    struct Environment
    {
        // True by default, so an Environment that nobody fills in keeps statistics off. Turning
        // them on takes an explicit false.
        bool statisticsDisabled = true;
        std::string buildVersion;
        std::string trackerInitializer;
        std::string productVersion;
        std::string moduleName;
        // Shared ownership: the handler keeps its own Environment, so both stores live at least as
        // long as it does, even if the caller drops its pointers.
        std::shared_ptr<App::ISettingsManager> settings;
        std::shared_ptr<App::ISettingsManager> product;
        // A function rather than a stored string, so the language can be asked for when it is
        // needed. Calling an empty std::function throws, so set this before anything asks for the
        // language.
        std::function<std::string()> language;
        std::function<Tracking::GeneralVelmoraTrackerPtr()> makeTracker;

        static Environment FromApplication();
    };
    // Replaces how the handler that Conversion control builds finds its environment (tests that
    // run the whole window); an empty function restores FromApplication.
    static void SetEnvironmentMaker(std::function<Environment()> maker);

    // Reports on the items of `model`, which outlives the handler.
    explicit StatisticsHandler(TranscoderModel& model);
    // Takes over the item access object and its own copy of the environment, so the caller need
    // not keep either alive. This is the way to build a handler without a TranscoderModel.
    StatisticsHandler(std::unique_ptr<IItemAccess> items, Environment environment);
    // Must be defined where HelpStatisticsHandler is a complete type, because destroying the
    // unique_ptr to it needs the full class. A default written here in the header would break in
    // files that see just the forward declaration.
    ~StatisticsHandler() override;
    // Deleting the copy operations also leaves the class without moves, so a handler keeps one
    // address for life, which observer registrations and pending callbacks depend on.
    StatisticsHandler(const StatisticsHandler&) = delete;
    StatisticsHandler& operator=(const StatisticsHandler&) = delete;

    // Null while statistics are off.
    boost::intrusive_ptr<Tracking::GeneralVelmoraTracker> GetTracker() const { return m_tracker; }

    // The storage pointer is null until this is called, so code that reads it has to allow for a
    // missing storage.
    void SetPresetStorage(boost::intrusive_ptr<ClientAPI::PresetStorage> storage);
    void SetWhenCompleteMode(int mode);

    void TrackItemChanged(unsigned int uid, bool joinMode, bool isJoinItem);
    void TrackConvertStarted(const TranscodingStatisticParameters& parameters);
    void TrackExtractSubtitles();
    void TrackAllTranscodingFinish(const TranscodingStatisticParameters& parameters);
    void TrackStatOnTranscodingFinished(unsigned int uid);
    // Shares its name with a private overload that takes an item. A call with a number picks this
    // one.
    void TrackTranscodingFinished(unsigned int uid, bool success);
    // The parameters come by value, so further keys can be added for the event without changing
    // the caller's map.
    void TrackExport(const std::string& module, bool success, std::map<std::string, std::string> params);
    void TrackDeviceDetectClicked();
    void TrackDeviceDetected(bool found);
    void TrackPresetsTabClicked(int tab);
    void TrackEffectRemoved(const std::string& effectName);
    void TrackAppliedEffectsClicked();
    void TrackFolderAdded(int itemCount, bool hasSubdir);
    void TrackAppliedBitrateToAll(unsigned int);
    void TrackAppliedAudioToAll();
    void TrackAppliedSubtitlesToAll();
    void TrackQualityEditorOpened(unsigned int uid);
    // Both arguments are bool, so swapping them still compiles; editor mode comes first.
    void TrackShowPlayer(bool editorMode, bool tutorialMode);
    void TrackOpenGLChange(bool softwareOpenGL);
    void TrackToolsMenuClicked(const std::string& action);
    void TrackQualityEditorBitrateChanged(int bitrateType);
    void TrackHelpWindowOpened(const QString& control);
    void TrackHelpWindowClosed();
    void TrackHelpWindowAreaOpened(const QString& area);
    void TrackHelpWindowAreaClosed(const QString& area);
    void TrackHelpWindowHintChanged(const QString& hint);
    // The two flags give four cases, as many as there are VAR_EFFECT_DISCARD_DIALOG_RESPONSE
    // values.
    void TrackApplyEffectDialogShown(bool applied, bool remembered);
    void TrackSettingChanged(const std::string& key, const std::string& value);

    // App::IUpdateManagerObserver
    void UpdateShowEvent(const Core::Version& current, const Core::Version& available) override;
    void UpdateClickEvent(const Core::Version& current, const Core::Version& available) override;
    // The callbacks around the showing of an update are empty, so they add no event to those of
    // UpdateShowEvent and UpdateClickEvent.
    void BeforeShowEvent() override {}
    void AfterShowEvent() override {}

    // App::ISettingsManagerObserver
    void SettingChangedBool(const std::string& key, bool value,
                            const boost::optional<bool>& optional) override;
    void SettingChangedInt(const std::string& key, int value, const boost::optional<int>& optional) override;
    void SettingChangedString(const std::string& key, std::string value,
                              const boost::optional<std::string>& optional) override;
    // Byte array changes are dropped, so a preference stored in that form yields no event even if
    // its key is in the watched map.
    void SettingChangedByteArray(const std::string&, std::vector<unsigned char>,
                                 const boost::optional<std::vector<unsigned char>>&) override
    {
    }
    void SettingChangedInt64(const std::string& key, long long value,
                             const boost::optional<long long>& optional) override;
    void SettingChangedDouble(const std::string& key, double value,
                              const boost::optional<double>& optional) override;

    // The watched preferences: settings key to (default, reported name).
    using WatchingPreferences = std::map<std::string, std::pair<QVariant, std::string>>;
    static WatchingPreferences CreateWatchingPreferencesMap();
    // Hands out a reference to the one map that all handlers share, not a copy.
    static const WatchingPreferences& GetWatchingPreferences() { return s_watchingPreferences; }
    // The reported name of an error number; empty for 0 and numbers without one.
    static std::string GetErrorCode(Proc::TranscodingErrors error);
    // Writes into the caller's map instead of returning one, so it can be combined with parameters
    // already collected there.
    static void SerializeSingleItemJobType(Converter::SingleItemJobType type,
                                           std::map<std::string, std::string>& params);
    std::string SelectionStateToVar(int state) const;

private:
    void InitializeTracker();
    void TrackApplicationStarted();
    void TrackCrashedSessions();
    void TrackWindowSizeOnExit();
    // The middle bool is unnamed in this declaration and copyProtected is the third argument. A
    // flag passed in the wrong place still compiles.
    void TrackFileAdded(unsigned int uid, bool, bool copyProtected);
    void TrackFileNotOpen(unsigned int uid, bool drm);
    void TrackTranscodingFinished(const DataItemPtr& item, bool success);
    void TrackFileAudioChange();
    // Common form for the typed settings callbacks: the value comes as a QVariant, the type of the
    // watched defaults, and again as text, the type of event parameters.
    void HandleSettingChanged(const std::string& key, const QVariant& value, const std::string& text,
                              bool noOptional);
    // An event without details needs just its name. The default map is a temporary that ends with
    // the call, so anything kept for later must be copied.
    void Send(const std::string& name, const std::map<std::string, std::string>& params = {});

    // Runs `track` with a private copy of item `uid` on this handler's thread, once the copy
    // came (not at all when the item is gone or the handler is).
    void WithItemCopy(unsigned int uid, std::function<void(const DataItemPtr&)> track);

    std::unique_ptr<IItemAccess> m_items;
    // Life token: a weak_ptr taken from it expires with the handler, which lets a late item
    // callback notice that `this` is gone. Ownership carries the meaning, not the 0. Declared
    // after m_items, it is destroyed before it, so callbacks set off by the end of m_items already
    // find it expired.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    Environment m_environment;
    // Statuses already met, by item uid. A set keeps each status once: an item going from A to B
    // and back to A leaves two entries, not three. Indexing with an unknown uid creates an empty
    // set.
    std::map<unsigned int, std::set<DataItemStatus>> m_seenStatuses;
    int m_whenCompleteMode = 0;
    boost::intrusive_ptr<ClientAPI::PresetStorage> m_presetStorage;
    // Declared before m_helpStatistics and therefore destroyed after it, so the help reporter
    // never outlives this pointer to the tracker they share.
    boost::intrusive_ptr<Tracking::GeneralVelmoraTracker> m_tracker;
    // The openings and closings of the help, over the same tracker.
    std::unique_ptr<Converter::HelpStatisticsHandler> m_helpStatistics;

    static WatchingPreferences s_watchingPreferences;
    // Being const, the map has no operator[]; a lookup needs find or at, and a number without an
    // entry must be handled.
    static const std::map<Proc::TranscodingErrors, std::string> s_errorCodes;
};

} // namespace Velmora
