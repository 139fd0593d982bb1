/*
 * Push buttons whose icon follows the mouse and the enabled state, and a variant that can turn
 * into a progress bar with its own cancel button. Mouse, hover and enabled events set flags in
 * DynamicIconButton::Impl, and Current() picks the icon from them, so a flag has to change before
 * setIcon is called. The variant keeps a second state block: SetProgressEnabled switches the mode,
 * SetProgress stores the value, and both ask for a repaint. In that mode paintEvent covers the
 * normal button, and presses and releases no longer reach the icon logic.
 */
#include "DynamicIconButton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

namespace Velmora {

struct DynamicIconButton::Impl
{
    // The values index both arrays below and are what GetCurrentIconIndex returns, so reordering
    // them changes what callers see. Count has to stay last because it sizes the arrays.
    enum {
        Normal,
        Hovered,
        Pressed,
        Disabled,
        Count
    };

    // Disabled wins over the mouse flags. A press that has been dragged off the button shows the
    // hovered icon: press inside gives Pressed, moving out gives Hovered, and releasing there
    // gives Normal.
    int Current() const
    {
        if (disabled)
            return Disabled;
        if (pressed)
            return hovered ? Pressed : Hovered;
        return hovered ? Hovered : Normal;
    }

    bool pressed = false;
    bool hovered = false;
    bool disabled = false;
    // Kept beside the icons because a QIcon cannot give back the path it was made from.
    QString paths[Count];
    QIcon icons[Count];
};

DynamicIconButton::DynamicIconButton(QWidget* parent)
    : QPushButton(parent)
    , m_impl(new Impl)
{
    // A child of a disabled parent is already disabled here, and an EnabledChange sent during base
    // construction could not have reached this class's changeEvent.
    m_impl->disabled = !isEnabled();
}

DynamicIconButton::DynamicIconButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
    , m_impl(new Impl)
{
    m_impl->disabled = !isEnabled();
}

DynamicIconButton::~DynamicIconButton() = default;

// Generates one getter and setter pair per state. An equal path returns early, which avoids
// rebuilding the icon. Whichever state was changed, the icon for Current() is set again, so a new
// hovered path does not show until the button is hovered. A state without a path has a null icon;
// no other state's icon stands in for it.
#define VELMORA_ICON_ACCESSORS(Name, Index)                                                                  \
    QString DynamicIconButton::GetIcon##Name() const                                                         \
    {                                                                                                        \
        return m_impl->paths[Impl::Index];                                                                   \
    }                                                                                                        \
    void DynamicIconButton::SetIcon##Name(const QString& path)                                               \
    {                                                                                                        \
        if (m_impl->paths[Impl::Index] == path)                                                              \
            return;                                                                                          \
        m_impl->paths[Impl::Index] = path;                                                                   \
        m_impl->icons[Impl::Index] = QIcon(path);                                                            \
        setIcon(m_impl->icons[m_impl->Current()]);                                                           \
    }
VELMORA_ICON_ACCESSORS(Normal, Normal)
VELMORA_ICON_ACCESSORS(Hovered, Hovered)
VELMORA_ICON_ACCESSORS(Pressed, Pressed)
VELMORA_ICON_ACCESSORS(Disabled, Disabled)
#undef VELMORA_ICON_ACCESSORS

int DynamicIconButton::GetCurrentIconIndex() const
{
    return m_impl->Current();
}

void DynamicIconButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_impl->pressed = true;
        setIcon(m_impl->icons[m_impl->Current()]);
    }
    QPushButton::mousePressEvent(event);
}

void DynamicIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Cleared before the base call, which emits clicked: its handlers then already see the
        // released state through GetCurrentIconIndex.
        m_impl->pressed = false;
        setIcon(m_impl->icons[m_impl->Current()]);
    }
    QPushButton::mouseReleaseEvent(event);
}

void DynamicIconButton::mouseMoveEvent(QMouseEvent* event)
{
    // While a button is held the widget grabs the mouse and gets no enter or leave events, so the
    // hover flag is kept up to date by hit testing. The icon is set only when the pointer crosses
    // the edge, not on every move.
    if (m_impl->pressed) {
        const bool hit = hitButton(event->localPos().toPoint());
        if (hit != m_impl->hovered) {
            m_impl->hovered = hit;
            setIcon(m_impl->icons[m_impl->Current()]);
        }
    }
    QPushButton::mouseMoveEvent(event);
}

void DynamicIconButton::enterEvent(QEvent* event)
{
    if (isEnabled()) {
        m_impl->hovered = true;
        setIcon(m_impl->icons[m_impl->Current()]);
    }
    QPushButton::enterEvent(event);
}

void DynamicIconButton::leaveEvent(QEvent* event)
{
    if (isEnabled()) {
        m_impl->hovered = false;
        setIcon(m_impl->icons[m_impl->Current()]);
    }
    QPushButton::leaveEvent(event);
}

void DynamicIconButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        m_impl->disabled = !isEnabled();
        setIcon(m_impl->icons[m_impl->Current()]);
    }
    QPushButton::changeEvent(event);
}

// ---- ProgressButton -------------------------------------------------------------------------

struct ProgressButton::Impl
{
    bool enabled = false;
    int progress = 0;
    // The colours start invalid, which paintEvent reads as "use the palette"; setting an invalid
    // colour later returns to that.
    QColor background;
    QColor line;
    QColor text;
    // A font description in the form QFont::fromString reads; empty means the default font.
    QString font;
    QPushButton* cancel = nullptr;
};

namespace {

void BuildCancelButton(ProgressButton* button, QPushButton*& cancel)
{
    cancel = new QPushButton(button);
    cancel->setObjectName("cancelButton");
    cancel->setCursor(Qt::PointingHandCursor);
    // A picture from the icon set, or a cross where there is none: never a blank button.
    const QIcon icon = QIcon::fromTheme(QStringLiteral("dialog-cancel"));
    cancel->setIcon(icon);
    if (icon.isNull())
        cancel->setText(QStringLiteral("\u00d7"));
    // A free function has no tr(), so the class name is given as the translation context by hand.
    cancel->setToolTip(QCoreApplication::translate("Velmora::ProgressButton", "Cancel"));
    // Hidden explicitly, since a child is otherwise shown along with its parent;
    // SetProgressEnabled(true) brings it up.
    cancel->hide();
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(cancel);
}

} // namespace

ProgressButton::ProgressButton(QWidget* parent)
    : ProgressButton(QString(), parent)
{
}

ProgressButton::ProgressButton(const QString& text, QWidget* parent)
    : DynamicIconButton(text, parent)
    , m_impl(new Impl)
{
    BuildCancelButton(this, m_impl->cancel);
    // The click only goes on to Canceled. The progress display stays until
    // SetProgressEnabled(false) is called.
    connect(m_impl->cancel, &QPushButton::clicked, this, &ProgressButton::Canceled);
}

ProgressButton::~ProgressButton() = default;

QColor ProgressButton::GetBackgroundColor() const
{
    return m_impl->background;
}
QColor ProgressButton::GetProgressLineColor() const
{
    return m_impl->line;
}
QColor ProgressButton::GetTextColor() const
{
    return m_impl->text;
}
QString ProgressButton::GetProgressFont() const
{
    return m_impl->font;
}
bool ProgressButton::IsProgressEnabled() const
{
    return m_impl->enabled;
}
int ProgressButton::GetProgress() const
{
    return m_impl->progress;
}

int ProgressButton::GetFilledWidth() const
{
    // Rounded down to whole pixels: 33 percent of a width of 250 is 82.5, so 82.
    return int(float(m_impl->progress) / 100.0f * float(width()));
}

void ProgressButton::SetBackgroundColor(const QColor& color)
{
    // An equal colour emits nothing, so objects connected to each other's change signals settle
    // instead of looping. The other colour setters and SetProgressFont do the same.
    if (color == m_impl->background)
        return;
    m_impl->background = color;
    emit BackgroundColorChanged(color);
}

void ProgressButton::SetProgressLineColor(const QColor& color)
{
    if (color == m_impl->line)
        return;
    m_impl->line = color;
    emit ProgressLineColorChanged(color);
}

void ProgressButton::SetTextColor(const QColor& color)
{
    if (color == m_impl->text)
        return;
    m_impl->text = color;
    emit TextColorChanged(color);
}

void ProgressButton::SetProgressFont(const QString& font)
{
    if (font == m_impl->font)
        return;
    m_impl->font = font;
    emit ProgressFontChanged(font);
}

void ProgressButton::SetProgressEnabled(bool enabled)
{
    m_impl->enabled = enabled;
    m_impl->cancel->setVisible(enabled);
    update();
}

void ProgressButton::SetProgress(const Velmora::Progress& progress)
{
    // GetFilledWidth and the percentage label use this value without a range check of their own,
    // so the bounds have to be applied here. It is stored even while progress is off.
    m_impl->progress = Saturate(progress.percentage, 0, 100);
    update();
}

void ProgressButton::mousePressEvent(QMouseEvent* event)
{
    // Without the base call the event stays accepted, so the press is not passed on to the parent
    // widget either. The cancel button is a child and receives its own mouse events.
    if (!m_impl->enabled)
        DynamicIconButton::mousePressEvent(event);
}

void ProgressButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_impl->enabled)
        DynamicIconButton::mouseReleaseEvent(event);
}

void ProgressButton::paintEvent(QPaintEvent* event)
{
    // The normal button is painted first and then covered completely by the background rectangle.
    // The cancel button stays visible because children are painted after their parent.
    QPushButton::paintEvent(event);
    if (!m_impl->enabled)
        return;
    // Colours the style sheet leaves unset come from the palette, so the bar always shows.
    const QColor background =
        m_impl->background.isValid() ? m_impl->background : palette().color(QPalette::Button);
    const QColor line = m_impl->line.isValid() ? m_impl->line : palette().color(QPalette::Highlight);
    const QColor text = m_impl->text.isValid() ? m_impl->text : palette().color(QPalette::ButtonText);
    QPainter painter(this);
    painter.setPen(background);
    painter.setBrush(QBrush(background, Qt::SolidPattern));
    painter.drawRect(0, 0, width(), height());
    painter.setPen(line);
    painter.setBrush(QBrush(line, Qt::SolidPattern));
    painter.drawRect(0, 0, GetFilledWidth(), height());
    // Starts from the application's default font, not this widget's, and goes back to it when the
    // description cannot be parsed.
    QFont font;
    if (!m_impl->font.isEmpty() && !font.fromString(m_impl->font))
        font = QFont();
    painter.setFont(font);
    painter.setPen(text);
    painter.setBrush(QBrush(text, Qt::SolidPattern));
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter, QString::number(m_impl->progress) + "%");
}

} // namespace Velmora
