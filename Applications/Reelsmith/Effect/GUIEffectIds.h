#pragma once
// The shared names of the effects: every editor page, menu entry, list entry and statistics
// event names an effect by one of these texts. Compared by exact byte equality.

#include <string>

namespace Velmora {

using GUIEffectId = std::string;

// Editor ids: one per editor page.
inline const GUIEffectId GUI_EFFECT_ROTATE = "$$GUI_EFFECT_ROTATE$$";
inline const GUIEffectId GUI_EFFECT_STABILIZER = "$$GUI_EFFECT_STABILIZER$$";
inline const GUIEffectId GUI_EFFECT_WATERMARK = "$$GUI_EFFECT_WATERMARK$$";
inline const GUIEffectId GUI_EFFECT_CAPTIONS = "$$GUI_EFFECT_CAPTIONS$$";
inline const GUIEffectId GUI_EFFECT_ADJUST_COLORS = "$$GUI_EFFECT_ADJUST_COLORS$$";
inline const GUIEffectId GUI_EFFECT_ADJUST_AUDIO = "$$GUI_EFFECT_ADJUST_AUDIO$$";
inline const GUIEffectId GUI_EFFECT_CROP = "$$GUI_EFFECT_CROP$$";
// Also the key of an item's cut settings in its effect store.
inline const GUIEffectId GUI_EFFECT_TRIM = "$$FILTER_CUT_CONTROLLER$$";
inline const GUIEffectId GUI_EFFECT_SUBTITLES = "$$GUI_EFFECT_SUBTITLES";
inline const GUIEffectId GUI_EFFECT_EFFECTS = "$$GUI_EFFECT_EFFECTS$$";
// No editor page is active.
inline const GUIEffectId GUI_EFFECT_NONE = "$$GUI_EFFECT_NONE";

// One-click effects of the effects gallery.
inline const GUIEffectId GUI_EFFECT_FIX_VERT_VIDEO = "$$EFFECT_FIX_VERT_VIDEO$$";
inline const GUIEffectId GUI_EFFECT_FISH_EYE = "$$EFFECT_FISH_EYE$$";
inline const GUIEffectId GUI_EFFECT_VARDONI = "$$EFFECT_VARDONI$$";
inline const GUIEffectId GUI_EFFECT_WOOD = "$$EFFECT_WOOD$$";
inline const GUIEffectId GUI_EFFECT_VIGNETTE = "$$EFFECT_VIGNETTE$$";
inline const GUIEffectId GUI_EFFECT_WHITE_BLACK = "$$EFFECT_WHITE_BLACK$$";
inline const GUIEffectId GUI_EFFECT_SHARPEN_HIGH = "$$EFFECT_SHARPEN_HIGH$$";

} // namespace Velmora
