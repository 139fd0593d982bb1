#pragma once

#include "CrosstalkKeeper/AppManager.h"
#include "CrosstalkKeeper/DefaultProtocol.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Velmora::App {

class ICustomizationManager;
class IpcChannel;

// This application's membership in the family's message exchange. Every member listens on a
// local socket "<name>.<pid>" in a folder of its own user's runtime directory
// ($XDG_RUNTIME_DIR/Velmora-ipc, mode 0700); connections from other users are refused and no
// message may exceed DefaultProtocol::MaxMessageSize. Joining announces NewApplication to the
// other members, leaving ApplicationQuit. Received messages are dispatched by the protocol on the
// thread that made the controller (make it on the GUI thread). When the folder is not safe the
// controller stays alone and sends nothing.
class IPCController
{
public:
    // Orders member names (unused by this build; kept for callers that pass one).
    using CompareFunction = std::function<bool(const QString&, const QString&)>;
    // Names of the applications this one cares about; empty: all.
    using AppListFunction = std::function<QStringList()>;
    using RunCallback = std::function<void()>;
    // True when the module need not be started (it is handled otherwise).
    using RunCondition = std::function<bool(AppManager::AppID, std::shared_ptr<ICustomizationManager>)>;

    // `name` empty: the customization's application id, else the application name. A null
    // protocol makes a new one.
    IPCController(std::shared_ptr<ICustomizationManager> customization, CompareFunction compare,
                  const QString& name, AppListFunction appList, std::shared_ptr<DefaultProtocol> protocol);
    virtual ~IPCController();
    IPCController(const IPCController&) = delete;
    IPCController& operator=(const IPCController&) = delete;

    std::shared_ptr<DefaultProtocol> GetProtocol() const { return m_protocol; }
    QString GetMemberName() const { return m_name; }
    QString GetChannelFolder() const;
    bool IsListening() const;

    // True when no other member of the family is running.
    bool IsAlone() const;
    // Sends a message to every other member; returns how many received it.
    int Broadcast(ProtocolMessage message) const;

    // Starts another module with `arguments`. `condition` true: nothing is started and `started`
    // runs. Otherwise `started` runs once the program was launched, `failed` when it is not
    // installed or could not be launched. The callbacks run before Run returns.
    void Run(AppManager::AppID id, const QStringList& arguments, const RunCallback& started,
             const RunCallback& failed, const RunCondition& condition = DefaultRunCondition);
    static bool DefaultRunCondition(AppManager::AppID, std::shared_ptr<ICustomizationManager>)
    {
        return false;
    }

private:
    std::shared_ptr<ICustomizationManager> m_customization;
    std::shared_ptr<DefaultProtocol> m_protocol;
    QString m_name;
    std::unique_ptr<IpcChannel> m_channel;
};

} // namespace Velmora::App
