// Shared main of every test executable: one offscreen QApplication per process, with HOME and
// the XDG folders pointed into a scratch folder, so no test writes outside temporary folders.
// Qt's warnings about failed connections and objects used from the wrong thread fail the test
// that caused them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

// Beginnings of Qt's messages that always mean a programming fault: a connection that was not
// made, a call or event that cannot reach its object, an object used from a thread it does not
// live in.
constexpr const char* FaultMessages[] = {
    "QObject::connect",
    "QObject::disconnect: No such",
    "QObject::disconnect: Unexpected",
    "QMetaObject::invokeMethod: No such method",
    "QMetaMethod::invoke: Unable to handle unregistered datatype",
    "QObject::startTimer: Timers cannot be started from another thread",
    "QObject::killTimer: Timers cannot be stopped from another thread",
    "QObject: Cannot create children for a parent that is in a different thread",
    "QObject::setParent: Cannot set parent, new parent is in a different thread",
    "QObject::moveToThread: Current thread",
    "QSocketNotifier: Socket notifiers cannot be enabled or disabled from another thread",
    "QBasicTimer::start: Timers cannot be started from another thread",
    "QBasicTimer::stop: Failed. Possibly trying to stop from a different thread",
    "QPixmap: It is not safe to use pixmaps outside the GUI thread",
    "QCoreApplication::sendEvent: Cannot send events to objects owned by a different thread",
    "Cannot queue arguments of type",
};

QtMessageHandler g_previousHandler = nullptr;
std::atomic<int> g_faultsOutsideTests{0};

// Qt's own tray icon connects to a signal that the offscreen platform does not have: not ours.
constexpr const char* QtOwnMessages[] = {
    "No such signal QPlatformNativeInterface::systemTrayWindowChanged",
};

bool IsFault(QtMsgType type, const QString& message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    for (const char* own : QtOwnMessages)
        if (message.contains(QLatin1String(own)))
            return false;
    for (const char* start : FaultMessages)
        if (message.contains(QLatin1String(start)))
            return true;
    return false;
}

void FailOnQtFaults(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    if (!IsFault(type, message))
        return;
    const std::string where = context.file
        ? std::string(" (at ") + context.file + ":" + std::to_string(context.line) + ")"
        : std::string();
    const std::string text = "Qt reported a failed connection or a wrong-thread use, which fails "
                             "the test: \""
        + message.toStdString() + "\"" + where;
    if (::testing::UnitTest::GetInstance()->current_test_info()) {
        ADD_FAILURE() << text;
    } else {
        ++g_faultsOutsideTests;
        std::fprintf(stderr, "%s [outside any test]\n", text.c_str());
    }
}

// The run's folder, checked and removed at the very end of the process: after the objects that
// live until then (background pools among them) have stopped and cleaned up after themselves.
std::string g_runDir;
pid_t g_mainPid = 0;
bool g_passed = false;

void CheckAndRemoveRunFolder()
{
    if (getpid() != g_mainPid)
        return; // a forked child that called exit()
    // Anything a test left in the temporary folder (a folder whose removal failed while a job
    // still wrote into it, say) is a fault of that test.
    std::string left;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(g_runDir + "/tmp", ec))
        left += (left.empty() ? "" : ", ") + entry.path().filename().string();
    // The folder goes as bytes: QTemporaryDir cannot remove names that are not UTF-8, which
    // tests make on purpose.
    std::filesystem::remove_all(std::filesystem::path(g_runDir), ec);
    if (left.empty())
        return;
    std::fprintf(stderr, "The tests left files in their temporary folder: %s\n", left.c_str());
    if (g_passed) {
        std::fflush(nullptr);
        _exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // Tests that need a real window (OpenGL; reelsmith_test DISPLAY) run on the X display that
    // scripts/test starts for the run (Xvfb), where there is one; all others offscreen.
    const QByteArray display = qgetenv("REELSMITH_TEST_DISPLAY");
    if (qEnvironmentVariableIsSet("REELSMITH_TEST_NEEDS_DISPLAY") && !display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_HASH_SEED", "0");
    // A model's items touched from a thread that is not the model's end the test
    // (TranscodeBase/ItemOwner.h).
    qputenv("REELSMITH_OWNER_CHECKS", "1");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    // With TZ unset glibc reads the zone again at every local time conversion, freeing its copy
    // of the name each time, on whichever thread converts (the settings writer, glog, Qt):
    // naming the default zone makes it read once.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");

    QTemporaryDir runDir(QDir::tempPath() + "/reelsmith-test-XXXXXX");
    if (!runDir.isValid())
        return 3;
    const QByteArray root = runDir.path().toUtf8();
    // Removed at exit, once every object of the process is gone.
    runDir.setAutoRemove(false);
    g_runDir = root.toStdString();
    g_mainPid = getpid();
    std::atexit(CheckAndRemoveRunFolder);
    qputenv("REELSMITH_TEST_RUN_DIR", root);
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_STATE_HOME", root + "/state");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    // Temporary files of this process (and of the programs it starts) go in a folder of its own:
    // what is left there when the tests end fails this executable, by name.
    const QByteArray tmp = root + "/tmp";
    qputenv("TMPDIR", tmp);
    for (const char* sub : {"/home", "/config", "/data", "/cache", "/state", "/runtime", "/tmp"})
        QDir().mkpath(QString::fromUtf8(root + sub));
    QFile::setPermissions(QString::fromUtf8(root + "/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No test may find the machine's own USB devices: a phone plugged in would open the modal
    // device detection dialog. Tests that want devices install their own list.
    {
        QFile usb(QString::fromUtf8(root + "/usb-devices.json"));
        if (usb.open(QIODevice::WriteOnly))
            usb.write("[]");
    }
    qputenv("REELSMITH_TEST_USB_DEVICES", root + "/usb-devices.json");

    g_previousHandler = qInstallMessageHandler(FailOnQtFaults);
    QStandardPaths::setTestModeEnabled(true);
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName("Velmora");
        QApplication::setApplicationName("ReelsmithTests");
        result = RUN_ALL_TESTS();
    }
    if (result == 0 && g_faultsOutsideTests.load() != 0)
        result = 1;
    g_passed = result == 0;
    return result;
}
