#pragma once

#include "ProgramShell/ICustomizationManager.h"
#include "ProgramShell/ILinksManager.h"
#include "ProgramShell/ILookAndFeelManager.h"
#include "ProgramShell/ISettingsManager.h"
#include "ProgramShell/Splash.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>

#include <memory>

class QMainWindow;

namespace Velmora::ExternalStimulus {
class IGateway;
} // namespace Velmora::ExternalStimulus

namespace Velmora::Enums {
enum WorkingMode : int {
    WorkingModeNormal = 0,
    // Restart after an OpenGL switch.
    WorkingModeOpenGLSwitch = 1,
};
} // namespace Velmora::Enums

namespace Velmora::App {

// The program's QApplication: keeps the customization, the settings stores, the look and feel,
// the links, the main window and the start and quit state.
class Application : public QApplication
{
    Q_OBJECT

public:
    // Age in days after which the program's temporary files are removed at start.
    static constexpr int DAYS_TO_FILE_EXPIRE = 7;

    Application(int& argc, char** argv);
    ~Application() override;

    static Application* Instance();
    // True when this process was started by an installer only to check it can run; such a
    // process ends at once. Never the case for this program.
    static bool CheckRunnedInstaller();

    // Installs the customization. With `applyIdentity` the application's organization, name,
    // display name and version follow the customization.
    void SetCustomizationManager(std::shared_ptr<ICustomizationManager> manager, bool applyIdentity);
    std::shared_ptr<ICustomizationManager> GetCustomizationManager() const { return m_customization; }

    void SetSettingsManager(std::shared_ptr<ISettingsManager> settings);
    std::shared_ptr<ISettingsManager> GetSettingsManager() const { return m_settings; }
    // The product store; the application store when no product store was registered.
    void SetProductSettingsManager(std::shared_ptr<ISettingsManager> settings);
    std::shared_ptr<ISettingsManager> GetProductSettingsManager() const;
    bool HasProductSettingsManager() const { return m_productSettings != nullptr; }
    void SetMailSettingsManager(std::shared_ptr<ISettingsManager> settings);
    std::shared_ptr<ISettingsManager> GetMailSettingsManager() const { return m_mailSettings; }

    void SetLookAndFeel(std::shared_ptr<ILookAndFeelManager> lookAndFeel);
    std::shared_ptr<ILookAndFeelManager> GetLookAndFeel() const { return m_lookAndFeel; }

    // Made from the customization on first use.
    std::shared_ptr<ILinksManager> GetLinksManager() const;
    QString GetUrl(int key) const;

    void SetMainWindow(QMainWindow* window);
    QMainWindow* GetMainWindow() const;

    void SetExternalStimulusGateway(std::shared_ptr<ExternalStimulus::IGateway> gateway);
    std::shared_ptr<ExternalStimulus::IGateway> GetExternalStimulusGateway() const { return m_gateway; }

    std::shared_ptr<ISplash> GetSplash() const { return m_splash; }

    // The customization's application name ("" before one is installed).
    std::string ApplicationName() const;

    bool IsStarted() const { return m_started; }
    virtual void Start();
    bool IsQuitting() const { return m_quitting; }
    // Closes the main window (which may refuse) and ends the event loop; false when refused.
    virtual bool TryToQuit();
    // Starts a new copy of the program (through the system actions) and quits this one.
    virtual bool TryToRestart(Enums::WorkingMode mode, const QString& arguments);

    // Folders that hold the program's temporary files.
    QStringList GetTemporaryFolders() const;
    // Removes files in the temporary folders not modified for `days` days.
    void ClearApplicationTemporaryFiles(int days) const;

signals:
    void AutoUpdateCheckRequested();
    void Started();

private:
    std::shared_ptr<ICustomizationManager> m_customization;
    std::shared_ptr<ISettingsManager> m_settings;
    std::shared_ptr<ISettingsManager> m_productSettings;
    std::shared_ptr<ISettingsManager> m_mailSettings;
    std::shared_ptr<ILookAndFeelManager> m_lookAndFeel;
    mutable std::shared_ptr<ILinksManager> m_links;
    std::shared_ptr<ExternalStimulus::IGateway> m_gateway;
    std::shared_ptr<ISplash> m_splash;
    QPointer<QMainWindow> m_mainWindow;
    bool m_started = false;
    bool m_quitting = false;
};

} // namespace Velmora::App
