/*
 * Moves a tutorial from step to step and keeps its views in agreement: the checked number button,
 * the enabled state of previous and next, and which overlay is hidden. Number buttons, overlays
 * and the public step methods lead to OnCurrentStepChanged, which updates these views without a
 * signal; the caller then emits StepChanged. The shared state sits in m_ui, where current is the
 * index that the guards compare against. The panel and overlays are placed again when the frame
 * moves, is resized or is shown, and the destructor takes them down itself because the parent owns
 * them.
 */
#include "TutorialControls.h"

#include "Applications/Reelsmith/Widgets/GuiUtils.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace Velmora::Converter {

using GUI::PlacementUtils;

struct TutorialControls::UI
{
    struct StepOverlay
    {
        // The parent widget owns the button and may destroy it first. The positioner beside it may
        // be used just while this pointer is not null.
        QPointer<QPushButton> button;
        GUI::WidgetAutoPositioner* positioner = nullptr; // a child of the button
    };

    TutorialControls* owner = nullptr;
    QPushButton* previousButton = nullptr;
    QPushButton* nextButton = nullptr;
    QPointer<QWidget> navigationPanel; // a LoomPane
    QHBoxLayout* stepsLayout = nullptr;
    QButtonGroup* group = nullptr;
    PlacementUtils::Placement placement = PlacementUtils::Auto;
    std::vector<StepOverlay> overlays;
    // Zero-based, and 0 as well for a tutorial without steps, so check count before using it as an
    // index.
    size_t current = 0;
    // Taken once in the constructor; steps added to the tutorial later are not noticed.
    size_t count = 0;
};

TutorialControls::TutorialControls(QWidget* parent, const TutorialPtr& tutorial)
    : LoomPane(parent)
    , m_ui(std::make_unique<UI>())
{
    setObjectName("tutorialControls");
    UI& ui = *m_ui;
    ui.owner = this;
    ui.previousButton = new QPushButton();
    ui.previousButton->setObjectName("previousButton");
    ui.previousButton->setCursor(Qt::PointingHandCursor);
    ui.previousButton->setFocusPolicy(Qt::NoFocus);
    ui.previousButton->setToolTip(QCoreApplication::translate("Tutorial", "Previous"));
    ui.nextButton = new QPushButton();
    ui.nextButton->setObjectName("nextButton");
    ui.nextButton->setCursor(Qt::PointingHandCursor);
    ui.nextButton->setFocusPolicy(Qt::NoFocus);
    ui.nextButton->setToolTip(QCoreApplication::translate("Tutorial", "Next"));
    ui.navigationPanel = new LoomPane(this);
    ui.navigationPanel->setObjectName("navigationPanel");
    ui.count = tutorial ? tutorial->size() : 0;
    connect(ui.previousButton, &QPushButton::clicked, this, &TutorialControls::GotoPreviousStep);
    connect(ui.nextButton, &QPushButton::clicked, this, &TutorialControls::GotoNextStep);

    auto* layout = new QHBoxLayout(ui.navigationPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    ui.stepsLayout = new QHBoxLayout();
    ui.stepsLayout->setContentsMargins(0, 0, 0, 0);
    ui.stepsLayout->setSpacing(0);
    layout->addWidget(ui.previousButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(ui.stepsLayout);
    layout->addWidget(ui.nextButton, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // Qt clips a child to its parent's rectangle, and the panel is placed outside the frame, so it
    // becomes a sibling of the frame. setParent also hides it; UpdateControlPanelPosition shows it
    // again.
    ui.navigationPanel->setParent(parent);

    ui.group = new QButtonGroup(this);
    for (size_t i = 0; i < ui.count; ++i) {
        auto* button = new QPushButton(QString::number(i + 1));
        button->setObjectName("stepButton");
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(QCoreApplication::translate("Tutorial", "%1 of %2").arg(i + 1).arg(ui.count));
        // The button's id is its step index, which idToggled hands back and OnCurrentStepChanged
        // uses to find the button.
        ui.group->addButton(button, int(i));
        ui.stepsLayout->addWidget(button);
    }
    // The group reports the button that is released as well as the one that is pressed, hence the
    // test of on. Toggles made by OnCurrentStepChanged arrive with id equal to current and stop
    // here, so what passes is a click on another number.
    connect(ui.group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (!on || !isVisible() || id < 0 || size_t(id) >= m_ui->count || size_t(id) == m_ui->current)
            return;
        OnCurrentStepChanged(size_t(id));
        emit StepChanged(m_ui->current);
    });

    for (size_t i = 0; i < ui.count; ++i) {
        // The overlay shows the step's number in its corner; the widget under it shows through.
        auto* button = new QPushButton(QString::number(i + 1), parent);
        button->setObjectName("stepArea");
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(tutorial->at(i).text);
        // Qt keeps a child that is added to an already visible parent hidden until it is shown
        // explicitly.
        button->show();
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (i == m_ui->current || i >= m_ui->count)
                return;
            OnCurrentStepChanged(i);
            emit StepChanged(m_ui->current);
        });
        auto* positioner = new GUI::WidgetAutoPositioner(button);
        // Ties the positioner's lifetime to its overlay, so deleting the button deletes both.
        positioner->setParent(button);
        positioner->SetTarget(tutorial->at(i).target);
        ui.overlays.push_back({button, positioner});
    }
    ui.navigationPanel->installEventFilter(this);
    // Sets up the first step without emitting StepChanged: overlay 0 is hidden, button 1 is
    // checked and previous is disabled. It also runs for an empty tutorial, where both arrows end
    // up disabled.
    OnCurrentStepChanged(0);
    UpdateControlPanelPosition();
}

TutorialControls::~TutorialControls()
{
    // The overlays are children of the parent and would outlive the controls. They are hidden and
    // detached at once, while deletion waits for the event loop.
    for (UI::StepOverlay& overlay : m_ui->overlays) {
        if (overlay.button) {
            overlay.button->hide();
            overlay.button->setParent(nullptr);
            overlay.button->deleteLater();
        }
    }
    if (m_ui->navigationPanel) {
        m_ui->navigationPanel->removeEventFilter(this);
        m_ui->navigationPanel->hide();
        m_ui->navigationPanel->setParent(nullptr);
        m_ui->navigationPanel->deleteLater();
    }
    // As a child of the controls the group would otherwise go in the QObject destructor, after
    // m_ui, which its idToggled handler reads.
    delete m_ui->group;
    m_ui->group = nullptr;
}

size_t TutorialControls::GetStepsCount() const
{
    return m_ui->count;
}

size_t TutorialControls::GetCurrentStep() const
{
    return m_ui->current;
}

// Ignoring the current index is what ends the round trip when a StepChanged receiver calls back
// with the same step.
void TutorialControls::SetCurrentStep(size_t index)
{
    if (index >= m_ui->count || index == m_ui->current)
        return;
    OnCurrentStepChanged(index);
    emit StepChanged(m_ui->current);
}

void TutorialControls::GotoPreviousStep()
{
    if (m_ui->current == 0)
        return;
    OnCurrentStepChanged(m_ui->current - 1);
    emit StepChanged(m_ui->current);
}

void TutorialControls::GotoNextStep()
{
    // Written as an addition because count - 1 would wrap around for an empty tutorial.
    if (m_ui->current + 1 >= m_ui->count)
        return;
    OnCurrentStepChanged(m_ui->current + 1);
    emit StepChanged(m_ui->current);
}

void TutorialControls::SetNavigationPanelVisible(bool visible)
{
    if (m_ui->navigationPanel)
        m_ui->navigationPanel->setVisible(visible);
}

// Just stores the value; it takes effect when the frame is next moved, resized or shown.
void TutorialControls::SetNavigationPanelPlacement(PlacementUtils::Placement placement)
{
    m_ui->placement = placement;
}

QWidget* TutorialControls::GetNavigationPanel() const
{
    return m_ui->navigationPanel;
}

// Callers check the range and emit StepChanged afterwards. Going from step 0 to 2 of 4 brings
// overlay 0 back, hides overlay 2 and leaves next enabled because 3 < 4; at index 3 the test 4 < 4
// disables it.
void TutorialControls::OnCurrentStepChanged(size_t index)
{
    UI& ui = *m_ui;
    if (ui.current < ui.overlays.size() && ui.overlays[ui.current].button) {
        // The step being left follows its target's visibility again; the snap after show() hides
        // the overlay once more if the target cannot be seen.
        ui.overlays[ui.current].positioner->SetAutoVisibilty(true);
        ui.overlays[ui.current].button->show();
        ui.overlays[ui.current].positioner->SnapToTarget();
    }
    if (index < ui.overlays.size() && ui.overlays[index].button) {
        // Must be off before hiding, or the next snap would show the overlay over the current
        // step.
        ui.overlays[index].positioner->SetAutoVisibilty(false);
        ui.overlays[index].button->hide();
    }
    // Set before the button is checked below, so that the idToggled handler sees no change and
    // does not start a second step change.
    ui.current = index;
    ui.previousButton->setEnabled(index != 0);
    ui.nextButton->setEnabled(index + 1 < ui.count);
    if (QAbstractButton* button = ui.group ? ui.group->button(int(index)) : nullptr)
        button->setChecked(true);
}

void TutorialControls::UpdateControlPanelPosition()
{
    QWidget* parent = parentWidget();
    QWidget* panel = m_ui->navigationPanel;
    if (!parent || !panel)
        return;
    const QSize size = panel->size();
    panel->show();
    panel->adjustSize();
    const QRect c = geometry();
    PlacementUtils::Placement placement = m_ui->placement;
    // Prefers the space below the frame. With a panel 40 high in a parent 600 high, a frame bottom
    // of 499 gives 539 and fits below, while 579 gives 619 and sends the panel above.
    if (placement == PlacementUtils::Auto)
        placement = c.bottom() + size.height() < parent->height() ? PlacementUtils::BottomLeft
                                                                  : PlacementUtils::TopLeft;
    const int cx = (c.left() + c.right()) / 2;
    const int cy = (c.top() + c.bottom()) / 2;
    QPoint anchor;
    PlacementUtils::Placement direction;
    int shift;
    // The anchor is a point on the frame's edge. For corner placements the direction swaps left
    // and right, so TopLeft anchors at the top left corner and passes TopRight. The shift adds one
    // pixel, upward for the top placements and downward for the others.
    switch (placement) {
    case PlacementUtils::Top:
        anchor = QPoint(cx, cy - c.height() / 2), direction = PlacementUtils::Top, shift = -1;
        break;
    case PlacementUtils::TopLeft:
        anchor = c.topLeft(), direction = PlacementUtils::TopRight, shift = -1;
        break;
    case PlacementUtils::TopRight:
        anchor = c.topRight(), direction = PlacementUtils::TopLeft, shift = -1;
        break;
    case PlacementUtils::Bottom:
        anchor = QPoint(cx, cy + c.height() / 2), direction = PlacementUtils::Bottom, shift = 1;
        break;
    case PlacementUtils::BottomRight:
        anchor = c.bottomRight(), direction = PlacementUtils::BottomLeft, shift = 1;
        break;
    // BottomLeft and every placement without a case of its own end here.
    default:
        anchor = c.bottomLeft(), direction = PlacementUtils::BottomRight, shift = 1;
        break;
    }
    const QRect rect = PlacementUtils::PlaceAtPoint(anchor, size, direction);
    panel->move(rect.topLeft() + QPoint(0, shift));
    panel->raise();
    // Qt does not reapply property selectors when a dynamic property changes, so the panel is
    // repolished afterwards.
    panel->setProperty("position", (placement & PlacementUtils::Bottom) ? "bottom" : "top");
    RepolishStyle(panel);
}

bool TutorialControls::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        // The overlays are raised first and the panel after them, in UpdateControlPanelPosition,
        // which keeps the panel on top where they overlap.
        for (UI::StepOverlay& overlay : m_ui->overlays) {
            if (!overlay.button)
                continue;
            overlay.positioner->SnapToTarget();
            overlay.button->raise();
        }
        UpdateControlPanelPosition();
        break;
    // Swallowed so that a click on the frame does not travel up to the tutorial map, whose
    // mouseReleaseEvent closes the tutorial.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        return true;
    default:
        break;
    }
    return LoomPane::event(event);
}

bool TutorialControls::eventFilter(QObject* watched, QEvent* event)
{
    // The panel is a sibling of the frame, so its clicks bypass event() and are stopped here for
    // the same reason.
    if (watched == m_ui->navigationPanel
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        return true;
    return LoomPane::eventFilter(watched, event);
}

} // namespace Velmora::Converter
