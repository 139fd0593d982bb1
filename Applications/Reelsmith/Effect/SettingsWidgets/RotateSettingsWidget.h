#pragma once
// The rotate page: rotate a quarter turn either way, flip either way, and rotate without
// converting. The page writes nothing itself: each action goes to the rotate controller as
// SetEffectState(true, action name), and FindEffectRequest asks it whether the item is turned
// or flipped (answered through SetEffectFound before the signal returns).

#include "Applications/Reelsmith/Common/Progress.h"
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"

#include "TranscodeBase/LossyFlags.h"

#include <memory>
#include <string>

class QToolButton;
class Ui_RotateSettingsWidget;

namespace Velmora {

namespace Converter {
class ItemLosslessSaverWidget;
} // namespace Converter

class RotateSettingsWidget : public Converter::AbstractItemEditor
{
    Q_OBJECT

public:
    struct ControlsState
    {
        bool counterClockwise = false, clockwise = false, flipHorizontally = false, flipVertically = false;
    };

    explicit RotateSettingsWidget(QWidget* parent = nullptr);
    ~RotateSettingsWidget() override;

    void SetEditorActive() override;
    void ResetToDefaults() override {}

    void OnRotationEffect(const std::string& name);
    void SetEffectFound(bool found) { m_effectFound = found; }
    void ShowLosslessRotateTooltip();
    void ShowResetEffectsForItemAlertBox(const QString& text);

    void SetRotateCounterClockwiseButtonEnabled(bool enabled);
    void SetRotateClockwiseButtonEnabled(bool enabled);
    void SetFlipHorizontallyButtonEnabled(bool enabled);
    void SetFlipVerticallyButtonEnabled(bool enabled);
    bool IsRotateCounterClockwiseButtonEnabled() const;
    bool IsRotateClockwiseButtonEnabled() const;
    bool IsFlipHorizontallyButtonEnabled() const;
    bool IsFlipVerticallyButtonEnabled() const;
    void SaveControlsState(ControlsState& state) const;
    void LoadControlsState(const ControlsState& state);

    Converter::ItemLosslessSaverWidget* GetLosslessSaver() const;
    QToolButton* GetButton(const std::string& actionName) const;

public slots:
    void OnLossyFlagsChanged(Velmora::Proc::LossyFlags flags);
    void UpdateLosslessRotateProgressStatus(bool inProgress);
    void UpdateLosslessRotateProgress(const Velmora::Progress& progress);

signals:
    void SetEffectState(bool state, const std::string& effectName);
    void FindEffectRequest();
    void LosslessRotateRequested();
    void LosslessRotateAborted();
    void CurrentEditorsEffectsRequested(const GUIEffectId& effectId);
    void ClearEffectsRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void SetPanelTexts();

    std::unique_ptr<Ui_RotateSettingsWidget> m_ui;
    bool m_effectFound = false;
    ControlsState m_controls;
};

} // namespace Velmora
