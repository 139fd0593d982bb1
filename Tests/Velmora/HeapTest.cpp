#include "Velmora/Heap.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <vector>

TEST(Heap, ReservedRoomServesTheMainThreadWithoutGrowingTheHeap)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
#endif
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
