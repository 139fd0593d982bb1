#include "Support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QTest>
#include <QTimer>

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
    marker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&marker, &QTimer::timeout, [&due] { due = true; });
    marker.start(ms);
    WaitFor([&due] { return due; }, ms + kGenerousMs);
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
