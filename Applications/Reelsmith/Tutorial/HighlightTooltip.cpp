/*
 * Dims a parent widget around a highlighted rectangle and keeps a hint bubble with an arrow beside
 * it. SetTarget hands the highlight frame to a positioner, whose Positioned signal leads through
 * SnapToTarget to SetHighlightRect, which stores the rectangle and cuts the mask. From there
 * PlaceHint picks the side and moves the bubble, after PlaceArrow has settled the arrow and the
 * bubble's final size. Resizes of the parent, the overlay or the text frame enter the same path
 * again, so the pieces stay aligned. Rectangles are in the overlay's own coordinates.
 */
#include "HighlightTooltip.h"

#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "Applications/Reelsmith/Widgets/LoomPane.h"
#include "BaseFacets/ScopedFunctionCall.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

#include <glog/logging.h>

namespace Velmora::Converter {

using GUI::PlacementUtils;
using Placement = PlacementUtils::Placement;

// With a 200x80 frame and a 20x10 arrow, Top gives 200x90, Left gives 220x80 and TopLeft gives
// 220x90.
QSize GetHintRectSize(Placement placement, const QSize& frameSize, const QSize& arrowSize)
{
    switch (placement) {
    case PlacementUtils::Top:
    case PlacementUtils::Bottom:
        return QSize(frameSize.width(), frameSize.height() + arrowSize.height());
    case PlacementUtils::Left:
    case PlacementUtils::Right:
        return QSize(frameSize.width() + arrowSize.width(), frameSize.height());
    case PlacementUtils::TopLeft:
    case PlacementUtils::TopRight:
    case PlacementUtils::BottomLeft:
    case PlacementUtils::BottomRight:
        return frameSize + arrowSize;
    default:
        return frameSize;
    }
}

// The widgets are plain pointers because Qt's parent-child ownership deletes them; those created
// without a parent get one when a layout takes them in. Only the positioner is owned by this
// struct.
struct HighlightTooltip::UI
{
    explicit UI(HighlightTooltip* owner)
        : owner(owner)
        , background(new QWidget(owner))
        , closeButton(new QPushButton())
        , textLabel(new QLabel())
        , stepsLabel(new QLabel())
        , textFrame(new LoomPane())
        , highlightFrame(new QWidget(owner))
        , arrow(new QLabel(owner))
        , hintFrame(new LoomPane(owner))
    {
        background->setObjectName("background");
        background->setAttribute(Qt::WA_StyledBackground);
        closeButton->setObjectName("hintCloseButton");
        closeButton->setCursor(Qt::PointingHandCursor);
        closeButton->setFocusPolicy(Qt::NoFocus);
        closeButton->setToolTip(QCoreApplication::translate("Tutorial", "Close"));
        textLabel->setObjectName("textLabel");
        textLabel->setAlignment(Qt::AlignCenter);
        textLabel->setWordWrap(true);
        stepsLabel->setObjectName("stepsLabel");
        stepsLabel->setAlignment(Qt::AlignCenter);
        textFrame->setObjectName("textHintFrame");
        highlightFrame->setObjectName("highlightFrame");
        highlightFrame->setAttribute(Qt::WA_StyledBackground);
        // The frame lies over the target and its edge is not part of the mask's hole, so it has to
        // let the mouse through itself.
        highlightFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
        highlightFrame->hide();
        arrow->setObjectName("hintArrow");
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        hintFrame->setObjectName("hintFrame");

        auto* header = new QHBoxLayout();
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(0);
        header->setSizeConstraint(QLayout::SetFixedSize);
        header->addWidget(stepsLabel, 1, Qt::AlignCenter);
        header->addWidget(closeButton, 0, Qt::AlignRight | Qt::AlignTop);

        auto* textLayout = new QVBoxLayout(textFrame);
        textLayout->setContentsMargins(0, 0, 0, 0);
        textLayout->setSpacing(0);
        textLayout->setSizeConstraint(QLayout::SetMinimumSize);
        textLayout->setAlignment(Qt::AlignCenter);
        textLayout->addLayout(header);
        textLayout->addWidget(textLabel, 1);

        arrowLayout = new QGridLayout(hintFrame);
        arrowLayout->setContentsMargins(0, 0, 0, 0);
        arrowLayout->setSpacing(0);
        // Ties the bubble to its size hint, so it grows and shrinks with the text and the arrow.
        arrowLayout->setSizeConstraint(QLayout::SetFixedSize);
        arrowLayout->setAlignment(Qt::AlignCenter);
        // The text takes the middle of a 3x3 grid, which leaves the cells around it for
        // PlaceArrow.
        arrowLayout->addWidget(textFrame, 1, 1);
        hintFrame->hide();
    }

    HighlightTooltip* owner;
    QWidget* background;
    QPushButton* closeButton;
    QLabel* textLabel;
    QLabel* stepsLabel;
    LoomPane* textFrame;
    QWidget* highlightFrame;
    QGridLayout* arrowLayout = nullptr;
    QLabel* arrow;
    LoomPane* hintFrame;
    // Invalid while nothing is highlighted.
    QRect highlightRect;
    // Null while there is no target.
    std::unique_ptr<GUI::WidgetAutoPositioner> positioner;
    // What the caller asked for, possibly Auto; resolved holds the side that was really used.
    Placement placement = PlacementUtils::Auto;
    Placement resolved = PlacementUtils::Invalid;
    // Set while eventFilter runs, so that it does not re-enter itself.
    bool inFilter = false;
};

// The base class already filters the parent's events; the filters added here watch the text
// frame's size and the bubble's mouse clicks. hide() marks the overlay as explicitly hidden, so
// showing the parent does not bring it up.
HighlightTooltip::HighlightTooltip(QWidget* parent)
    : TransparentOverlay(parent)
    , m_ui(std::make_unique<UI>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_ui->textFrame->installEventFilter(this);
    m_ui->hintFrame->installEventFilter(this);
    connect(m_ui->closeButton, &QPushButton::clicked, this, [this] { OnCloseHint(); });
    hide();
    PlaceHint();
}

HighlightTooltip::~HighlightTooltip()
{
    // The positioner watches widgets that may outlive the overlay: it goes first.
    m_ui->positioner.reset();
}

void HighlightTooltip::SetTarget(const GUI::WidgetAutoPositioner::Target& target)
{
    if (target.widgets.isEmpty()) {
        m_ui->positioner.reset();
        SetHighlightRect(QRect());
        return;
    }
    m_ui->highlightFrame->show();
    // Replacing the pointer destroys the previous positioner together with its connection. The new
    // one is connected before its SetTarget call, so a Positioned signal sent during that call is
    // not lost.
    m_ui->positioner = std::make_unique<GUI::WidgetAutoPositioner>(m_ui->highlightFrame);
    connect(m_ui->positioner.get(), &GUI::WidgetAutoPositioner::Positioned, this,
            &HighlightTooltip::SnapToTarget);
    m_ui->positioner->SetTarget(target);
    // No visible target widget: no hole and no bubble rather than those of the previous target.
    if (!m_ui->positioner->GetTargetsBoundingRect().isValid())
        SetHighlightRect(QRect());
}

void HighlightTooltip::SnapToTarget()
{
    // Without a positioner, a rectangle given directly to SetHighlightRect stays as it is.
    if (m_ui->positioner)
        SetHighlightRect(m_ui->highlightFrame->geometry());
}

void HighlightTooltip::SetHighlightRect(const QRect& rect)
{
    m_ui->highlightRect = rect;
    const QRect full(0, 0, width(), height());
    m_ui->background->setGeometry(full);
    m_ui->background->lower();
    // A default QRect has its right edge at -1 and its left at 0, so it lands here and the
    // background covers the whole overlay without a hole. PlaceHint is skipped, so
    // GetResolvedPlacement keeps its last value.
    if (rect.left() > rect.right() || rect.top() > rect.bottom()) {
        m_ui->highlightFrame->hide();
        m_ui->hintFrame->hide();
        setMask(QRegion(full));
        return;
    }
    m_ui->highlightFrame->show();
    m_ui->highlightFrame->raise();
    m_ui->hintFrame->show();
    m_ui->hintFrame->raise();
    PlaceHint();
    // The hole is one pixel smaller on each side, so the frame's outermost line is still drawn: a
    // rect from (300,200) to (399,239) gives a hole from (301,201) to (398,238). A rect no more
    // than two pixels wide or high gives no hole.
    const QRect hole(QPoint(rect.left() + 1, rect.top() + 1), QPoint(rect.right() - 1, rect.bottom() - 1));
    setMask(QRegion(full).subtracted(QRegion(hole)));
}

QRect HighlightTooltip::GetHighlightRect() const
{
    return m_ui->highlightRect;
}

void HighlightTooltip::SetPlacement(Placement placement)
{
    m_ui->placement = placement;
    PlaceHint();
}

Placement HighlightTooltip::GetResolvedPlacement() const
{
    return m_ui->resolved;
}

// Nothing is placed here. While the overlay is visible, a new text that changes the size of
// textFrame reaches PlaceHint through the Resize seen in eventFilter.
void HighlightTooltip::SetHintText(const QString& text)
{
    m_ui->textLabel->setText(text);
}

void HighlightTooltip::SetHintStep(int step, int count)
{
    m_ui->stepsLabel->setText(QCoreApplication::translate("Tutorial", "%1 of %2").arg(step).arg(count));
}

void HighlightTooltip::OnCloseHint()
{
    hide();
}

void HighlightTooltip::PlaceHint()
{
    UI& ui = *m_ui;
    // With the arrow out of the grid, the bubble shrinks to its text, so textFrame is measured
    // below without the arrow's influence.
    ui.arrowLayout->removeWidget(ui.arrow);
    ui.hintFrame->adjustSize();
    const QRect overlay(0, 0, width(), height());
    const QRect& h = ui.highlightRect;
    if (!h.isValid()) {
        ui.resolved = PlacementUtils::Invalid;
        return;
    }
    Placement placement = ui.placement;
    QRect region;
    if (placement == PlacementUtils::Auto) {
        // The arrow's side is not known yet, so its size is added in both directions: a 200x80
        // text and a 20x10 arrow need a region of 220x90.
        const QSize size = ui.textFrame->size() + ui.arrow->sizeHint();
        const auto best = PlacementUtils::GetBiggestPlacementRect(overlay, h, size);
        if (best.placement == PlacementUtils::Invalid) {
            LOG(ERROR) << "Auto hint placement failed: " << ui.textLabel->text().toStdString();
            // No region is large enough, so TopLeft is taken anyway and the limits applied at the
            // end decide where the bubble lands.
            placement = PlacementUtils::TopLeft;
            region = PlacementUtils::GetPlacementRect(overlay, h, placement);
        } else {
            placement = best.placement;
            region = best.rect;
        }
    } else {
        region = PlacementUtils::GetPlacementRect(overlay, h, placement);
    }
    ui.resolved = placement;
    // A bubble above the target carries its arrow at the bottom, hence the opposite side. This has
    // to precede reading the width and height, as PlaceArrow resizes the bubble.
    PlaceArrow(PlacementUtils::Opposite(placement));
    const int w = ui.hintFrame->width();
    const int hh = ui.hintFrame->height();
    const int cx = (h.left() + h.right()) / 2;
    const int cy = (h.top() + h.bottom()) / 2;
    QPoint at(0, 0);
    // Sides are centred on the target, corners start from the region's edge near the target's
    // middle. For a 220x90 bubble and a 100x40 target at (300,200), Top gives x = 349 - 110 = 239
    // and y = 200 - 90 = 110. The TopLeft region ends at (350,200), which gives (130,110).
    switch (placement) {
    case PlacementUtils::Top:
        at = QPoint(cx - w / 2, h.top() - hh);
        break;
    case PlacementUtils::Bottom:
        at = QPoint(cx - w / 2, h.bottom());
        break;
    case PlacementUtils::Left:
        at = QPoint(h.left() - w, cy - hh / 2);
        break;
    case PlacementUtils::Right:
        at = QPoint(h.right(), cy - hh / 2);
        break;
    case PlacementUtils::TopLeft:
        at = QPoint(region.right() - w, region.bottom() - hh);
        break;
    case PlacementUtils::TopRight:
        at = QPoint(region.left(), region.bottom() - hh);
        break;
    case PlacementUtils::BottomLeft:
        at = QPoint(region.right() - w, region.top());
        break;
    case PlacementUtils::BottomRight:
        at = QPoint(region.left(), region.top());
        break;
    default:
        break;
    }
    // A bubble that would leave the overlay, or the screen where the window is larger than the
    // screen, is pushed back inside, so that no text is cut off.
    QRect bounds = overlay;
    if (QScreen* screen = this->screen(); screen && isVisible()) {
        const QRect available = screen->availableGeometry();
        const QRect visible = overlay & QRect(mapFromGlobal(available.topLeft()), available.size());
        // If the part on the screen cannot hold the bubble, the whole overlay remains the limit.
        if (visible.width() >= w && visible.height() >= hh)
            bounds = visible;
    }
    // right() is inclusive, hence the + 1: in bounds 800 wide, a 220 wide bubble gets x = 580 at
    // most. The outer qMax wins, so a bubble wider than the bounds starts at their left edge.
    at.setX(qMax(bounds.left(), qMin(at.x(), bounds.right() + 1 - w)));
    at.setY(qMax(bounds.top(), qMin(at.y(), bounds.bottom() + 1 - hh)));
    ui.hintFrame->move(at);
}

void HighlightTooltip::PlaceArrow(Placement side)
{
    UI& ui = *m_ui;
    ui.arrowLayout->removeWidget(ui.arrow);
    int row = 0;
    int column = 0;
    Qt::Alignment alignment = Qt::AlignCenter;
    switch (side) {
    case PlacementUtils::Top:
        row = 0, column = 1;
        break;
    case PlacementUtils::Bottom:
        row = 2, column = 1;
        break;
    case PlacementUtils::Left:
        row = 1, column = 0;
        break;
    case PlacementUtils::Right:
        row = 1, column = 2;
        break;
    // For corners the arrow stays in the text's row, pressed against its side and aligned with its
    // top or bottom, instead of using a corner cell.
    case PlacementUtils::TopLeft:
        row = 1, column = 0, alignment = Qt::AlignRight | Qt::AlignTop;
        break;
    case PlacementUtils::TopRight:
        row = 1, column = 2, alignment = Qt::AlignLeft | Qt::AlignTop;
        break;
    case PlacementUtils::BottomLeft:
        row = 1, column = 0, alignment = Qt::AlignRight | Qt::AlignBottom;
        break;
    case PlacementUtils::BottomRight:
        row = 1, column = 2, alignment = Qt::AlignLeft | Qt::AlignBottom;
        break;
    default:
        break;
    }
    // Qt does not re-evaluate style sheet selectors when a dynamic property changes, so the arrow
    // is repolished. That comes before adjustSize, which then sees the newly styled arrow.
    ui.arrow->setProperty("direction", PlacementUtils::KeyName(side));
    RepolishStyle(ui.arrow);
    ui.arrowLayout->addWidget(ui.arrow, row, column, alignment);
    // The first addWidget moves the arrow from the overlay to the bubble, and a change of parent
    // hides a widget.
    ui.arrow->show();
    ui.hintFrame->adjustSize();
}

bool HighlightTooltip::eventFilter(QObject* watched, QEvent* event)
{
    // Placing the hint can resize textFrame, which would call this filter again and start another
    // placement.
    if (m_ui->inFilter)
        return false;
    Core::ScopedFunctionCall guard([this] { m_ui->inFilter = true; }, [this] { m_ui->inFilter = false; });
    switch (event->type()) {
    case QEvent::Resize:
        // For the parent, this runs before the base filter resizes the overlay; that resize then
        // repeats the layout through resizeEvent.
        if (isVisible() && ((watched == parentWidget() && m_ui->positioner) || watched == m_ui->textFrame))
            SetHighlightRect(m_ui->highlightFrame->geometry());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // Clicks that the bubble's children leave unhandled end here instead of travelling on to
        // the overlay, where a release can hide it.
        if (watched == m_ui->hintFrame)
            return true;
        break;
    default:
        break;
    }
    return TransparentOverlay::eventFilter(watched, event);
}

void HighlightTooltip::mousePressEvent(QMouseEvent* event)
{
    // Presses on the dimmed part stop here: they never reach the window under the overlay.
    event->accept();
}

void HighlightTooltip::mouseReleaseEvent(QMouseEvent* event)
{
    TransparentOverlay::mouseReleaseEvent(event);
    // QWidget's handler ignores the event, so accepting it has to come after that call.
    event->accept();
    if (m_ui->hintFrame->isVisible() && m_ui->hintFrame->geometry().contains(event->pos()))
        return;
    hide();
}

void HighlightTooltip::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Exit) {
        hide();
        return;
    }
    // QWidget ignores other keys, so they go on to the parent.
    TransparentOverlay::keyPressEvent(event);
}

void HighlightTooltip::resizeEvent(QResizeEvent* event)
{
    TransparentOverlay::resizeEvent(event);
    // The background, mask and bubble depend on the overlay's size, so they are rebuilt even when
    // no positioner exists to find the target again.
    SetHighlightRect(m_ui->highlightRect);
    if (m_ui->positioner)
        m_ui->positioner->SnapToTarget();
}

void HighlightTooltip::showEvent(QShowEvent* event)
{
    // The base handler raises the overlay and fits it to the parent, so the target is looked up
    // only after that. Focus is needed for Escape to arrive here.
    TransparentOverlay::showEvent(event);
    setFocus(Qt::PopupFocusReason);
    if (m_ui->positioner)
        m_ui->positioner->SnapToTarget();
}

} // namespace Velmora::Converter
