#include "Startup.h"

#include "Applications/Reelsmith/Common/ExtendedLogging.h"
#include "Applications/Reelsmith/Common/ExternalStimulusController.h"
#include "Applications/Reelsmith/Common/WidgetDump.h"
#include "Applications/Reelsmith/MainWindow/Application.h"
#include "Applications/Reelsmith/MainWindow/IconTheme.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/Mediators/Mediator.h"
#include "Applications/Reelsmith/Statistics/AppLaunchCounter.h"
#include "Applications/Reelsmith/Statistics/SessionRecord.h"
#include "Applications/Reelsmith/Widgets/GuiUtils.h"
#include "BaseFacets/AutoreleasePool.h"
#include "BaseFacets/ScopedFunctionCall.h"
#include "BaseFacets/StackDebugInfo.h"
#include "BaseFacets/ThreadName.h"
#include "BaseFacets/WorkPool.h"
#include "BaseMeter/CoreTracker.h"
#include "BaseProgram/CustomizationManager.h"
#include "BaseSteward/CoreManager.h"
#include "BaseTranslation/LocalizationManager.h"
#include "CompressionRuleKeeper/CodecPolicyController.h"
#include "ConsumerFacade/FontsSetup.h"
#include "ConsumerFacade/PresetStorage.h"
#include "FaultCatcher/CrashlyticsTracker.h"
#include "FaultReportBridge/CrashSender.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/DesktopBus.h"
#include "LoomToolbox/StyledPalette.h"
#include "MediaEngine/OutputFile.h"
#include "ProgramShell/LookAndFeelManager.h"
#include "ProgramShell/Paths.h"
#include "ProgramShell/SettingsManager.h"
#include "ProgramShell/Switches.h"
#include "ProgramToolbox/SingleInstance.h"
#include "ProgramToolbox/TerminationSignals.h"
#include "QA/QASupport/CustomizationManager.h"
#include "QA/QASupport/Options.h"
#include "RasterSteward/OglManager.h"
#include "RasterToggleFacade/OpenglSwitch.h"
#include "Rulebooks/PolicyDefault.h"
#include "SetupFacets/FormatConstants.h"
#include "TranscodeBase/ConverterCore.h"
#include "TranscodeBase/ItemSizePredictor.h"
#include "TranscodeBase/Settings.h"
#include "UpgradeInspector/UpdateKeys.h"
#include "UsageMeterForge/ApplicationTracker.h"
#include "Velmora/Exception.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception_ptr.hpp>

#include <glog/logging.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace Velmora::QA {
const std::map<OptionTypes, QString> options{
    {TestCustomizationConfig, QStringLiteral("test-customization-config")},
};
} // namespace Velmora::QA

namespace Velmora::Converter {

namespace {

const char* const ProductName = "Reelsmith";
constexpr int LogFileSeverity = 0;
constexpr long long LogDaysToKeep = 14;

// The two waits for another instance, in milliseconds. Tests shorten them with
// REELSMITH_TEST_INSTANCE_WAITS="<first>,<second>".
std::pair<long long, long long> InstanceWaits()
{
    std::pair<long long, long long> waits{2000, 100000};
    const QStringList parts = qEnvironmentVariable("REELSMITH_TEST_INSTANCE_WAITS").split(',');
    if (parts.size() == 2) {
        bool firstOk = false, secondOk = false;
        const long long first = parts[0].toLongLong(&firstOk);
        const long long second = parts[1].toLongLong(&secondOk);
        if (firstOk && secondOk && first >= 0 && second >= 0)
            waits = {first, second};
    }
    return waits;
}

// Test hook: REELSMITH_TEST_THROW = "velmora" | "std" | "unknown" makes the window phase throw
// right after the main window was built, so the exit path of an unexpected exception can be
// checked with the real program; "crash" raises SIGSEGV there.
void ThrowWhenTestAsks()
{
    const QString kind = qEnvironmentVariable("REELSMITH_TEST_THROW");
    if (kind == "velmora")
        BOOST_THROW_EXCEPTION(Velmora::Exception("Test exception"));
    if (kind == "std")
        throw std::runtime_error("Test exception");
    if (kind == "unknown")
        throw 42;
    if (kind == "crash")
        std::raise(SIGSEGV);
}

// Set when SIGTERM or SIGINT asked the program to end; a request that comes before the event loop
// runs ends the start-up at the next check.
std::atomic<bool> g_terminationRequested{false};

void OnTerminationSignal(int)
{
    g_terminationRequested = true;
    QCoreApplication::quit();
}

void ReportToTracker(const std::string& event, const std::string& message, const std::string& details)
{
    if (const auto tracker = Tracking::ApplicationTrackerFactory::GetApplicationTracker())
        tracker->SendError(event, message, details);
}

// Usage statistics are recorded only while the user agreed (off by default) and the
// customization allows them.
void InstallStatisticsConsent(ConverterApplication& app)
{
    std::weak_ptr<App::ISettingsManager> product = app.GetProductSettingsManager();
    std::weak_ptr<App::ICustomizationManager> customization = app.GetCustomizationManager();
    Tracking::ApplicationTrackerFactory::SetConsentProvider([product, customization] {
        const auto settings = product.lock();
        const auto custom = customization.lock();
        return settings && custom && !custom->IsStatisticsDisabled()
            && settings->ReadBool(App::KEY_STATISTICS, App::DEFAULT_STATISTICS);
    });
}

void ConfigurationPhase(ConverterApplication& app, const QCommandLineParser& parser,
                        const QCommandLineOption& testOption)
{
    std::shared_ptr<App::ICustomizationManager> customization =
        std::make_shared<App::CustomizationManager>(ioPath("ClipvaneCustom.ini"));
    if (parser.isSet(testOption)) {
        const ioPath path = ioPath::FromQString(parser.value(testOption));
        customization = std::make_shared<QA::CustomizationManager>(path, customization);
    }
    app.SetCustomizationManager(customization, true);
    InitializeSettingsManagers(customization);
    InstallStatisticsConsent(app);
    SetExtendedLogsEnabled(app.GetSettingsManager()->ReadBool(Settings::extendedLogsEnabled, false));
    InitializeLookAndFeelManager(customization);
    Tracking::InitializeCrashSender(customization);
}

// The list of files for a message box: the first few, then how many more (stderr has them all).
QString FileListForMessage(const QStringList& files)
{
    constexpr int shown = 20;
    QStringList paths;
    for (const QString& file : files.mid(0, shown))
        paths << PathForMessage(file);
    QString list = paths.join('\n');
    if (files.size() > shown)
        list += '\n'
            + QCoreApplication::translate("QTranslator", "…and %n more (all are listed on standard error).",
                                          "", int(files.size() - shown));
    return list;
}

// A start ended by a signal while it waited for the running instance: its files are named.
void ReportFilesNotHandedOver(const QStringList& files)
{
    if (files.isEmpty())
        return;
    LOG(WARNING) << "Ended while waiting for the running instance; files not handed over: " << files.size();
    fprintf(stderr, "%s\n%s\n",
            qPrintable(QCoreApplication::translate("QTranslator", "These files were not handed over to it:")),
            qPrintable(files.join('\n')));
}

// Tells the user, on stderr and in a message, that files were not handed over to the running
// instance and which ones.
void ReportFilesNotTaken(const QString& text, const QStringList& files)
{
    QString details;
    if (files.isEmpty()) {
        details = QCoreApplication::translate("QTranslator",
                                              "Close it, or wait until it answers, and start again.");
    } else {
        details = QCoreApplication::translate("QTranslator", "These files were not handed over to it:");
        LOG(WARNING) << "Files not handed over to the running instance: " << files.size();
    }
    fprintf(stderr, "%s\n%s\n%s", qPrintable(text), qPrintable(details),
            files.isEmpty() ? "" : qPrintable(files.join('\n') + '\n'));
    // A run without a screen (the offscreen platform) has nobody to answer the message.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    Util::AlertBox box(Util::AlertBox::Error, QString(), text, QMessageBox::Ok);
    box.SetInformativeText(files.isEmpty() ? details : details + "\n" + FileListForMessage(files));
    box.Exec();
}

// Tells the user that the running instance does not answer, and which files it did not take.
void ReportUnansweredInstance(const QStringList& files)
{
    LOG(WARNING) << "The running instance does not answer";
    ReportFilesNotTaken(QCoreApplication::translate(
                            "QTranslator", "Reelsmith is already running, but its window does not answer."),
                        files);
}

// Returns false when start-up must end because another instance goes on running. The running
// instance is asked to come to the front and open this start's files; it keeps its list and
// any conversion, and answers "cancelled", which ends this start. The two waits together bound
// the whole wait: an instance that neither answers nor ends within them is reported, with the
// files it did not take. SIGTERM and SIGINT end the wait at once.
bool WaitForOtherInstance(ConverterApplication& app, App::SingleInstance& instance, const QString& id,
                          const QStringList& files)
{
    if (!instance.isOtherInstance)
        return true;
    const auto [firstWait, secondWait] = InstanceWaits();
    const auto stop = [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return g_terminationRequested.load();
    };
    App::OtherInstancesHandler handler(id);
    if (instance.waitForOtherInstance(firstWait, stop))
        return true;
    if (g_terminationRequested) {
        ReportFilesNotHandedOver(files);
        return false;
    }
    app.GetSplash()->Hide();
    // The running instance may itself be starting (a slow machine): its answer is awaited as
    // long as its end would be, and at least 5 s.
    QElapsedTimer waited;
    waited.start();
    handler.processInstances(App::ProcessActivate, files,
                             int(std::clamp<long long>(secondWait, 5000, INT_MAX)), stop);
    if (handler.cancelled) {
        // The paths too long to hand over are named; they could not be opened here either.
        if (!handler.notHandedOver.isEmpty())
            ReportFilesNotTaken(
                QCoreApplication::translate("QTranslator",
                                            "Reelsmith is already running, but some files could "
                                            "not be handed over to it: their paths are too long."),
                handler.notHandedOver);
        return false;
    }
    const QStringList notTaken = handler.notHandedOver;
    if (!g_terminationRequested
        && instance.waitForOtherInstance(std::max<long long>(0, secondWait - waited.elapsed()), stop))
        return true;
    if (g_terminationRequested)
        ReportFilesNotHandedOver(notTaken);
    else
        ReportUnansweredInstance(notTaken);
    return false;
}

// A later start handed its files over: they are added to the window together, like opened
// documents, then the window comes to the front.
void OpenFromAnotherStart(ConverterApplication& app, const QStringList& files)
{
    LOG(INFO) << "Another start handed over " << files.size() << " file(s)";
    if (VLOG_IS_ON(30)) {
        for (const QString& file : files)
            VLOG(30) << "Open file: " << file.toStdString();
    }
    auto* window = qobject_cast<MainForm*>(app.GetMainWindow());
    if (!window) {
        LOG(ERROR) << "Main window has not initialized";
        return;
    }
    // In front first: a message about files that cannot be read goes in front of it.
    window->BringToFront();
    window->OpenFromOutside(files);
}

int RunWindowPhase(ConverterApplication& app, TranscoderModel& model,
                   const std::shared_ptr<ExternalStimulusController>& controller, int argc, char** argv)
{
    UpdateAppLaunchCount(app);
    // A session that never reaches End is reported as failed by the next start.
    SessionRecord::Instance().Begin(AppLaunchCounter::GetInstance().GetLaunchCount() == 1);
    MainForm mainForm(model, nullptr, Qt::WindowFlags());
    app.SetMainWindow(&mainForm);
    Util::StyledPalette palette;
    Mediator mediator(mainForm, model, controller);
    const QStringList files = GetAddFileListFromCommandLine(argc, argv);
    const bool watchFolderMode = HasWatchFolderCommandLine(argc, argv);
    ThrowWhenTestAsks();
    if (!files.isEmpty())
        mainForm.AddFiles(files);
    if (!app.IsStarted())
        app.Start();
    if (watchFolderMode)
        emit mainForm.EnableWatchFolder();
    else
        mainForm.show();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    if (g_terminationRequested) {
        SessionRecord::Instance().End();
        return ExitNormal;
    }
    const int exitCode = app.exec();
    SessionRecord::Instance().End();
    return exitCode;
}

} // namespace

QStringList GetAddFileListFromCommandLine(int argc, char** argv)
{
    const QString testOption = "test-customization-config";
    QStringList files;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromUtf8(argv[i]);
        if (onlyFiles) {
            files << argument;
            continue;
        }
        if (argument == "--") {
            onlyFiles = true;
            continue;
        }
        if (argument == Settings::WatchFolderCommandLineKey)
            continue;
        if (argument.size() > 1 && argument.startsWith('-')) {
            QString name = argument.mid(argument.startsWith("--") ? 2 : 1);
            if (name == testOption) {
                ++i; // its value follows
                continue;
            }
            // Not one of the program's options: a file or folder of that name is opened ("-a.mp4").
            if (!name.startsWith(testOption + '=')) {
                if (QFileInfo::exists(argument))
                    files << argument;
                else
                    LOG(WARNING) << "Ignored the unknown command-line option " << argument.toStdString()
                                 << " (no file has this name)";
            }
            continue;
        }
        files << argument;
    }
    return files;
}

void ParseCommandLine(QCommandLineParser& parser, const QCommandLineOption& testOption,
                      const QStringList& arguments)
{
    // "-test-customization-config FILE" is the option too, not a run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(testOption);
    parser.parse(arguments);
}

bool HasWatchFolderCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], Settings::WatchFolderCommandLineKey) == 0)
            return true;
    }
    return false;
}

void UpdateAppLaunchCount(ConverterApplication& app)
{
    AppLaunchCounter::Initialize(app.GetSettingsManager());
}

void InitializeSettingsManagers(const std::shared_ptr<const App::ICustomizationManager>& customization)
{
    auto* app = App::Application::Instance();
    const QString organization = "Velmora";
    const auto applicationSettings = std::make_shared<App::SettingsManager>(
        QString::fromStdString(customization->GetApplicationSettingsId()), organization);
    const std::string productId = customization->GetProductSettingsId();
    if (productId.empty())
        BOOST_THROW_EXCEPTION(
            App::CustomizationManager::CustomizationError("The customization names no product settings id"));
    const auto productSettings =
        std::make_shared<App::SettingsManager>(QString::fromStdString(productId), organization);
    app->SetSettingsManager(applicationSettings);
    app->SetProductSettingsManager(productSettings);
    app->SetMailSettingsManager(std::make_shared<App::SettingsManager>(
        QString::fromUtf8(App::ISettingsManager::NAME_EMAIL_SETTINGS), organization));
}

std::list<std::string> TranslationDomains()
{
    return {"qt",
            "ProgramShell",
            "BaseProgram",
            "LoomToolbox",
            "LoomControls",
            "LoomAvControls",
            "ShortcutSteward",
            "ProfilePanels",
            "PresetsCatalogue",
            "PlayoutPanels",
            "PlayoutMotor",
            "UpgradeInspector",
            "Reelsmith",
            "AvDispatch",
            "UserResponse",
            "RasterToggleFacade",
            "ConverterCore",
            "ConverterTheme",
            "Rux",
            "PresetsKBT"};
}

std::string TranslateText(const std::string& text, const std::string& context)
{
    return QCoreApplication::translate(context.c_str(), text.c_str()).toUtf8().toStdString();
}

void InitializeLookAndFeelManager(std::shared_ptr<App::ICustomizationManager> customization)
{
    auto* app = App::Application::Instance();
    const auto lookAndFeel = std::make_shared<App::LookAndFeelManager>(
        App::GetPathToResources(), "ThemeName", TranslationDomains(), std::list<std::string>());
    app->SetLookAndFeel(lookAndFeel);
    const auto product = app->GetProductSettingsManager();
    const std::string locale =
        product->ReadString(App::ILookAndFeelManager::locale, App::ILookAndFeelManager::localeUnknown);
    lookAndFeel->Select(locale, App::ILookAndFeelManager::themeDark);
    customization->SetCurrentLocale(lookAndFeel->GetCurrentLocale());
    product->Write(App::ILookAndFeelManager::locale, lookAndFeel->GetCurrentLocale());
    InitializeIcons();
    SelectIconTheme(lookAndFeel->GetCurrentTheme());
    app->setStyleSheet(QString::fromStdString(lookAndFeel->GetStyleSheet()));
    Core::LocalizationManager::Instance().SetTranslator(
        &TranslateText, {ClientAPI::PresetStorage::MESSAGE_DOMAIN, Core::CoreManager::MESSAGE_DOMAIN});
}

void InitializeOpengl()
{
    auto* app = App::Application::Instance();
    const App::OpenglStatus status = App::InitializeOpengl(
        app->GetProductSettingsManager(), app->GetCustomizationManager(), app->GetLinksManager(),
        QApplication::activeWindow(), App::InitializationDefault);
    app->GetSplash()->Show();
    Ogl::OglManager::GetInstance()->Initialize(nullptr);
    if (status == App::OpenglSwitchRequired) {
        bool restart = false;
        {
            App::OpenglSwitchHelper helper(QApplication::activeWindow());
            restart = helper.applyRequiredSwitch([app] { return app->TryToQuit(); },
                                                 App::OpenglSwitchHelper::ModeSilent, status);
        }
        if (restart)
            app->TryToRestart(Enums::WorkingModeOpenGLSwitch, QString());
    }
}

// The start-up's font set-up worker. The core's teardown at quit waits for it, and so does the
// end of the program if the core never came up, so the worker cannot run into a logger or core
// being torn down (a detached worker could, on a quick quit).
class FontsSetupWorker
{
public:
    void Start(const ioPath& fontConfigFile)
    {
        m_thread = Core::WorkThread("rs-fonts", [fontConfigFile] { ClientAPI::FontsSetup(fontConfigFile); });
    }
    void Join() { m_thread.Join(); }

private:
    Core::WorkThread m_thread;
};

FontsSetupWorker g_fontsSetup;

void InitializeCoreManager()
{
    LOG(INFO) << "Initializing the core...";
    boost::intrusive_ptr<Proc::ICoreTracker> tracker(
        new Tracking::CoreTracker(Tracking::ApplicationTrackerFactory::GetApplicationTracker()));
    Core::CoreManager* core = Core::CoreManager::Instance();
    core->Initialize(std::function<void()>(), std::vector<std::string>(), tracker);
    core->WaitUntilInitialized();

    g_fontsSetup.Start(App::GetPathToFontConfigFile());

    const Proc::PolicyPtr encoder = Proc::PolicyDefault::CreateEncoderPolicy();
    const Proc::PolicyPtr decoder = Proc::PolicyDefault::CreateDecoderPolicy();
    core->SetEncoderPolicy(encoder);
    core->SetDecoderPolicy(decoder);
    core->SetMuxerPolicy(Proc::PolicyDefault::CreateMuxerPolicy());
    core->SetParserPolicy(Proc::PolicyDefault::CreateParserPolicy());

    const auto settings = App::Application::Instance()->GetSettingsManager();
    App::CodecPolicyController::LoadFromSettings(core->GetDecoderPolicy(),
                                                 App::CodecPolicyController::PREFIX_DECODER, *settings);
    App::CodecPolicyController::LoadFromSettings(core->GetEncoderPolicy(),
                                                 App::CodecPolicyController::PREFIX_ENCODER, *settings);

    // The hardware probe is asked only when there is an implementation to set.
    const std::vector<std::string> impls = ConverterCore::GetMediaFoundationImpls();
    const bool h265 =
        !impls.empty() && ConverterCore::IsExistAcceleration(Conf::IFormatCodecVideo::CODEC_ID_H265);
    for (const std::string& impl : impls)
        encoder->SetImplEnabled(Conf::IFormatCodecVideo::CODEC_ID_H265, impl, h265);
}

int ReelsmithMain(int& argc, char** argv)
{
    if (App::Application::CheckRunnedInstaller())
        return ExitNormal;
    // Before anything joins (or starts) a session bus, and while this is the only thread.
    const QString sessionBus = Util::SteerSessionBus();
    google::InitVelmoraLogging(ProductName, LogFileSeverity, LogDaysToKeep);
    if (!sessionBus.isEmpty())
        LOG(INFO) << sessionBus.toStdString();
    CrashlyticsTracker::Initialize();
    [[maybe_unused]] Core::AutoreleasePool autoreleasePool;
    std::signal(SIGPIPE, SIG_IGN);
    // This thread becomes the GUI thread: on a busy machine it gets a processor soon after waking.
    Core::MakeCurrentThreadInteractive();
    Core::StackDebugInfo::Descr stackDebugInfo(__FILE__, "main");
    App::HighDpiFix();
    App::UseDesktopOpenGL();

    TranscoderModel model;
    const auto controller = std::make_shared<ExternalStimulusController>();
    ConverterApplication app(argc, argv, model);
    // SIGTERM and SIGINT end the event loop like a normal close; crash signals stay with glog.
    App::TerminationSignalWatcher terminationSignals(&OnTerminationSignal);
    InstallWidgetDumpHook(&app);
    app.SetExternalStimulusGateway(controller->GetExternalStimulusGateway());

    const QCommandLineOption testOption(QA::options.at(QA::TestCustomizationConfig),
                                        "Use test customization configuration", "path", QString());
    QCommandLineParser parser;
    ParseCommandLine(parser, testOption, QCoreApplication::arguments());

    try {
        ConfigurationPhase(app, parser, testOption);
    } catch (const Velmora::Exception& e) {
        LOG(ERROR) << "Initialization configs error, details: " << boost::diagnostic_information(e, true);
        return ExitConfigurationError;
    }

    const QString singleInstanceId =
        QString::fromStdString(app.GetCustomizationManager()->GetSingleInstanceId());
    App::SingleInstance singleInstance(singleInstanceId, nullptr);
    singleInstance.SetRequestHandler([&app](int flags, const QStringList& files) {
        if (flags == App::ProcessQuit)
            return app.TryToQuit();
        // Answered at once; the files are opened on the next turn of the event loop, so that
        // nothing the window does keeps the other start waiting.
        if (flags == App::ProcessActivate)
            QTimer::singleShot(0, &app, [&app, files] { OpenFromAnotherStart(app, files); });
        return false;
    });
    if (!WaitForOtherInstance(app, singleInstance, singleInstanceId,
                              GetAddFileListFromCommandLine(argc, argv)))
        return g_terminationRequested ? ExitNormal : ExitOtherInstanceRunning;

    const auto openglCall = std::make_shared<Core::ScopedFunctionCall>(
        &InitializeOpengl, [] { Ogl::OglManager::GetInstance()->Deinitialize(); }, false);
    const auto coreCall = std::make_shared<Core::ScopedFunctionCall>(
        &InitializeCoreManager,
        [] {
            g_fontsSetup.Join();
            Core::CoreManager::Instance()->Uninitialize();
        },
        false);

    int exitCode = ExitNormal;
    try {
        try {
            LOG(INFO) << "Starting up...";
            coreCall->ScopeEnter();
            openglCall->ScopeEnter();
            if (app.IsQuitting())
                return ExitConfigurationError;
            app.ClearApplicationTemporaryFiles(App::Application::DAYS_TO_FILE_EXPIRE);
            // Outputs a killed run was writing are removed; this run notes its own.
            const std::string ledger = (QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                        + "/OutputsInProgress")
                                           .toStdString();
            Media::RemoveLeftoverTemporaryFiles(ledger);
            Media::SetTemporaryFileLedger(ledger);
            Util::AlertBox::SetApplicationIcon(
                QString::fromStdString(app.GetCustomizationManager()->GetApplicationIconFilename()));
        } catch (const Velmora::Exception& e) {
            const std::string details = boost::diagnostic_information(e, true);
            LOG(ERROR) << "Configuration error, details: " << details;
            const QString text =
                QCoreApplication::translate("QTranslator", "Problems with loading the settings.") + "\n"
                + QCoreApplication::translate("QTranslator", "Please reinstall the application.");
            Util::AlertBox::Exec(Util::AlertBox::Error, QString(), text, QMessageBox::Ok, nullptr,
                                 Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
            ReportToTracker("CONFIGURATION_ERROR", e.what(), details);
            return ExitConfigurationError;
        }
        exitCode = RunWindowPhase(app, model, controller, argc, argv);
    } catch (const Velmora::Exception& e) {
        const std::string details = boost::diagnostic_information(e, true);
        ReportToTracker("MAIN_VELMORA_EXCEPTION", e.what(), details);
        LOG(ERROR) << "A Velmora::Exception-based exception has been caught: " << details;
        exitCode = ExitUnexpectedException;
    } catch (const std::exception& e) {
        const std::string details = boost::diagnostic_information(e, true);
        ReportToTracker("MAIN_STD_EXCEPTION", e.what(), details);
        LOG(ERROR) << "An std::exception-based exception has been caught: " << details;
        exitCode = ExitUnexpectedException;
    } catch (...) {
        std::string details = boost::current_exception_diagnostic_information(true);
        if (details.empty())
            details = "<empty>";
        ReportToTracker("MAIN_UNKNOWN_EXCEPTION", "Unknown exception", details);
        LOG(ERROR) << "An unknown exception has been caught";
        exitCode = ExitUnexpectedException;
    }
    LOG(INFO) << "Terminating...";
    // The window and its predictors are gone: their abandoned measurements end here.
    ItemSizePredictorFactory::Shutdown();
    google::FlushLogFiles(google::GLOG_INFO);
    return exitCode;
}

} // namespace Velmora::Converter
