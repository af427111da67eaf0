#pragma once
// The DelphiScript language.

#include "platform/script/frontend.h"

namespace vmo::script::delphi {

FrontendPtr makeFrontend();

} // namespace vmo::script::delphi
