#pragma once
// Small pieces the effect editors share: silencing every control of an editor while it is set
// from code, and the help buttons that show their tool tip when clicked.

#include <QAbstractButton>
#include <QSlider>
#include <QSpinBox>
#include <QSignalBlocker>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace Velmora::Converter {

// Blocks the signals of every widget below `root` (not of `root` itself) while it lives.
class ChildSignalBlocker
{
public:
    explicit ChildSignalBlocker(QWidget* root)
    {
        for (QWidget* child : root->findChildren<QWidget*>())
            m_blockers.emplace_back(std::make_unique<QSignalBlocker>(child));
    }

private:
    std::vector<std::unique_ptr<QSignalBlocker>> m_blockers;
};

// A slider and its number field show one value: moving either sets the other silently and then
// calls `write` once.
void LinkSliderAndSpinBox(QSlider* slider, QSpinBox* spinBox, QObject* context,
                          const std::function<void()>& write);

// A click on `button` shows its tool tip at its top-left corner; a button without text or
// picture gets the help picture.
void ShowToolTipOnClick(QAbstractButton* button);

// Sets a dynamic property used by the style sheet and lets the style take it.
void SetStyleProperty(QWidget* widget, const char* name, const QVariant& value);

} // namespace Velmora::Converter
