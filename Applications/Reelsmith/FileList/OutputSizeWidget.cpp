/*
 * Turns mouse, focus and enabled state into the property "stateTag", so that a style sheet can
 * draw the widget by state. TrackState sets the first tag and makes the widget its own event
 * filter; eventFilter then maps events to tags and keeps m_underCursor between them. The derived
 * constructors run setupUi before TrackState, because the state depends on a label that setupUi
 * creates.
 */
#include "OutputSizeWidget.h"

#include "Applications/Reelsmith/Widgets/ComboBoxButton.h"
#include "ui_OutputSizeWidget.h"
#include "ui_QualityWidget.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QVariant>

namespace Velmora {
namespace {

// Qt does not match style sheet rules again when a dynamic property changes; unpolish and polish
// force it. Children are included, as a rule can select them through the parent's property.
void Repolish(QWidget* widget)
{
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->style()->unpolish(child);
        child->style()->polish(child);
    }
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

StateTaggedWidget::StateTaggedWidget(QWidget* parent)
    : QWidget(parent)
{
}

void StateTaggedWidget::setStateTag(QString tag)
{
    // An unset property also reads as an empty string, so isValid lets a first empty tag through.
    if (property("stateTag").toString() == tag && property("stateTag").isValid())
        return;
    setProperty("stateTag", tag);
    Repolish(this);
}

bool StateTaggedWidget::IsDisabled() const
{
    QWidget* label = WatchedLabel();
    return !isEnabled() || (label && !label->isEnabled());
}

void StateTaggedWidget::UpdateState()
{
    setStateTag(IsDisabled() ? "disabled" : "normal");
}

// Not done in the base constructor, where the pure virtual WatchedLabel could not be called yet.
void StateTaggedWidget::TrackState()
{
    UpdateState();
    installEventFilter(this);
}

bool StateTaggedWidget::IsUnderCursor() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(QCursor::pos());
}

bool StateTaggedWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this)
        return QWidget::eventFilter(watched, event);
    if (IsDisabled()) {
        setStateTag("disabled");
        return false;
    }
    // The real cursor position decides, so a Leave with the cursor still inside keeps the tag.
    auto leaveCheck = [this] {
        if (!IsUnderCursor()) {
            m_underCursor = false;
            UpdateState();
        }
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        setStateTag(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton ? "pressed" : "hover");
        leaveCheck();
        break;
    case QEvent::MouseButtonRelease:
        setStateTag(m_underCursor ? "hover" : "normal");
        break;
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (rect().contains(mouse->pos())) {
            m_underCursor = true;
            setStateTag(mouse->buttons() & Qt::LeftButton ? "pressed" : "hover");
        } else {
            // While a button is held, moves arrive from outside the widget too. The tag becomes
            // "hover" there, but with m_underCursor false a release outside gives "normal".
            m_underCursor = false;
            setStateTag("hover");
        }
        break;
    }
    case QEvent::FocusOut:
        m_underCursor = false;
        setStateTag("normal");
        break;
    case QEvent::Enter:
        m_underCursor = true;
        setStateTag("hover");
        break;
    case QEvent::Leave:
        leaveCheck();
        break;
    default:
        break;
    }
    // False lets the widget handle the event itself as well.
    return false;
}

OutputSizeWidget::OutputSizeWidget(QWidget* parent)
    : StateTaggedWidget(parent)
    , m_ui(new Ui_OutputSizeWidget)
{
    m_ui->setupUi(this);
    TrackState();
}

OutputSizeWidget::~OutputSizeWidget()
{
    // The child widgets belong to this widget; just the struct of pointers is freed here.
    delete m_ui;
}

Converter::ElidingTextLabel* OutputSizeWidget::GetOutputFilesize() const
{
    return m_ui->outputFileSize;
}
Converter::ElidingTextLabel* OutputSizeWidget::GetOutputDropDown() const
{
    return m_ui->sizeDropDown;
}
Converter::ElidingTextLabel* OutputSizeWidget::GetOutputSizeIcon() const
{
    return m_ui->outputfilesizeicon;
}
QWidget* OutputSizeWidget::WatchedLabel() const
{
    return m_ui->outputFileSize;
}

QualityWidget::QualityWidget(QWidget* parent)
    : StateTaggedWidget(parent)
    , m_ui(new Ui_QualityWidget)
{
    m_ui->setupUi(this);
    TrackState();
}

QualityWidget::~QualityWidget()
{
    delete m_ui;
}

Converter::ElidingTextLabel* QualityWidget::GetQualityLabel() const
{
    return m_ui->qualityLabel;
}
Converter::ElidingTextLabel* QualityWidget::GetOutputFilesize() const
{
    return m_ui->outputFileSize;
}
Converter::ElidingTextLabel* QualityWidget::GetQualityDropDown() const
{
    return m_ui->qualityDropDown;
}
Converter::ElidingTextLabel* QualityWidget::GetOutputSizeIcon() const
{
    return m_ui->outputfilesizeicon;
}
QWidget* QualityWidget::WatchedLabel() const
{
    return m_ui->qualityLabel;
}

} // namespace Velmora
