/*
 * Shows a feedback form and decides when its content may be sent. Edits to the email, the message
 * or the consent box run UpdateSendButton, which enables Send and explains what is still wrong; a
 * click is passed on as SendRequested, so the sending is left to the listener. The setters for
 * title, product name, links and accent store their value and call Retranslate, which rebuilds the
 * texts and ends in UpdateSendButton. Clicked links go through OpenLink.
 */
#include "FeedbackDialog.h"

#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/Application.h"

#include "ui_FeedbackDialog.h"

#include <QEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QUrl>

namespace Velmora::Converter::Feedback {

namespace {

// The parent owns the returned validator. An unfinished address such as "name@host" is
// Intermediate and can still be typed, while "a b" is Invalid, so the line edit refuses the blank.
QValidator* MakeEmailValidator(QObject* parent)
{
    // Empty (no address) or one address: no blanks, one "@", a dot in the domain.
    static const QRegularExpression pattern(R"(^$|^[^@\s]+@[^@\s.]+(\.[^@\s.]+)+$)");
    return new QRegularExpressionValidator(pattern, parent);
}

// The customization's address wins. Without an application, a customization or a non-empty
// address, the translatable default is used.
QString SupportEmail()
{
    if (auto* app = App::Application::Instance())
        if (const auto customization = app->GetCustomizationManager()) {
            const std::string address = customization->GetSupportEmailAddress();
            if (!address.empty())
                return QString::fromStdString(address);
        }
    return FeedbackDialog::tr("support@velmora.com");
}

} // namespace

FeedbackDialog::FeedbackDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui_FeedbackDialog)
{
    m_ui->setupUi(this);
    m_ui->emailField->setValidator(MakeEmailValidator(m_ui->emailField));
    // Needs the widgets and the email validator in place: it ends in UpdateSendButton, which calls
    // the validator without a null check.
    Retranslate();

    connect(m_ui->sendButton, &QToolButton::clicked, this, &FeedbackDialog::SendRequested);
    connect(m_ui->privacyPolicyCheckBox, &QCheckBox::stateChanged, this, &FeedbackDialog::UpdateSendButton);
    // textEdited reports typing but not setText, so SetEmail does not emit EmailChanged. The
    // button is updated before the signal, so a listener finds it in its new state.
    connect(m_ui->emailField, &QLineEdit::textEdited, this, [this] {
        UpdateSendButton();
        emit EmailChanged();
    });
    connect(m_ui->descriptionField, &QPlainTextEdit::textChanged, this, [this] {
        UpdateSendButton();
        emit FeedbackChanged();
    });
    connect(m_ui->bottomText, &QLabel::linkActivated, this, &FeedbackDialog::OpenLink);
    connect(m_ui->privacyPolicyLabel, &QLabel::linkActivated, this, &FeedbackDialog::OpenLink);
}

FeedbackDialog::~FeedbackDialog() = default;

QString FeedbackDialog::GetEmail() const
{
    return m_ui->emailField->text();
}

void FeedbackDialog::SetEmail(const QString& email)
{
    m_ui->emailField->setText(email);
}

QString FeedbackDialog::GetFeedback() const
{
    return m_ui->descriptionField->toPlainText();
}

void FeedbackDialog::SetFeedback(const QString& text)
{
    // Emits textChanged, even for the same text: Send is checked again and FeedbackChanged follows.
    m_ui->descriptionField->setPlainText(text);
}

void FeedbackDialog::ClearFeedback()
{
    SetFeedback(QString());
}

// The limit counts UTF-8 bytes, not characters. It is stored here and applied at the next
// UpdateSendButton, at the latest when the dialog is next shown.
void FeedbackDialog::SetMaxFeedbackLength(int bytes)
{
    m_maxFeedbackLength = bytes;
}

// Stores the flag; showEvent then shows or hides the box and its label. While the flag is off,
// consent is not required.
void FeedbackDialog::ShowPrivacyPolicy(bool show)
{
    m_showPrivacyPolicy = show;
}

// Intermediate counts as not valid, so a half-typed address blocks sending. validate() takes both
// arguments by non-const reference, hence the local copies.
bool FeedbackDialog::CheckValidEmailField() const
{
    QString text = m_ui->emailField->text();
    int position = 0;
    return m_ui->emailField->validator()->validate(text, position) == QValidator::Acceptable;
}

// The limit itself is still allowed: with a limit of 10, five "é" (10 bytes) pass and six (12
// bytes) do not.
bool FeedbackDialog::CheckValidDescriptionField() const
{
    const QString text = GetFeedback();
    return !text.isEmpty() && text.toUtf8().size() <= m_maxFeedbackLength;
}

// Returns the first problem found, in the order email, message, length, consent, so a user sees
// one hint at a time. An empty string means there is nothing to report.
QString FeedbackDialog::GetValidationMessage() const
{
    if (!CheckValidEmailField())
        return tr("Enter a valid email address, such as name@example.com, or leave the field empty.");
    const QString text = GetFeedback();
    if (text.trimmed().isEmpty())
        return tr("Write your message to send it.");
    const int bytes = text.toUtf8().size();
    if (bytes > m_maxFeedbackLength)
        return tr("The message is too long: shorten it by %n character(s).", nullptr,
                  bytes - m_maxFeedbackLength);
    if (m_showPrivacyPolicy && !m_ui->privacyPolicyCheckBox->isChecked())
        return tr("Tick the box to agree to the Privacy Policy.");
    return QString();
}

void FeedbackDialog::UpdateSendButton()
{
    const bool consent = !m_showPrivacyPolicy || m_ui->privacyPolicyCheckBox->isChecked();
    m_ui->sendButton->setEnabled(consent && CheckValidEmailField() && CheckValidDescriptionField());
    const QString message = GetValidationMessage();
    m_ui->validationLabel->setText(message);
    const bool invalidEmail = !CheckValidEmailField();
    // Changing a dynamic property does not re-evaluate style sheet rules that depend on it, so the
    // field is unpolished and polished again. This is done on a change of state alone, not at each
    // keystroke; an unset property reads as false, so a field that starts out valid is left as it
    // is.
    if (m_ui->emailField->property("invalid").toBool() != invalidEmail) {
        m_ui->emailField->setProperty("invalid", invalidEmail);
        m_ui->emailField->style()->unpolish(m_ui->emailField);
        m_ui->emailField->style()->polish(m_ui->emailField);
    }
    m_ui->sendButton->setToolTip(message.isEmpty() ? tr("Send your feedback") : message);
}

void FeedbackDialog::SetTitle(const QString& title)
{
    m_title = title;
    Retranslate();
}

void FeedbackDialog::SetProductName(const QString& name)
{
    m_productName = name;
    Retranslate();
}

void FeedbackDialog::SetPrivacyPolicyURL(const QString& url)
{
    m_privacyPolicyUrl = url;
    Retranslate();
}

void FeedbackDialog::SetTechnicalSupportURL(const QString& url)
{
    m_supportUrl = url;
    Retranslate();
}

void FeedbackDialog::SetAccentColor(const QColor& color)
{
    m_accentColor = color;
    Retranslate();
}

void FeedbackDialog::SetAccentFontSize(int pixels)
{
    m_accentFontSize = pixels;
    Retranslate();
}

void FeedbackDialog::SetLinkStyle(const QString& style)
{
    m_linkStyle = style;
    Retranslate();
}

// Rebuilds the texts from the stored values, so it can be called again after a setter or a
// language change. Names, URLs and the link style are HTML-escaped because the labels receive
// markup.
void FeedbackDialog::Retranslate()
{
    // Until the style sheet gives them, the palette's link colour and the label's own size.
    const QColor color = m_accentColor.isValid() ? m_accentColor : palette().color(QPalette::Link);
    // A size of 20 adds " font-size: 20px;" to the span; zero or less adds nothing.
    const QString size =
        m_accentFontSize > 0 ? QString(" font-size: %1px;").arg(m_accentFontSize) : QString();
    const QString accent = QString("<span style=\"color: %1;%2 font-weight: bold;\">%3</span>")
                               .arg(color.name(), size, m_productName.toHtmlEscaped());
    m_ui->helloLabel->setText(tr("Welcome to the development team<br> %1!").arg(accent));
    setWindowTitle(m_title);
    m_ui->messageLabel->setText(tr("Please, share your opinion on the application. Any troubles or "
                                   "ideas? Any feedback is very useful for us! :)"));
    m_ui->emailLabel->setText(tr("Email:"));
    m_ui->messageCaptionLabel->setText(tr("Message:"));
    m_ui->sendButton->setText(tr("Send"));
    // The visible text is the support address, but the link leads to m_supportUrl. The last three
    // values are filled in by one arg() call, so a "%20" inside the URL is not taken for a place
    // marker.
    m_ui->bottomText->setText(
        QString("<p>%1<a href=\"%2\" style=\"%3\">%4</a></p>")
            .arg(tr("About problems with the program, write here: "))
            .arg(m_supportUrl.toHtmlEscaped(), m_linkStyle.toHtmlEscaped(), SupportEmail().toHtmlEscaped()));
    m_ui->privacyPolicyLabel->setText(
        QString("<p>%1 <a href=\"%2\" style=\"%3\">%4</a></p>")
            .arg(tr("By providing an email, you consent to receive emails<br> from us for feedback "
                    "purposes and agree to Velmora<br> using your personal data in accordance with"))
            .arg(m_privacyPolicyUrl.toHtmlEscaped(), m_linkStyle.toHtmlEscaped(), tr("Privacy Policy.")));
    // The hint and the tooltip are translated too, so they have to be rebuilt with the other
    // texts.
    UpdateSendButton();
}

void FeedbackDialog::OpenLink(const QString& link)
{
    if (!link.isEmpty())
        Util::SystemActions()->OpenUrl(QUrl(link));
}

void FeedbackDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The order matters: retranslateUi puts back the texts from the form, and Retranslate then
        // replaces them with those holding the product name and links.
        m_ui->retranslateUi(this);
        Retranslate();
    }
}

// Runs at each showing, so a consent flag or length limit set while the dialog was hidden takes
// effect here.
void FeedbackDialog::showEvent(QShowEvent*)
{
    m_ui->privacyPolicyCheckBox->setVisible(m_showPrivacyPolicy);
    m_ui->privacyPolicyLabel->setVisible(m_showPrivacyPolicy);
    UpdateSendButton();
}

} // namespace Velmora::Converter::Feedback
