// The reference-book form classes: their script and stream registration, with the handlers
// each class publishes, and their built-in initial layouts. Registered when the running side
// starts (the framework runs the library's unit initialisations).

#include "templates/documents/invoice.h"
#include "templates/documents/period_list.h"
#include "templates/guides/guide.h"
#include "templates/guides/guide_ext.h"
#include "templates/guides/tree_guide.h"
#include "templates/guides/tree_guide_sim.h"
#include "templates/scheduler/event_editor.h"

#include "framework/project/form_classes.h"

#include "platform/rtti/binding.h"

#include <QFile>

namespace vmo::templates {

namespace {

// One bit for each handler that registerGuide can publish; a form's set is its bits joined with |.
// TfrmGuide, for one, passes hPrint | hGridDblClick | hFormKeyPress | hStayOnTop, which is 1 + 32
// + 128 + 2048 = 2209.
enum Handler : unsigned {
    hPrint = 1 << 0,
    hAddRootAfter = 1 << 1,
    hAddSubAfter = 1 << 2,
    hEditNodeAsk = 1 << 3,
    hAddRootBeforeAsk = 1 << 4,
    hGridDblClick = 1 << 5,
    hTreeDblClick = 1 << 6,
    hFormKeyPress = 1 << 7,
    hDetailsClick = 1 << 8,
    hViewClick = 1 << 9,
    hTreeKeyDown = 1 << 10,
    // A further bit needs its own test in registerGuide, or passing it publishes nothing.
    hStayOnTop = 1 << 11,
};

// Registers T under the given script name with TKXForm as parent, a factory, the handlers picked
// by the mask and a layout loader. The handlers are TGuideForm members, so T must derive from it;
// a virtual one that T overrides, such as GridListDblClick in TfrmTreeGuidsim, still runs T's
// version.
template <class T>
void registerGuide(const char* name, unsigned handlers)
{
    rtti::ClassBinding<T> b(QString::fromLatin1(name), QStringLiteral("TKXForm"));
    b.factory();
    // A handler whose bit is missing is not published by this function, even though T has the
    // method. The strings are the names that scripts and layouts use, so renaming a C++ method
    // must not change them.
    if (handlers & hPrint)
        b.method("PrintExecute", &TGuideForm::PrintExecute);
    if (handlers & hAddRootAfter)
        b.method("AddRootAfterExecute", &TGuideForm::AddRootAfterExecute);
    if (handlers & hAddSubAfter)
        b.method("AddSubAfterExecute", &TGuideForm::AddSubAfterExecute);
    if (handlers & hEditNodeAsk)
        b.method("EditNodeAfterExecuteAsk", &TGuideForm::EditNodeAfterExecuteAsk);
    if (handlers & hAddRootBeforeAsk)
        b.method("AddRootBeforeExecuteAsk", &TGuideForm::AddRootBeforeExecuteAsk);
    if (handlers & hGridDblClick)
        b.method("GridListDblClick", &TGuideForm::GridListDblClick);
    if (handlers & hTreeDblClick)
        b.method("GroupsTreeListDblClick", &TGuideForm::GroupsTreeListDblClick);
    if (handlers & hFormKeyPress)
        b.method("FormKeyPress", &TGuideForm::FormKeyPress);
    if (handlers & hDetailsClick)
        b.method("dxOutlookDetailsClick", &TGuideForm::dxOutlookDetailsClick);
    if (handlers & hViewClick)
        b.method("dxOutlookViewClick", &TGuideForm::dxOutlookViewClick);
    if (handlers & hTreeKeyDown)
        b.method("GroupsTreeListKeyDown", &TGuideForm::GroupsTreeListKeyDown);
    if (handlers & hStayOnTop)
        b.method("StayOnTopExecute", &TGuideForm::StayOnTopExecute);
    const QString className = QString::fromLatin1(name);
    // The lambda keeps its own copy of className, since it can be called after this function has
    // returned.
    kx::RegisterInitialLayout(className, [className] {
        // For TfrmGuide the path is :/velmora/templates/TfrmGuide.dfm, so the registered name and
        // the resource name must match to the letter.
        QFile file(QStringLiteral(":/velmora/templates/%1.dfm").arg(className));
        // A resource that cannot be opened gives an empty layout, not an error.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    });
}

void registerTemplateClasses()
{
    registerFieldLinkClass();
    registerGuide<Tfrmtreeguide>("Tfrmtreeguide", hPrint | hAddRootAfter | hEditNodeAsk | hGridDblClick | hFormKeyPress | hDetailsClick);
    registerGuide<TfrmGuide>("TfrmGuide", hPrint | hGridDblClick | hFormKeyPress | hStayOnTop);
    registerGuide<TfrmTreeGuidsim>("TfrmTreeGuidsim", hAddRootAfter | hAddSubAfter | hEditNodeAsk | hAddRootBeforeAsk | hGridDblClick
                                                          | hTreeDblClick | hFormKeyPress | hTreeKeyDown);
    registerGuide<TfrmGuideExt>("TfrmGuideExt", hPrint | hGridDblClick | hDetailsClick | hViewClick);

    // The document list and the document.
    registerGuide<TfrmPeriodList>("TfrmPeriodList", hPrint | hDetailsClick | hViewClick);
    // Adds to the class registered just before, so the order of the two calls matters. This
    // handler belongs to TfrmPeriodList itself and has no bit.
    rtti::ClassBinding<TfrmPeriodList>::extend(QStringLiteral("TfrmPeriodList"))
        .method("ComboPeriodFastPropertiesChange", &TfrmPeriodList::ComboPeriodFastPropertiesChange);
    registerInvoiceClasses();
    // A mask of 0 publishes none of the shared handlers; the form gets its factory and layout here
    // and its own members through extend below.
    registerGuide<TfrmInvoice>("TfrmInvoice", 0);
    rtti::ClassBinding<TfrmInvoice>::extend(QStringLiteral("TfrmInvoice"))
        .property("InvoiceParams", &TfrmInvoice::InvoiceParams, &TfrmInvoice::SetInvoiceParams)
        .method("DocSaveByEditedUpdate", &TfrmInvoice::DocSaveByEditedUpdate)
        .method("DocCancelByEditedUpdate", &TfrmInvoice::DocCancelByEditedUpdate)
        .method("DocPrintByEditedUpdate", &TfrmInvoice::DocPrintByEditedUpdate)
        .method("DcoCloseExecute", &TfrmInvoice::DcoCloseExecute);
    // Bound by hand with TForm as parent, where registerGuide would name TKXForm.
    rtti::ClassBinding<TcxVmoSchedulerEventEditorForm>(QStringLiteral("TcxVmoSchedulerEventEditorForm"), QStringLiteral("TForm"))
        .factory()
        .property("Modified", &TcxVmoSchedulerEventEditorForm::modified)
        .unpublished()
        .method("ClearModifiedFlag", &TcxVmoSchedulerEventEditorForm::ClearModifiedFlag)
        .method("CheckVisible", &TcxVmoSchedulerEventEditorForm::CheckVisible)
        .event("OnLoadEvent", "TNotifyEvent", vcl::eventSlot(&TcxVmoSchedulerEventEditorForm::OnLoadEvent))
        .event("OnUpdateEvent", "TNotifyEvent", vcl::eventSlot(&TcxVmoSchedulerEventEditorForm::OnUpdateEvent));
    // The layout comes from the class's own initialLayout, not from the resource path that
    // registerGuide builds.
    kx::RegisterInitialLayout(QStringLiteral("TcxVmoSchedulerEventEditorForm"), [] { return TcxVmoSchedulerEventEditorForm::initialLayout(); });
}

// Unit initialisation of the templates: they register with the running side when it starts.
[[maybe_unused]] const bool registered = (kx::AddUnitInitialization(&registerTemplateClasses), true);

} // namespace

} // namespace vmo::templates
