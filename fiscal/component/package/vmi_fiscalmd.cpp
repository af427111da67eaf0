// The run-time package vmi_fiscalmd: the fiscal printer component and the log file for
// scripts. It links libfprinterlib.so.1; without that library the package does not load.
#include "fiscal/component/fiscal_bindings.h"

#include "platform/vcl/package.h"

// The palette procedure runs only in the development environment, when it loads the package.
VELMORA_PACKAGE("vmi_fiscalmd", "Fiscal printer and log file", vmo::fiscal::registerFiscalBindings,
                vmo::fiscal::unregisterFiscalBindings, vmo::fiscal::registerFiscalPalette)
