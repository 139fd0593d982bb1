/*
 * Asks whether pending changes should be applied, and skips the question when an answer is stored
 * in the settings. Ask is the way in: it reads the setting, runs the dialog if needed, and
 * translates the outcome into an Answer. The dialog starts out as "no choice", and only its two
 * answer slots clear that flag.
 */
#include "Applications/Reelsmith/Effect/ApplyEffectsDialog.h"

#include "LoomToolbox/DialogService.h"
#include "ProgramShell/ISettingsManager.h"
#include "TranscodeBase/Settings.h"

#include "ui_ApplyEffectsDialog.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>

namespace {

// One counter for the whole process; answers taken from the settings do not raise it.
int& Shown()
{
    static int count = 0;
    return count;
}

void SetStyleHint(QPushButton* button, const char* hint)
{
    // A style sheet does not react to a changed dynamic property by itself; unpolish and polish
    // make the style evaluate its rules again.
    button->setProperty("styleHint", hint);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace

ApplyEffectsDialog::ApplyEffectsDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_ApplyEffectsDialog>())
{
    m_ui->setupUi(this);
    QPushButton* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton* cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel);
    ok->setText(tr("Apply"));
    cancel->setText(tr("Don't Apply"));
    SetStyleHint(ok, "activeButton");
    SetStyleHint(cancel, "rejectButton");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

ApplyEffectsDialog::~ApplyEffectsDialog() = default;

bool ApplyEffectsDialog::RememberChecked() const
{
    return m_ui->remember->isChecked();
}

void ApplyEffectsDialog::OnApply()
{
    // Cleared before the dialog closes. Escape or the window's close button bypasses both slots,
    // so Ask can tell it from Don't Apply although both end as rejected.
    m_noChoice = false;
    accept();
}

void ApplyEffectsDialog::OnDontApply()
{
    m_noChoice = false;
    reject();
}

void ApplyEffectsDialog::resizeEvent(QResizeEvent* event)
{
    // Whatever size the layout gives the dialog becomes its fixed size, so the user cannot stretch
    // it.
    setFixedSize(size());
    QDialog::resizeEvent(event);
}

int ApplyEffectsDialog::ShownCount()
{
    return Shown();
}

bool ApplyEffectsDialog::HasRememberedAnswer(Velmora::App::ISettingsManager& settings)
{
    // A setting never written reads as undefined through the default, the same state
    // ForgetRememberedAnswer writes.
    return settings.ReadInt(::Settings::rememberedEffectAction, ::Settings::rememberedEffectActionUndefined)
        != ::Settings::rememberedEffectActionUndefined;
}

void ApplyEffectsDialog::ForgetRememberedAnswer(Velmora::App::ISettingsManager& settings)
{
    settings.Write(::Settings::rememberedEffectAction, ::Settings::rememberedEffectActionUndefined);
}

ApplyEffectsDialog::Answer ApplyEffectsDialog::Ask(Velmora::App::ISettingsManager& settings)
{
    namespace S = ::Settings;
    const int remembered = settings.ReadInt(S::rememberedEffectAction, S::rememberedEffectActionUndefined);
    // Any stored value other than apply and undefined counts as Don't Apply.
    if (remembered != S::rememberedEffectActionUndefined)
        return remembered == S::rememberedEffectActionApply ? Apply : DontApply;

    ApplyEffectsDialog dialog(QApplication::activeWindow());
    ++Shown();
    Velmora::Util::ExecDialog(dialog);
    // Tested before the check box, so closing the dialog stores nothing even when "remember" is
    // ticked.
    if (dialog.m_noChoice)
        return NoChoice;
    const bool accepted = dialog.result() == QDialog::Accepted;
    if (dialog.RememberChecked())
        settings.Write(S::rememberedEffectAction,
                       accepted ? S::rememberedEffectActionApply : S::rememberedEffectActionReject);
    return accepted ? Apply : DontApply;
}
