#include "Applications/Reelsmith/Player/PlayerWidget.h"

#include "Applications/Reelsmith/Effect/EffectsToolBar.h"
#include "Applications/Reelsmith/Effect/EffectsWidget.h"
#include "Applications/Reelsmith/Player/PlayerControlPanel.h"
#include "Applications/Reelsmith/Player/PlayerViewModeWidget.h"

#include "ui_PlayerWidget.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace Velmora {

namespace {

// A plain window with a title and a close button; no minimise or maximise while windowed.
constexpr Qt::WindowFlags kWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

} // namespace

PlayerWidget::PlayerWidget(QWidget* parent)
    : QWidget(parent, kWindowFlags)
    , m_ui(std::make_unique<Ui_PlayerWidget>())
{
    m_ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    Converter::PlayerViewModeWidget* modes = m_ui->viewModeWidget;
    connect(modes, &Converter::PlayerViewModeWidget::ChangeViewMode, this,
            &PlayerWidget::PlayerChangeViewModeRequest);
    connect(this, &PlayerWidget::PlayerCheckedViewMode, modes,
            &Converter::PlayerViewModeWidget::SetCheckedViewMode);
    connect(this, &PlayerWidget::PlayerEnabledViewMode, modes,
            &Converter::PlayerViewModeWidget::SetEnabledViewMode);
    connect(this, &PlayerWidget::PlayerVisibleViewMode, modes,
            &Converter::PlayerViewModeWidget::SetVisibleViewMode);
}

PlayerWidget::~PlayerWidget() = default;

QWidget* PlayerWidget::GetEffectsWidget() const
{
    return m_ui->effectsWidget;
}
QWidget* PlayerWidget::GetEffectsToolBar() const
{
    return m_ui->effectsToolBar;
}
EffectsWidget* PlayerWidget::GetEffectsPanel() const
{
    return m_ui->effectsWidget;
}
EffectsToolBar* PlayerWidget::GetEffectsToolBarWidget() const
{
    return m_ui->effectsToolBar;
}
PlayerControlPanel* PlayerWidget::GetPlayerPlaybackControlPanelFromPlayer() const
{
    return m_ui->playerPlaybackControlPanel;
}
QStackedWidget* PlayerWidget::GetPlayerStackedWidgetFromPlayer() const
{
    return m_ui->playerStackedWidget;
}
Converter::PlayerViewModeWidget* PlayerWidget::GetViewModeWidget() const
{
    return m_ui->viewModeWidget;
}

void PlayerWidget::ShowPlayerWindow(Velmora::PlayerState state)
{
    m_state = state;
    m_fullScreen ? FullscreenShow() : NormalShow();
}

void PlayerWidget::FitIntoScreen()
{
    // What the window needs with the panels it shows now.
    if (QLayout* grid = layout()) {
        grid->invalidate();
        grid->activate();
    }
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect avail = screen->availableGeometry();
    // The window manager's frame, or a title bar where the window has no frame yet.
    QSize frame = frameGeometry().size() - size();
    if (frame.height() <= 0)
        frame.setHeight(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QSize room = avail.size() - frame;
    if (width() <= room.width() && height() <= room.height())
        return;
    // The video keeps no width from a larger window: the smallest window is what its parts need.
    m_ui->playerStackedWidget->setMinimumWidth(0);
    resize(size().boundedTo(room).expandedTo(minimumSizeHint()));
    const QSize outer = size() + frame;
    move(std::clamp(x(), avail.left(), std::max(avail.left(), avail.right() + 1 - outer.width())),
         std::clamp(y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - outer.height())));
}

void PlayerWidget::NormalShow()
{
    showNormal();
    if (m_state == PS_EDITOR)
        m_ui->playerStackedWidget->setMinimumWidth(width() - m_ui->effectsEditPanel->width());
    m_ui->playerPlaybackControlPanel->setMaximumWidth(QWIDGETSIZE_MAX);
    setWindowModality(Qt::ApplicationModal);
}

void PlayerWidget::FullscreenShow()
{
    showFullScreen();
    PlayerControlPanel* panel = m_ui->playerPlaybackControlPanel;
    if (m_state == PS_EDITOR) {
        panel->setMaximumWidth(width() - m_ui->effectsEditPanel->width());
        m_ui->playerStackedWidget->setMinimumWidth(panel->width());
    } else {
        // The strip takes the whole screen's width (the window may not have its full-screen size
        // yet when this runs).
        panel->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_ui->playerStackedWidget->setFocus(Qt::OtherFocusReason);
    setWindowModality(Qt::NonModal);
}

void PlayerWidget::ToggleFullScreen(bool on)
{
    if (on == m_fullScreen)
        return;
    m_fullScreen = on;
    // The window stays mapped: its state changes by a request to the window manager. Hiding it
    // first raced with the manager, which now and then mapped it again still full screen.
    on ? FullscreenShow() : NormalShow();
}

void PlayerWidget::ShowCutMarkers()
{
    m_ui->playerPlaybackControlPanel->ShowCutMarkers();
}

void PlayerWidget::HideCutMarkers()
{
    m_ui->playerPlaybackControlPanel->HideCutMarkers();
}

void PlayerWidget::showEvent(QShowEvent* event)
{
    PlayerControlPanel* panel = m_ui->playerPlaybackControlPanel;
    panel->setEnabled(true);
    const bool editor = m_state == PS_EDITOR;
    m_ui->effectsEditPanel->setVisible(editor);
    m_ui->effectsToolBar->setVisible(editor);
    if (!editor) {
        panel->SwitchToInputMode();
        panel->HideCutMarkers();
        panel->SwitchControlIndex(PlayerControlPanel::EditButtonPage);
    }
    m_ui->viewModeWidget->show();
    m_ui->playerStackedWidget->setFocus(Qt::OtherFocusReason);
    if (!m_fullScreen)
        FitIntoScreen();
    QWidget::showEvent(event);
}

void PlayerWidget::closeEvent(QCloseEvent* event)
{
    if (m_closeGuard && isVisible() && !m_closeGuard()) {
        event->ignore();
        return;
    }
    m_ui->playerPlaybackControlPanel->setEnabled(false);
    emit PlayerCloseRequest();
    QWidget::closeEvent(event);
}

void PlayerWidget::resizeEvent(QResizeEvent* event)
{
    // The picture keeps its designed minimum: a minimum following the width would keep the
    // window from ever becoming smaller again.
    QWidget::resizeEvent(event);
}

void PlayerWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

} // namespace Velmora
