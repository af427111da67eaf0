#pragma once
/* The one symbol a run-time package exports. Plain C, so the host and the package agree
 * whatever compiler flags each was built with; nothing may throw across it. */

#include <stdint.h>

#define VELMORA_PACKAGE_ABI 0x564D5001u /* "VMP" version 1; also covers the C++ ABI of the platform */
#define VELMORA_PACKAGE_SYMBOL "velmora_package"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VelmoraPackage {
    uint32_t abi;              /* VELMORA_PACKAGE_ABI */
    const char* name;          /* module name its registrations are tagged with */
    const char* description;   /* shown in package lists */
    int (*registerPackage)(void);   /* 0 on success */
    void (*unregisterPackage)(void);
    void (*registerPalette)(void);  /* the development environment's palette; may be null */
} VelmoraPackage;

typedef const VelmoraPackage* (*VelmoraPackageEntry)(void);

#ifdef __cplusplus
}
#endif
