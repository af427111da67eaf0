// The run-time package vmi_devices: the device components.

#include "devices/register_devices.h"

#include "platform/vcl/package.h"

namespace {
void startVmiDevices() { vmo::devices::initializeDeviceUnits(QStringLiteral("vmi_devices")); }
void stopVmiDevices() { vmo::devices::finalizeDeviceUnits(QStringLiteral("vmi_devices")); }
} // namespace

VELMORA_PACKAGE("vmi_devices", "Velmora device components (second build)", startVmiDevices, stopVmiDevices, nullptr)
