/*
 * Edits a time with a typing mode of its own: digits and colons gather in m_typed and are shown
 * raw in the line edit until Enter parses them or Escape or loss of focus drops them. Each way out
 * goes through StopTyping, which puts formatted text back. Separately, UpdateFormat picks the
 * display format whenever something it depends on changes.
 */
#include "PlayoutPanels/TimeEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>

namespace Velmora::Gui {

TimeEdit::TimeEdit(QWidget* parent)
    : QTimeEdit(parent)
{
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setTimeRange(QTime(0, 0), QTime(23, 59, 59, 999));
    connect(this, &QTimeEdit::timeChanged, this, [this] {
        // With the format forced by the maximum, the current time has no say in it.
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

void TimeEdit::SetMaximumTime(const QTime& max)
{
    setMaximumTime(max);
    // Needed here because timeChanged fires only if the new maximum pulls the time down, and is
    // ignored when the format is forced.
    UpdateFormat();
}

void TimeEdit::updateStyle()
{
    UpdateFormat();
    // Taking the style off and on again makes style sheet rules that test properties match anew.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

QTime TimeEdit::ParseTyped(const QString& typed)
{
    QStringList parts = typed.split(':');
    if (parts.size() == 1) {
        // Plain digits: the last two are seconds, the two before minutes, the rest hours.
        const QString digits = parts[0];
        parts.clear();
        // Cuts pairs from the right, so "130" becomes "1" and "30". Empty input leaves no parts
        // and seven digits make four; both are rejected below.
        for (int end = digits.size(); end > 0; end -= 2)
            parts.prepend(digits.mid(std::max(0, end - 2), end - std::max(0, end - 2)));
    }
    if (parts.isEmpty() || parts.size() > 3)
        return QTime();
    long long seconds = 0;
    for (const QString& part : parts) {
        bool ok = part.isEmpty();
        const long long value = part.isEmpty() ? 0 : part.toLongLong(&ok);
        if (!ok)
            return QTime();
        // Each part is worth sixty of the next and may exceed 59: "1:90" gives 60 + 90 = 150
        // seconds, 0:02:30. An empty part counts as zero, so ":30" is 30 seconds.
        seconds = seconds * 60 + value;
    }
    if (seconds >= 24 * 3600)
        return QTime();
    return QTime(0, 0).addSecs(int(seconds));
}

void TimeEdit::StopTyping()
{
    m_typing = false;
    m_typed.clear();
    // The line edit was written directly while typing, so its text has to be restored from the
    // held time even if that did not change.
    lineEdit()->setText(textFromDateTime(dateTime()));
}

void TimeEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_typing) {
            const QTime typed = ParseTyped(m_typed);
            // Input that does not parse sets nothing; Enter is still reported.
            if (typed.isValid())
                setTime(std::min(typed, maximumTime()));
            StopTyping();
        } else {
            interpretText();
        }
        // Sent after the typed time has been taken, so a handler reads the new one.
        emit EnterPressed();
        event->accept();
        return;
    }
    if (!isReadOnly()) {
        const QString text = event->text();
        if (text.size() == 1 && (text[0].isDigit() || text[0] == ':')) {
            if (!m_typing)
                m_typed.clear();
            m_typing = true;
            m_typed += text;
            lineEdit()->setText(m_typed);
            event->accept();
            return;
        }
        if (m_typing && event->key() == Qt::Key_Backspace) {
            // Typing goes on even when the last character is gone; Enter then sets nothing.
            m_typed.chop(1);
            lineEdit()->setText(m_typed);
            event->accept();
            return;
        }
        if (m_typing && event->key() == Qt::Key_Escape) {
            StopTyping();
            event->accept();
            return;
        }
    }
    QTimeEdit::keyPressEvent(event);
}

void TimeEdit::focusOutEvent(QFocusEvent* event)
{
    // Done before the base class runs, so it finds a formatted time in the line, not half-typed
    // text.
    if (m_typing)
        StopTyping();
    QTimeEdit::focusOutEvent(event);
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
        // With "m:ss", "h:mm:ss" and "hh:mm:ss", 0:05:00 takes the first, 2:00:00 the second and
        // 12:00:00 the third. If none fits, the last stays chosen.
        if ((shown.hour() == 0 || hours) && (shown.hour() < 10 || twoDigitHours || !hours)) {
            chosen = format;
            break;
        }
    }
    if (displayFormat() != chosen)
        setDisplayFormat(chosen);
}

} // namespace Velmora::Gui
