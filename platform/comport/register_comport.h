#pragma once
// Script and form-stream registration of the serial-port components (the units of
// vmo_comport). Packages that need the port classes (the device packages) call
// initializeComPortUnits themselves, as a package that requires another starts it.

namespace vmo::comport {

// Registers TComPort, TComParity, TComDataPacket, their enumerations and event types, tagged
// with the module "vmo_comport"; counted, so only the first call registers.
void initializeComPortUnits();
void finalizeComPortUnits();

} // namespace vmo::comport
