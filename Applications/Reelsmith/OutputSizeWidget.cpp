/*
 * Builds two small display widgets, one showing an output size and one showing size and quality,
 * and marks each with a state that a style sheet can match. Mouse and focus events of the widget
 * pass through an event filter, which picks "normal", "hover", "pressed" or "disabled" and stores
 * it in the stateTag property; a change of tag restyles the widget and its children. Each widget
 * names one label whose enabled state counts as its own. The labels must exist before tracking
 * starts, so the constructors run setupUi first and TrackState after it.
 */
#include "OutputSizeWidget.h"

#include "ComboBoxButton.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

namespace Velmora {
namespace {

using Label = Converter::ElidingTextLabel;

// The parent owns the label. The object name and the property set here are what style rules and
// other code can find it by.
Label* NewLabel(QWidget* parent, const QString& name)
{
    auto* label = new Label(parent);
    label->setObjectName(name);
    label->setFocusPolicy(Qt::NoFocus);
    // Text with angle brackets is shown as it stands instead of being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setProperty("transcoderDataItemWidget", true);
    return label;
}

// A layout on `parent` named `name`, with no spacing and no margins.
template <class Layout>
Layout* TightLayout(QWidget* parent, const char* name)
{
    auto* layout = new Layout(parent);
    layout->setObjectName(name);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The "container" child of `w` that holds the labels, added to `outer`.
QWidget* AddContainer(QWidget* w, QBoxLayout* outer)
{
    auto* container = new QWidget(w);
    container->setObjectName("container");
    outer->addWidget(container);
    return container;
}

// Qt evaluates style rules on a property when a widget is polished, so a changed property has no
// visible effect until this is done. The children are included because a rule may style a label by
// the state of the widget around it.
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

// Holds plain pointers to widgets that belong to their Qt parents, so deleting this struct deletes
// none of them. The pointers are null until setupUi has run.
struct Ui_OutputSizeWidget
{
    QWidget* container = nullptr;
    Label* outputfilesizeicon = nullptr;
    Label* outputFileSize = nullptr;
    Label* sizeDropDown = nullptr;

    void setupUi(QWidget* w)
    {
        w->resize(173, 41);
        w->setFocusPolicy(Qt::NoFocus);
        container = AddContainer(w, TightLayout<QHBoxLayout>(w, "horizontalLayout_2"));
        container->setFocusPolicy(Qt::NoFocus);
        auto* inner = TightLayout<QHBoxLayout>(container, "horizontalLayout");
        outputfilesizeicon = NewLabel(container, "outputfilesizeicon");
        outputfilesizeicon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        outputFileSize = NewLabel(container, "outputFileSize");
        outputFileSize->setProperty("dynamicTooltip", false);
        sizeDropDown = NewLabel(container, "sizeDropDown");
        sizeDropDown->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        inner->addWidget(outputfilesizeicon);
        inner->addWidget(outputFileSize);
        inner->addWidget(sizeDropDown);
        w->setWindowTitle(QCoreApplication::translate("OutputSizeWidget", "Form"));
        outputFileSize->setToolTip(QCoreApplication::translate("OutputSizeWidget", "Size and quality"));
        outputFileSize->SetOriginalText(QCoreApplication::translate("OutputSizeWidget", "0 Bytes"));
        // Read back from the label, so it must follow SetOriginalText; the property then holds the
        // same translated text.
        outputFileSize->setProperty("originalText", outputFileSize->GetOriginalText());
    }
};

// The same arrangement with a quality label between the size and the drop-down label. The
// ownership is the same too: the widgets belong to their parents.
struct Ui_QualityWidget
{
    QWidget* container = nullptr;
    Label* outputfilesizeicon = nullptr;
    Label* outputFileSize = nullptr;
    Label* qualityLabel = nullptr;
    Label* qualityDropDown = nullptr;

    void setupUi(QWidget* w)
    {
        w->resize(298, 46);
        container = AddContainer(w, TightLayout<QVBoxLayout>(w, "verticalLayout"));
        auto* inner = TightLayout<QHBoxLayout>(container, "horizontalLayout");
        outputfilesizeicon = NewLabel(container, "outputfilesizeicon");
        outputFileSize = NewLabel(container, "outputFileSize");
        outputFileSize->setProperty("dynamicTooltip", false);
        qualityLabel = NewLabel(container, "qualityLabel");
        // The quality label takes the spare width, so the drop-down label after it is pushed to
        // the right edge.
        qualityLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        qualityLabel->setProperty("dynamicTooltip", false);
        qualityDropDown = NewLabel(container, "qualityDropDown");
        inner->addWidget(outputfilesizeicon);
        inner->addWidget(outputFileSize);
        // The layout's own spacing is 0, so the gap between size and quality has to be added by
        // hand.
        inner->addSpacing(5);
        inner->addWidget(qualityLabel);
        inner->addWidget(qualityDropDown);
        w->setWindowTitle(QString());
        outputFileSize->setToolTip(QCoreApplication::translate("QualityWidget", "Size and quality"));
        qualityLabel->setToolTip(QCoreApplication::translate("QualityWidget", "Size and quality"));
        outputFileSize->SetOriginalText(QCoreApplication::translate("QualityWidget", "0 Bytes"));
        qualityLabel->SetOriginalText(QCoreApplication::translate("QualityWidget", "No quality"));
    }
};

// Does not start tracking itself: TrackState asks for WatchedLabel, which reads the derived
// class's m_ui, and that exists only once the derived constructor runs.
StateTaggedWidget::StateTaggedWidget(QWidget* parent)
    : QWidget(parent)
{
}

void StateTaggedWidget::setStateTag(QString tag)
{
    // Mouse moves repeat the same tag many times, and restyling each time would be wasted work.
    // The isValid test lets a first empty tag through, since an unset property also reads as an
    // empty string.
    if (property("stateTag").toString() == tag && property("stateTag").isValid())
        return;
    setProperty("stateTag", tag);
    Repolish(this);
}

// The widget counts as disabled when either it or its watched label is. A null label is ignored.
bool StateTaggedWidget::IsDisabled() const
{
    QWidget* label = WatchedLabel();
    return !isEnabled() || (label && !label->isEnabled());
}

// Chooses between two tags only; the hover and pressed tags come from eventFilter.
void StateTaggedWidget::UpdateState()
{
    setStateTag(IsDisabled() ? "disabled" : "normal");
}

// To be called once the labels exist, as UpdateState reads one of them. The object filters its own
// events, so it sees them before its normal handlers do.
void StateTaggedWidget::TrackState()
{
    UpdateState();
    installEventFilter(this);
}

// Compares in screen coordinates with the cursor's present position, which may differ from the one
// an event was sent with.
bool StateTaggedWidget::IsUnderCursor() const
{
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(QCursor::pos());
}

// Only watches: for the widget's own events it returns false, so they still reach their normal
// handlers.
bool StateTaggedWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this)
        return QWidget::eventFilter(watched, event);
    // Being disabled wins over every event, so a click or a hover cannot change the look of a
    // disabled widget.
    if (IsDisabled()) {
        setStateTag("disabled");
        return false;
    }
    // A Leave event alone is not trusted to mean that the cursor is outside: the tag falls back
    // only if the position confirms it.
    auto leaveCheck = [this] {
        if (!IsUnderCursor()) {
            m_underCursor = false;
            UpdateState();
        }
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Only the left button gives the pressed look; a right click shows "hover".
        setStateTag(static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton ? "pressed" : "hover");
        leaveCheck();
        break;
    case QEvent::MouseButtonRelease:
        // Relies on m_underCursor from the moves before. When the button is dragged out and
        // released there, the move has cleared the flag and the tag becomes "normal".
        setStateTag(m_underCursor ? "hover" : "normal");
        break;
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (rect().contains(mouse->pos())) {
            m_underCursor = true;
            setStateTag(mouse->buttons() & Qt::LeftButton ? "pressed" : "hover");
        } else {
            // Moves outside the rectangle arrive while a button is held. The look stays "hover"
            // until the release, which then finds the flag cleared.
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
    return false;
}

OutputSizeWidget::OutputSizeWidget(QWidget* parent)
    : StateTaggedWidget(parent), m_ui(new Ui_OutputSizeWidget)
{
    m_ui->setupUi(this);
    TrackState();
}

OutputSizeWidget::~OutputSizeWidget()
{
    // Frees only the struct; the labels go with the widget as its children. The type is defined in
    // this file, so the deletion has to be here as well.
    delete m_ui;
}

Converter::ElidingTextLabel* OutputSizeWidget::GetOutputFilesize() const { return m_ui->outputFileSize; }
Converter::ElidingTextLabel* OutputSizeWidget::GetOutputDropDown() const { return m_ui->sizeDropDown; }
Converter::ElidingTextLabel* OutputSizeWidget::GetOutputSizeIcon() const { return m_ui->outputfilesizeicon; }
// The size label decides whether this widget looks disabled.
QWidget* OutputSizeWidget::WatchedLabel() const { return m_ui->outputFileSize; }

QualityWidget::QualityWidget(QWidget* parent)
    : StateTaggedWidget(parent), m_ui(new Ui_QualityWidget)
{
    m_ui->setupUi(this);
    TrackState();
}

QualityWidget::~QualityWidget()
{
    delete m_ui;
}

Converter::ElidingTextLabel* QualityWidget::GetQualityLabel() const { return m_ui->qualityLabel; }
Converter::ElidingTextLabel* QualityWidget::GetOutputFilesize() const { return m_ui->outputFileSize; }
Converter::ElidingTextLabel* QualityWidget::GetQualityDropDown() const { return m_ui->qualityDropDown; }
Converter::ElidingTextLabel* QualityWidget::GetOutputSizeIcon() const { return m_ui->outputfilesizeicon; }
// Here the quality label decides, so disabling the size label alone does not change the widget's
// tag.
QWidget* QualityWidget::WatchedLabel() const { return m_ui->qualityLabel; }

} // namespace Velmora
