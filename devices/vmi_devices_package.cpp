// The run-time package vmi_devices: the device components.

#include "devices/register_devices.h"

#include "platform/vcl/package.h"
#include "platform/vcl/palette.h"

namespace {
void startVmiDevices() { vmo::devices::initializeDeviceUnits(QStringLiteral("vmi_devices"), vmo::devices::DeviceBuild::Vmi); }
void stopVmiDevices() { vmo::devices::finalizeDeviceUnits(QStringLiteral("vmi_devices")); }
// Only the development environment runs this, when it loads the package.
void registerVmiDevicesPalette() { vmo::vcl::RegisterComponents(QStringLiteral("Devices"), vmo::devices::paletteClasses(vmo::devices::DeviceBuild::Vmi)); }
} // namespace

VELMORA_PACKAGE("vmi_devices", "Velmora device components (second build)", startVmiDevices, stopVmiDevices, registerVmiDevicesPalette)
