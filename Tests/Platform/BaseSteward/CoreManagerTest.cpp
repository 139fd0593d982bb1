/*
 * Takes the process-wide CoreManager through two rounds of start, wait and shutdown and checks
 * that the media core comes up and goes down with it. Initialize leaves the work to another
 * thread, so the test calls WaitUntilInitialized before it looks at any state. Uninitialize ends a
 * round and leaves the same instance ready for the next start.
 */
#include "BaseSteward/CoreManager.h"
#include "MediaEngine/MediaCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Velmora::Core::CoreManager;

TEST(CoreManager, StartsTheMediaCoreOnAWorkerAndStopsItAtUninitialize)
{
    CoreManager* core = CoreManager::Instance();
    ASSERT_EQ(core, CoreManager::Instance());
    std::atomic<bool> ready{false};
    std::thread::id readyThread;
    core->Initialize(
        [&] {
            // Stored before the atomic flag, so the plain thread id can be read without a race
            // once ready has loaded as true.
            readyThread = std::this_thread::get_id();
            ready = true;
        },
        {}, nullptr);
    // A second start while starting or started is ignored.
    core->Initialize([] { FAIL() << "second start"; }, {}, nullptr);
    core->WaitUntilInitialized();
    EXPECT_TRUE(core->IsInitialized());
    EXPECT_TRUE(Velmora::Media::IsMediaCoreInitialized());
    EXPECT_TRUE(ready.load());
    EXPECT_NE(readyThread, std::this_thread::get_id());

    core->Uninitialize();
    EXPECT_FALSE(core->IsInitialized());
    EXPECT_FALSE(Velmora::Media::IsMediaCoreInitialized());
    EXPECT_FALSE(core->GetEncoderPolicy());

    // Waiting without a start returns at once; the core can be started again.
    core->WaitUntilInitialized();
    core->Initialize({}, {}, nullptr);
    core->WaitUntilInitialized();
    EXPECT_TRUE(Velmora::Media::IsMediaCoreInitialized());
    core->Uninitialize();
    core->Uninitialize(); // twice is harmless
    EXPECT_FALSE(Velmora::Media::IsMediaCoreInitialized());
}
