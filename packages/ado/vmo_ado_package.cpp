// The run-time package vmo_ADO: data access over ODBC and the connection-string dialog.

#include "packages/ado/ado_registration.h"

#include "platform/vcl/package.h"

VELMORA_PACKAGE("vmo_ADO", "Velmora ADO data access over ODBC", vmo::ado::initializeAdoUnits, vmo::ado::finalizeAdoUnits,
                vmo::ado::registerAdoPalette)
