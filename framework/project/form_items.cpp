/*
 * Loads, shows and closes the forms behind project items. Form and event items wrap the inherited
 * load in a scope that swaps the application's main form, and their test runs share one helper
 * that shows or closes the component if it is a form. The AfterLoad overrides, including that of
 * data modules, hand the item to its component when that component implements ItemBoundComponent.
 */
#include "framework/project/form_items.h"

#include "framework/project/item_designer.h"
#include "framework/project/item_kinds.h"
#include "framework/project/kx_app.h"

#include "platform/vcl/application.h"
#include "platform/vcl/form.h"

namespace vmo::kx {

namespace {

// Outside the development environment an MDI main form of the root is the application's
// main form while a form item loads, so that MDI child forms can be created; the previous
// main form comes back afterwards, also on an exception.
class MdiMainFormScope {
public:
    explicit MdiMainFormScope(TProjectItem& item)
    {
        vcl::Application* app = currentApplication();
        auto* rootForm = qobject_cast<vcl::Form*>(item.GetRoot()->VCLObject.data());
        // Returning here leaves m_app null, which is how the destructor knows that nothing was
        // swapped. A root whose component is missing or is no form gives a null rootForm and ends
        // here too.
        if (IdeRunning() || !app || !rootForm || rootForm->formStyle() != vcl::fsMDIForm)
            return;
        m_app = app;
        m_previous = app->mainForm();
        app->setMainForm(rootForm);
    }
    ~MdiMainFormScope()
    {
        if (m_app)
            m_app->setMainForm(m_previous);
    }
    MdiMainFormScope(const MdiMainFormScope&) = delete;
    MdiMainFormScope& operator=(const MdiMainFormScope&) = delete;

private:
    // Both are weak pointers because loading can destroy objects: a previous main form that has
    // gone is restored as null, not as a dangling pointer.
    QPointer<vcl::Application> m_app;
    QPointer<vcl::Form> m_previous;
};

// ItemBoundComponent is a plain interface outside the QObject hierarchy, so dynamic_cast is needed
// to reach it. A null component or one without the interface is skipped.
void bindFormItem(TProjectItem& item)
{
    if (auto* bound = dynamic_cast<ItemBoundComponent*>(item.VCLObject.data()))
        bound->setFormItem(&item);
}

// An item without a form also returns S_OK, so callers cannot tell from the result whether a
// window was shown or closed.
HRESULT showForm(TProjectItem& item, bool on)
{
    auto* form = qobject_cast<vcl::Form*>(item.VCLObject.data());
    if (!form)
        return S_OK;
    if (on)
        form->show();
    else
        form->close();
    return S_OK;
}

bool isAnyOf(const Guid& id, std::initializer_list<Guid> ids)
{
    for (const Guid& g : ids)
        if (g == id)
            return true;
    return false;
}

} // namespace

// ---- TFormItem ----

TFormItem::TFormItem() = default;

bool TFormItem::CanCreateChild(const Guid& classId)
{
    return isAnyOf(classId, { ITEMID_FORM, ITEMID_UNIT, ITEMID_INVOICE, ITEMID_PAPERLIST, ITEMID_TREEGUIDE, ITEMID_TREEGUIDESIM,
                                ITEMID_GUIDEEXT, ITEMID_GUIDE, ITEMID_DLGEVENT });
}

HRESULT TFormItem::Load()
{
    MdiMainFormScope scope(*this);
    return TProjectItem::Load();
}

HRESULT TFormItem::RunTest()
{
    return showForm(*this, true);
}

HRESULT TFormItem::StopTest()
{
    return showForm(*this, false);
}

void TFormItem::AfterLoad()
{
    bindFormItem(*this);
}

// ---- TEventItem ----

TEventItem::TEventItem() = default;

bool TEventItem::CanCreateChild(const Guid& classId)
{
    return classId == ITEMID_DLGEVENT;
}

HRESULT TEventItem::Load()
{
    MdiMainFormScope scope(*this);
    return TProjectItem::Load();
}

HRESULT TEventItem::RunTest()
{
    return showForm(*this, true);
}

HRESULT TEventItem::StopTest()
{
    return showForm(*this, false);
}

void TEventItem::AfterLoad()
{
    bindFormItem(*this);
}

// ---- TDataModuleItem ----

TDataModuleItem::TDataModuleItem() = default;

HRESULT TDataModuleItem::InitAttributes()
{
    // Set before the write so that the stored attributes carry it. CloseChildren leaves AutoLoad
    // children until their ordinary siblings have closed, then closes them without asking.
    AutoLoad = true;
    return WriteAttributes();
}

void TDataModuleItem::AfterLoad()
{
    bindFormItem(*this);
}

} // namespace vmo::kx
