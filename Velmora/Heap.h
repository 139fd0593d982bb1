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

} // namespace Velmora
