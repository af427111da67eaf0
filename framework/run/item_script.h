#pragma once
// Running item scripts: the operations around an item's scripter that the item's virtual
// run operations (RunScript, StopScript, Run, SetEvents) build on, the item as a script
// object, and the form items' run and show operations.
//
// An item seen from a script answers, in this order, its own members, then its form's,
// then its running script's globals and routines, then its children by name. A name is
// looked up once and the source that answered it is remembered with it, so a child at
// position 0 never shadows the item's own "Name" (nor anything else).
//
// Errors of a script's main block are never dropped silently: the item stays not running
// and the error is logged with its document, line and column (and goes to the debugger
// output when one is attached); the caller goes on.

#include "platform/base/hresult.h"
#include "platform/base/variant.h"

#include <QString>

#include <functional>

class QObject;

namespace vmo::vcl {
class Component;
}
namespace vmo::script {
class ScriptError;
}

namespace vmo::kx {

class TProjectItem;

// Set by a package to see every component whose events an item binds; nil by default.
extern std::function<void(TProjectItem* item, vcl::Component* component)> GlobalSetComponentEvents;

// The sub-object property names SetEvents follows below a form's components, in order.
extern const char* const SubObjectNames[11];

// The item as a script value (one object per item while it lives; weak: a freed item
// raises "object destroyed" on use). A null item gives Empty.
Variant itemVariant(TProjectItem* item);
// The item behind a script value made by itemVariant (or a plain wrapper of an item).
TProjectItem* itemOf(const Variant& v);

// The name space of the item's scripter: the item (also as "Self", global, and
// "ThisForm"), the root ("Root"), the parent ("Parent"), the children, the parent's
// children, "Debug", "Application", "Screen". The fixed names win over children of the same
// name. Replaces what an earlier call added.
void CreateNameSpace(TProjectItem& item);
// Binds a component's event to a script procedure; a blank procedure removes the first
// binding of that component and event (event name ignoring case).
void RefEvent(TProjectItem& item, QObject* component, const QString& eventName, const QString& procName);
// Evaluates an expression in the item's scripter and converts the result to an integer;
// 0 without a scripter. Raises on script errors.
int EvaluateScript(TProjectItem& item, const QString& expression);
// Loads the item when needed (raising on failure), builds its name space and checks its
// script: true when it has no error; otherwise line, column and message of the first one.
// False without a script or designer.
bool CheckSyntax(TProjectItem& item, int& line, int& column, QString& message, bool flag = false);
// The form's creation handler taken over from the form, then the base form's
// AfterCreateEvents; the reverse when the script stops.
void DoFormCreate(TProjectItem& item);
void DoFormDestroy(TProjectItem& item);
// The names every item's name space fixes ("Self", "ThisForm", "Root", "Parent", "Debug",
// "Application", "Screen"); items of these names are not reached by them.
bool isFixedName(const QString& name);
// Logs an error of an item's script: "<document> (<line>:<column>): <message>".
void logScriptError(TProjectItem& item, const script::ScriptError& error);

// Form item operations (form and event dialog kinds). Show and ShowModal run the item's
// script first when it is not running, raising OleError on a non-zero result.
void ShowItemForm(TProjectItem& item);
// Runs the item's script as Show does and gives its form (null without one).
vcl::Component* RunItemForm(TProjectItem& item);
int ShowItemFormModal(TProjectItem& item); // 0 without a form
void ItemLoadresource(TProjectItem& item);
void ItemSetResources(TProjectItem& item, int lang);
void ItemShowSearchPanel(TProjectItem& item, int mode);
QString ItemGetSearchtext(TProjectItem& item);
void ItemSetFormParams(TProjectItem& item, QObject* o1, QObject* o2, QObject* o3, const Variant& v1, const Variant& v2,
    const Variant& v3, const Variant& v4, const Variant& v5, const Variant& v6, const Variant& v7);

} // namespace vmo::kx
