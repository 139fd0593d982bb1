/*
 * Builds the main window's contents in code: actions, a central column of panels, and the menu
 * bar. setupUi creates the actions first, because the menus refer to them, then the widgets from
 * top to bottom, and calls retranslateUi once everything exists. retranslateUi creates nothing and
 * only writes texts, so it can run again after a language change. The file panel and the bottom
 * panel are stacks of two pages each, and other code switches them by index or page. Object names
 * matter throughout, since slots are connected by name at the end.
 */
#include "MainFormUi.h"

#include "Applications/Reelsmith/DragDropListView.h"
#include "Applications/Reelsmith/FilePreloadingWidget.h"
#include "Applications/Reelsmith/IconButton.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The lookup happens at the moment of the call and under the fixed context "MainFormClass". A text
// without a translation comes back as it is. Texts already set do not follow a language change, so
// retranslateUi has to run again.
QString Tr(const char* text, const char* disambiguation = nullptr)
{
    return QCoreApplication::translate("MainFormClass", text, disambiguation);
}

// With an owner, the layout is installed on that widget. With a null owner it is free and has to
// be handed to another layout through addLayout, which then takes ownership. A margin of -1 sets
// no value for that side and leaves it to the layout's default.
template <class Layout>
Layout* MakeLayout(QWidget* owner, const char* name, int spacing, int l, int t, int r, int b)
{
    auto* layout = owner ? new Layout(owner) : new Layout;
    layout->setObjectName(name);
    layout->setSpacing(spacing);
    layout->setContentsMargins(l, t, r, b);
    return layout;
}

// A null parent is used for the pages of the stacked widgets; the stack takes ownership when the
// page is added. The name is more than a label: connectSlotsByName and style sheet selectors find
// the widget by it.
template <class W>
W* Make(QWidget* parent, const char* name)
{
    auto* widget = new W(parent);
    widget->setObjectName(name);
    return widget;
}

// The width is only a preferred size, because the spacer grows sideways to take free room. The
// height acts as a minimum.
QSpacerItem* Expanding(int w, int h)
{
    return new QSpacerItem(w, h, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// The window must be a QMainWindow with a slot OnItemClicked(QModelIndex), as the list's click
// signal is connected to it by name. The presets panel is optional: null gives an empty
// placeholder, and a given widget passes into the ownership of the central widget. Members are
// assigned as the method goes, so none of them may be used before it has reached them.
void Ui_MainFormClass::setupUi(QMainWindow* window, QWidget* presetsPanelWidget)
{
    // A name chosen by the caller is kept. A MainForm, for example, names itself "MainForm" in its
    // constructor and so does not become "MainFormClass".
    if (window->objectName().isEmpty())
        window->setObjectName("MainFormClass");
    // Without this, QMainWindow would answer a right click with its own menu for toggling dock
    // widgets and toolbars.
    window->setContextMenuPolicy(Qt::NoContextMenu);

    // Each row pairs the address of a member pointer with the object name for the action, so one
    // loop can create them all. A new action needs a row here and one in the text table of
    // retranslateUi. Without the row here, later code would go through a pointer this method never
    // set.
    struct ActionSetup { QAction** member; const char* name; };
    const ActionSetup actions[] = {
        {&action_About_Velmora_Reelsmith, "action_About_Velmora_Reelsmith"},
        {&action_Preferences, "action_Preferences"},
        {&action_Check_For_Updates_mac, "action_Check_For_Updates_mac"},
        {&action_Hide, "action_Hide"}, {&action_Hide_Others, "action_Hide_Others"},
        {&action_Quit_Velmora_Reelsmith, "action_Quit_Velmora_Reelsmith"},
        {&actionHelp_Topics, "actionHelp_Topics"}, {&actionFAQ2, "actionFAQ2"},
        {&actionHelp, "actionHelp"}, {&actionFAQ, "actionFAQ"},
        {&actionVisit_Homepage, "actionVisit_Homepage"}, {&actionMinimize, "actionMinimize"},
        {&actionZoom, "actionZoom"}, {&actionBring_all_to_Front, "actionBring_all_to_Front"},
        {&actionAdd_Video, "actionAdd_Video"}, {&actionAdd_Audio, "actionAdd_Audio"},
        {&actionFile_Information, "actionFile_Information"}, {&actionExit, "actionExit"},
        {&actionShowEffectCaption, "actionShowEffectCaption"},
        {&actionPreference, "actionPreference"}, {&actionDuplicate, "actionDuplicate"},
        {&actionRemove, "actionRemove"}, {&actionRemove_All, "actionRemove_All"},
        {&actionSelect_All, "actionSelect_All"}, {&actionCheck_All, "actionCheck_All"},
        {&actionUncheck_All, "actionUncheck_All"}, {&actionConvert, "actionConvert"},
        {&actionStop, "actionStop"}, {&actionEnglish, "actionEnglish"},
        {&actionStyle, "actionStyle"}, {&actionPreferences, "actionPreferences"},
        {&actionCheck_For_Updates, "actionCheck_For_Updates"}, {&actionAbout, "actionAbout"},
        {&actionShow_Player, "actionShow_Player"}, {&actionFAQ_mac, "actionFAQ_mac"},
        {&actionAdd_Folder, "actionAdd_Folder"}, {&actionAdd_DVD, "actionAdd_DVD"},
        {&actionHelp_mac, "actionHelp_mac"}, {&actionContact_support, "actionContact_support"},
        {&actionContact_support_mac, "actionContact_support_mac"},
        {&leave_feedback, "leave_feedback"}, {&leave_feedback_mac, "leave_feedback_mac"},
        {&actionResume, "actionResume"}, {&actionPause, "actionPause"},
        {&actionAdd_Image, "actionAdd_Image"}, {&actionDo_nothing, "actionDo_nothing"},
        {&actionShut_down, "actionShut_down"}, {&actionHybernate, "actionHybernate"},
        {&actionDoNothing, "actionDoNothing"}, {&actionShutDown, "actionShutDown"},
        {&actionDoHybernate, "actionDoHybernate"}, {&actionWatch_Folder, "actionWatch_Folder"},
        {&actionTrim, "actionTrim"}, {&actionRotate, "actionRotate"},
        {&actionStabilization, "actionStabilization"}, {&actionWatermark, "actionWatermark"},
        {&actionCrop, "actionCrop"}, {&actionAdjustments, "actionAdjustments"},
        {&actionAudio, "actionAudio"}, {&actionSubtitles, "actionSubtitles"},
        {&actionEffects, "actionEffects"},
    };
    // The window is the parent and owns the actions; menus only refer to them. The object name has
    // to be set before connectSlotsByName runs at the end.
    for (const ActionSetup& setup : actions) {
        *setup.member = new QAction(window);
        (*setup.member)->setObjectName(setup.name);
    }
    // "actionId" and "hotkey" are dynamic properties, plain data attached to the action. They have
    // no effect on the keyboard by themselves: this action carries F1 but is missing from the
    // shortcut loop below, so no shortcut is made from it here.
    actionHelp_Topics->setVisible(false);
    actionHelp_Topics->setProperty("actionId", "Help");
    actionHelp_Topics->setProperty("hotkey", "F1");
    actionFAQ2->setVisible(false);
    actionFAQ2->setProperty("actionId", "#FAQ");
    actionVisit_Homepage->setProperty("actionId", "ShowAbout");
    actionMinimize->setShortcut(QKeySequence("Ctrl+M"));
    action_Quit_Velmora_Reelsmith->setProperty("actionId", "actionQuit");
    action_Quit_Velmora_Reelsmith->setProperty("hotkey", "Ctrl+Q");
    actionHelp_mac->setShortcut(QKeySequence(QKeySequence::HelpContents));
    actionAdd_Video->setProperty("hotkey", "Ctrl+O");
    actionAdd_Video->setProperty("actionId", "AddVideo");
    actionShowEffectCaption->setCheckable(true);
    actionDuplicate->setProperty("hotkey", "Ctrl+D");
    actionDuplicate->setProperty("actionId", "Duplicate");
    actionRemove->setProperty("hotkey", "Del");
    actionRemove->setProperty("actionId", "Remove");
    actionRemove_All->setProperty("hotkey", "Shift+Del");
    actionRemove_All->setProperty("actionId", "RemoveAll");
    actionSelect_All->setProperty("hotkey", "Ctrl+A");
    actionSelect_All->setProperty("actionId", "SelectAll");
    actionConvert->setProperty("hotkey", "Ctrl+F5");
    actionConvert->setProperty("actionId", "Convert");
    actionShow_Player->setCheckable(true);
    // The menu entries show their keys; the hotkey manager may later replace them.
    actionAdd_Folder->setShortcut(QKeySequence("Ctrl+F"));
    // Turns the "hotkey" property into a real shortcut for the listed actions only. PortableText
    // makes the parsing independent of the interface language, so "Shift+Del" on actionRemove_All
    // is read the same everywhere. An action with an empty property keeps whatever shortcut it
    // has. Add Folder is set directly instead, because its property is first written in
    // retranslateUi, after this loop.
    for (QAction* action : {actionAdd_Video, actionDuplicate, actionRemove, actionRemove_All,
                            actionSelect_All, actionConvert, action_Quit_Velmora_Reelsmith}) {
        const QString hotkey = action->property("hotkey").toString();
        if (!hotkey.isEmpty())
            action->setShortcut(QKeySequence(hotkey, QKeySequence::PortableText));
    }
    // No action group ties these three together here, so checking one does not uncheck the others
    // by itself. The code that handles the choice has to keep the marks in step.
    for (QAction* action : {actionDoNothing, actionShutDown, actionDoHybernate})
        action->setCheckable(true);
    actionDoNothing->setChecked(true);

    // Central widget.
    centralWidget = Make<QWidget>(window, "centralWidget");
    centralWidget->setMinimumSize(550, 0);
    // The main column of the window. Panels appear from top to bottom in the order they are added:
    // top panel, file panel, separator line, presets, bottom panel.
    verticalLayout_4 = MakeLayout<QVBoxLayout>(centralWidget, "verticalLayout_4", 0, 0, 0, 0, 0);

    // 1. Top panel.
    topPanelContents = Make<QWidget>(centralWidget, "topPanelContents");
    horizontalLayout = MakeLayout<QHBoxLayout>(topPanelContents, "horizontalLayout", 1, 1, 1, 1, 1);
    addMediaButton = Make<QToolButton>(topPanelContents, "addMediaButton");
    addMediaButton->setIconSize(QSize(20, 16));
    // InstantPopup opens the button's menu on press, without a separate click action. The menu
    // itself is not attached here.
    addMediaButton->setPopupMode(QToolButton::InstantPopup);
    addMediaButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    horizontalLayout->addWidget(addMediaButton);
    preloaderFrame = Make<QFrame>(topPanelContents, "preloaderFrame");
    horizontalLayout_111 = MakeLayout<QHBoxLayout>(preloaderFrame, "horizontalLayout_111", 1, 0, 0, 0, 0);
    horizontalLayout_111->setSizeConstraint(QLayout::SetDefaultConstraint);
    fileLoadingWidget = Make<Velmora::Converter::FilePreloadingWidget>(preloaderFrame, "fileLoadingWidget");
    fileLoadingWidget->setContentsMargins(10, 5, 10, 0);
    horizontalLayout_111->addWidget(fileLoadingWidget);
    horizontalLayout->addWidget(preloaderFrame);
    // Created without an owner because topPanelContents already has a layout; it joins that one
    // through addLayout after its buttons are in.
    horizontalLayout_11 = MakeLayout<QHBoxLayout>(nullptr, "horizontalLayout_11", 1, 0, -1, 0, -1);
    toolsButton = Make<QToolButton>(topPanelContents, "toolsButton");
    toolsButton->setIconSize(QSize(20, 16));
    settingsButton = Make<QToolButton>(topPanelContents, "settingsButton");
    shareButton = Make<QToolButton>(topPanelContents, "shareButton");
    // The share button is left out of the text-beside-icon style because it has no caption:
    // retranslateUi gives it an empty text and only a tooltip.
    for (QToolButton* button : {toolsButton, settingsButton, shareButton}) {
        button->setPopupMode(QToolButton::InstantPopup);
        if (button != shareButton)
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        horizontalLayout_11->addWidget(button);
    }
    horizontalLayout->addLayout(horizontalLayout_11);
    helpButton = Make<QToolButton>(topPanelContents, "helpButton");
    horizontalLayout->addWidget(helpButton);
    verticalLayout_4->addWidget(topPanelContents);

    // 2. File panel.
    filePanel = Make<QStackedWidget>(centralWidget, "filePanel");
    // Added first, so this page has index 0 in filePanel and emptyPage gets index 1. The
    // setCurrentIndex call at the end relies on that order.
    nonemptyPage = Make<QWidget>(nullptr, "nonemptyPage");
    nonemptyPage->setMinimumSize(5, 0);
    verticalLayout_2 = MakeLayout<QVBoxLayout>(nonemptyPage, "verticalLayout_2", 0, 0, 1, 0, 2);
    verticalLayout_2->setSizeConstraint(QLayout::SetMinimumSize);
    files = Make<DragDropListView>(nonemptyPage, "files");
    files->setMinimumSize(0, 0);
    // Keyboard focus comes by clicking and not by the Tab key. With the custom policy on the next
    // line, a right click only emits customContextMenuRequested, so a menu appears only if
    // something handles that signal.
    files->setFocusPolicy(Qt::ClickFocus);
    files->setContextMenuPolicy(Qt::CustomContextMenu);
    files->setAcceptDrops(true);
    files->setAutoFillBackground(false);
    files->setFrameShape(QFrame::NoFrame);
    // The view does not scroll by itself when a drag comes near its edge.
    files->setAutoScroll(false);
    // Editing starts with a click on an already selected row or with the platform's edit key. A
    // double click is not among the triggers.
    files->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    files->setDragEnabled(true);
    // With overwrite off, a drop is meant to insert between rows instead of replacing the row
    // under the cursor. The list is both a source and a target of drags, and copy is the default
    // action, because after a completed move the view would remove the dragged rows.
    files->setDragDropOverwriteMode(false);
    files->setDragDropMode(QAbstractItemView::DragDrop);
    files->setDefaultDropAction(Qt::CopyAction);
    files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files->setSelectionBehavior(QAbstractItemView::SelectRows);
    files->setResizeMode(QListView::Fixed);
    files->setLayoutMode(QListView::SinglePass);
    files->setSpacing(1);
    // Rows may differ in height, so the view asks for the size of each. Turning this on would make
    // it apply one row's size to all of them.
    files->setUniformItemSizes(false);
    files->setBatchSize(50);
    verticalLayout_2->addWidget(files);
    filePanel->addWidget(nonemptyPage);

    emptyPage = Make<QWidget>(nullptr, "emptyPage");
    // Child widgets inherit the direction, so the empty page is not mirrored in right-to-left
    // languages.
    emptyPage->setLayoutDirection(Qt::LeftToRight);
    verticalLayout_3 = MakeLayout<QVBoxLayout>(emptyPage, "verticalLayout_3", 0, 0, 0, 0, 0);
    tutorialPanel = Make<QWidget>(emptyPage, "tutorialPanel");
    // Equal minimum and maximum heights fix the strip at 42 pixels, while QWIDGETSIZE_MAX leaves
    // the width unlimited.
    tutorialPanel->setMinimumSize(0, 42);
    tutorialPanel->setMaximumSize(QWIDGETSIZE_MAX, 42);
    horizontalLayout_9 = MakeLayout<QHBoxLayout>(tutorialPanel, "horizontalLayout_9", 10, 0, 0, 0, 0);
    // This spacer and the one after the tutorial button share the spare width almost equally.
    // Label and button therefore stay centred in the room left of the close button, which is
    // pushed to the right edge.
    horizontalLayout_9->addItem(Expanding(98, 96));
    startTutorialLabel = Make<QLabel>(tutorialPanel, "startTutorialLabel");
    horizontalLayout_9->addWidget(startTutorialLabel);
    startTutorialButton = Make<QPushButton>(tutorialPanel, "startTutorialButton");
    horizontalLayout_9->addWidget(startTutorialButton);
    horizontalLayout_9->addItem(Expanding(97, 96));
    closeTutorialPanelButton = Make<QPushButton>(tutorialPanel, "closeTutorialPanelButton");
    horizontalLayout_9->addWidget(closeTutorialPanelButton);
    verticalLayout_3->addWidget(tutorialPanel);
    dragFilesArea = Make<QWidget>(emptyPage, "dragFilesArea");
    // The area, its inner box, the button and the label all accept drops. Qt offers a drag first
    // to the innermost accepting widget under the cursor, so code that handles drops has to expect
    // them on any of the four.
    dragFilesArea->setAcceptDrops(true);
    dragFilesArea->setContextMenuPolicy(Qt::CustomContextMenu);
    verticalLayout_5 = MakeLayout<QVBoxLayout>(dragFilesArea, "verticalLayout_5", 0, 0, 0, 0, 0);
    dragFilesButtonAndLabel = Make<QWidget>(dragFilesArea, "dragFilesButtonAndLabel");
    dragFilesButtonAndLabel->setAcceptDrops(true);
    verticalLayout = MakeLayout<QVBoxLayout>(dragFilesButtonAndLabel, "verticalLayout", 10, 0, 0, 0, 0);
    verticalLayout->setSizeConstraint(QLayout::SetMinimumSize);
    dragAndDropLabel = Make<QToolButton>(dragFilesButtonAndLabel, "dragAndDropLabel");
    dragAndDropLabel->setMinimumSize(240, 240);
    dragAndDropLabel->setContextMenuPolicy(Qt::CustomContextMenu);
    dragAndDropLabel->setAcceptDrops(true);
    // The button is held to the bottom of its cell and the label below to the top of its own, so
    // the two stay together when the box gets taller.
    verticalLayout->addWidget(dragAndDropLabel, 0, Qt::AlignHCenter | Qt::AlignBottom);
    dragHereLabel = Make<QLabel>(dragFilesButtonAndLabel, "dragHereLabel");
    dragHereLabel->setContextMenuPolicy(Qt::CustomContextMenu);
    dragHereLabel->setAcceptDrops(true);
    dragHereLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    verticalLayout->addWidget(dragHereLabel, 0, Qt::AlignHCenter | Qt::AlignTop);
    // The alignment keeps the box at its preferred size in the middle of the area; without it the
    // box would be stretched to fill the area.
    verticalLayout_5->addWidget(dragFilesButtonAndLabel, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    verticalLayout_3->addWidget(dragFilesArea);
    filePanel->addWidget(emptyPage);
    // The list takes the window's free height; the panels keep theirs.
    verticalLayout_4->addWidget(filePanel, 1);

    // 3. and 4. Presets.
    presetsTopLine = Make<QFrame>(centralWidget, "presetsTopLine");
    presetsTopLine->setMinimumSize(0, 2);
    presetsTopLine->setMaximumSize(QWIDGETSIZE_MAX, 2);
    presetsTopLine->setFrameShape(QFrame::HLine);
    presetsTopLine->setFrameShadow(QFrame::Sunken);
    verticalLayout_4->addWidget(presetsTopLine);
    // The panel is reparented, so it is destroyed together with the central widget and has to be
    // allocated with new. Its previous object name is replaced, and its height is capped at 200
    // pixels, which leaves further height to the file list.
    presetsPanel = presetsPanelWidget ? presetsPanelWidget : new QWidget;
    presetsPanel->setParent(centralWidget);
    presetsPanel->setObjectName("presetsPanel");
    presetsPanel->setMaximumSize(QWIDGETSIZE_MAX, 200);
    verticalLayout_4->addWidget(presetsPanel);

    // 5. Bottom panel.
    bottomPanelContents = Make<QWidget>(centralWidget, "bottomPanelContents");
    horizontalLayout_4 = MakeLayout<QHBoxLayout>(bottomPanelContents, "horizontalLayout_4", 0, 0, 0, 0, 0);
    presetIconLabel = Make<QLabel>(bottomPanelContents, "presetIconLabel");
    horizontalLayout_4->addWidget(presetIconLabel);
    // Holds startPage at index 0 and stopPage at index 1, in the order they are added below.
    bottomPanel = Make<QStackedWidget>(bottomPanelContents, "bottomPanel");
    bottomPanel->setLineWidth(0);

    startPage = Make<QWidget>(nullptr, "startPage");
    horizontalLayout_2 = MakeLayout<QHBoxLayout>(startPage, "horizontalLayout_2", 0, 0, 8, 8, 8);
    outputFormatLabel = Make<QLabel>(startPage, "outputFormatLabel");
    horizontalLayout_2->addWidget(outputFormatLabel);
    presetNameLabel = Make<QLabel>(startPage, "presetNameLabel");
    horizontalLayout_2->addWidget(presetNameLabel);
    presetSettingsButton = Make<QPushButton>(startPage, "presetSettingsButton");
    // Without focus on click, the button does not take the keyboard from the widget that has it,
    // such as the file list. The other NoFocus buttons in this panel work the same way.
    presetSettingsButton->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_2->addWidget(presetSettingsButton);
    // Takes up the spare width, so the preset labels stay on the left and the destination controls
    // move to the right.
    horizontalLayout_2->addItem(Expanding(40, 20));
    horizontalLayout_13 = MakeLayout<QHBoxLayout>(nullptr, "horizontalLayout_13", 0, -1, -1, -1, -1);
    horizontalLayout_13->addItem(Expanding(1, 20));
    destination = Make<QComboBox>(startPage, "destination");
    // An editable box lets the user type a destination as well as pick one.
    destination->setEditable(true);
    horizontalLayout_13->addWidget(destination);
    outputFolderButton = Make<QPushButton>(startPage, "outputFolderButton");
    horizontalLayout_13->addWidget(outputFolderButton);
    horizontalLayout_13->addItem(new QSpacerItem(4, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    browseDestination = Make<QToolButton>(startPage, "browseDestination");
    browseDestination->setMinimumHeight(28);
    // The font is copied, changed and set back, so only the point size differs and the family
    // stays as it was.
    QFont browseFont = browseDestination->font();
    browseFont.setPointSize(13);
    browseDestination->setFont(browseFont);
    // Unlike InstantPopup, this splits the button: the main part can be clicked for an action of
    // its own, and the arrow opens the menu.
    browseDestination->setPopupMode(QToolButton::MenuButtonPopup);
    browseDestination->setToolButtonStyle(Qt::ToolButtonTextOnly);
    horizontalLayout_13->addWidget(browseDestination);
    horizontalLayout_2->addLayout(horizontalLayout_13);
    joinLabel = Make<QLabel>(startPage, "joinLabel");
    horizontalLayout_2->addWidget(joinLabel);
    joinCheckBox = Make<QCheckBox>(startPage, "joinCheckBox");
    joinCheckBox->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_2->addWidget(joinCheckBox);
    start = Make<Velmora::Converter::IconButton>(startPage, "start");
    start->setFocusPolicy(Qt::NoFocus);
    start->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Repeats the "hotkey" and "actionId" of actionConvert as data on the button. The working
    // shortcut belongs to the action, so a changed key has to be changed in both places to keep
    // them in agreement.
    start->setProperty("hotkey", "Ctrl+F5");
    start->setProperty("actionId", "Convert");
    start->setProperty("walkthroughWidget", "startConversionWidget");
    horizontalLayout_2->addWidget(start);
    bottomPanel->addWidget(startPage);

    // The page nests its layouts: horizontalLayout_7 holds a column on the left, with a row of
    // labels above the progress bar, and the row of buttons on the right. The inner layouts start
    // without an owner and are added once they are filled.
    stopPage = Make<QWidget>(nullptr, "stopPage");
    horizontalLayout_3 = MakeLayout<QHBoxLayout>(stopPage, "horizontalLayout_3", 8, 16, 8, 7, 8);
    horizontalLayout_7 = MakeLayout<QHBoxLayout>(nullptr, "horizontalLayout_7", 8, -1, -1, -1, -1);
    verticalLayout_6 = MakeLayout<QVBoxLayout>(nullptr, "verticalLayout_6", 4, -1, -1, -1, -1);
    horizontalLayout_8 = MakeLayout<QHBoxLayout>(nullptr, "horizontalLayout_8", 6, -1, -1, -1, -1);
    conversionOutputFormatLabel = Make<QLabel>(stopPage, "conversionOutputFormatLabel");
    horizontalLayout_8->addWidget(conversionOutputFormatLabel);
    conversionPresetNameLabel = Make<QLabel>(stopPage, "conversionPresetNameLabel");
    horizontalLayout_8->addWidget(conversionPresetNameLabel);
    horizontalLayout_8->addItem(Expanding(40, 20));
    remainingTimeTextLabel = Make<QLabel>(stopPage, "remainingTimeTextLabel");
    horizontalLayout_8->addWidget(remainingTimeTextLabel);
    remainingTimeLabel = Make<QLabel>(stopPage, "remainingTimeLabel");
    horizontalLayout_8->addWidget(remainingTimeLabel);
    verticalLayout_6->addLayout(horizontalLayout_8);
    horizontalLayout_6 = MakeLayout<QHBoxLayout>(nullptr, "horizontalLayout_6", 6, -1, -1, -1, -1);
    progressBar = Make<QProgressBar>(stopPage, "progressBar");
    // A stacked widget takes its minimum from all its pages, so this width counts even while the
    // start page is showing.
    progressBar->setMinimumWidth(560);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    horizontalLayout_6->addWidget(progressBar);
    verticalLayout_6->addLayout(horizontalLayout_6);
    horizontalLayout_7->addLayout(verticalLayout_6);
    horizontalLayout_12 = MakeLayout<QHBoxLayout>(nullptr, "horizontalLayout_12", 8, 8, -1, -1, -1);
    onFinishedConvertationMenu = Make<QToolButton>(stopPage, "onFinishedConvertationMenu");
    onFinishedConvertationMenu->setPopupMode(QToolButton::InstantPopup);
    onFinishedConvertationMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    horizontalLayout_12->addWidget(onFinishedConvertationMenu);
    stop = Make<QPushButton>(stopPage, "stop");
    stop->setMinimumSize(80, 48);
    stop->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_12->addWidget(stop);
    // Pause and resume are both placed in the row and neither is hidden here, so showing the one
    // that fits the current state is left to other code.
    pause = Make<Velmora::Converter::IconButton>(stopPage, "pause");
    pause->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_12->addWidget(pause);
    resume = Make<Velmora::Converter::IconButton>(stopPage, "resume");
    resume->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_12->addWidget(resume);
    minimizeToTray = Make<QPushButton>(stopPage, "minimizeToTray");
    minimizeToTray->setFixedSize(32, 32);
    minimizeToTray->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_12->addWidget(minimizeToTray);
    horizontalLayout_7->addLayout(horizontalLayout_12);
    horizontalLayout_3->addLayout(horizontalLayout_7);
    bottomPanel->addWidget(stopPage);
    horizontalLayout_4->addWidget(bottomPanel);
    verticalLayout_4->addWidget(bottomPanelContents);
    // QMainWindow takes ownership and discards the central widget it had before, so pointers to an
    // earlier one must not be used after this.
    window->setCentralWidget(centralWidget);

    // Menu bar. The entries of the application menu of other desktops live where a Linux user
    // looks for them: Quit in "File", help, support, updates and About in "Help".
    menuBar = new QMenuBar(window);
    menuBar->setObjectName("menuBar");
    menuBar->setGeometry(0, 0, 1134, 22);
    menuFile = Make<QMenu>(menuBar, "menuFile");
    menuEdit = Make<QMenu>(menuBar, "menuEdit");
    menuConvert = Make<QMenu>(menuBar, "menuConvert");
    // A submenu of Convert. It is missing from the menu bar loop below, so its tooltips are
    // switched on separately and its entry is added together with the Convert actions.
    menuWhen_complete = Make<QMenu>(menuConvert, "menuWhen_complete");
    menuPlayback = Make<QMenu>(menuBar, "menuPlayback");
    menuTools = Make<QMenu>(menuBar, "menuTools");
    menuWindow = Make<QMenu>(menuBar, "menuWindow");
    menuHelp = Make<QMenu>(menuBar, "menuHelp");
    window->setMenuBar(menuBar);
    // Being a child of the menu bar does not make a menu appear; its menuAction has to be added.
    // The order of this list is the order on the bar. Tooltips of actions inside a menu are off by
    // default in QMenu.
    for (QMenu* menu : {menuFile, menuEdit, menuConvert, menuPlayback, menuTools, menuWindow, menuHelp}) {
        menuBar->addAction(menu->menuAction());
        menu->setToolTipsVisible(true);
    }
    menuWhen_complete->setToolTipsVisible(true);
    menuFile->addActions({actionAdd_Video, actionAdd_Audio, actionAdd_DVD, actionAdd_Image, actionAdd_Folder});
    menuFile->addSeparator();
    menuFile->addAction(actionFile_Information);
    menuFile->addSeparator();
    menuFile->addActions({actionExit, action_Quit_Velmora_Reelsmith});
    menuEdit->addActions({actionTrim, actionRotate, actionStabilization, actionWatermark, actionCrop,
                          actionAdjustments, actionAudio, actionSubtitles, actionEffects});
    menuEdit->addSeparator();
    menuEdit->addActions({actionDuplicate, actionRemove, actionRemove_All, actionSelect_All});
    menuConvert->addActions({actionConvert, actionStop, actionResume, actionPause});
    menuConvert->addAction(menuWhen_complete->menuAction());
    menuWhen_complete->addActions({actionDoNothing, actionShutDown, actionDoHybernate});
    // By default QMenu does not draw separators at its very start or end, so these two show only
    // when other entries are added around the player entry.
    menuPlayback->addSeparator();
    menuPlayback->addAction(actionShow_Player);
    menuPlayback->addSeparator();
    menuTools->addActions({actionPreferences, actionWatch_Folder});
    menuWindow->addActions({actionMinimize, actionZoom});
    menuWindow->addSeparator();
    menuWindow->addAction(actionBring_all_to_Front);
    // These are separate objects from the similarly captioned actionHelp, actionFAQ and
    // actionContact_support. A handler connected to one of those does not react to the entry shown
    // here.
    menuHelp->addActions({actionHelp_mac, actionFAQ_mac, actionContact_support_mac, leave_feedback_mac});
    menuHelp->addSeparator();
    menuHelp->addAction(action_Check_For_Updates_mac);
    menuHelp->addSeparator();
    menuHelp->addAction(action_About_Velmora_Reelsmith);

    // Has to come after all actions, widgets and menus exist, because it goes through nearly every
    // one of those pointers without checking it.
    retranslateUi(window);

    // The connection is looked up by text at run time, because QMainWindow itself has no such
    // slot. If the window's class lacks it or spells it differently, the code still compiles, Qt
    // prints a warning and clicks go nowhere.
    QObject::connect(files, SIGNAL(clicked(QModelIndex)), window, SLOT(OnItemClicked(QModelIndex)));
    // Starts on emptyPage, as no files are listed yet, and on startPage below. Adding the pages in
    // another order would change which ones these numbers select.
    filePanel->setCurrentIndex(1);
    bottomPanel->setCurrentIndex(0);
    // Connects slots named on_<object name>_<signal> in the window to its children, for example
    // on_stop_clicked to the stop button. It sees only objects that already exist and are named,
    // so it has to stay last.
    QMetaObject::connectSlotsByName(window);
}

// May be called repeatedly, but only after setupUi. Besides translating, it puts back default
// texts, so values shown at run time are lost and have to be filled in again by the caller.
void Ui_MainFormClass::retranslateUi(QMainWindow* window)
{
    // Replaces any title the window already had. A caller with a title of its own has to set it
    // after setupUi and again after each later call.
    window->setWindowTitle(Tr("Velmora Clipvane"));
    struct Text { QAction* action; const char* text; };
    // The English text is the key for the translation, and leading or trailing spaces are part of
    // it. " Preferences..." and "Preferences" are thus two different entries, and tidying the
    // spaces here would lose the existing translation.
    const Text texts[] = {
        {action_About_Velmora_Reelsmith, " About product"}, {action_Preferences, " Preferences... "},
        {action_Check_For_Updates_mac, " Check for Updates"}, {action_Hide, " Hide"},
        {action_Hide_Others, " Hide Others"}, {action_Quit_Velmora_Reelsmith, " Quit"},
        {actionHelp_Topics, "Help Topics..."}, {actionFAQ2, "FAQ"}, {actionHelp, "Help Topics"},
        {actionFAQ, "FAQ"}, {actionVisit_Homepage, "Visit Homepage"}, {actionMinimize, "Minimize"},
        {actionZoom, "Zoom"}, {actionBring_all_to_Front, "Bring to Front"},
        {actionAdd_Video, "Add Video..."}, {actionAdd_Audio, "Add Audio..."},
        {actionFile_Information, "File Information"}, {actionExit, "Exit"},
        {actionShowEffectCaption, "Caption effect"}, {actionPreference, "Preferences"},
        {actionDuplicate, "Duplicate"}, {actionRemove, "Remove"}, {actionRemove_All, "Remove All"},
        {actionSelect_All, "Select All"}, {actionCheck_All, "Check All"},
        {actionUncheck_All, "Uncheck All"}, {actionConvert, "Convert"}, {actionStop, "Stop"},
        {actionEnglish, "English"}, {actionStyle, " Style"}, {actionPreferences, " Preferences..."},
        {actionCheck_For_Updates, "Check for Updates"}, {actionAbout, "About"},
        {actionShow_Player, " Show Player"}, {actionFAQ_mac, " FAQ"},
        {actionAdd_Folder, "Add Folder..."}, {actionAdd_DVD, "Add DVD..."},
        {actionHelp_mac, " Help Topics"}, {actionContact_support, "Contact support"},
        {actionContact_support_mac, " Contact support"}, {leave_feedback, "Leave Feedback"},
        {leave_feedback_mac, " Leave Feedback"}, {actionResume, "Resume"}, {actionPause, "Pause"},
        {actionAdd_Image, "Add Image..."}, {actionDo_nothing, "Do nothing"},
        {actionShut_down, "Shut down"}, {actionHybernate, "Hybernate"},
        {actionDoNothing, "Do nothing"}, {actionShutDown, "Shut down"},
        {actionDoHybernate, "Hibernate"}, {actionWatch_Folder, " Watch Folder"},
        {actionTrim, "Trim"}, {actionRotate, "Rotate"}, {actionStabilization, "Stabilization"},
        {actionWatermark, "Watermark"}, {actionCrop, "Crop"}, {actionAdjustments, "Adjustments"},
        {actionAudio, "Audio"}, {actionSubtitles, "Subtitles"}, {actionEffects, "Effects"},
    };
    for (const Text& text : texts)
        text.action->setText(Tr(text.text));
    // The "name" property is a second caption, kept apart from the visible text: actionAdd_Video
    // shows "Add Video..." but carries "Add Video" here. It is translated too, so it has to be
    // renewed with the language.
    actionHelp_Topics->setProperty("name", Tr("Show help"));
    actionFAQ2->setProperty("name", Tr("Show FAQ"));
    actionVisit_Homepage->setProperty("name", Tr("Show about"));
    actionAdd_Video->setProperty("name", Tr("Add Video"));
    actionDuplicate->setProperty("name", Tr("Duplicate"));
    actionRemove->setProperty("name", Tr("Remove"));
    actionRemove_All->setProperty("name", Tr("Remove All"));
    actionSelect_All->setProperty("name", Tr("Select All"));
    actionConvert->setProperty("name", Tr("Convert"));
    actionAdd_Folder->setProperty("name", Tr("Add Folder"));
    // Written after the shortcut loop in setupUi has run, so it does not affect the shortcut set
    // there.
    actionAdd_Folder->setProperty("hotkey", Tr("Ctrl+F"));
    actionAdd_Folder->setProperty("actionId", Tr("AddFolder"));
    actionAdd_Image->setToolTip(Tr("Add Image"));

    addMediaButton->setText(Tr("Add media"));
    toolsButton->setText(Tr("Tools"));
    toolsButton->setToolTip(QString());
    settingsButton->setText(Tr("Settings"));
    // An empty caption leaves room for an icon alone, and the tooltip then tells the user what the
    // button is for. The help, settings-of-preset and tray buttons follow the same pattern.
    shareButton->setText(QString());
    shareButton->setToolTip(Tr("Share"));
    helpButton->setText(QString());
    helpButton->setToolTip(Tr("Show Help"));
    startTutorialLabel->setText(Tr("Learn how to use the program in a few simple steps."));
    startTutorialButton->setText(Tr("LET'S GO!"));
    dragHereLabel->setText(Tr("Drag your files here"));
    dragAndDropLabel->setToolTip(Tr("Add media files"));
    closeTutorialPanelButton->setToolTip(Tr("Close"));
    // These labels are filled while the program runs. Setting a text on a QLabel also drops a
    // picture it shows, so a repeated call clears the preset icon along with the names and the
    // remaining time.
    for (QLabel* label : {presetIconLabel, presetNameLabel, conversionPresetNameLabel, remainingTimeLabel})
        label->setText(QString());
    onFinishedConvertationMenu->setText(QString());
    onFinishedConvertationMenu->setToolTip(Tr("When complete"));
    outputFormatLabel->setText(Tr("Output format:"));
    conversionOutputFormatLabel->setText(Tr("Output format:"));
    presetSettingsButton->setText(QString());
    presetSettingsButton->setToolTip(Tr("Customize"));
    outputFolderButton->setText(Tr("Save as..."));
    browseDestination->setText(QString());
    browseDestination->setToolTip(Tr("Browse output directory"));
    joinLabel->setText(Tr("Join:"));
    joinCheckBox->setText(QString());
    joinCheckBox->setToolTip(Tr("Join converted files"));
    // The IconButton objects start, pause and resume receive their captions through the
    // "buttonText" property. The ordinary text of pause and resume is cleared, while that of start
    // is left untouched.
    start->setProperty("buttonText", Tr("CONVERT"));
    start->setProperty("name", Tr("Convert"));
    start->setToolTip(Tr("Convert checked item(s)"));
    remainingTimeTextLabel->setText(Tr("Remaining time:"));
    stop->setText(Tr("STOP"));
    pause->setText(QString());
    pause->setProperty("buttonText", Tr("PAUSE"));
    resume->setText(QString());
    resume->setProperty("buttonText", Tr("RESUME"));
    minimizeToTray->setText(QString());
    minimizeToTray->setToolTip(Tr("Minimize to system tray"));
    menuHelp->setTitle(Tr("Help"));
    menuWindow->setTitle(Tr("Window"));
    menuFile->setTitle(Tr("File"));
    menuEdit->setTitle(Tr(" Edit"));
    // The second argument tells this "Convert" from the action's text of the same spelling, so a
    // language can use a noun for the menu and a verb for the command.
    menuConvert->setTitle(Tr("Convert", "Main menu"));
    menuWhen_complete->setTitle(Tr("When complete"));
    // The title differs from the member's name: this menu reads "Settings", while the caption
    // "Tools" belongs to toolsButton in the top panel.
    menuTools->setTitle(Tr("Settings"));
    menuPlayback->setTitle(Tr("Playback"));
}
