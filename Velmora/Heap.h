#pragma once

#include <cstddef>

namespace Velmora {

// Room set aside in the main thread's heap at start-up.
constexpr std::size_t MainHeapReserve = std::size_t{64} << 20;

// Sets `bytes` aside in the heap that the main thread allocates from, so that its allocations up
// to that much are served without growing the heap. Growing it takes the process's address-space
// lock, which threads that map and unmap memory (decoders, probes) hold often; the main thread,
// which runs the window, would keep waiting for them while a long list of files is added. Only
// the allocator's bookkeeping of the room is touched (about one page in 30); the rest costs no
// memory until it is used, and an idle trim gives used pages back as usual. Call it first thing
// in main, before other threads exist. Returns false if the room could not be set aside, and
// under a sanitizer, whose allocator keeps a heap of its own.
bool ReserveMainHeap(std::size_t bytes = MainHeapReserve);

// Up to this much freed memory stays at the top of each thread's heap instead of going back to
// the system at every free, and blocks up to half of it come from the heaps, not from memory
// mapped for each block.
constexpr std::size_t KeptFreeHeap = std::size_t{64} << 20;

// Keeps freed heap memory for the next allocations. By default the allocator hands the free top
// of a thread's heap back to the system as soon as it exceeds twice the largest block freed so far:
// a thread that opens a decoder for every file it probes (about 2 MB of zeroed contexts each) then
// gives those pages back after every file and takes them again, page by page, for the next one,
// each time with the process's address-space lock, which every other thread's page faults and
// mappings wait for. An idle trim (Core::IdleHeapTrim) gives the kept memory back once the work is
// done. Call it first thing in main, before other threads exist. Returns false under a sanitizer,
// whose allocator keeps a heap of its own, or when the allocator refused the settings.
bool KeepFreedHeap(std::size_t bytes = KeptFreeHeap);

} // namespace Velmora
