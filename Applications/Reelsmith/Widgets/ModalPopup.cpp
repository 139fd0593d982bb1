/*
 * Carries one popup on an overlay and ties their visibility together. Showing the overlay shows
 * the popup and installs an application-wide event filter. Escape or a click beside the popup
 * hides only the popup; its Hide event then hides the overlay, which removes the filter and emits
 * Closed.
 */
#include "ModalPopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace Velmora::Utils {

const QColor ModalPopup::DefaultBackgroundColor(0, 0, 0, 100);

ModalPopup::ModalPopup(QWidget* parent)
    : QWidget(parent)
    , m_backgroundColor(DefaultBackgroundColor)
{
    setObjectName("modalPopup");
}

ModalPopup::~ModalPopup() = default;

void ModalPopup::SetPopup(QWidget* popup)
{
    if (m_popup) {
        m_popup->removeEventFilter(this);
        m_popup->setParent(nullptr);
    }
    // Held by a QPointer, which turns null if the popup is deleted elsewhere, hence the null
    // checks throughout.
    m_popup = popup;
    if (popup) {
        popup->installEventFilter(this);
        popup->setParent(this);
    }
}

void ModalPopup::SetPopupPosition(const QPoint& position)
{
    if (m_popup)
        m_popup->move(position);
}

QRect ModalPopup::GetPopupGeometry() const
{
    return m_popup ? m_popup->geometry() : QRect();
}

void ModalPopup::SetModal(bool modal)
{
    m_modal = modal;
    update();
}

bool ModalPopup::PopupContainsMouse(QMouseEvent* event) const
{
    // localPos() must be relative to the overlay, as geometry() is; an event received by another
    // widget would need mapping first.
    return m_popup && m_popup->geometry().contains(event->localPos().toPoint());
}

bool ModalPopup::FilterMouseEvent(QMouseEvent* event) const
{
    return m_modal || PopupContainsMouse(event);
}

bool ModalPopup::eventFilter(QObject* watched, QEvent* event)
{
    // Hiding waits for the next turn of the event loop, because the popup is still in the middle
    // of its own hide.
    if (m_popup && watched == m_popup && event->type() == QEvent::Hide)
        QTimer::singleShot(0, this, [this] { hide(); });
    // While the popup shows, Escape closes it, wherever the keyboard focus lies (the window's
    // own Escape shortcut included).
    if (watched->isWidgetType() && m_popup && m_popup->isVisible()
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)
        && static_cast<QWidget*>(watched)->window() == window()) {
        // Accepting ShortcutOverride makes Qt send the key as an ordinary KeyPress instead of
        // firing a shortcut. Hiding waits for that KeyPress: a popup hidden earlier would fail the
        // visibility test above and let the key through to the focused widget.
        if (event->type() == QEvent::KeyPress)
            m_popup->hide();
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ModalPopup::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_modal || PopupContainsMouse(event)) {
        // An ignored event goes on to the parent widget.
        event->ignore();
        return;
    }
    if (m_popup)
        m_popup->hide();
}

void ModalPopup::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_popup || !m_popup->isVisible())
        return;
    QPainter painter(this);
    painter.setPen(Qt::transparent);
    painter.setBrush(m_modal ? QBrush(m_backgroundColor) : QBrush(Qt::transparent));
    painter.drawRect(0, 0, width(), height());
}

void ModalPopup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Keys go to the focused widget, which may lie outside the overlay, so the filter has to watch
    // the whole application.
    qApp->installEventFilter(this);
    if (m_popup)
        m_popup->show();
}

void ModalPopup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
    emit Closed();
}

} // namespace Velmora::Utils
