#include "PlayoutPanels/TimeEdit.h"

#include <QKeyEvent>
#include <QStyle>

namespace Velmora::Gui {

TimeEdit::TimeEdit(QWidget* parent) : QTimeEdit(parent)
{
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setTimeRange(QTime(0, 0), QTime(23, 59, 59, 999));
    connect(this, &QTimeEdit::timeChanged, this, [this] {
        if (!m_forceMaxtime)
            UpdateFormat();
    });
}

void TimeEdit::SetDisplayFormatList(const QStringList& formats)
{
    m_formats = formats;
    UpdateFormat();
}

void TimeEdit::SetForceMaxtimeFormat(bool force)
{
    m_forceMaxtime = force;
    UpdateFormat();
}

void TimeEdit::updateStyle()
{
    UpdateFormat();
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void TimeEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        interpretText();
        emit EnterPressed();
        event->accept();
        return;
    }
    QTimeEdit::keyPressEvent(event);
}

void TimeEdit::UpdateFormat()
{
    if (m_formats.isEmpty())
        return;
    const QTime shown = m_forceMaxtime ? maximumTime() : time();
    QString chosen = m_formats.last();
    for (const QString& format : m_formats) {
        const bool hours = format.contains('h');
        const bool twoDigitHours = format.contains("hh");
        if ((shown.hour() == 0 || hours) && (shown.hour() < 10 || twoDigitHours || !hours)) {
            chosen = format;
            break;
        }
    }
    if (displayFormat() != chosen)
        setDisplayFormat(chosen);
}

} // namespace Velmora::Gui
