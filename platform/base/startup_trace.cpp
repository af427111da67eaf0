/*
 * Prints timed start-up marks while an environment variable is present.
 */
#include "platform/base/startup_trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vmo {

void startupMark(const char* what)
{
    // Looked up once, at the first mark; an empty value counts as set.
    static const bool on = std::getenv("VELMORA_STARTUP_TRACE") != nullptr;
    if (!on)
        return;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "startup: %.3f %s\n", double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6, what);
    std::fflush(stderr);
}

} // namespace vmo
