#include "ide/app/ide_parts.h"

#include "ide/shell/ide_form.h"

namespace vmo::ide {

void installIdeParts(TIDEForm& form)
{
    // One line per part, in the order their windows should be registered (the default
    // desktop places tool windows in registration order), e.g.:
    //   installAdministrator(form);
    //   installScriptEditor(form);
    //   installFormDesigner(form);
    //   installDebuggerWindows(form);
    (void)form;
}

} // namespace vmo::ide
