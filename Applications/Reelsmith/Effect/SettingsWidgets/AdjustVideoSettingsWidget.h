#pragma once
// The "Adjust video" editor: brightness, contrast, hue and saturation, the automatic
// corrections (auto contrast, auto white balance, magic enhance) and a denoiser with one
// strength. Every change goes at once into the item's video edit stream as a colour setting and
// a denoise setting, under the empty tag. Opening the editor on an item shows that item's own
// values, the "Denoise" switch included.
//
// Hue: the slider runs -180..180 and the stored hue 0..359 (-180 is stored as 181, -1 as 359).
// Denoise: slider x/10 gives the hqdn3d strengths x, 0.75 x, 1.5 x and 1.125 x.

#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"

#include <memory>

namespace Ui {
class AdjustVideoSettingsWidget;
} // namespace Ui

namespace Velmora {

class AdjustVideoSettingsWidget : public Converter::AbstractItemEditor
{
    Q_OBJECT

public:
    explicit AdjustVideoSettingsWidget(QWidget* parent = nullptr);
    ~AdjustVideoSettingsWidget() override;

    void SetEditorActive() override;
    void ResetEffects(const std::string& tag) override;
    void ResetToDefaults() override;

    Ui::AdjustVideoSettingsWidget* Form() const { return m_ui.get(); }

    // The stored hue of a slider position and back.
    static int HueFromSlider(int slider);
    static int SliderFromHue(int hue);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ChangeAdjustValues();
    void ChangeDenoiseValues();
    void UpdateCheckBoxStates();
    void ResetDenoise();
    void OnDenoiseToggled(int state);

    std::unique_ptr<Ui::AdjustVideoSettingsWidget> m_ui;
};

} // namespace Velmora
