/*
 * Works out the rectangle around a group of target widgets and gives it to the positioned widget
 * as its geometry. SetTarget finds an ancestor common to both sides, whose coordinates serve for
 * the union, and puts an event filter on the target widgets. When one of them moves, is resized,
 * shown or hidden, eventFilter calls SnapToTarget, which measures the whole group again. Without a
 * common ancestor the positioner is idle and leaves the widget alone.
 */
#include "WidgetAutoPositioner.h"

#include <QEvent>

#include <glog/logging.h>

#include <stdexcept>

namespace Velmora::Converter::GUI {

namespace {

// Ordered from the direct parent outward, without the widget itself; empty for null or a top-level
// widget.
QList<QWidget*> Ancestors(QWidget* widget)
{
    QList<QWidget*> out;
    for (QWidget* parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        out << parent;
    return out;
}

} // namespace

QWidget* FindCommonAncestor(QWidget* first, QWidget* second)
{
    const QList<QWidget*> firstAncestors = Ancestors(first);
    const QList<QWidget*> secondAncestors = Ancestors(second);
    // Walks from the outermost ancestor inward. For two widgets in one panel of a window the
    // result is the window, not the panel, which lets targets in different panels share one
    // coordinate system.
    for (auto it = secondAncestors.crbegin(); it != secondAncestors.crend(); ++it) {
        if (firstAncestors.contains(*it))
            return *it;
    }
    return nullptr;
}

WidgetAutoPositioner::Target::Target(const QString& name, std::initializer_list<QPointer<QWidget>> widgets,
                                     const QMargins& margins)
    : name(name)
    , widgets(widgets)
    , margins(margins)
{
}

WidgetAutoPositioner::Target::Target(const QString& name, const QList<QWidget*>& widgets,
                                     const QMargins& margins)
    : name(name)
    , margins(margins)
{
    for (QWidget* widget : widgets)
        this->widgets << QPointer<QWidget>(widget);
}

WidgetAutoPositioner::WidgetAutoPositioner(QWidget* positioned)
    : m_positioned(positioned)
{
    if (positioned)
        positioned->installEventFilter(this);
}

WidgetAutoPositioner::~WidgetAutoPositioner()
{
    if (m_positioned)
        m_positioned->removeEventFilter(this);
    for (const QPointer<QWidget>& widget : m_target.widgets) {
        if (widget)
            widget->removeEventFilter(this);
    }
}

void WidgetAutoPositioner::SetTarget(const Target& target)
{
    try {
        DoSetTarget(target);
    } catch (const std::exception& error) {
        LOG(ERROR) << error.what();
        // Cannot throw again, since an empty target returns before the ancestor search; it also
        // clears the ancestor of the previous target.
        DoSetTarget(Target());
    }
}

void WidgetAutoPositioner::DoSetTarget(const Target& target)
{
    for (const QPointer<QWidget>& widget : m_target.widgets) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_target = Target();
    if (target.widgets.isEmpty()) {
        m_ancestor = nullptr;
        return;
    }
    QWidget* ancestor = nullptr;
    for (const QPointer<QWidget>& widget : target.widgets) {
        if (!widget)
            continue;
        QWidget* common = FindCommonAncestor(m_positioned, widget);
        if (!common)
            throw std::logic_error("Frame and target have no common ancestors!"
                                   + widget->objectName().toStdString());
        // The rectangles are united in one coordinate system, so one differing ancestor rejects
        // the whole target.
        if (ancestor && ancestor != common)
            throw std::logic_error("Frame and target belong to different widget trees!"
                                   + widget->objectName().toStdString());
        ancestor = common;
        widget->installEventFilter(this);
    }
    m_ancestor = ancestor;
    m_target = target;
    SnapToTarget();
}

QRect WidgetAutoPositioner::GetTargetsBoundingRect() const
{
    // A null rectangle, which the union ignores, so the origin does not get drawn into the result.
    QRect rect(QPoint(0, 0), QPoint(-1, -1));
    if (!m_ancestor || m_target.widgets.isEmpty())
        return rect;
    for (const QPointer<QWidget>& widget : m_target.widgets) {
        if (!widget || !widget->isVisible())
            continue;
        rect = rect | QRect(widget->mapTo(m_ancestor, QPoint(0, 0)), widget->size());
    }
    // Returned before the margins are added: margins of 5 would turn the empty rectangle into one
    // of 10 by 10 that looks usable.
    if (!rect.isValid())
        return rect;
    // Targets at (10,10) sized 100x20 and (10,40) sized 50x20 unite to (10,10)-(109,59); margins
    // of 5 give (5,5)-(114,64), which is 110x60.
    const QMargins& m = m_target.margins;
    return QRect(QPoint(rect.left() - m.left(), rect.top() - m.top()),
                 QPoint(rect.right() + m.right(), rect.bottom() + m.bottom()));
}

void WidgetAutoPositioner::SnapToTarget()
{
    if (!m_ancestor || !m_positioned)
        return;
    QRect rect = GetTargetsBoundingRect();
    // Fails when no target is visible, and also when negative margins shrink the rectangle past
    // itself. The widget then keeps its old geometry and Positioned is not emitted.
    const bool usable = rect.left() <= rect.right() && rect.top() <= rect.bottom();
    if (m_autoVisibility)
        m_positioned->setVisible(usable);
    if (!usable)
        return;
    // The rectangle is in the ancestor's coordinates; the positioned widget's parent may sit below
    // the window's origin (under the menu bar), so it is moved into the parent's coordinates.
    QWidget* parent = m_positioned->parentWidget();
    // With a parent 24 pixels below the ancestor's origin, a top of 100 becomes 76. A parent that
    // is the ancestor itself needs no conversion.
    if (parent && parent != m_ancestor && m_ancestor->isAncestorOf(parent))
        rect.moveTopLeft(parent->mapFrom(m_ancestor, rect.topLeft()));
    m_positioned->setGeometry(rect);
    emit Positioned();
}

void WidgetAutoPositioner::SetAutoVisibilty(bool autoVisibility)
{
    m_autoVisibility = autoVisibility;
}

bool WidgetAutoPositioner::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        break;
    default:
        return false;
    }
    // SnapToTarget moves and shows the positioned widget, so reacting to that widget's own events
    // would start another snap.
    if (watched == m_positioned || watched == m_ancestor)
        return false;
    for (const QPointer<QWidget>& widget : m_target.widgets) {
        if (widget == watched) {
            // One match is enough, because a snap measures the whole group.
            SnapToTarget();
            break;
        }
    }
    // The filter just observes; returning false lets the target handle its event as usual.
    return false;
}

} // namespace Velmora::Converter::GUI
