#pragma once
// A number field for the effect editors. The dynamic property "maxLenght" (as the forms spell
// it) caps how many characters can be typed; a value typed in is taken on every keystroke that
// makes a valid number, so the slider beside it follows at once.

#include <QSpinBox>

namespace Velmora::Gui {

class AdvancedSpinBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit AdvancedSpinBox(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void ApplyMaxLength();
};

} // namespace Velmora::Gui
