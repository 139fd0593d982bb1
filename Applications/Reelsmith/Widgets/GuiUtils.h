#pragma once
// Small GUI helpers shared by several widgets. GUI thread only.

#include "LoomPane.h"

#include <QString>

#include <map>
#include <vector>

class QAbstractScrollArea;
class QAbstractItemView;
class QComboBox;
class QEvent;
class QLayout;
class QProgressBar;
class QWidget;

namespace Velmora {

// A new frame named `name` holding `widget` (in a zero-margin vertical box) when it is not null.
LoomPane* CreateTableCell(QWidget* widget, const QString& name);
// A new frame named `name` with `layout` installed.
LoomPane* CreateTableCell(QLayout* layout, const QString& name);
// Re-applies the style to every polished descendant (descendants first) and then to the widget
// itself; a widget not polished yet is left to its first polish.
void RepolishStyle(QWidget* widget);
// Sets a progress bar's value, drawn with its window's next frame. QProgressBar::setValue draws
// the bar at once (a repaint, flushed to the screen) whenever the bar or its text changes, so a
// turn that hands on many progress reports drew it as many times.
void SetProgressValue(QProgressBar* bar, int value);
// An item view repaints its whole viewport whenever its window gains or loses the focus, for
// selection colours that may differ between an active and an inactive window. True for such an
// event when the view's and its viewport's colours are the same in both, as the program's
// themes have them: the repaint changes nothing then.
bool IsSteadyActivationChange(const QAbstractScrollArea& view, const QEvent* event);
// Spares `view` those repaints while its colours stay the same (each hint or dialog taking the
// focus repainted the whole view); its viewport's children still get the events.
void KeepSteadyOnActivation(QAbstractItemView* view);
// Where a file dialog should open for a folder remembered as `folder`: the folder itself, else
// its nearest ancestor that exists, else the home folder. A dialog handed a folder that does not
// exist opens its parent and shows the folder's name as the file name.
QString ExistingFolderFor(const QString& folder);
// The text (tooltip or note) of a control whose feature is not built yet.
QString NotAvailableYetText();
// A path as a message lists it: one longer than `maxChars` keeps its start and its end around
// an ellipsis, so that a box stays on the screen (the log and stderr name it whole).
QString PathForMessage(const QString& path, int maxChars = 120);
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
