#include "platform/script/delphi/frontend.h"
#include "platform/script/frontend.h"

namespace vmo::script {

void registerBuiltinLanguages()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    registerLanguage(delphi::makeFrontend());
}

} // namespace vmo::script
