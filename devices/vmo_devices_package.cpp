// The run-time package vmo_devices: the device components.

#include "devices/register_devices.h"

#include "platform/vcl/package.h"
#include "platform/vcl/palette.h"

namespace {
void startVmoDevices() { vmo::devices::initializeDeviceUnits(QStringLiteral("vmo_devices"), vmo::devices::DeviceBuild::Vmo); }
void stopVmoDevices() { vmo::devices::finalizeDeviceUnits(QStringLiteral("vmo_devices")); }
// Only the development environment runs this, when it loads the package.
void registerVmoDevicesPalette() { vmo::vcl::RegisterComponents(QStringLiteral("Devices"), vmo::devices::paletteClasses(vmo::devices::DeviceBuild::Vmo)); }
} // namespace

VELMORA_PACKAGE("vmo_devices", "Velmora device components", startVmoDevices, stopVmoDevices, registerVmoDevicesPalette)
