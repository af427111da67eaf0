// The run-time package vmo_comport: the serial-port components.

#include "platform/comport/register_comport.h"

#include "platform/vcl/package.h"
#include "platform/vcl/palette.h"

namespace {
// Only the development environment runs this, when it loads the package.
void registerComPortPalette()
{
    vmo::vcl::RegisterComponents(QStringLiteral("Velmora Comport"), { QStringLiteral("TComPort"), QStringLiteral("TComDataPacket") });
}
} // namespace

VELMORA_PACKAGE("vmo_comport", "Velmora serial port components", vmo::comport::initializeComPortUnits,
                vmo::comport::finalizeComPortUnits, registerComPortPalette)
