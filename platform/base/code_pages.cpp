#include "platform/base/code_pages.h"

#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vmo {

#if defined(__linux__) && defined(MADV_POPULATE_READ)
namespace {

struct Range {
    uintptr_t begin;
    uintptr_t end;
};

// The read-only, executable segments of every loaded object, in load order (the program,
// then the libraries it names: what the start-up calls first).
std::vector<Range> codeSegments()
{
    std::vector<Range> ranges;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            auto& list = *static_cast<std::vector<Range>*>(out);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X) && !(ph.p_flags & PF_W))
                    list.push_back({ info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz });
            }
            return 0;
        },
        &ranges);
    return ranges;
}

} // namespace
#endif

CodePagesWarmUp::CodePagesWarmUp()
{
#if defined(__linux__) && defined(MADV_POPULATE_READ)
    std::vector<Range> ranges = codeSegments();
    m_thread = std::jthread([ranges = std::move(ranges)] {
        const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
        // Small steps: the address-space lock is shared only while a step runs.
        const uintptr_t step = 64 * page;
        for (const Range& r : ranges)
            for (uintptr_t at = r.begin & ~(page - 1); at < r.end; at += step) {
                const uintptr_t end = at + step < r.end ? at + step : r.end;
                if (madvise(reinterpret_cast<void*>(at), end - at, MADV_POPULATE_READ) != 0)
                    return; // an old kernel, or a range gone: nothing to gain
            }
    });
#endif
}

} // namespace vmo
