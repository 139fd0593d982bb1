#pragma once

#include "Velmora/Pointers.h"

#include <QPushButton>

namespace Velmora::Converter {

// A push button that publishes its visual state ("disabled", "checked", "pressed", "hovered",
// "normal") in the dynamic property "stateTag", so style-sheet rules can style the button and
// everything inside it. GUI thread only.
class StylizedButton : public QPushButton
{
    Q_OBJECT

public:
    explicit StylizedButton(QWidget* parent = nullptr);
    ~StylizedButton() override;

    // Writes "stateTag" and, when the value changes, re-polishes the button tree before it is
    // next drawn (RepolishStyleWhenSeen).
    void SetStateTag(const QString& tag);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Impl;
    PropagateConstPtr<Impl> m_impl;
};

} // namespace Velmora::Converter
