#pragma once
// The player window: the video (or a note for sound-only files), the Input/Output switch and the
// control panel; in the editor state also the effect tool bar and the effect panel. Shown
// windowed (application-modal) or full screen. The effect panel is built before the control
// panel (the trim page's parts are there when the control panel looks for them).

#include "Applications/Reelsmith/Player/PlayerTypes.h"

#include <QWidget>

#include <functional>
#include <memory>

class QStackedWidget;
class Ui_PlayerWidget;

namespace Velmora {

class EffectsToolBar;
class EffectsWidget;
class PlayerControlPanel;
namespace Converter {
class PlayerViewModeWidget;
} // namespace Converter

class PlayerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PlayerWidget(QWidget* parent = nullptr);
    ~PlayerWidget() override;

    void ToggleFullScreen(bool on);
    bool IsFullScreen() const { return m_fullScreen; }
    PlayerState GetState() const { return m_state; }

    QWidget* GetEffectsWidget() const;
    QWidget* GetEffectsToolBar() const;
    EffectsWidget* GetEffectsPanel() const;
    EffectsToolBar* GetEffectsToolBarWidget() const;
    // Asked when the window is to close (its close button); false keeps it open.
    void SetCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }
    PlayerControlPanel* GetPlayerPlaybackControlPanelFromPlayer() const;
    QStackedWidget* GetPlayerStackedWidgetFromPlayer() const;
    Converter::PlayerViewModeWidget* GetViewModeWidget() const;

public slots:
    void ShowPlayerWindow(Velmora::PlayerState state);
    void ShowCutMarkers();
    void HideCutMarkers();

signals:
    void PlayerCloseRequest();
    void PlayerChangeViewModeRequest(Velmora::PlayerViewMode playerViewMode);
    void PlayerCheckedViewMode(Velmora::PlayerViewMode playerViewMode);
    void PlayerEnabledViewMode(Velmora::PlayerViewMode playerViewMode, bool enabled);
    void PlayerVisibleViewMode(Velmora::PlayerViewMode playerViewMode, bool visible);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void NormalShow();
    // Shrinks the window to the screen it is on (its form is wider than a 1024-pixel screen) with
    // the panels it shows, and moves it inside.
    void FitIntoScreen();
    void FullscreenShow();

    std::unique_ptr<Ui_PlayerWidget> m_ui;
    std::function<bool()> m_closeGuard;
    bool m_fullScreen = false;
    PlayerState m_state = PS_EDITOR;
};

} // namespace Velmora
