#pragma once
// JavaScript as a language of the runtime.

#include "platform/script/frontend.h"

namespace vmo::script::js {

FrontendPtr makeFrontend();

} // namespace vmo::script::js
