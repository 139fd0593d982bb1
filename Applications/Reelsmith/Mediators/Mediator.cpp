/*
 * Builds the objects behind the main window in one constructor and connects them by signals, so
 * that conversion, player and window afterwards call each other directly. The order of
 * construction matters: the conversion side comes first, the player side needs the item access and
 * the hotkey manager, and the effect mediator it creates is then handed back to the conversion
 * side. Locale and theme notices, update checks and usage tracking pass through the members here;
 * the customization and look-and-feel managers and the statistics may be null and are checked
 * before use. The destructor releases the parts in a fixed order and needs the main window still
 * alive.
 */
#include "Mediator.h"

#include "Applications/Reelsmith/Common/ExternalStimulusController.h"
#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "Applications/Reelsmith/MainWindow/Application.h"
#include "Applications/Reelsmith/MainWindow/IconTheme.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/PlayerMediator.h"
#include "Applications/Reelsmith/Mediators/StatisticsHandler.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Player/EffectController.h"
#include "BaseFacets/DataStream.h"
#include "BaseFacets/PropertySerializer.h"
#include "ProgramShell/LookAndFeelHandler.h"
#include "ProgramShell/Paths.h"
#include "ShortcutSteward/HotkeyManager.h"
#include "UpgradeInspector/UpdateManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>

#include <boost/exception/diagnostic_information.hpp>

#include <glog/logging.h>

#include <cstring>

namespace Velmora {

Mediator::Mediator(MainForm& mainForm, TranscoderModel& model,
                   const std::shared_ptr<Converter::ExternalStimulusController>& controller)
    : m_mainForm(mainForm)
    , m_controller(controller)
{
    // Without an application object both managers stay null. The window is then still built and
    // wired, but without locale, theme and customization handling.
    auto* app = App::Application::Instance();
    if (app) {
        m_customization = app->GetCustomizationManager();
        m_lookAndFeel = app->GetLookAndFeel();
    }
    if (m_lookAndFeel)
        m_lookAndFeelHandler = std::make_unique<App::LookAndFeelHandler>(
            m_lookAndFeel, m_mainForm.GetLocaleMenu(), nullptr, nullptr);

    connect(&m_mainForm, &MainForm::FirstShow, this, &Mediator::OnApplicationStarted);
    // The window gets a plain pointer to a handler owned here, possibly null; the destructor takes
    // it back before the handler is freed.
    m_mainForm.m_lookAndFeelHandler = m_lookAndFeelHandler.get();
    m_mainForm.RestoreGeometry();
    if (m_lookAndFeel && m_lookAndFeelHandler) {
        m_lookAndFeelHandler->SetLocaleList(m_lookAndFeel->GetLocaleList());
        const std::string locale = m_lookAndFeel->GetCurrentLocale();
        if (m_customization)
            m_customization->SetCurrentLocale(locale);
        m_lookAndFeelHandler->SelectLocale(locale);
        m_lookAndFeelHandler->SelectTheme(m_lookAndFeel->GetCurrentTheme());
        // Registered after the first locale and theme have been selected, so notices the manager
        // sends during that setup do not reach this object. The mediators do not exist yet at this
        // point, so the observer methods must check them for null.
        m_lookAndFeel->AddObserver(this);
    }
    connect(&m_mainForm, &MainForm::CheckForUpdatesRequested, this, &Mediator::OnUpdateCheckRequested);
    if (app)
        connect(app, &App::Application::AutoUpdateCheckRequested, this,
                &Mediator::OnAutoUpdateCheckRequested);
    if (auto* converterApp = ConverterApplication::Instance())
        connect(&m_mainForm, &MainForm::WhenCompleteModeChanged, converterApp,
                &ConverterApplication::SetCurrentWhenCompleteMode);

    m_hotkeyManager = std::make_shared<App::HotkeyManager>(nullptr);
    m_transcoderMediator = std::make_shared<TranscoderMediator>(this, m_mainForm, model);
    // The player mediator keeps a reference to this object, so it has to outlive it: m_itemAccess
    // is declared before m_playerMediator and is therefore destroyed later.
    m_itemAccess = std::make_unique<ModelItemAccess>(model);
    m_playerMediator = std::make_shared<PlayerMediator>(m_mainForm, *m_itemAccess, m_hotkeyManager);
    const auto effectMediator = m_playerMediator->GetEffectMediator();
    m_transcoderMediator->SetEffectMediator(effectMediator);

    TranscoderMediator* conversion = m_transcoderMediator.get();
    PlayerMediator* player = m_playerMediator.get();
    connect(conversion, &TranscoderMediator::WidgetModelItemChanged, player, &PlayerMediator::OnItemChange);
    connect(conversion, &TranscoderMediator::ItemClicked, player, &PlayerMediator::OnItemClicked);
    connect(conversion, &TranscoderMediator::CurrentItemChanged, player,
            &PlayerMediator::OnCurrentItemChanged);
    connect(conversion, &TranscoderMediator::PresetConfigured, player, &PlayerMediator::OnPresetConfigured);
    // With a direct connection the slot runs inside the emit, so the player has been told to stop
    // before the conversion continues. A queued call would wait until control is back in the event
    // loop.
    connect(conversion, &TranscoderMediator::TranscodingStarting, player, &PlayerMediator::PlayerStop,
            Qt::DirectConnection);
    connect(
        conversion, &TranscoderMediator::TranscodingStarting, conversion,
        [this] { m_conversionStarted = true; }, Qt::DirectConnection);
    EffectController* effects = effectMediator->GetEffectController().get();
    connect(conversion, &TranscoderMediator::RemoveEffectsRequested, effects,
            &EffectController::ResetEffectsForItem);
    connect(effects, &EffectController::LosslessSaveRequested, &m_mainForm, &MainForm::LosslessSaveRequested);
    connect(effects, &EffectController::LosslessSaveAborted, &m_mainForm, &MainForm::LosslessSaveAborted);
    connect(&m_mainForm, &MainForm::LosslessSaveStatusUpdated, effects,
            &EffectController::OnLosslessSaveStatusChanged);
    // Qt calls slots in the order they were connected, so the effect controller learns of a new
    // save status before the effect mediator does.
    connect(&m_mainForm, &MainForm::LosslessSaveStatusUpdated, effectMediator.get(),
            &EffectMediator::OnLosslessSaveStatusChanged);
    connect(&m_mainForm, &MainForm::LosslessSaveProgressUpdated, effects,
            &EffectController::LosslessSaveProgressUpdated);
    effects->GetPlayerStackedWidget()->installEventFilter(m_hotkeyManager.get());
    // The editor is wired to the list, the menus and the conversion: its entries come alive.
    m_mainForm.SetWindowAvailable(MainForm::DeferredWindow::EffectEditor, true);

    m_statistics = m_transcoderMediator->GetStatisticsHandler();

    // This and the tracking lambdas below look at m_statistics when they run, not when they are
    // connected; once the destructor has reset it they do nothing.
    connect(player, &PlayerMediator::NeedToTrackShowPlayer, this, [this](bool editorMode) {
        if (m_statistics)
            m_statistics->TrackShowPlayer(editorMode, m_mainForm.IsTutorialMode());
    });
    connect(player, &PlayerMediator::RemoveItemFromModel, conversion,
            &TranscoderMediator::RemoveItemFromModel);
    connect(&m_mainForm, &MainForm::NeedToTrackOpenGLChange, this, [this](bool software) {
        if (m_statistics)
            m_statistics->TrackOpenGLChange(software);
    });
    connect(&m_mainForm, &MainForm::NeedToTrackToolsMenuClicked, this, [this](const std::string& action) {
        if (m_statistics)
            m_statistics->TrackToolsMenuClicked(action);
    });
    connect(&m_mainForm, &MainForm::BitrateTypeChanged, this, [this](int type) {
        if (m_statistics)
            m_statistics->TrackQualityEditorBitrateChanged(type);
    });
    connect(&m_mainForm, &MainForm::HelpWindowOpened, this, [this](const QString& name) {
        if (m_statistics)
            m_statistics->TrackHelpWindowOpened(name);
    });
    connect(&m_mainForm, &MainForm::HelpWindowClosed, this, [this] {
        if (m_statistics)
            m_statistics->TrackHelpWindowClosed();
    });
    connect(&m_mainForm, &MainForm::HelpWindowAreaOpened, this, [this](const QString& name) {
        if (m_statistics)
            m_statistics->TrackHelpWindowAreaOpened(name);
    });
    connect(&m_mainForm, &MainForm::HelpWindowAreaClosed, this, [this](const QString& name) {
        if (m_statistics)
            m_statistics->TrackHelpWindowAreaClosed(name);
    });
    connect(&m_mainForm, &MainForm::HelpWindowHintChanged, this, [this](const QString& name) {
        if (m_statistics)
            m_statistics->TrackHelpWindowHintChanged(name);
    });

    // Comes last because the player mediator has by now registered its own hotkeys with the same
    // manager, so the file is loaded with the player's and the main window's entries both in
    // place.
    InitHotkeys();
}

// Statistics go first, which silences the tracking lambdas while the rest is taken down. The
// observer is removed before the mediators are released, so no locale or theme notice arrives
// halfway through.
Mediator::~Mediator()
{
    m_statistics.reset();
    if (m_lookAndFeel)
        m_lookAndFeel->RemoveObserver(this);
    m_mainForm.SaveGeometry();
    m_transcoderMediator.reset();
    m_playerMediator.reset();
    // Cleared only if the window still points to this object's handler; a handler set by someone
    // else since then is left in place.
    if (m_mainForm.m_lookAndFeelHandler == m_lookAndFeelHandler.get())
        m_mainForm.m_lookAndFeelHandler = nullptr;
}

void Mediator::OnApplicationStarted()
{
    // The window's first show can come after a conversion has begun. Device detection and the
    // install stimulus are then skipped altogether, not postponed, as this slot is tied to the
    // first show.
    if (m_conversionStarted)
        return;
    m_mainForm.DetectDevices(false);
    if (m_controller)
        m_controller->Do(Converter::ExternalStimulusController::Exec,
                         Converter::ExternalStimulusController::ThankForInstall);
}

void Mediator::OnLocaleChanged(const std::string& locale)
{
    // The new locale is set before the controls are updated, so they are updated under it. The
    // locale is written to the settings even when there is no customization manager.
    if (m_customization) {
        m_customization->SetCurrentLocale(locale);
        m_customization->UpdateControls(&m_mainForm);
    }
    if (auto* app = App::Application::Instance())
        app->GetProductSettingsManager()->Write(App::ILookAndFeelManager::locale, locale);
    if (m_playerMediator)
        m_playerMediator->UpdatePlayerWindowTitle();
    if (m_transcoderMediator)
        m_transcoderMediator->UpdateDestinationList();
}

void Mediator::OnThemeChanged(const std::string& theme)
{
    // The icon theme is switched before the style sheet is set on the whole application, which
    // makes Qt restyle the existing widgets.
    SelectIconTheme(theme);
    if (m_lookAndFeel)
        qApp->setStyleSheet(QString::fromUtf8(m_lookAndFeel->GetStyleSheet().c_str()));
    if (auto* app = App::Application::Instance())
        app->GetProductSettingsManager()->Write(App::ILookAndFeelManager::theme, theme);
    if (m_transcoderMediator && m_transcoderMediator->GetFeaturesManager())
        m_transcoderMediator->GetFeaturesManager()->UpdateCapabilities();
}

void Mediator::OnUpdateCheckRequested()
{
    CheckForUpdates(false);
}

void Mediator::OnAutoUpdateCheckRequested()
{
    CheckForUpdates(true);
}

void Mediator::CheckForUpdates(bool automatic)
{
    // A non-zero store type ends manual and automatic checks alike, without a message. With no
    // customization manager the check goes on.
    if (m_customization && m_customization->GetStoreType() != 0)
        return;
    // The list holds plain pointers; m_statistics keeps the ownership. Without statistics an empty
    // list is passed.
    QList<App::IUpdateManagerObserver*> observers;
    if (m_statistics)
        observers.append(m_statistics.get());
    // Only an automatic check depends on the user's setting, and missing settings count as
    // switched off. A manual check goes ahead regardless.
    if (automatic) {
        auto* app = App::Application::Instance();
        const auto settings = app ? app->GetProductSettingsManager() : nullptr;
        if (!settings
            || !settings->ReadBool(App::ISettingsManager::KEY_AUTOUPDATE,
                                   App::ISettingsManager::DEFAULT_AUTOUPDATE))
            return;
    }
    App::UpdateManager::CheckForUpdates(&m_mainForm, automatic, {}, observers);
}

void Mediator::UpdatePlayer()
{
    if (m_playerMediator)
        m_playerMediator->Update();
}

void Mediator::InitHotkeys()
{
    m_mainForm.installEventFilter(m_hotkeyManager.get());
    m_hotkeyManager->InitHotkeysFromQWidget(&m_mainForm);
    // Enabled before the file is read, so a missing or unreadable file is only logged and the
    // hotkeys taken from the widgets keep working.
    m_hotkeyManager->Enable(true);
    try {
        const ioPath path = App::GetPathToResources() / ioPath("Hotkeys.json");
        const QString file =
            QDir::toNativeSeparators(QFileInfo(QString::fromStdString(path.utf8())).absoluteFilePath());
        QFile input(file);
        if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
            LOG(ERROR) << "Can not load hotkeys from the Hotkeys.json file";
            return;
        }
        const QByteArray bytes = input.readAll();
        // The text ends at the first zero byte, or at the full size if there is none: 100 bytes
        // with a zero at index 40 give 40 characters.
        const std::string text(bytes.constData(), strnlen(bytes.constData(), size_t(bytes.size())));
        Core::Property root("");
        Core::PropertySerializer::FromString(root, text, true);
        m_hotkeyManager->LoadHotkeys(root, false);
    } catch (const std::exception& e) {
        LOG(ERROR) << "Failed to load hotkeys from the Hotkeys.json file, reason: "
                   << boost::diagnostic_information(e, true);
    }
}

} // namespace Velmora
