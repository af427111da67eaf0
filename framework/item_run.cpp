// The run-time side of an item as far as the project model needs it: stopping a running
// script and running means loading here; binding the form's events, the script's name
// space and running its main block belong to the running of items.

#include "framework/item_designer.h"
#include "framework/project_item.h"

namespace vmo::kx {

void TProjectItem::SetEvents(vcl::Component* component)
{
    Q_UNUSED(component);
}

HRESULT TProjectItem::RunScript()
{
    return Loaded ? S_OK : Load();
}

HRESULT TProjectItem::StopScript()
{
    for (int i = 0; i < GetItemCount(); ++i)
        Child(i)->StopScript();
    if (State == isRunning && Designer) {
        FormDispatch = Variant();
        Designer->scripter().Stop();
        Script = Variant();
        State = isNone;
    }
    return S_OK;
}

HRESULT TProjectItem::Run()
{
    return State == isRunning ? S_OK : RunScript();
}

} // namespace vmo::kx
