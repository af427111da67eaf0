/*
 * Registers the two built-in language frontends, Delphi first, and returns at once on each later
 * call.
 */
#include "platform/script/delphi/frontend.h"
#include "platform/script/frontend.h"
#include "platform/script/jscript/frontend.h"

namespace vmo::script {

void registerBuiltinLanguages()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerLanguage(delphi::makeFrontend());
    registerLanguage(js::makeFrontend());
}

} // namespace vmo::script
