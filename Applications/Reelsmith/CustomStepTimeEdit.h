#pragma once

#include <QTimeEdit>

#include <map>

namespace Velmora::Gui {

// A time edit whose arrow keys, wheel and step buttons change the current section by a step
// size chosen per section (1 for sections without one).
class CustomStepTimeEdit : public QTimeEdit
{
    Q_OBJECT

public:
    explicit CustomStepTimeEdit(QWidget* parent = nullptr);
    ~CustomStepTimeEdit() override;

    void SetSectionSteps(QDateTimeEdit::Section section, unsigned int step);
    void stepBy(int steps) override;

private:
    std::map<QDateTimeEdit::Section, unsigned int> m_steps;
};

} // namespace Velmora::Gui
