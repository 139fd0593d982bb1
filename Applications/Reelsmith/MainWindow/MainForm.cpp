/*
 * Runs the converter's main window and links its widgets to the transcoder model. Clicks on the
 * conversion controls become signals of the window, and the model's state comes back through
 * OnTranscoderModelStatusChanged(), which picks the pages and enables or disables the controls.
 * m_isConverting holds the last state told, and the list, menu and popup handlers test it before
 * acting. Initialize() has to run before the quality and output-name popups can open. The
 * settings, the customization and the application object may be missing, so the code using them
 * checks for null.
 */
#include "MainForm.h"

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/FilePreloadingWidget.h"
#include "Applications/Reelsmith/MainWindow/AddedFilesNote.h"
#include "Applications/Reelsmith/MainWindow/Application.h"
#include "Applications/Reelsmith/MainWindow/IWatchFolderState.h"
#include "Applications/Reelsmith/MainWindow/ItemTutorial.h"
#include "Applications/Reelsmith/MainWindow/JoinReason.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/MainWindow/MainWindowHints.h"
#include "Applications/Reelsmith/MainWindow/OutputPathEditor.h"
#include "Applications/Reelsmith/MainWindow/QueryEndSessionHandler.h"
#include "Applications/Reelsmith/Preferences/SettingsDialog.h"
#include "Applications/Reelsmith/Presets/PresetItemRoles.h"
#include "Applications/Reelsmith/Presets/PresetsWidget.h"
#include "Applications/Reelsmith/QualityEditor/QualityEditorFactory.h"
#include "Applications/Reelsmith/QualityEditor/QualityEditorLink.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackMediator.h"
#include "Applications/Reelsmith/Tutorial/TutorialMap.h"
#include "Applications/Reelsmith/Widgets/DropDownButton.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Applications/Reelsmith/Widgets/MinimizePanelButton.h"
#include "Applications/Reelsmith/Widgets/ModalPopup.h"
#include "Applications/Reelsmith/Widgets/ToolTipWidget.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/Formatters.h"
#include "ProgramShell/Application.h"
#include "ProgramShell/ConfirmationAlertBox.h"
#include "ProgramShell/ICustomizationManager.h"
#include "ProgramShell/ISettingsManager.h"
#include "ProgramShell/LookAndFeelHandler.h"
#include "SetupFacets/FormatConstants.h"
#include "TranscodeBase/Settings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidgetItem>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimeEdit>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>
#include <QWindowStateChangeEvent>

#include <glog/logging.h>

namespace Velmora {

const std::string MESSAGE_DOMAIN = "core";

namespace {

// Bits of the status number from the model, tested one by one. A status of 5 means items are
// listed and a start is possible, and 9 means items are listed and converting.
constexpr unsigned STATUS_HAS_ITEMS = 1;
constexpr unsigned STATUS_ANALYSING = 2;
constexpr unsigned STATUS_CAN_START = 4;
constexpr unsigned STATUS_CONVERTING = 8;
constexpr unsigned STATUS_CAN_PAUSE = 16;

const Qt::WindowFlags kAlertFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

} // namespace

// True for a MainForm and false for any other widget or null, since qobject_cast gives null for
// both.
bool ValidWidgetChecker(QWidget* widget)
{
    return qobject_cast<MainForm*>(widget) != nullptr;
}

// Builds the window in dependent steps: services, generated form, menus and dialogs, connections,
// then texts and availability. Without an application object the services stay null, and
// SetSettingsManager() can supply the settings later.
MainForm::MainForm(TranscoderModel& model, QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , m_platform("mac")
    , m_ui(new Ui_MainFormClass)
    , m_model(model)
{
    if (auto* app = App::Application::Instance()) {
        m_customizationManager = app->GetCustomizationManager();
        m_settings = app->GetSettingsManager();
        SetLinksManager(app->GetLinksManager());
    }
    if (m_customizationManager && m_customizationManager->GetStoreType() == 1)
        m_target = "appstore";

    m_losslessJoinTooltip = new ToolTipWidget(this, true);
    m_backgroundModeTooltip = new ToolTipWidget(this, true);

    m_ui->setupUi(this);
    m_presetsWidget = m_ui->presetsPanel;
    m_presetsPanel = m_ui->presetsPanel;
    // What the form cannot hold: the loading bar's margins and the help entry's standard key.
    m_ui->fileLoadingWidget->setContentsMargins(10, 5, 10, 0);
    m_ui->actionHelp_mac->setShortcut(QKeySequence(QKeySequence::HelpContents));
    m_filePreloadingController =
        std::make_unique<Converter::FilePreloadingController>(*m_ui->fileLoadingWidget, m_model);
    m_filePreloadingController->SetPreloaderVisible(false);
    connect(m_ui->fileLoadingWidget, &Converter::FilePreloadingWidget::Canceled, this,
            &MainForm::FilesLoadingCanceled);

    m_localesMenu =
        new QMenu(QCoreApplication::translate("MainFormClass", " Language"), m_ui->settingsButton);
    m_addMediaMenu = new QMenu(m_ui->addMediaButton);
    m_toolsMenu = new QMenu(m_ui->toolsButton);
    m_settingsMenu = new QMenu(m_ui->settingsButton);
    m_shareMenu = new QMenu(m_ui->shareButton);
    m_whenCompleteMenu = new QMenu(m_ui->onFinishedConvertationMenu);

    m_minimizePanelButton =
        new MinimizePanelButton(centralWidget(), m_ui->presetsTopLine, m_ui->presetsPanel);
    m_minimizePanelButton->setObjectName("minimizePanelButton");
    connect(m_minimizePanelButton, &MinimizePanelButton::isMinimizedChanged, this, [this] {
        UpdatePresetsTutorial();
        UpdateBottomPanelTutorial();
    });

    m_settingsDialog = new SettingsDialog(this);
    m_settingsDialog->SetSettingsManagers(m_settings, nullptr);
    m_settingsDialog->SetLinksManager(m_linksManager);
    connect(m_settingsDialog, &SettingsDialog::OpenglImplementationChangeRequested, this,
            &MainForm::ChangeOpenglImplementation);
    // One bit stands for each deferred window. The settings dialog has just been made, so its bit
    // is set right away.
    m_availableWindows |= 1u << unsigned(DeferredWindow::Preferences);

    // Queued signals look argument types up by name, so aliases such as uint32_t are registered
    // under the name the signals use.
    qRegisterMetaType<Velmora::Progress>("Velmora::Progress");
    RegisterEffectMetaTypes();
    qRegisterMetaType<unsigned int>("uint32_t");
    RegisterPathMetaTypes();

    // Files dragged onto the empty page or the list reach HandleFileDrag/HandleFileDrop.
    m_dragDropEventFilter = new Gui::DragDropEventFilter(this);
    m_dragDropEventFilter->InstallDragDropObserver(this);
    for (QWidget* target :
         {static_cast<QWidget*>(m_ui->dragAndDropLabel), static_cast<QWidget*>(m_ui->dragHereLabel),
          m_ui->dragFilesArea, m_ui->dragFilesButtonAndLabel}) {
        target->setAcceptDrops(true);
        target->installEventFilter(m_dragDropEventFilter);
    }
    m_ui->files->InstallDragDropObserver(this);

    connect(m_ui->browseDestination, &QToolButton::clicked, this, &MainForm::DestinationBrowseClicked);
    connect(m_ui->joinCheckBox, &QCheckBox::toggled, this, &MainForm::OnJoin);
    connect(m_ui->start, &QPushButton::clicked, this, &MainForm::OnConvertStartClicked);
    connect(m_ui->stop, &QPushButton::clicked, this, &MainForm::OnConvertStopClicked);
    connect(m_ui->pause, &QPushButton::clicked, this, &MainForm::OnConvertPauseClicked);
    connect(m_ui->resume, &QPushButton::clicked, this, &MainForm::OnConvertResumeClicked);

    // Two slots hang on the same signal and run in this order: OnCurrentPresetChanged() first,
    // then the update of the preset labels.
    connect(m_presetsWidget, &PresetsWidget::CurrentPresetChanged, this, &MainForm::OnCurrentPresetChanged);
    connect(m_presetsWidget, &PresetsWidget::CurrentPresetChanged, this, &MainForm::SetCurrentPreset);
    connect(m_presetsWidget, &PresetsWidget::PresetIsChosen, this, &MainForm::SetPresetChosen);
    // While a preview clip is being made the popup is modal, and it is released when the clip
    // ends. The popup does not exist before Initialize(), hence the check.
    connect(this, &MainForm::PreviewClipStatusUpdated, this, [this](bool inProgress) {
        m_presetsWidget->UpdateSelectedPreset();
        if (m_modalPopup)
            m_modalPopup->SetModal(inProgress);
    });

    connect(m_ui->dragAndDropLabel, &QToolButton::clicked, this, [this] {
        OpenFiles({Conf::IFormatFile::GROUP_ALL_VIDEO, Conf::IFormatFile::GROUP_ALL_AUDIO,
                   Conf::IFormatFile::GROUP_ALL_IMAGES},
                  nullptr, Settings::lastVideoDirectory,
                  QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    });

    m_queryEndSessionHandler = new QueryEndSessionHandler(this, &MainForm::CanQuit);
    BuildControls();
    InitTrayMenu();

    // The remaining time is refreshed every 3 seconds instead of at each progress report. The
    // window's own signals drive the timer: start and resume run it, pause and stop halt it.
    m_remainingTimeTimer.setInterval(3000);
    m_remainingTimeTimer.setSingleShot(false);
    connect(&m_remainingTimeTimer, &QTimer::timeout, this, &MainForm::UpdateRemainingTime);
    connect(
        &m_backgroundModeTooltipTimer, &QTimer::timeout, &m_backgroundModeTooltipTimer,
        [this] { AvailabilityBackgroundModeToolTipT(); }, Qt::DirectConnection);
    connect(this, &MainForm::ConvertStartClicked, &m_remainingTimeTimer, qOverload<>(&QTimer::start));
    connect(this, &MainForm::ConvertResumeClicked, &m_remainingTimeTimer, qOverload<>(&QTimer::start));
    connect(this, &MainForm::ConvertStopClicked, &m_remainingTimeTimer, &QTimer::stop);
    connect(this, &MainForm::ConvertPauseClicked, &m_remainingTimeTimer, &QTimer::stop);

    // Joining stays off until OnUpdateJoinState() reports that the list allows it.
    m_ui->joinCheckBox->setEnabled(false);
    // Not stored, because the explainer makes the check box its parent and is deleted with it.
    new JoinBoxExplainer(m_model, m_ui->joinCheckBox, m_ui->joinLabel);
    m_addedNote = new AddedFilesNote(m_ui->files);

    connect(&m_trayIcon, &QSystemTrayIcon::activated, this, &MainForm::OnTrayiconActivated);
    connect(m_ui->minimizeToTray, &QPushButton::clicked, this, &MainForm::OnMinimizeToTray);
    connect(&m_trayIcon, &QSystemTrayIcon::messageClicked, this, &MainForm::TrayMessageClicked);

    m_ui->addMediaButton->setMenu(m_addMediaMenu);
    // The media and tools menus are filled each time they are about to open, while the settings
    // menu is built now and again when the language changes.
    connect(m_addMediaMenu, &QMenu::aboutToShow, this, &MainForm::InitAddMediaMenu);
    m_ui->toolsButton->setMenu(m_toolsMenu);
    connect(m_toolsMenu, &QMenu::aboutToShow, this, &MainForm::InitToolsMenu);
    InitSettingsMenu();
    connect(m_ui->presetSettingsButton, &QPushButton::clicked, this, &MainForm::ConfigurePresetClicked);

    // The folder can be picked from the list or browsed for, but not typed in.
    m_ui->destination->setEditable(false);
    connect(m_ui->outputFolderButton, &QPushButton::clicked, m_ui->destination, &QComboBox::showPopup);

    m_toolsMenu->setObjectName("m_toolsMenu");
    m_addMediaMenu->setObjectName("m_addMediaMenu");
    m_settingsMenu->setObjectName("m_settingsMenu");
    m_localesMenu->setObjectName("m_localesMenu");
    m_localesMenu->menuAction()->setObjectName("m_localesMenuAction");
    m_shareMenu->setObjectName("m_shareMenu");

    SetupLosslessJoinTooltip();
    SetupBackgroundModeToolTip();
    InitTutorials();

    m_feedbackMediator = std::make_unique<Converter::Feedback::FeedbackMediator>(this);
    // Surveys wait for a quit the user chose: not a session's end, not a termination signal.
    m_feedbackMediator->SetQuitSurveyCondition([this] { return m_quitApproved && !m_sessionEnding; });
    SetWindowAvailable(DeferredWindow::Feedback,
                       !(m_customizationManager && m_customizationManager->IsFeedbackDisabled()));

    // These come last because they work on the menus, dialogs and tutorials made above.
    UpdateDialogTranslations();
    UpdateWindowTitle();
    ApplyAvailability();
    resize(1134, 720);
}

// Parts that could still call into the window are cut off or released first, while the window's
// members are valid. The child widgets themselves go later, in the base class destructor.
MainForm::~MainForm()
{
    // The help map closes as the window's children go: its signals must not reach the window then.
    if (m_tutorialMap)
        m_tutorialMap->disconnect(this);
    // So does an open quality editor's popup: its closing then applies nothing.
    if (m_modalPopup)
        m_modalPopup->disconnect(this);
    m_feedbackMediator.reset();
    StopAddRequests();
    disconnect(&m_remainingTimeTimer, nullptr, this, nullptr);
    // The controller was given a reference to the loading widget, so it goes while that widget
    // still exists.
    m_filePreloadingController.reset();
    m_ui->files->RemoveDragDropObserver(this);
    // Frees only the struct of pointers, not the widgets it names. The pointer is cleared because
    // changeEvent() tests it.
    delete m_ui;
    m_ui = nullptr;
    // The widgets are deleted ahead of the share menu whose actions hold them. The menu belongs to
    // a button of the window and lives until the base destructor.
    qDeleteAll(m_exportWidgets);
    m_exportWidgets.clear();
}

void MainForm::BuildControls()
{
    InitMenu();
    connect(m_ui->files, &DragDropListView::RemoveKeyPressed, this, [this] {
        // The Remove key in the list does nothing during a conversion, so the batch keeps its
        // rows.
        if (!m_isConverting)
            emit RemoveSelectedFilesClicked();
    });
}

// Makes the popups once, so a second call reuses them, then brings the controls in line with the
// model's present status. The preset storage argument is not used.
void MainForm::Initialize(boost::intrusive_ptr<ClientAPI::PresetStorage>)
{
    if (!m_modalPopup) {
        m_modalPopup = new Utils::ModalPopup(centralWidget());
        m_modalPopup->hide();
        connect(m_modalPopup, &Utils::ModalPopup::Closed, this, &MainForm::OnItemQualityEditorClosed);
    }
    if (!m_outputPathEditor) {
        m_outputPathEditor = new OutputPathEditor(m_model, this);
        // As a popup window the editor closes when the user clicks elsewhere.
        m_outputPathEditor->setWindowFlags(Qt::Popup);
        m_outputPathEditor->hide();
    }
    m_ui->files->setSelectionBehavior(QAbstractItemView::SelectRows);
    OnTranscoderModelStatusChanged(m_model.GetStatus());
}

// Hands the settings on to the dialog and both hints, which keep their own reference. Without
// settings the help hint counts as not yet shown.
void MainForm::SetSettingsManager(std::shared_ptr<App::ISettingsManager> settings)
{
    m_settings = std::move(settings);
    m_settingsDialog->SetSettingsManagers(m_settings, nullptr);
    m_losslessJoinTooltip->SetSettingsManager(m_settings);
    m_backgroundModeTooltip->SetSettingsManager(m_settings);
    m_helpTooltipPending =
        !(m_settings && m_settings->ReadBool(SETTINGS_KEY_HELP_BUTTON_TOOLTIP_SHOWN, false));
    ApplyTutorialSettings();
}

// Prefers the manager given to the window, then the application's. The result may be null, so
// callers check it or fall back to defaults.
std::shared_ptr<App::ISettingsManager> MainForm::Settings() const
{
    if (m_settings)
        return m_settings;
    if (auto* app = App::Application::Instance())
        return app->GetSettingsManager();
    return nullptr;
}

PresetsWidget* MainForm::GetPresetsWidget() const
{
    return m_presetsWidget;
}
QWidget* MainForm::GetPresetsPanel() const
{
    return m_presetsPanel;
}
DragDropListView* MainForm::GetListView() const
{
    return m_ui->files;
}
QComboBox* MainForm::GetDestinationComboBox() const
{
    return m_ui->destination;
}
QToolButton* MainForm::GetBrowseDestinationButton() const
{
    return m_ui->browseDestination;
}
bool MainForm::IsJoinChecked() const
{
    return m_ui->joinCheckBox->isChecked();
}

// Kept as a dynamic property of the application object, so the value is shared by the whole
// program and is empty until it has been set.
QString MainForm::GetLinkStyle() const
{
    return qApp->property("linkStyle").toString();
}

void MainForm::SetLinkStyle(const QString& style)
{
    qApp->setProperty("linkStyle", style);
}

QColor MainForm::GetPaletteLight() const
{
    return QGuiApplication::palette().brush(QPalette::Current, QPalette::Light).color();
}

void MainForm::SetPaletteLight(const QColor& color)
{
    QPalette palette = QGuiApplication::palette();
    // Built anew from its red, green, blue and alpha parts, so a colour given in another model,
    // such as HSV, enters the palette as RGB.
    QColor light;
    light.setRgb(color.red(), color.green(), color.blue(), color.alpha());
    palette.setBrush(QPalette::All, QPalette::Light, QBrush(light, Qt::SolidPattern));
    QApplication::setPalette(palette);
}

// Asks the model itself. m_isConverting may differ for a moment, because it changes with the
// status report or in CloseListForBatch().
bool MainForm::IsConvertingNow() const
{
    return m_model.IsTranscoding();
}

// ---- conversion controls --------------------------------------------------------------------

void MainForm::SetStopPageRunning()
{
    // While this flag is set, status reports keep the Stop button disabled, so it has to be
    // cleared before the new run's first report.
    m_stopRequested = false;
    // A new run: until its first report the tray icon shows nothing done, not the last run's end.
    m_lastProgress = Progress(0, 0, 0);
    m_ui->progressBar->setValue(0);
    m_ui->remainingTimeLabel->hide();
    m_ui->remainingTimeTextLabel->hide();
    m_ui->resume->hide();
    m_ui->pause->show();
    m_ui->actionResume->setVisible(false);
    m_ui->actionPause->setVisible(true);
    // Undoes what the last Stop left behind: disabled buttons with a waiting cursor.
    for (QWidget* button : {static_cast<QWidget*>(m_ui->stop), static_cast<QWidget*>(m_ui->pause),
                            static_cast<QWidget*>(m_ui->resume)}) {
        button->setEnabled(true);
        button->setCursor(Qt::ArrowCursor);
    }
    m_ui->pause->setFocus(Qt::OtherFocusReason);
}

// Asks about a clash between uploading and a planned shutdown, then prepares the stop page and
// sends the start signal. Cancelling the question leaves the window as it was.
void MainForm::OnConvertStartClicked()
{
    bool exportRequested = false;
    // One ticked box is enough to count as an upload request. In a compound widget only the first
    // check box found is looked at.
    for (QWidget* widget : qAsConst(m_exportWidgets)) {
        // A module's widget may itself be its check box.
        auto* box = qobject_cast<QCheckBox*>(widget);
        if (!box && widget)
            box = widget->findChild<QCheckBox*>();
        if (box) {
            if (box->isChecked()) {
                exportRequested = true;
                break;
            }
        }
    }
    // The application object keeps the mode; without one (tests) the last mode chosen here.
    int mode = m_lastWhenCompleteMode;
    if (auto* app = ConverterApplication::Instance())
        mode = app->GetCurrentWhenCompleteMode();
    // The machine would go down before an upload could finish, so the two wishes exclude each
    // other. Other completion modes raise no question.
    if (exportRequested && (mode == WhenCompleteShutDown || mode == WhenCompleteHibernate)) {
        App::ConfirmationAlertBox box(
            Settings(), Util::AlertBox::Question, QString(),
            tr("The web uploading options will be disabled, as your computer is scheduled to shut "
               "down or hibernate after conversion. You can cancel scheduling in the Convert menu."),
            QMessageBox::Ok | QMessageBox::Cancel, this, kAlertFlags);
        box.SetConfirmationId("dont_ask_for_inavailable_export");
        box.SetConfirmationText(tr("Don't show again"));
        if (box.Exec() != QMessageBox::Ok)
            return;
    }
    // The page is reset before the signal goes out. The other way round, the reset would wipe
    // progress reported while the signal is being handled.
    SetStopPageRunning();
    emit ConvertStartClicked();
    // A start on its way: the list closes in this very turn, before the window turns to its
    // converting state; a row removed or edited meanwhile would not be what the batch converts.
    if (m_model.IsTranscoding())
        CloseListForBatch();
    // A repeating timer: every 3 seconds it checks again whether the background-mode hint can be
    // shown.
    m_backgroundModeTooltipTimer.setSingleShot(false);
    m_backgroundModeTooltipTimer.start(3000);
}

// Sets the converting flag ahead of the model's report, so handlers that test it, such as the
// list's Remove key and OnOutputPathEditorRequested(), refuse at once. The next status report sets
// the flag to the model's real state.
void MainForm::CloseListForBatch()
{
    // The status switch finds the viewport as it wants it and leaves it (a turn of its own would
    // leave the rows' buttons live for that turn, longer on a busy machine).
    m_isConverting = true;
    m_ui->files->viewport()->setEnabled(false);
    m_ui->actionRemove->setEnabled(false);
    m_ui->actionRemove_All->setEnabled(false);
    m_ui->actionDuplicate->setEnabled(false);
}

// Confirms if the settings ask for it, then sends the stop signal and leaves the buttons waiting.
// The batch may take a while to end, and the start page comes back only with a status that no
// longer says converting.
void MainForm::OnConvertStopClicked()
{
    m_backgroundModeTooltipTimer.stop();
    m_backgroundModeTooltip->hide();
    const auto settings = Settings();
    const bool confirm = settings
        ? settings->ReadBool(Settings::confirmTrancodingCancel, Settings::confirmTrancodingCancelDefault)
        : Settings::confirmTrancodingCancelDefault;
    if (confirm) {
        Util::AlertBox box(Util::AlertBox::Question, QString(),
                           tr("Are you sure you want to cancel conversion?"),
                           QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No, this, kAlertFlags);
        box.SetButtonText(QMessageBox::YesToAll, tr("&Always Yes"));
        const int answer = box.Exec();
        // "Always Yes" turns the question off for later and stops the present run as well. An
        // answer other than the two yeses leaves the conversion running.
        if (answer == QMessageBox::YesToAll) {
            if (settings)
                settings->Write(Settings::confirmTrancodingCancel, false);
        } else if (answer != QMessageBox::Yes) {
            return;
        }
    }
    // Set before the signal, because a status report that arrives while the signal is being
    // handled would otherwise enable Stop again.
    m_stopRequested = true;
    emit ConvertStopClicked();
    for (QWidget* button : {static_cast<QWidget*>(m_ui->stop), static_cast<QWidget*>(m_ui->pause),
                            static_cast<QWidget*>(m_ui->resume)}) {
        button->setEnabled(false);
        button->setCursor(Qt::WaitCursor);
    }
}

// Pause and Resume share one place on the page, and each click swaps them in the window and in the
// menu. The swap is made at once, without waiting for the model to confirm it.
void MainForm::OnConvertPauseClicked()
{
    m_backgroundModeTooltip->hide();
    m_ui->actionPause->setVisible(false);
    m_ui->actionResume->setVisible(true);
    m_ui->pause->hide();
    m_ui->resume->show();
    // The button just hidden held the keyboard focus. Moving it to its counterpart lets the same
    // key press resume.
    m_ui->resume->setFocus(Qt::OtherFocusReason);
    emit ConvertPauseClicked();
}

void MainForm::OnConvertResumeClicked()
{
    m_ui->actionResume->setVisible(false);
    m_ui->actionPause->setVisible(true);
    m_ui->resume->hide();
    m_ui->pause->show();
    m_ui->pause->setFocus(Qt::OtherFocusReason);
    emit ConvertResumeClicked();
}

// Turns one status number into the state of the whole window. It may come often with the same
// value, as after each finished probe, so the costly steps below are taken only on a real change.
void MainForm::OnTranscoderModelStatusChanged(uint status)
{
    const bool converting = (status & STATUS_CONVERTING) != 0;
    m_isConverting = converting;
    m_ui->filePanel->setCurrentWidget((status & STATUS_HAS_ITEMS) ? m_ui->nonemptyPage : m_ui->emptyPage);
    m_ui->bottomPanel->setCurrentWidget(converting ? m_ui->stopPage : m_ui->startPage);
    // A start needs its own bit and neither analysis nor conversion: 5 enables the button, while 7
    // (analysing) and 13 (converting) do not.
    const bool canStart = (status & STATUS_CAN_START) && !(status & STATUS_ANALYSING) && !converting;
    m_ui->start->setEnabled(canStart);
    m_ui->actionConvert->setEnabled(canStart);
    // After Stop the stop page's buttons wait, disabled, for the batch to unwind.
    m_ui->stop->setEnabled(converting && !m_stopRequested);
    m_ui->actionStop->setEnabled(converting);
    m_ui->actionPause->setEnabled(converting && (status & STATUS_CAN_PAUSE));
    m_ui->actionResume->setEnabled(converting);
    m_ui->onFinishedConvertationMenu->setEnabled(converting);
    // The help button also waits for its window: ApplyAvailability() below sets it, once (set
    // here too, it would flip and be repainted at every finished probe).
    for (QWidget* widget :
         {m_presetsPanel, static_cast<QWidget*>(m_ui->shareButton), static_cast<QWidget*>(m_ui->toolsButton),
          m_ui->startPage, static_cast<QWidget*>(m_ui->addMediaButton),
          static_cast<QWidget*>(m_ui->settingsButton), static_cast<QWidget*>(m_minimizePanelButton)})
        if (widget)
            widget->setEnabled(!converting);
    // The list's viewport holds every row's widgets, parked ones too (thousands of widgets): it
    // changes in a turn of its own, with the state current then. Its rows are closed to the user
    // meanwhile (the list model gives them no flags once told below).
    if (!m_viewportQueued && m_ui->files->viewport()->testAttribute(Qt::WA_ForceDisabled) != converting) {
        // One queued turn is enough: it reads m_isConverting when it runs, so several changes in
        // between end in a single update. The test above looks at WA_ForceDisabled, the viewport's
        // own setting, because isEnabled() is also false under a disabled parent.
        m_viewportQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_viewportQueued = false;
            m_ui->files->viewport()->setEnabled(!m_isConverting);
        });
    }
    m_ui->actionWatch_Folder->setEnabled(!converting);
    m_ui->actionRemove_All->setEnabled(!converting);
    for (QAction* add : {m_ui->actionAdd_Video, m_ui->actionAdd_Audio, m_ui->actionAdd_Image,
                         m_ui->actionAdd_DVD, m_ui->actionAdd_Folder})
        add->setEnabled(!converting);
    // The view has no selection model until it is given a model.
    const bool hasSelection = m_ui->files->selectionModel() && m_ui->files->selectionModel()->hasSelection();
    m_ui->actionRemove->setEnabled(!converting && hasSelection);
    m_ui->presetIconLabel->setVisible(!converting);
    // Hints close once their moment has passed: merging before a conversion, the background
    // mode while one runs.
    if (converting) {
        m_ui->files->clearSelection();
        m_losslessJoinTooltip->hide();
    } else {
        m_backgroundModeTooltip->hide();
        // Files held back during the conversion are added in a later turn, after this update has
        // finished.
        if (!m_heldFiles.isEmpty())
            QTimer::singleShot(0, this, &MainForm::AddHeldFiles);
    }
    ApplyAvailability();
    // The rows, the player and the list are told when the block comes or goes: the model repeats
    // its status at every finished probe, and each repeat made every row update its controls.
    if (m_interfaceBlockTold != int(converting)) {
        m_interfaceBlockTold = int(converting);
        emit BlockInterfaceSignal(converting);
    }
    setCursor((status & STATUS_ANALYSING) ? Qt::BusyCursor : Qt::ArrowCursor);
    if (m_presetsWidget)
        m_presetsWidget->UpdateSelectedPreset();
    // Called at each report, but the tutorial is rebuilt only if its row or steps have changed.
    if (m_itemTutorial)
        m_itemTutorial->SetJoinMode(m_model.IsJoinModeEnabled());
}

// Shows the percentage at once and keeps the whole report, from which UpdateRemainingTime() takes
// the time at its next tick.
void MainForm::OnChangeTotalProgress(Velmora::Progress progress)
{
    SetProgressValue(m_ui->progressBar, progress.percentage);
    m_progressText = tr("%1%").arg(progress.percentage);
    m_ui->progressBar->setToolTip(m_progressText);
    m_lastProgress = progress;
    UpdateSystrayIcon(progress.percentage);
}

// Three cases by the last report: a negative value means no estimate and hides both labels, zero
// shows "calculating...", and a positive value is shown as a time.
void MainForm::UpdateRemainingTime()
{
    // Shown again first, because the start of a run hides both labels until the first tick.
    m_ui->remainingTimeLabel->show();
    m_ui->remainingTimeTextLabel->show();
    const std::int64_t remaining = m_lastProgress.remaining;
    if (remaining < 0) {
        m_ui->remainingTimeLabel->hide();
        m_ui->remainingTimeTextLabel->hide();
        m_ui->remainingTimeLabel->setText(QString());
    } else if (remaining > 0) {
        // The batch's estimate as it comes: it follows the pace of the item now running, and
        // rises when a slow item follows quick ones.
        m_ui->remainingTimeLabel->setText(Util::DurationInSecondsToString(long(remaining), "HH:mm:ss"));
    } else {
        m_ui->remainingTimeLabel->setText(tr("calculating..."));
    }
}

void MainForm::StopRamainingTimer()
{
    m_remainingTimeTimer.stop();
}

void MainForm::ResetProgressControls()
{
    m_ui->progressBar->setValue(0);
    m_ui->remainingTimeLabel->hide();
    m_ui->remainingTimeTextLabel->hide();
}

// Draws the progress as a bar over the window's icon. Nothing is done while the tray icon is
// hidden.
void MainForm::UpdateSystrayIcon(int percent)
{
    if (!m_trayIcon.isVisible())
        return;
    QPixmap pixmap = windowIcon().pixmap(32, 32, QIcon::Normal, QIcon::Off);
    if (pixmap.isNull()) {
        pixmap = QPixmap(32, 32);
        pixmap.fill(Qt::transparent);
    }
    // At 100 percent the plain icon is used, without a bar.
    if (percent <= 99) {
        const double w = pixmap.width();
        const double h = pixmap.height();
        const int filled = int(h * (percent / 100.0));
        QPainter painter(&pixmap);
        painter.setBrush(QBrush(QColor("#FFFF7F"), Qt::SolidPattern));
        painter.setPen(QColor("#804000"));
        // The bar stands in the middle, 40 percent of the width, and grows upward. At 50 percent
        // of a 32-pixel icon it is 16 high and starts at y = 16. The extra pixel of height pushes
        // the lower outline past the edge of the icon.
        painter.drawRect(QRectF(0.3 * w, h - filled, 0.4 * w, filled + 1));
    }
    m_trayIcon.setIcon(QIcon(pixmap));
    // At either end of a run in watch-folder mode the tool tip tells the state of the watching,
    // not a percentage.
    if (m_watchFolderMode && (percent == 0 || percent == 100))
        UpdateTrayWatchState();
    else
        m_trayIcon.setToolTip(tr("Total progress: %1%").arg(percent));
}

// Brings a hidden window back after a batch, except in watch-folder mode, where it stays in the
// tray.
void MainForm::OnAllTranscodingCompleted(bool isSuccess, const Velmora::PathList&)
{
    m_ui->files->clearSelection();
    if (!isVisible() && !m_watchFolderMode) {
        RestoreAfterMinimize(!isSuccess || m_trayIcon.isVisible());
    }
    // Comes after the restore, which still asks whether the icon is visible. The icon stays if the
    // tray menu has been used.
    if (m_trayIcon.isVisible() && !m_watchFolderMode && !m_trayMenuUsed)
        m_trayIcon.hide();
}

// Extracting subtitles uses the same stop page as a conversion, so the page is reset in the same
// way.
void MainForm::OnStartExtractSubtitles()
{
    SetStopPageRunning();
}

// In join mode the rows stand without gaps. The old spacing is saved on ticking and put back on
// unticking, which works because toggled() comes only when the state changes.
void MainForm::OnJoin(bool join)
{
    if (join) {
        m_savedListSpacing = m_ui->files->spacing();
        m_ui->files->setSpacing(0);
    } else {
        m_ui->files->setSpacing(m_savedListSpacing);
    }
    emit JoinToggled(join);
}

void MainForm::OnUpdateJoinState(bool joinPossible, bool losslessJoinPossible)
{
    // Unticked before it is disabled. The change runs OnJoin(false), which restores the spacing
    // and tells the listeners that joining is off.
    if (!joinPossible && m_ui->joinCheckBox->isChecked())
        m_ui->joinCheckBox->setChecked(false);
    m_ui->joinCheckBox->setEnabled(joinPossible);
    if (!(joinPossible && losslessJoinPossible))
        m_losslessJoinTooltip->hide();
    // Not from a window watching a folder from the tray: the hint would stand alone on the screen.
    if (joinPossible && losslessJoinPossible && m_losslessJoinTooltip && isVisible() && !m_watchFolderMode) {
        m_losslessJoinTooltip->Show();
        // Puts the hint just above the box, with its right edge 16 pixels left of the box's right
        // edge. For a right edge at x = 519 and a hint 200 wide, the left edge is 519 - 16 - 199 =
        // 304.
        const QPoint corner = m_ui->joinCheckBox->mapToGlobal(QPoint(m_ui->joinCheckBox->width() - 1, 0));
        m_losslessJoinTooltip->move(corner.x() - 16 - (m_losslessJoinTooltip->width() - 1),
                                    corner.y() - m_losslessJoinTooltip->height());
    }
}

// Passes the flag and the path to the model, then reads the status back at once, so the controls
// follow the new destination.
void MainForm::OnDestinationDirectoryChanged(const QString& path, bool destinationTheSameAsInput)
{
    m_model.SetDestinationTheSameAsSource(destinationTheSameAsInput);
    m_model.SetDestinationDirectoryPath(ioPath::FromQString(path), false);
    OnTranscoderModelStatusChanged(m_model.GetStatus());
}

void MainForm::OnStartPlayback()
{
    emit ShowPlayer();
}

// Clearing the menu deletes its old actions, and a QWidgetAction owns its default widget. Widgets
// installed before are therefore gone after this call and must not be passed in again.
void MainForm::InstallExportWidgets(const QList<QWidget*>& widgets)
{
    m_shareMenu->clear();
    m_ui->shareButton->setMenu(m_shareMenu);
    m_exportWidgets = widgets;
    for (QWidget* widget : widgets) {
        auto* action = new QWidgetAction(m_shareMenu);
        action->setDefaultWidget(widget);
        m_shareMenu->addAction(action);
    }
    // Nothing to share to on this system: no button that opens an empty menu.
    m_ui->shareButton->setVisible(!widgets.isEmpty());
}

void MainForm::DetectDevices(bool silent)
{
    emit NeedToDetectDevice(silent);
}

void MainForm::SetWhenCompleteMode(WhenCompleteMode mode)
{
    // Remembered for OnConvertStartClicked(), which falls back to it when there is no application
    // object to ask.
    m_lastWhenCompleteMode = mode;
    emit WhenCompleteModeChanged(mode);
}

// With no current item, or an item without a name or icon role, the labels keep what they showed
// before.
void MainForm::SetCurrentPreset(QListWidgetItem* item)
{
    if (!item)
        return;
    const QVariant name = item->data(PresetNameRole);
    if (name.isValid()) {
        m_ui->presetNameLabel->setText(name.toString());
        m_ui->conversionPresetNameLabel->setText(name.toString());
    }
    // The role only tells whether the preset has a picture. The pixmap itself comes from the
    // item's icon.
    if (item->data(PresetIconRole).isValid())
        m_ui->presetIconLabel->setPixmap(item->icon().pixmap(55, 55));
}

void MainForm::SetPresetChosen()
{
    m_ui->start->setEnabled((m_model.GetStatus() & STATUS_CAN_START) && !m_isConverting);
}

// ---- item popups ------------------------------------------------------------------------------

void MainForm::ShowErrorBox(const QString& caption, const QString& message) const
{
    // The window's alert boxes carry no title.
    Q_UNUSED(caption)
    if (m_watchFolderMode) {
        // Nobody is there to click: the watch folder logs it and says so in the tray.
        QString text = message;
        // The log and the tray take plain text, so tags are cut out: "<b>Bad</b> path" becomes
        // "Bad path".
        text.remove(QRegularExpression("<[^>]*>"));
        if (IWatchFolderState* watchFolder = IWatchFolderState::Current())
            watchFolder->ReportProblem(text);
        return;
    }
    Util::AlertBox box(Util::AlertBox::Error, QString(), message, QMessageBox::Ok,
                       const_cast<MainForm*>(this), kAlertFlags);
    box.SetDefaultButton(QMessageBox::Ok);
    box.Exec();
}

void MainForm::OnFileInfoClickedInMenu()
{
    // A uid of 0 means that no file is selected, and no signal is sent.
    if (const uint32_t uid = GetFirstSelectedFile())
        emit FileInfoClickedInMenu(uid);
}

void MainForm::OnItemClicked(const QModelIndex& index)
{
    if (!m_isConverting)
        emit ItemClicked(index);
}

// Requests are numbered so that only the latest opens an editor. If row A is clicked (1) and then
// row B (2), a copy of A arriving late finds 1 != 2 and is dropped.
void MainForm::OnItemQualityEditorRequested(uint32_t itemUid, QWidget* requester)
{
    if (itemUid == 0 || !m_modalPopup)
        return;
    if (!m_itemAccess)
        m_itemAccess = std::make_unique<ModelItemAccess>(m_model);
    // The editor works on a copy of the item the model's thread makes; a copy that comes after
    // another request, or for an item no longer listed, opens nothing.
    const uint64_t request = ++m_qualityEditorRequest;
    // The row's button may be destroyed before the copy arrives. The guarded pointer is null then,
    // not dangling.
    QPointer<QWidget> button(requester);
    DeliverCopy(*m_itemAccess, itemUid, this, [this, itemUid, request, button](DataItemPtr copy) {
        if (request != m_qualityEditorRequest || !copy || !m_itemAccess->GetItemState(itemUid))
            return;
        OpenQualityEditor(copy, button);
    });
}

// Builds the editor around the copied item, links it to the window's preview and bitrate signals,
// and hangs it under the row's button. The factory is kept in a member because
// OnItemQualityEditorClosed() needs its controller later.
void MainForm::OpenQualityEditor(const DataItemPtr& copy, QWidget* requester)
{
    const uint32_t itemUid = copy->GetUid();
    QSharedPointer<QWidget> editor;
    try {
        m_qualityEditorFactory = std::make_shared<Converter::QualityEditorFactory>(m_itemAccess.get(), copy);
        using Converter::QualityEditorLink;
        QualityEditorLink& link = m_qualityEditorFactory->GetLink();
        // Connected before the mediator is created, so signals sent while it is being built
        // already reach the window.
        connect(this, &MainForm::PreviewClipProgressUpdated, &link,
                &QualityEditorLink::PreviewClipProgressUpdated);
        connect(this, &MainForm::PreviewClipStatusUpdated, &link,
                &QualityEditorLink::PreviewClipStatusUpdated);
        connect(&link, &QualityEditorLink::ApplyBitrateToAll, this, &MainForm::ApplyBitrateToAll);
        connect(&link, &QualityEditorLink::PreviewClipRequested, this, &MainForm::PreviewClipRequested);
        connect(&link, &QualityEditorLink::PreviewClipAborted, this, &MainForm::PreviewClipAborted);
        connect(&link, &QualityEditorLink::BitrateTypeChanged, this, &MainForm::BitrateTypeChanged);
        m_qualityEditorFactory->CreateQualityMediator();
        editor = m_qualityEditorFactory->GetQualityEditorWidget();
    } catch (const std::exception& e) {
        // The item went away between the click and the request.
        LOG(WARNING) << "No quality editor for item " << itemUid << ": " << e.what();
        // With the factory gone, a later close of the popup finds nothing to apply.
        m_qualityEditorFactory.reset();
        return;
    }
    m_modalPopup->SetPopup(editor.data());
    auto* button = qobject_cast<Converter::DropDownButton*>(requester);
    if (!button)
        return;
    // The popup covers the window's client area (the central widget, under the menu bar) and
    // the editor hangs under the row's button, right edges aligned.
    button->SetPositioner([this](QWidget* b) {
        QWidget* area = m_modalPopup->parentWidget();
        m_modalPopup->show();
        m_modalPopup->raise();
        // The popup is fitted to the present size of the central widget, which is why a later
        // resize of the window hides it.
        m_modalPopup->setGeometry(0, 0, area->width(), area->height());
        // The button's lower right corner in the popup's coordinates. With that corner at (800,
        // 300) and an editor 240 wide, the editor is placed at (560, 300).
        const QPoint corner = b->mapTo(area, QPoint(b->width(), b->height()));
        m_modalPopup->SetPopupPosition(
            QPoint(corner.x() - m_modalPopup->GetPopupGeometry().width(), corner.y()));
    });
    button->ShowDropDown(editor.data());
}

// Closing the popup is what applies the editor's settings. An exception from accepting is logged,
// and the clean-up below still runs.
void MainForm::OnItemQualityEditorClosed()
{
    if (!m_qualityEditorFactory)
        return;
    // Hold the factory while accepting: accepting may reach code that asks for another editor.
    const std::shared_ptr<Converter::QualityEditorFactory> factory = m_qualityEditorFactory;
    try {
        if (const auto controller = factory->GetQualityController())
            controller->Accept();
    } catch (const std::exception& e) {
        LOG(WARNING) << "The quality editor's settings were not applied: " << e.what();
    }
    // The popup was given a bare pointer, so it lets go of the editor before the factory is
    // released.
    m_modalPopup->SetPopup(nullptr);
    // If accepting has led to another editor, the member holds a new factory by now, which must
    // stay.
    if (m_qualityEditorFactory == factory)
        m_qualityEditorFactory.reset();
}

// Refused during a conversion, because the names of the running batch must not change. A uid of 0
// stands for no item.
void MainForm::OnOutputPathEditorRequested(uint32_t itemUid, QWidget* requester)
{
    if (!m_outputPathEditor || m_isConverting || itemUid == 0)
        return;
    m_outputPathEditor->SetItemUid(itemUid);
    if (auto* button = qobject_cast<Converter::DropDownButton*>(requester)) {
        // One pixel row below the button; right edges together, or left edges for the joined
        // output's name.
        button->SetPositioner([this](QWidget* anchor) {
            QPoint corner = mapToGlobal(anchor->mapTo(this, QPoint(1, anchor->height() + 1)));
            // The corner starts at the button's left edge. For a button 100 wide and an editor 300
            // wide it moves 200 pixels to the left.
            if (anchor->objectName() != "joinFileNameButton")
                corner.rx() += anchor->width() - m_outputPathEditor->width();
            m_outputPathEditor->move(corner);
        });
        button->ShowDropDown(m_outputPathEditor);
    } else {
        m_outputPathEditor->show();
        if (requester)
            m_outputPathEditor->move(requester->mapToGlobal(QPoint(0, requester->height())));
    }
}

void MainForm::OnAccelerationSettingsRequested()
{
    // The page is chosen before the dialog opens, so that it opens on the acceleration settings.
    m_settingsDialog->UpdateSettings(SettingsDialog::Acceleration);
    ShowPreferencesDialog();
}
void MainForm::OnRowControlsChanged()
{
    if (m_itemTutorial)
        m_itemTutorial->Update();
}

// Only notes the failure. Warning() reports it later, once for any number of files.
void MainForm::OnFailToMoveFile()
{
    m_failedToMoveFile = true;
}

void MainForm::Warning()
{
    if (!m_failedToMoveFile)
        return;
    // Cleared before the message, whose event loop may let a new failure be noted. Clearing it
    // afterwards would lose that one.
    m_failedToMoveFile = false;
    Util::AlertBox::Exec(Util::AlertBox::Error, tr("Warning"),
                         tr("Watch Folder failed to move all files from watching dialog. Please, move them"),
                         QMessageBox::Ok, this, kAlertFlags);
}

void MainForm::UpdateWindowTitle()
{
    QString title = QApplication::applicationDisplayName();
    if (m_customizationManager)
        title = QString::fromStdString(m_customizationManager->GetApplicationTitle());
    // Setting the title sends a WindowTitleChange event, whose handler calls this method again.
    // The comparison ends that loop.
    if (windowTitle() != title)
        setWindowTitle(title);
}

// ---- events -----------------------------------------------------------------------------------

void MainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The first-show work runs once, 100 ms later, so that the window can appear before it starts.
    // Later shows only refresh the customized controls.
    if (m_firstShow) {
        m_firstShow = false;
        QTimer::singleShot(100, this, &MainForm::FirstShow);
        if (m_helpTooltipPending && m_model.GetItemCount() > 0)
            ShowHelpButtonTooltip();
    }
    if (m_customizationManager)
        m_customizationManager->UpdateControls(window());
}

void MainForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        const Qt::WindowStates now = windowState();
        // Notes a change between maximized and normal or full screen, in either direction.
        // Minimizing a maximized window does not count, as the new state is neither plain nor full
        // screen.
        auto plainOrFull = [](Qt::WindowStates state) {
            return state == Qt::WindowNoState || (state & Qt::WindowFullScreen);
        };
        if (((before & Qt::WindowMaximized) && plainOrFull(now))
            || ((now & Qt::WindowMaximized) && plainOrFull(before)))
            m_maximizeToggled = true;
    }
    if (event->type() == QEvent::LanguageChange) {
        // The form's own texts are replaced first. The title, progress text, hints and menus that
        // the code composes itself follow, so retranslateUi() cannot overwrite them.
        if (m_ui)
            m_ui->retranslateUi(this);
        if (m_lookAndFeelHandler)
            m_lookAndFeelHandler->Refresh();
        UpdateWindowTitle();
        // The last percentage is worded again in the new language, as no new report may come.
        m_progressText = tr("%1%").arg(m_lastProgress.percentage);
        SetupLosslessJoinTooltip();
        SetupBackgroundModeToolTip();
        if (m_helpButtonTooltip)
            m_helpButtonTooltip->Retranslate();
        m_localesMenu->setTitle(QCoreApplication::translate("MainFormClass", " Language"));
        InitTrayMenu();
        InitSettingsMenu();
        UpdateDialogTranslations();
        ForgetAvailabilityMarks(this);
        ApplyAvailability();
        if (m_itemTutorial) {
            m_itemTutorial->Retranslate();
            UpdateBottomPanelTutorial();
            UpdatePresetsTutorial();
            m_itemTutorial->Update();
        }
    }
    QMainWindow::changeEvent(event);
}

// Handles what must happen before the base class sees the event, then passes it on. The base class
// is also what calls changeEvent(), so a state change goes through both.
bool MainForm::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // The popup and the editor's place were worked out for the old size, so the popup is
        // hidden and not left misplaced.
        if (m_modalPopup && m_modalPopup->isVisible())
            m_modalPopup->hide();
        PositionHelpButtonTooltip();
        break;
    case QEvent::Wheel:
        // Lets the wheel change a focused time field even when the pointer is elsewhere over the
        // window. A turn up adds one step and any other takes one, whatever the distance. Fields
        // without the wheel focus policy leave the event ignored.
        if (auto* edit = qobject_cast<QTimeEdit*>(QApplication::focusWidget())) {
            if (edit->focusPolicy() == Qt::WheelFocus) {
                const auto* wheel = static_cast<QWheelEvent*>(event);
                edit->stepBy(wheel->angleDelta().y() > 0 ? 1 : -1);
                event->accept();
            } else {
                event->ignore();
            }
            return true;
        }
        break;
    case QEvent::WindowTitleChange:
        // Puts the program's title back if something else has changed it.
        UpdateWindowTitle();
        break;
    case QEvent::WindowStateChange:
        // Popups and hints stand at screen positions worked out for the old window state, so they
        // are closed and not left behind.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->hide();
        if (m_backgroundModeTooltip)
            m_backgroundModeTooltip->hide();
        if (m_losslessJoinTooltip)
            m_losslessJoinTooltip->hide();
        if (m_presetsWidget) {
            m_presetsWidget->SetState(windowState());
            m_presetsWidget->RefreshPresetsList();
        }
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

} // namespace Velmora
