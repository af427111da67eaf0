// The run-time package vmo_rfid: the card reader component and its read window.

#include "packages/rfid/rfid_reader.h"

#include "platform/vcl/package.h"
#include "platform/vcl/palette.h"

namespace {
// Only the development environment runs this, when it loads the package.
void registerRfidPalette() { vmo::vcl::RegisterComponents(QStringLiteral("Devices"), { QStringLiteral("TRfidReader") }); }
} // namespace

VELMORA_PACKAGE("vmo_rfid", "Velmora RFID card reader", vmo::rfid::initializeRfidUnits, vmo::rfid::finalizeRfidUnits,
                registerRfidPalette)
