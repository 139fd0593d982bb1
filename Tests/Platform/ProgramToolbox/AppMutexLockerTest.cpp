/*
 * Checks that a named lock has one holder at a time, first between two lockers in one process,
 * then against a forked child. Each test takes a fresh name, so tests running side by side cannot
 * block each other.
 */
#include "ProgramToolbox/AppMutexLocker.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <sys/wait.h>
#include <unistd.h>

using Velmora::Util::AppMutexLocker;

namespace {

QString UniqueName()
{
    return "{" + QUuid::createUuid().toString(QUuid::WithoutBraces) + "}";
}

} // namespace

TEST(AppMutexLocker, OneHolderAtATimeAndTakingAgainKeepsIt)
{
    const QString name = UniqueName();
    AppMutexLocker first({name});
    AppMutexLocker second({name});
    ASSERT_TRUE(first.TryLock());
    EXPECT_TRUE(first.TryLock()); // already held: still held, nothing released in between
    EXPECT_FALSE(second.TryLock());
    EXPECT_FALSE(second.IsLocked());
    first.Unlock();
    EXPECT_TRUE(second.TryLock());
    EXPECT_FALSE(first.TryLock());
}

TEST(AppMutexLocker, AnotherProcessIsRefusedAndAGoneHolderLeavesNothing)
{
    const QString name = UniqueName();
    AppMutexLocker mine({name});
    ASSERT_TRUE(mine.TryLock());
    const auto childTries = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            // The child leaves through _exit, so no destructor runs and the lock is not given back
            // by Unlock. That makes it the vanished holder checked at the end.
            AppMutexLocker other({name});
            ::_exit(other.TryLock() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_FALSE(childTries());
    mine.Unlock();
    EXPECT_TRUE(childTries());
    // The child ended while holding it: the lock is free again.
    EXPECT_TRUE(mine.TryLock());
}
