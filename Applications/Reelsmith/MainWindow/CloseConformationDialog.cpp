/*
 * Lets the user choose between exiting and minimizing to the watch folder, and remembers the
 * answer. The constructor builds the controls, finds a settings store and loads the last choice;
 * OnAccept reads the controls back and saves them. When there is nothing to ask, showEvent accepts
 * the dialog by itself, so callers can run it the same way in either case.
 */
#include "CloseConformationDialog.h"

#include "ui_CloseConformationDialog.h"

#include "Applications/Reelsmith/MainWindow/IWatchFolderState.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "ProgramShell/Application.h"
#include "ProgramShell/ISettingsManager.h"
#include "TranscodeBase/Settings.h"

#include <QPushButton>
#include <QTimer>

namespace Velmora {

CloseConformationDialog::CloseConformationDialog(QWidget* parent,
                                                 std::shared_ptr<App::ISettingsManager> settings)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::CloseConformationDialog>())
    , m_settings(std::move(settings))
{
    m_ui->setupUi(this);
    for (const auto& [button, hint] : {std::pair{QDialogButtonBox::Ok, "activeButton"},
                                       std::pair{QDialogButtonBox::Cancel, "rejectButton"}}) {
        if (QPushButton* pushButton = m_ui->buttonBox->button(button)) {
            pushButton->setProperty("styleHint", hint);
            // Setting a dynamic property does not restyle a widget by itself, so the style has to
            // be applied again.
            RepolishStyle(pushButton);
        }
    }
    // A title and a close button only: no help, minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    // The store may still be null after this. Then the defaults are used and SaveSettings does
    // nothing.
    if (!m_settings) {
        if (auto* app = App::Application::Instance())
            m_settings = app->GetSettingsManager();
    }
    LoadSettings();
}

CloseConformationDialog::~CloseConformationDialog() = default;

void CloseConformationDialog::LoadSettings()
{
    int action = Settings::selectedCloseActionDefault;
    bool dontShow = Settings::dontShowCloseDialogDefault;
    if (m_settings) {
        action = m_settings->ReadInt(Settings::selectedCloseAction, Settings::selectedCloseActionDefault);
        dontShow = m_settings->ReadBool(Settings::dontShowCloseDialog, Settings::dontShowCloseDialogDefault);
    }
    // A stored number that matches neither action is ignored, and m_selectedAction keeps its
    // initial value.
    if (action == MinimizeToWatchFolder || action == Exit)
        m_selectedAction = action;
    // The radio buttons show the choice made last time.
    if (m_selectedAction == Exit)
        m_ui->closeRadio->setChecked(true);
    const IWatchFolderState* watchFolder = IWatchFolderState::Current();
    m_watchFolderConfigured = watchFolder && watchFolder->IsWatchFolderConfigured();
    // Without a watch folder there is nowhere to minimize to, so a stored MinimizeToWatchFolder
    // becomes Exit, in memory only.
    if (!m_watchFolderConfigured) {
        m_selectedAction = Exit;
        m_ui->minimizeRadio->setEnabled(false);
        m_ui->closeRadio->setChecked(true);
    }
    m_dontShow = dontShow;
    m_ui->dontShow->setChecked(dontShow);
}

bool CloseConformationDialog::DontShow() const
{
    // With no watch folder only Exit remains, so the question is skipped even if the user never
    // ticked the box.
    return m_dontShow || !m_watchFolderConfigured;
}

void CloseConformationDialog::SaveSettings()
{
    if (!m_settings)
        return;
    m_settings->Write(Settings::selectedCloseAction, m_selectedAction);
    m_settings->Write(Settings::dontShowCloseDialog, m_dontShow);
}

void CloseConformationDialog::OnAccept()
{
    m_dontShow = m_ui->dontShow->isChecked();
    if (m_ui->minimizeRadio->isChecked())
        m_selectedAction = MinimizeToWatchFolder;
    else if (m_ui->closeRadio->isChecked())
        m_selectedAction = Exit;
    SaveSettings();
    accept();
}

void CloseConformationDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Accepting waits for the event loop, since closing the dialog inside its own show event would
    // interrupt the showing. It goes to accept and not OnAccept, so a forced Exit does not
    // overwrite the stored choice.
    if (DontShow())
        QTimer::singleShot(0, this, &QDialog::accept);
}

} // namespace Velmora
