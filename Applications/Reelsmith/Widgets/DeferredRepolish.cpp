#include "DeferredRepolish.h"

#include "GuiUtils.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace Velmora {

namespace {

// Whether the sheets in force for `widget` style widgets inside it by `property`: the answers
// for the last sheets asked about (a sheet unchanged compares equal at once: it is shared).
bool StylesInside(const QWidget* widget, const QByteArray& property)
{
    struct Answer
    {
        QString sheet;
        QByteArray property;
        bool inside = false;
    };
    static std::vector<Answer> answers;
    const auto asked = [&](const QString& sheet) {
        if (sheet.isEmpty())
            return false;
        for (const Answer& answer : answers)
            if (answer.property == property && answer.sheet == sheet)
                return answer.inside;
        if (answers.size() == 8)
            answers.erase(answers.begin());
        answers.push_back({sheet, property, SheetStylesInsideOn(sheet, property.constData())});
        return answers.back().inside;
    };
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        app && asked(app->styleSheet()))
        return true;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (asked(w->styleSheet()))
            return true;
    return false;
}

// The widgets waiting for their re-polish. It watches each of them (for being shown) and their
// windows (for the frame about to be drawn: the window's update request, before it paints).
class Repolisher : public QObject
{
public:
    static Repolisher& Instance()
    {
        // One for the application, gone with it.
        static QPointer<Repolisher> instance;
        if (!instance)
            instance = new Repolisher(QCoreApplication::instance());
        return *instance;
    }

    void Request(QWidget* widget, const char* property)
    {
        Waiting* waiting = Find(widget);
        if (!waiting) {
            m_pending.insert(widget, Waiting{widget, {}});
            waiting = &m_pending[widget];
            widget->installEventFilter(this);
            Watch(widget->window());
        }
        std::vector<QByteArray>& properties = waiting->properties;
        if (std::find(properties.begin(), properties.end(), property) == properties.end())
            properties.emplace_back(property);
        // In sight, its window draws a frame soon, and the re-polish comes before it.
        widget->update();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::UpdateRequest:
            if (IsWatched(watched))
                RepolishInSight();
            break;
        case QEvent::Show:
            // Before a window shown anew draws its first frame (not through an update request).
            if (Waiting* waiting = Find(watched)) {
                QWidget* widget = waiting->widget;
                Watch(widget->window());
                if (IsInSight(widget))
                    Repolish(widget);
                else
                    widget->update();
            }
            break;
        case QEvent::ParentChange:
            if (Waiting* waiting = Find(watched))
                Watch(waiting->widget->window());
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;

    struct Waiting
    {
        QPointer<QWidget> widget;
        std::vector<QByteArray> properties; // changed since the widget was last polished
    };

    Waiting* Find(QObject* object)
    {
        // A key may be left by a widget destroyed while waiting, its address taken by another.
        const auto it = m_pending.find(static_cast<QWidget*>(object));
        return it != m_pending.end() && it->widget ? &*it : nullptr;
    }

    bool IsWatched(QObject* window) const
    {
        return std::any_of(m_windows.begin(), m_windows.end(),
                           [window](const QPointer<QWidget>& watched) { return watched == window; });
    }

    void Watch(QWidget* window)
    {
        if (!window || IsWatched(window))
            return;
        m_windows.emplace_back(window);
        window->installEventFilter(this);
    }

    void Repolish(QWidget* widget)
    {
        const std::vector<QByteArray> properties = std::move(m_pending[widget].properties);
        m_pending.remove(widget);
        widget->removeEventFilter(this);
        const bool inside = std::any_of(properties.begin(), properties.end(),
                                        [widget](const QByteArray& p) { return StylesInside(widget, p); });
        if (inside) {
            RepolishStyle(widget);
        } else {
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
    }

    void RepolishInSight()
    {
        // A re-polish may ask for more: the list is taken as it is now.
        std::vector<QPointer<QWidget>> pending;
        pending.reserve(size_t(m_pending.size()));
        for (const Waiting& waiting : qAsConst(m_pending))
            pending.push_back(waiting.widget);
        for (const QPointer<QWidget>& widget : pending)
            if (widget && Find(widget) && IsInSight(widget))
                Repolish(widget);
        for (auto it = m_pending.begin(); it != m_pending.end();)
            it = it->widget ? std::next(it) : m_pending.erase(it);
        if (!m_pending.isEmpty())
            return;
        for (const QPointer<QWidget>& window : m_windows)
            if (window)
                window->removeEventFilter(this);
        m_windows.clear();
    }

    QHash<QWidget*, Waiting> m_pending;
    std::vector<QPointer<QWidget>> m_windows;
};

} // namespace

void RepolishStyleWhenSeen(QWidget* widget, const char* property)
{
    // A widget not polished yet reads its properties when it first is.
    if (widget && widget->testAttribute(Qt::WA_WState_Polished))
        Repolisher::Instance().Request(widget, property);
}

bool SheetStylesInsideOn(const QString& sheet, const char* property)
{
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression block(QStringLiteral("\\{[^}]*\\}"));
    const QString attribute = QLatin1Char('[') + QLatin1String(property);
    QString selectors = sheet;
    selectors.remove(comment);
    selectors.replace(block, QStringLiteral(","));
    for (const QString& selector : selectors.split(QLatin1Char(','))) {
        const int at = selector.indexOf(attribute);
        if (at < 0)
            continue;
        // The rest of the compound that selects on the property ("[a][b]", ":hover", "::item"),
        // then whatever follows it: another compound, inside the first.
        int end = at;
        while (end < selector.size() && !selector.at(end).isSpace() && selector.at(end) != QLatin1Char('>'))
            end = selector.at(end) == QLatin1Char('[')
                ? std::max(end + 1, int(selector.indexOf(']', end)) + 1)
                : end + 1;
        if (!selector.mid(end).trimmed().isEmpty())
            return true;
    }
    return false;
}

bool IsInSight(const QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return false;
    QRect area = widget->rect();
    for (const QWidget* w = widget; !w->isWindow(); w = w->parentWidget()) {
        area.translate(w->pos());
        area &= w->parentWidget()->rect();
        if (area.isEmpty())
            return false;
    }
    return !area.isEmpty();
}

} // namespace Velmora
