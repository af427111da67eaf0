/*
 * Asks Linux to populate the whole pages of a memory block in one madvise call, and compiles to
 * nothing elsewhere.
 */
#include "platform/base/memory_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vmo {

void fillPages(const void* begin, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    static const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    // Rounds the start up and the end down to page borders: with 4096-byte pages, 5000 to 20000
    // becomes 8192 to 16384. A block without a whole page leaves hi <= lo and is skipped.
    const uintptr_t lo = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t hi = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
    if (hi > lo)
        madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

} // namespace vmo
