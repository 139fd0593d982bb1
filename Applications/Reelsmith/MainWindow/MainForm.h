#pragma once

#include "Applications/Reelsmith/Common/Progress.h"
#include "Applications/Reelsmith/Common/WhenCompleteMode.h"
#include "Applications/Reelsmith/FileList/DragDropObserver.h"
#include "Applications/Reelsmith/QualityEditor/Quality.h"
#include "BaseFacets/WorkPool.h"
#include "BaseFacets/ioPath.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QList>
#include <QMainWindow>
#include <QModelIndex>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVector>

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QListWidgetItem;
class QMenu;
class QToolButton;
class DragDropListView;
class Ui_MainFormClass;

// Gives an output-folder mediator its combo box of folders and a way to show an error.
class IWidgetProvider
{
public:
    virtual ~IWidgetProvider() = default;
    virtual QComboBox* GetDestinationComboBox() const = 0;
    virtual void ShowErrorBox(const QString& caption, const QString& message) const = 0;
};
Q_DECLARE_INTERFACE(IWidgetProvider, "IWidgetProvider")

namespace Velmora {

class AddedFilesNote;
class IItemAccess;
namespace App {
class ICustomizationManager;
class ISettingsManager;
class LookAndFeelHandler;
} // namespace App
namespace ClientAPI {
class PresetStorage;
} // namespace ClientAPI
namespace App {
class ILinksManager;
class SimpleLinksOpener;
} // namespace App
namespace Utils {
class ModalPopup;
} // namespace Utils
namespace Converter {
class FilePreloadingController;
class ItemTutorial;
class MainFormHelpTooltip;
class QualityEditorFactory;
struct TutorialStep;
class TutorialMap;
} // namespace Converter
namespace Converter::Feedback {
class FeedbackMediator;
} // namespace Converter::Feedback
class MinimizePanelButton;
class OutputPathEditor;
class QueryEndSessionHandler;
class PresetsWidget;
class SettingsDialog;
class ToolTipWidget;

// The name of the message domain that translates format-group keys.
extern const std::string MESSAGE_DOMAIN;

// The program's main window: file list, presets panel, output folder, join switch and the
// conversion controls. Mediators connect to its signals and call its public methods.
class MainForm : public QMainWindow,
                 public virtual Gui::IDragDropEventFilterObserver,
                 public virtual IWidgetProvider
{
    Q_OBJECT
    Q_INTERFACES(Velmora::Gui::IDragDropEventFilterObserver IWidgetProvider)
    Q_PROPERTY(QString linkStyle READ GetLinkStyle WRITE SetLinkStyle DESIGNABLE true STORED true)
    Q_PROPERTY(QString platform READ GetPlatform DESIGNABLE true STORED true)
    Q_PROPERTY(QString target READ GetTarget DESIGNABLE true STORED true)
    Q_PROPERTY(QColor paletteLight READ GetPaletteLight WRITE SetPaletteLight DESIGNABLE true STORED true)

public:
    // Windows that come with later parts of the program. Until one is announced, the entries
    // and buttons that would open it stay disabled and say so in their tool tip.
    enum class DeferredWindow {
        Player,
        EffectEditor,
        WatchFolderSettings,
        Preferences,
        Feedback,
        Tutorials
    };
    void SetWindowAvailable(DeferredWindow window, bool available);
    bool IsWindowAvailable(DeferredWindow window) const;
    static QString NotAvailableYetText();

    MainForm(TranscoderModel& model, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~MainForm() override;

    void Initialize(boost::intrusive_ptr<ClientAPI::PresetStorage> storage);

    TranscoderModel& GetModel() const { return m_model; }

    // Accessors for the mediators.
    PresetsWidget* GetPresetsWidget() const;
    SettingsDialog* GetSettingsDialog() const { return m_settingsDialog; }
    // Runs the preferences modally; after OK switches to the stored language when it changed and
    // emits SettingsChanged(). Returns the dialog's result when it was not accepted, else 0.
    int ShowPreferencesDialog();
    QWidget* GetPresetsPanel() const;
    DragDropListView* GetListView() const;
    QMenu* GetLocaleMenu() const { return m_localesMenu; }
    QComboBox* GetDestinationComboBox() const override;
    QToolButton* GetBrowseDestinationButton() const;
    Ui_MainFormClass& GetUi() const { return *m_ui; }
    Utils::ModalPopup* GetModalPopup() const { return m_modalPopup; }
    Converter::FilePreloadingController& GetFileLoadingController() const
    {
        return *m_filePreloadingController;
    }
    OutputPathEditor* GetOutputPathEditor() const { return m_outputPathEditor; }
    ToolTipWidget* GetLosslessJoinTooltip() const { return m_losslessJoinTooltip; }
    ToolTipWidget* GetBackgroundModeTooltip() const { return m_backgroundModeTooltip; }
    Converter::MainFormHelpTooltip* GetHelpButtonTooltip() const { return m_helpButtonTooltip; }
    const Progress& GetLastProgress() const { return m_lastProgress; }
    bool IsConverting() const { return m_isConverting; }
    bool IsJoinChecked() const;
    int GetSavedListSpacing() const { return m_savedListSpacing; }
    // Uid of the first selected item (the join header row skipped); 0 when nothing is selected.
    uint32_t GetFirstSelectedFile() const;
    QMenu* GetAddMediaMenu() const { return m_addMediaMenu; }
    QMenu* GetToolsMenu() const { return m_toolsMenu; }
    QMenu* GetSettingsMenu() const { return m_settingsMenu; }
    QMenu* GetWhenCompleteMenu() const { return m_whenCompleteMenu; }

    // Adding files. An empty list is refused with std::logic_error. Folders are expanded off the
    // GUI thread: a request holding a folder (and every request after it, so that they are
    // added in the order they came) is handed on once the scan has ended.
    void AddFiles(const QStringList& paths);
    // A folder scan is running or requests wait behind it.
    bool IsAddingFiles() const { return !m_addRequests.empty(); }
    // A file opened from outside the window (another start of the program): added through
    // AddFile at once, or, while a conversion runs, kept and added once it has ended.
    void OpenFromOutside(const QString& path);
    // Files handed over together (a later start's list) are added as one request.
    void OpenFromOutside(QStringList paths);
    // Shows the window in front of the others: back from the tray or from minimised.
    void BringToFront();
    // The media files of a folder tree (own files first, then each subfolder's); VIDEO_TS
    // folders met are appended to `dvdFolders` instead of being scanned. Runs on any thread;
    // returns early once `stop` is set.
    // Folders and files that cannot be read are left out and, when `unreadable` is given,
    // appended to it with the reason.
    static QStringList ParseDirectory(const QString& folder, const QStringList& patterns,
                                      QStringList& dvdFolders, const std::atomic<bool>& stop,
                                      QVector<QPair<QString, QString>>* unreadable = nullptr);
    // Empty when the file (or the folder, listed and entered) can be read; else why not, as
    // the user reads it ("cannot read: permission denied").
    static QString CannotReadReason(const QString& path, bool folder);
    // The object name of the message that names the files and folders not added.
    static constexpr const char* kNotAddedBoxName = "notAddedMessage";
    void OpenFiles(const std::vector<std::string>& groups, QString* selectedFilter,
                   const std::string& settingsKey, const QString& defaultFolder);
    QString GetExtFilterForDialog(const std::vector<std::string>& groups) const;
    QString GetGroupExtFilter(const std::string& group) const;
    QStringList GetGroupFilterAsList(const std::string& group) const;
    bool HandleFileDrag(const std::string& path) override;
    bool HandleFileDrop(const std::string& path) override;

    void InstallExportWidgets(const QList<QWidget*>& widgets);
    void DetectDevices(bool silent);
    void SetWhenCompleteMode(WhenCompleteMode mode);
    void ResetProgressControls();
    void UpdateSystrayIcon(int percent);
    QSystemTrayIcon& GetTrayIcon() { return m_trayIcon; }

    // The store of remembered folders, hint choices and confirmations; the application's
    // settings unless one is given (tests).
    void SetSettingsManager(std::shared_ptr<App::ISettingsManager> settings);
    // The web links of the menus; the application's unless one is given (tests).
    void SetLinksManager(std::shared_ptr<const App::ILinksManager> links);

    void RestoreGeometry();
    void SaveGeometry();
    // Minimum size and placement: the stored rectangle, or centred at first start.
    void SetMainFormGeometry(const QByteArray& saved);
    QRect GetMainFormGeometrySettings(const QByteArray& saved) const;
    // Asked when the desktop session ends: true when the program may end now.
    bool CanQuit();
    QueryEndSessionHandler* GetQueryEndSessionHandler() const { return m_queryEndSessionHandler; }
    bool IsWatchFolderMode() const { return m_watchFolderMode; }
    QMenu* GetTrayMenu() const { return m_trayMenu; }
    // Whether the desktop shows tray icons; replaceable for tests (empty restores the check).
    static void SetSystemTrayCheck(std::function<bool()> check);
    bool IsTutorialMode() const { return m_tutorialMode; }
    void SetTutorialMode(bool on) { m_tutorialMode = on; }
    // Tutorials (the help map with its areas, the introduction panel and video, the help hint).
    void UpdateBottomPanelTutorial();
    void UpdatePresetsTutorial();
    void UpdateTutorials();
    void AddTutorialVideo();
    Converter::TutorialMap* GetTutorialMap() const;
    Converter::ItemTutorial* GetItemTutorial() const;
    // The product customization; the application's unless one is given (tests).
    void SetCustomizationManager(std::shared_ptr<App::ICustomizationManager> customization)
    {
        m_customizationManager = std::move(customization);
    }

    void SetupLosslessJoinTooltip();
    void SetupBackgroundModeToolTip();
    void ShowBackgroundModeToolTip();
    void ShowHelpButtonTooltip();
    void PositionHelpButtonTooltip();
    void SetCurrentPreset(QListWidgetItem* item);

    QString GetLinkStyle() const;
    void SetLinkStyle(const QString& style);
    QString GetPlatform() const { return m_platform; }
    QString GetTarget() const { return m_target; }
    QColor GetPaletteLight() const;
    static void SetPaletteLight(const QColor& color);

    // Written directly by the mediators.
    App::LookAndFeelHandler* m_lookAndFeelHandler = nullptr;
    std::uint32_t m_currentItemUid = std::uint32_t(-1);

public slots:
    void AddFile(const QString& path);
    void OnAddAudioClicked();
    void OnAddVideoClicked();
    void OnAddDVDClicked();
    void OnAddDVDDriveClicked(const QString& dvdDrivePath);
    void OnAddImageClicked();
    void OnAddFolderClicked();
    void OnAddDVD(const QString& path);

    void OnConvertStartClicked();
    void OnDestinationDirectoryChanged(const QString& path, bool destinationTheSameAsInput);
    void OnUpdateJoinState(bool joinPossible, bool losslessJoinPossible);
    void OnStartPlayback();
    void OnChangeTotalProgress(Velmora::Progress progress);
    void OnStartExtractSubtitles();
    void OnTranscoderModelStatusChanged(uint status);
    void StopRamainingTimer();
    void OnAllTranscodingCompleted(bool isSuccess, const Velmora::PathList& paths);

    void OnWatchFolderEnabled(bool enabled);
    // The watch folder began or stopped waiting for its folder: the tray says so.
    void OnWatchStateChanged();
    void ShowTrayMessage(const QString& title, const QString& text);
    void RestoreFromTray();
    void RestoreAfterMinimize(bool requestShowNormal);
    void ShowErrorBox(const QString& caption, const QString& message) const override;
    void OnFileInfoClickedInMenu();
    // Opens the item's quality editor once the model's thread copied the item.
    void OnItemQualityEditorRequested(uint32_t itemUid, QWidget* requester);
    void OnItemQualityEditorClosed();
    void OnOutputPathEditorRequested(uint32_t itemUid, QWidget* requester);
    void OnAccelerationSettingsRequested();
    void OnRowControlsChanged();
    void OnFailToMoveFile();
    void ShowContactSupportOnCrash() {}
    void OnShowPreferencesDialog();
    bool ShowFeedbackDialog();
    void StartIntroductionTutorial();
    void KickSelectionStatusTimer() {}
    void SetDestinationOpenEnabled(bool) {}

signals:
    void FirstShow();
    void ItemClicked(const QModelIndex& index);
    void ItemDoubleClicked(const QModelIndex& index);
    void ItemsScrolled();
    void CheckForUpdatesRequested();
    void AllTranscodingCompleted(bool isSuccess, const Velmora::PathList& paths);
    void AllTranscodingAborted(const Velmora::PathList& paths);
    void NotifyOnQuit();
    void WhenCompleteModeChanged(WhenCompleteMode mode);
    void RestoredFromTray();
    void WatchFolderSettingsClicked();
    void OpenWatchFolder();
    // The tray menu's watch-folder entries.
    void StopWatchingClicked();
    void ViewWatchFolderLogClicked();
    void EnableWatchFolder();
    void FileInfoClickedInMenu(uint32_t itemUid);
    void OnCurrentPresetChanged(QListWidgetItem* item);
    void CurrentPresetItemChanged(QListWidgetItem* item);
    void ConfigurePresetClicked();
    void NeedToDetectDevice(bool silent);
    void BlockInterfaceSignal(bool block);
    void ConvertStartClicked();
    void ConvertStopClicked();
    void ConvertPauseClicked();
    void ConvertResumeClicked();
    void DestinationBrowseClicked();
    void DestinationOpenClicked();
    void WidgetModelItemAboutToRemove(uint32_t itemUid);
    void WidgetModelItemRemoved(uint32_t itemUid);
    void ItemPlayPauseAction(uint32_t itemUid);
    void StartPlayback();
    void ShowPlayer();
    void ShowEditor();
    void OpenAudioEditor();
    void PausePlayback();
    void SettingsChanged();
    void TrayMessageClicked();
    void AddListItems(const Velmora::PathList& paths, const QString& commonPath);
    void AddItem(const Velmora::ioPath& path);
    void AddDVD(const Velmora::ioPath& path);
    void JoinToggled(bool join);
    void DuplicateRowsTriggered();
    void RemoveSelectedFilesClicked();
    void RemoveAllFilesClicked(bool requireConfirmation = true);
    void FilesLoadingCanceled();
    void NeedToTrackOpenGLChange(bool software);
    void NeedToTrackToolsMenuClicked(std::string toolsMenuAction);
    void BitrateTypeChanged(int type);
    // `accepted`: the preset the quality editor handed to the item.
    void ApplyBitrateToAll(unsigned int itemUid, const Velmora::TrimmedPreset& accepted);
    void PreviewClipRequested(unsigned int itemUid, long long clipDuration);
    void PreviewClipAborted();
    void PreviewClipStatusUpdated(bool inProgress);
    void PreviewClipProgressUpdated(const Velmora::Progress& progress);
    void LosslessSaveStatusUpdated(bool inProgress);
    void LosslessSaveProgressUpdated(const Velmora::Progress& progress);
    void LosslessSaveRequested(uint32_t itemUid, const std::string& requesterTab);
    void LosslessSaveAborted();
    void OpenglImplementationChangeRequested(bool isSoftware);
    void HelpWindowOpened(QString controlName);
    void HelpWindowClosed();
    void HelpWindowAreaOpened(QString areaName);
    void HelpWindowAreaClosed(QString areaName);
    void HelpWindowHintChanged(QString hintName);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    bool OnQuit();
    void OnTrayiconActivated(QSystemTrayIcon::ActivationReason reason);
    void ChangeOpenglImplementation(bool isSoftware);
    void UpdatePlayerSizeRatio(QSize oldSize, QSize newSize);
    void SetPresetChosen();
    void PrepareMenuToShow();
    void InitAddMediaMenu();
    void InitToolsMenu();
    void OnAbout();
    void OnContactSupport();
    // `source`: the list, or a widget of the empty page.
    void OnShowContextMenu(QWidget* source, QPoint pos);
    void OnActivateRenameItem();
    void OnConvertStopClicked();
    void OnConvertPauseClicked();
    void OnConvertResumeClicked();
    void UpdateRemainingTime();
    void OnJoin(bool join);
    void AvailabilityBackgroundModeToolTipT();
    void OnFilesDropped();
    void AddHeldFiles();
    void OnItemClicked(const QModelIndex& index);

private:
    void InitTutorials();
    // Shows the introduction panel and its close button as the settings say.
    void ApplyTutorialSettings();
    // Whole days since the first start of the program.
    int GetDaysPassed() const;
    void InitTrayMenu();
    // Hides the tray icon when nothing needs it any more: the window is on the screen (or the
    // program is in watch-folder mode, whose icon stays) and no batch is half done.
    void HideTrayIconIfUnneeded();
    void UpdateTrayWatchState();
    void HideHints();
    static bool HasSystemTray();
    using EffectActions = std::vector<std::pair<std::string, QAction*>>;
    void InitMenu();
    void InitSettingsMenu();
    void AddDVDMenu(QMenu* menu);
    void AddAfterConversionMenu(QMenu* menu);
    void AddVisitHomepageAction();
    void AddSocialNetworksMenu();
    void FillActionsTable(const EffectActions& table, QAction* gifMaker, QAction* watchFolder);
    void InitEditActions(const EffectActions& table);
    void ToolsMenuHandler(const std::string& effectId);
    void OnWhenCompleteChosen(WhenCompleteMode mode);
    void UpdateDialogTranslations();
    void ApplyAvailability();
    void MarkAvailability(QObject* control, bool available);
    static void ForgetAvailabilityMarks(QWidget* root);
    void OpenLink(int key) const;
    void UpdateControls(QObject* root) const;
    void BuildControls();
    void OnMinimizeToTray();
    bool IsConvertingNow() const;
    struct AddRequest;
    // Starts the scan of the first waiting request, or finishes the requests that need none.
    void RunAddRequests();
    // The folder scan of the first waiting request ended: its files are handed over.
    void OnScanEnded(bool waitedOnce);
    void FinishAddRequest(const AddRequest& request);
    // Names what could not be added, in the log and in a message that does not hold the window.
    void ReportNotAdded(const QVector<QPair<QString, QString>>& notAdded);
    // Stops a running scan and waits for its thread; nothing waiting is added.
    void StopAddRequests();
    void SetStopPageRunning();
    // Greys the list and its removing actions at once when a start is on its way.
    void CloseListForBatch();
    void Warning();
    void UpdateWindowTitle();
    std::shared_ptr<App::ISettingsManager> Settings() const;
    QStringList AskForFiles(const QString& title, const QString& folder, const QString& filter,
                            QString* selectedFilter);
    QString AskForFolder(const QString& title, const QString& folder);
    // The quality editor on `copy` (a private copy of the item), under the row's button.
    void OpenQualityEditor(const DataItemPtr& copy, QWidget* requester);

    QString m_platform;
    QString m_target;
    Ui_MainFormClass* m_ui = nullptr;
    QTimer m_remainingTimeTimer;
    QTimer m_backgroundModeTooltipTimer;
    std::shared_ptr<App::ICustomizationManager> m_customizationManager;
    Utils::ModalPopup* m_modalPopup = nullptr;
    // How the quality editor reaches the model's items (made when first needed).
    std::unique_ptr<IItemAccess> m_itemAccess;
    std::shared_ptr<Converter::QualityEditorFactory> m_qualityEditorFactory;
    // Counts the quality editor requests: the copy for an earlier one is dropped.
    uint64_t m_qualityEditorRequest = 0;
    OutputPathEditor* m_outputPathEditor = nullptr;
    TranscoderModel& m_model;
    QStringList m_droppedFiles;
    QStringList m_heldFiles;
    // What the open "not added" notice lists (cleared once the user closed it).
    QStringList m_notAdded;
    bool m_closeQueued = false;            // the quit action's close waits for the event loop
    bool m_quitAsking = false;             // a close question is open
    AddedFilesNote* m_addedNote = nullptr; // files from outside: scroll to them, say how many
    bool m_dropPending = false;
    // Add requests in the order they came; the first may be scanning on m_scanThread.
    std::deque<std::shared_ptr<AddRequest>> m_addRequests;
    Core::WorkThread m_scanThread;
    Progress m_lastProgress{0, 0, -1};
    // The remaining time shown last (seconds, 0: none yet): a later estimate never shows more.
    QModelIndex m_contextIndex;
    bool m_isConverting = false;
    bool m_viewportQueued = false; // the list's viewport follows m_isConverting in a turn to come
    // The block last told with BlockInterfaceSignal (-1: none yet).
    int m_interfaceBlockTold = -1;
    QSystemTrayIcon m_trayIcon;
    QString m_progressText;
    QList<QWidget*> m_exportWidgets;
    bool m_watchFolderMode = false;
    QMenu* m_trayMenu = nullptr;
    QMenu* m_localesMenu = nullptr;
    QMenu* m_addMediaMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QMenu* m_settingsMenu = nullptr;
    QMenu* m_shareMenu = nullptr;
    bool m_failedToMoveFile = false;
    bool m_firstShow = true;
    MinimizePanelButton* m_minimizePanelButton = nullptr;
    ToolTipWidget* m_losslessJoinTooltip = nullptr;
    ToolTipWidget* m_backgroundModeTooltip = nullptr;
    QMenu* m_whenCompleteMenu = nullptr;
    WhenCompleteMode m_lastWhenCompleteMode = WhenCompleteDoNothing;
    int m_savedListSpacing = 0;
    Converter::MainFormHelpTooltip* m_helpButtonTooltip = nullptr;
    bool m_helpTooltipPending = true;
    bool m_tutorialMode = false;
    Converter::TutorialMap* m_tutorialMap = nullptr;
    std::unique_ptr<Converter::ItemTutorial> m_itemTutorial;
    std::shared_ptr<std::vector<Converter::TutorialStep>> m_bottomPanelTutorial;
    std::shared_ptr<std::vector<Converter::TutorialStep>> m_presetsTutorial;
    std::shared_ptr<App::ISettingsManager> m_settings;
    QWidget* m_presetsPanel = nullptr;
    Gui::DragDropEventFilter* m_dragDropEventFilter = nullptr;
    bool m_stopRequested = false;
    PresetsWidget* m_presetsWidget = nullptr;
    // Drives the loading bar "fileLoadingWidget" while added files are analysed.
    std::unique_ptr<Converter::FilePreloadingController> m_filePreloadingController;
    QueryEndSessionHandler* m_queryEndSessionHandler = nullptr;
    // The desktop session asked the program to end.
    bool m_sessionEnding = false;
    // Once the quit is approved, every later close is accepted.
    bool m_quitApproved = false;
    // The window went between maximized and normal or full screen once.
    bool m_maximizeToggled = false;
    QAction* m_trayOpenWatchFolderAction = nullptr;
    QAction* m_trayWatchStateAction = nullptr;
    QAction* m_trayStopWatchingAction = nullptr;
    // The user opened the tray icon's menu or clicked the icon since the window last went to
    // the tray.
    bool m_trayMenuUsed = false;
    std::shared_ptr<const App::ILinksManager> m_linksManager;
    std::shared_ptr<App::SimpleLinksOpener> m_linksOpener;
    unsigned m_availableWindows = 0;
    SettingsDialog* m_settingsDialog = nullptr;
    // The feedback form and the surveys offered at quit.
    std::unique_ptr<Converter::Feedback::FeedbackMediator> m_feedbackMediator;
};

// True exactly when the widget is the main window.
bool ValidWidgetChecker(QWidget* widget);

} // namespace Velmora
