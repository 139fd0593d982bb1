/*
 * Loads the watch-folder settings into the controls each time the dialog is shown and stores them
 * when Apply gets through its checks. The folder itself is chosen, created and remembered through
 * the mediator, which Initialize has to create first. Two values are also kept as they were on
 * showing, login start and tray messages, so that Cancel can put them back. The log counter lives
 * in the settings rather than in the dialog, and the button's text is derived from it after each
 * change made here.
 */
#include "WatchFolderSettingsDialog.h"

#include "ui_WatchFolderSettingsDialog.h"

#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolder.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderDirectoryMediator.h"
#include "Applications/Reelsmith/WatchFolder/WatchFolderPaths.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "ConsumerFacade/PresetStorage.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/ICustomizationManager.h"
#include "TranscodeBase/Settings.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QListWidgetItem>
#include <QPushButton>
#include <QToolTip>

namespace Velmora {

namespace {

const Qt::WindowFlags kAlertFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

// Qt does not apply style sheet rules again by itself when a dynamic property changes, hence the
// repolish. The button may be null, as a button box returns null for a standard button it does not
// have.
void SetStyleHint(QPushButton* button, const char* hint)
{
    if (!button)
        return;
    button->setProperty("styleHint", hint);
    RepolishStyle(button);
}

} // namespace

const QString WatchFolderSettingsDialog::LauncherName = "reelsmith-watch-folder";

WatchFolderSettingsDialog::WatchFolderSettingsDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_WatchFolderSettingsDialog>())
{
    m_ui->setupUi(this);
    m_openAction = new QAction(tr("Open watched folder"), m_ui->browse);
    m_openAction->setObjectName("openWatchedFolderAction");
    m_ui->browse->addAction(m_openAction);
    // Connected to a signal, so the dialog opens nothing itself; whoever is connected to
    // OpenWatchFolder does.
    connect(m_openAction, &QAction::triggered, this, &WatchFolderSettingsDialog::OpenWatchFolder);
    m_ui->selectedFolderBox->setEditable(false);
    SetStyleHint(m_ui->buttonBox->button(QDialogButtonBox::Ok), "activeButton");
    SetStyleHint(m_ui->buttonBox->button(QDialogButtonBox::Cancel), "rejectButton");
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::MSWindowsFixedSizeDialogHint);
    RetranslateUi();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
WatchFolderSettingsDialog::~WatchFolderSettingsDialog() = default;

// Meant to run once per dialog: a second call would create another mediator and double the
// connections, so that one log entry would be counted twice. A null service or main form is
// accepted and just leaves its signals unconnected.
void WatchFolderSettingsDialog::Initialize(boost::intrusive_ptr<ClientAPI::PresetStorage>,
                                           WatchFolder::WatchFolder* watchFolder, MainForm* mainForm)
{
    m_mediator = new WatchFolderDirectoryMediator(*this, *this, this);
    m_mainForm = mainForm;
    m_watchFolder = watchFolder;
    connect(m_ui->browse, &QPushButton::clicked, m_mediator,
            &WatchFolderDirectoryMediator::OnDestinationBrowseClicked);
    if (m_watchFolder)
        connect(m_watchFolder, &WatchFolder::WatchFolder::LogUpdated, this,
                &WatchFolderSettingsDialog::OnLogUpdated);
    connect(m_ui->viewLog, &QPushButton::clicked, this, &WatchFolderSettingsDialog::OnShowLogDialog);
    if (m_mainForm)
        connect(m_mainForm, &MainForm::OnCurrentPresetChanged, this,
                &WatchFolderSettingsDialog::OnPresetItemChanged);
    // Takes effect at once, without waiting for Apply, which is why Cancel writes the old value
    // back. The clicked signal comes from the user's action and not from setChecked, so filling
    // the controls in showEvent does not write the setting.
    connect(m_ui->showNotificationsCheck, &QCheckBox::clicked, this, [](bool checked) {
        Mediators::ApplicationSettings().Write(Settings::watchFolderShowTrayMessages, checked);
    });
    if (const auto customization = Mediators::Customization())
        customization->UpdateControls(m_watchFolder);
    // Changing the window flags hides a visible window in Qt, so this belongs before the dialog is
    // shown.
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
}

QComboBox* WatchFolderSettingsDialog::GetDestinationComboBox() const
{
    return m_ui->selectedFolderBox;
}

// The title passed in is dropped and the box gets an empty one. The cast is needed because the
// interface method is const while the box takes a non-const parent.
void WatchFolderSettingsDialog::ShowErrorBox(const QString&, const QString& text) const
{
    Util::AlertBox box(Util::AlertBox::Error, QString(), text, QMessageBox::Ok,
                       const_cast<WatchFolderSettingsDialog*>(this), kAlertFlags);
    box.SetDefaultButton(QMessageBox::Ok);
    box.Exec();
}

void WatchFolderSettingsDialog::RetranslateUi()
{
    if (QPushButton* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok))
        ok->setText(tr("Start Watching"));
}

void WatchFolderSettingsDialog::UpdateViewLogText()
{
    const int count = Mediators::ApplicationSettings().ReadInt(Settings::watchFolderLogEntryes,
                                                               Settings::watchFolderLogEntryesDefault);
    // A count of 3 gives "View Log (3)"; zero or less gives the plain text.
    m_ui->viewLog->setText(count <= 0 ? tr("View Log") : tr("View Log (%1)").arg(count));
}

void WatchFolderSettingsDialog::AddToStartup(bool enable)
{
    const auto actions = Util::SystemActions();
    // Nothing is touched when the entry is already as wanted, so callers can pass the desired
    // state without checking it first.
    if (actions->IsStartAtLogin(LauncherName) == enable)
        return;
    actions->SetStartAtLogin(LauncherName, enable, {QString::fromUtf8(Settings::WatchFolderCommandLineKey)});
}

void WatchFolderSettingsDialog::showEvent(QShowEvent* event)
{
    auto& settings = Mediators::ApplicationSettings();
    const QString folder = QString::fromStdString(
        settings.ReadString(Settings::watchFolderDirectory, Settings::watchFolderDirectoryDefault));
    // An empty stored folder marks the first setup, for which Apply asks an extra question.
    m_firstSetup = folder.isEmpty();
    m_openAction->setEnabled(!folder.isEmpty());
    const bool move =
        settings.ReadBool(Settings::watchFolderMoveOriginals, Settings::watchFolderMoveOriginalsDefault);
    m_trayMessages = settings.ReadBool(Settings::watchFolderShowTrayMessages,
                                       Settings::watchFolderShowTrayMessagesDefault);
    // Asked of the system rather than read from the settings, since the login entry may have been
    // changed outside the program.
    m_autoStart = Util::SystemActions()->IsStartAtLogin(LauncherName);
    if (!folder.isEmpty() && m_mediator)
        m_mediator->SetDestinationDirectory(folder);
    m_ui->moveOriginals->setChecked(move);
    // The two choices show one stored value, so they are set as opposites; Apply reads back
    // moveOriginals alone.
    m_ui->deleteOriginals->setChecked(!move);
    m_ui->showNotificationsCheck->setChecked(m_trayMessages);
    m_ui->autoStartCheck->setChecked(m_autoStart);
    UpdateViewLogText();
    RetranslateUi();
    QDialog::showEvent(event);
}

void WatchFolderSettingsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // This action is created in code and not in the form, so the form's retranslateUi does not
        // reach it.
        m_openAction->setText(tr("Open watched folder"));
        RetranslateUi();
        UpdateViewLogText();
    }
    QDialog::changeEvent(event);
}

// Each check that fails returns with the dialog still open and the settings written below
// untouched. The order matters: the folder is checked before the mediator may create it, and the
// settings are written once the user has agreed.
void WatchFolderSettingsDialog::Apply()
{
    const QString folder = m_mediator ? m_mediator->GetDestinationDirectory() : QString();
    if (folder.isEmpty()) {
        QToolTip::showText(m_ui->selectedFolderBox->mapToGlobal(QPoint(0, 0)),
                           tr("Please, enter the path to watch"), m_ui->selectedFolderBox);
        return;
    }
    // Folders that cannot be watched safely are refused before anything is created.
    QStringList outputs;
    // When outputs go beside their sources there is no fixed output folder to compare with, so the
    // list stays empty.
    if (m_mainForm && !m_mainForm->GetModel().IsDestinationTheSameAsSource())
        outputs << QString::fromStdString(m_mainForm->GetModel().GetDestinationDirectoryPath());
    const QString problem = WatchFolder::CheckWatchFolder(folder, outputs);
    if (!problem.isEmpty()) {
        ShowErrorBox(tr("Cannot open folder"), problem);
        return;
    }
    if (!m_mediator->CreateDestinationDirectory(QString()))
        return;
    if (m_firstSetup) {
        Util::AlertBox box(Util::AlertBox::Question, QString(),
                           tr("The program in Watch Folder mode will be minimized to tray"),
                           QMessageBox::Ok | QMessageBox::Cancel, this, kAlertFlags);
        // Returning here leaves m_firstSetup true, so the next attempt asks again.
        if (box.Exec() == QMessageBox::Cancel)
            return;
    }
    m_firstSetup = false;
    m_mediator->SaveCurrentDestinationDirectory();
    auto& settings = Mediators::ApplicationSettings();
    // Stored as UTF-8, which is what fromStdString in showEvent expects.
    settings.Write(Settings::watchFolderDirectory, folder.toUtf8().toStdString());
    settings.Write(Settings::watchFolderMoveOriginals, m_ui->moveOriginals->isChecked());
    settings.Write(Settings::watchFolderShowTrayMessages, m_ui->showNotificationsCheck->isChecked());
    AddToStartup(m_ui->autoStartCheck->isChecked());
    accept();
}

void WatchFolderSettingsDialog::Cancel()
{
    m_ui->autoStartCheck->setChecked(m_autoStart);
    m_ui->showNotificationsCheck->setChecked(m_trayMessages);
    // Does nothing unless the login entry has changed since the dialog was shown.
    AddToStartup(m_autoStart);
    Mediators::ApplicationSettings().Write(Settings::watchFolderShowTrayMessages, m_trayMessages);
    reject();
}

void WatchFolderSettingsDialog::OnPresetItemChanged(QListWidgetItem* item)
{
    // A null item, or one without data in this role, leaves the preset shown before in place.
    if (!item || !item->data(Qt::UserRole + 1).isValid())
        return;
    m_ui->currentPresetWidget->SetGroupItem(item);
    m_ui->currentPresetWidget->SetPresetIcon(item->data(Qt::UserRole + 4).value<QIcon>());
    m_ui->currentPresetWidget->ShowTooltipButton(false);
}

void WatchFolderSettingsDialog::OnLogUpdated()
{
    auto& settings = Mediators::ApplicationSettings();
    const int count = settings.ReadInt(Settings::watchFolderLogEntryes, 0);
    // The count is kept in the settings, so it carries over to the next run until the log is
    // opened.
    settings.Write(Settings::watchFolderLogEntryes, count + 1);
    UpdateViewLogText();
}

void WatchFolderSettingsDialog::OnShowLogDialog()
{
    Mediators::ApplicationSettings().Write(Settings::watchFolderLogEntryes, 0);
    if (m_watchFolder)
        m_watchFolder->ShowLogDialog(this);
    // Reads the counter again after the call, so entries counted since the reset above appear in
    // the text.
    UpdateViewLogText();
}

void WatchFolderSettingsDialog::OnDestinationChanged(const QString& dest)
{
    // Only enables or disables the box; its tick is kept, and Apply refuses an empty folder before
    // it would use it.
    m_ui->autoStartCheck->setEnabled(!dest.isEmpty());
}

} // namespace Velmora
