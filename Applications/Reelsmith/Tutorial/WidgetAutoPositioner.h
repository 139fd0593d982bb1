#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <initializer_list>

namespace Velmora::Converter::GUI {

// The outermost widget that is a proper ancestor of both (normally their common window), or null.
QWidget* FindCommonAncestor(QWidget* first, QWidget* second);

// Keeps one widget laid over a group of target widgets (plus margins) and follows them as they
// move, change size, appear or disappear. GUI thread only; created without a parent.
class WidgetAutoPositioner : public QObject
{
    Q_OBJECT

public:
    struct Target
    {
        Target() = default;
        Target(const QString& name, std::initializer_list<QPointer<QWidget>> widgets,
               const QMargins& margins);
        Target(const QString& name, const QList<QWidget*>& widgets, const QMargins& margins);

        // The target's identifier: not shown, it names a tutorial step in usage statistics.
        QString name;
        // A destroyed widget drops out.
        QList<QPointer<QWidget>> widgets;
        // Grow the bounding rectangle outward; negative values shrink it.
        QMargins margins;
    };

    explicit WidgetAutoPositioner(QWidget* positioned);
    ~WidgetAutoPositioner() override;

    // Replaces the target and snaps. A target that cannot be related to the positioned widget is
    // logged and leaves the positioner without target; nothing is thrown.
    void SetTarget(const Target& target);
    const Target& GetTarget() const { return m_target; }
    void SnapToTarget();
    // The target rectangle in the common ancestor's coordinates, margins included; null when no
    // target widget is visible.
    QRect GetTargetsBoundingRect() const;
    // With auto-visibility the positioned widget is shown while the rectangle is usable and hidden
    // otherwise; takes effect at the next snap.
    void SetAutoVisibilty(bool autoVisibility);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void Positioned();

private:
    void DoSetTarget(const Target& target);

    QPointer<QWidget> m_positioned;
    QPointer<QWidget> m_ancestor;
    Target m_target;
    bool m_autoVisibility = true;
};

} // namespace Velmora::Converter::GUI
