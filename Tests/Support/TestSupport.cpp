#include "Support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

namespace Velmora::Test {

QString FixturePath(const QString& name)
{
    return QDir(QStringLiteral(REELSMITH_FIXTURES_DIR)).filePath(name);
}

QString ResourcePath(const QString& name)
{
    return QDir(QStringLiteral(REELSMITH_RESOURCES_DIR)).filePath(name);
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
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return condition();
        QTest::qWait(10);
    }
    return true;
}

} // namespace Velmora::Test
