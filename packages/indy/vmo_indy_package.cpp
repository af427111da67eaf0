// The run-time package vmo_Indy: FTP transfers and e-mail for scripts, and the internet
// client components of the designer's palette.

#include "packages/indy/indy_components.h"
#include "packages/indy/indy_routines.h"

#include "platform/vcl/package.h"

VELMORA_PACKAGE("vmo_Indy", "Velmora FTP and e-mail for scripts", vmo::indy::initializeIndyUnits,
                vmo::indy::finalizeIndyUnits, vmo::indy::registerIndyPalette)
