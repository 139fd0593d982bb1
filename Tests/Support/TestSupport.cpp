/*
 * Resolves folders compiled in by the build or set by the test main, prepares the environment for
 * a freshly started program, and offers waits that keep the event loop running. RunTimersDueWithin
 * is a WaitFor on a marker timer, and FifoInPlace probes its own FIFO to find and release readers.
 * RunFolder() reads a variable that the shared main sets, so it is empty in a process without that
 * main.
 */
#include "Support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Test {

QString FixturePath(const QString& name)
{
    return QDir(QStringLiteral(REELSMITH_FIXTURES_DIR)).filePath(name);
}

QString ResourcePath(const QString& name)
{
    return QDir(QStringLiteral(REELSMITH_RESOURCES_DIR)).filePath(name);
}

QString BinFolder()
{
    return QStringLiteral(REELSMITH_BIN_DIR);
}

QString RunFolder()
{
    return qEnvironmentVariable("REELSMITH_TEST_RUN_DIR");
}

QProcessEnvironment FreshUserEnvironment(const QString& root)
{
    const QDir folder(root);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("USER", "tester");
    env.insert("HOME", folder.filePath("home"));
    for (const char* kind : {"config", "data", "cache", "state"}) {
        // One word gives both the folder and the variable: "config" makes root/config and sets
        // XDG_CONFIG_HOME to it.
        QDir().mkpath(folder.filePath(kind));
        env.insert(QString("XDG_%1_HOME").arg(QString(kind).toUpper()), folder.filePath(kind));
    }
    QDir().mkpath(folder.filePath("home"));
    for (const char* test :
         {"REELSMITH_TEST_THROW", "REELSMITH_RESOURCES_DIR", "REELSMITH_TEST_NEEDS_DISPLAY"})
        env.remove(test);
    return env;
}

QString ArtefactFolder()
{
    const QString dir = QDir(QStringLiteral(REELSMITH_BUILD_DIR)).filePath("artefacts");
    QDir().mkpath(dir);
    return dir;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer limit(timeoutMs);
    while (!condition()) {
        // Asked once more at the limit, as the condition may have come true since the check above.
        if (limit.hasExpired())
            return condition();
        QTest::qWait(10);
    }
    return true;
}

void RunTimersDueWithin(int ms)
{
    bool due = false;
    QTimer marker;
    marker.setSingleShot(true);
    // A coarse timer may fire up to 5% early and so overtake the timers the marker has to follow.
    marker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&marker, &QTimer::timeout, [&due] { due = true; });
    marker.start(ms);
    WaitFor([&due] { return due; }, ms + kGenerousMs);
}

FifoInPlace::FifoInPlace(const QString& path)
    : m_path(QFile::encodeName(path))
{
    // mkfifo fails where a file already exists, so the FIFO is made beside it and renamed over it
    // in one step.
    const QByteArray aside = m_path + ".fifo";
    m_made =
        ::mkfifo(aside.constData(), 0600) == 0 && std::rename(aside.constData(), m_path.constData()) == 0;
}

FifoInPlace::~FifoInPlace()
{
    // Called for its side effect only: the answer is dropped.
    HasReader();
}

bool FifoInPlace::HasReader() const
{
    // A writer opens without blocking only while a reader has the FIFO open (ENXIO otherwise);
    // closing it at once gives the reader the end of the FIFO.
    const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool OpenGlAvailable()
{
    QOpenGLContext context;
    return context.create();
}

bool HasTestDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
        && qEnvironmentVariableIsSet("REELSMITH_TEST_NEEDS_DISPLAY");
}

} // namespace Velmora::Test
