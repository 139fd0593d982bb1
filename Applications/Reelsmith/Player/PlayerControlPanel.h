#pragma once
// The strip of controls under the video: times, timeline, snapshot, volume, frame steps and
// play/pause, a switchable area (Edit button, trim controls or nothing) and full screen. It is
// also the trim editor: the settings it owns are the item's cut settings. Its playback
// behaviour lives in the control-panel logic, which the player controller binds to it.

#include "Applications/Reelsmith/Player/IControlPanel.h"
#include "Applications/Reelsmith/Player/PlayerTypes.h"

#include <memory>

class Ui_PlayerControlPanel;

namespace Velmora {

class TrimController;
namespace Gui {
class AdvancedSliderThumb;
} // namespace Gui

class PlayerControlPanel : public IControlPanel
{
    Q_OBJECT

public:
    enum StateWidgetIndex {
        EditButtonPage = 0,
        TrimControlsPage = 1,
        EmptyPage = 2
    };

    explicit PlayerControlPanel(QWidget* parent = nullptr);
    ~PlayerControlPanel() override;

    QPushButton* GetPlayPauseButton() const override;
    QToolButton* GetFullscreenButton() const override;
    QPushButton* GetNextFrameButton() const override;
    QPushButton* GetPrevFrameButton() const override;
    Gui::TimeEdit* GetProgressEdit() const override;
    Gui::TimeEdit* GetTotalEdit() const override;
    Converter::Details::Timeline* GetProgress() const override;
    Converter::Details::PlayerCutControls* GetPlayerCutControls() const override;
    Gui::VolumeControl* GetVolumeControl() const override;
    QToolButton* GetSnapshotButton() const;
    QToolButton* GetOpenEditorButton() const;
    int GetStateWidgetIndex() const;

    void ClickPlayPause();
    // Pauses when playing (the button offers Pause).
    void PausePlayback();
    void SetPlayerViewMode(const Velmora::PlayerViewMode& mode);
    void SwitchToOutputMode();
    void SwitchToInputMode();
    void SwitchControlIndex(StateWidgetIndex index);
    void ShowCutMarkers();
    void HideCutMarkers();
    void OnClosePlayer();
    void OnRemoveInterval();
    void UncheckCutMarkers() {}
    void UpdateRangeBetweenMarkers() {}
    // A marked interval that can be cut out of the item; none is marked yet.
    bool IsValidInterval() const { return false; }
    // Cuts the marked interval out of the item.
    void IntervalErased() {}
    void OnAddMarker() {}
    void OnUndo() {}
    void OnRedo() {}

    // Editor.
    void OnActiveItemChanged(unsigned int uid) override;
    void SetEditorActive() override;
    void SetEditorInactive() override;
    void ResetEffects(const std::string& tag) override;
    void ResetToDefaults() override {}
    bool HasDefaultSettings() override;

    // The elapsed-time edit's time in µs (millisecond precision): the snapshot position.
    avTime m_currentProgressTime = 0;

signals:
    void PlayerViewModeChanged(const Velmora::PlayerViewMode& selectedModeIndex);
    void OpenEditorClicked();
    void RequestApply();
    void EnableCutButton(bool enabled);
    void EnableUndoButton(bool enabled);
    void EnableRedoButton(bool enabled);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ProgressSteped(int steps);
    void UpdateEditPositions();

    std::unique_ptr<Ui_PlayerControlPanel> m_ui;
    std::unique_ptr<TrimController> m_trimController;
    Gui::AdvancedSliderThumb* m_playThumb = nullptr;
};

} // namespace Velmora
