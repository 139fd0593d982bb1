#include "Velmora/Heap.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace Velmora {

namespace {

// Blocks under the size from which the allocator maps memory of its own, so that they come from
// the heap; large enough that their bookkeeping touches few pages.
constexpr std::size_t ReserveBlock = 120 * 1024;

// The highest block of the room, kept for the life of the process: while it lies above the freed
// blocks, they are not the heap's free end, which the allocator would give back at once.
void* volatile g_heapEndMark = nullptr;

} // namespace

bool ReserveMainHeap(std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' allocators keep heaps of their own.
    static_cast<void>(bytes);
    return false;
#else
    std::vector<void*> blocks;
    blocks.reserve(bytes / ReserveBlock + 1);
    for (std::size_t room = 0; room <= bytes; room += ReserveBlock) {
        void* block = std::malloc(ReserveBlock);
        if (!block)
            break;
        blocks.push_back(block);
    }
    const bool reserved = blocks.size() > bytes / ReserveBlock;
    const auto highest = std::max_element(blocks.begin(), blocks.end(), std::less<void*>());
    if (reserved) {
        g_heapEndMark = *highest;
        blocks.erase(highest);
    }
    for (void* block : blocks)
        std::free(block);
    return reserved;
#endif
}

bool KeepFreedHeap(std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    static_cast<void>(bytes);
    return false;
#else
    // Setting either value fixes both: the allocator no longer moves them as blocks are freed.
    const bool mapped = mallopt(M_MMAP_THRESHOLD, int(bytes / 2)) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, int(bytes)) == 1;
    return mapped && kept;
#endif
}

} // namespace Velmora
