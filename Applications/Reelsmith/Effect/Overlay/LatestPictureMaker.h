#pragma once
// Makes pictures on a worker, one at a time, and hands each finished one to the GUI thread. A
// request made while one is being made waits, replacing any older waiting request: however
// fast the requests come, the worker runs at most one behind and the last request is always
// made. Jobs own copies of everything they read.
//
// GUI thread only; a job must not touch GUI objects. A maker destroyed while a job runs waits
// for it to end, and for what the job held to be released, and drops its result.

#include "BaseFacets/WorkPool.h"

#include <QImage>
#include <QObject>

#include <functional>

namespace Velmora::Gui {

class LatestPictureMaker : public QObject
{
    Q_OBJECT

public:
    using Job = std::function<QImage()>;
    using Done = std::function<void(const QImage&)>;

    explicit LatestPictureMaker(Done done, QObject* parent = nullptr);
    ~LatestPictureMaker() override;

    void Request(Job job);
    // Drops the waiting request and the result of the running one.
    void Cancel();
    // A job runs or waits.
    bool IsBusy() const { return m_running || bool(m_waiting); }

private:
    void StartNext();
    void Finished(const QImage& result);

    Done m_done;
    Job m_waiting;
    bool m_running = false;
    bool m_dropResult = false;
    // Last: joined before the rest goes.
    Core::WorkPool m_worker;
};

} // namespace Velmora::Gui
