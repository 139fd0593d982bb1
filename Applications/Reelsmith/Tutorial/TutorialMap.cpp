/*
 * Lets the user pick an area and walk through its steps, with at most one area open at a time.
 * UpdateTutorialAreaView switches an area between its two forms, a button while closed and
 * TutorialControls while open, and hands the area's positioner to whichever is in use. A step
 * change in the controls comes back through StepChanged to GotoTutorialStep, which fills the hint
 * bubble and announces the target. Closing by mouse, by the hint, by hiding the map or by removing
 * the area goes through CloseTutorial, which does nothing when no area is open.
 */
#include "TutorialMap.h"

#include "Applications/Reelsmith/Tutorial/TutorialControls.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSharedPointer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <list>

namespace Velmora::Converter {

using GUI::PlacementUtils;
using GUI::WidgetAutoPositioner;

namespace {

// Copied into the list by AddArea, so its members are handles that the copies share.
struct TutorialArea
{
    WidgetAutoPositioner::Target target;
    TutorialPtr tutorial;
    QPointer<QPushButton> button;
    // Rebuilt on each change of form, as a positioner is bound to one widget for life.
    QSharedPointer<WidgetAutoPositioner> positioner;
    PlacementUtils::Placement placement = PlacementUtils::Auto;
};

} // namespace

struct TutorialMap::Impl
{
    explicit Impl(TutorialMap* owner)
        : owner(owner)
    {
    }

    // Compares pointers, not contents. If one tutorial was added twice, the first area is found.
    std::list<TutorialArea>::iterator Find(const TutorialPtr& tutorial)
    {
        for (auto it = areas.begin(); it != areas.end(); ++it) {
            if (it->tutorial == tutorial)
                return it;
        }
        return areas.end();
    }

    void UpdateTutorialAreaView(TutorialArea& area, bool open)
    {
        // Opening the open area again must not rebuild its controls, which would lose the current
        // step.
        if (open && openArea == &area)
            return;
        if (openArea == &area && controls) {
            controls->hide();
            controls->setParent(nullptr);
            controls->deleteLater();
            // Deletion is deferred, so the pointer would not clear itself yet; resetting it keeps
            // later calls away from the controls being closed.
            controls = nullptr;
        }
        QWidget* positioned = nullptr;
        if (open) {
            openArea = &area;
            controls = new TutorialControls(owner, area.tutorial);
            // Set before show(), because the Show event is what first places the panel with it.
            controls->SetNavigationPanelPlacement(area.placement);
            controls->show();
            positioned = controls;
            QObject::connect(controls, &TutorialControls::StepChanged, owner, &TutorialMap::GotoTutorialStep);
            // New controls already stand at step 0, so this emits nothing. StartTutorial therefore
            // calls GotoTutorialStep(0) itself to fill the bubble.
            controls->SetCurrentStep(0);
            emit owner->AreaOpened(area.target.name);
        } else {
            if (openArea == &area) {
                // Cleared before the signal, so receivers find no open area and no controls.
                openArea = nullptr;
                emit owner->AreaClosed(area.target.name);
            }
            positioned = area.button;
        }
        // The previous positioner removes its event filters as it is destroyed, and the new one
        // follows the same target with the other widget.
        area.positioner.reset(new WidgetAutoPositioner(positioned));
        area.positioner->SetTarget(area.target);
        area.positioner->SnapToTarget();
        // While the area is open its positioner steers the controls, so the button has to be
        // hidden here. When closed, it shows just if some target widget is visible.
        if (area.button)
            area.button->setVisible(!open && !area.positioner->GetTargetsBoundingRect().isNull()
                                    && area.positioner->GetTargetsBoundingRect().isValid());
        if (open && controls)
            controls->raise();
    }

    TutorialMap* owner;
    QPointer<TutorialControls> controls;
    // A list keeps its elements in place when others are added or erased, which openArea relies
    // on.
    std::list<TutorialArea> areas;
    TutorialArea* openArea = nullptr;
};

TutorialMap::TutorialMap(QWidget* parent)
    : HighlightTooltip(parent)
    , m_impl(std::make_unique<Impl>(this))
{
    setObjectName("tutorialMap");
    auto* close = new QPushButton(this);
    close->setObjectName("closeButton");
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(QCoreApplication::translate("Tutorial", "Close"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop | Qt::AlignRight);
    layout->addWidget(close);
    // Hiding is enough: the Hide event closes the tutorial and emits Closed.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    // The bubble was sized (and so polished) before the map had its name: the style sheet's rules
    // for the map's parts apply from now on.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        RepolishStyle(child);
}

TutorialMap::~TutorialMap()
{
    // Positioners go before the widgets they watch.
    for (TutorialArea& area : m_impl->areas)
        area.positioner.reset();
}

void TutorialMap::AddArea(const WidgetAutoPositioner::Target& target, const TutorialPtr& tutorial,
                          PlacementUtils::Placement navigationPanelPlacement)
{
    // An area without steps would have nothing to show, so it is dropped silently and gets no
    // button.
    if (!tutorial || tutorial->empty())
        return;
    TutorialArea area;
    area.target = target;
    area.tutorial = tutorial;
    area.placement = navigationPanelPlacement;
    area.button = new QPushButton(this);
    area.button->setObjectName("tutorialArea");
    area.button->setCursor(Qt::PointingHandCursor);
    area.button->setFocusPolicy(Qt::NoFocus);
    area.button->setToolTip(QCoreApplication::translate("Tutorial", "Click to learn about this area"));
    area.button->setVisible(true);
    // The connection holds its own reference to the tutorial.
    TutorialPtr held = tutorial;
    connect(area.button, &QPushButton::clicked, this, [this, held] { StartTutorial(held); });
    m_impl->areas.push_back(area);
    // Works on the stored element rather than the local copy. Since the area is not open, this
    // creates the positioner and sets the button's visibility without a signal.
    m_impl->UpdateTutorialAreaView(m_impl->areas.back(), false);
}

void TutorialMap::RemoveArea(const TutorialPtr& tutorial)
{
    auto it = m_impl->Find(tutorial);
    if (it == m_impl->areas.end())
        return;
    // Closing comes first because it gives the button a new positioner and may show it again; the
    // teardown below then removes both.
    if (m_impl->openArea == &*it)
        CloseTutorial();
    it->positioner.reset();
    if (it->button) {
        it->button->disconnect(this);
        it->button->hide();
        it->button->setParent(nullptr);
        it->button->deleteLater();
    }
    m_impl->areas.erase(it);
}

// Switching from area A to B emits AreaClosed for A, AreaOpened for B and then TargetChanged for
// B's first step. An unknown tutorial, or the one already open, is ignored.
void TutorialMap::StartTutorial(const TutorialPtr& tutorial)
{
    auto it = m_impl->Find(tutorial);
    if (it == m_impl->areas.end() || m_impl->openArea == &*it)
        return;
    if (m_impl->openArea)
        m_impl->UpdateTutorialAreaView(*m_impl->openArea, false);
    m_impl->UpdateTutorialAreaView(*it, true);
    if (m_impl->controls) {
        m_impl->controls->SetNavigationPanelVisible(true);
        GotoTutorialStep(0);
    }
    // The keys that walk the steps reach the map.
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

// Reached from the controls' StepChanged as well as directly. Without an open area, or with an
// index past the end, the bubble stays as it is.
void TutorialMap::GotoTutorialStep(size_t index)
{
    TutorialArea* area = m_impl->openArea;
    if (!area || !area->tutorial || index >= area->tutorial->size())
        return;
    const TutorialStep& step = area->tutorial->at(index);
    SetTarget(step.target);
    SetHintText(step.text);
    // The index is zero-based and the hint counts from one: index 2 of 5 steps is shown as 3 and
    // 5.
    SetHintStep(int(index) + 1, int(area->tutorial->size()));
    SetPlacement(step.placement);
    if (m_impl->controls)
        m_impl->controls->SetCurrentStep(index);
    // Both names go into one arg call, so a percent sequence inside the area name is not taken for
    // a placeholder.
    emit TargetChanged(QString("%1.%2").arg(area->target.name, step.target.name));
}

void TutorialMap::CloseTutorial()
{
    if (!m_impl->openArea)
        return;
    m_impl->UpdateTutorialAreaView(*m_impl->openArea, false);
    // Clears the highlight, which would otherwise stay on the last step's widgets.
    SetTarget(WidgetAutoPositioner::Target());
}

TutorialControls* TutorialMap::GetControls() const
{
    return m_impl->controls;
}

QStringList TutorialMap::GetAreaNames() const
{
    QStringList names;
    for (const TutorialArea& area : m_impl->areas)
        names << area.target.name;
    return names;
}

// Names are not checked for duplicates when areas are added; the first match wins, and an unknown
// name gives null.
QWidget* TutorialMap::GetAreaButton(const QString& name) const
{
    for (const TutorialArea& area : m_impl->areas) {
        if (area.target.name == name)
            return area.button;
    }
    return nullptr;
}

TutorialPtr TutorialMap::GetAreaTutorial(const QString& name) const
{
    for (const TutorialArea& area : m_impl->areas) {
        if (area.target.name == name)
            return area.tutorial;
    }
    return nullptr;
}

void TutorialMap::OnCloseHint()
{
    CloseTutorial();
}

bool TutorialMap::event(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        emit Opened();
    } else if (event->type() == QEvent::Hide) {
        // Closing before the signal makes AreaClosed arrive ahead of Closed.
        CloseTutorial();
        emit Closed();
    }
    return HighlightTooltip::event(event);
}

// Leaves in two stages: the first click beside the controls closes the tutorial, the next one
// hides the map.
void TutorialMap::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_impl->openArea)
        CloseTutorial();
    else
        hide();
}

void TutorialMap::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (m_impl->controls && delta != 0) {
        // One wheel event moves one step however large its delta, so 120 and 240 both go to the
        // next step. At either end the event is still consumed.
        if (delta > 0)
            m_impl->controls->GotoNextStep();
        else
            m_impl->controls->GotoPreviousStep();
        event->accept();
        return;
    }
    HighlightTooltip::wheelEvent(event);
}

void TutorialMap::keyPressEvent(QKeyEvent* event)
{
    // The arrow keys are consumed while a tutorial is open, even at its first or last step; other
    // keys go to the base class.
    if (m_impl->controls) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Back:
            m_impl->controls->GotoPreviousStep();
            return;
        case Qt::Key_Right:
        case Qt::Key_Forward:
            m_impl->controls->GotoNextStep();
            return;
        default:
            break;
        }
    }
    HighlightTooltip::keyPressEvent(event);
}

} // namespace Velmora::Converter
