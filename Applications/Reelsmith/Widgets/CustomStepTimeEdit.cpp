#include "CustomStepTimeEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

namespace Velmora::Gui {

namespace {

// Keys that only change what the next key types.
bool IsModifierKey(int key)
{
    switch (key) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_Multi_key:
        return true;
    default:
        return key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay;
    }
}

// A character typed as such (with Shift or AltGr perhaps), not a shortcut.
bool IsTypedCharacter(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

bool IsAsciiDigits(const QString& text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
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
    m_sectionDigits.clear();
    const auto found = m_steps.find(currentSection());
    const int step = found == m_steps.end() ? 1 : int(found->second);
    QTimeEdit::stepBy(steps * step);
}

qint64 CustomStepTimeEdit::ParseTyped(const QString& typed)
{
    QString text = typed;
    text.replace(',', '.');
    static const QRegularExpression aroundSeparators(QStringLiteral("\\s*([:.])\\s*"));
    text.replace(aroundSeparators, QStringLiteral("\\1"));
    text = text.trimmed();
    static const QRegularExpression form(QStringLiteral("^([0-9]*(?::[0-9]*){0,2})(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch() || !text.contains(QRegularExpression(QStringLiteral("[0-9]"))))
        return -1;
    QStringList parts = match.captured(1).split(':');
    if (parts.size() == 1 && parts[0].size() > 2) {
        // Plain digits: the last two are seconds, the two before minutes, the rest hours.
        const QString digits = parts[0];
        parts.clear();
        for (int end = digits.size(); end > 0; end -= 2)
            parts.prepend(digits.mid(std::max(0, end - 2), end - std::max(0, end - 2)));
        if (parts.size() > 3) {
            parts[0] = QStringList(parts.mid(0, parts.size() - 2)).join(QString());
            parts = QStringList{parts[0], parts[parts.size() - 2], parts.last()};
        }
    }
    constexpr qint64 kFar = 999999999; // any count past this is as far as the edit goes
    qint64 seconds = 0;
    for (int i = 0; i < parts.size(); ++i) {
        const qint64 value = parts[i].size() > 9 ? kFar : parts[i].toLongLong();
        if (i > 0 && value >= 60)
            return -1; // minutes and seconds after a colon stay below 60
        seconds = seconds * 60 + value;
    }
    qint64 ms = seconds * 1000;
    const QString fraction = match.captured(2);
    if (!fraction.isEmpty())
        ms += fraction.left(3).leftJustified(3, '0').toLongLong();
    return ms;
}

bool CustomStepTimeEdit::WholeTextSelected() const
{
    const QLineEdit* edit = lineEdit();
    // Everything selected (as Ctrl+A does) or nothing left to type into.
    return edit->text().isEmpty() || (edit->hasSelectedText() && edit->selectedText() == edit->text());
}

void CustomStepTimeEdit::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QTimeEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (IsModifierKey(key)) {
        // Shift for ':', AltGr, Ctrl held for a shortcut: nothing is typed yet.
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool character = IsTypedCharacter(event);
    if (m_typing) {
        if (character) {
            m_typed += text;
            lineEdit()->setText(m_typed);
            event->accept();
            return;
        }
        if (key == Qt::Key_Backspace) {
            m_typed.chop(1);
            lineEdit()->setText(m_typed);
            event->accept();
            return;
        }
        if (key == Qt::Key_Escape) {
            const QTime before = m_before;
            StopTyping();
            if (time() != before)
                setTime(before);
            event->accept();
            return;
        }
        // The step keys take the entry in stepBy; every other key takes it first.
        if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_PageUp && key != Qt::Key_PageDown)
            CommitTyped();
    } else if (character) {
        if (WholeTextSelected()) {
            m_before = time();
            StartTyping(text);
            event->accept();
            return;
        }
        if (!IsAsciiDigits(text)) {
            // A separator, sign or letter typed into a section: the entry is read as a whole,
            // with the digits typed into the section before it.
            if (m_sectionDigits.isEmpty())
                m_before = time();
            StartTyping(m_sectionDigits + text);
            event->accept();
            return;
        }
        if (m_sectionDigits.isEmpty())
            m_before = time();
        if (m_clicked || lineEdit()->hasSelectedText()) {
            // The first digit after a click, or over part of the text (a double click, perhaps on
            // a separator), replaces the section the caret is in.
            setSelectedSection(currentSection());
        }
        m_clicked = false;
        m_sectionDigits += text;
        QTimeEdit::keyPressEvent(event);
        return;
    }
    m_clicked = false;
    m_sectionDigits.clear();
    QTimeEdit::keyPressEvent(event);
}

bool CustomStepTimeEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit()) {
        if (event->type() == QEvent::MouseButtonPress) {
            if (m_typing)
                CommitTyped();
            m_sectionDigits.clear();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_clicked = true;
        }
    }
    return QTimeEdit::eventFilter(watched, event);
}

bool CustomStepTimeEdit::focusNextPrevChild(bool next)
{
    // Tab moves between the sections before it leaves: a typed time is taken first.
    if (m_typing)
        CommitTyped();
    m_sectionDigits.clear();
    return QTimeEdit::focusNextPrevChild(next);
}

void CustomStepTimeEdit::focusOutEvent(QFocusEvent* event)
{
    m_clicked = false;
    m_sectionDigits.clear();
    if (m_typing)
        CommitTyped();
    QTimeEdit::focusOutEvent(event);
}

void CustomStepTimeEdit::StartTyping(const QString& text)
{
    m_typing = true;
    m_clicked = false;
    m_sectionDigits.clear();
    m_typed = text;
    lineEdit()->setText(m_typed);
}

void CustomStepTimeEdit::CommitTyped()
{
    if (!m_typing)
        return;
    const qint64 ms = ParseTyped(m_typed);
    const QTime before = m_before;
    StopTyping();
    if (ms < 0) {
        // Refused: the time from before the entry stays (digits typed into a section may have
        // moved it already where the edit follows the keyboard).
        if (time() != before)
            setTime(before);
        return;
    }
    const qint64 low = minimumTime().msecsSinceStartOfDay();
    const qint64 high = maximumTime().msecsSinceStartOfDay();
    setTime(QTime::fromMSecsSinceStartOfDay(int(std::clamp(ms, low, high))));
}

void CustomStepTimeEdit::StopTyping()
{
    m_typing = false;
    m_typed.clear();
    lineEdit()->setText(textFromDateTime(dateTime()));
}

} // namespace Velmora::Gui
