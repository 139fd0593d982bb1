#pragma once
// The "Adjust audio" editor: volume (0 to 400 %), volume normalisation and noise removal with a
// noise level of -30 to 0 dB. Every change goes at once into the item's audio edit stream as a
// volume setting and a noise gate, under the empty tag. Opening the editor on an item shows that
// item's own values, whatever another item showed before. A quiet item gets a warning that
// recommends normalising, shown while "Normalize volume" is off.

#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"

#include <memory>

namespace Ui {
class AdjustAudioSettingsWidget;
} // namespace Ui

namespace Velmora {

class AdjustAudioSettingsWidget : public Converter::AbstractItemEditor
{
    Q_OBJECT

public:
    explicit AdjustAudioSettingsWidget(QWidget* parent = nullptr);
    ~AdjustAudioSettingsWidget() override;

    void SetEditorActive() override;
    void ResetEffects(const std::string& tag) override;
    void ResetToDefaults() override;

    Ui::AdjustAudioSettingsWidget* Form() const { return m_ui.get(); }

public slots:
    // The next activation checks "Normalize volume" (the user asked to normalise a quiet item).
    void SetNormalizeVolumeMode() { m_normalizeMode = true; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void VolumeParametersChanged();
    void NoiseParametersChanged();
    void EraseNoiseEffect();
    void OnRemoveNoiseToggled(bool checked);
    void UpdateLowVolumeWarning();

    std::unique_ptr<Ui::AdjustAudioSettingsWidget> m_ui;
    bool m_lowVolume = false;
    bool m_normalizeMode = false;
};

} // namespace Velmora
