#include "GuiUtils.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLayout>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace Velmora {

LoomPane* CreateTableCell(QWidget* widget, const QString& name)
{
    auto* cell = new LoomPane();
    cell->setObjectName(name);
    if (widget) {
        auto* layout = new QVBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(widget);
    }
    return cell;
}

LoomPane* CreateTableCell(QLayout* layout, const QString& name)
{
    auto* cell = new LoomPane();
    cell->setObjectName(name);
    cell->setLayout(layout);
    return cell;
}

namespace {
void RepolishChildren(QWidget* widget)
{
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->testAttribute(Qt::WA_WState_Polished)) {
            RepolishChildren(w);
            w->style()->unpolish(w);
            w->style()->polish(w);
        }
}
} // namespace

void RepolishStyle(QWidget* widget)
{
    // A widget not polished yet reads its properties when it first is (as it is shown): polishing
    // it now would be done again then. Rows of the file list build dozens of such widgets.
    if (!widget || !widget->testAttribute(Qt::WA_WState_Polished))
        return;
    RepolishChildren(widget);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void SetProgressValue(QProgressBar* bar, int value)
{
    if (!bar || bar->value() == value)
        return;
    // Qt draws nothing for a widget whose updates are off, and marks it for the next frame when
    // they are turned on again.
    if (!bar->updatesEnabled()) {
        bar->setValue(value);
        return;
    }
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

bool IsSteadyActivationChange(const QAbstractScrollArea& view, const QEvent* event)
{
    return (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        && view.palette().isEqual(QPalette::Active, QPalette::Inactive)
        && view.viewport()->palette().isEqual(QPalette::Active, QPalette::Inactive);
}

namespace {
// Placed on a view's viewport after the view's own filter, so that it runs first; a child of the
// viewport, so that it goes with it.
class SteadyActivationFilter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::WindowActivate && event->type() != QEvent::WindowDeactivate)
            return false;
        // Asked again each time: a window being destroyed loses the focus, and its views are no
        // longer views by then.
        auto* viewport = static_cast<QWidget*>(watched);
        auto* view = qobject_cast<QAbstractScrollArea*>(viewport->parentWidget());
        if (!view || view->viewport() != viewport || !IsSteadyActivationChange(*view, event))
            return false;
        // What the viewport does with the event but for the view's repaint: pass it on.
        for (QObject* child : viewport->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && widget->isVisible() && !widget->isWindow())
                QCoreApplication::sendEvent(widget, event);
        }
        return true;
    }
};
} // namespace

void KeepSteadyOnActivation(QAbstractItemView* view)
{
    if (view)
        view->viewport()->installEventFilter(new SteadyActivationFilter(view->viewport()));
}

void RemoveComboBoxMacPopUpScroll(QComboBox* comboBox)
{
    if (!comboBox || comboBox->isEditable())
        return;
    comboBox->setEditable(true);
    comboBox->setEditable(false);
}

WidgetEnabledSaver::WidgetEnabledSaver(const std::vector<QWidget*>& widgets)
{
    for (QWidget* w : widgets)
        if (w)
            m_states.emplace(w, w->isEnabled());
}

WidgetEnabledSaver::WidgetEnabledSaver(WidgetEnabledSaver&& other) noexcept
    : m_states(std::move(other.m_states))
{
    other.m_states.clear();
}

WidgetEnabledSaver& WidgetEnabledSaver::operator=(WidgetEnabledSaver&& other) noexcept
{
    if (this != &other) {
        RestoreWidgetStates();
        m_states = std::move(other.m_states);
        other.m_states.clear();
    }
    return *this;
}

WidgetEnabledSaver::~WidgetEnabledSaver()
{
    RestoreWidgetStates();
}

void WidgetEnabledSaver::SetEnabled(bool enabled)
{
    for (auto& [w, state] : m_states)
        w->setEnabled(enabled);
}

void WidgetEnabledSaver::RestoreWidgetStates()
{
    for (auto& [w, state] : m_states)
        w->setEnabled(state);
}

QString NotAvailableYetText()
{
    return QCoreApplication::translate("Velmora::MainForm", "Not available yet");
}

QString PathForMessage(const QString& path, int maxChars)
{
    if (path.size() <= maxChars)
        return path;
    const int part = std::max(1, (maxChars - 1) / 2);
    return path.left(part) + QChar(0x2026) + path.right(part);
}

QString ExistingFolderFor(const QString& folder)
{
    QString candidate = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
    while (!candidate.isEmpty() && !QFileInfo(candidate).isDir()) {
        const QString parent = QFileInfo(candidate).absolutePath();
        candidate = parent == candidate ? QString() : parent;
    }
    return candidate.isEmpty() ? QDir::homePath() : candidate;
}

} // namespace Velmora
