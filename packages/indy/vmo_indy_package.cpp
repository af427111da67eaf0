// The run-time package vmo_Indy: FTP transfers and e-mail for scripts.

#include "packages/indy/indy_routines.h"

#include "platform/vcl/package.h"

// No palette set: the internet library's client classes have no counterpart here; the
// routines are the package's whole surface.
VELMORA_PACKAGE("vmo_Indy", "Velmora FTP and e-mail for scripts", vmo::indy::initializeIndyUnits,
                vmo::indy::finalizeIndyUnits, nullptr)
