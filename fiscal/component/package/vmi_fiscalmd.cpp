// The run-time package vmi_fiscalmd: the fiscal printer component and the log file for
// scripts. It links libfprinterlib.so.1; without that library the package does not load.
#include "fiscal/component/fiscal_bindings.h"

#include "platform/vcl/package.h"
#include "platform/vcl/palette.h"

namespace {
// Only the development environment runs this, when it loads the package.
void registerFiscalPalette()
{
    vmo::vcl::RegisterComponents(QStringLiteral("Velmora Fiscal"), { QStringLiteral("TwDatecsFP3530"), QStringLiteral("TwLogFile") });
}
} // namespace

VELMORA_PACKAGE("vmi_fiscalmd", "Fiscal printer and log file", vmo::fiscal::registerFiscalBindings,
                vmo::fiscal::unregisterFiscalBindings, registerFiscalPalette)
