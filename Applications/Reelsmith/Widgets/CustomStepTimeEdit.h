#pragma once

#include <QTimeEdit>

#include <map>

namespace Velmora::Gui {

// A time edit whose arrow keys, wheel and step buttons change the current section by a step
// size chosen per section (1 for sections without one).
//
// A click puts the caret into a section: the arrow keys step it and digits typed replace it.
// Besides typing into one section, a whole time can be typed over the selected text (or an
// emptied edit): digits with ':' between hours, minutes and seconds and '.' or ',' before the
// fraction ("1:02:03.5", "75.25", "130" = 1:30). It is taken on Return, Tab or leaving the edit,
// within the edit's range (the edit then shows the value taken); Escape drops it, as does text
// that is no time.
class CustomStepTimeEdit : public QTimeEdit
{
    Q_OBJECT

public:
    explicit CustomStepTimeEdit(QWidget* parent = nullptr);
    ~CustomStepTimeEdit() override;

    void SetSectionSteps(QDateTimeEdit::Section section, unsigned int step);
    void stepBy(int steps) override;

    // The time typed as a whole; invalid when the text is no time.
    static QTime ParseTyped(const QString& typed);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool StartsWholeTyping(const QString& text) const;
    void CommitTyped();
    void StopTyping();

    std::map<QDateTimeEdit::Section, unsigned int> m_steps;
    bool m_typing = false;
    bool m_clicked = false; // the last input was a click: a digit replaces the clicked section
    QString m_typed;
};

} // namespace Velmora::Gui
