#pragma once

#include <QTimeEdit>

#include <map>

namespace Velmora::Gui {

// A time edit whose arrow keys, wheel and step buttons change the current section by a step
// size chosen per section (1 for sections without one).
//
// A click puts the caret into a section: the arrow keys step it and digits typed replace it.
// A whole time can be typed too, over the selected text (or an emptied edit) or into a section:
// seconds, minutes and hours with ':' between them and '.' or ',' before the fraction, with or
// without leading zeros and with spaces around the separators as the edit shows them
// ("7", "7.25", "1:30", "0:01:30.500", "00 : 01 : 30. 500"); plain digits count in pairs from
// the right ("130" = 1:30). Once a separator, sign or letter is typed the entry is read as a
// whole, wherever the caret was. It is taken on Return, Tab, a click or leaving the edit, held
// within the edit's range; keys that only modify the next one (Shift, AltGr, Ctrl) take
// nothing. Escape drops the entry, and an entry that is no time (a negative one, "1:75") is
// refused: the edit goes back to its previous time.
class CustomStepTimeEdit : public QTimeEdit
{
    Q_OBJECT

public:
    explicit CustomStepTimeEdit(QWidget* parent = nullptr);
    ~CustomStepTimeEdit() override;

    void SetSectionSteps(QDateTimeEdit::Section section, unsigned int step);
    void stepBy(int steps) override;

    // The time typed as a whole, in milliseconds (past a day when so typed); -1 when the text
    // is no time.
    static qint64 ParseTyped(const QString& typed);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool WholeTextSelected() const;
    void StartTyping(const QString& text);
    void CommitTyped();
    void StopTyping();

    std::map<QDateTimeEdit::Section, unsigned int> m_steps;
    bool m_typing = false;  // a whole time is being typed (shown as typed)
    bool m_clicked = false; // the last input was a click: a digit replaces the clicked section
    QString m_typed;
    QString m_sectionDigits; // digits typed into the sections since the last other key
    QTime m_before;          // the time before the entry began
};

} // namespace Velmora::Gui
