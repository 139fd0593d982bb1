/*
 * Shows a small clickable hint that gets out of the way by itself. The constructor builds a row of
 * picture, text and close button in a frame with an arrow next to it, and SetBeside switches
 * between a wrapped form with the arrow and a single line without it. While the hint is visible,
 * showEvent and hideEvent keep an event filter on the whole application, through which eventFilter
 * notices presses elsewhere in the window.
 */
#include "MainFormHelpTooltip.h"

#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace Velmora::Converter {

struct MainFormHelpTooltip::UI
{
    QPushButton* closeButton = nullptr;
    QLabel* text = nullptr;
};

MainFormHelpTooltip::MainFormHelpTooltip(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<UI>())
{
    setObjectName("mainFormHelpHint");
    m_ui->closeButton = new QPushButton();
    m_ui->closeButton->setObjectName("closeButton");
    m_ui->closeButton->setCursor(Qt::PointingHandCursor);
    m_ui->text = new QLabel();
    m_ui->text->setObjectName("text");
    m_ui->text->setWordWrap(true);
    m_ui->text->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so clicks on the text are picked up in eventFilter.
    m_ui->text->installEventFilter(this);
    auto* image = new QLabel();
    image->setObjectName("image");
    auto* arrow = new QLabel();
    arrow->setObjectName("arrow");
    auto* frame = new LoomPane();
    frame->setObjectName("hintFrame");

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(frame, 1, Qt::AlignTop);
    layout->addWidget(arrow, 0, Qt::AlignTop);

    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    // Picture, text and close button in one row: the hint is no taller than its text.
    auto* textRow = new QHBoxLayout();
    textRow->setContentsMargins(0, 0, 0, 0);
    textRow->setSpacing(0);
    textRow->setSizeConstraint(QLayout::SetMinimumSize);
    textRow->addWidget(image, 0, Qt::AlignVCenter);
    textRow->addWidget(m_ui->text, 1, Qt::AlignVCenter);
    textRow->addWidget(m_ui->closeButton, 0, Qt::AlignVCenter);
    frameLayout->addLayout(textRow);

    connect(m_ui->closeButton, &QPushButton::clicked, this, &QWidget::hide);
    Retranslate();
}

void MainFormHelpTooltip::SetBeside(bool beside)
{
    // An unset property also converts to false, so the validity test lets a first SetBeside(false)
    // do its work.
    if (property("beside").toBool() == beside && property("beside").isValid())
        return;
    setProperty("beside", beside);
    m_ui->text->setWordWrap(!beside);
    if (auto* arrow = findChild<QLabel*>("arrow"))
        arrow->setVisible(!beside);
    // Style sheet rules that depend on the property take effect only after a repolish, and they
    // may concern the children as well as the hint itself.
    QList<QWidget*> widgets = findChildren<QWidget*>();
    widgets << this;
    for (QWidget* widget : widgets) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
    // One line: the text keeps its whole width (the style sheet's limits are for wrapped text).
    if (beside) {
        // This has to follow the repolish, which can set the style sheet's width limits again.
        m_ui->text->setMinimumWidth(0);
        m_ui->text->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_ui->text->updateGeometry();
    // Layouts cache their size hints. They are dropped and recomputed at once, so that the resize
    // below uses the new form's size.
    for (QWidget* widget : widgets)
        if (widget->layout())
            widget->layout()->invalidate();
    layout()->activate();
    resize(sizeHint());
}

// Once this destructor has run, a hide no longer reaches this class's hideEvent, so the filter is
// removed here. Removing one that is not installed does nothing.
MainFormHelpTooltip::~MainFormHelpTooltip()
{
    qApp->removeEventFilter(this);
}

void MainFormHelpTooltip::Retranslate()
{
    m_ui->text->setText(QCoreApplication::translate(
        "Tutorial", "Click on the question button after adding files if you need help."));
    m_ui->closeButton->setToolTip(QCoreApplication::translate("Tutorial", "Close"));
    // The new text may need another size; a hidden hint is not resized here.
    if (isVisible())
        adjustSize();
}

void MainFormHelpTooltip::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QWidget::changeEvent(event);
}

bool MainFormHelpTooltip::eventFilter(QObject* watched, QEvent* event)
{
    // While shown, the hint filters both the application and the label. The application's filter
    // runs first and returning true ends delivery, so one click emits TextClicked once.
    if (watched == m_ui->text && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit TextClicked();
        return true;
    }
    // While shown, a press anywhere else in the window puts the hint away, so that it never keeps
    // covering the controls under it.
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        // An application filter also sees objects that are not widgets, such as native window
        // objects, and these are skipped. The position is relative to the watched widget, so the
        // global one is mapped. Presses in other windows leave the hint alone, and the press
        // itself still goes on to its widget.
        auto* widget = qobject_cast<QWidget*>(watched);
        const QPoint at = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPos());
        if (widget && widget->window() == window() && !rect().contains(at))
            hide();
    }
    return QWidget::eventFilter(watched, event);
}

void MainFormHelpTooltip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    qApp->installEventFilter(this);
}

void MainFormHelpTooltip::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

} // namespace Velmora::Converter
