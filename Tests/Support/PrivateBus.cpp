/*
 * Writes a bus configuration into the given folder, starts a daemon on it through a small shell
 * script and reads the address the daemon prints. The shell ties the daemon's life to an input
 * pipe held by this process: closing the pipe, on destruction or because the process died, ends
 * both.
 */
#include "Support/PrivateBus.h"

#include "Support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace Velmora::Test {

PrivateBus::PrivateBus(const QString& folder, const QString& servicesFolder)
{
    const QString config = QDir(folder).filePath("bus.conf");
    QFile file(config);
    // A constructor cannot use the ASSERT macros, which return, so after a failure the steps go on
    // and the address may stay empty.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << config.toStdString();
    file.write(QString("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:path=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "%2"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
                   .arg(QDir(folder).filePath("bus"),
                        servicesFolder.isEmpty()
                            ? QString()
                            : QString("  <servicedir>%1</servicedir>\n").arg(servicesFolder))
                   .toUtf8());
    // Closing flushes the text, which the daemon must find complete.
    file.close();
    // The system's, named by its full path: tests put stand-ins of their own on PATH.
    const QString daemon =
        QStandardPaths::findExecutable("dbus-daemon", {"/usr/local/bin", "/usr/bin", "/bin"});
    EXPECT_FALSE(daemon.isEmpty()) << "no dbus-daemon";
    // The services it starts find the system's programs, whatever the test put on PATH.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    // The daemon runs in the background while `read` blocks on the pipe. At end of input the shell
    // kills the daemon and waits for it, so the shell finishes last.
    m_daemon.start("/bin/sh",
                   {"-c",
                    "\"$0\" --config-file=\"$1\" --nofork --print-address=1 & "
                    "read -r _; kill $!; wait $!",
                    daemon, config});
    QByteArray printed;
    // The address may arrive in pieces, so output is gathered up to the newline. A daemon that
    // exits or stays silent too long ends the loop.
    while (!printed.contains('\n') && m_daemon.state() != QProcess::NotRunning
           && m_daemon.waitForReadyRead(kGenerousMs))
        printed += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(printed.trimmed());
    EXPECT_TRUE(m_address.startsWith("unix:path=")) << daemon.toStdString() << ": " << printed.data();
}

PrivateBus::~PrivateBus()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    // Gives `read` its end of input; the wait then covers the daemon's exit too.
    m_daemon.closeWriteChannel();
    m_daemon.waitForFinished(kGenerousMs);
}

} // namespace Velmora::Test
