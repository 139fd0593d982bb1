/*
 * Holds the program-wide services in shared pointers and runs the start, quit and restart steps.
 * Installing a customization can also set the Qt application identity, and the links manager is
 * built from it on demand. Quitting and restarting both raise the quitting flag and then post the
 * end of the event loop. Old files in the program's temporary folders can be cleared by age.
 */
#include "Application.h"

#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/LinksManager.h"
#include "ProgramToolbox/ExternalStimulus.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>

#include <glog/logging.h>

namespace Velmora::App {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_splash(std::make_shared<Splash>())
{
    // Covers a quit that does not come through TryToQuit or TryToRestart, so IsQuitting is true
    // then as well.
    connect(this, &QCoreApplication::aboutToQuit, this, [this] { m_quitting = true; });
}

Application::~Application()
{
    m_links.reset();
    m_lookAndFeel.reset();
    if (m_settings)
        m_settings->Sync();
    if (m_productSettings)
        m_productSettings->Sync();
}

Application* Application::Instance()
{
    // Null when no application object exists or when it is of another class.
    return qobject_cast<Application*>(QCoreApplication::instance());
}

bool Application::CheckRunnedInstaller()
{
    return false;
}

void Application::SetCustomizationManager(std::shared_ptr<ICustomizationManager> manager, bool applyIdentity)
{
    m_customization = std::move(manager);
    // The cached links manager was built from the previous customization; dropping it makes
    // GetLinksManager build a new one on the next call. Callers that still hold the old one keep
    // the old links.
    m_links.reset();
    if (!applyIdentity || !m_customization)
        return;
    const auto text = [](const std::string& s) { return QString::fromStdString(s); };
    // An empty name leaves the current Qt value as it was, whereas the version further down is set
    // in every case.
    if (!m_customization->GetOrganizationName().empty())
        setOrganizationName(text(m_customization->GetOrganizationName()));
    if (!m_customization->GetApplicationName().empty())
        setApplicationName(text(m_customization->GetApplicationName()));
    if (!m_customization->GetApplicationTitle().empty())
        setApplicationDisplayName(text(m_customization->GetApplicationTitle()));
    setApplicationVersion(text(m_customization->GetProductVersion().ToString()));
}

void Application::SetSettingsManager(std::shared_ptr<ISettingsManager> settings)
{
    m_settings = std::move(settings);
}

void Application::SetProductSettingsManager(std::shared_ptr<ISettingsManager> settings)
{
    m_productSettings = std::move(settings);
}

std::shared_ptr<ISettingsManager> Application::GetProductSettingsManager() const
{
    return m_productSettings ? m_productSettings : m_settings;
}

void Application::SetMailSettingsManager(std::shared_ptr<ISettingsManager> settings)
{
    m_mailSettings = std::move(settings);
}

void Application::SetLookAndFeel(std::shared_ptr<ILookAndFeelManager> lookAndFeel)
{
    m_lookAndFeel = std::move(lookAndFeel);
}

std::shared_ptr<ILinksManager> Application::GetLinksManager() const
{
    if (!m_links)
        m_links = std::make_shared<LinksManager>(m_customization);
    return m_links;
}

QString Application::GetUrl(int key) const
{
    return GetLinksManager()->GetUrl(key);
}

void Application::SetMainWindow(QMainWindow* window)
{
    m_mainWindow = window;
}

QMainWindow* Application::GetMainWindow() const
{
    // The QPointer turns null once the window is destroyed, so TryToQuit then skips the closing
    // step.
    return m_mainWindow.data();
}

void Application::SetExternalStimulusGateway(std::shared_ptr<ExternalStimulus::IGateway> gateway)
{
    m_gateway = std::move(gateway);
}

std::string Application::ApplicationName() const
{
    return m_customization ? m_customization->GetApplicationName() : std::string();
}

void Application::Start()
{
    if (m_started)
        return;
    // Set before the signal, so a slot that calls Start again returns at once and sees IsStarted
    // as true.
    m_started = true;
    emit Started();
}

bool Application::TryToQuit()
{
    if (QMainWindow* window = GetMainWindow()) {
        // A window that refuses to close stops the quit before the flag is raised, leaving the
        // program in its running state.
        if (!window->close())
            return false;
    }
    m_quitting = true;
    // Queued, so the caller finishes its work before the event loop ends.
    QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

// With empty `arguments` the present command line is reused without its first entry, the program
// path. Otherwise the text goes over as one single argument and is not split at spaces. If the new
// copy cannot be started, this one keeps running and the quitting flag is unchanged.
bool Application::TryToRestart(Enums::WorkingMode mode, const QString& arguments)
{
    LOG(INFO) << "Restart requested, mode " << int(mode);
    // The new copy starts as this one did, unless told otherwise.
    const QStringList list =
        arguments.isEmpty() ? QCoreApplication::arguments().mid(1) : QStringList{arguments};
    if (!Util::SystemActions()->Restart(list))
        return false;
    m_quitting = true;
    QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

QStringList Application::GetTemporaryFolders() const
{
    return {QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/TranscoderTemp",
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/Temp"};
}

void Application::ClearApplicationTemporaryFiles(int days) const
{
    // With 7 days, at noon on the 10th the cut-off is noon on the 3rd, and files last modified
    // before that go.
    const QDateTime cutOff = QDateTime::currentDateTime().addDays(-days);
    for (const QString& folder : GetTemporaryFolders()) {
        // Hidden files and subfolders are included, symbolic links are skipped. Only files are
        // listed, so emptied folders stay, and a failed removal is logged without ending the loop.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.lastModified() < cutOff && !QFile::remove(info.absoluteFilePath()))
                LOG(WARNING) << "Cannot remove old temporary file " << info.absoluteFilePath().toStdString();
        }
    }
}

} // namespace Velmora::App
