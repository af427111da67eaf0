// Run, show and the base-form operations of items with a form.

#include "framework/project/form_items.h"
#include "framework/run/item_script.h"
#include "framework/run/kx_form.h"

namespace vmo::kx {

namespace {

// Runs the item's script unless it runs already; a failure raises.
void ensureRunning(TProjectItem& item)
{
    if (item.State == isRunning)
        return;
    const HRESULT hr = item.RunScript();
    // Anything other than S_OK raises, including success codes such as S_FALSE.
    if (hr != S_OK)
        throw OleError(hr, QStringLiteral("%1: %2").arg(item.GetPath(), itemErrorText(item, hr)));
}

// A script that fails raises, but an item whose object is missing or is not a TKXForm gives null,
// and the callers below then do nothing.
TKXForm* baseForm(TProjectItem& item)
{
    ensureRunning(item);
    return qobject_cast<TKXForm*>(item.VCLObject.data());
}

void showForm(TProjectItem& item)
{
    auto* form = qobject_cast<vcl::Form*>(item.VCLObject.data());
    if (!form)
        return;
    // Restored first, as showing alone would leave a minimized form minimized.
    if (form->windowState() == vcl::wsMinimized)
        form->setWindowState(vcl::wsNormal);
    form->show();
}

// A script that failed has been logged; the form opens all the same.
HRESULT runAndShow(TProjectItem& item)
{
    // The qualified name calls the base class's own Run; the overrides at the end lead back to
    // this function.
    const HRESULT hr = item.TProjectItem::Run();
    if (hr == S_OK)
        showForm(item);
    // Any other result is handed back without showing the form, whereas ensureRunning turns it
    // into an exception.
    return hr;
}

} // namespace

// Returns whatever component the script made, not necessarily a form, or null when there is none.
vcl::Component* RunItemForm(TProjectItem& item)
{
    ensureRunning(item);
    return item.VCLObject.data();
}

void ShowItemForm(TProjectItem& item)
{
    ensureRunning(item);
    showForm(item);
}

int ShowItemFormModal(TProjectItem& item)
{
    ensureRunning(item);
    auto* form = qobject_cast<vcl::Form*>(item.VCLObject.data());
    // Without a form the result is 0, and no dialog is shown.
    if (!form)
        return 0;
    // In the VCL a visible form cannot be shown modally, so it is hidden first.
    if (form->isShowing())
        form->hide();
    if (form->windowState() == vcl::wsMinimized)
        form->setWindowState(vcl::wsNormal);
    return form->showModal();
}

void ItemLoadresource(TProjectItem& item)
{
    if (TKXForm* f = baseForm(item))
        f->Loadresource();
}

void ItemSetResources(TProjectItem& item, int lang)
{
    if (TKXForm* f = baseForm(item))
        f->SetResources(lang);
}

void ItemShowSearchPanel(TProjectItem& item, int mode)
{
    if (TKXForm* f = baseForm(item))
        f->ShowSearchPanel(mode);
}

QString ItemGetSearchtext(TProjectItem& item)
{
    // An object that is not a TKXForm gives an empty text, the same as an empty search.
    TKXForm* f = baseForm(item);
    return f ? f->GetSearchtext() : QString();
}

void ItemSetFormParams(TProjectItem& item, QObject* o1, QObject* o2, QObject* o3, const Variant& v1, const Variant& v2,
    const Variant& v3, const Variant& v4, const Variant& v5, const Variant& v6, const Variant& v7)
{
    if (TKXForm* f = baseForm(item))
        f->SetFormParams(o1, o2, o3, v1, v2, v3, v4, v5, v6, v7);
}

HRESULT TFormItem::Run() { return runAndShow(*this); }

HRESULT TEventItem::Run() { return runAndShow(*this); }

} // namespace vmo::kx
