#pragma once
// Script and form-stream registration of the device components, per package build. The
// first build (vmo_devices) has the full scales driver and the bank terminal over automation
// (TBankPOS); the second (vmi_devices) the older scales driver and the bank terminal over the
// serial ECR dialogue (TBankPos). The entrance components are the same in both.

#include <QString>
#include <QStringList>

namespace vmo::devices {

enum class DeviceBuild { Vmo, Vmi };

// The classes a build puts on the palette page "Devices", in palette order.
QStringList paletteClasses(DeviceBuild build);

// Registers the device units tagged with the package's module name (counted: the first
// call registers, the last finalization removes them) after starting the serial-port units
// the components need.
void initializeDeviceUnits(const QString& module, DeviceBuild build);
void finalizeDeviceUnits(const QString& module);

} // namespace vmo::devices
