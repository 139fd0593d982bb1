#include "ProgramToolbox/TerminationSignals.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <vector>

using Velmora::App::TerminationSignalWatcher;

namespace {
volatile std::sig_atomic_t g_previousCalls = 0;
extern "C" void PreviousHandler(int)
{
    g_previousCalls = g_previousCalls + 1;
}
} // namespace

TEST(TerminationSignalWatcher, TermAndIntReachTheHandlerOnTheEventLoopAndOldHandlersReturn)
{
    struct sigaction previous
    {};
    previous.sa_handler = &PreviousHandler;
    sigemptyset(&previous.sa_mask);
    struct sigaction savedTerm
    {
    }, savedInt{};
    ASSERT_EQ(::sigaction(SIGTERM, &previous, &savedTerm), 0);
    ASSERT_EQ(::sigaction(SIGINT, &previous, &savedInt), 0);

    {
        std::vector<int> received;
        TerminationSignalWatcher watcher([&](int signalNumber) { received.push_back(signalNumber); });
        ASSERT_TRUE(watcher.IsActive());
        QSignalSpy spy(&watcher, &TerminationSignalWatcher::SignalReceived);

        // A second watcher would take the handlers from the first one: it stays inactive.
        TerminationSignalWatcher second;
        EXPECT_FALSE(second.IsActive());

        ::raise(SIGTERM);
        // The signal handler only wrote to the pipe; the handler runs when the loop turns.
        EXPECT_TRUE(received.empty());
        ASSERT_TRUE(Velmora::Test::WaitFor([&] { return received.size() == size_t(1); }));
        ::raise(SIGINT);
        ASSERT_TRUE(Velmora::Test::WaitFor([&] { return received.size() == size_t(2); }));

        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
        EXPECT_EQ(spy.count(), 2);
        EXPECT_EQ(watcher.LastSignal(), SIGINT);
        EXPECT_EQ(g_previousCalls, 0);
    }

    // The watcher is gone: the handlers from before it are back.
    ::raise(SIGTERM);
    EXPECT_EQ(g_previousCalls, 1);
    ::sigaction(SIGTERM, &savedTerm, nullptr);
    ::sigaction(SIGINT, &savedInt, nullptr);
}
