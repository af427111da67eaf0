#include "platform/base/startup_heap.h"

#include "platform/base/memory_pages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <sys/mman.h>
#include <unistd.h>
#define VMO_RESERVE_HEAP 1
#endif

namespace vmo {

#ifdef VMO_RESERVE_HEAP
namespace {

// Kept on purpose for the life of the program.
void* g_kept = nullptr;

} // namespace
#endif

void reserveStartupHeap(std::size_t bytes)
{
#ifdef VMO_RESERVE_HEAP
    // Pieces under the C library's mapping threshold come from the heap, mostly one after
    // another. The last one, shrunk where it stands and kept, stays above the others, so that
    // their memory is not given back to the system when they are freed: it serves the
    // allocations of the start-up.
    constexpr std::size_t piece = 124 * 1024;
    constexpr std::size_t maxPieces = 256;
    uintptr_t pieces[maxPieces];
    const std::size_t count = std::min(maxPieces, bytes / piece);
    std::size_t made = 0;
    for (; made < count; ++made) {
        void* p = std::malloc(piece);
        if (!p)
            break;
        pieces[made] = reinterpret_cast<uintptr_t>(p);
    }
    if (made == 0)
        return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t sorted[maxPieces];
    std::copy(pieces, pieces + made, sorted);
    std::sort(sorted, sorted + made);
    // Neighbouring pieces are filled in together.
    uintptr_t lo = sorted[0];
    uintptr_t hi = lo + piece;
    for (std::size_t i = 1; i < made; ++i) {
        if (sorted[i] > hi + page) {
            fillPages(reinterpret_cast<const void*>(lo), hi - lo);
            lo = sorted[i];
        }
        hi = sorted[i] + piece;
    }
    fillPages(reinterpret_cast<const void*>(lo), hi - lo);
    g_kept = std::realloc(reinterpret_cast<void*>(pieces[made - 1]), 16);
    for (std::size_t i = 0; i + 1 < made; ++i)
        std::free(reinterpret_cast<void*>(pieces[i]));
#else
    (void)bytes;
#endif
}

std::size_t startupHeapForFile(const char* path)
{
    struct stat st {};
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return 0;
    return 3 * std::size_t(st.st_size);
}

} // namespace vmo
