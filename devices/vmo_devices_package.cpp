// The run-time package vmo_devices: the device components.

#include "devices/register_devices.h"

#include "platform/vcl/package.h"

namespace {
void startVmoDevices() { vmo::devices::initializeDeviceUnits(QStringLiteral("vmo_devices")); }
void stopVmoDevices() { vmo::devices::finalizeDeviceUnits(QStringLiteral("vmo_devices")); }
} // namespace

VELMORA_PACKAGE("vmo_devices", "Velmora device components", startVmoDevices, stopVmoDevices, nullptr)
