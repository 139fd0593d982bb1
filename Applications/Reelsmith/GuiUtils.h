#pragma once
// Small GUI helpers shared by several widgets. GUI thread only.

#include "LoomPane.h"

#include <QString>

#include <map>
#include <vector>

class QComboBox;
class QLayout;
class QWidget;

namespace Velmora {

// A new frame named `name` holding `widget` (in a zero-margin vertical box) when it is not null.
LoomPane* CreateTableCell(QWidget* widget, const QString& name);
// A new frame named `name` with `layout` installed.
LoomPane* CreateTableCell(QLayout* layout, const QString& name);
// Re-applies the style to every polished descendant (descendants first) and then to the widget
// itself; a widget not polished yet is left to its first polish.
void RepolishStyle(QWidget* widget);
// Makes a non-editable combo box editable and back (no effect on this platform).
void RemoveComboBoxMacPopUpScroll(QComboBox* comboBox);

// Records the enabled state of widgets and gives it back when destroyed.
class WidgetEnabledSaver
{
public:
    WidgetEnabledSaver() = default;
    explicit WidgetEnabledSaver(const std::vector<QWidget*>& widgets);
    WidgetEnabledSaver(WidgetEnabledSaver&& other) noexcept;
    WidgetEnabledSaver& operator=(WidgetEnabledSaver&& other) noexcept;
    WidgetEnabledSaver(const WidgetEnabledSaver&) = delete;
    WidgetEnabledSaver& operator=(const WidgetEnabledSaver&) = delete;
    ~WidgetEnabledSaver();

    void SetEnabled(bool enabled);
    void RestoreWidgetStates();

private:
    std::map<QWidget*, bool> m_states;
};

} // namespace Velmora
