#pragma once

#include "Applications/Reelsmith/Widgets/StylizedButton.h"

#include <QPointer>

#include <functional>

namespace Velmora::Converter {

// A checkable stylized button that asks for a drop-down when checked, shows a given widget as
// its drop-down and unchecks itself when that widget hides. It never deletes the drop-down.
class DropDownButton : public StylizedButton
{
    Q_OBJECT

public:
    explicit DropDownButton(QWidget* parent = nullptr);
    ~DropDownButton() override;

    // Places the drop-down; called with the button. An empty function restores the default
    // placement (right edges aligned, drop-down under the button).
    void SetPositioner(const std::function<void(QWidget*)>& positioner);

    QWidget* GetDropDown() const { return m_dropDown; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void ShowDropDown(QWidget* dropDown, bool blockSignals = false);
    void OnHideDropDown();

signals:
    void DropDownRequested();

protected:
    // Closes a drop-down the button built and deletes it later, with nothing it emits on the way.
    static void DiscardDropDown(QWidget* dropDown);

private:
    std::function<void(QWidget*)> m_positioner;
    QPointer<QWidget> m_dropDown;
};

} // namespace Velmora::Converter
