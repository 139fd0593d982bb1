/*
 * Measures the effect of the two heap settings through the counters of glibc and the kernel. The
 * first test compares the heap's size before and after many small allocations, the second counts
 * the page faults of a thread that repeats the same large ones.
 */
#include "Velmora/Heap.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

TEST(Heap, ReservedRoomServesTheMainThreadWithoutGrowingTheHeap)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
    // 24 MiB in blocks of 1000 bytes makes 25165 blocks. The further 8 MiB reserved leave room for
    // malloc's own overhead on each.
    constexpr size_t used = size_t{24} << 20;
    ASSERT_TRUE(Velmora::ReserveMainHeap(used + (size_t{8} << 20)));
    const size_t before = mallinfo2().arena;
    std::vector<void*> blocks;
    blocks.reserve(used / 1000);
    for (size_t n = 0; n < used / 1000; ++n)
        blocks.push_back(std::malloc(1000));
    const size_t after = mallinfo2().arena;
    for (void* block : blocks)
        std::free(block);
    EXPECT_EQ(after, before);
}

TEST(Heap, FreedMemoryStaysWithAThreadThatAllocatesTheSameAgain)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
    ASSERT_TRUE(Velmora::KeepFreedHeap());
    // A probing thread's round per file: decoder contexts of these sizes, zeroed, then freed.
    long faults = -1;
    std::thread([&faults] {
        const size_t sizes[] = {765352, 547712, 547712, 283602};
        auto round = [&sizes] {
            std::vector<void*> blocks;
            for (size_t size : sizes) {
                blocks.push_back(std::malloc(size));
                // Writing is what faults the pages in; malloc alone may leave them untouched.
                std::memset(blocks.back(), 0, size);
            }
            for (void* block : blocks)
                std::free(block);
        };
        // The first round pays for the initial faults and stays out of the measurement. The four
        // blocks add up to 2144366 bytes, about 523 pages of 4 KiB, while the limit below allows
        // fewer than 5 faults a round over 20 rounds.
        round();
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        for (int i = 0; i < 20; ++i)
            round();
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        faults = after.ru_minflt - before.ru_minflt;
    }).join();
    // Pages given back after each round are faulted in again: over 500 a round.
    EXPECT_LT(faults, 100);
}
