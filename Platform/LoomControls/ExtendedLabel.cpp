/*
 * Keeps a label's full text apart from what QLabel shows, and turns a left press and release on it
 * into clicked(). Setters, resizes and font or style changes all lead to UpdateShownText, which
 * cuts the full text to the current width, or passes it whole in wrapped mode, and hands the
 * result to QLabel.
 */
#include "LoomControls/ExtendedLabel.h"

#include <QEvent>
#include <QMouseEvent>

namespace Velmora::Gui {

ExtendedLabel::ExtendedLabel(QWidget* parent)
    : QLabel(parent)
{
}

void ExtendedLabel::SetOriginalText(const QString& text)
{
    m_originalText = text;
    UpdateShownText();
}

void ExtendedLabel::SetElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    UpdateShownText();
}

void ExtendedLabel::SetDisplayMode(int mode)
{
    m_displayMode = mode;
    if (mode == ShowAllWrapped)
        setWordWrap(true);
    UpdateShownText();
}

QSize ExtendedLabel::minimumSizeHint() const
{
    if (m_displayMode == ShowAllWrapped)
        return QLabel::minimumSizeHint();
    QSize hint = QLabel::minimumSizeHint();
    // QLabel's own minimum follows the shown text and would stop a layout from making the label
    // narrower.
    hint.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("...")));
    return hint;
}

QSize ExtendedLabel::sizeHint() const
{
    if (m_displayMode == ShowAllWrapped)
        return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    // Measured on the full text, not the cut one: 200 px of text with side margins of 4 asks for
    // 208 even while elided, so the label can grow back.
    return QSize(fontMetrics().horizontalAdvance(m_originalText) + m.left() + m.right(),
                 QLabel::sizeHint().height());
}

void ExtendedLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    m_pressed = event->button() == Qt::LeftButton;
}

void ExtendedLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A press dragged off the label and released outside is no click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    m_pressed = false;
    if (click)
        emit clicked();
}

void ExtendedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateShownText();
}

void ExtendedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateShownText();
}

void ExtendedLabel::UpdateShownText()
{
    QString shown = m_originalText;
    if (m_displayMode != ShowAllWrapped)
        shown = fontMetrics().elidedText(m_originalText, m_elideMode, qMax(contentsRect().width(), 0));
    // Setting equal text again would cost a needless relayout on each resize.
    if (shown != text())
        setText(shown);
}

} // namespace Velmora::Gui
