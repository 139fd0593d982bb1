// The main window's menus: the menu bar, the menus of the top panel's buttons, the when-complete
// choice, the list's context menu, the web links and the About box.
#include "MainForm.h"

#include "Applications/Reelsmith/Common/MediaFileModelRoles.h"
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/FileList/DataItemWidget.h"
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/FileList/MediaFileListModel.h"
#include "Applications/Reelsmith/MainWindow/Application.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/MainWindow/OutputPathEditor.h"
#include "Applications/Reelsmith/Preferences/SettingsDialog.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackMediator.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "BaseFacets/FileUtils.h"
#include "BaseProgram/SimpleLinksOpener.h"
#include "LoomToolbox/DialogService.h"
#include "LoomToolbox/DvdVolumes.h"
#include "ProgramShell/AboutBoxDialog.h"
#include "ProgramShell/Application.h"
#include "ProgramShell/ICustomizationManager.h"
#include "ProgramShell/ILookAndFeelManager.h"
#include "ProgramShell/ISettingsManager.h"
#include "TranscodeBase/Settings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <glog/logging.h>

namespace Velmora {

namespace {

// A bit, not a value to compare with: OnShowContextMenu tests it with & against the model's
// status, so 8 and 9 both count as converting while 7 does not.
constexpr unsigned STATUS_CONVERTING = 8;
// Holds the mode as an int on every action that offers the when-complete choice.
// OnWhenCompleteChosen recognises the actions by this property alone, so an action created without
// it would never have its check mark updated.
constexpr char kWhenCompleteModeProperty[] = "whenCompleteMode";
// Set on an effect action once it is connected to ToolsMenuHandler. InitEditActions runs again and
// again on the same menu bar actions; without the mark each run would add a connection, and one
// click would call the handler several times.
constexpr char kEffectConnectedProperty[] = "effectConnected";
// Set on a control while it waits for its window; holds the control's own tool tip.
constexpr char kNotAvailableProperty[] = "notAvailableYet";

// Looks the text up under the context MainFormClass, not under the class's own context that tr()
// uses. The two are not interchangeable: a text moved from one to the other no longer finds its
// translation and shows as written.
QString Tr(const char* text)
{
    return QCoreApplication::translate("MainFormClass", text);
}

// Same lookup as Tr, but under the context MainFormMenu, which the tools menu uses.
QString TrMenu(const char* text)
{
    return QCoreApplication::translate("MainFormMenu", text);
}

// Derives the second file from the first by its ending: "trim.png" gives "trim_disabled.png". A
// name without ".png" would stay unchanged, and the disabled state would then use the normal
// picture.
QIcon IconWithDisabled(const QString& normal)
{
    QIcon icon(normal);
    QString disabled = normal;
    disabled.replace(".png", "_disabled.png");
    icon.addFile(disabled, QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}

// Admits the values 1 to 4 and everything from 8 up; 0, 5, 6, 7 and negative values are refused. A
// new status value has to be placed with these ranges in mind.
bool IsUsableStatus(DataItemStatus status)
{
    const int value = int(status);
    return (value >= 1 && value <= 4) || value >= 8;
}

// The action belongs to parent but is not shown by it: the caller still has to add it to a menu.
// Making the menu the parent lets QMenu::clear() delete the action, which is how the Init methods
// can refill their menus without leaving old actions behind.
QAction* NewAction(QObject* parent, const QString& text, const char* objectName, const QString& icon = {})
{
    auto* action = new QAction(text, parent);
    action->setObjectName(objectName);
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    return action;
}

} // namespace

// ---- availability of windows that come later -------------------------------------------------

QString MainForm::NotAvailableYetText()
{
    // The qualifier matters: without it the name would resolve to this very method, which would
    // call itself without end.
    return Velmora::NotAvailableYetText();
}

// Records the state as one bit per window and then brings the controls up to date. A window whose
// enum value is 3 uses 1u << 3 = 8, so setting it on 5 gives 13 and clearing it gives 5 again.
// Enum values must stay below the bit width of unsigned.
void MainForm::SetWindowAvailable(DeferredWindow window, bool available)
{
    const unsigned bit = 1u << unsigned(window);
    m_availableWindows = available ? (m_availableWindows | bit) : (m_availableWindows & ~bit);
    ApplyAvailability();
}

bool MainForm::IsWindowAvailable(DeferredWindow window) const
{
    return (m_availableWindows & (1u << unsigned(window))) != 0;
}

// Swaps a control's tool tip for the "not available yet" text and back. The property is both the
// mark and the store for the control's own tip, so repeated calls with the same state change
// nothing that has to be restored later. Objects that are neither actions nor widgets, null
// included, are ignored.
void MainForm::MarkAvailability(QObject* control, bool available)
{
    auto* action = qobject_cast<QAction*>(control);
    auto* widget = qobject_cast<QWidget*>(control);
    if (!action && !widget)
        return;
    // Validity is tested, not content: a stored empty string is still a valid QVariant, so a
    // control that had no tip of its own counts as marked too.
    const bool marked = control->property(kNotAvailableProperty).isValid();
    if (available) {
        if (marked) {
            const QString own = control->property(kNotAvailableProperty).toString();
            action ? action->setToolTip(own) : widget->setToolTip(own);
            // Setting an invalid QVariant removes the dynamic property. The next time the window
            // is unavailable, the tip the control has by then is saved afresh.
            control->setProperty(kNotAvailableProperty, QVariant());
        }
        return;
    }
    // Only the first call saves the tip. On a second call the control already shows the "not
    // available yet" text, and saving that would lose the real one.
    if (!marked) {
        // The control's own tool tip comes back when its window arrives. An action without one
        // answers its text: keep "none" then.
        const QString own = action
            ? (action->toolTip() == QString(action->text()).remove('&') ? QString() : action->toolTip())
            : widget->toolTip();
        // An empty string given back to an action makes Qt answer its text as the tip again, so
        // the tip follows later changes of the text, such as a new language.
        control->setProperty(kNotAvailableProperty, own);
    }
    action ? action->setToolTip(NotAvailableYetText()) : widget->setToolTip(NotAvailableYetText());
}

void MainForm::ForgetAvailabilityMarks(QWidget* root)
{
    // Retranslated widgets have their own tool tips again.
    for (QWidget* widget : root->findChildren<QWidget*>())
        widget->setProperty(kNotAvailableProperty, QVariant());
}

// Sets enabled state and tool tip for the controls whose windows may be unavailable. It runs when
// a window's availability changes and after the settings menu is refilled, since that menu's
// actions are then new and carry no state yet.
void MainForm::ApplyAvailability()
{
    if (!m_ui)
        return;
    const bool converting = m_isConverting;
    struct Entry
    {
        QObject* control;
        DeferredWindow window;
        // A condition besides the window, here mostly that no conversion runs. It affects only the
        // enabled state: a control that is off because of a conversion keeps its own tool tip.
        bool allowed;
    };
    // The last two actions are looked up by object name because InitSettingsMenu makes new ones
    // each time it runs; a stored pointer would dangle after the refill. Their names here must
    // match the ones given there.
    const Entry entries[] = {
        {m_ui->actionShow_Player, DeferredWindow::Player, true},
        {m_ui->actionPreferences, DeferredWindow::Preferences, true},
        {m_ui->actionWatch_Folder, DeferredWindow::WatchFolderSettings, !converting},
        {m_ui->leave_feedback_mac, DeferredWindow::Feedback, true},
        {m_ui->helpButton, DeferredWindow::Tutorials, !converting},
        {m_ui->startTutorialButton, DeferredWindow::Tutorials, true},
        {m_settingsMenu->findChild<QAction*>("actionPreferences"), DeferredWindow::Preferences, true},
        {m_settingsMenu->findChild<QAction*>("actionLeaveFeedback"), DeferredWindow::Feedback, true},
    };
    for (const Entry& entry : entries) {
        // The lookups by name give null while the settings menu has not been filled.
        if (!entry.control)
            continue;
        const bool available = IsWindowAvailable(entry.window);
        if (auto* action = qobject_cast<QAction*>(entry.control))
            action->setEnabled(available && entry.allowed);
        else if (auto* widget = qobject_cast<QWidget*>(entry.control))
            widget->setEnabled(available && entry.allowed);
        MarkAvailability(entry.control, available);
    }
    // The effect actions depend on the editor window, and their state is set through
    // InitEditActions, which this call reaches.
    PrepareMenuToShow();
}

// ---- menu bar ---------------------------------------------------------------------------------

void MainForm::OpenLink(int key) const
{
    // There is no opener before SetLinksManager has been called; a click until then only leaves a
    // warning in the log.
    if (m_linksOpener)
        m_linksOpener->Open(key);
    else
        LOG(WARNING) << "No links opener for link " << key;
}

// The opener is rebuilt around the new manager, so links opened afterwards go through it. The
// settings dialog gets the manager here only if it already exists.
void MainForm::SetLinksManager(std::shared_ptr<const App::ILinksManager> links)
{
    m_linksManager = std::move(links);
    m_linksOpener = std::make_shared<App::SimpleLinksOpener>(m_linksManager);
    if (m_settingsDialog)
        m_settingsDialog->SetLinksManager(m_linksManager);
}

// Does nothing without a customization manager or a root, so the menu builders can call it without
// checking first.
void MainForm::UpdateControls(QObject* root) const
{
    if (m_customizationManager && root)
        m_customizationManager->UpdateControls(root);
}

// Connects the actions of the menu bar and the context menus. It is written to run once, unlike
// the Init methods of the button menus: these actions persist, so a second run would connect them
// again and one click would act twice. The locales menu must exist by then.
void MainForm::InitMenu()
{
    Ui_MainFormClass& ui = *m_ui;
    // The list and the parts of the empty page all lead to the same handler. The source is
    // captured because pos is given in that widget's own coordinates, and because the handler
    // treats the list differently.
    for (QWidget* source :
         {static_cast<QWidget*>(ui.files), ui.dragFilesArea, static_cast<QWidget*>(ui.dragAndDropLabel),
          static_cast<QWidget*>(ui.dragHereLabel)}) {
        source->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(source, &QWidget::customContextMenuRequested, this,
                [this, source](const QPoint& pos) { OnShowContextMenu(source, pos); });
    }

    ui.actionPreference->setVisible(false);
    ui.actionExit->setVisible(false);

    // One close per key press, however many ways the press reaches the action: the close runs
    // once from the event loop.
    connect(ui.action_Quit_Velmora_Reelsmith, &QAction::triggered, this, [this] {
        if (m_closeQueued)
            return;
        // The flag is cleared only after close() has returned. Presses that arrive before that are
        // dropped, and if the window refuses to close, the next press can ask again.
        m_closeQueued = true;
        QTimer::singleShot(0, this, [this] {
            close();
            m_closeQueued = false;
        });
    });
    connect(ui.action_About_Velmora_Reelsmith, &QAction::triggered, this, &MainForm::OnAbout);
    connect(ui.actionAbout, &QAction::triggered, this, &MainForm::OnAbout);
    connect(ui.actionContact_support_mac, &QAction::triggered, this, &MainForm::OnContactSupport);
    connect(ui.leave_feedback_mac, &QAction::triggered, this, &MainForm::ShowFeedbackDialog);
    connect(ui.action_Check_For_Updates_mac, &QAction::triggered, this, &MainForm::CheckForUpdatesRequested);
    connect(ui.actionHelp_mac, &QAction::triggered, this, [this] { OpenLink(HELP_URL_menu); });
    connect(ui.actionFAQ_mac, &QAction::triggered, this, [this] { OpenLink(FAQ_URL_menu); });
    connect(ui.menuFile, &QMenu::aboutToShow, this, &MainForm::PrepareMenuToShow);
    connect(ui.menuEdit, &QMenu::aboutToShow, this, &MainForm::PrepareMenuToShow);
    connect(ui.actionAdd_Video, &QAction::triggered, this, &MainForm::OnAddVideoClicked);
    connect(ui.actionAdd_Folder, &QAction::triggered, this, &MainForm::OnAddFolderClicked);
    connect(ui.actionAdd_Audio, &QAction::triggered, this, &MainForm::OnAddAudioClicked);
    connect(ui.actionAdd_DVD, &QAction::triggered, this, &MainForm::OnAddDVDClicked);
    connect(ui.actionAdd_Image, &QAction::triggered, this, &MainForm::OnAddImageClicked);
    connect(ui.actionFile_Information, &QAction::triggered, this, &MainForm::OnFileInfoClickedInMenu);
    connect(ui.actionDuplicate, &QAction::triggered, this, &MainForm::DuplicateRowsTriggered);
    connect(ui.actionRemove, &QAction::triggered, this, &MainForm::RemoveSelectedFilesClicked);
    // The list and its edits go only after the user agreed (the action's checked state, always
    // false, is not a confirmation).
    connect(ui.actionRemove_All, &QAction::triggered, this, [this] { emit RemoveAllFilesClicked(true); });
    connect(ui.actionSelect_All, &QAction::triggered, this, [this] {
        m_ui->files->selectAll();
        PrepareMenuToShow();
    });
    connect(ui.actionConvert, &QAction::triggered, this, &MainForm::OnConvertStartClicked);
    connect(ui.actionStop, &QAction::triggered, this, &MainForm::OnConvertStopClicked);
    connect(ui.actionResume, &QAction::triggered, this, &MainForm::OnConvertResumeClicked);
    connect(ui.actionPause, &QAction::triggered, this, &MainForm::OnConvertPauseClicked);
    const std::pair<QAction*, WhenCompleteMode> modes[] = {{ui.actionDoNothing, WhenCompleteDoNothing},
                                                           {ui.actionDoHybernate, WhenCompleteHibernate},
                                                           {ui.actionShutDown, WhenCompleteShutDown}};
    // The menu bar's choices get the same property as those built by AddAfterConversionMenu, so a
    // choice made in one place is shown in the others.
    for (const auto& [action, mode] : modes) {
        action->setProperty(kWhenCompleteModeProperty, int(mode));
        // A plain copy, because a structured binding cannot be captured by a lambda before C++20.
        const WhenCompleteMode chosen = mode;
        connect(action, &QAction::triggered, this, [this, chosen] { OnWhenCompleteChosen(chosen); });
    }
    ui.actionResume->setVisible(false);
    connect(ui.actionPreferences, &QAction::triggered, this, &MainForm::OnShowPreferencesDialog);
    connect(ui.actionWatch_Folder, &QAction::triggered, this, &MainForm::WatchFolderSettingsClicked);
    // The entry acts as a command, not a switch: a trigger may have toggled its check mark, so it
    // is taken off again. setChecked emits toggled but not triggered, so this does not call
    // itself.
    connect(ui.actionShow_Player, &QAction::triggered, this, [this] {
        m_ui->actionShow_Player->setChecked(false);
        emit ShowPlayer();
    });
    // The one locales menu is shown both here and in the settings menu. Its icon is taken away
    // while the Tools menu is open and put back when it closes, so that the settings menu still
    // shows it.
    connect(ui.menuTools, &QMenu::aboutToShow, this, [this] { m_localesMenu->setIcon(QIcon()); });
    connect(ui.menuTools, &QMenu::aboutToHide, this,
            [this] { m_localesMenu->setIcon(QIcon(":/TopPanel/languages.png")); });

    // The window entries act on the window itself.
    connect(ui.actionMinimize, &QAction::triggered, this, &QWidget::showMinimized);
    connect(ui.actionZoom, &QAction::triggered, this,
            [this] { isMaximized() ? showNormal() : showMaximized(); });
    // A minimized window has to be restored first, since raising it alone would not bring it back
    // on screen.
    connect(ui.actionBring_all_to_Front, &QAction::triggered, this, [this] {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
    });

    if (m_customizationManager && m_customizationManager->IsUpdatesDisabled()) {
        ui.actionCheck_For_Updates->setVisible(false);
        ui.action_Check_For_Updates_mac->setVisible(false);
    }
    ui.menuTools->addAction(m_localesMenu->menuAction());
    // QMenu does not show the tool tips of its actions by default, and the "not available yet"
    // text would then never be seen.
    for (QMenu* menu : ui.menuBar->findChildren<QMenu*>())
        menu->setToolTipsVisible(true);
    UpdateControls(ui.menuBar);
}

void MainForm::PrepareMenuToShow()
{
    if (!m_ui)
        return;
    Ui_MainFormClass& ui = *m_ui;
    // Done before the early return below, so the effect actions are brought up to date for an
    // empty list as well.
    InitEditActions({{GUI_EFFECT_TRIM, ui.actionTrim},
                     {GUI_EFFECT_ROTATE, ui.actionRotate},
                     {GUI_EFFECT_STABILIZER, ui.actionStabilization},
                     {GUI_EFFECT_WATERMARK, ui.actionWatermark},
                     {GUI_EFFECT_CROP, ui.actionCrop},
                     {GUI_EFFECT_ADJUST_COLORS, ui.actionAdjustments},
                     {GUI_EFFECT_ADJUST_AUDIO, ui.actionAudio},
                     {GUI_EFFECT_SUBTITLES, ui.actionSubtitles},
                     {GUI_EFFECT_EFFECTS, ui.actionEffects}});
    // Run at every status the model announces: the list's copy of the items is read, not the
    // model and its items, whose locks probing workers take.
    const bool converting = m_isConverting;
    // If the view has another kind of model or none, the cast gives null and the list counts as
    // empty.
    const auto* list = qobject_cast<const MediaFileListModel*>(ui.files->model());
    const size_t count = list ? list->GetItemCount() : 0;
    ui.actionSelect_All->setEnabled(count != 0 && !converting);
    // The first row stands for the whole list in the checks that follow. A row that is absent or
    // no longer listed ends the update here, after Select All has been set.
    const RowValuesPtr first = count != 0 ? list->GetRowValues(list->GetUidByIndex(size_t(0))) : nullptr;
    if (!first || !first->listed)
        return;
    const DataItemStatus status = first->status;
    // This test works by exclusion, while IsUsableStatus admits fixed ranges, so the two can
    // differ for the same status, for instance 0. One cannot simply replace the other.
    const bool usable = status != DIS_ANALYSING && int(status) != 5 && int(status) != 6;
    const QItemSelectionModel* selection = ui.files->selectionModel();
    const bool selected = selection && selection->hasSelection();
    ui.actionFile_Information->setEnabled(usable);
    ui.actionDuplicate->setEnabled(usable && !converting);
    ui.actionRemove->setEnabled(usable && selected && !converting);
    // The count is nonzero at this point, as a first row was found, so in effect only a running
    // conversion turns this entry off.
    ui.actionRemove_All->setEnabled((count != 0 || usable) && !converting);
}

// Connects and enables the effect actions of one table, either the menu bar's or the tools menu's,
// according to the current item. It is called often, so what it does once per action is guarded by
// a property and the rest is simply set again.
void MainForm::InitEditActions(const EffectActions& table)
{
    const auto* list = qobject_cast<const MediaFileListModel*>(m_ui->files->model());
    const RowValuesPtr item = list ? list->GetRowValues(m_currentItemUid) : nullptr;
    const QItemSelectionModel* selection = m_ui->files->selectionModel();
    const bool selected = selection && !selection->selectedRows(0).isEmpty();
    const bool converting = m_isConverting;
    const bool editorAvailable = IsWindowAvailable(DeferredWindow::EffectEditor);
    DataItem::EffectsAvailability flags;
    // Both conditions are needed: the current item must still be listed and some row must be
    // selected. Otherwise the flags keep their default values and no action is connected yet.
    if (item && item->listed && selected) {
        flags = item->effects;
        for (const auto& [key, action] : table) {
            if (action->property(kEffectConnectedProperty).toBool())
                continue;
            action->setProperty(kEffectConnectedProperty, true);
            // The lambda needs its own copy of the key, as the tools menu's table is a local of
            // InitToolsMenu and is gone when the click comes.
            const std::string effectId = key;
            connect(action, &QAction::triggered, this, [this, effectId] { ToolsMenuHandler(effectId); });
        }
    }
    const bool v = flags.hasVideo != 0;
    const bool a = flags.hasAudio != 0;
    const bool p = flags.picturePreset != 0;
    const bool i = flags.image != 0;
    for (const auto& [key, action] : table) {
        // What each effect needs: a file with sound only gets Trim and the audio adjustments and
        // nothing else. A still image (v and i set, no sound) gets Trim, Rotate, Crop and the
        // like, but no stabilization. When p is set, Trim and stabilization are off while the
        // other picture effects still follow v.
        bool enabled = false;
        if (key == GUI_EFFECT_TRIM)
            enabled = (v || a) && !p;
        else if (key == GUI_EFFECT_STABILIZER)
            enabled = v && !p && !i;
        else if (key == GUI_EFFECT_ADJUST_AUDIO)
            enabled = a;
        else
            enabled = v;
        action->setEnabled(enabled && editorAvailable && !converting);
        // Only a missing editor window changes the tool tip. An effect that is off because of the
        // item or a conversion keeps its own.
        MarkAvailability(action, editorAvailable);
    }
}

void MainForm::ToolsMenuHandler(const std::string& effectId)
{
    // Read at the time of the click, not when the action was connected, so the effect goes to the
    // item that is current now. If the model no longer knows the item, no editor opens and nothing
    // is tracked.
    const unsigned int uid = m_currentItemUid;
    if (!m_model.GetItemState(uid))
        return;
    // Noted on the item by the model's thread; the editor's copy of the item is made there
    // after this change (in the order handed over), so it opens on this page.
    m_model.UpdateItem(uid, [effectId](DataItem& item) { item.SetInitialEffectId(effectId); }, {});
    emit ShowEditor();
    emit NeedToTrackToolsMenuClicked(effectId);
}

// ---- menus of the top panel -------------------------------------------------------------------

void MainForm::InitAddMediaMenu()
{
    // The menu is emptied and built anew, so the method can run again, for instance to get texts
    // in another language.
    QMenu* menu = m_addMediaMenu;
    menu->clear();
    // clear() removes the DVD submenu's entry but does not delete the submenu, which is a child
    // object of this menu. Only direct children are taken: deleting a submenu deletes those nested
    // in it, and a recursive list would delete them twice.
    qDeleteAll(menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    menu->setToolTipsVisible(true);
    struct Entry
    {
        const char* text;
        const char* name;
        const char* icon;
        // A pointer to a member function lets one table describe both the look of the entry and
        // the slot it calls.
        void (MainForm::*slot)();
    };
    const Entry entries[] = {
        {"Add Video", "addVideoAction", ":/TopPanel/add_video.png", &MainForm::OnAddVideoClicked},
        {"Add Audio", "addAudioAction", ":/TopPanel/add_audio.png", &MainForm::OnAddAudioClicked},
        {"Add Image", "addImagesAction", ":/TopPanel/add_image.png", &MainForm::OnAddImageClicked},
    };
    for (const Entry& entry : entries) {
        QAction* action = NewAction(menu, Tr(entry.text), entry.name, entry.icon);
        action->setShortcut(QKeySequence());
        connect(action, &QAction::triggered, this, entry.slot);
        menu->addAction(action);
    }
    auto* dvdMenu = new QMenu(Tr("Add DVD"), menu);
    dvdMenu->setObjectName("addDvdMenu");
    dvdMenu->setIcon(QIcon(":/TopPanel/add_dvd.png"));
    dvdMenu->menuAction()->setObjectName("addDvdMenuAction");
    menu->addMenu(dvdMenu);
    AddDVDMenu(dvdMenu);
    UpdateControls(menu);
    menu->addSeparator();
    QAction* folder = NewAction(menu, Tr("Add folder"), "addFolderAction", ":/TopPanel/add_folder.png");
    connect(folder, &QAction::triggered, this, &MainForm::OnAddFolderClicked);
    menu->addAction(folder);
}

// Lists the mounted discs, then the place used last if it is not among them, and ends with an
// entry for choosing a folder. That last entry is there even when no location is found.
void MainForm::AddDVDMenu(QMenu* menu)
{
    menu->clear();
    QStringList locations = Util::MountedDVD();
    if (const auto settings = Settings()) {
        const QString last = settings->ReadQString(Settings::lastDVDDirectory, QString());
        if (!last.isEmpty()) {
            // contains() compares plain text, so the path is cleaned first; a doubled or trailing
            // separator would otherwise make a listed location appear a second time.
            const QString parent = QDir::cleanPath(
                Core::RemoveDirectorySuffixIfRequired(ioPath::FromQString(last), "VIDEO_TS").ToQString());
            if (!locations.contains(parent))
                locations << parent;
        }
    }
    for (const QString& location : locations) {
        QString text = location;
        // The label is added only to the text shown. The folder to open is built from the bare
        // location below, so the label never becomes part of a path.
        if (Util::IsMountPoint(location))
            text += Util::DVDLabel(location);
        QAction* action = NewAction(menu, text, "locationAction");
        menu->addAction(action);
        const QString folder = Core::AddDirectorySuffixIfRequired(location, "VIDEO_TS");
        // The action is also the context object, so the connection goes away with it when the menu
        // is cleared. The folder is captured by value, as each entry has its own.
        connect(
            action, &QAction::triggered, action,
            [this, folder] {
                if (!folder.isEmpty())
                    OnAddDVD(folder);
            },
            Qt::DirectConnection);
    }
    QAction* load = NewAction(menu, tr("Load DVD Folder"), "addDVDFolderAction");
    connect(load, &QAction::triggered, this, &MainForm::OnAddDVDClicked);
    menu->addAction(load);
}

// Rebuilds the tools menu with new actions each time. New actions carry no "connected" mark, so
// the call of InitEditActions near the end can connect them like first-time ones.
void MainForm::InitToolsMenu()
{
    QMenu* menu = m_toolsMenu;
    menu->clear();
    menu->setToolTipsVisible(true);
    QAction* gifMaker = NewAction(menu, TrMenu("GIF Maker"), "gifMakerAction");
    QAction* watchFolder = NewAction(menu, TrMenu("Watch Folder"), "watchFolderAction");
    struct Entry
    {
        const std::string& key;
        const char* text;
        const char* name;
    };
    const Entry entries[] = {
        {GUI_EFFECT_TRIM, "Trim", "trimAction"},
        {GUI_EFFECT_ROTATE, "Flip and Rotate", "rotateAction"},
        {GUI_EFFECT_STABILIZER, "Stabilization", "stabilizerAction"},
        {GUI_EFFECT_WATERMARK, "Watermark", "watermarkAction"},
        {GUI_EFFECT_CROP, "Crop", "cropAction"},
        {GUI_EFFECT_ADJUST_COLORS, "Adjustments", "adjustColorsAction"},
        {GUI_EFFECT_ADJUST_AUDIO, "Audio Adjustments", "adjustAudioAction"},
        {GUI_EFFECT_SUBTITLES, "Subtitles", "subtitlesAction"},
        {GUI_EFFECT_EFFECTS, "Effects", "effectsAction"},
    };
    // The order of the entries is also the order in the menu, as the table is walked once more to
    // add them.
    EffectActions table;
    for (const Entry& entry : entries)
        table.emplace_back(entry.key, NewAction(menu, TrMenu(entry.text), entry.name));
    // Icons are set here for the effects as well as for the two actions that are not part of the
    // table.
    FillActionsTable(table, gifMaker, watchFolder);
    // The click is reported for tracking before the settings are asked for. The effect actions do
    // their tracking in ToolsMenuHandler instead.
    connect(watchFolder, &QAction::triggered, this, [this] {
        emit NeedToTrackToolsMenuClicked("WATCH_FOLDER_TOOLS_ACTION");
        emit WatchFolderSettingsClicked();
    });
    for (const auto& entry : table)
        menu->addAction(entry.second);
    menu->addSeparator();
    menu->addAction(gifMaker);
    menu->addSeparator();
    menu->addAction(watchFolder);
    // The entry exists but is not shown. Qt collapses separators that follow each other, so the
    // two around it appear as one line.
    gifMaker->setVisible(false);
    const bool watchFolderAvailable = IsWindowAvailable(DeferredWindow::WatchFolderSettings);
    watchFolder->setEnabled(watchFolderAvailable);
    MarkAvailability(watchFolder, watchFolderAvailable);
    InitEditActions(table);
    UpdateControls(menu);
}

void MainForm::FillActionsTable(const EffectActions& table, QAction* gifMaker, QAction* watchFolder)
{
    // Built on the first call and kept, since keys and file names do not change. An effect missing
    // here still gets its entry, only without an icon.
    static const std::map<std::string, QString> icons = {{GUI_EFFECT_TRIM, "trim"},
                                                         {GUI_EFFECT_ROTATE, "rotate"},
                                                         {GUI_EFFECT_STABILIZER, "stabilization"},
                                                         {GUI_EFFECT_WATERMARK, "watermark"},
                                                         {GUI_EFFECT_CROP, "crop"},
                                                         {GUI_EFFECT_ADJUST_COLORS, "adjustments"},
                                                         {GUI_EFFECT_ADJUST_AUDIO, "audio"},
                                                         {GUI_EFFECT_SUBTITLES, "subtitles"},
                                                         {GUI_EFFECT_EFFECTS, "effects"}};
    for (const auto& [key, action] : table) {
        const auto icon = icons.find(key);
        // For the key of Trim this gives ":/TopPanel/MenuTools/trim.png", and IconWithDisabled
        // adds trim_disabled.png from the same folder. Both pictures are needed in the resources.
        if (icon != icons.end())
            action->setIcon(IconWithDisabled(QString(":/TopPanel/MenuTools/%1.png").arg(icon->second)));
    }
    gifMaker->setIcon(QIcon(":/TopPanel/MenuTools/gif_maker.png"));
    watchFolder->setIcon(IconWithDisabled(":/TopPanel/MenuTools/watch_folder.png"));
}

// Refills two menus together: the settings button's menu and the separate when-complete menu of
// the conversion button. It can run again, since all entries are made anew and the old ones are
// removed first.
void MainForm::InitSettingsMenu()
{
    QMenu* menu = m_settingsMenu;
    menu->clear();
    // Deletes the submenus made by the last run. The locales menu is used again below, so it must
    // not be a direct child of this menu, or it would be deleted here while its pointer stays in
    // use. The same holds for the when-complete menu.
    qDeleteAll(menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
    m_whenCompleteMenu->clear();
    menu->setToolTipsVisible(true);
    m_whenCompleteMenu->setToolTipsVisible(true);
    m_localesMenu->setIcon(QIcon(":/TopPanel/languages.png"));

    // The object names are more than labels: ApplyAvailability finds the preferences and feedback
    // actions by them, and a renamed action would silently drop out of its update.
    QAction* preferences =
        NewAction(menu, Tr(" Preferences..."), "actionPreferences", ":/TopPanel/settings.png");
    QAction* help = NewAction(menu, Tr("Help Topics"), "actionHelp", ":/TopPanel/help.png");
    QAction* faq = NewAction(menu, Tr("FAQ"), "actionFAQ", ":/TopPanel/faq.png");
    QAction* support =
        NewAction(menu, Tr("Contact support"), "actionContactSupport", ":/TopPanel/support.png");
    QAction* feedback =
        NewAction(menu, Tr("Leave Feedback"), "actionLeaveFeedback", ":/TopPanel/feedback_ico.png");
    QAction* updates =
        NewAction(menu, Tr("Check for Updates"), "actionCheckForUpdates", ":/TopPanel/update.png");
    QAction* about = NewAction(menu, Tr("About"), "actionAbout", ":/TopPanel/about.png");
    connect(preferences, &QAction::triggered, this, &MainForm::OnShowPreferencesDialog);
    connect(support, &QAction::triggered, this, &MainForm::OnContactSupport);
    connect(about, &QAction::triggered, this, &MainForm::OnAbout);
    connect(updates, &QAction::triggered, this, &MainForm::CheckForUpdatesRequested);
    connect(help, &QAction::triggered, this, [this] { OpenLink(HELP_URL_menu); });
    connect(faq, &QAction::triggered, this, [this] { OpenLink(FAQ_URL_menu); });
    connect(feedback, &QAction::triggered, this, &MainForm::ShowFeedbackDialog);
    if (m_customizationManager && m_customizationManager->IsUpdatesDisabled())
        updates->setVisible(false);

    menu->addAction(preferences);
    menu->addAction(m_localesMenu->menuAction());
    // The choice is built twice, once as a submenu here and once in the conversion button's own
    // menu. A submenu shows its title in the parent menu; the other one opens from a button and
    // gets a title row instead.
    auto* afterConversion = new QMenu(Tr("When complete"), menu);
    afterConversion->setObjectName("afterConversionMenu");
    afterConversion->menuAction()->setObjectName("afterConversionMenuAction");
    AddAfterConversionMenu(afterConversion);
    menu->addMenu(afterConversion);

    // The title is a label inside an action, so it cannot be chosen. The action takes over the
    // label with setDefaultWidget, and clear() on the next run therefore removes both.
    auto* title = new QWidgetAction(m_whenCompleteMenu);
    auto* label = new QLabel(Tr("When complete:"), m_whenCompleteMenu);
    label->setObjectName("title");
    title->setDefaultWidget(label);
    m_whenCompleteMenu->addAction(title);
    m_whenCompleteMenu->addSeparator();
    m_whenCompleteMenu->setObjectName("afterConversionMenu");
    AddAfterConversionMenu(m_whenCompleteMenu);
    UpdateControls(m_whenCompleteMenu);
    // setMenu does not pass ownership to the button, so the menu has to be kept alive by its own
    // parent. The same goes for the settings button below.
    m_ui->onFinishedConvertationMenu->setMenu(m_whenCompleteMenu);

    menu->addSeparator();
    menu->addActions({help, faq, support, feedback});
    menu->addSeparator();
    menu->addAction(updates);
    AddVisitHomepageAction();
    AddSocialNetworksMenu();
    menu->addAction(about);
    m_ui->settingsButton->setMenu(menu);
    UpdateControls(menu);
    // Comes last because the new actions start out enabled and can be found by name only now that
    // they exist.
    ApplyAvailability();
}

// Adds the three choices to the given menu and checks the one in force. Without an application
// object "Do nothing" counts as the current choice. There is no action group: OnWhenCompleteChosen
// sees to it that a single choice is checked.
void MainForm::AddAfterConversionMenu(QMenu* menu)
{
    menu->setIcon(QIcon(":/TopPanel/after_conversion.png"));
    WhenCompleteMode current = WhenCompleteDoNothing;
    if (auto* app = ConverterApplication::Instance())
        current = app->GetCurrentWhenCompleteMode();
    const std::tuple<const char*, const char*, WhenCompleteMode> entries[] = {
        {"Do nothing", "actionDoNothing", WhenCompleteDoNothing},
        {"Hibernate", "actionDoHybernate", WhenCompleteHibernate},
        {"Shut down", "actionShutDown", WhenCompleteShutDown}};
    for (const auto& [text, name, mode] : entries) {
        QAction* action = NewAction(menu, Tr(text), name);
        action->setCheckable(true);
        action->setChecked(mode == current);
        action->setProperty(kWhenCompleteModeProperty, int(mode));
        const WhenCompleteMode chosen = mode;
        // Tied to the action's lifetime, so no connection is left when the menu is rebuilt.
        connect(
            action, &QAction::triggered, action, [this, chosen] { OnWhenCompleteChosen(chosen); },
            Qt::DirectConnection);
        menu->addAction(action);
    }
}

// Sets the check marks on all actions carrying the mode property, then announces the choice. The
// search follows object ownership, so a menu offering the choice must be a descendant of this
// window to be included.
void MainForm::OnWhenCompleteChosen(WhenCompleteMode mode)
{
    // Every place that offers the choice shows the one made last, wherever it was made.
    for (QAction* action : findChildren<QAction*>()) {
        const QVariant value = action->property(kWhenCompleteModeProperty);
        // Other actions have no such property and are left alone; without the test their missing
        // value would read as mode 0.
        if (value.isValid())
            action->setChecked(value.toInt() == int(mode));
    }
    emit WhenCompleteModeChanged(mode);
}

// Appends to the settings menu as it stands, so the place of the entry is decided by where
// InitSettingsMenu makes the call.
void MainForm::AddVisitHomepageAction()
{
    QAction* homepage = NewAction(m_settingsMenu, Tr("Visit Homepage"), "visitHomePageAction",
                                  ":/TopPanel/visit_homepage.png");
    connect(homepage, &QAction::triggered, this, [this] { OpenLink(HOMEPAGE_URL_menu); });
    m_settingsMenu->addAction(homepage);
}

void MainForm::AddSocialNetworksMenu()
{
    // Made a child of the settings menu, so the next InitSettingsMenu deletes it together with its
    // actions.
    auto* social = new QMenu(Tr("Social Networks"), m_settingsMenu);
    social->setObjectName("socialNetworksMenu");
    social->menuAction()->setObjectName("socialNetworksMenuAction");
    social->setIcon(QIcon(":/TopPanel/social_networks.png"));
    const std::tuple<const char*, const char*, int> entries[] = {
        {"Velmora on Vkontakte", "visitVkontakteAction", VKONTAKTE_URL_menu},
        {"Velmora on Odnoklassniki", "visitOdnoklassnikiAction", ODNOKLASSNIKI_URL_menu},
        {"Velmora on Facebook", "visitFacebookAction", FACEBOOK_URL_menu},
        {"Velmora on Instagram", "visitInstagramAction", INSTAGRAM_URL_menu},
        {"Velmora on Youtube", "visitYoutubeAction", YOU_TUBE_URL_menu}};
    for (const auto& [text, name, key] : entries) {
        QAction* action = NewAction(social, Tr(text), name);
        const int link = key;
        connect(action, &QAction::triggered, this, [this, link] { OpenLink(link); });
        social->addAction(action);
    }
    m_settingsMenu->addMenu(social);
    UpdateControls(social);
}

// ---- window-level actions ---------------------------------------------------------------------

void MainForm::UpdateDialogTranslations()
{
    // The names come from the customization manager, so without it, or without a mediator to
    // receive them, the texts stay as they are.
    if (!m_feedbackMediator || !m_customizationManager)
        return;
    m_feedbackMediator->Retranslate(QString::fromStdString(m_customizationManager->GetProductName()),
                                    QString::fromStdString(m_customizationManager->GetApplicationTitle()));
}

void MainForm::OnAbout()
{
    // The application's display name is only the fallback; a customization manager replaces it
    // with the name meant for this box.
    QString product = QApplication::applicationDisplayName();
    if (m_customizationManager)
        product = QString::fromStdString(m_customizationManager->GetProductNameAbout());
    // Without a links manager the box is opened with an empty address.
    const QString url = m_linksManager ? m_linksManager->GetUrl(HOMEPAGE_URL_menuabout) : QString();
    App::AboutBoxDialog::ShowAbout(product, url, this);
}

void MainForm::OnContactSupport()
{
    OpenLink(CONTACT_SUPPORT_menu);
}

// Returns false without opening anything when the window is not available or there is no mediator,
// else what the dialog run returns. The check is needed although the menu entries are disabled,
// since the method can be called from elsewhere.
bool MainForm::ShowFeedbackDialog()
{
    if (!IsWindowAvailable(DeferredWindow::Feedback) || !m_feedbackMediator) {
        LOG(INFO) << "The feedback window is not available";
        return false;
    }
    return m_feedbackMediator->ExecFeedbackDialog();
}

void MainForm::OnShowPreferencesDialog()
{
    // Brings the dialog to the General page before it is shown. ShowPreferencesDialog does not do
    // this itself, so a caller that uses it directly has to prepare the page first.
    m_settingsDialog->UpdateSettings(SettingsDialog::General);
    ShowPreferencesDialog();
}

// Runs the dialog and waits for it. Anything but acceptance ends here, with no language change and
// no SettingsChanged signal.
int MainForm::ShowPreferencesDialog()
{
    const int result = Util::ExecDialog(*m_settingsDialog);
    if (result != QDialog::Accepted)
        return result;
    auto* app = App::Application::Instance();
    const auto lookAndFeel = app ? app->GetLookAndFeel() : nullptr;
    if (lookAndFeel) {
        const std::string stored = app->GetProductSettingsManager()->ReadString(
            App::ILookAndFeelManager::locale, Settings::localeDefault);
        // The language is switched only if the stored one differs from the one in use, so
        // accepting other settings does not cause a needless switch.
        if (stored != lookAndFeel->GetCurrentLocale())
            lookAndFeel->SelectLocale(stored);
    }
    // Sent after the language switch, so the receivers already work with the new one.
    emit SettingsChanged();
    return 0;
}

// ---- context menu of the list -----------------------------------------------------------------

uint32_t MainForm::GetFirstSelectedFile() const
{
    // Gives the uid of the topmost selected file; 0 stands for none.
    const QItemSelectionModel* selection = m_ui->files->selectionModel();
    if (!selection || !selection->hasSelection())
        return 0;
    // -1 means no row seen yet. The smallest row is searched for because Qt gives the selected
    // indexes in no sorted order.
    int row = -1;
    for (const QModelIndex& index : selection->selectedIndexes())
        row = row < 0 ? index.row() : std::min(row, index.row());
    // In join mode the view's rows lie one above the model's: view row 1 is model item 0. If view
    // row 0 is the topmost selected, the result is -1 and no file is returned.
    if (m_ui->joinCheckBox->isChecked())
        --row;
    if (row < 0)
        return 0;
    const DataItemPtr item = m_model.GetItemByIndex(size_t(row));
    return item ? item->GetUid() : 0; // the uid is fixed: reading it touches nothing
}

// Builds a fresh menu for each request: actions on the selection when the list has items, entries
// for adding files when it is empty.
void MainForm::OnShowContextMenu(QWidget* source, QPoint pos)
{
    // Reset first, so that a rename can never act on the row of an earlier click. It stays invalid
    // when the click hits no row.
    m_contextIndex = QModelIndex();
    QPoint global;
    if (source == m_ui->files) {
        // For a scrolling view the position of a context menu request is relative to the viewport,
        // not to the view with its frame and headers, so the viewport has to do the mapping.
        global = m_ui->files->viewport()->mapToGlobal(pos);
        m_contextIndex = m_ui->files->indexAt(pos);
    } else {
        // The empty page: its labels, its open button and the area around them.
        global = source->mapToGlobal(pos);
    }

    const bool converting = (m_model.GetStatus() & STATUS_CONVERTING) != 0;
    // Lives on the stack: exec() blocks until the menu closes, after which the menu, its actions
    // and their connections are gone. Slots of a chosen entry therefore run while m_contextIndex
    // still belongs to this click.
    QMenu menu(this);
    menu.setObjectName("contextMenu");
    if (m_model.GetItemCount() != 0) {
        const ItemStatePtr item = m_model.GetItemState(GetFirstSelectedFile());
        // When the model has no state for the first selected file, no menu opens at all, not even
        // one with disabled entries.
        if (!item)
            return;
        const bool usable = IsUsableStatus(item->status);
        const bool join = m_model.IsJoinModeEnabled();
        const QItemSelectionModel* selection = m_ui->files->selectionModel();
        const bool selected = selection && !selection->selectedRows(0).isEmpty();
        QAction* duplicate = menu.addAction(QIcon::fromTheme("edit-copy"), tr("Duplicate"));
        duplicate->setObjectName("addDuplicateContext");
        duplicate->setEnabled(usable && !converting);
        connect(duplicate, &QAction::triggered, this, &MainForm::DuplicateRowsTriggered);
        QAction* remove = menu.addAction(QIcon::fromTheme("edit-delete"), tr("Remove"));
        remove->setObjectName("addRemoveContext");
        remove->setEnabled(selected && !converting);
        connect(remove, &QAction::triggered, this, &MainForm::RemoveSelectedFilesClicked);
        QAction* removeAll = menu.addAction(tr("Remove All"));
        removeAll->setObjectName("addRemoveAllContext");
        removeAll->setEnabled(!converting);
        connect(removeAll, &QAction::triggered, this, [this] { emit RemoveAllFilesClicked(true); });
        menu.addSeparator();
        QAction* rename = menu.addAction(QIcon::fromTheme("edit-rename"), tr("Rename"));
        rename->setObjectName("addRenameContext");
        // Rename needs a row under the pointer, while Duplicate and Remove work on the selection.
        // It is off in join mode as well.
        rename->setEnabled(usable && !converting && !join && m_contextIndex.isValid());
        connect(rename, &QAction::triggered, this, &MainForm::OnActivateRenameItem);
        menu.addSeparator();
        QAction* info = menu.addAction(QIcon::fromTheme("dialog-information"), tr("File Information..."));
        info->setObjectName("addFileInformationContext");
        connect(info, &QAction::triggered, this, &MainForm::OnFileInfoClickedInMenu);
    } else {
        const std::tuple<const char*, const char*, void (MainForm::*)()> entries[] = {
            {"Add Video...", "addVideoContext", &MainForm::OnAddVideoClicked},
            {"Add Audio...", "addAudioContext", &MainForm::OnAddAudioClicked},
            {"Add DVD...", "addDvdContext", &MainForm::OnAddDVDClicked}};
        for (const auto& [text, name, slot] : entries) {
            QAction* action = menu.addAction(tr(text));
            action->setObjectName(name);
            action->setEnabled(!converting);
            connect(action, &QAction::triggered, this, slot);
        }
        UpdateControls(&menu);
    }
    menu.exec(global);
}

// Renames the row that was clicked, not the selected one. If the row has a widget, the widget
// handles it; otherwise the path editor is opened at the row's place.
void MainForm::OnActivateRenameItem()
{
    if (!m_contextIndex.isValid())
        return;
    // The click may have hit any column, but the row's widget and uid are asked for by column 0.
    const QModelIndex index = m_contextIndex.sibling(m_contextIndex.row(), 0);
    if (auto* row = qobject_cast<DataItemWidget*>(m_ui->files->RowWidget(index))) {
        row->PrepareToRename();
        return;
    }
    // A row whose widget is not built (out of view): the editor opens under the row.
    const uint32_t uid = index.data(MFMR_UID).toUInt();
    // toUInt() gives 0 when the index has no uid to offer, so 0 means there is no item to rename.
    if (uid == 0 || !m_outputPathEditor)
        return;
    // The editor gets its item before it is shown, so it does not appear with the one from an
    // earlier use.
    m_outputPathEditor->SetItemUid(uid);
    const QRect rect = m_ui->files->visualRect(index);
    // visualRect is in viewport coordinates, hence the mapping. A row at left 0 and top 40 with
    // height 20 has its bottomLeft at (0, 59); adding (1, 1) gives (1, 60), the first line of
    // pixels below the row.
    m_outputPathEditor->move(m_ui->files->viewport()->mapToGlobal(rect.bottomLeft() + QPoint(1, 1)));
    m_outputPathEditor->show();
}

} // namespace Velmora
