#pragma once
// The strip of controls under the video: times, timeline, snapshot, volume, frame steps and
// play/pause, a switchable area (Edit button, cut buttons or nothing) and full screen. It is
// also the trim editor: the settings it owns are the item's cut settings. It builds the cut
// module over its timeline, its cut buttons and the trim page's cut settings panel, holds it
// for its own lifetime and drives it. Its playback behaviour lives in the control-panel logic,
// which the player controller binds to it.

#include "Applications/Reelsmith/Player/IControlPanel.h"
#include "Applications/Reelsmith/Player/PlayerTypes.h"

#include <memory>

class Ui_PlayerControlPanel;

namespace Velmora {

class TrimController;
namespace Gui {
class AdvancedSliderThumb;
} // namespace Gui
namespace Converter {
namespace Adapters {
class ICutSettingsView;
class ITimeline;
class StatisticsHandler;
class TimelinePresenter;
} // namespace Adapters
namespace Entities {
class DataItemProxy;
class IItemEditor;
} // namespace Entities
namespace UseCases {
class CutInteractor;
class ICutPresenter;
} // namespace UseCases
} // namespace Converter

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
    // Whether the selected interval can be cut out of the item.
    bool IsValidInterval() const;
    // Cuts the selected interval out of the item.
    void IntervalErased();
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

    // The cut module's parts (tests and the statistics).
    Converter::UseCases::CutInteractor* GetCutInteractor() const { return m_cutInteractor.get(); }
    const std::shared_ptr<Converter::UseCases::ICutPresenter>& GetCutPresenter() const
    {
        return m_cutPresenter;
    }
    const std::shared_ptr<Converter::Adapters::TimelinePresenter>& GetTimelinePresenter() const
    {
        return m_timelinePresenter;
    }
    const std::shared_ptr<Converter::Adapters::StatisticsHandler>& GetCutStatistics() const
    {
        return m_cutStatistics;
    }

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
    // The cut module; released in reverse order.
    std::shared_ptr<Converter::UseCases::ICutPresenter> m_cutPresenter;
    std::shared_ptr<Converter::Entities::DataItemProxy> m_itemProxy;
    std::shared_ptr<Converter::Entities::IItemEditor> m_editorProxy;
    std::unique_ptr<Converter::UseCases::CutInteractor> m_cutInteractor;
    std::shared_ptr<Converter::Adapters::TimelinePresenter> m_timelinePresenter;
    std::shared_ptr<Converter::Adapters::StatisticsHandler> m_cutStatistics;
    std::shared_ptr<Converter::Adapters::ITimeline> m_timeline;
    std::shared_ptr<Converter::Adapters::ICutSettingsView> m_cutControls;
};

} // namespace Velmora
