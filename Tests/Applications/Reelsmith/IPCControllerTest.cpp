#include "Applications/Reelsmith/IPCController.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Watcher : Velmora::App::DefaultProtocolEvents
{
    void OnApplicationQuit(const QString& name) override { quit << name; }
    QStringList quit;
};

} // namespace

TEST(IpcController, OneSingletonThatJoinsLeavesAndReportsModulesThatCannotRun)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    IPC::Controller::Destroy(); // nothing to destroy: no effect
    IPC::Controller* controller = IPC::Controller::Instance();
    EXPECT_EQ(IPC::Controller::Instance(), controller);
    EXPECT_TRUE(controller->IsAlone());
    IPC::Controller::Engine& engine = controller->GetEngine();
    EXPECT_TRUE(engine.GetProtocol()->IsRegistered(&engine));

    // Another member of the family sees this one and hears it leave.
    Watcher watcher;
    Velmora::App::IPCController other(nullptr, nullptr, "other", nullptr, nullptr);
    other.GetProtocol()->RegisterReceiver(&watcher);
    EXPECT_FALSE(controller->IsAlone());
    EXPECT_FALSE(other.IsAlone());

    // No other module is installed beside the test: starting one fails and it is not running.
    engine.RunModule(Velmora::App::AppManager::Recorder, {"--flag"});
    EXPECT_FALSE(engine.IsModuleRunning(Velmora::App::AppManager::Recorder));
    // Without the program's application object the tab request has nobody to go to.
    engine.OnSwitchPresetsTab("Devices");

    const QString name = engine.GetMemberName();
    IPC::Controller::Destroy();
    ASSERT_TRUE(Velmora::Test::WaitFor([&] { return watcher.quit == QStringList{name}; }));
    EXPECT_TRUE(other.IsAlone());
    qputenv("XDG_RUNTIME_DIR", saved);
}
