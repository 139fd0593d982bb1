#pragma once
// The shared names of the effects: every editor page, menu entry, list entry and statistics
// event names an effect by one of these texts. Compared by exact byte equality.

#include <QMetaType>
#include <QString>

#include <string>
#include <vector>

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

// Keys of the overlay parameter trees that the captions and image watermark editors hand to the
// player's overlay.
inline const std::string GUI_EFFECT_WATERMARK_KEEP_ASPECT_RATIO = "$$WATERMARK_KEEP_ASPECT_RATIO$$";
inline const std::string GUI_EFFECT_WATERMARK_TRANSPARENCY = "$$WATERMARK_TRANSPARENCY$$";
inline const std::string GUI_EFFECT_WATERMARK_IMAGE_PATH = "$$WATERMARK_IMAGE_PATH$$";
inline const std::string GUI_EFFECT_CAPTIONS_TEXT = "$$CAPTIONS_TEXT$$";
inline const std::string GUI_EFFECT_CAPTIONS_FONT = "$$CAPTIONS_FONT$$";
inline const std::string GUI_EFFECT_CAPTIONS_FILL_COLOR = "$$CAPTIONS_FILL_COLOR$$";
inline const std::string GUI_EFFECT_CAPTIONS_OUTLINE_COLOR = "$$CAPTIONS_OUTLINE_COLOR$$";
inline const std::string GUI_EFFECT_CAPTIONS_TRANSPARENCY = "$$CAPTIONS_TRANSPARENCY$$";
inline const std::string GUI_EFFECT_SELECTION_FRAME_X = "$$SELECTION_FRAME_X$$";
inline const std::string GUI_EFFECT_SELECTION_FRAME_Y = "$$SELECTION_FRAME_Y$$";
inline const std::string GUI_EFFECT_SELECTION_FRAME_WIDTH = "$$SELECTION_FRAME_WIDTH$$";
inline const std::string GUI_EFFECT_SELECTION_FRAME_HEIGHT = "$$SELECTION_FRAME_HEIGHT$$";
inline const std::string GUI_EFFECT_WORK_RECT_WIDTH = "$$WORK_RECT_WIDTH$$";
inline const std::string GUI_EFFECT_WORK_RECT_HEIGHT = "$$WORK_RECT_HEIGHT$$";
inline const std::string GUI_EFFECT_WORK_RECT_ASPECT_RATIO = "$$WORK_RECT_ASPECT_RATIO$$";

// Untranslated group names of applied effects (also the names statistics report), and the four
// actions of the rotate page.
inline const std::string NAME_EFFECT_TRANSFORM = "Transform video";
inline const std::string NAME_EFFECT_STABILIZE = "Stabilize video";
inline const std::string NAME_EFFECT_WATERMARK = "Watermark";
inline const std::string NAME_EFFECT_ADJUST_VIDEO = "Adjust video";
inline const std::string NAME_EFFECT_ADJUST_AUDIO = "Adjust audio";
inline const std::string NAME_EFFECT_CROP = "Crop";
inline const std::string NAME_EFFECT_TRIM = "Trim";
inline const std::string NAME_EFFECT_SUBTITLES = "Subtitles";
inline const std::string NAME_EFFECT_EFFECTS = "Effects";
inline const std::string NAME_EFFECT_ROTATE_CLOCKWISE = "Rotate clockwise";
inline const std::string NAME_EFFECT_ROTATE_COUNTER_CLOCKWISE = "Rotate counter clockwise";
inline const std::string NAME_EFFECT_FLIP_HORIZONTALLY = "Flip horizontally";
inline const std::string NAME_EFFECT_FLIP_VERTICALLY = "Flip vertically";

// The translated page name of an editor id (context "EffectName"); a null string for any other
// text, GUI_EFFECT_NONE and the one-click ids included.
QString GetTranslatedEffectName(const std::string& id);

// Registers the types the effect signals carry (queued connections, signal spies); once is
// enough, more calls do no harm.
void RegisterEffectMetaTypes();

} // namespace Velmora

Q_DECLARE_METATYPE(std::vector<std::string>)
