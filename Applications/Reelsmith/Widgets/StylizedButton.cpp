/*
 * Turns mouse, focus and enabled-state events into one state tag for style sheets, and builds a
 * drop-down button and a combo-box button on top of that. The event handlers let Qt act first,
 * store what changed in Impl and call UpdateStateTag, which picks the tag and hands it to
 * SetStateTag. Checking a drop-down button emits a request; ShowDropDown then watches the widget
 * it is given, and that widget's Hide event unchecks the button again. The eliding label keeps the
 * full text apart from the shown one and cuts it afresh when the text, mode, size or font changes.
 */
#include "StylizedButton.h"

#include "Applications/Reelsmith/Widgets/ComboBoxButton.h"
#include "Applications/Reelsmith/Widgets/DeferredRepolish.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "Applications/Reelsmith/Widgets/LoomPane.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariant>

namespace Velmora::Converter {

// ---- StylizedButton -------------------------------------------------------------------------

struct StylizedButton::Impl
{
    explicit Impl(StylizedButton* owner)
        : button(owner)
    {
    }

    void UpdateStateTag()
    {
        // The first match wins, so a checked button stays "checked" while it is pressed or
        // hovered. A press dragged off the button gives "hovered" rather than "normal", and
        // dragging back gives "pressed" again.
        QString tag;
        if (disabled)
            tag = "disabled";
        else if (button->isChecked())
            tag = "checked";
        else if (pressed)
            tag = underMouse ? "pressed" : "hovered";
        else if (underMouse)
            tag = "hovered";
        else
            tag = "normal";
        button->SetStateTag(tag);
    }

    StylizedButton* button;
    // Set by enter and leave events, and by the hit test in mouseMoveEvent during a press. Losing
    // focus clears it as well.
    bool underMouse = false;
    // True from a left press until the left release, even while the pointer is dragged outside.
    bool pressed = false;
    bool disabled = false;
};

StylizedButton::StylizedButton(QWidget* parent)
    : QPushButton(parent)
    , m_impl(new Impl(this))
{
    m_impl->disabled = !isEnabled();
    m_impl->UpdateStateTag();
    // Covers checks made from code too, which come with no mouse event to refresh the tag.
    connect(this, &QPushButton::toggled, this, [this](bool) { m_impl->UpdateStateTag(); });
}

StylizedButton::~StylizedButton() = default;

void StylizedButton::SetStateTag(const QString& tag)
{
    // Enter, leave and move events often lead to the same tag; returning here spares a style pass
    // over the button's tree.
    if (property("stateTag").toString() == tag)
        return;
    setProperty("stateTag", tag);
    // Before the button is next drawn: the rows of a list change together, in sight or not.
    RepolishStyleWhenSeen(this, "stateTag");
}

void StylizedButton::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_impl->pressed = true;
        m_impl->UpdateStateTag();
    }
}

void StylizedButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class runs first, so a click or toggle it emits is handled while `pressed` is still
    // true; the tag is settled afterwards.
    QPushButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_impl->pressed = false;
        m_impl->UpdateStateTag();
    }
}

void StylizedButton::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    // Without a press, enterEvent and leaveEvent keep `underMouse`. During one, Qt goes on sending
    // moves to the pressed button even from outside it, so the hit test must tell whether the
    // pointer is still over it.
    if (!m_impl->pressed)
        return;
    const bool hit = hitButton(event->localPos().toPoint());
    if (hit != m_impl->underMouse) {
        m_impl->underMouse = hit;
        m_impl->UpdateStateTag();
    }
}

void StylizedButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    // The highlight goes with the focus even if the pointer rests on the button; it returns with
    // the next enter event, or with a move over the button during a press.
    if (m_impl->underMouse) {
        m_impl->underMouse = false;
        m_impl->UpdateStateTag();
    }
}

void StylizedButton::enterEvent(QEvent* event)
{
    QPushButton::enterEvent(event);
    if (isEnabled()) {
        m_impl->underMouse = true;
        m_impl->UpdateStateTag();
    }
}

void StylizedButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    if (isEnabled()) {
        m_impl->underMouse = false;
        m_impl->UpdateStateTag();
    }
}

void StylizedButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_impl->disabled = !isEnabled();
        m_impl->UpdateStateTag();
    }
}

// ---- DropDownButton -------------------------------------------------------------------------

DropDownButton::DropDownButton(QWidget* parent)
    : StylizedButton(parent)
{
    setCheckable(true);
    // Unchecking emits nothing, so OnHideDropDown can uncheck the button without asking for a new
    // drop-down.
    connect(this, &QPushButton::toggled, this, [this](bool checked) {
        if (checked)
            emit DropDownRequested();
    });
}

DropDownButton::~DropDownButton()
{
    if (m_dropDown)
        m_dropDown->removeEventFilter(this);
}

// The function replaces the default placement in ShowDropDown and is passed this button, not the
// drop-down.
void DropDownButton::SetPositioner(const std::function<void(QWidget*)>& positioner)
{
    m_positioner = positioner;
}

void DropDownButton::ShowDropDown(QWidget* dropDown, bool blockSignals)
{
    if (!dropDown)
        return;
    // The filter reports the Hide event that ends the drop-down. Installing it again on the same
    // widget does not double it, as Qt keeps one entry per filter object.
    dropDown->installEventFilter(this);
    // With the button as its focus proxy, the setFocus call below puts the focus on the button,
    // not on the drop-down.
    dropDown->setFocusProxy(this);
    dropDown->setFocus(Qt::OtherFocusReason);
    const QSignalBlocker restore(dropDown); // restores the earlier blocking state on leaving
    // The blocker has just blocked the signals; this sets the state the caller wants during
    // showing and placing. False lets signals through even if they were blocked before the call.
    dropDown->blockSignals(blockSignals);
    dropDown->show();
    // Placed after show(), when a widget not sized before has its real width. By default the right
    // edges line up under the button: with a button 200 wide and 30 high and a drop-down 260 wide,
    // the offset is (-60, 30).
    if (m_positioner)
        m_positioner(this);
    else
        dropDown->move(mapToGlobal(QPoint(width() - dropDown->width(), height())));
    // A replaced drop-down is no longer watched, so hiding it later does not uncheck the button
    // that now serves another one.
    if (m_dropDown && m_dropDown != dropDown)
        m_dropDown->removeEventFilter(this);
    m_dropDown = dropDown;
}

// Returns the button to its closed state, however the drop-down came to be hidden. The pointer is
// cleared last, so the next ShowDropDown starts with nothing to unhook.
void DropDownButton::OnHideDropDown()
{
    clearFocus();
    setChecked(false);
    if (m_dropDown) {
        m_dropDown->removeEventFilter(this);
        m_dropDown = nullptr;
    }
}

// Blocking signals silences the drop-down's own listeners, but event filters still run: if this is
// the widget being watched, hide() still resets the button through eventFilter. Deletion waits for
// the event loop, so handlers of the widget still on the stack can finish.
void DropDownButton::DiscardDropDown(QWidget* dropDown)
{
    if (!dropDown)
        return;
    dropDown->blockSignals(true);
    dropDown->hide();
    dropDown->deleteLater();
}

bool DropDownButton::eventFilter(QObject* watched, QEvent* event)
{
    if (m_dropDown && watched == m_dropDown && event->type() == QEvent::Hide)
        OnHideDropDown();
    // The base class returns false, so the drop-down still receives the event.
    return QObject::eventFilter(watched, event);
}

// ---- ElidingTextLabel -----------------------------------------------------------------------

ElidingTextLabel::ElidingTextLabel(QWidget* parent)
    : QLabel(parent)
{
    // Names of files, tracks and formats come from outside: never read as markup.
    setTextFormat(Qt::PlainText);
}

void ElidingTextLabel::SetOriginalText(const QString& text)
{
    if (text == m_originalText)
        return;
    m_originalText = text;
    // Tool tips guess whether a text is markup. The conversion escapes it, so a name such as
    // "<b>a" shows literally, and as rich text a long name can wrap.
    setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
    UpdateShownText();
}

void ElidingTextLabel::SetElideMode(Qt::TextElideMode mode)
{
    m_elideMode = mode;
    UpdateShownText();
}

// Allows a width of just three dots where the size policy lets the label shrink; the plain QLabel
// hint would hold it to the width of its current text.
QSize ElidingTextLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    hint.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("...")));
    return hint;
}

void ElidingTextLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateShownText();
}

void ElidingTextLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The cut depends on font metrics, so a new font or style needs a new one even at the same
    // width.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        UpdateShownText();
}

// Cuts from the original text, never from what is shown, so a label made wider gets its lost
// characters back. Margins can make the contents width negative, hence the floor of 0.
void ElidingTextLabel::UpdateShownText()
{
    const int available = contentsRect().width();
    setText(fontMetrics().elidedText(m_originalText, m_elideMode, qMax(available, 0)));
}

// ---- ComboBoxButton -------------------------------------------------------------------------

struct ComboBoxButton::Impl
{
    // The labels take `frame` as their parent, so it must stay the first member: members are
    // initialised in the order they are declared. The widgets belong to the Qt parent tree, and
    // Impl just points at them.
    explicit Impl(ComboBoxButton* button)
        : frame(new LoomPane(button))
        , iconLabel(new QLabel(frame))
        , textLabel(new ElidingTextLabel(frame))
        , arrowLabel(new QLabel(frame))
    {
        // The object names are what style-sheet rules can select these parts by.
        frame->setObjectName("mainContentFrame");
        iconLabel->setObjectName("iconLabel");
        textLabel->setObjectName("textLabel");
        arrowLabel->setObjectName("arrowLabel");
        textLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        textLabel->SetElideMode(Qt::ElideRight);

        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(iconLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // The text alone has a stretch factor, so it takes the spare width and keeps the arrow at
        // the right edge.
        row->addWidget(textLabel, 1);
        row->addStretch(0);
        row->addWidget(arrowLabel, 0, Qt::AlignRight | Qt::AlignVCenter);

        auto* column = new QVBoxLayout(button);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(frame);
    }

    LoomPane* frame;
    QLabel* iconLabel;
    ElidingTextLabel* textLabel;
    QLabel* arrowLabel;
};

ComboBoxButton::ComboBoxButton(QWidget* parent)
    : DropDownButton(parent)
    , m_impl(new Impl(this))
{
}

ComboBoxButton::~ComboBoxButton() = default;

void ComboBoxButton::SetButtonText(const QString& text)
{
    m_impl->textLabel->SetOriginalText(text);
}

QString ComboBoxButton::GetButtonText() const
{
    return m_impl->textLabel->GetOriginalText();
}

void ComboBoxButton::SetTextElideMode(Qt::TextElideMode mode)
{
    m_impl->textLabel->SetElideMode(mode);
}

} // namespace Velmora::Converter
