// The shared test main turns Qt's warnings about failed connections and wrong-thread use into
// test failures that quote the warning.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

#include <thread>

namespace {

void ConnectToAMissingSignal()
{
    QObject object;
    QObject::connect(&object, SIGNAL(noSuchSignal()), &object, SLOT(deleteLater()));
}

void StartATimerFromAnotherThread()
{
    QTimer timer;
    std::thread([&timer] { timer.start(1000); }).join();
}

void LogAnOrdinaryWarning()
{
    qWarning("an ordinary warning");
}

TEST(TestMain, FailedConnectionFailsTheTestAndNamesTheWarning)
{
    EXPECT_NONFATAL_FAILURE(ConnectToAMissingSignal(), "QObject::connect: No such signal");
}

TEST(TestMain, WrongThreadUseFailsTheTestAlsoFromAnotherThread)
{
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(StartATimerFromAnotherThread(),
                                           "Timers cannot be started from another thread");
}

TEST(TestMain, OtherWarningsPass)
{
    LogAnOrdinaryWarning();
}

} // namespace
