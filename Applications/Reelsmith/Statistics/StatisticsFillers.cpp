/*
 * Collects the parameters of usage events. A filler is given its source when constructed, if it
 * needs one, and writes keys with text values into the map handed to appendParams. Fillers built
 * on an item or a preset write nothing when it is null, and several leave out a key that has no
 * value, so a missing key does not mean NO. Assignment replaces an entry, so where two fillers use
 * one key, as both preset fillers do with PRESET_ID, the one called last decides.
 */
#include "StatisticsFillers.h"

#include "App/AccelerationHelper/AccelerationHelper.h"
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/ItemEffects.h"
#include "TranscodeBase/ItemState.h"
#include "TranscodeBase/WatermarkMixer.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/EffectSettingsChain.h"

#include <QLocale>
#include <QSysInfo>
#include <QThread>

#include <glog/logging.h>

#include <tuple>
#include <vector>

namespace Velmora::Tracking::Fillers {

namespace {

const std::string YES = "YES";
const std::string NO = "NO";

const std::string& YesNo(bool value)
{
    return value ? YES : NO;
}

// The settings of `classId` in `chain`; `tag` empty means under any tag.
std::shared_ptr<Proc::Settings> Find(const Proc::EffectSettingsChain& chain, const std::string& classId,
                                     const std::string& tag)
{
    // The tag picks one among several settings of the same class, as with captions and watermark.
    if (!tag.empty())
        return chain.Find(classId, tag);
    // The first match in chain order wins; entries without settings are passed over.
    for (const auto& entry : chain.Entries())
        if (entry.settings && entry.settings->GetClassId() == classId)
            return entry.settings;
    return nullptr;
}

} // namespace

// ---- after conversion -------------------------------------------------------------------------

const std::string AfterConversionModeFiller::AFTER_CONVERSION_MODE = "AFTER_CONVERSION_MODE";
// These are the texts sent, and they need not match the constants' names: mode 0 goes out as NONE.
const std::string AfterConversionModeFiller::KEY_NOTHING = "NONE";
const std::string AfterConversionModeFiller::KEY_SHUTDOWN = "SHUTDOWN";
const std::string AfterConversionModeFiller::KEY_HYBERNATE = "HYBERNATE";

AfterConversionModeFiller::AfterConversionModeFiller(int mode)
    : m_mode(mode)
{
}

void AfterConversionModeFiller::appendParams(Params& params)
{
    switch (m_mode) {
    case 0:
        params[AFTER_CONVERSION_MODE] = KEY_NOTHING;
        break;
    case 1:
        params[AFTER_CONVERSION_MODE] = KEY_SHUTDOWN;
        break;
    case 2:
        params[AFTER_CONVERSION_MODE] = KEY_HYBERNATE;
        break;
    default:
        // An unknown mode still writes the key, with an empty value, which keeps it apart from
        // mode 0.
        params[AFTER_CONVERSION_MODE] = std::string();
    }
}

// ---- custom preset ----------------------------------------------------------------------------

const std::string CustomPresetSettingsFiller::KEY_PRESET_CHANGE_PRESET_ID = "PRESET_ID";
const std::string CustomPresetSettingsFiller::KEY_PRESET_CHANGE_FRAME_SIZE = "FRAME_SIZE";
const std::string CustomPresetSettingsFiller::KEY_PRESET_CHANGE_WIDTH = "WIDTH";
const std::string CustomPresetSettingsFiller::KEY_PRESET_CHANGE_HEIGHT = "HEIGHT";
const std::string CustomPresetSettingsFiller::KEY_PRESET_CHANGE_RESIZE_METHOD = "RESIZE_METHOD";
const std::string CustomPresetSettingsFiller::KEY_PRESET_CHANGE_VIDEOCODEC_ID = "VIDEOCODEC_ID";
const std::string CustomPresetSettingsFiller::KEY_PRESET_CHANGE_VIDEO_BITRATE = "VIDEO_BITRATE";
const std::string CustomPresetSettingsFiller::KEY_PRESET_CHANGE_ENCODING_TYPE = "ENCODING_TYPE";
const std::string CustomPresetSettingsFiller::KEY_PRESET_CHANGE_AUDIOCODEC_ID = "AUDIOCODEC_ID";
const std::string CustomPresetSettingsFiller::KEY_PRESET_CHANGE_AUDIO_BITRATE = "AUDIO_BITRATE";

CustomPresetSettingsFiller::CustomPresetSettingsFiller(Conf::PresetPtr itemPreset,
                                                       Conf::PresetPtr storedPreset)
    : m_item(std::move(itemPreset))
    , m_stored(std::move(storedPreset))
{
}

// Reports how the item's preset departs from the stored one. PRESET_ID names the stored preset;
// each further key holds the item's value and is written only where the two differ. A stored size
// of 1920 x 1080 against an item with 1280 x 1080 gives WIDTH 1280 and no HEIGHT. With no
// difference PRESET_ID goes out alone.
void CustomPresetSettingsFiller::appendParams(Params& params)
{
    if (!m_item || !m_stored)
        return;
    params[KEY_PRESET_CHANGE_PRESET_ID] = m_stored->GetId();
    const auto& video = m_item->GetVideoSettings();
    const auto& storedVideo = m_stored->GetVideoSettings();
    // Both presets need video settings: if one has none, nothing is compared and no key tells of
    // it. A difference in a field not tested below adds no key either.
    if (video && storedVideo && *video != *storedVideo) {
        const auto& a = *video;
        const auto& b = *storedVideo;
        if (a.frameSizeMode != b.frameSizeMode)
            params[KEY_PRESET_CHANGE_FRAME_SIZE] = a.frameSizeMode;
        if (a.width != b.width)
            params[KEY_PRESET_CHANGE_WIDTH] = std::to_string(a.width);
        if (a.height != b.height)
            params[KEY_PRESET_CHANGE_HEIGHT] = std::to_string(a.height);
        if (a.resizeMode != b.resizeMode)
            params[KEY_PRESET_CHANGE_RESIZE_METHOD] = a.resizeMode;
        if (a.codecId != b.codecId)
            params[KEY_PRESET_CHANGE_VIDEOCODEC_ID] = a.codecId;
        if (a.bitrate != b.bitrate)
            params[KEY_PRESET_CHANGE_VIDEO_BITRATE] = std::to_string(a.bitrate);
        // The bitrate mode is what goes out as ENCODING_TYPE.
        if (a.bitrateMode != b.bitrateMode)
            params[KEY_PRESET_CHANGE_ENCODING_TYPE] = a.bitrateMode;
    }
    const auto& audio = m_item->GetAudioSettings();
    const auto& storedAudio = m_stored->GetAudioSettings();
    // Judged by the same rule as video but apart from it, so a change in one adds no keys for the
    // other.
    if (audio && storedAudio && *audio != *storedAudio) {
        if (audio->codecId != storedAudio->codecId)
            params[KEY_PRESET_CHANGE_AUDIOCODEC_ID] = audio->codecId;
        if (audio->bitrate != storedAudio->bitrate)
            params[KEY_PRESET_CHANGE_AUDIO_BITRATE] = std::to_string(audio->bitrate);
    }
}

// ---- effects ----------------------------------------------------------------------------------

const std::string EffectsFiller::KEY_EFFECT_AUDIO_ADJUSTMENTS = "EFFECT_AUDIO_ADJUSTMENTS";
const std::string EffectsFiller::KEY_EFFECT_VIDEO_ADJUSTMENTS = "EFFECT_VIDEO_ADJUSTMENTS";
const std::string EffectsFiller::KEY_EFFECT_CUT = "EFFECT_CUT";
const std::string EffectsFiller::KEY_EFFECT_ROTATE = "EFFECT_ROTATE";
const std::string EffectsFiller::KEY_EFFECT_STABILIZE = "EFFECT_STABILIZE";
const std::string EffectsFiller::KEY_EFFECT_CROP = "EFFECT_CROP";
const std::string EffectsFiller::KEY_EFFECT_FLIP = "EFFECT_FLIP";
const std::string EffectsFiller::KEY_EFFECT_WATERMARK = "EFFECT_WATERMARK";
const std::string EffectsFiller::KEY_EFFECT_CAPTIONS = "EFFECT_CAPTIONS";
const std::string EffectsFiller::KEY_EFFECT_SUBTITLE = "EFFECT_SUBTITLE";
// The key sent is EFFECT_FILL, shorter than the constant's name.
const std::string EffectsFiller::KEY_EFFECT_FILL_EGDES = "EFFECT_FILL";
const std::string EffectsFiller::KEY_EFFECT_FISH_EYE = "EFFECT_FISH_EYE";
const std::string EffectsFiller::KEY_EFFECT_VARDONI = "EFFECT_VARDONI";
const std::string EffectsFiller::KEY_EFFECT_WOOD = "EFFECT_WOOD";
// Filled from the retro colours settings, as the table in appendParams shows.
const std::string EffectsFiller::KEY_EFFECT_BLACK_WHITE = "EFFECT_B&W";
const std::string EffectsFiller::KEY_EFFECT_VIGNETTE = "EFFECT_VIGNETTE";
const std::string EffectsFiller::KEY_EFFECT_SHARPEN = "EFFECT_SHARPEN";

EffectsFiller::EffectsFiller(std::shared_ptr<DataItem> item)
    : m_item(std::move(item))
{
}

// Looks up most video effects by table, then deals with those that need more than one lookup: the
// colour filter, the audio chain and the cut. A row holds a key, a settings class and an effect
// id, which goes to Find as the tag. Captions and watermark share one settings class, so only the
// tag tells them apart. The table is static and built once, on the first call. A new effect that
// can be found by class needs just another row.
void EffectsFiller::appendParams(Params& params)
{
    if (!m_item)
        return;
    // {key, settings class, GUI effect id (empty: any)}.
    static const std::vector<std::tuple<std::string, std::string, std::string>> videoEffectsStatisticMapping =
        {
            {KEY_EFFECT_STABILIZE, Proc::SettingsEffectStabilizer::CLASS_ID, {}},
            {KEY_EFFECT_VIDEO_ADJUSTMENTS, Proc::SettingsEffectDenoiseChromaLuma::CLASS_ID, {}},
            {KEY_EFFECT_VIDEO_ADJUSTMENTS, Proc::SettingsEffectMagicEnhance::CLASS_ID, {}},
            {KEY_EFFECT_CAPTIONS, Proc::SettingsWatermarkMixer::CLASS_ID, GUI_EFFECT_CAPTIONS},
            {KEY_EFFECT_WATERMARK, Proc::SettingsWatermarkMixer::CLASS_ID, GUI_EFFECT_WATERMARK},
            {KEY_EFFECT_CROP, Proc::SettingsEffectCrop::CLASS_ID, {}},
            {KEY_EFFECT_ROTATE, Proc::SettingsEffectTranspose::CLASS_ID, {}},
            {KEY_EFFECT_FLIP, Proc::SettingsEffectFlip::CLASS_ID, {}},
            {KEY_EFFECT_FILL_EGDES, Proc::SettingsEffectFixVertVideo::CLASS_ID, {}},
            {KEY_EFFECT_FISH_EYE, Proc::SettingsEffectFishEye::CLASS_ID, {}},
            {KEY_EFFECT_BLACK_WHITE, Proc::SettingsEffectRetroColors::CLASS_ID, {}},
            {KEY_EFFECT_VIGNETTE, Proc::SettingsEffectVignetteFilter::CLASS_ID, {}},
            {KEY_EFFECT_SHARPEN, Proc::SettingsEffectSharpen::CLASS_ID, {}},
        };
    const Proc::EffectSettingsChain video = m_item->GetVideoSettingsChain();
    // Two rows write the video adjustments key, so their results are joined here. With the
    // denoiser in the chain and the enhancer not, the first row writes YES and the second keeps
    // it; writing `found` alone would turn it back to NO.
    bool adjustments = false;
    for (const auto& [key, classId, effectId] : videoEffectsStatisticMapping) {
        const bool found = Find(video, classId, effectId) != nullptr;
        if (key == KEY_EFFECT_VIDEO_ADJUSTMENTS) {
            adjustments = adjustments || found;
            params[key] = YesNo(adjustments);
        } else {
            params[key] = YesNo(found);
        }
    }
    // One settings class covers several looks, told apart by `type`, so the table cannot handle
    // them. Without a colour filter the cast gives null and neither key is written; with one of
    // another type both are NO. Only the first colour filter in the chain is looked at.
    if (const auto color = std::dynamic_pointer_cast<Proc::SettingsEffectColorFilter>(
            Find(video, Proc::SettingsEffectColorFilter::CLASS_ID, {}))) {
        params[KEY_EFFECT_VARDONI] = YesNo(color->type == Proc::SettingsEffectColorFilter::TYPE_VARDONI);
        params[KEY_EFFECT_WOOD] = YesNo(color->type == Proc::SettingsEffectColorFilter::TYPE_WOOD);
    }
    const Proc::EffectSettingsChain audio = m_item->GetAudioSettingsChain();
    // Either a volume or a noise gate setting is enough for YES.
    params[KEY_EFFECT_AUDIO_ADJUSTMENTS] =
        YesNo(Find(audio, Proc::SettingsFilterAudioVolume::CLASS_ID, {}) != nullptr
              || Find(audio, Proc::SettingsAudioNoiseGate::CLASS_ID, {}) != nullptr);
    const auto cut = ItemEffects::GetCut(*m_item);
    // A cut that is present but switched off counts as NO.
    params[KEY_EFFECT_CUT] = YesNo(cut && cut->IsEnabled());
    params[KEY_EFFECT_SUBTITLE] = NO;
}

// ---- input ------------------------------------------------------------------------------------

InputInfoFiller::InputInfoFiller(std::shared_ptr<const ItemState> item)
    : m_item(std::move(item))
{
}

// Writes one codec key per stream, so the set of keys varies with the input: audio streams with
// ids 1 and 2 give INPUT_AUDIO_CODEC_1 and INPUT_AUDIO_CODEC_2. A kind without streams adds no
// key. Only the item is tested for null; its media has to be set.
void InputInfoFiller::appendParams(Params& params)
{
    if (!m_item)
        return;
    params["DVD_INPUT"] = YesNo(m_item->media->dvd);
    params["INPUT_FORMAT"] = m_item->media->formatName;
    const std::pair<const char*, ModelStreamInfoList> lists[] = {
        {"INPUT_AUDIO_CODEC_", m_item->Streams(ModelStreamInfo::Audio)},
        {"INPUT_VIDEO_CODEC_", m_item->Streams(ModelStreamInfo::Video)},
        {"INPUT_SUBTITLE_CODEC_", m_item->Streams(ModelStreamInfo::Subtitle)}};
    for (const auto& [prefix, streams] : lists)
        for (const ModelStreamInfo& stream : streams)
            params[prefix + std::to_string(stream.GetStreamId())] = stream.GetCodecId();
}

// ---- preset -----------------------------------------------------------------------------------

const std::string PresetParamsFiller::KEY_PRESET_ID = "PRESET_ID";
const std::string PresetParamsFiller::VAR_USER_PRESET = "CUSTOM";
const std::string PresetParamsFiller::KEY_OUTPUT_VIDEO_CODEC = "OUTPUT_VIDEO_CODEC";
const std::string PresetParamsFiller::KEY_OUTPUT_AUDIO_CODEC = "OUTPUT_AUDIO_CODEC";
const std::string PresetParamsFiller::KEY_OUTPUT_FORMAT = "OUTPUT_FORMAT";

PresetParamsFiller::PresetParamsFiller(Conf::PresetPtr preset)
    : m_preset(std::move(preset))
{
}

void PresetParamsFiller::appendParams(Params& params)
{
    if (!m_preset)
        return;
    // A user's own preset goes out as CUSTOM in place of its id, but its codecs and format are
    // still reported below.
    params[KEY_PRESET_ID] = m_preset->IsUserPreset() ? VAR_USER_PRESET : m_preset->GetId();
    // A preset without video settings leaves the key out instead of sending it empty; audio is
    // treated alike.
    if (const auto& video = m_preset->GetVideoSettings())
        params[KEY_OUTPUT_VIDEO_CODEC] = video->codecId;
    if (const auto& audio = m_preset->GetAudioSettings())
        params[KEY_OUTPUT_AUDIO_CODEC] = audio->codecId;
    params[KEY_OUTPUT_FORMAT] = m_preset->GetFormatId();
}

// ---- acceleration -----------------------------------------------------------------------------

const std::string UsedAccelerationFiller::KEY_ACCELERATION_FLAG = "ACCELERATION_FLAG";
const std::string UsedAccelerationFiller::VAR_ACCELERATION_NONE = "NONE";
const std::string UsedAccelerationFiller::VAR_ACCELERATION_NVENC = "NVENC";
const std::string UsedAccelerationFiller::VAR_ACCELERATION_IM_HW = "IM_HW";
const std::string UsedAccelerationFiller::VAR_ACCELERATION_IM_SW = "IM_SW";
const std::string UsedAccelerationFiller::VAR_ACCELERATION_SWIFTPASS = "SWIFTPASS";

UsedAccelerationFiller::UsedAccelerationFiller(int acceleration)
    : m_acceleration(acceleration)
{
}

// Numbers other than 1 to 4 are reported as NONE, so an unknown value cannot be told from no
// acceleration. A further kind needs its own case here to show up.
void UsedAccelerationFiller::appendParams(Params& params)
{
    switch (m_acceleration) {
    case 1:
        params[KEY_ACCELERATION_FLAG] = VAR_ACCELERATION_SWIFTPASS;
        break;
    case 2:
        params[KEY_ACCELERATION_FLAG] = VAR_ACCELERATION_IM_HW;
        break;
    case 3:
        params[KEY_ACCELERATION_FLAG] = VAR_ACCELERATION_IM_SW;
        break;
    case 4:
        params[KEY_ACCELERATION_FLAG] = VAR_ACCELERATION_NVENC;
        break;
    default:
        params[KEY_ACCELERATION_FLAG] = VAR_ACCELERATION_NONE;
    }
}

// ---- session, language, country --------------------------------------------------------------

namespace {
const std::string KEY_SESSION_DURATION = "DURATION";
const std::string KEY_BUILD_VERSION = "BUILD_VERSION";
} // namespace

// The duration counts from the construction of this filler, so it has to be created when the
// session starts. The class must declare m_clock before m_start, because members are initialised
// in declaration order and m_start reads the clock.
SessionInfoFiller::SessionInfoFiller(const std::string& buildVersion)
    : m_buildVersion(buildVersion)
    , m_start(m_clock.Now())
{
}

void SessionInfoFiller::appendParams(Params& params)
{
    // Measured at each call and cut to whole units: a clock difference of 90500000 gives "90". It
    // is a plain number, unlike the HH:mm:ss text that the help events send as DURATION.
    params[KEY_SESSION_DURATION] = std::to_string((m_clock.Now() - m_start) / 1000000);
    if (!m_buildVersion.empty())
        params[KEY_BUILD_VERSION] = m_buildVersion;
}

AppLanguageFiller::AppLanguageFiller(std::function<std::string()> language)
    : m_language(std::move(language))
{
}

// Asks for the language at each call, so a change made while the program runs shows in later
// events. Without a function the key is left out.
void AppLanguageFiller::appendParams(Params& params)
{
    if (m_language)
        params["APP_LANGUAGE"] = m_language();
}

// Reads the system's regional settings, which do not depend on the program's language and need not
// tell where the machine is. The value is an English name such as "Germany", not a code.
void CountryNameFiller::appendParams(Params& params)
{
    params["COUNTRY_NAME"] = QLocale::countryToString(QLocale::system().country()).toStdString();
}

// Describes the running system, not the build: a 32-bit program on a 64-bit system reports the
// 64-bit architecture. The count is of logical processors, so a CPU that runs two threads on each
// core counts twice its cores.
void WorkStationFeaturesFiller::appendParams(Params& params)
{
    params["OS_NAME"] = QSysInfo::productType().toStdString();
    params["OS_VERSION"] = QSysInfo::productVersion().toStdString();
    params["CPU_ARCHITECTURE"] = QSysInfo::currentCpuArchitecture().toStdString();
    params["CPU_COUNT"] = std::to_string(QThread::idealThreadCount());
}

void AcceleratorsPropertiesFiller::appendParams(Params& params)
{
    using Type = Conf::IFormatCodecVideo::AcceleratorType;
    const std::pair<const char*, Type> accelerators[] = {{"ACCELERATOR_NVIDIA", Type::ACCELERATOR_NVIDIA},
                                                         {"ACCELERATOR_INTEL_HW", Type::ACCELERATOR_INTEL_HW},
                                                         {"ACCELERATOR_AMD", Type::ACCELERATOR_AMD}};
    // The try block stands inside the loop, so a query that throws is logged and the remaining
    // accelerators are still asked. `available` stays false then, so NO means either not available
    // or not answered; the log tells which. All three keys are written in both cases.
    for (const auto& [key, type] : accelerators) {
        bool available = false;
        try {
            available = App::AccelerationHelper::IsAcceleratorAvailable(type);
        } catch (const std::exception& e) {
            LOG(WARNING) << "Accelerator query failed: " << e.what();
        }
        params[key] = YesNo(available);
    }
}

} // namespace Velmora::Tracking::Fillers
