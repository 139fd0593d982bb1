#pragma once
// Small pieces the effect editors share: silencing every control of an editor while it is set
// from code, and the help buttons that show their tool tip when clicked.

#include <QAbstractButton>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace Velmora::Converter {

// Blocks the signals of every widget below `root` (not of `root` itself) while it lives; widgets
// deleted meanwhile are left alone.
class ChildSignalBlocker
{
public:
    explicit ChildSignalBlocker(QWidget* root)
    {
        for (QWidget* child : root->findChildren<QWidget*>())
            m_blocked.emplace_back(child, child->blockSignals(true));
    }
    ~ChildSignalBlocker()
    {
        for (auto& [child, previous] : m_blocked)
            if (child)
                child->blockSignals(previous);
    }
    ChildSignalBlocker(const ChildSignalBlocker&) = delete;
    ChildSignalBlocker& operator=(const ChildSignalBlocker&) = delete;

private:
    std::vector<std::pair<QPointer<QWidget>, bool>> m_blocked;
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
