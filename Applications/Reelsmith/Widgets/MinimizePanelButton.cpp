/*
 * Keeps a panel's visibility, this button's arrow and its tool tip in step with one flag, which a
 * click flips. An event filter on the anchor moves the button whenever the anchor moves, resizes
 * or shows.
 */
#include "MinimizePanelButton.h"

#include <QEvent>
#include <QStyle>

namespace Velmora {

MinimizePanelButton::MinimizePanelButton(QWidget* parent, QWidget* anchor, QWidget* panel)
    : QToolButton(parent)
    , m_panel(panel)
    , m_anchor(anchor)
{
    if (m_anchor)
        m_anchor->installEventFilter(this);
    connect(this, &QToolButton::clicked, this, [this] { setIsMinimized(!isMinimized()); });
    setFocusPolicy(Qt::NoFocus);
    setArrowType(Qt::DownArrow);
    setFixedSize(36, 14);
    setToolTip(tr("Hide the formats"));
    UpdateMinimizePanelButtonPosition();
}

MinimizePanelButton::~MinimizePanelButton() = default;

void MinimizePanelButton::setIsMinimized(bool minimized)
{
    // Stops a repeated value from emitting the change signal again.
    if (minimized == m_minimized)
        return;
    m_minimized = minimized;
    setArrowType(minimized ? Qt::UpArrow : Qt::DownArrow);
    setToolTip(minimized ? tr("Show the formats") : tr("Hide the formats"));
    if (m_panel)
        m_panel->setVisible(!minimized);
    UpdateMinimizePanelButtonPosition();
    emit isMinimizedChanged();
}

void MinimizePanelButton::MinimizePanel(bool minimize)
{
    // The flag, arrow and tool tip stay as they are, so a later setIsMinimized() with the flag's
    // current value returns early and leaves the panel like this.
    if (m_panel)
        m_panel->setVisible(!minimize);
    UpdateMinimizePanelButtonPosition();
}

void MinimizePanelButton::UpdateMinimizePanelButtonPosition()
{
    // Both positions must share one parent's coordinates. With a 36 by 14 button, an anchor at (0,
    // 100) and 500 wide gives x = 500 - 36 - 41 = 423 and y = 100 - 14 + 2 = 88.
    if (m_anchor)
        move(m_anchor->x() + m_anchor->width() - width() - 41, m_anchor->y() - height() + 2);
    style()->unpolish(this);
    style()->polish(this);
}

bool MinimizePanelButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_anchor
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize
            || event->type() == QEvent::Show))
        UpdateMinimizePanelButtonPosition();
    return QObject::eventFilter(watched, event);
}

} // namespace Velmora
