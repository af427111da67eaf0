#pragma once
// JavaScript as a language of the runtime.

#include "platform/script/frontend.h"

namespace vmo::script::js {

FrontendPtr makeFrontend();
// The program was compiled from JavaScript.
bool isJavaScript(const Program& program);

} // namespace vmo::script::js
