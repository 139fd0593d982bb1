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

// Marks the start of each turn of the thread's event loop: its dispatcher announces every round
// (before it may wait, or when it is asked to deliver what is there without waiting).
struct TurnStart
{
    QPointer<QAbstractEventDispatcher> dispatcher;
    QMetaObject::Connection blocking;
    QMetaObject::Connection awake;
    Clock clock = &ThreadCpuNs;
    qint64 cpuAtStart = 0;
    quint64 number = 0;

    ~TurnStart() { Disconnect(); }

    void Follow(QAbstractEventDispatcher* current)
    {
        if (!current || current == dispatcher)
            return;
        Disconnect();
        dispatcher = current;
        cpuAtStart = clock();
        blocking =
            QObject::connect(current, &QAbstractEventDispatcher::aboutToBlock, current, [this] { Begin(); });
        awake = QObject::connect(current, &QAbstractEventDispatcher::awake, current, [this] { Begin(); });
    }

    void Begin()
    {
        cpuAtStart = clock();
        ++number;
    }

    // A thread's record ends with the thread, possibly before its dispatcher.
    void Disconnect()
    {
        QObject::disconnect(blocking);
        QObject::disconnect(awake);
    }
};

TurnStart& ThisThreadsTurn()
{
    thread_local TurnStart start;
    start.Follow(QAbstractEventDispatcher::instance(QThread::currentThread()));
    return start;
}

} // namespace

qint64 SpentNs()
{
    const TurnStart& turn = ThisThreadsTurn();
    return turn.clock() - turn.cpuAtStart;
}

void SetThreadClock(Clock clock)
{
    TurnStart& turn = ThisThreadsTurn();
    turn.clock = clock ? clock : &ThreadCpuNs;
    turn.cpuAtStart = turn.clock();
}

quint64 Number()
{
    return ThisThreadsTurn().number;
}

} // namespace Velmora::EventLoopTurn
