#include "Applications/Reelsmith/Effect/Overlay/LatestPictureMaker.h"

#include <QMetaObject>

#include <glog/logging.h>

#include <exception>

namespace Velmora::Gui {

LatestPictureMaker::LatestPictureMaker(Done done, QObject* parent)
    : QObject(parent)
    , m_done(std::move(done))
    , m_worker([] {
        // A picture the user waits for: not lowered.
        Core::WorkPool::Options options;
        options.name = "rs-picture";
        return options;
    }())
{
}

LatestPictureMaker::~LatestPictureMaker()
{
    // A running job is waited for (one picture, made in a fraction of a second), so nothing it
    // writes outlives its owner; the result it posted is dropped with this object.
    m_waiting = nullptr;
    m_worker.Join();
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
    m_worker.Post([this, job = std::move(job)] {
        QImage picture;
        try {
            picture = job();
        } catch (const std::exception& e) {
            LOG(WARNING) << "A picture could not be made: " << e.what();
        } catch (...) {
            LOG(WARNING) << "A picture could not be made";
        }
        // Queued to the maker's thread (the destructor joins this thread first, so the maker is
        // whole while this posts); a maker destroyed meanwhile drops the call with its events.
        QMetaObject::invokeMethod(
            this, [this, picture] { Finished(picture); }, Qt::QueuedConnection);
    });
}

void LatestPictureMaker::Finished(const QImage& result)
{
    m_running = false;
    const bool drop = m_dropResult;
    m_dropResult = false;
    // The next job starts before this result is handed on, so a handler may request again.
    StartNext();
    if (!drop && m_done)
        m_done(result);
}

} // namespace Velmora::Gui
