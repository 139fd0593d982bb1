#include "CustomStepTimeEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace Velmora::Gui {

namespace {

bool IsTimeCharacter(const QString& text)
{
    return text.size() == 1 && (text[0].isDigit() || text[0] == ':' || text[0] == '.' || text[0] == ',');
}

} // namespace

CustomStepTimeEdit::CustomStepTimeEdit(QWidget* parent)
    : QTimeEdit(parent)
{
    lineEdit()->installEventFilter(this);
}

CustomStepTimeEdit::~CustomStepTimeEdit() = default;

void CustomStepTimeEdit::SetSectionSteps(QDateTimeEdit::Section section, unsigned int step)
{
    m_steps[section] = step;
}

void CustomStepTimeEdit::stepBy(int steps)
{
    if (m_typing)
        CommitTyped();
    const auto found = m_steps.find(currentSection());
    const int step = found == m_steps.end() ? 1 : int(found->second);
    QTimeEdit::stepBy(steps * step);
}

QTime CustomStepTimeEdit::ParseTyped(const QString& typed)
{
    QString text = typed.trimmed();
    text.replace(',', '.');
    if (text.isEmpty() || text.count('.') > 1)
        return QTime();
    const int dot = text.indexOf('.');
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    QString whole = dot < 0 ? text : text.left(dot);
    if (fraction.contains(':'))
        return QTime();
    QStringList parts = whole.split(':');
    if (parts.size() == 1 && parts[0].size() > 2) {
        // Plain digits: the last two are seconds, the two before minutes, the rest hours.
        const QString digits = parts[0];
        parts.clear();
        for (int end = digits.size(); end > 0; end -= 2)
            parts.prepend(digits.mid(std::max(0, end - 2), end - std::max(0, end - 2)));
    }
    if (parts.size() > 3)
        return QTime();
    long long ms = 0;
    for (const QString& part : parts) {
        bool ok = part.isEmpty();
        const long long value = part.isEmpty() ? 0 : part.toLongLong(&ok);
        if (!ok || value < 0)
            return QTime();
        ms = ms * 60 + value;
        if (ms >= 24LL * 3600)
            return QTime();
    }
    ms *= 1000;
    if (!fraction.isEmpty()) {
        bool ok = false;
        fraction = fraction.left(3).leftJustified(3, '0');
        const int value = fraction.toInt(&ok);
        if (!ok || value < 0)
            return QTime();
        ms += value;
    }
    if (ms >= 24LL * 3600 * 1000)
        return QTime();
    return QTime(0, 0).addMSecs(int(ms));
}

bool CustomStepTimeEdit::StartsWholeTyping(const QString& text) const
{
    if (!IsTimeCharacter(text))
        return false;
    const QLineEdit* edit = lineEdit();
    // Everything selected (as focusing by Tab or Ctrl+A does) or nothing left to type into.
    return edit->text().isEmpty() || (edit->hasSelectedText() && edit->selectedText() == edit->text());
}

void CustomStepTimeEdit::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QTimeEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    if (m_typing || StartsWholeTyping(text)) {
        if (IsTimeCharacter(text)) {
            m_typing = true;
            m_typed += text;
            lineEdit()->setText(m_typed);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Backspace) {
            m_typed.chop(1);
            lineEdit()->setText(m_typed);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            StopTyping();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            CommitTyped();
        else if (m_typing && event->key() != Qt::Key_Up && event->key() != Qt::Key_Down
                 && event->key() != Qt::Key_PageUp && event->key() != Qt::Key_PageDown)
            CommitTyped();
    } else if (text.size() == 1 && text[0].isDigit() && (m_clicked || lineEdit()->hasSelectedText())) {
        // The first digit after a click, or over part of the text (a double click, perhaps on
        // a separator), replaces the section the caret is in.
        setSelectedSection(currentSection());
    }
    m_clicked = false;
    QTimeEdit::keyPressEvent(event);
}

bool CustomStepTimeEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit()) {
        if (event->type() == QEvent::MouseButtonPress && m_typing)
            CommitTyped();
        else if (event->type() == QEvent::MouseButtonRelease)
            m_clicked = true;
    }
    return QTimeEdit::eventFilter(watched, event);
}

bool CustomStepTimeEdit::focusNextPrevChild(bool next)
{
    // Tab moves between the sections before it leaves: a typed time is taken first.
    if (m_typing)
        CommitTyped();
    return QTimeEdit::focusNextPrevChild(next);
}

void CustomStepTimeEdit::focusOutEvent(QFocusEvent* event)
{
    m_clicked = false;
    if (m_typing)
        CommitTyped();
    QTimeEdit::focusOutEvent(event);
}

void CustomStepTimeEdit::CommitTyped()
{
    if (!m_typing)
        return;
    const QTime typed = ParseTyped(m_typed);
    StopTyping();
    if (typed.isValid())
        setTime(std::clamp(typed, minimumTime(), maximumTime()));
}

void CustomStepTimeEdit::StopTyping()
{
    m_typing = false;
    m_typed.clear();
    lineEdit()->setText(textFromDateTime(dateTime()));
}

} // namespace Velmora::Gui
