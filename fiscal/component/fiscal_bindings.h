#pragma once
// What scripts see of the fiscal printer component and the log file: registered when the
// run-time package vmi_fiscalmd is loaded, taken back when it is unloaded.

namespace vmo::fiscal {

void registerFiscalBindings();
void unregisterFiscalBindings();
// Puts TwDatecsFP3530 and TwLogFile on the designer's palette; also the script procedure
// Register.
void registerFiscalPalette();

} // namespace vmo::fiscal
