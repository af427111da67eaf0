#pragma once
// The DelphiScript library routines (see library.cpp).

#include "platform/rtti/registry.h"

namespace vmo::script::delphi {

void initLibrary();
const rtti::ProcInfo* libraryProc(const QString& name);

} // namespace vmo::script::delphi
