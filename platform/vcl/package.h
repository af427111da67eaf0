#pragma once
// What a run-time package writes to export its descriptor:
//
//   static void registerAll() { rtti::ClassBinding<TScales>("TScales", "TComponent").factory() ...; }
//   static void unregisterAll() { }   // anything left is removed by the loader anyway
//   VELMORA_PACKAGE("vmo_devices", "Device components", registerAll, unregisterAll, nullptr)
//
// The registration functions may throw; the macro turns that into a failure code, so no
// exception crosses the library boundary.

#include "platform/vcl/package_abi.h"

#include <cstdio>
#include <exception>

#define VELMORA_PACKAGE(NAME, DESCRIPTION, REGISTER, UNREGISTER, PALETTE)                                   \
    namespace {                                                                                              \
    int velmoraPackageRegister()                                                                            \
    {                                                                                                        \
        try {                                                                                                \
            REGISTER();                                                                                      \
            return 0;                                                                                        \
        } catch (const std::exception& e) {                                                                  \
            std::fprintf(stderr, "%s: %s\n", NAME, e.what());                                                \
        } catch (...) {                                                                                      \
        }                                                                                                    \
        return 1;                                                                                            \
    }                                                                                                        \
    void velmoraPackageUnregister()                                                                          \
    {                                                                                                        \
        try {                                                                                                \
            void (*fn)() = UNREGISTER;                                                                       \
            if (fn)                                                                                          \
                fn();                                                                                        \
        } catch (...) {                                                                                      \
        }                                                                                                    \
    }                                                                                                        \
    void velmoraPackagePalette()                                                                             \
    {                                                                                                        \
        try {                                                                                                \
            void (*fn)() = PALETTE;                                                                          \
            if (fn)                                                                                          \
                fn();                                                                                        \
        } catch (...) {                                                                                      \
        }                                                                                                    \
    }                                                                                                        \
    const VelmoraPackage velmoraPackageDescriptor = { VELMORA_PACKAGE_ABI, NAME, DESCRIPTION, velmoraPackageRegister, \
                                                      velmoraPackageUnregister, velmoraPackagePalette };     \
    }                                                                                                        \
    extern "C" __attribute__((visibility("default"))) const VelmoraPackage* velmora_package(void)            \
    {                                                                                                        \
        return &velmoraPackageDescriptor;                                                                    \
    }
