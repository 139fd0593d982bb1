/*
 * Makes the process a member of the applications' message exchange: a lazily created singleton
 * owns an Engine, which stays registered as the protocol's receiver while it lives. Incoming calls
 * are logged or become a preset tab switch. Outgoing module starts are tracked in a map of running
 * flags.
 */
#include "Applications/Reelsmith/IPCController.h"

#include "Applications/Reelsmith/MainWindow/Application.h"
#include "Applications/Reelsmith/Presets/PresetsController.h"

#include <glog/logging.h>

namespace IPC {

Controller* Controller::s_instance = nullptr;

Controller* Controller::Instance()
{
    if (!s_instance)
        s_instance = new Controller();
    return s_instance;
}

void Controller::Destroy()
{
    delete s_instance;
    // Clearing the pointer lets a later Instance() build a new controller instead of returning the
    // deleted one.
    s_instance = nullptr;
}

Controller::Controller()
    : m_engine(std::make_unique<Engine>())
{
}

Controller::~Controller() = default;

bool Controller::IsAlone() const
{
    return m_engine->IsAlone();
}

namespace {
std::shared_ptr<Velmora::App::ICustomizationManager> Customization()
{
    ConverterApplication* app = ConverterApplication::Instance();
    return app ? app->GetCustomizationManager() : nullptr;
}
} // namespace

Controller::Engine::Engine()
    : Velmora::App::IPCController(Customization(), nullptr, QString(), nullptr, nullptr)
{
    GetProtocol()->RegisterReceiver(this);
}

Controller::Engine::~Engine()
{
    // Unregisters before the base classes are destroyed, so the protocol does not keep a receiver
    // that is gone.
    GetProtocol()->UnregisterReceiver(this);
}

void Controller::Engine::OnNewApplication(const QString& name)
{
    VLOG(30) << "OnNewMember: " << name.toStdString();
}

void Controller::Engine::OnApplicationQuit(const QString& name)
{
    VLOG(30) << "OnMemberQuit: " << name.toStdString();
}

void Controller::Engine::OnSwitchPresetsTab(const QString& tab)
{
    ConverterApplication* app = ConverterApplication::Instance();
    if (!app)
        return;
    if (const auto presets = app->GetPresetsController())
        presets->SwitchPresetsTab(tab.toUtf8().toStdString());
}

void Controller::Engine::RunModule(Velmora::App::AppManager::AppID id, const QStringList& arguments)
{
    // Set before Run so that the failure callback, even if it comes at once, has the last word and
    // resets the flag.
    m_modules[id] = true;
    Run(
        id, arguments, [] {},
        [this, id] {
            LOG(ERROR) << "Can't run " << int(id);
            m_modules[id] = false;
        },
        &Velmora::App::IPCController::DefaultRunCondition);
}

} // namespace IPC
