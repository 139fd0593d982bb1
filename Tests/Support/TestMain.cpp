// Shared main of every test executable: one offscreen QApplication per process, with HOME and
// the XDG folders pointed into a scratch folder, so no test writes outside temporary folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_HASH_SEED", "0");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");

    QTemporaryDir runDir(QDir::tempPath() + "/reelsmith-test-XXXXXX");
    if (!runDir.isValid())
        return 3;
    const QByteArray root = runDir.path().toUtf8();
    qputenv("REELSMITH_TEST_RUN_DIR", root);
    qputenv("HOME", root + "/home");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_STATE_HOME", root + "/state");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    for (const char* sub : {"/home", "/config", "/data", "/cache", "/state", "/runtime"})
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

    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Velmora");
    QApplication::setApplicationName("ReelsmithTests");

    return RUN_ALL_TESTS();
}
