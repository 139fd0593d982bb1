/*
 * Shows a hint window that sizes itself to its text and closes on its button, on a press elsewhere
 * in the program, or when it loses focus with the pointer outside. Show() first checks whether the
 * hint may appear, then fits it, shows it and installs a filter on the whole application, which
 * hideEvent takes away again. `m_pointerOutside` ties the handlers together: focusOutEvent reads
 * it to choose between closing and taking the focus back, so code that hides the hint sets it
 * first.
 */
#include "ToolTipWidget.h"

#include "ProgramShell/Application.h"
#include "ProgramShell/ISettingsManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace Velmora {

ToolTipWidget::ToolTipWidget(QWidget* parent, bool withCheckBox)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_withCheckBox(withCheckBox)
    , m_mainWidget(new QWidget(this))
    , m_header(new QLabel(m_mainWidget))
    , m_body(new QLabel(m_mainWidget))
    , m_checkBox(new QCheckBox(m_mainWidget))
    , m_closeButton(new QPushButton(m_mainWidget))
{
    setFocusPolicy(Qt::ClickFocus);
    setWindowTitle(tr("Hint"));

    m_header->setObjectName("headerTextLabel");
    m_body->setObjectName("bodyTextLabel");
    m_body->setOpenExternalLinks(true);
    m_body->setWordWrap(false);
    m_checkBox->setObjectName("dontShowTooltipCheckBox");
    m_closeButton->setObjectName("closeButton");
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setToolTip(tr("Close"));

    auto* headerRow = new QHBoxLayout;
    headerRow->addWidget(m_header, 33);
    headerRow->addWidget(m_closeButton, 34);
    auto* column = new QVBoxLayout(m_mainWidget);
    column->addLayout(headerRow);
    column->addWidget(m_body);
    column->addWidget(m_checkBox);
    // The box exists even when unwanted, so SetCheckBoxText works either way.
    m_checkBox->setVisible(withCheckBox);

    connect(m_checkBox, &QCheckBox::toggled, this, [this](bool checked) {
        // The key is read at the time of the click, so it may be set after construction. With no
        // key the choice is not stored.
        if (!m_withCheckBox || dontShowKey.empty())
            return;
        if (auto settings = Settings())
            settings->Write(dontShowKey, checked);
    });
    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        // The pointer is over the button at this moment. Without this, the focus loss caused by
        // hiding would look like one to undo, and focusOutEvent would raise the hint again.
        m_pointerOutside = true;
        hide();
    });
}

ToolTipWidget::~ToolTipWidget() = default;

void ToolTipWidget::SetHeaderText(const QString& text)
{
    m_header->setText(text);
}

void ToolTipWidget::SetBodyText(const QString& text)
{
    // Kept apart from the label because FitSize may show a version with its line breaks removed.
    m_bodyText = text;
    m_body->setText(text);
}

void ToolTipWidget::SetCheckBoxText(const QString& text)
{
    m_checkBox->setText(text);
}

void ToolTipWidget::SetMainWidgetName(const QString& name)
{
    m_mainWidget->setObjectName(name);
}

void ToolTipWidget::SetSettingsManager(std::shared_ptr<App::ISettingsManager> settings)
{
    m_settings = std::move(settings);
}

// Can return null when there is neither a store nor an application, so callers test the result.
std::shared_ptr<App::ISettingsManager> ToolTipWidget::Settings() const
{
    if (m_settings)
        return m_settings;
    if (auto* app = App::Application::Instance())
        return app->GetSettingsManager();
    return nullptr;
}

void ToolTipWidget::Show()
{
    // Both refusals return before `m_shownBefore` is set, so a hint held back by the stored choice
    // does not count as shown.
    if (showOnce && m_shownBefore)
        return;
    if (!dontShowKey.empty()) {
        if (auto settings = Settings(); settings && settings->ReadBool(dontShowKey, false))
            return;
    }
    // Sized before it appears too: a hint resized once shown was painted twice as it appeared.
    ensurePolished();
    FitSize();
    show();
    // Installed on the application, as presses on other widgets would not reach the hint itself.
    qApp->installEventFilter(this);
    FitSize();
    setFocus(Qt::OtherFocusReason);
    // No enter or leave event need have come yet, so the starting value is taken from the cursor
    // position.
    m_pointerOutside = !rect().contains(mapFromGlobal(QCursor::pos()));
    m_shownBefore = true;
}

// Starts from the unwrapped original text on each call, so repeated calls do not build on an
// earlier wrap. With a limit of 300, a natural width of 250 is kept, while 420 becomes 300 with
// the body wrapped.
void ToolTipWidget::FitSize()
{
    m_body->setWordWrap(false);
    m_body->setText(m_bodyText);
    m_mainWidget->adjustSize();
    if (m_widthLimit > 0 && m_mainWidget->width() > m_widthLimit) {
        // Narrowed, the body wraps where it must: a break set for the wide hint would leave a
        // word alone on a line.
        static const QRegularExpression lineBreak("\\s*<br\\s*/?>\\s*");
        // Works on a copy, turning "one<br/> two" into "one two"; `m_bodyText` keeps its breaks
        // for the next fit.
        m_body->setText(QString(m_bodyText).replace(lineBreak, " "));
        m_body->setWordWrap(true);
        QLayout* column = m_mainWidget->layout();
        // A wrapped body grows taller as it narrows, so the height is asked for at the limit
        // width; the plain size hint may assume another width.
        const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(m_widthLimit)
                                                       : m_mainWidget->sizeHint().height();
        m_mainWidget->resize(m_widthLimit, height);
    }
    // The window itself has no layout, so its size comes from its child, the main widget sized
    // above.
    adjustSize();
}

void ToolTipWidget::enterEvent(QEvent* event)
{
    m_pointerOutside = false;
    QWidget::enterEvent(event);
}

void ToolTipWidget::leaveEvent(QEvent* event)
{
    m_pointerOutside = true;
    QWidget::leaveEvent(event);
}

bool ToolTipWidget::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // One press can pass here more than once, for the native window and then the widget; the
    // visibility test makes the later passes do nothing. Non-client presses are those on window
    // frames and title bars.
    if ((type == QEvent::MouseButtonPress || type == QEvent::NonClientAreaMouseButtonPress) && isVisible()) {
        const QPoint where = static_cast<QMouseEvent*>(event)->globalPos();
        if (!frameGeometry().contains(where)) {
            m_pointerOutside = true;
            hide();
        }
    }
    // The press is not consumed, so what was clicked still reacts to it.
    return QWidget::eventFilter(watched, event);
}

void ToolTipWidget::hideEvent(QHideEvent* event)
{
    // Done here rather than where hide() is called, so the filter goes whichever way the hint is
    // hidden.
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

void ToolTipWidget::focusOutEvent(QFocusEvent* event)
{
    // With the pointer inside, the focus has usually gone to a part of the hint, such as the check
    // box, so the hint stays open and takes it back.
    if (m_pointerOutside) {
        activateWindow();
        hide();
    } else {
        raise();
        setFocus(Qt::OtherFocusReason);
    }
    QWidget::focusOutEvent(event);
}

void ToolTipWidget::focusInEvent(QFocusEvent* event)
{
    // The hint shows no sign of its focus: the repaint a widget does on taking it painted the
    // whole hint a second time as it appeared.
    event->accept();
}

} // namespace Velmora
