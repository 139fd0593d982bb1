/*
 * Caps the length of the typed text by a dynamic property, read once at construction and again
 * whenever it changes.
 */
#include "PlayoutPanels/AdvancedSpinBox.h"

#include <QDynamicPropertyChangeEvent>
#include <QLineEdit>

namespace Velmora::Gui {

AdvancedSpinBox::AdvancedSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    setKeyboardTracking(true);
    ApplyMaxLength();
}

bool AdvancedSpinBox::event(QEvent* event)
{
    // Qt sends this event when setProperty changes a property the class does not declare.
    if (event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "maxLenght")
        ApplyMaxLength();
    return QSpinBox::event(event);
}

void AdvancedSpinBox::ApplyMaxLength()
{
    bool ok = false;
    const int length = property("maxLenght").toInt(&ok);
    // A missing, non-numeric or non-positive value falls back to 32767, the line edit's default
    // length.
    lineEdit()->setMaxLength(ok && length > 0 ? length : 32767);
}

} // namespace Velmora::Gui
