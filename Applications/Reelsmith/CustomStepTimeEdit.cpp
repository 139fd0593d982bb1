/*
 * Multiplies each step request by the size stored for the section being edited.
 */
#include "CustomStepTimeEdit.h"

namespace Velmora::Gui {

CustomStepTimeEdit::CustomStepTimeEdit(QWidget* parent)
    : QTimeEdit(parent)
{
}

CustomStepTimeEdit::~CustomStepTimeEdit() = default;

void CustomStepTimeEdit::SetSectionSteps(QDateTimeEdit::Section section, unsigned int step)
{
    m_steps[section] = step;
}

void CustomStepTimeEdit::stepBy(int steps)
{
    const auto found = m_steps.find(currentSection());
    // With 5 stored, two steps down arrive as -2 and become -10.
    const int step = found == m_steps.end() ? 1 : int(found->second);
    QTimeEdit::stepBy(steps * step);
}

} // namespace Velmora::Gui
