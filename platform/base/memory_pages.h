#pragma once
// Freshly allocated memory costs a page fault for each 4 KiB page first written, and on a
// virtual machine each fault is dear: asking for the pages of a large block in one call is
// several times cheaper than writing them one by one.

#include <cstddef>

namespace vmo {

// Has the whole pages inside [begin, begin + bytes) made present and writable; their contents
// do not change. Does nothing where the system cannot (before Linux 5.14).
void fillPages(const void* begin, std::size_t bytes);

} // namespace vmo
