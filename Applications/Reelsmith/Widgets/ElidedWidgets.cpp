/*
 * Lets a label and a combo box shrink below the width of their text and draws that text shortened.
 * Each one works out its shown text anew from its present width, and painting and the tool tip
 * test both call that same function, so they agree on whether anything was cut. Nothing is cached,
 * so a resize or a new text needs no bookkeeping here.
 */
#include "ElidedWidgets.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

#include <algorithm>

namespace Velmora::Converter {

namespace {

constexpr int kNarrowestText = 80;

// Shows the whole text as tool tip while it is drawn shortened; true when the event was taken.
bool ShowWholeText(QWidget* widget, QEvent* event, const QString& whole, const QString& shown)
{
    // A tool tip set on the widget itself wins: false leaves the event to the base class.
    if (event->type() != QEvent::ToolTip || !widget->toolTip().isEmpty() || whole == shown)
        return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), whole, widget);
    return true;
}

} // namespace

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    // The cap only ever lowers the width: without margins, a hint of 300 becomes 80 while one of
    // 50 stays 50.
    return QSize(std::min(whole.width(), kNarrowestText + margins.left() + margins.right()), whole.height());
}

QString ElidedLabel::ShownText() const
{
    // contentsRect() does not leave out QLabel's own margin(), so it is taken off both sides,
    // matching the rectangle in paintEvent.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width() - 2 * margin());
}

bool ElidedLabel::event(QEvent* event)
{
    if (ShowWholeText(this, event, text(), ShownText()))
        return true;
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    // Draws the frame only; QLabel::paintEvent would also draw the whole text beneath the
    // shortened one.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), ShownText(),
                          foregroundRole());
}

ElidedComboBox::ElidedComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

QSize ElidedComboBox::minimumSizeHint() const
{
    QSize hint = QComboBox::minimumSizeHint();
    hint.setWidth(std::min(hint.width(), kNarrowestText + 40));
    return hint;
}

QRect ElidedComboBox::TextRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Asking the style for the text field's rectangle keeps the arrow and frame out of the width.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

QString ElidedComboBox::ShownText() const
{
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, TextRect().width());
}

bool ElidedComboBox::event(QEvent* event)
{
    if (ShowWholeText(this, event, currentText(), ShownText()))
        return true;
    return QComboBox::event(event);
}

void ElidedComboBox::paintEvent(QPaintEvent* event)
{
    // An editable box shows its text in a line edit, which draws itself.
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Only the style option gets the shortened text; currentText() stays whole for callers.
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace Velmora::Converter
