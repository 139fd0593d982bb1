#include "FileListTestSupport.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace Velmora::Test {

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

std::vector<unsigned int> AddFixtures(TranscoderModel& model, const std::vector<QString>& names)
{
    std::vector<std::string> paths;
    for (const QString& name : names)
        paths.push_back(FixturePath(name).toStdString());
    auto uids = model.AddListItems(paths, PresetPtr());
    model.WaitUntilIdle(20000);
    return uids;
}

} // namespace Velmora::Test
