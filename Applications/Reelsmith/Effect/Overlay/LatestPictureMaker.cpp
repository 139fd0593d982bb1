#include "Applications/Reelsmith/Effect/Overlay/LatestPictureMaker.h"

#include <QtConcurrent/QtConcurrentRun>

#include <glog/logging.h>

#include <exception>

namespace Velmora::Gui {

LatestPictureMaker::LatestPictureMaker(Done done, QObject* parent)
    : QObject(parent)
    , m_done(std::move(done))
{
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, &LatestPictureMaker::Finished);
}

LatestPictureMaker::~LatestPictureMaker()
{
    // A running job is waited for (one picture, made in a fraction of a second), so nothing it
    // writes outlives its owner; its result goes nowhere.
    m_watcher.disconnect(this);
    m_waiting = nullptr;
    m_watcher.waitForFinished();
}

void LatestPictureMaker::Request(Job job)
{
    m_waiting = std::move(job);
    if (!m_running)
        StartNext();
}

void LatestPictureMaker::Cancel()
{
    m_waiting = nullptr;
    m_dropResult = m_running;
}

void LatestPictureMaker::StartNext()
{
    if (!m_waiting)
        return;
    Job job = std::move(m_waiting);
    m_waiting = nullptr;
    m_running = true;
    m_dropResult = false;
    m_watcher.setFuture(QtConcurrent::run([job = std::move(job)]() mutable -> QImage {
        // The job and what it holds (a folder, say) go before the future reports the end: the
        // pool deletes its own copy only after that, when the owner may be gone already.
        const Job run = std::move(job);
        job = nullptr;
        try {
            return run();
        } catch (const std::exception& e) {
            LOG(WARNING) << "A picture could not be made: " << e.what();
        } catch (...) {
            LOG(WARNING) << "A picture could not be made";
        }
        return QImage();
    }));
}

void LatestPictureMaker::Finished()
{
    m_running = false;
    const bool drop = m_dropResult;
    m_dropResult = false;
    const QImage result = m_watcher.result();
    // The next job starts before this result is handed on, so a handler may request again.
    StartNext();
    if (!drop && m_done)
        m_done(result);
}

} // namespace Velmora::Gui
