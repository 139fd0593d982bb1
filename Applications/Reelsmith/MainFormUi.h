/*
 * Gives the rest of the program direct access to each part of the main window through public
 * pointers. They all start as null, so setupUi has to run before any of them is used, and
 * retranslateUi works on the same objects afterwards. The class has no destructor and frees
 * nothing itself, and copying an instance copies the pointers, not the widgets.
 */
#pragma once

#include <QString>

// Pointer members need only these forward declarations, which keeps the widget headers out of each
// file that includes this one. Code that calls a member's methods, or passes it as a base class
// pointer such as QWidget*, has to include that type's own header.
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;
// Declared outside the namespace block because this type is global. Moved inside, the same line
// would declare a different, unrelated class.
class DragDropListView;

namespace Velmora::Converter {
class FilePreloadingWidget;
class IconButton;
}

// The widget tree of the main window. Every member is named like its object name.
class Ui_MainFormClass
{
public:
    // Actions.
    QAction* action_About_Velmora_Reelsmith = nullptr;
    // action_Preferences, actionPreferences and actionPreference are three separate objects.
    // Connecting, disabling or renaming one leaves the other two as they were, so check the exact
    // spelling before using any of them.
    QAction* action_Preferences = nullptr;
    // Some actions have a partner whose name differs by the _mac ending, here
    // actionCheck_For_Updates. The two share no state through this class, so a change meant for
    // both has to be made on both.
    QAction* action_Check_For_Updates_mac = nullptr;
    QAction* action_Hide = nullptr;
    QAction* action_Hide_Others = nullptr;
    QAction* action_Quit_Velmora_Reelsmith = nullptr;
    QAction* actionHelp_Topics = nullptr;
    QAction* actionFAQ2 = nullptr;
    QAction* actionHelp = nullptr;
    QAction* actionFAQ = nullptr;
    QAction* actionVisit_Homepage = nullptr;
    QAction* actionMinimize = nullptr;
    QAction* actionZoom = nullptr;
    QAction* actionBring_all_to_Front = nullptr;
    QAction* actionAdd_Video = nullptr;
    QAction* actionAdd_Audio = nullptr;
    QAction* actionFile_Information = nullptr;
    QAction* actionExit = nullptr;
    QAction* actionShowEffectCaption = nullptr;
    QAction* actionPreference = nullptr;
    QAction* actionDuplicate = nullptr;
    QAction* actionRemove = nullptr;
    QAction* actionRemove_All = nullptr;
    QAction* actionSelect_All = nullptr;
    QAction* actionCheck_All = nullptr;
    QAction* actionUncheck_All = nullptr;
    QAction* actionConvert = nullptr;
    QAction* actionStop = nullptr;
    QAction* actionEnglish = nullptr;
    QAction* actionStyle = nullptr;
    QAction* actionPreferences = nullptr;
    QAction* actionCheck_For_Updates = nullptr;
    QAction* actionAbout = nullptr;
    QAction* actionShow_Player = nullptr;
    QAction* actionFAQ_mac = nullptr;
    QAction* actionAdd_Folder = nullptr;
    QAction* actionAdd_DVD = nullptr;
    QAction* actionHelp_mac = nullptr;
    QAction* actionContact_support = nullptr;
    QAction* actionContact_support_mac = nullptr;
    QAction* leave_feedback = nullptr;
    QAction* leave_feedback_mac = nullptr;
    QAction* actionResume = nullptr;
    QAction* actionPause = nullptr;
    QAction* actionAdd_Image = nullptr;
    // This action and the next two have near namesakes in actionDoNothing, actionShutDown and
    // actionDoHybernate below. They are six distinct pointers, and a checked or enabled state set
    // on one set does not carry over to the other.
    QAction* actionDo_nothing = nullptr;
    QAction* actionShut_down = nullptr;
    QAction* actionHybernate = nullptr;
    QAction* actionDoNothing = nullptr;
    QAction* actionShutDown = nullptr;
    QAction* actionDoHybernate = nullptr;
    QAction* actionWatch_Folder = nullptr;
    QAction* actionTrim = nullptr;
    QAction* actionRotate = nullptr;
    QAction* actionStabilization = nullptr;
    QAction* actionWatermark = nullptr;
    QAction* actionCrop = nullptr;
    QAction* actionAdjustments = nullptr;
    QAction* actionAudio = nullptr;
    QAction* actionSubtitles = nullptr;
    QAction* actionEffects = nullptr;

    // Widgets.
    QWidget* centralWidget = nullptr;
    // A layout is not a widget and cannot be hidden or styled. To hide a group of controls, act on
    // the widget that holds the layout.
    QVBoxLayout* verticalLayout_4 = nullptr;
    QWidget* topPanelContents = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QToolButton* addMediaButton = nullptr;
    QFrame* preloaderFrame = nullptr;
    QHBoxLayout* horizontalLayout_111 = nullptr;
    Velmora::Converter::FilePreloadingWidget* fileLoadingWidget = nullptr;
    QHBoxLayout* horizontalLayout_11 = nullptr;
    QToolButton* toolsButton = nullptr;
    QToolButton* settingsButton = nullptr;
    QToolButton* shareButton = nullptr;
    QToolButton* helpButton = nullptr;
    // A QStackedWidget shows one page at a time. Widgets on a page that is not current stay alive
    // and can still be updated through their pointers, but isVisible() is false for them.
    QStackedWidget* filePanel = nullptr;
    QWidget* nonemptyPage = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    DragDropListView* files = nullptr;
    QWidget* emptyPage = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QWidget* tutorialPanel = nullptr;
    QHBoxLayout* horizontalLayout_9 = nullptr;
    QLabel* startTutorialLabel = nullptr;
    QPushButton* startTutorialButton = nullptr;
    QPushButton* closeTutorialPanelButton = nullptr;
    QWidget* dragFilesArea = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QWidget* dragFilesButtonAndLabel = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QToolButton* dragAndDropLabel = nullptr;
    QLabel* dragHereLabel = nullptr;
    QFrame* presetsTopLine = nullptr;
    // Holds either the widget given to setupUi or the plain placeholder, hence the general QWidget
    // type. Code that needs the real preset browser has to cast and be ready for null.
    QWidget* presetsPanel = nullptr;
    QWidget* bottomPanelContents = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QLabel* presetIconLabel = nullptr;
    QStackedWidget* bottomPanel = nullptr;
    QWidget* startPage = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* outputFormatLabel = nullptr;
    QLabel* presetNameLabel = nullptr;
    QPushButton* presetSettingsButton = nullptr;
    QHBoxLayout* horizontalLayout_13 = nullptr;
    QComboBox* destination = nullptr;
    QPushButton* outputFolderButton = nullptr;
    QToolButton* browseDestination = nullptr;
    QLabel* joinLabel = nullptr;
    QCheckBox* joinCheckBox = nullptr;
    // The start, pause and resume buttons are IconButton objects while stop is a QPushButton, so
    // code that handles them together needs a common base type.
    Velmora::Converter::IconButton* start = nullptr;
    QWidget* stopPage = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    QLabel* conversionOutputFormatLabel = nullptr;
    QLabel* conversionPresetNameLabel = nullptr;
    QLabel* remainingTimeTextLabel = nullptr;
    QLabel* remainingTimeLabel = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QProgressBar* progressBar = nullptr;
    QHBoxLayout* horizontalLayout_12 = nullptr;
    QToolButton* onFinishedConvertationMenu = nullptr;
    QPushButton* stop = nullptr;
    Velmora::Converter::IconButton* pause = nullptr;
    Velmora::Converter::IconButton* resume = nullptr;
    QPushButton* minimizeToTray = nullptr;

    // Menus.
    QMenuBar* menuBar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuEdit = nullptr;
    QMenu* menuConvert = nullptr;
    QMenu* menuWhen_complete = nullptr;
    QMenu* menuPlayback = nullptr;
    QMenu* menuTools = nullptr;
    QMenu* menuWindow = nullptr;
    QMenu* menuHelp = nullptr;

    // Builds the tree into `window`; `presetsPanel` is the preset browser to place (a plain
    // placeholder is made when it is null).
    void setupUi(QMainWindow* window, QWidget* presetsPanelWidget = nullptr);
    // Takes no tree of its own to fill, so call it only after setupUi; before that the members are
    // still null.
    void retranslateUi(QMainWindow* window);
};
