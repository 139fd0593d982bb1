/*
 * Shows a row's status in one of two children: a frame with icon and message, or a button for
 * warnings and errors. SetMode picks the child and publishes the style tag, and SetText writes to
 * the child that the current mode uses. Call SetMode first, since a text already set is not
 * carried over to the other child.
 */
#include "StatusWidget.h"

#include "DeferredRepolish.h"
#include "IconButton.h"

#include <QHBoxLayout>
#include <QVariant>

namespace Velmora::Converter {

struct StatusWidget::UI
{
    QLabel* messageIcon = nullptr;
    QLabel* message = nullptr;
    LoomPane* statusFrame = nullptr;
    IconButton* statusButton = nullptr;
};

StatusWidget::StatusWidget(QWidget* parent)
    : LoomPane(parent)
    , m_ui(new UI)
{
    m_ui->statusFrame = new LoomPane(this);
    m_ui->statusFrame->setObjectName("statusFrame");
    m_ui->messageIcon = new QLabel(m_ui->statusFrame);
    m_ui->messageIcon->setObjectName("messageIcon");
    m_ui->message = new QLabel(m_ui->statusFrame);
    m_ui->message->setObjectName("message");
    auto* frameLayout = new QHBoxLayout(m_ui->statusFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    frameLayout->addWidget(m_ui->messageIcon);
    frameLayout->addWidget(m_ui->message);
    m_ui->statusButton = new IconButton(this);
    m_ui->statusButton->setObjectName("statusButton");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_ui->statusFrame);
    layout->addWidget(m_ui->statusButton);
    m_ui->statusFrame->hide();
    m_ui->statusButton->hide();
    // Called directly because SetMode would return early: m_mode already holds the starting mode.
    // The property is still unset here, so the tag differs and gets published.
    SetStyleTag(m_mode);
    // Passes the button's click on as this widget's own signal, so only warnings and errors can be
    // clicked.
    connect(m_ui->statusButton, &QPushButton::clicked, this, &StatusWidget::Clicked);
}

StatusWidget::~StatusWidget()
{
    // Frees only the struct; the child widgets are deleted by their Qt parents.
    delete m_ui;
}

void StatusWidget::SetMode(Mode mode)
{
    if (mode == m_mode)
        return;
    // For example, going from Processing to Error hides the frame and shows the button, and going
    // on to Success swaps them back and adds the icon.
    const bool button = mode == Warning || mode == Error;
    m_ui->statusButton->setVisible(button);
    m_ui->statusFrame->setVisible(!button);
    m_ui->messageIcon->setVisible(mode == Success);
    m_mode = mode;
    SetStyleTag(mode);
}

void StatusWidget::SetText(const QString& text)
{
    // The button's visibility is left to SetMode, so an empty warning text does not hide it.
    if (m_mode == Warning || m_mode == Error) {
        m_ui->statusButton->SetButtonText(text);
    } else {
        m_ui->message->setText(text);
        // A text in the starting mode (a waiting row) shows too; an empty one takes no room.
        m_ui->statusFrame->setVisible(!text.isEmpty());
    }
}

void StatusWidget::SetStyleTag(Mode mode)
{
    // Static, so the strings are built once and shared by the status widgets of all rows.
    static const QString STATUS_MESSAGE_STYLE_DEFAULT = "default";
    static const QString STATUS_MESSAGE_STYLE_PROCESSING = "processing";
    static const QString STATUS_MESSAGE_STYLE_SUCCESS = "success";
    static const QString STATUS_MESSAGE_STYLE_WARNING = "warning";
    static const QString STATUS_MESSAGE_STYLE_ERROR = "error";
    QString tag = STATUS_MESSAGE_STYLE_DEFAULT;
    switch (mode) {
    case Processing:
        tag = STATUS_MESSAGE_STYLE_PROCESSING;
        break;
    case Success:
        tag = STATUS_MESSAGE_STYLE_SUCCESS;
        break;
    case Warning:
        tag = STATUS_MESSAGE_STYLE_WARNING;
        break;
    case Error:
        tag = STATUS_MESSAGE_STYLE_ERROR;
        break;
    // Default and any value not listed keep the tag set before the switch.
    default:
        break;
    }
    // Skips the repolish when the tag is unchanged.
    if (property("statusMessageStyle").toString() == tag)
        return;
    setProperty("statusMessageStyle", tag);
    // A style sheet does not re-evaluate its property selectors when a dynamic property changes,
    // so the new tag needs a repolish to take effect.
    RepolishStyleWhenSeen(this, "statusMessageStyle");
}

} // namespace Velmora::Converter
