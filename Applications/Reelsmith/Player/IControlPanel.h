#pragma once
// The two sides of the player's control panel: the panel widget (IControlPanel) and the one who
// acts on the user's input (IControlPanelEventObserver, the player controller). BtnCode tags the
// buttons in the observer's calls.

#include "Applications/Reelsmith/Effect/SettingsWidgets/AbstractItemEditor.h"

#include "TuningSets/AvTime.h"

class QPushButton;
class QToolButton;

namespace Velmora {
namespace Gui {
class TimeEdit;
class VolumeControl;
} // namespace Gui
namespace Converter::Details {
class Timeline;
class PlayerCutControls;
} // namespace Converter::Details
} // namespace Velmora

enum BtnCode {
    BTN_PLAY_PAUSE = 1,
    BTN_STOP = 2,
    BTN_NEXT_FRAME = 4,
    BTN_PREV_FRAME = 8,
    BTN_FULLSCREEN = 2048,
};

class IControlPanelEventObserver
{
public:
    virtual void OnMouseEnteredPanel() = 0;
    virtual void OnMouseLeftPanel() = 0;
    virtual void OnStartPositionChange() = 0;
    virtual void OnStopPositionChange() = 0;
    // The user asked for a new position (timeline moved, or a time typed and Enter pressed).
    virtual void OnPositionChanged(Velmora::avTime position) = 0;
    virtual void OnButtonClicked(BtnCode code) = 0;
    // Only BTN_FULLSCREEN is sent, with its new state.
    virtual void OnCheckboxSwitched(BtnCode code, bool state) = 0;
    virtual void OnAudioVolumeChanged(int volume) = 0;
    virtual void OnAudioMuted(bool muted) = 0;
    virtual ~IControlPanelEventObserver() = default;
};

namespace Velmora {

class IControlPanel : public Converter::AbstractItemEditor
{
    Q_OBJECT

public:
    using Converter::AbstractItemEditor::AbstractItemEditor;

    virtual QPushButton* GetPlayPauseButton() const = 0;
    virtual QToolButton* GetFullscreenButton() const = 0;
    virtual QPushButton* GetNextFrameButton() const = 0;
    virtual QPushButton* GetPrevFrameButton() const = 0;
    virtual Gui::TimeEdit* GetProgressEdit() const = 0;
    virtual Gui::TimeEdit* GetTotalEdit() const = 0;
    virtual Converter::Details::Timeline* GetProgress() const = 0;
    // Null until the cut module places its controls in the panel.
    virtual Converter::Details::PlayerCutControls* GetPlayerCutControls() const = 0;
    virtual Gui::VolumeControl* GetVolumeControl() const = 0;
};

} // namespace Velmora
