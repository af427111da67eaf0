// The run-time package vmo_comport: the serial-port components.

#include "platform/comport/register_comport.h"

#include "platform/vcl/package.h"

VELMORA_PACKAGE("vmo_comport", "Velmora serial port components", vmo::comport::initializeComPortUnits,
                vmo::comport::finalizeComPortUnits, nullptr)
