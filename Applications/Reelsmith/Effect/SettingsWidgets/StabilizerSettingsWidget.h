#pragma once
// The "Video stabilization" editor: accuracy and shakiness, and under "Advanced" the step size,
// the smoothing and the optimal zoom. The stabiliser is written into the item's video edit
// stream (empty tag) when a value changes or the effect is applied; Apply is offered as soon as
// the editor opens. The "Advanced" button carries "isChanged" while an advanced value differs
// from its default.

#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"

#include <memory>

namespace Ui {
class StabilizerSettingsWidget;
} // namespace Ui

namespace Velmora::Proc {
class SettingsEffectStabilizer;
} // namespace Velmora::Proc

namespace Velmora::Converter {

class StabilizerSettingsWidget : public AbstractItemEditor
{
    Q_OBJECT

public:
    explicit StabilizerSettingsWidget(QWidget* parent = nullptr);
    ~StabilizerSettingsWidget() override;

    void SetEditorActive() override;
    void ResetEffects(const std::string& tag) override;
    void ApplyEffect() override;
    void ResetToDefaults() override;
    // The controls show the settings last written (or the defaults after a reset).
    bool HasDefaultSettings() override;

    void ShowAdvancedSettings(bool show);
    static std::shared_ptr<Proc::SettingsEffectStabilizer> InitDefaultSettings();

    Ui::StabilizerSettingsWidget* Form() const { return m_ui.get(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void OnEnabledChange();
    void FillOptimalZoomBox();
    void ChangeAdvancedButtonState();
    void ShowSettings(const Proc::SettingsEffectStabilizer& settings);

    std::unique_ptr<Ui::StabilizerSettingsWidget> m_ui;
    std::shared_ptr<Proc::SettingsEffectStabilizer> m_current;
};

} // namespace Velmora::Converter
