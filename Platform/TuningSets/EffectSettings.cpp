/*
 * Defines the class ids of the effect settings. An effect chain finds an entry by this id plus its
 * tag, so two classes sharing an id would collide under the same tag.
 */
#include "TuningSets/EffectSettings.h"

namespace Velmora::Proc {

// These strings are constructed during static initialisation, so a static object in another source
// file must not read them from its constructor: they may not exist yet.
const std::string SettingsEffectTranspose::CLASS_ID = "settings_effect_transpose";
const std::string SettingsEffectFlip::CLASS_ID = "settings_effect_flip";
const std::string SettingsEffectCrop::CLASS_ID = "settings_effect_crop";
const std::string SettingsEffectFishEye::CLASS_ID = "settings_effect_fish_eye";
const std::string SettingsEffectSharpen::CLASS_ID = "settings_effect_sharpen";
const std::string SettingsEffectColorFilter::CLASS_ID = "settings_effect_color_filter";
const std::string SettingsEffectRetroColors::CLASS_ID = "settings_effect_retro_colors";
const std::string SettingsEffectVignetteFilter::CLASS_ID = "settings_effect_vignette_filter";
const std::string SettingsEffectFixVertVideo::CLASS_ID = "settings_effect_fix_vert_video";
const std::string SettingsEffectMagicEnhance::CLASS_ID = "settings_effect_magic_enhance";
const std::string SettingsEffectDenoiseChromaLuma::CLASS_ID = "settings_effect_denoise_chroma_luma";
const std::string SettingsEffectStabilizer::CLASS_ID = "settings_effect_stabilizer";
const std::string SettingsDeinterlace::CLASS_ID = "settings_deinterlace";
// The resizer's settings node in preset stream descriptions has this same name.
const std::string SettingsResizer::CLASS_ID = "resize";
// The id does not follow the class name: Get<SettingsFilterAudioVolume>() searches for
// "settings_audio_volume", so an id derived from the name would find nothing.
const std::string SettingsFilterAudioVolume::CLASS_ID = "settings_audio_volume";
const std::string SettingsAudioNoiseGate::CLASS_ID = "settings_audio_noise_gate";
const std::string SettingsSubtitleDrawer::CLASS_ID = "settings_subtitle_drawer";
const std::string SettingsSubtitleMixer::CLASS_ID = "settings_subtitle_mixer";
const std::string SettingsFrameUploader::CLASS_ID = "settings_frame_uploader";

} // namespace Velmora::Proc
