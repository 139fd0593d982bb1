/*
 * Keeps a translucent child widget at its parent's full size by filtering the parent's events,
 * fitting it again on each show and moving the filter along when the parent changes.
 */
#include "TransparentOverlay.h"

#include <QEvent>

namespace Velmora::Converter {

TransparentOverlay::TransparentOverlay(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MacNoShadow);
    if (parent)
        parent->installEventFilter(this);
}

void TransparentOverlay::ResizeToParent()
{
    if (QWidget* parent = parentWidget())
        setGeometry(0, 0, parent->width(), parent->height());
}

bool TransparentOverlay::event(QEvent* event)
{
    if (QWidget* parent = parentWidget()) {
        // At this point parentWidget() is still the old parent; at ParentChange it is the new one,
        // or null, in which case no filter is installed.
        if (event->type() == QEvent::ParentAboutToChange)
            parent->removeEventFilter(this);
        else if (event->type() == QEvent::ParentChange)
            parent->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool TransparentOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        ResizeToParent();
    return QWidget::eventFilter(watched, event);
}

void TransparentOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    raise();
    ResizeToParent();
}

void TransparentOverlay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit Hidden();
}

} // namespace Velmora::Converter
