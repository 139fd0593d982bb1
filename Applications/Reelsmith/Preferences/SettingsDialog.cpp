/*
 * Shows the program's preferences and writes them back when the user confirms. UpdateSettings
 * reads the stores into working members and fills the widgets from those; the slots change the
 * members, and OnOKButtonClicked passes through Save to write them out. Program options and
 * product options (updates, statistics, language) go to two stores, which may turn out to be the
 * same one. The hardware acceleration boxes take another way: their shown states are remembered at
 * the refresh, and Save turns only the differences into changes of the encoder and decoder
 * policies before those are stored and handed to the core.
 */
#include "Applications/Reelsmith/Preferences/SettingsDialog.h"

#include "ui_SettingsDialog.h"

#include "App/AccelerationHelper/AccelerationHelper.h"
#include "Applications/Reelsmith/Common/ExtendedLogging.h"
#include "Applications/Reelsmith/Statistics/Feedback/FeedbackSender.h"
#include "Applications/Reelsmith/Utils/ApplicationServices.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "BaseSteward/CoreManager.h"
#include "CompressionRuleKeeper/CodecPolicyController.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/LinkOpening.h"
#include "ProgramShell/Application.h"
#include "ProgramShell/ICustomizationManager.h"
#include "ProgramShell/ILinksManager.h"
#include "ProgramShell/ILookAndFeelManager.h"
#include "ProgramShell/ISettingsManager.h"
#include "ProgramShell/LookAndFeelHandler.h"
#include "TranscodeBase/ConverterCore.h"
#include "TranscodeBase/Settings.h"
#include "Velmora/Exception.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSignalMapper>
#include <QStyle>
#include <QToolTip>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/throw_exception.hpp>
#include <glog/logging.h>

#include <algorithm>
#include <stdexcept>

namespace Velmora {

namespace {
// CustomizeWindowHint switches off the default title bar hints, so the window gets just the ones
// listed after it.
const Qt::WindowFlags kTitleAndCloseOnly =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
} // namespace

// The leading semicolon ends whatever declaration stands before it, as this text is appended to a
// style that may not end with one.
const QString SettingsDialog::LEARN_MORE_SIZE = "; font-size: 10px;";

namespace {

// Link keys of the two "Learn more" links.
constexpr int kLosslessLinkKey = 38;
constexpr int kPrivacyLinkKey = 73;

// The places are address, style and text. They are filled by a single arg call with three strings,
// which replaces all of them in one pass; chained calls could take a percent sequence inside an
// address, such as "%20", for another place to fill.
const char* const kLinkFormat = "<a href=\"%1\" style=\"%2\">%3</a>";

// Maps the number from IsAcceleratorEnabled to a box state: 1 gives partially checked, 2 gives
// checked, and 0 or an unexpected number gives unchecked.
Qt::CheckState ToCheckState(int state)
{
    switch (state) {
    case 1:
        return Qt::PartiallyChecked;
    case 2:
        return Qt::Checked;
    default:
        return Qt::Unchecked;
    }
}

void SetRowVisible(std::initializer_list<QWidget*> widgets, bool visible)
{
    for (QWidget* widget : widgets)
        widget->setVisible(visible);
}

void SetRowEnabled(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
}

} // namespace

// The policies are fetched once, here, and either may be null; the acceleration boxes are then
// disabled and saving is refused. The form is filled at once, so a dialog shown without another
// UpdateSettings still has its option values, though not its acceleration rows.
SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui_SettingsDialog)
    , m_encoderPolicy(Core::CoreManager::Instance()->GetEncoderPolicy())
    , m_decoderPolicy(Core::CoreManager::Instance()->GetDecoderPolicy())
{
    m_ui->setupUi(this);
    // A title and a close button only: no help, minimise or maximise button.
    setWindowFlags(kTitleAndCloseOnly);
    m_ui->lowVolumeInfo->setIcon(
        QIcon::fromTheme("dialog-information", style()->standardIcon(QStyle::SP_MessageBoxInformation)));
    // A click shows the same text that hovering would, placed at the button's top left corner.
    connect(m_ui->lowVolumeInfo, &QPushButton::clicked, this, [this] {
        QToolTip::showText(m_ui->lowVolumeInfo->mapToGlobal(QPoint(0, 0)), m_ui->lowVolumeInfo->toolTip(),
                           m_ui->lowVolumeInfo);
    });
    // Links go through the program's opener, which tells the user when no browser can open them.
    for (QLabel* label : {m_ui->statisticsLearnMore, m_ui->losslessConversionLinkLabel}) {
        // A QLabel that opens external links by itself does not emit linkActivated, so this must
        // be off for OnLinkActivated to be called.
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, this, &SettingsDialog::OnLinkActivated);
    }
    // One mapper serves all four boxes: map() looks up the sending box and passes it on as the
    // widget argument of mappedWidget. It also gives UpdateAccelerationGroup a single object to
    // block while it sets the boxes itself.
    m_tristateMapper = new QSignalMapper(this);
    for (QCheckBox* box : {m_ui->intelHWConversionCheckBox, m_ui->intelSWConversionCheckBox,
                           m_ui->amdConversionCheckBox, m_ui->nvidiaConversionCheckBox}) {
        m_tristateMapper->setMapping(box, box);
        connect(box, &QCheckBox::stateChanged, m_tristateMapper, qOverload<>(&QSignalMapper::map));
    }
    connect(m_tristateMapper, &QSignalMapper::mappedWidget, this,
            &SettingsDialog::DisableTristateForCheckBox);
    // The accelerators are asked for at the first showing, not while the program starts: the
    // first question runs the hardware probe.
    m_probeAccelerators = false;
    UpdateSettings(General);
    m_probeAccelerators = true;
}

SettingsDialog::~SettingsDialog()
{
    // UpdateSettings took these two layouts out of their parent layout, and removeItem leaves the
    // deleting to the caller. Their widgets are not affected, since a layout does not own the
    // widgets it arranges.
    delete m_openglRow;
    delete m_autoDetectRow;
    delete m_ui;
}

// Managers given here come before those of the application, and a null one brings the fallback
// back. The constructor has already filled the form by then, so the values on show follow the new
// stores only after the next UpdateSettings.
void SettingsDialog::SetSettingsManagers(std::shared_ptr<App::ISettingsManager> settings,
                                         std::shared_ptr<App::ISettingsManager> productSettings)
{
    m_settings = std::move(settings);
    m_productSettings = std::move(productSettings);
}

void SettingsDialog::SetCustomizationManager(std::shared_ptr<App::ICustomizationManager> customization)
{
    m_customization = std::move(customization);
}

void SettingsDialog::SetLookAndFeel(std::shared_ptr<App::ILookAndFeelManager> lookAndFeel)
{
    m_lookAndFeel = std::move(lookAndFeel);
}

void SettingsDialog::SetLinksManager(std::shared_ptr<const App::ILinksManager> links)
{
    m_links = std::move(links);
}

// Looks for the store anew at each call: first the one set on the dialog, then the application's,
// then the mediators' store. Nothing is cached, so an application manager that appears after
// construction is picked up. The result is never null, and callers use it unchecked.
std::shared_ptr<App::ISettingsManager> SettingsDialog::AppSettings() const
{
    if (m_settings)
        return m_settings;
    if (auto* app = App::Application::Instance())
        if (auto settings = app->GetSettingsManager())
            return settings;
    // The store the mediators read, kept for the whole process.
    return std::shared_ptr<App::ISettingsManager>(std::shared_ptr<void>(), &Mediators::ApplicationSettings());
}

// Without a product store, product options go to the program's store, so both kinds of keys then
// lie side by side in one place. Like AppSettings, it never returns null.
std::shared_ptr<App::ISettingsManager> SettingsDialog::ProductSettings() const
{
    if (m_productSettings)
        return m_productSettings;
    if (auto* app = App::Application::Instance())
        if (auto settings = app->GetProductSettingsManager())
            return settings;
    return AppSettings();
}

// May return null, which callers take as "no restrictions": nothing is hidden and no store type
// applies.
std::shared_ptr<App::ICustomizationManager> SettingsDialog::Customization() const
{
    if (m_customization)
        return m_customization;
    auto* app = App::Application::Instance();
    return app ? app->GetCustomizationManager() : nullptr;
}

// May return null; FillLanguages then leaves the language list empty.
std::shared_ptr<App::ILookAndFeelManager> SettingsDialog::LookAndFeel() const
{
    if (m_lookAndFeel)
        return m_lookAndFeel;
    auto* app = App::Application::Instance();
    return app ? app->GetLookAndFeel() : nullptr;
}

// Without a links manager and an application the address is empty; the link text is still built,
// around an empty address.
QString SettingsDialog::GetUrl(int key) const
{
    if (m_links)
        return m_links->GetUrl(key);
    auto* app = App::Application::Instance();
    return app ? app->GetUrl(key) : QString();
}

// Reloads everything from the stores, so choices not yet saved are dropped. It can be called again
// and again, and a tab number it does not know opens the general page. The order matters:
// GetCurrentSettings fills the working members that the later steps show.
void SettingsDialog::UpdateSettings(int tab)
{
    QWidget* page = tab == Acceleration ? m_ui->accelerationTab
        : tab == Convert                ? m_ui->convertTab
                                        : m_ui->generalTab;
    m_ui->tabWidget->setCurrentWidget(page);

    const auto settings = AppSettings();
    m_watchFolderOptionChanged = false;

    // These rows are hidden, but their values are still read and written back, so a stored
    // multi-core choice survives a save.
    SetRowVisible({m_ui->label, m_ui->multicoreCheckBox, m_ui->multicoreLabel, m_ui->deinterlaceFrame,
                   m_ui->lineSecond},
                  false);
    SetItemsVisibilityForMac();

    SetRowVisible({m_ui->softwareOpenglCheckBox, m_ui->softwareOpenglLabel, m_ui->autoDetectCheckBox,
                   m_ui->autoDetectLabel},
                  false);
    // The pointer also serves as the "already taken out" mark: a second call must not remove the
    // layout again, and the destructor frees what is stored here.
    if (!m_openglRow) {
        m_openglRow = m_ui->horizontalLayout_19;
        m_ui->verticalLayout_66->removeItem(m_openglRow);
    }
    if (!m_autoDetectRow) {
        m_autoDetectRow = m_ui->horizontalLayout_8;
        m_ui->verticalLayout_66->removeItem(m_autoDetectRow);
    }

    GetCurrentSettings(settings);
    // The option about closing to the watch folder is offered only once a watch folder has been
    // set; an absent or empty path hides the row.
    const bool watchFolderVisible =
        !settings->ReadString(Settings::watchFolderDirectory, std::string()).empty();
    FillLanguages();
    ConfigureUiComponents(watchFolderVisible, settings);
    if (m_probeAccelerators)
        UpdateAccelerationGroup();

    m_ui->losslessConversionLinkLabel->setText(
        QString(kLinkFormat)
            .arg(GetUrl(kLosslessLinkKey).toHtmlEscaped(),
                 // A style on the link drops the palette's link colour: it is given again.
                 "color: " + QApplication::palette().color(QPalette::Link).name() + "; "
                     + (qApp ? qApp->property("linkStyle").toString() : QString()) + LEARN_MORE_SIZE,
                 tr("Learn more")));

    // A stored method that is neither of the two known ones leaves the radio buttons as they were.
    m_ui->deinterlaceOptionsFrame->setEnabled(m_autoDeinterlace);
    m_ui->automaticDeinterlaceCheckbox->setChecked(m_autoDeinterlace);
    if (m_deinterlaceMethod == Settings::deinterlaceMethodStandard)
        m_ui->standardDeinterlace->setChecked(true);
    else if (m_deinterlaceMethod == Settings::deinterlaceMethodDoubleFps)
        m_ui->doubleFpsDeinterlace->setChecked(true);

    // The working values are copied first: checking a box runs its slot, which may change them.
    const bool autoDownload = m_autoDownloadUpdate;
    const bool autoUpdate = m_autoUpdate;
    const bool statistics = m_sendStatistics;
    const bool autoDetect = m_autoDetect;
    const bool extendedLogs = m_extendedLogs;
    m_ui->autoDownloadUpdateCheckBox->setChecked(autoDownload);
    m_ui->autoUpdateCheckBox->setChecked(autoUpdate);
    m_ui->statisticsCheckBox->setChecked(statistics);
    m_ui->autoDetectCheckBox->setChecked(autoDetect);
    m_ui->extendedLogsEnabledCheckBox->setChecked(extendedLogs);

    // Downloading updates makes sense only while checking for them is on. OnAutoUpdateChanged
    // keeps the same rule while the dialog is open.
    SetRowEnabled({m_ui->autoDownloadUpdateCheckBox, m_ui->autoDownloadUpdateLabel}, m_autoUpdate);
    SetRowVisible(
        {m_ui->autoDownloadUpdateCheckBox, m_ui->autoDownloadUpdateLabel, m_ui->autoDownloadUpdateComment},
        true);

    // Names and the "styleHint" property are there for style sheet selectors. A style sheet is not
    // evaluated again when a property changes, so each button has to be repolished after it is
    // set. A button the box does not have is skipped.
    for (const auto& [button, style, name] :
         {std::tuple{QDialogButtonBox::Ok, "activeButton", "okButton"},
          std::tuple{QDialogButtonBox::Cancel, "rejectButton", "cancelButton"}}) {
        if (QPushButton* pushButton = m_ui->buttonBox->button(button)) {
            pushButton->setObjectName(name);
            pushButton->setProperty("styleHint", style);
            RepolishStyle(pushButton);
        }
    }
    CreateLinksText();
    // The rows are never squeezed over each other: the dialog is as high as its contents ask, as
    // far as the screen allows (adjustSize stops at two thirds of the screen).
    ensurePolished();
    // Rows were shown and hidden above, so the layout is brought up to date before its size is
    // asked for. If the contents ask for 900 pixels and the screen has 860 available, the dialog
    // gets 860.
    layout()->activate();
    int height = layout()->sizeHint().height();
    if (const QScreen* shown = screen())
        height = std::min(height, shown->availableGeometry().height());
    // The minimum is set anew at each refresh, before the resize, so a dialog whose rows have
    // become fewer can get lower again instead of being held at the earlier height.
    setMinimumHeight(height);
    resize(std::max(minimumWidth(), sizeHint().width()), height);
}

// What is shown depends on the customization alone; no platform is tested here. With no
// customization both rows are visible.
void SettingsDialog::SetItemsVisibilityForMac()
{
    const auto customization = Customization();
    const bool updatesDisabled = customization && customization->IsUpdatesDisabled();
    const bool statisticsDisabled = customization && customization->IsStatisticsDisabled();
    SetRowVisible({m_ui->autoUpdateLabel, m_ui->autoUpdateCheckBox}, !updatesDisabled);
    SetRowVisible({m_ui->statisticsCheckBox, m_ui->statisticsLabel}, !statisticsDisabled);
}

// Fills the working members and touches one widget, the tutorial box. Update and statistics
// choices come from the product store, the others from the given one, and a missing key yields its
// default.
void SettingsDialog::GetCurrentSettings(const std::shared_ptr<App::ISettingsManager>& settings)
{
    const auto product = ProductSettings();
    m_multiCoreSupport =
        settings->ReadBool(Settings::enableMultiCoreSupport, Settings::enableMultiCoreSupportDefault);
    m_overwriteExistingFiles =
        settings->ReadBool(Settings::overWriteExistingFiles, Settings::overWriteExistingFilesDefault);
    m_openFolders =
        settings->ReadBool(Settings::openFoldersAfterConversion, Settings::openFoldersAfterConversionDefault);
    m_detectLowVolume = settings->ReadBool(Settings::detectLowVolume, Settings::detectLowVolumeDefault);
    m_playSound =
        settings->ReadBool(Settings::playSoundAfterConversion, Settings::playSoundAfterConversionDefault);
    m_losslessConversion =
        settings->ReadBool(Settings::losslessConversion, Settings::losslessConversionDefault);
    m_autoDeinterlace =
        settings->ReadBool(Settings::enableAutoDeinterlace, Settings::enableAutoDeinterlaceDefault);
    m_deinterlaceMethod =
        settings->ReadString(Settings::deinterlaceMethod, Settings::deinterlaceMethodDefault);
    m_autoUpdate =
        product->ReadBool(App::ISettingsManager::KEY_AUTOUPDATE, App::ISettingsManager::DEFAULT_AUTOUPDATE);
    m_sendStatistics =
        product->ReadBool(App::ISettingsManager::KEY_STATISTICS, App::ISettingsManager::DEFAULT_STATISTICS);
    m_autoDetect = settings->ReadBool(Settings::deviceAutoDetect, Settings::deviceAutoDetectDefault);
    m_walkthrough = settings->ReadBool(Settings::walkthroughEnabled, Settings::walkthroughEnabledDefault);
    // Close action 0 is the one the checked box stands for; any other number leaves it unchecked.
    // Save writes 0 or 1 in the same sense.
    m_closeToWatchFolder =
        settings->ReadInt(Settings::selectedCloseAction, Settings::selectedCloseActionDefault) == 0;
    m_extendedLogs = settings->ReadBool(Settings::extendedLogsEnabled, Settings::extendedLogsEnabledDefault);
    GetAutoDownloadUpdateSetting(settings);
    // The tutorial choice has no working member: the box itself holds it, and Save reads it from
    // there.
    m_ui->showTutorialCheckbox->setChecked(
        settings->ReadBool(Settings::showIntroTutorial, Settings::showIntroTutorialDefault));
}

// With store type 1 the product store is neither read nor written and the member keeps the value
// it had. Otherwise the value is written back right after reading, so the key exists from then on
// even if only the default was found. The argument is not used, as this option belongs to the
// product store.
void SettingsDialog::GetAutoDownloadUpdateSetting(const std::shared_ptr<App::ISettingsManager>&)
{
    const auto customization = Customization();
    if (customization && customization->GetStoreType() == 1)
        return;
    const auto product = ProductSettings();
    m_autoDownloadUpdate =
        product->ReadBool(Settings::autoDownloadUpdate, Settings::autoDownloadUpdateDefault);
    product->Write(Settings::autoDownloadUpdate, m_autoDownloadUpdate);
}

// Has the same store type condition as the reading side, so a value that was never read from the
// store is not written to it.
void SettingsDialog::SetAutoDownloadUpdateSetting(const std::shared_ptr<App::ISettingsManager>&)
{
    const auto customization = Customization();
    if (customization && customization->GetStoreType() == 1)
        return;
    ProductSettings()->Write(Settings::autoDownloadUpdate, m_autoDownloadUpdate);
}

// The list is emptied first, as each refresh would otherwise add the languages once more. Each
// entry shows the display name and carries the locale code as its data, which is what Save stores.
void SettingsDialog::FillLanguages()
{
    QComboBox* box = m_ui->languageComboBox;
    box->clear();
    const auto lookAndFeel = LookAndFeel();
    if (!lookAndFeel)
        return;
    const std::vector<std::string> locales = lookAndFeel->GetLocales();
    for (const std::string& code : locales)
        box->addItem(App::LookAndFeelHandler::LocaleDisplayName(code), QString::fromStdString(code));
    // findData gives -1 when the current locale is not in the list, and index -1 selects nothing.
    // Save takes that as "leave the stored language alone".
    box->setCurrentIndex(box->findData(QString::fromStdString(lookAndFeel->GetCurrentLocale())));
}

void SettingsDialog::ConfigureUiComponents(bool watchFolderVisible,
                                           const std::shared_ptr<App::ISettingsManager>& settings)
{
    // The working values are copied first: setting a box runs its slot.
    const bool multiCore = m_multiCoreSupport;
    const bool openFolders = m_openFolders;
    const bool detectVolume = m_detectLowVolume;
    const bool playSound = m_playSound;
    const bool lossless = m_losslessConversion;
    const bool closeToWatchFolder = m_closeToWatchFolder;
    const bool extendedLogs = m_extendedLogs;
    const bool overwrite = m_overwriteExistingFiles;
    m_ui->multicoreCheckBox->setChecked(multiCore);
    m_ui->openFolderCheckBox->setChecked(openFolders);
    m_ui->detectVolumeCheckBox->setChecked(detectVolume);
    m_ui->playSoundCheckBox->setChecked(playSound);
    m_ui->losslessConversionCheckBox->setChecked(lossless);
    m_ui->watchFolderCheckBox->setChecked(closeToWatchFolder);
    m_ui->extendedLogsEnabledCheckBox->setChecked(extendedLogs);
    (overwrite ? m_ui->fileOverwriteRadioButton : m_ui->fileAutoRenameRadioButton)->setChecked(true);
    // Put back in case the slots run by the lines above changed them. Clearing the flag makes sure
    // that filling the form does not count as the user choosing a close action.
    m_overwriteExistingFiles = overwrite;
    m_closeToWatchFolder = closeToWatchFolder;
    m_watchFolderOptionChanged = false;
    SetRowVisible({m_ui->watchFolderCheckBox, m_ui->watchFolderLine, m_ui->watchFolderLabel},
                  watchFolderVisible);
    SetShowIntroTutorialSettingsVisible(settings->ReadBool(
        Settings::showSettingsIntroTutorialCheckbox, Settings::showSettingsIntroTutorialCheckboxDefault));
}

// Asks two things about each accelerator: whether it is available, which decides if its row is
// visible, and whether it is supported, which decides if the row can be used. Then it reads the
// box states from the policies and remembers them for ApplyAccelerationChoices. UpdateSettings
// skips this while the constructor runs.
void SettingsDialog::UpdateAccelerationGroup()
{
    using Helper = App::AccelerationHelper;
    using T = Conf::IFormatCodecVideo;
    const bool havePolicies = m_encoderPolicy && m_decoderPolicy;

    std::map<AcceleratorType, bool> available;
    std::map<AcceleratorType, bool> supported;
    for (const AcceleratorType type :
         {T::ACCELERATOR_NVIDIA, T::ACCELERATOR_INTEL_HW, T::ACCELERATOR_INTEL_SW, T::ACCELERATOR_NVIDIA_ALT,
          T::ACCELERATOR_AMD}) {
        available[type] = Helper::IsAcceleratorAvailable(type);
        // Without the policies there is nothing the boxes could show or change.
        supported[type] = havePolicies && Helper::IsAcceleratorSupported(type);
    }
    // Two accelerator types share one box. If only the alternative one is supported, the box
    // stands for that; if both are, the first wins. With neither supported the chosen type is not
    // used, since each later use asks nvidiaSupported first.
    const bool nvidiaSupported = supported[T::ACCELERATOR_NVIDIA] || supported[T::ACCELERATOR_NVIDIA_ALT];
    const AcceleratorType nvidiaType =
        supported[T::ACCELERATOR_NVIDIA] ? T::ACCELERATOR_NVIDIA : T::ACCELERATOR_NVIDIA_ALT;

    SetRowEnabled({m_ui->nvidiaConversionCheckBox, m_ui->nvidiaConversionLabel}, nvidiaSupported);
    // Its state is set further down only when one of its two types is supported, so this keeps an
    // unusable box from showing a check mark left by an earlier refresh.
    m_ui->nvidiaConversionCheckBox->setChecked(false);
    SetRowEnabled({m_ui->intelHWConversionCheckBox, m_ui->intelHWConversionLabel},
                  supported[T::ACCELERATOR_INTEL_HW]);
    SetRowEnabled({m_ui->intelSWConversionCheckBox, m_ui->intelSWConversionLabel},
                  supported[T::ACCELERATOR_INTEL_SW]);
    SetRowEnabled({m_ui->amdConversionCheckBox, m_ui->amdConversionLabel}, supported[T::ACCELERATOR_AMD]);

    // The "Learn more" labels of the accelerators have no address to lead to: they stay hidden.
    const bool nvidiaAvailable = available[T::ACCELERATOR_NVIDIA] || available[T::ACCELERATOR_NVIDIA_ALT];
    // The picture labels are switched on together with their rows here and hidden again further
    // down, so that later call has to stay behind these.
    SetRowVisible(
        {m_ui->nvidiaConversionCheckBox, m_ui->nvidiaConversionLabel, m_ui->nvidiaConversionPicture},
        nvidiaAvailable);
    SetRowVisible(
        {m_ui->intelHWConversionCheckBox, m_ui->intelHWConversionLabel, m_ui->intelHWConversionPicture},
        available[T::ACCELERATOR_INTEL_HW]);
    SetRowVisible(
        {m_ui->intelSWConversionCheckBox, m_ui->intelSWConversionLabel, m_ui->intelSWConversionPicture},
        available[T::ACCELERATOR_INTEL_SW]);
    SetRowVisible({m_ui->amdConversionCheckBox, m_ui->amdConversionLabel, m_ui->amdConversionPicture},
                  available[T::ACCELERATOR_AMD]);
    SetRowVisible(
        {m_ui->intelMediaConversionLinkLabel, m_ui->amdConversionLinkLabel, m_ui->nvidiaConversionLinkLabel},
        false);
    // No pictures are given to the picture labels: empty, they stay hidden.
    SetRowVisible({m_ui->losslessConversionPicture, m_ui->nvidiaConversionPicture,
                   m_ui->intelHWConversionPicture, m_ui->intelSWConversionPicture,
                   m_ui->amdConversionPicture},
                  false);
    // Shown only when every accelerator row is hidden, so the page is not blank.
    m_ui->accelerationNoneLabel->setVisible(!nvidiaAvailable && !available[T::ACCELERATOR_INTEL_HW]
                                            && !available[T::ACCELERATOR_INTEL_SW]
                                            && !available[T::ACCELERATOR_AMD]);

    // The states shown now stay as they are until the user changes a box: only a change by the
    // user makes a box two-state.
    const QSignalBlocker blocker(m_tristateMapper);
    // This box is worked out here by counting the encoders that are not disabled. With three
    // encoders, three enabled ones give checked, two give partially checked and none gives
    // unchecked; an empty list is unchecked too, although its count of 0 equals its size. Decoders
    // are not counted, yet a change of the box switches them as well.
    if (supported[T::ACCELERATOR_INTEL_HW]) {
        const std::string impl = Conf::AcceleratorTypeToImplName(T::ACCELERATOR_INTEL_HW);
        const auto encoders = Core::CoreManager::Instance()->GetCodecFactory()->GetEncoders(impl);
        size_t on = 0;
        for (const std::string& codec : encoders)
            on += m_encoderPolicy->IsImplDisabled(codec, impl) ? 0 : 1;
        const Qt::CheckState state = encoders.empty() || on == 0 ? Qt::Unchecked
            : on == encoders.size()                              ? Qt::Checked
                                                                 : Qt::PartiallyChecked;
        m_ui->intelHWConversionCheckBox->setCheckState(state);
    }
    // Unsupported types are passed over, which also keeps null policies away from the helper:
    // without both policies nothing counts as supported.
    for (const auto& [type, box] : {std::pair{T::ACCELERATOR_INTEL_SW, m_ui->intelSWConversionCheckBox},
                                    std::pair{T::ACCELERATOR_AMD, m_ui->amdConversionCheckBox}}) {
        if (supported[type])
            box->setCheckState(
                ToCheckState(Helper::IsAcceleratorEnabled(type, m_encoderPolicy, m_decoderPolicy)));
    }
    if (nvidiaSupported)
        m_ui->nvidiaConversionCheckBox->setCheckState(
            ToCheckState(Helper::IsAcceleratorEnabled(nvidiaType, m_encoderPolicy, m_decoderPolicy)));

    // Rebuilt at each refresh because the shared box may now stand for the other type, and an old
    // entry would direct its change to the wrong one. The other three are entered even when
    // unsupported; their boxes are disabled, so the user cannot make them differ from the shown
    // state.
    m_accelerators.clear();
    if (nvidiaSupported)
        m_accelerators[nvidiaType] = m_ui->nvidiaConversionCheckBox;
    m_accelerators[T::ACCELERATOR_INTEL_HW] = m_ui->intelHWConversionCheckBox;
    m_accelerators[T::ACCELERATOR_INTEL_SW] = m_ui->intelSWConversionCheckBox;
    m_accelerators[T::ACCELERATOR_AMD] = m_ui->amdConversionCheckBox;
    // Must come after the states are set above: ApplyAccelerationChoices compares the boxes with
    // this record, and a record taken earlier would make the refresh look like a change by the
    // user.
    m_shownAcceleratorStates.clear();
    for (const auto& [type, box] : m_accelerators)
        m_shownAcceleratorStates[type] = box->checkState();
}

// Setting a QCheckBox to partially checked makes it tristate, and clicks would then go through the
// middle state as well. After the first change by the user the box is only on or off, which can be
// applied to all its codecs.
void SettingsDialog::DisableTristateForCheckBox(QWidget* checkbox)
{
    if (auto* box = qobject_cast<QCheckBox*>(checkbox))
        box->setTristate(false);
}

// Turns the box of one accelerator into policy entries, one for each encoder and decoder of its
// implementation. An unknown type or a missing policy changes nothing. The entries live in the
// policy objects only; ApplyCodecPolicy stores them.
void SettingsDialog::OnAccelerationStateChanged(int acceleratorType)
{
    const auto type = AcceleratorType(acceleratorType);
    const auto entry = m_accelerators.find(type);
    if (entry == m_accelerators.end() || !m_encoderPolicy || !m_decoderPolicy)
        return;
    // Anything but unchecked counts as on. A partially checked box would therefore enable all its
    // codecs, which is why the caller passes only boxes that have changed.
    const bool enabled = entry->second->checkState() != Qt::Unchecked;
    const std::string impl = Conf::AcceleratorTypeToImplName(type);
    const auto factory = Core::CoreManager::Instance()->GetCodecFactory();
    for (const std::string& codec : factory->GetEncoders(impl))
        m_encoderPolicy->SetImplEnabled(codec, impl, enabled);
    for (const std::string& codec : factory->GetDecoders(impl))
        m_decoderPolicy->SetImplEnabled(codec, impl, enabled);
}

void SettingsDialog::ApplyAccelerationChoices()
{
    // Only the boxes the user changed since the refresh: a box shown partially checked, or one
    // the user never saw, leaves its codecs as the policies have them.
    for (const auto& [type, box] : m_accelerators) {
        // A box shown partially checked and left so is equal to its record and skipped, keeping
        // its mix of enabled and disabled codecs. If it was changed to checked, all its codecs are
        // enabled. Before the first acceleration refresh the map is empty and no box is applied.
        const auto shown = m_shownAcceleratorStates.find(type);
        if (shown != m_shownAcceleratorStates.end() && shown->second != box->checkState())
            OnAccelerationStateChanged(type);
    }
    // These implementations have no box. At each save their H.265 encoder entry is set to what
    // IsExistAcceleration reports, whether or not the user changed anything.
    const std::vector<std::string> impls = ConverterCore::GetMediaFoundationImpls();
    if (impls.empty())
        return;
    const bool h265 = ConverterCore::IsExistAcceleration(Conf::IFormatCodecVideo::CODEC_ID_H265);
    for (const std::string& impl : impls)
        m_encoderPolicy->SetImplEnabled(Conf::IFormatCodecVideo::CODEC_ID_H265, impl, h265);
}

// Both policies are checked before either is written, so a missing one cannot leave half of the
// pair stored. They go to the settings first and are then handed to the core manager for use in
// the running program.
void SettingsDialog::ApplyCodecPolicy()
{
    if (!m_encoderPolicy)
        BOOST_THROW_EXCEPTION(AddStack(std::logic_error("Can not apply empty encoder policy")));
    if (!m_decoderPolicy)
        BOOST_THROW_EXCEPTION(AddStack(std::logic_error("Can not apply empty decoder policy")));
    const auto settings = AppSettings();
    App::CodecPolicyController::SaveToSettings(m_decoderPolicy, App::CodecPolicyController::PREFIX_DECODER,
                                               *settings);
    App::CodecPolicyController::SaveToSettings(m_encoderPolicy, App::CodecPolicyController::PREFIX_ENCODER,
                                               *settings);
    Core::CoreManager::Instance()->SetDecoderPolicy(m_decoderPolicy);
    Core::CoreManager::Instance()->SetEncoderPolicy(m_encoderPolicy);
}

// The address is escaped because it stands inside a quoted attribute, where a quote or an
// ampersand would break the markup.
void SettingsDialog::CreateLinksText()
{
    m_ui->statisticsLearnMore->setText(
        QString(kLinkFormat).arg(GetUrl(kPrivacyLinkKey).toHtmlEscaped(), m_linkStyle, tr("Learn more...")));
}

void SettingsDialog::OnLinkActivated(const QString& link)
{
    Util::OpenLink(QUrl(link), this);
}

bool SettingsDialog::GetShowIntroTutorial() const
{
    return m_ui->showTutorialCheckbox->isChecked();
}

void SettingsDialog::SetShowIntroTutorial(bool show)
{
    m_ui->showTutorialCheckbox->setChecked(show);
}

void SettingsDialog::SetShowIntroTutorialSettingsVisible(bool visible)
{
    SetRowVisible({m_ui->showTutorialCheckbox, m_ui->showTutorialLabel}, visible);
}

// Only the texts are handled here; the event still goes on to QDialog, which has its own reactions
// to this and other changes.
void SettingsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

// ---- the options ------------------------------------------------------------------------------

void SettingsDialog::OnMultiCoreSupportChanged(bool state)
{
    // As in the slots below, nothing is stored yet: the choice waits for Save, and a dialog closed
    // without OK leaves the stores alone.
    m_multiCoreSupport = state;
}

void SettingsDialog::OnOverwriteChanged(bool state)
{
    m_overwriteExistingFiles = state;
}

void SettingsDialog::OnOpenFolderChanged(bool state)
{
    m_openFolders = state;
}

void SettingsDialog::OnPlaySoundChanged(bool state)
{
    m_playSound = state;
}

void SettingsDialog::OnDetectVolumeChanged(bool state)
{
    m_detectLowVolume = state;
}

void SettingsDialog::OnLosslessConversionChanged(bool state)
{
    m_losslessConversion = state;
}

void SettingsDialog::OnSendStatisticsChanged(bool state)
{
    m_sendStatistics = state;
}

void SettingsDialog::OnAutoDetectChanged(bool state)
{
    m_autoDetect = state;
}

void SettingsDialog::OnAutoDownloadUpdateChanged(bool state)
{
    m_autoDownloadUpdate = state;
}

void SettingsDialog::OnExtendedLogsChanged(bool state)
{
    m_extendedLogs = state;
}

void SettingsDialog::OnAutoDeinterlaceChanged(bool state)
{
    m_autoDeinterlace = state;
    m_ui->deinterlaceOptionsFrame->setEnabled(state);
}

// Switching update checks off also clears the download choice, so "download" is not saved as on
// while "check" is off. Switching them on again only enables the box; the earlier choice does not
// come back.
void SettingsDialog::OnAutoUpdateChanged(bool state)
{
    m_autoUpdate = state;
    if (!state) {
        m_ui->autoDownloadUpdateCheckBox->setChecked(false);
        m_autoDownloadUpdate = false;
    }
    SetRowEnabled({m_ui->autoDownloadUpdateCheckBox, m_ui->autoDownloadUpdateLabel}, state);
}

// A call with the value already held is not a change. GetCurrentSettings sets the member before
// the box is filled, so a slot call caused by that filling ends here without setting the flag.
void SettingsDialog::OnWatchFolderChanged(bool state)
{
    if (state == m_closeToWatchFolder)
        return;
    m_closeToWatchFolder = state;
    m_watchFolderOptionChanged = true;
}

// ---- saving -----------------------------------------------------------------------------------

void SettingsDialog::OnOKButtonClicked()
{
    // Nothing is written unless all of it can be: the policies are checked before the first
    // write, and a failure keeps the dialog open with the user's choices.
    try {
        if (!m_encoderPolicy || !m_decoderPolicy)
            BOOST_THROW_EXCEPTION(
                AddStack(std::logic_error(!m_encoderPolicy ? "Can not apply empty encoder policy"
                                                           : "Can not apply empty decoder policy")));
        Save();
    } catch (const std::exception& e) {
        LOG(ERROR) << "The preferences could not be saved: " << boost::diagnostic_information(e);
        Util::AlertBox::Exec(Util::AlertBox::Error, tr("Preferences"),
                             tr("The preferences could not be saved: the hardware acceleration settings are "
                                "not available. Nothing was changed."),
                             QMessageBox::Ok, this);
        return;
    }
    accept();
}

// Expects both policies to be present, which OnOKButtonClicked checks first: the first options are
// written before ApplyCodecPolicy would throw. Most values come from the working members, a few
// straight from the widgets.
void SettingsDialog::Save()
{
    const auto settings = AppSettings();
    settings->Write(Settings::enableMultiCoreSupport, m_multiCoreSupport);
    settings->Write(Settings::overWriteExistingFiles, m_overwriteExistingFiles);
    settings->Write(Settings::openFoldersAfterConversion, m_openFolders);
    settings->Write(Settings::detectLowVolume, m_detectLowVolume);
    settings->Write(Settings::playSoundAfterConversion, m_playSound);
    settings->Write(Settings::losslessConversion, m_losslessConversion);
    settings->Write(Settings::walkthroughEnabled, m_walkthrough);
    settings->Write(Settings::showIntroTutorial, m_ui->showTutorialCheckbox->isChecked());
    settings->Write(Settings::extendedLogsEnabled, m_extendedLogs);
    // Applies the logging choice to the running program in addition to storing it.
    SetExtendedLogsEnabled(m_extendedLogs);

    // Has to run before ApplyCodecPolicy, which stores the policies as they are at that moment; in
    // the other order the changed boxes would be missing from the stored settings.
    ApplyAccelerationChoices();
    // Written only after a change by the user, so an untouched box neither fixes a close action
    // nor turns off the close question. A checked box stores action 0, an unchecked one 1.
    if (m_watchFolderOptionChanged) {
        settings->Write(Settings::dontShowCloseDialog, true);
        settings->Write(Settings::selectedCloseAction, m_ui->watchFolderCheckBox->isChecked() ? 0 : 1);
    }
    ApplyCodecPolicy();

    // The method stays empty while automatic deinterlacing is off or no radio button is chosen. An
    // empty method is not written, so the stored one is still there when the option is switched on
    // again.
    std::string method;
    if (m_autoDeinterlace) {
        if (m_ui->standardDeinterlace->isChecked())
            method = Settings::deinterlaceMethodStandard;
        else if (m_ui->doubleFpsDeinterlace->isChecked())
            method = Settings::deinterlaceMethodDoubleFps;
    }
    m_deinterlaceMethod = method;
    settings->Write(Settings::enableAutoDeinterlace, m_autoDeinterlace);
    if (!m_deinterlaceMethod.empty())
        settings->Write(Settings::deinterlaceMethod, m_deinterlaceMethod);

    const auto product = ProductSettings();
    product->Write(App::ISettingsManager::KEY_AUTOUPDATE, m_autoUpdate);
    // Compared with the stored value first, so the key is written only when the choice differs; a
    // default that was merely confirmed does not become a stored value.
    if (product->ReadBool(App::ISettingsManager::KEY_STATISTICS, App::ISettingsManager::DEFAULT_STATISTICS)
        != m_sendStatistics)
        product->Write(App::ISettingsManager::KEY_STATISTICS, m_sendStatistics);
    // Runs at each save with statistics off, not just at the moment they are switched off.
    if (!m_sendStatistics)
        Converter::Feedback::ForgetUserId(*settings);
    settings->Write(Settings::deviceAutoDetect, m_autoDetect);
    // With no language selected (the current one is not offered) the stored choice stays.
    if (m_ui->languageComboBox->currentIndex() >= 0)
        product->Write(App::ILookAndFeelManager::locale,
                       m_ui->languageComboBox->currentData().toString().toStdString());
    // Goes through the helper instead of a direct write so that the store type condition applies
    // here too.
    SetAutoDownloadUpdateSetting(settings);
}

} // namespace Velmora
