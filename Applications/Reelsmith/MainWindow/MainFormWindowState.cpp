// The main window off the screen and back: the tray icon and its menu, watch-folder mode, the
// window's geometry across runs, the quit decision, and the OpenGL switch that restarts.
#include "MainForm.h"

#include "Applications/Reelsmith/MainWindow/Application.h"
#include "Applications/Reelsmith/MainWindow/CloseConformationDialog.h"
#include "Applications/Reelsmith/MainWindow/IWatchFolderState.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/MainWindow/MainWindowHints.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Applications/Reelsmith/Widgets/ToolTipWidget.h"
#include "BaseFacets/ScopedFunctionCall.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/DialogService.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/Application.h"
#include "ProgramShell/ICustomizationManager.h"
#include "ProgramShell/ILinksManager.h"
#include "ProgramShell/ISettingsManager.h"
#include "RasterToggleFacade/OpenglSwitch.h"
#include "TranscodeBase/Settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <glog/logging.h>

#include <algorithm>

namespace Velmora {

namespace {

// Tested with & against the model's status, so it stands for one bit: a status of 12 (8 + 4)
// counts as converting just as 8 does.
constexpr unsigned STATUS_CONVERTING = 8;
const Qt::WindowFlags kAlertFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

// The check lives in a function-local static, created on the first call and shared by all windows
// of the process. An empty function means that no check is set.
std::function<bool()>& TrayCheck()
{
    static std::function<bool()> check;
    return check;
}

} // namespace

// ---- tray icon --------------------------------------------------------------------------------

void MainForm::SetSystemTrayCheck(std::function<bool()> check)
{
    TrayCheck() = std::move(check);
}

// A check that was set replaces Qt's own answer completely. The question is put anew on each call,
// so the result follows a tray that appears or goes away while the program runs.
bool MainForm::HasSystemTray()
{
    return TrayCheck() ? TrayCheck()() : QSystemTrayIcon::isSystemTrayAvailable();
}

// Builds the menu on the first call and refills it on later ones, so the entries match the watch
// state at that moment. Callers set m_watchFolderMode before calling and show the icon afterwards,
// because the icon's picture is chosen here too.
void MainForm::InitTrayMenu()
{
    // One menu, refilled: the icon's menu may be open while its entries change.
    if (!m_trayMenu) {
        m_trayMenu = new QMenu(this);
        m_trayMenu->setObjectName("trayMenu");
        connect(m_trayMenu, &QMenu::aboutToShow, this, [this] { m_trayMenuUsed = true; });
        // The icon is the context object of this connection. It is a member and is destroyed
        // before the window's base class deletes its child menu, so the slot cannot run during
        // that late part of the teardown.
        connect(m_trayMenu, &QMenu::aboutToHide, &m_trayIcon,
                [this] { QTimer::singleShot(100, this, &MainForm::HideTrayIconIfUnneeded); });
        // setContextMenu() does not take ownership; the menu belongs to the window through its
        // parent.
        m_trayIcon.setContextMenu(m_trayMenu);
    }
    // clear() deletes the actions the menu owns. The cached action pointers dangle from here on,
    // so each is reset to null before its entry is created again or left out.
    m_trayMenu->clear();
    // Whether watching is on, and the way out of it, once a folder to watch is set.
    m_trayWatchStateAction = nullptr;
    m_trayStopWatchingAction = nullptr;
    const IWatchFolderState* watchFolder = IWatchFolderState::Current();
    if (m_watchFolderMode || (watchFolder && watchFolder->IsWatchFolderConfigured())) {
        // Created without text and disabled, as it is a status line and not a command.
        // UpdateTrayWatchState() fills in the text at the end of the refill.
        m_trayWatchStateAction = m_trayMenu->addAction(QString());
        m_trayWatchStateAction->setObjectName("trayWatchStateAction");
        m_trayWatchStateAction->setEnabled(false);
        m_trayStopWatchingAction = m_trayMenu->addAction(tr("Stop watching"));
        m_trayStopWatchingAction->setObjectName("trayStopWatchingAction");
        connect(m_trayStopWatchingAction, &QAction::triggered, this, &MainForm::StopWatchingClicked);
        QAction* viewLog = m_trayMenu->addAction(tr("View log"));
        viewLog->setObjectName("trayViewLogAction");
        connect(viewLog, &QAction::triggered, this, &MainForm::ViewWatchFolderLogClicked);
        m_trayMenu->addSeparator();
    }
    QAction* show = m_trayMenu->addAction(tr("Show window"));
    show->setObjectName("trayShowWindowAction");
    connect(show, &QAction::triggered, this, &MainForm::RestoreFromTray);
    QAction* help = m_trayMenu->addAction(tr("Help"));
    help->setObjectName("trayHelpAction");
    connect(help, &QAction::triggered, this, [this] { OpenLink(HELP_URL_menu); });
    m_trayOpenWatchFolderAction = nullptr;
    if (m_watchFolderMode) {
        m_trayOpenWatchFolderAction = m_trayMenu->addAction(tr("Open WatchFolder"));
        m_trayOpenWatchFolderAction->setObjectName("trayOpenWatchFolderAction");
        connect(m_trayOpenWatchFolderAction, &QAction::triggered, this, &MainForm::OpenWatchFolder);
    }
    QAction* exit = m_trayMenu->addAction(tr("Exit"));
    exit->setObjectName("trayExitAction");
    // Goes through close(), so closeEvent() and the questions in OnQuit() apply to this way out as
    // well.
    connect(exit, &QAction::triggered, this, [this] { close(); });
    UpdateTrayWatchState();
    // An icon set earlier is kept. Otherwise the window's icon is tried, then the application's,
    // then a standard picture of the style, since a tray icon without a picture cannot be seen.
    if (m_trayIcon.icon().isNull())
        m_trayIcon.setIcon(windowIcon().isNull() ? QApplication::windowIcon() : windowIcon());
    if (m_trayIcon.icon().isNull())
        m_trayIcon.setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    UpdateControls(m_trayMenu);
}

// Brings the existing menu entries and the tooltip in line with the watch state without rebuilding
// the menu. Both actions may be null: before the first InitTrayMenu(), or when that call found
// neither watch mode nor a configured folder.
void MainForm::UpdateTrayWatchState()
{
    const IWatchFolderState* watchFolder = IWatchFolderState::Current();
    const QString folder = watchFolder ? watchFolder->GetWatchFolder() : QString();
    QString state = tr("Not watching");
    if (m_watchFolderMode)
        state = watchFolder && watchFolder->IsWaitingForFolder() ? tr("Waiting for %1").arg(folder)
                                                                 : tr("Watching %1").arg(folder);
    if (m_trayWatchStateAction)
        m_trayWatchStateAction->setText(state);
    if (m_trayStopWatchingAction)
        m_trayStopWatchingAction->setVisible(m_watchFolderMode);
    // Outside watch mode the tooltip is left alone, so the text "Not watching" appears in the menu
    // entry but not on the icon.
    if (m_watchFolderMode)
        m_trayIcon.setToolTip(state);
}

void MainForm::OnWatchStateChanged()
{
    UpdateTrayWatchState();
}

void MainForm::HideTrayIconIfUnneeded()
{
    // While the window is off the screen the icon is the only way back to it, whatever the
    // progress reads (0 % lasts the first seconds of a batch).
    const int percent = m_lastProgress.percentage;
    // With the window on the screen and watch mode off, a batch at 40 % keeps its icon, while 0 or
    // 100 lets it go.
    if (m_trayIcon.isVisible() && !m_watchFolderMode && isVisible() && (percent == 0 || percent == 100))
        m_trayIcon.hide();
}

// Any kind of activation marks the icon as used, including a middle click or a request for the
// context menu; a single or double click also restores the window.
void MainForm::OnTrayiconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The user works with the icon now: it stays when the batch ends. A click brings the
    // window back, as on every Linux desktop.
    m_trayMenuUsed = true;
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        RestoreFromTray();
}

void MainForm::HideHints()
{
    // The casts give the list one element type. A hint that does not exist is null and is skipped.
    for (QWidget* hint :
         {static_cast<QWidget*>(m_backgroundModeTooltip), static_cast<QWidget*>(m_losslessJoinTooltip),
          static_cast<QWidget*>(m_helpButtonTooltip)}) {
        if (hint)
            hint->hide();
    }
}

// Sends the window to the tray, or to the task bar where there is no tray. The icon gets its menu
// and picture and is shown before the window is hidden, so there is a way back at every moment.
void MainForm::OnMinimizeToTray()
{
    // The timer could otherwise bring up the background mode hint after the window has left.
    m_backgroundModeTooltipTimer.stop();
    // The hints point at a window that goes away.
    HideHints();
    if (!HasSystemTray()) {
        // Nothing would bring a hidden window back.
        showMinimized();
        return;
    }
    InitTrayMenu();
    // Each trip to the tray starts with an icon only for progress.
    m_trayMenuUsed = false;
    m_trayIcon.show();
    UpdateSystrayIcon(m_lastProgress.percentage);
    hide();
}

// Reached from a click on the icon and from its menu. The window is shown first; the icon is
// hidden in a later turn of the event loop, after the icon's or menu's own signal has returned,
// and not if the window was hidden again in between.
void MainForm::RestoreFromTray()
{
    showNormal();
    raise();
    activateWindow();
    emit RestoredFromTray();
    Warning();
    QTimer::singleShot(0, &m_trayIcon, [this] {
        // Gone to the tray again meanwhile: the icon is its way back.
        if (isVisible())
            m_trayIcon.hide();
    });
}

// Brings the window back either open or minimized. Unlike RestoreFromTray() it leaves the tray
// icon as it is and does not raise or activate the window.
void MainForm::RestoreAfterMinimize(bool requestShowNormal)
{
    if (requestShowNormal)
        showNormal();
    else
        showMinimized();
    emit RestoredFromTray();
    Warning();
}

// Messages are dropped while the icon is hidden; nothing is queued for later. The 10000 is the
// display time in milliseconds, ten seconds.
void MainForm::ShowTrayMessage(const QString& title, const QString& text)
{
    if (m_trayIcon.isVisible())
        m_trayIcon.showMessage(title, text, QSystemTrayIcon::Information, 10000);
}

// Switching on resumes a paused batch and sends the window to the background. Switching off
// updates the mode and the tray entries and returns: the window is not brought back here.
void MainForm::OnWatchFolderEnabled(bool enabled)
{
    if (isFullScreen()) {
        // Leaving full screen comes first; the switch follows once.
        showNormal();
        // The mode stays unchanged during this second. The timer calls the method again from the
        // start, so a window that is still full screen then gets another round. As a child of the
        // window, the timer also goes away if the window is destroyed first.
        auto* retry = new QTimer(this);
        retry->setSingleShot(true);
        connect(
            retry, &QTimer::timeout, retry,
            [this, enabled, retry] {
                OnWatchFolderEnabled(enabled);
                retry->deleteLater();
            },
            Qt::DirectConnection);
        retry->start(1000);
        return;
    }
    // Set before InitTrayMenu() below, which reads it to decide whether the menu gets its "Open
    // WatchFolder" entry.
    m_watchFolderMode = enabled;
    if (m_trayOpenWatchFolderAction)
        m_trayOpenWatchFolderAction->setVisible(enabled);
    UpdateTrayWatchState();
    if (!enabled)
        return;
    // The visible resume button is the sign of a paused batch. It has to be read before the window
    // is hidden, because isVisible() is false for a child of a hidden window.
    if (m_ui->resume->isVisible()) {
        // A paused batch goes on in the background.
        m_ui->resume->hide();
        m_ui->pause->show();
        m_ui->pause->setFocus(Qt::OtherFocusReason);
        m_ui->actionResume->setVisible(false);
        m_ui->actionPause->setVisible(true);
        emit ConvertResumeClicked();
    }
    m_backgroundModeTooltipTimer.stop();
    HideHints();
    InitTrayMenu();
    m_trayMenuUsed = false;
    m_trayIcon.show();
    UpdateSystrayIcon(m_lastProgress.percentage);
    if (HasSystemTray())
        hide();
    else
        showMinimized();
    UpdateSystrayIcon(0);
}

// ---- geometry ---------------------------------------------------------------------------------

void MainForm::RestoreGeometry()
{
    const auto settings = Settings();
    const QByteArray geometry = settings
        ? settings->ReadValue(Settings::appWindowGeometry, QByteArray()).toByteArray()
        : QByteArray();
    SetMainFormGeometry(geometry);
    const QByteArray state =
        settings ? settings->ReadValue(Settings::appWindowState, QByteArray()).toByteArray() : QByteArray();
    // The version 0 must equal the one given to saveState() in SaveGeometry(): restoreState()
    // rejects a state with another version.
    if (!state.isEmpty())
        restoreState(state, 0);
}

void MainForm::SaveGeometry()
{
    const auto settings = Settings();
    if (!settings)
        return;
    settings->WriteValue(Settings::appWindowGeometry, saveGeometry());
    settings->WriteValue(Settings::appWindowState, saveState(0));
    // normalGeometry() is the rectangle of the window when neither maximized nor full screen. A
    // maximized window thus stores the place it would return to, and the flag below records that
    // it was maximized.
    const QRect normal = normalGeometry();
    settings->Write(Settings::appWindowGeometryFixX, normal.left());
    settings->Write(Settings::appWindowGeometryFixY, normal.top());
    settings->Write(Settings::appWindowGeometryFixW, normal.width());
    settings->Write(Settings::appWindowGeometryFixH, normal.height());
    settings->Write(Settings::appWindowGeometryFixMax, isMaximized());
}

QRect MainForm::GetMainFormGeometrySettings(const QByteArray&) const
{
    const auto settings = Settings();
    if (!settings)
        return QRect(Settings::appWindowGeometryFixXDefault, Settings::appWindowGeometryFixYDefault,
                     Settings::appWindowGeometryFixWDefault, Settings::appWindowGeometryFixHDefault);
    return QRect(settings->ReadInt(Settings::appWindowGeometryFixX, Settings::appWindowGeometryFixXDefault),
                 settings->ReadInt(Settings::appWindowGeometryFixY, Settings::appWindowGeometryFixYDefault),
                 settings->ReadInt(Settings::appWindowGeometryFixW, Settings::appWindowGeometryFixWDefault),
                 settings->ReadInt(Settings::appWindowGeometryFixH, Settings::appWindowGeometryFixHDefault));
}

// Sets the minimum size first, then takes the stored rectangle or computes a centred one, and
// applies it if its top left corner lies on a connected screen.
void MainForm::SetMainFormGeometry(const QByteArray& saved)
{
    // Without any screen, a fixed area of 1134 by 690 stands in, so the arithmetic below still has
    // sensible input.
    QScreen* current = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect avail = current ? current->availableGeometry() : QRect(0, 0, 1134, 690);
    const int availH = avail.height();
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The smallest window cuts nothing off: below what its contents need it goes only where the
    // screen has no room for more.
    ensurePolished();
    const QSize needed = minimumSizeHint();
    // 80 % of the available height, but at most 690: a height of 1040 gives 690 (832 is capped), a
    // height of 768 gives 614.
    const int smallest = std::min(int(availH * 0.8), 690);
    // On a screen narrower than the usual window (1024 pixels) the window fits the screen; it
    // needs 1024 pixels for its controls.
    const int usualWidth = std::clamp(avail.width(), 1024, 1134);
    setMinimumSize(std::max(usualWidth, std::min(needed.width(), avail.width())),
                   std::max(smallest, std::min(needed.height(), availH - titleBar)));

    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    if (!saved.isEmpty()) {
        const QRect stored = GetMainFormGeometrySettings(saved);
        left = stored.left();
        top = stored.top();
        width = stored.width();
        // The stored height may come from a larger screen, so it is cut to what fits below a title
        // bar. The width is taken as stored.
        height = std::min(stored.height(), availH - titleBar);
        const auto settings = Settings();
        maximized = settings
            && settings->ReadBool(Settings::appWindowGeometryFixMax,
                                  Settings::appWindowGeometryFixMaxDefault);
    } else {
        height = std::min(availH - titleBar, 690);
        width = usualWidth;
        // On an area of 1920 by 1040 starting at 0, the left edge is 959 - 567 = 392 and the top
        // is 519 - 345 = 174. The lower bound for the top leaves room for the title bar, which
        // setGeometry() does not count.
        left = std::max((avail.left() + avail.right()) / 2 - width / 2, avail.left());
        top = std::max((avail.top() + avail.bottom()) / 2 - height / 2, titleBar);
    }
    bool placed = false;
    // A stored corner at x = 2500 is on no screen once the second monitor is unplugged. The window
    // then gets the size of its contents and no position from here, so it cannot open out of
    // reach.
    if (height != 0 && width != 0) {
        for (QScreen* candidate : QGuiApplication::screens()) {
            if (candidate->geometry().contains(QPoint(left, top))) {
                setGeometry(left, top, width, height);
                placed = true;
                break;
            }
        }
    }
    if (!placed)
        adjustSize();
    // Maximized when shown, without showing the window now (it may start hidden in the tray).
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainForm::UpdatePlayerSizeRatio(QSize, QSize newSize)
{
    // The height check guards the division below. A resize that arrives while m_maximizeToggled is
    // set is not recorded.
    if (m_maximizeToggled || newSize.height() <= 0)
        return;
    if (const auto settings = Settings()) {
        // The casts keep the fraction: 1280 by 720 gives about 1.78, where integer division would
        // give 1. Maximized and normal windows keep separate ratios.
        const double ratio = double(newSize.width()) / double(newSize.height());
        settings->Write(isMaximized() ? Settings::playerMaximizedSizeRatio : Settings::playerSizeRatio,
                        ratio);
    }
}

// ---- quitting ---------------------------------------------------------------------------------

bool MainForm::OnQuit()
{
    if (m_quitApproved)
        return true;
    // A close asked for while its question is open adds no second question.
    if (m_quitAsking)
        return false;
    m_quitAsking = true;
    // The questions below run their own event loops, in which another close can arrive. The guard
    // clears the flag on every return that follows.
    const Core::ScopedFunctionCall asked({}, [this] { m_quitAsking = false; });
    if (m_model.GetStatus() & STATUS_CONVERTING) {
        const int answer = Util::AlertBox::Exec(
            Util::AlertBox::Question, QString(),
            tr("Conversion has not been completed. Are you sure you want to close the program?"),
            QMessageBox::Yes | QMessageBox::No, this, kAlertFlags);
        if (answer != QMessageBox::Yes) {
            // The user kept the program running, so a later ordinary close must get the usual
            // dialog again and not be taken for the end of the session.
            m_sessionEnding = false;
            return false;
        }
    }
    IWatchFolderState* watchFolder = IWatchFolderState::Current();
    const bool available = !watchFolder || watchFolder->IsWatchFolderAvailable();
    // The close dialog offers watch mode as an alternative to quitting, so it is left out when
    // that mode is already on, when it is not available, or when the session is ending.
    if (!m_watchFolderMode && available && !m_sessionEnding) {
        CloseConformationDialog dialog(this, Settings());
        dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint
                              | Qt::WindowCloseButtonHint);
        // With DontShow() the dialog is not opened, yet it is still constructed because its
        // selected action is read below in either case.
        if (!dialog.DontShow() && Util::ExecDialog(dialog) != QDialog::Accepted)
            return false;
        if (dialog.GetSelectedAction() == CloseConformationDialog::MinimizeToWatchFolder) {
            emit EnableWatchFolder();
            return false;
        }
    }
    // The batch is stopped before anything goes away: its partial file is removed.
    if (m_model.GetStatus() & STATUS_CONVERTING)
        emit NotifyOnQuit();
    // Has to be set before closeAllWindows(). That call can come back here through closeEvent(),
    // and since m_quitAsking is still true, the close would be refused without this flag.
    m_quitApproved = true;
    QApplication::closeAllWindows();
    if (auto* app = App::Application::Instance())
        app->TryToQuit();
    return true;
}

void MainForm::closeEvent(QCloseEvent* event)
{
    if (OnQuit())
        QMainWindow::closeEvent(event);
    else
        event->ignore();
}

// Answers whether the session may end. The window is brought back first so that a question about a
// running conversion has a visible parent; the close dialog is skipped through m_sessionEnding.
bool MainForm::CanQuit()
{
    m_sessionEnding = true;
    if (!isVisible()) {
        showNormal();
        emit RestoredFromTray();
        Warning();
        QTimer::singleShot(0, &m_trayIcon, &QSystemTrayIcon::hide);
    }
    // The session's end runs the quit decision itself: nothing closes the window for it here.
    return OnQuit();
}

// ---- OpenGL -----------------------------------------------------------------------------------

void MainForm::ChangeOpenglImplementation(bool isSoftware)
{
    emit NeedToTrackOpenGLChange(isSoftware);
    using Helper = App::OpenglSwitchHelper;
    // Works as a toggle: desktop OpenGL changes to software, and any other current type changes to
    // desktop. The parameter goes to the signal alone.
    Helper::requireSwitch(Helper::currentType() == Helper::DesktopOpengl ? Helper::SoftwareOpengl
                                                                         : Helper::DesktopOpengl);
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    Helper helper(parent);
    // OnQuit() is handed over as the callback, so a restart is subject to the same questions as a
    // normal quit. On a false result nothing is restarted.
    if (!helper.applyRequiredSwitch([this] { return OnQuit(); }, Helper::ModeAsk, App::OpenglSwitchRequired))
        return;
    // Without an application instance the program is restarted directly. mid(1) drops the first
    // argument, the program's own name, and passes on the rest.
    if (auto* app = ConverterApplication::Instance())
        app->TryToRestart(Enums::WorkingModeOpenGLSwitch, QString());
    else
        Util::SystemActions()->Restart(QCoreApplication::arguments().mid(1));
}

} // namespace Velmora
