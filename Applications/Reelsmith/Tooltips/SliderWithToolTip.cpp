/*
 * Mouse press, wheel and key press let the slider react first and then show the label; mouse
 * release, key release and leaving hide it. Each paint stores the handle rectangle given by the
 * style and moves the label, so it follows the handle. After a wheel step no release follows, so
 * the label stays until one of the hiding events.
 */
#include "Applications/Reelsmith/Tooltips/SliderWithToolTip.h"

#include <QLabel>
#include <QStyle>
#include <QStyleOptionSlider>

namespace Velmora::Converter {

SliderWithToolTip::SliderWithToolTip(QWidget* parent)
    : QSlider(parent)
    , m_label(new QLabel(this, Qt::ToolTip))
{
    m_label->setObjectName("toolTipText");
    m_label->setAlignment(Qt::AlignCenter);
    m_label->hide();
}

void SliderWithToolTip::SetToolTipText(const QString& text)
{
    m_label->setText(text);
    m_label->adjustSize();
    if (m_label->isVisible())
        SetToolTipPosition();
}

QString SliderWithToolTip::GetToolTipText() const
{
    return m_label->text();
}

void SliderWithToolTip::SetToolTipPosition()
{
    // With the handle centre at x 100, its top at 20 and a label of 40 by 18, this gives (80, -2).
    // The label's last row is then 15, leaving four free rows. The label is a window, hence the
    // global coordinates below.
    const QPoint local(m_handle.center().x() - m_label->width() / 2,
                       m_handle.top() - (m_label->height() - 1) - 5);
    m_label->move(mapToGlobal(local));
}

void SliderWithToolTip::ShowLabel()
{
    m_label->adjustSize();
    SetToolTipPosition();
    m_label->show();
    m_label->raise();
}

void SliderWithToolTip::mousePressEvent(QMouseEvent* event)
{
    QSlider::mousePressEvent(event);
    ShowLabel();
}

void SliderWithToolTip::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    m_label->hide();
}

void SliderWithToolTip::wheelEvent(QWheelEvent* event)
{
    QAbstractSlider::wheelEvent(event);
    ShowLabel();
}

void SliderWithToolTip::keyPressEvent(QKeyEvent* event)
{
    QAbstractSlider::keyPressEvent(event);
    ShowLabel();
}

void SliderWithToolTip::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
    m_label->hide();
}

void SliderWithToolTip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_label->hide();
}

void SliderWithToolTip::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    QStyleOptionSlider option;
    initStyleOption(&option);
    m_handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    SetToolTipPosition();
}

} // namespace Velmora::Converter
