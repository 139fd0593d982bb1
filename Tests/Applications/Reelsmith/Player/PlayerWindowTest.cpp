// The player window and its Input/Output switch.

#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Player/PlayerViewModeWidget.h"
#include "Applications/Reelsmith/Player/PlayerWidget.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Velmora;
using Converter::PlayerViewModeWidget;

// The spy is connected before the mode is set in code, so the count of 0 covers both the call to
// SetCheckedViewMode and the click on the button it selected. Only the later move from Output to
// Input may emit, once.
TEST(PlayerViewModeWidget, ClicksOnTheSelectedButtonChangeNothing)
{
    PlayerViewModeWidget modes;
    QSignalSpy changes(&modes, &PlayerViewModeWidget::ChangeViewMode);
    modes.SetCheckedViewMode(PVM_OUTPUT);
    modes.GetOutputButton()->click();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(modes.GetOutputButton()->isChecked());

    modes.GetInputButton()->click();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<PlayerViewMode>(), PVM_INPUT);
    EXPECT_TRUE(modes.GetInputButton()->isChecked());
    EXPECT_FALSE(modes.GetOutputButton()->isChecked());

    modes.SetEnabledViewMode(PVM_BOTH, false);
    EXPECT_FALSE(modes.GetInputButton()->isEnabled());
    EXPECT_FALSE(modes.GetOutputButton()->isEnabled());
    // isVisible() is false for every child of a window that is not shown, so without this call the
    // check on the Input button would fail and the one on Output would prove nothing.
    modes.show();
    modes.SetVisibleViewMode(PVM_OUTPUT, false);
    EXPECT_TRUE(modes.GetInputButton()->isVisible());
    EXPECT_FALSE(modes.GetOutputButton()->isVisible());
}

TEST(PlayerWidget, PlayerStateShowsPlaybackOnlyAndClosingDisablesThePanel)
{
    PlayerWidget window;
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    PlayerControlPanel* panel = window.GetPlayerPlaybackControlPanelFromPlayer();
    // Connected before ShowPlayerWindow because the mode signal is emitted during that call.
    QSignalSpy modes(panel, &PlayerControlPanel::PlayerViewModeChanged);
    window.ShowPlayerWindow(PS_PLAYER);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.GetEffectsWidget()->isVisible());
    EXPECT_FALSE(window.GetEffectsToolBar()->isVisible());
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(0).value<PlayerViewMode>(), PVM_INPUT);
    EXPECT_EQ(panel->GetStateWidgetIndex(), PlayerControlPanel::EditButtonPage);
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);

    // Starts as true so that the later EXPECT_FALSE proves two things: the close request was
    // emitted, and the panel was already disabled when it was.
    bool panelEnabledAtRequest = true;
    QObject::connect(&window, &PlayerWidget::PlayerCloseRequest,
                     [&] { panelEnabledAtRequest = panel->isEnabled(); });
    window.close();
    EXPECT_FALSE(panelEnabledAtRequest);
    window.ShowPlayerWindow(PS_PLAYER);
    EXPECT_TRUE(panel->isEnabled());

    // Full screen is not modal; asking twice changes nothing the second time.
    window.ToggleFullScreen(true);
    EXPECT_TRUE(window.IsFullScreen());
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
    window.ToggleFullScreen(true);
    EXPECT_TRUE(window.isVisible());
    window.ToggleFullScreen(false);
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
}

TEST(PlayerWidget, TheEditorFitsTheScreen)
{
    // Its form is 1100 pixels wide; the screen may be a 1024-pixel one, or smaller. Shown again,
    // as player or editor, it still fits.
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    PlayerWidget window;
    // Asks for 76 pixels more than the screen offers: 1024 + 76 gives the form's 1100. The window
    // therefore starts too wide on any screen, and ShowPlayerWindow has to shrink it.
    window.resize(avail.width() + 76, std::min(680, avail.height()));
    for (PlayerState state : {PS_EDITOR, PS_PLAYER, PS_EDITOR}) {
        SCOPED_TRACE(int(state));
        window.ShowPlayerWindow(state);
        // A layout cannot go below its minimum. With 800 pixels available and a minimum of 900, a
        // width up to 900 passes and the edge checks are skipped, since no position could satisfy
        // both.
        const int smallest = window.minimumSizeHint().width();
        EXPECT_LE(window.width(), std::max(avail.width(), smallest));
        if (smallest <= avail.width()) {
            EXPECT_GE(window.frameGeometry().left(), avail.left());
            EXPECT_LE(window.frameGeometry().right(), avail.right());
        }
        window.close();
    }
}

TEST(PlayerWidget, ViewModeSignalsDriveTheSwitch)
{
    PlayerWidget window;
    QSignalSpy requests(&window, &PlayerWidget::PlayerChangeViewModeRequest);
    // Selects Input through the window's own signal first, so that the click on Output is a real
    // change and gives exactly one request. The signals are emitted from outside, as the window's
    // owner would do it.
    emit window.PlayerCheckedViewMode(PVM_INPUT);
    window.GetViewModeWidget()->GetOutputButton()->click();
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).value<PlayerViewMode>(), PVM_OUTPUT);
    emit window.PlayerEnabledViewMode(PVM_INPUT, false);
    EXPECT_FALSE(window.GetViewModeWidget()->GetInputButton()->isEnabled());
    EXPECT_TRUE(window.GetViewModeWidget()->GetOutputButton()->isEnabled());
}
