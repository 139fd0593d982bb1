#pragma once

#include "CrosstalkKeeper/AppManager.h"
#include "CrosstalkKeeper/IPCController.h"

#include <QMap>
#include <QStringList>

#include <memory>

namespace IPC {

// The program's membership in the message exchange of the family's applications: which of them
// start and quit, switching the preset panel's tab on request, whether this instance is alone,
// starting other modules. A process-wide singleton made on the GUI thread, so that messages are
// handled there.
class Controller
{
public:
    class Engine;

    static Controller* Instance();
    static void Destroy();

    bool IsAlone() const;
    Engine& GetEngine() const { return *m_engine; }

private:
    Controller();
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    std::unique_ptr<Engine> m_engine;
    static Controller* s_instance;
};

class Controller::Engine : public Velmora::App::DefaultProtocolEvents, public Velmora::App::IPCController
{
public:
    Engine();
    ~Engine() override;

    void OnNewApplication(const QString& name) override;
    void OnApplicationQuit(const QString& name) override;
    void OnSwitchPresetsTab(const QString& tab) override;

    // Starts another module; it counts as running until starting it fails.
    void RunModule(Velmora::App::AppManager::AppID id, const QStringList& arguments);
    bool IsModuleRunning(Velmora::App::AppManager::AppID id) const { return m_modules.value(id, false); }

private:
    QMap<Velmora::App::AppManager::AppID, bool> m_modules;
};

} // namespace IPC
