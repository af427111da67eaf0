// A run-time package for the loader tests that says on the loader's standard output when
// it is loaded and unloaded, so the order of closing can be checked.

#include "platform/vcl/package.h"

#include <cstdio>

namespace {

void loaded()
{
    std::printf("probe package loaded\n");
    std::fflush(stdout);
}

void unloaded()
{
    std::printf("probe package unloaded\n");
    std::fflush(stdout);
}

} // namespace

VELMORA_PACKAGE("probe", "Loader test probe", loaded, unloaded, nullptr)
