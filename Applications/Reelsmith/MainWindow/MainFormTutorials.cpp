// The main window's tutorials: the help map over the window with the bottom-panel, presets and
// file-row areas, the introduction panel, the one-time help hint and the introduction video.
#include "Applications/Reelsmith/MainWindow/ItemTutorial.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/MainWindow/MainWindowHints.h"
#include "Applications/Reelsmith/Tutorial/TutorialMap.h"
#include "Applications/Reelsmith/Widgets/MinimizePanelButton.h"
#include "ProgramShell/Application.h"
#include "ProgramShell/ICustomizationManager.h"
#include "ProgramShell/ISettingsManager.h"
#include "ProgramShell/Paths.h"
#include "TranscodeBase/Settings.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include <glog/logging.h>

namespace Velmora {

using Converter::Tutorial;
using Converter::TutorialStep;
using Converter::GUI::PlacementUtils;
using Converter::GUI::WidgetAutoPositioner;

namespace {

// The application settings key of the day the program first built its main window.
constexpr char SETTINGS_KEY_FIRST_START_DAY[] = "tutorialFirstStartDay";

// Looks the text up in the "Tutorial" translation context at run time. The callers wrap their
// literals in QT_TRANSLATE_NOOP with the same context, which only marks them for extraction and
// yields the source text; with differing contexts the lookup would fall back to the untranslated
// string.
QString Text(const char* text)
{
    return QCoreApplication::translate("Tutorial", text);
}

} // namespace

// Builds the map first, because the item tutorial and the area updates work on it, then the help
// hint, and connects the signals last. Slots on one signal run in the order they were connected,
// so the order of the connect calls here matters.
void MainForm::InitTutorials()
{
    m_tutorialMap = new Converter::TutorialMap(centralWidget());
    // Hidden explicitly, since a Qt child widget otherwise appears together with its parent.
    m_tutorialMap->hide();
    QToolButton* help = m_ui->helpButton;
    connect(help, &QToolButton::clicked, this, [this, help] {
        m_tutorialMap->show();
        emit HelpWindowOpened(help->objectName());
    });
    m_itemTutorial = std::make_unique<Converter::ItemTutorial>(this, m_ui->files, m_tutorialMap);
    UpdateBottomPanelTutorial();
    UpdatePresetsTutorial();
    m_itemTutorial->Update();

    m_helpButtonTooltip = new Converter::MainFormHelpTooltip(this);
    m_helpButtonTooltip->hide();
    // A click on the hint's text does what the help button does.
    connect(m_helpButtonTooltip, &Converter::MainFormHelpTooltip::TextClicked, help, [help] {
        // Going through click() emits the button's clicked signal, so both handlers connected to
        // it in this method run, just as for a real click.
        if (help->isEnabled())
            help->click();
    });

    connect(m_tutorialMap, &Converter::TutorialMap::Closed, this, &MainForm::HelpWindowClosed);
    connect(m_tutorialMap, &Converter::TutorialMap::AreaOpened, this, &MainForm::HelpWindowAreaOpened);
    connect(m_tutorialMap, &Converter::TutorialMap::AreaClosed, this, &MainForm::HelpWindowAreaClosed);
    connect(m_tutorialMap, &Converter::TutorialMap::TargetChanged, this, &MainForm::HelpWindowHintChanged);

    ApplyTutorialSettings();
    connect(m_ui->closeTutorialPanelButton, &QPushButton::clicked, this, [this] {
        // The panel is hidden directly, so it goes away even when no settings store is available;
        // the stored flags keep it hidden the next time the settings are applied.
        m_ui->tutorialPanel->hide();
        if (auto store = Settings()) {
            store->Write(Settings::showIntroTutorial, false);
            store->Write(Settings::showSettingsIntroTutorialCheckbox, false);
        }
    });
    connect(this, &MainForm::SettingsChanged, this, [this] {
        auto store = Settings();
        m_ui->tutorialPanel->setVisible(
            store && store->ReadBool(Settings::showIntroTutorial, Settings::showIntroTutorialDefault));
    });
    connect(m_ui->startTutorialButton, &QPushButton::clicked, this, &MainForm::StartIntroductionTutorial);
    // Starting the introduction from the panel leaves m_helpTooltipPending as it is, so a hint
    // still pending appears once the map is closed. The help button clears the flag, and closing
    // the map then shows no hint.
    connect(m_tutorialMap, &Converter::TutorialMap::Closed, this, [this] {
        if (m_helpTooltipPending)
            ShowHelpButtonTooltip();
    });
    // Second handler of the same click: the map is already shown and HelpWindowOpened emitted by
    // the time the hint is dropped and the video is added.
    connect(help, &QToolButton::clicked, this, [this] {
        m_helpTooltipPending = false;
        m_helpButtonTooltip->hide();
        AddTutorialVideo();
    });
    // The presets tour exists only while the panel is expanded, so opening the map expands a
    // minimized panel.
    connect(m_tutorialMap, &Converter::TutorialMap::Opened, this, [this] {
        if (m_minimizePanelButton && m_minimizePanelButton->isMinimized())
            m_minimizePanelButton->setIsMinimized(false);
        // The row in sight may have got its widget since the last rebuild.
        m_itemTutorial->Update();
    });
    // Without a customization manager the tutorials count as available.
    const bool disabled = m_customizationManager && m_customizationManager->IsTutorialDisabled();
    SetWindowAvailable(DeferredWindow::Tutorials, !disabled);
}

void MainForm::ApplyTutorialSettings()
{
    auto settings = Settings();
    // The close button appears from the eighth day after the stored first day: with a first start
    // on 1 March, 8 March gives 7 and keeps it hidden, 9 March gives 8 and shows it.
    m_ui->closeTutorialPanelButton->setVisible(GetDaysPassed() > 7);
    m_ui->tutorialPanel->setVisible(
        settings && settings->ReadBool(Settings::showIntroTutorial, Settings::showIntroTutorialDefault));
    // The stored flag can only cancel a pending hint here; a false or missing value leaves the
    // member untouched.
    if (settings && settings->ReadBool(SETTINGS_KEY_HELP_BUTTON_TOOLTIP_SHOWN, false))
        m_helpTooltipPending = false;
}

// Counts calendar days since the stored first start, whatever the time of day. Although const, it
// writes the first day to the settings when none is usable. Without a store it returns 0, which
// keeps the panel's close button hidden.
int MainForm::GetDaysPassed() const
{
    auto settings = Settings();
    if (!settings)
        return 0;
    const QDate today = QDate::currentDate();
    QDate first = QDate::fromString(
        QString::fromStdString(settings->ReadString(SETTINGS_KEY_FIRST_START_DAY, "")), Qt::ISODate);
    // A date that can't be parsed or lies in the future, for instance after the system clock was
    // set back, restarts the count at today, so the result is never negative.
    if (!first.isValid() || first > today) {
        first = today;
        settings->Write(SETTINGS_KEY_FIRST_START_DAY, today.toString(Qt::ISODate).toStdString());
    }
    return int(first.daysTo(today));
}

void MainForm::UpdateBottomPanelTutorial()
{
    if (!m_tutorialMap)
        return;
    // The map identifies an area by its tutorial pointer, so the old area has to be removed before
    // the member is given a new object.
    m_tutorialMap->RemoveArea(m_bottomPanelTutorial);
    const bool minimized = m_minimizePanelButton && m_minimizePanelButton->isMinimized();
    m_bottomPanelTutorial = std::make_shared<Tutorial>();
    Tutorial& steps = *m_bottomPanelTutorial;
    const Ui_MainFormClass& ui = *m_ui;
    steps.emplace_back(
        WidgetAutoPositioner::Target("CurrentPreset", {ui.presetIconLabel, ui.presetNameLabel},
                                     QMargins(-2, -2, -2, -2)),
        Text(QT_TRANSLATE_NOOP("Tutorial", "This is the currently selected conversion preset.")),
        PlacementUtils::Auto);
    steps.emplace_back(
        WidgetAutoPositioner::Target("AdvancedSettings", {ui.presetSettingsButton}, QMargins()),
        Text(QT_TRANSLATE_NOOP("Tutorial", "Create a custom conversion preset for any type of file.")),
        PlacementUtils::Auto);
    steps.emplace_back(
        WidgetAutoPositioner::Target("OutputDestination", {ui.browseDestination, ui.outputFolderButton},
                                     QMargins(0, 0, -8, 0)),
        Text(QT_TRANSLATE_NOOP("Tutorial", "Save your files quickly after choosing an output folder.")),
        PlacementUtils::Auto);
    steps.emplace_back(
        WidgetAutoPositioner::Target("JoinFiles", {ui.joinLabel, ui.joinCheckBox}, QMargins(2, 0, -20, 0)),
        Text(QT_TRANSLATE_NOOP("Tutorial", "To merge all files in the list, click the slider.")),
        PlacementUtils::Auto);
    steps.emplace_back(WidgetAutoPositioner::Target("StartConverting", {ui.start}, QMargins()),
                       Text(QT_TRANSLATE_NOOP("Tutorial", "To start conversion, click CONVERT.")),
                       PlacementUtils::Auto);
    // The toggle button's step belongs to this tour only while the panel is minimized; otherwise
    // the presets tour carries it. The top margin of 18 moves between the two areas in the same
    // way.
    if (minimized)
        steps.emplace_back(
            WidgetAutoPositioner::Target("TogglePresetsPanel", {m_minimizePanelButton}, QMargins()),
            Text(QT_TRANSLATE_NOOP("Tutorial", "Click to hide/show the preset panel.")),
            PlacementUtils::Auto);
    m_tutorialMap->AddArea(WidgetAutoPositioner::Target("BottomPanel", {ui.bottomPanelContents},
                                                        QMargins(0, minimized ? 18 : 0, 0, 0)),
                           m_bottomPanelTutorial, PlacementUtils::Auto);
}

// Rebuilds the presets area, or just removes it when the panel is minimized. The reset leaves the
// member null in that case, so no pointer to a removed area is kept.
void MainForm::UpdatePresetsTutorial()
{
    if (!m_tutorialMap)
        return;
    m_tutorialMap->RemoveArea(m_presetsTutorial);
    m_presetsTutorial.reset();
    if (m_minimizePanelButton && m_minimizePanelButton->isMinimized())
        return;
    QWidget* panel = m_ui->presetsPanel;
    // Searches the panel's whole subtree by object name and gives null if nothing matches, so
    // renaming one of these widgets in its form breaks the step without a compile error.
    auto find = [panel](const char* name) { return panel->findChild<QWidget*>(name); };
    m_presetsTutorial = std::make_shared<Tutorial>();
    Tutorial& steps = *m_presetsTutorial;
    // Collects the tabs by name: "videoTabButton" would match, a bare "TabButton" would not, as at
    // least one character must come before it.
    steps.emplace_back(
        WidgetAutoPositioner::Target(
            "PresetsTabs", panel->findChildren<QWidget*>(QRegularExpression("^.+TabButton$")), QMargins()),
        Text(QT_TRANSLATE_NOOP("Tutorial", "Select the preset category.")), PlacementUtils::Auto);
    steps.emplace_back(WidgetAutoPositioner::Target("Presets", {find("stackedWidget")}, QMargins()),
                       Text(QT_TRANSLATE_NOOP("Tutorial", "Select the needed preset for conversion.")),
                       PlacementUtils::Auto);
    steps.emplace_back(
        WidgetAutoPositioner::Target("PresetsSearch", {find("search"), find("searchButton")},
                                     QMargins(0, -8, 0, -8)),
        Text(QT_TRANSLATE_NOOP("Tutorial", "To search quickly, enter a format or device name.")),
        PlacementUtils::BottomLeft);
    steps.emplace_back(
        WidgetAutoPositioner::Target("TogglePresetsPanel", {m_minimizePanelButton}, QMargins()),
        Text(QT_TRANSLATE_NOOP("Tutorial", "Click to hide/show the preset panel.")), PlacementUtils::Auto);
    steps.emplace_back(
        WidgetAutoPositioner::Target("DetectDevice", {find("deviceDetectButton")}, QMargins(0, -8, -41, -8)),
        Text(QT_TRANSLATE_NOOP("Tutorial",
                               "To automatically set the optimal conversion settings for your device, "
                               "connect it via USB.")),
        PlacementUtils::Auto);
    m_tutorialMap->AddArea(WidgetAutoPositioner::Target("PresetsPanel", {panel}, QMargins(0, 18, 0, 0)),
                           m_presetsTutorial, PlacementUtils::TopLeft);
}

// Rebuilds all three tours from the current widgets. Texts are translated anew for the two panel
// tours, and the calls do nothing while the map and the item tutorial don't exist.
void MainForm::UpdateTutorials()
{
    UpdateBottomPanelTutorial();
    UpdatePresetsTutorial();
    if (m_itemTutorial)
        m_itemTutorial->Update();
}

void MainForm::StartIntroductionTutorial()
{
    AddTutorialVideo();
    if (m_helpButtonTooltip)
        m_helpButtonTooltip->hide();
    if (m_tutorialMap)
        m_tutorialMap->show();
    // The object name tells receivers which button opened the help; the help button passes its own
    // name through the same signal.
    emit HelpWindowOpened(m_ui->startTutorialButton->objectName());
}

// Offers the sample video through the AddItem signal. The file name comes from the customization
// data and stays empty without a manager or reader, which ends in the warning below.
void MainForm::AddTutorialVideo()
{
    std::string name;
    if (m_customizationManager) {
        if (auto reader = m_customizationManager->GetReader())
            name = reader->GetString("TUTORIAL_VIDEO_NAME");
    }
    // Files already in the list are left alone: the method returns before tutorial mode is
    // switched on.
    if (m_model.GetItemCount() != 0)
        return;
    m_tutorialMode = true;
    const QString relative = QString::fromStdString(name);
    const QString resources = App::GetPathToResources().ToQString();
    // A relative name is resolved against the resources folder: "intro.mp4" under "C:/App/res"
    // becomes "C:\App\res\intro.mp4" on Windows. An absolute name is kept.
    const QString path =
        QDir::toNativeSeparators(QFileInfo(QDir(resources).filePath(relative)).absoluteFilePath());
    // An empty name would resolve to the resources folder itself, so it is ruled out first;
    // isFile() also turns down directories and missing files.
    if (!relative.isEmpty() && QFileInfo(path).isFile())
        emit AddItem(ioPath::FromQString(path));
    else
        LOG(WARNING) << "Couldn't find tutorial video! " << name;
}

Converter::TutorialMap* MainForm::GetTutorialMap() const
{
    return m_tutorialMap;
}

Converter::ItemTutorial* MainForm::GetItemTutorial() const
{
    // The form keeps ownership; the pointer is null until InitTutorials has run.
    return m_itemTutorial.get();
}

} // namespace Velmora
