#pragma once
// The page the effect panel shows while trimming. The trim editor itself is the player's control
// panel; this page holds the cut settings panel (the start and end fields and the Delete interval,
// Undo and Redo buttons; handed to a process-wide holder, from which the control panel takes it),
// a note that a save without converting cuts at key frames, and the "Save without converting"
// panel set up for cutting: its texts,
// its enabling from the item's lossy flags, its progress during a save, and the question whether
// to reset the effects that stand in the way.

#include "Applications/Reelsmith/Common/Progress.h"
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"

#include "MediaEngine/LosslessTrimPlan.h"
#include "TranscodeBase/LossyFlags.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class Ui_TrimSettingsWidget;

namespace Velmora {

namespace Converter {
class ItemLosslessSaverWidget;
namespace Adapters {
class ICutSettingsView;
} // namespace Adapters
namespace Details {
class CutSettingsPanel;
} // namespace Details
} // namespace Converter

class TrimSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    struct ControlsState
    {
        bool addMarker = false, cut = false, undo = false, redo = false;
    };

    explicit TrimSettingsWidget(QWidget* parent = nullptr);
    ~TrimSettingsWidget() override;

    // The cut settings panel of the newest page; empty when none is held. The holder lets go of
    // it when its page goes or the application quits, whichever comes first.
    static std::shared_ptr<Converter::Adapters::ICutSettingsView> GetSettingsPanel();
    // What a save without converting will keep, for the question before it: the parts as
    // written and each removed part that shrinks or vanishes.
    static QString DescribeLosslessPlan(const Media::LosslessTrimPlan& plan);
    Converter::Details::CutSettingsPanel* GetCutSettingsPanel() const;

    Converter::ItemLosslessSaverWidget* GetLosslessSaver() const;
    void SetCutControlsEnabled(bool enabled);
    void OnLossyFlagsChanged(Velmora::Proc::LossyFlags flags, bool cutEffective);
    void ShowLosslessCutTooltip();
    void ShowResetEffectsForItemAlertBox(const QString& text);

public slots:
    void UpdateLosslessCutProgressStatus(bool inProgress);
    void UpdateLosslessCutProgress(const Velmora::Progress& progress);
    void SetAddMarkerEnabled(bool enabled) { m_controls.addMarker = enabled; }
    void SetCutButtonEnabled(bool enabled) { m_controls.cut = enabled; }
    void SetUndoButtonEnabled(bool enabled) { m_controls.undo = enabled; }
    void SetRedoButtonEnabled(bool enabled) { m_controls.redo = enabled; }

signals:
    void LosslessCutRequested();
    void LosslessCutAborted();
    void CurrentEditorsEffectsRequested(const GUIEffectId& effectId);
    void ClearEffectsRequested();
    void AddMarkerClicked();
    void CutIntervalClicked();
    void UndoClicked();
    void RedoClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void SetPanelTexts();

    std::unique_ptr<Ui_TrimSettingsWidget> m_ui;
    ControlsState m_controls;
    ControlsState m_savedControls;
    QPointer<Converter::Details::CutSettingsPanel> m_settingsPanel;
};

} // namespace Velmora
