#include "PlayoutPanels/AdvancedSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace Velmora::Gui {

AdvancedSlider::AdvancedSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    m_thumb = new AdvancedSliderThumb(this);
}

void AdvancedSlider::updateThumbLayout()
{
    setContentsMargins(0, 0, layoutDirty ? reservedRight : contentsMargins().right(), 0);
    layoutDirty = false;
    update();
}

void AdvancedSlider::keyPressEvent(QKeyEvent* event)
{
    int steps = 0;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        steps = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        steps = 1;
        break;
    case Qt::Key_PageDown:
        steps = -10;
        break;
    case Qt::Key_PageUp:
        steps = 10;
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
    emit m_thumb->stepped(steps);
}

void AdvancedSlider::mousePressEvent(QMouseEvent* event)
{
    if (jumpOnClick && event->button() == Qt::LeftButton && maximum() > minimum()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->pos())) {
            const int span = width() - handle.width();
            const int value = QStyle::sliderValueFromPosition(minimum(), maximum(),
                                                              event->pos().x() - handle.width() / 2, span);
            setSliderPosition(value);
            triggerAction(QAbstractSlider::SliderMove);
        }
    }
    QSlider::mousePressEvent(event);
}

} // namespace Velmora::Gui
