#include "ide/app/ide_parts.h"

#include "ide/admin/app_designer.h"
#include "ide/debugger/windows/debugger_part.h"
#include "ide/newdlg/new_item_dialogs.h"
#include "ide/packages/packages_part.h"

#include "ide/editor/script_editor.h"
#include "ide/designer/part/form_designer_part.h"
#include "ide/designer/part/script_link.h"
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
    TAppDesigner* admin = installAdministrator(form);
    installNewItemDialogs(form, *admin);
    ScriptEditor* editor = installScriptEditor(form);
    FormDesignerPart* designer = installFormDesigner(form);
    linkScriptEditor(*designer, *editor);
    installDebuggerWindows(form, *editor, designer);
    installPackages(form);
}

} // namespace vmo::ide
