// The pages of the effect panel: each block builds the widget of one page, places it on the
// page and registers the editor the effect controller drives. A page left out shows a
// "not available yet" note and its tool-bar button stays disabled.

#include "Applications/Reelsmith/Effect/EffectsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/EffectsSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/RotateSettingsWidget.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/TrimSettingsWidget.h"

namespace Velmora {

namespace {

void InstallRotatePage(EffectsWidget& panel)
{
    auto* editor = new RotateSettingsWidget();
    editor->setObjectName("effectRotateSettingsWidget");
    panel.SetPageWidget(GUI_EFFECT_ROTATE, editor);
    panel.RegisterEditor(GUI_EFFECT_ROTATE, editor);
}

// Watermark page: image watermark and captions.
void InstallWatermarkPage(EffectsWidget& /*panel*/)
{
}

void InstallAdjustVideoPage(EffectsWidget& /*panel*/)
{
}

void InstallAdjustAudioPage(EffectsWidget& /*panel*/)
{
}

void InstallCropPage(EffectsWidget& /*panel*/)
{
}

void InstallStabilizerPage(EffectsWidget& /*panel*/)
{
}

// The trim editor is the player's control panel; the page holds the trim tools.
void InstallTrimPage(EffectsWidget& panel)
{
    auto* page = new TrimSettingsWidget();
    page->setObjectName("effectTrimWidget");
    panel.SetPageWidget(GUI_EFFECT_TRIM, page);
}

void InstallSubtitlesPage(EffectsWidget& /*panel*/)
{
}

void InstallEffectsPage(EffectsWidget& panel)
{
    auto* editor = new Converter::EffectsSettingsWidget();
    editor->setObjectName("effectEffectsSettingsWidget");
    panel.SetPageWidget(GUI_EFFECT_EFFECTS, editor);
    panel.RegisterEditor(GUI_EFFECT_EFFECTS, editor);
}

} // namespace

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
