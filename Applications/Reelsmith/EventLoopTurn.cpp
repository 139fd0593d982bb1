#include "EventLoopTurn.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <ctime>

namespace Velmora::EventLoopTurn {
namespace {

qint64 ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Marks the start of each turn of the GUI thread's event loop: its dispatcher announces every
// round (before it may wait, or when it is asked to deliver what is there without waiting).
struct TurnStart
{
    QPointer<QAbstractEventDispatcher> dispatcher;
    qint64 cpuAtStart = 0;

    void Follow(QAbstractEventDispatcher* current)
    {
        if (!current || current == dispatcher)
            return;
        dispatcher = current;
        cpuAtStart = ThreadCpuNs();
        QObject::connect(current, &QAbstractEventDispatcher::aboutToBlock, current,
                         [this] { cpuAtStart = ThreadCpuNs(); });
        QObject::connect(current, &QAbstractEventDispatcher::awake, current,
                         [this] { cpuAtStart = ThreadCpuNs(); });
    }
};

} // namespace

qint64 SpentNs()
{
    static TurnStart start;
    start.Follow(QAbstractEventDispatcher::instance(QThread::currentThread()));
    return ThreadCpuNs() - start.cpuAtStart;
}

} // namespace Velmora::EventLoopTurn
