// The pages of the effect panel: each block builds the widget of one page, places it on the
// page and registers the editor the effect controller drives. A page left out shows a
// "not available yet" note and its tool-bar button stays disabled.

#include "Applications/Reelsmith/Effect/EffectsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/AdjustAudioSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/AdjustVideoSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/CaptionsSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/CropSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/EffectsSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/RotateSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/StabilizerSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/SubtitlesSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/TrimSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/WatermarkWidget.h"

namespace Velmora {

namespace {

// The pattern shared by most pages: create the widget, make it the page of an id, then register it
// as the editor of that same id. Both calls must name the same id, or page and editor come apart.
void InstallRotatePage(EffectsWidget& panel)
{
    // Created without a parent and not kept here, so its lifetime rests with the panel that
    // receives it.
    auto* editor = new RotateSettingsWidget();
    editor->setObjectName("effectRotateSettingsWidget");
    panel.SetPageWidget(GUI_EFFECT_ROTATE, editor);
    panel.RegisterEditor(GUI_EFFECT_ROTATE, editor);
}

// Watermark page: image watermark and captions.
void InstallWatermarkPage(EffectsWidget& panel)
{
    // The captions widget is created here and handed to the page, which returns it below through
    // GetCaptionsWidget.
    auto* page = new WatermarkWidget(nullptr, new CaptionsSettingsWidget());
    page->setObjectName("effectWatermarkWidget");
    panel.SetPageWidget(GUI_EFFECT_WATERMARK, page);
    // One page carries two editors. Only the watermark id gets a page, while each id gets its own
    // editor, just as the tool bar maps both ids to a single button.
    panel.RegisterEditor(GUI_EFFECT_WATERMARK, page->GetWatermarkWidget());
    panel.RegisterEditor(GUI_EFFECT_CAPTIONS, page->GetCaptionsWidget());
}

void InstallAdjustVideoPage(EffectsWidget& panel)
{
    auto* editor = new AdjustVideoSettingsWidget();
    editor->setObjectName("effectAdjustVideoSettingsWidget");
    // The video adjustments go by the colours id; the tool bar uses the same id for its adjust
    // video button.
    panel.SetPageWidget(GUI_EFFECT_ADJUST_COLORS, editor);
    panel.RegisterEditor(GUI_EFFECT_ADJUST_COLORS, editor);
}

void InstallAdjustAudioPage(EffectsWidget& panel)
{
    // Sound has an id and a page of its own, separate from the video adjustments, so the tool bar
    // can offer it for items without video.
    auto* editor = new AdjustAudioSettingsWidget();
    editor->setObjectName("effectAdjustAudioSettingsWidget");
    panel.SetPageWidget(GUI_EFFECT_ADJUST_AUDIO, editor);
    panel.RegisterEditor(GUI_EFFECT_ADJUST_AUDIO, editor);
}

void InstallCropPage(EffectsWidget& panel)
{
    // The crop widget is page and editor in one, so the same pointer goes into both calls.
    auto* editor = new CropSettingsWidget();
    editor->setObjectName("effectCropSettingsWidget");
    panel.SetPageWidget(GUI_EFFECT_CROP, editor);
    panel.RegisterEditor(GUI_EFFECT_CROP, editor);
}

void InstallStabilizerPage(EffectsWidget& panel)
{
    auto* editor = new Converter::StabilizerSettingsWidget();
    editor->setObjectName("effectStabilizerSettingsWidget");
    panel.SetPageWidget(GUI_EFFECT_STABILIZER, editor);
    panel.RegisterEditor(GUI_EFFECT_STABILIZER, editor);
}

// The trim editor is the player's control panel; the page holds the trim tools.
void InstallTrimPage(EffectsWidget& panel)
{
    auto* page = new TrimSettingsWidget();
    page->setObjectName("effectTrimWidget");
    // No RegisterEditor call belongs here: this widget only fills the page and must not be
    // registered as the trim editor.
    panel.SetPageWidget(GUI_EFFECT_TRIM, page);
}

void InstallSubtitlesPage(EffectsWidget& panel)
{
    // Page and editor are again the same object; subtitles share nothing with the captions editor
    // of the watermark page.
    auto* editor = new SubtitlesSettingsWidget();
    editor->setObjectName("effectSubtitlesSettingsWidget");
    panel.SetPageWidget(GUI_EFFECT_SUBTITLES, editor);
    panel.RegisterEditor(GUI_EFFECT_SUBTITLES, editor);
}

void InstallEffectsPage(EffectsWidget& panel)
{
    auto* editor = new Converter::EffectsSettingsWidget();
    editor->setObjectName("effectEffectsSettingsWidget");
    panel.SetPageWidget(GUI_EFFECT_EFFECTS, editor);
    panel.RegisterEditor(GUI_EFFECT_EFFECTS, editor);
}

} // namespace

// Call this once for each panel, since every call creates a fresh set of widgets. The steps hand
// nothing to one another, so a page can be left out by dropping its line.
void InstallEditorPages(EffectsWidget& panel)
{
    InstallRotatePage(panel);
    InstallWatermarkPage(panel);
    InstallAdjustVideoPage(panel);
    InstallAdjustAudioPage(panel);
    InstallCropPage(panel);
    InstallStabilizerPage(panel);
    InstallTrimPage(panel);
    InstallSubtitlesPage(panel);
    InstallEffectsPage(panel);
}

} // namespace Velmora
