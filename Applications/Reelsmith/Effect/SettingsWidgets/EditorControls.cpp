/*
 * Connects and prepares plain Qt controls for the effect editors, keeping no state beyond the
 * connections and properties it sets on them.
 */
#include "Applications/Reelsmith/Effect/SettingsWidgets/EditorControls.h"

#include <QIcon>
#include <QStyle>
#include <QToolTip>

namespace Velmora::Converter {

void LinkSliderAndSpinBox(QSlider* slider, QSpinBox* spinBox, QObject* context,
                          const std::function<void()>& write)
{
    QObject::connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), context, [slider, write](int v) {
        {
            // Without the block, the slider's own handler would answer this change and write would
            // run twice.
            const QSignalBlocker block(slider);
            slider->setValue(v);
        }
        write();
    });
    QObject::connect(slider, &QSlider::valueChanged, context, [spinBox, write](int v) {
        {
            const QSignalBlocker block(spinBox);
            spinBox->setValue(v);
        }
        write();
    });
}

void ShowToolTipOnClick(QAbstractButton* button)
{
    // Only a button with neither icon nor text is given one, so a look chosen by the caller
    // survives.
    if (button->icon().isNull() && button->text().isEmpty())
        button->setIcon(QIcon::fromTheme("help-contextual"));
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        QToolTip::showText(button->mapToGlobal(QPoint(0, 0)), button->toolTip(), button);
    });
}

void SetStyleProperty(QWidget* widget, const char* name, const QVariant& value)
{
    widget->setProperty(name, value);
    // A style sheet rule that depends on a property is not re-evaluated when the property changes,
    // so the widget is polished anew.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace Velmora::Converter
