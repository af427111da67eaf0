#pragma once
// A program's start-up allocates a few megabytes in many small pieces (class tables, forms,
// scripts). Each page of them is first touched at a page fault of its own, and on a virtual
// machine a fault costs as much as ten microseconds: hundreds of them are a good part of the
// start. Reserving that memory in one step makes the kernel fill the page tables at once.

#include <cstddef>

namespace vmo {

// Grows the heap by about `bytes`, with the pages present, for the allocations that follow.
// Nothing changes in how memory is allocated or given back later; where the C library or
// the kernel cannot do it (or under the address sanitizer), it does nothing.
void reserveStartupHeap(std::size_t bytes);

// What reading the application file at `path` adds to the start-up's allocations (its items,
// their streams and form texts): about three times its size; 0 when it is no regular file.
std::size_t startupHeapForFile(const char* path);

} // namespace vmo
