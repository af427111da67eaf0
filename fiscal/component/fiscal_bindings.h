#pragma once
// What scripts see of the fiscal printer component and the log file: registered when the
// run-time package vmi_fiscalmd is loaded, taken back when it is unloaded.

namespace vmo::fiscal {

void registerFiscalBindings();
void unregisterFiscalBindings();

} // namespace vmo::fiscal
