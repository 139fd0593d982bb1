/*
 * Lays out eleven scores, each a radio button between two labels, and reports the user's choice
 * through signals. The button group is the only store of the score: its button ids are the scores
 * themselves, so reading, setting and the hint all go through it. A change of score, Send state,
 * product name or language ends in Retranslate, which rebuilds the texts that depend on them.
 */
#include "NPSDialog.h"

#include "ui_NPSDialog.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>

namespace Velmora::Converter::Feedback {

class NPSDialog::Impl
{
public:
    explicit Impl(NPSDialog& dialog)
        : group(new QButtonGroup(&dialog))
    {
        // Has to come before the loop, which fills the frame and grid created here.
        ui.setupUi(&dialog);
        group->setExclusive(true);
        for (int score = 0; score <= 10; ++score) {
            auto* emoji = new QLabel(ui.gridFrame);
            emoji->setObjectName(QString("emoji%1").arg(score));
            emoji->setEnabled(false);
            auto* button = new QRadioButton(ui.gridFrame);
            button->setObjectName(QString("button%1").arg(score));
            button->setToolTip(NPSDialog::tr("Score %1 of 10").arg(score));
            // With the score as the button's id, checkedId() is the rating as it stands, and -1
            // while no button is checked.
            group->addButton(button, score);
            auto* number = new QLabel(QString::number(score), ui.gridFrame);
            number->setObjectName("number");
            number->setAlignment(Qt::AlignCenter);
            number->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
            number->setBuddy(button);
            QObject::connect(button, &QRadioButton::toggled, emoji, &QLabel::setEnabled);
            ui.scoreGrid->addWidget(emoji, 0, score, Qt::AlignCenter);
            ui.scoreGrid->addWidget(button, 1, score, Qt::AlignCenter);
            ui.scoreGrid->addWidget(number, 2, score, Qt::AlignCenter);
        }
    }

    Ui_NPSDialog ui;
    QString productName;
    QButtonGroup* group;
};

NPSDialog::NPSDialog(QWidget*)
    : QDialog(nullptr)
    , m_impl(new Impl(*this))
{
    Retranslate();
    connect(m_impl->ui.sendButton, &QPushButton::clicked, this, &NPSDialog::SendRequested);
    // Moving from 3 to 7 toggles two buttons, so RatingChanged is emitted twice. A score set by
    // SetRating comes through here too.
    connect(m_impl->group, &QButtonGroup::idToggled, this, [this](int, bool) {
        Retranslate();
        emit RatingChanged();
    });
}

NPSDialog::~NPSDialog() = default;

int NPSDialog::GetRating() const
{
    return m_impl->group->checkedId();
}

void NPSDialog::SetRating(int score)
{
    // A score outside 0 to 10 has no button and changes nothing, so -1 does not clear a choice.
    // Setting the score already chosen toggles nothing and emits no signal.
    if (QAbstractButton* button = m_impl->group->button(score))
        button->setChecked(true);
}

void NPSDialog::SetSendEnabled(bool enabled)
{
    m_impl->ui.sendButton->setEnabled(enabled);
    // The button's tool tip depends on whether it is enabled.
    Retranslate();
}

void NPSDialog::SetTitle(const QString& title)
{
    setWindowTitle(title);
}

void NPSDialog::SetProductName(const QString& name)
{
    m_impl->productName = name;
    Retranslate();
}

void NPSDialog::Retranslate()
{
    Ui_NPSDialog& ui = m_impl->ui;
    // The text is rich text, so the name is escaped; an ampersand in it shows as typed.
    ui.topLabel->setText(
        tr("Would you recommend <b>%1</b> to your friends?").arg(m_impl->productName.toHtmlEscaped()));
    ui.minRatingLabel->setText(tr("Wouldn't recommend"));
    ui.maxRatingLabel->setText(tr("Would totally recommend"));
    ui.sendButton->setText(tr("Send"));
    const QString hint = GetRating() < 0 ? tr("Choose a score from 0 to 10 to send it.") : QString();
    ui.validationLabel->setText(hint);
    ui.sendButton->setToolTip(ui.sendButton->isEnabled() ? tr("Send your score") : hint);
}

void NPSDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Puts back the form's own texts, so Retranslate has to follow to set those with the
        // product name and hint.
        m_impl->ui.retranslateUi(this);
        Retranslate();
    }
    QDialog::changeEvent(event);
}

} // namespace Velmora::Converter::Feedback
