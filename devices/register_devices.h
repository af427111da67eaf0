#pragma once
// Script and form-stream registration of the device components, per package build. The
// second build (vmi_devices) differs from the first only in the components the next device
// families add; the entrance components are the same in both.

#include <QString>

namespace vmo::devices {

// Registers the device units tagged with the package's module name (counted: the first
// call registers, the last finalization removes them) after starting the serial-port units
// the components need.
void initializeDeviceUnits(const QString& module);
void finalizeDeviceUnits(const QString& module);

} // namespace vmo::devices
