#pragma once
// The VBScript language.

#include "platform/script/frontend.h"

namespace vmo::script::vbscript {

FrontendPtr makeFrontend();

} // namespace vmo::script::vbscript
