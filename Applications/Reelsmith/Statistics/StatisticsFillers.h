#pragma once
// Data fillers: each adds its parameters to a usage event at the moment the tracker sends it.
// An item, preset or function a filler holds is read again at every event.

#include "BaseClock/Clock.h"
#include "SetupFacets/IPreset.h"
#include "UsageMeterForge/GeneralVelmoraTracker.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Velmora {
class DataItem;
struct ItemState;
} // namespace Velmora

namespace Velmora::Tracking::Fillers {

using Params = std::map<std::string, std::string>;

class AfterConversionModeFiller : public IDataFiller
{
public:
    static const std::string AFTER_CONVERSION_MODE;
    static const std::string KEY_NOTHING;
    static const std::string KEY_SHUTDOWN;
    static const std::string KEY_HYBERNATE;

    explicit AfterConversionModeFiller(int mode);
    void appendParams(Params& params) override;

private:
    int m_mode;
};

// What of a user preset differs from the stored preset of the same id.
class CustomPresetSettingsFiller : public IDataFiller
{
public:
    static const std::string KEY_PRESET_CHANGE_PRESET_ID;
    static const std::string KEY_PRESET_CHANGE_FRAME_SIZE;
    static const std::string KEY_PRESET_CHANGE_WIDTH;
    static const std::string KEY_PRESET_CHANGE_HEIGHT;
    static const std::string KEY_PRESET_CHANGE_RESIZE_METHOD;
    static const std::string KEY_PRESET_CHANGE_VIDEOCODEC_ID;
    static const std::string KEY_PRESET_CHANGE_VIDEO_BITRATE;
    static const std::string KEY_PRESET_CHANGE_ENCODING_TYPE;
    static const std::string KEY_PRESET_CHANGE_AUDIOCODEC_ID;
    static const std::string KEY_PRESET_CHANGE_AUDIO_BITRATE;

    CustomPresetSettingsFiller(Conf::PresetPtr itemPreset, Conf::PresetPtr storedPreset);
    void appendParams(Params& params) override;

private:
    Conf::PresetPtr m_item;
    Conf::PresetPtr m_stored;
};

class EffectsFiller : public IDataFiller
{
public:
    static const std::string KEY_EFFECT_AUDIO_ADJUSTMENTS;
    static const std::string KEY_EFFECT_VIDEO_ADJUSTMENTS;
    static const std::string KEY_EFFECT_CUT;
    static const std::string KEY_EFFECT_ROTATE;
    static const std::string KEY_EFFECT_STABILIZE;
    static const std::string KEY_EFFECT_CROP;
    static const std::string KEY_EFFECT_FLIP;
    static const std::string KEY_EFFECT_WATERMARK;
    static const std::string KEY_EFFECT_CAPTIONS;
    static const std::string KEY_EFFECT_SUBTITLE;
    static const std::string KEY_EFFECT_FILL_EGDES;
    static const std::string KEY_EFFECT_FISH_EYE;
    static const std::string KEY_EFFECT_VARDONI;
    static const std::string KEY_EFFECT_WOOD;
    static const std::string KEY_EFFECT_BLACK_WHITE;
    static const std::string KEY_EFFECT_VIGNETTE;
    static const std::string KEY_EFFECT_SHARPEN;

    explicit EffectsFiller(std::shared_ptr<DataItem> item);
    void appendParams(Params& params) override;

private:
    std::shared_ptr<DataItem> m_item;
};

// Input format and the codec of every input stream.
class InputInfoFiller : public IDataFiller
{
public:
    explicit InputInfoFiller(std::shared_ptr<const ItemState> item);
    void appendParams(Params& params) override;

private:
    std::shared_ptr<const ItemState> m_item;
};

class PresetParamsFiller : public IDataFiller
{
public:
    static const std::string KEY_PRESET_ID;
    static const std::string VAR_USER_PRESET;
    static const std::string KEY_OUTPUT_VIDEO_CODEC;
    static const std::string KEY_OUTPUT_AUDIO_CODEC;
    static const std::string KEY_OUTPUT_FORMAT;

    explicit PresetParamsFiller(Conf::PresetPtr preset);
    void appendParams(Params& params) override;

private:
    Conf::PresetPtr m_preset;
};

class UsedAccelerationFiller : public IDataFiller
{
public:
    static const std::string KEY_ACCELERATION_FLAG;
    static const std::string VAR_ACCELERATION_NONE;
    static const std::string VAR_ACCELERATION_NVENC;
    static const std::string VAR_ACCELERATION_IM_HW;
    static const std::string VAR_ACCELERATION_IM_SW;
    static const std::string VAR_ACCELERATION_SWIFTPASS;

    explicit UsedAccelerationFiller(int acceleration);
    void appendParams(Params& params) override;

private:
    int m_acceleration;
};

// Whole seconds since the filler was made, and the build version when there is one.
class SessionInfoFiller : public IDataFiller
{
public:
    explicit SessionInfoFiller(const std::string& buildVersion);
    void appendParams(Params& params) override;

private:
    std::string m_buildVersion;
    Time::SteadyClock m_clock;
    std::int64_t m_start;
};

class AppLanguageFiller : public IDataFiller
{
public:
    explicit AppLanguageFiller(std::function<std::string()> language);
    void appendParams(Params& params) override;

private:
    std::function<std::string()> m_language;
};

class CountryNameFiller : public IDataFiller
{
public:
    void appendParams(Params& params) override;
};

// The kind of machine, nothing that tells one machine from another: system, architecture and
// processor count.
class WorkStationFeaturesFiller : public IDataFiller
{
public:
    void appendParams(Params& params) override;
};

// Which hardware accelerators the media core offers ("YES"/"NO" each).
class AcceleratorsPropertiesFiller : public IDataFiller
{
public:
    void appendParams(Params& params) override;
};

} // namespace Velmora::Tracking::Fillers
