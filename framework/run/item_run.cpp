// Running an item's script: binding the form's stored events, the script's name space, the
// main block, the AutoLoad children and the form's creation handlers; stopping it again.

#include "framework/run/debug_object.h"
#include "framework/project/item_designer.h"
#include "framework/project/item_operation.h"
#include "framework/run/item_script.h"
#include "framework/project/kx_app.h"
#include "framework/run/kx_form.h"
#include "framework/run/main_form.h"
#include "framework/run/script_documents.h"
#include "framework/project/project_item.h"

#include "platform/rtti/registration.h"
#include "platform/script/debugger.h"
#include "platform/script/error.h"
#include "platform/vcl/application.h"
#include "platform/vcl/menus.h"

namespace vmo::kx {

// Starting an item goes through RunScript: it loads the item if needed, ties the event names
// stored on the form's components to script procedures or form methods, fills the scripter's name
// space and runs the main block. AutoLoad children run next, and the creation handlers fire last.
// StopScript undoes this in the opposite direction, children before the item. Both work on the
// item's one scripter and on its State, Script and FormDispatch, while OnFormCreate and
// OnFormDestroy carry the form's own procedures from binding to the moment they are due. Script
// errors end in the log, not at the caller of RunScript.
std::function<void(TProjectItem* item, vcl::Component* component)> GlobalSetComponentEvents;

// SetEvents tries these names on each component of the form and again on each object found, so one
// component costs at most 11 + 11 * 11 = 132 lookups. Names a class lacks are skipped.
const char* const SubObjectNames[11] = { "Properties", "Styles", "RootLevelStyles", "DataController", "DataModeController",
    "Filter", "Summary", "DefaultGroupSummaryItems", "FooterSummaryItems", "DateNavigator", "ContentPopupMenu" };

namespace {

bool isOnCreate(const QString& eventName) { return eventName.compare(QLatin1String("OnCreate"), Qt::CaseInsensitive) == 0; }

void logText(const QString& text)
{
    // The text goes in as an argument, not as the format, so a percent sign in a script's message
    // is printed as it stands.
    qWarning("%s", qPrintable(text));
    DebugLog(text);
    if (script::Debugger* d = script::Engine::current().debugger)
        d->output(text); // nothing while it is inactive
}

// The object a published property of class type holds; null when there is none.
QObject* subObject(QObject* owner, const QString& name)
{
    // A getter that throws counts as no object, so one odd component cannot break the walk in
    // SetEvents.
    try {
        rtti::Registry& r = rtti::Registry::instance();
        const rtti::ClassMember m = r.findMember(r.chain(owner->metaObject()), name);
        // The kind has to be tested before the cast below: info points to a PropertyInfo only when
        // the member is a property.
        if (m.kind != rtti::MemberKind::Property)
            return nullptr;
        const auto* p = static_cast<const rtti::PropertyInfo*>(m.info);
        if (!p->get || p->type.kind != rtti::TypeKind::Object)
            return nullptr;
        return rtti::VarToObject(p->get(owner));
    } catch (...) {
        return nullptr;
    }
}

// A registered method of the form's class with the event's parameters: the stored name then
// means the form's own handler (StdExitExecute on a main form), not a script procedure.
const rtti::MethodInfo* formHandler(TProjectItem& item, const rtti::EventInfo& event, const QString& procName)
{
    vcl::Component* form = item.VCLObject.data();
    if (!form)
        return nullptr;
    rtti::Registry& r = rtti::Registry::instance();
    const rtti::ClassMember m = r.findMember(r.chain(form->metaObject()), procName);
    if (m.kind != rtti::MemberKind::Method)
        return nullptr;
    const auto* method = static_cast<const rtti::MethodInfo*>(m.info);
    const rtti::EventTypePtr type = r.eventType(event.typeName);
    // The match is by number of parameters; their types are not compared. Without a match the
    // stored name is treated as a script procedure.
    if (!type || method->params.size() != type->params.size())
        return nullptr;
    return method;
}

// Binds the stored events of one object (a component or a sub-object).
void bindStoredEvents(TProjectItem& item, QObject* object)
{
    auto* holder = qobject_cast<vcl::Persistent*>(object);
    const rtti::ClassInfo* cls = rtti::Registry::instance().classOf(object);
    // Most components have no handler stored: nothing to look through then.
    if (!holder || holder->eventBindings().empty() || !cls || !item.Designer)
        return;
    script::Scripter& s = item.Designer->scripter();
    for (const rtti::EventInfo* e : rtti::Registry::instance().allEvents(cls)) {
        // The try block sits inside the loop so that a failure costs one event and the loop goes
        // on with the next.
        try {
            const QString proc = holder->eventBinding(e->name);
            if (proc.isEmpty())
                continue;
            if (auto* menuItem = qobject_cast<vcl::MenuItem*>(object);
                menuItem && menuItem->action() && e->name.compare(QLatin1String("OnClick"), Qt::CaseInsensitive) == 0) {
                // The action handles the click.
                menuItem->OnClick.clear();
                // The stored name is wiped along with the handler, so a later SetEvents finds
                // nothing to bind here and the click does not run twice.
                menuItem->setEventBinding(e->name, QString());
                continue;
            }
            if (const rtti::MethodInfo* handler = formHandler(item, *e, proc)) {
                // The handler is kept by the component's event and may be called after the form is
                // gone; the guarded pointer turns that call into nothing.
                QPointer<vcl::Component> form = item.VCLObject.data();
                e->set(object, [form, handler](rtti::CallArgs& args) {
                    if (form)
                        rtti::invokeMethod(*handler, form, args);
                });
                continue;
            }
            s.bindEvent(object, e->name, proc, !isOnCreate(e->name));
        } catch (...) {
            // One event that cannot be bound does not stop the others.
        }
    }
}

// Removes the bindings of an earlier run (a script that failed is run again by Show).
void clearBindings(script::Scripter& s)
{
    while (!s.boundEvents().empty()) {
        const script::Scripter::EventBinding& b = s.boundEvents().front();
        // Each successful unbind is expected to shorten the list, so the front entry is taken
        // every time. When one is refused the loop must end, or it would try the same entry
        // forever.
        if (!s.unbindEvent(b.component.data(), b.eventName))
            break;
    }
}

// The form's OnCreate and OnDestroy procedures go to the item, which calls them itself.
void takeOverCreateDestroy(TProjectItem& item, vcl::Component* form)
{
    script::Scripter& s = item.Designer->scripter();
    // This runs after SetEvents, which has just bound both events in the ordinary way. The names
    // are read first, then the bindings are dropped, so that neither procedure is called once by
    // the form and once more by the item.
    const QString createProc = form->eventBinding(QStringLiteral("OnCreate"));
    const QString destroyProc = form->eventBinding(QStringLiteral("OnDestroy"));
    s.unbindEvent(form, QStringLiteral("OnDestroy"));
    if (auto* f = qobject_cast<vcl::Form*>(form)) {
        f->OnCreate.clear();
        f->OnDestroy.clear();
    } else if (auto* d = qobject_cast<vcl::DataModule*>(form)) {
        d->OnCreate.clear();
        d->OnDestroy.clear();
    }
    // The functions built below are stored in the item itself and can outlast the form, so both
    // are held by guarded pointers.
    QPointer<TProjectItem> self(&item);
    QPointer<vcl::Component> formRef(form);
    const auto caller = [self, formRef](const QString& proc) -> std::function<void(QObject*)> {
        // No stored name gives an empty function, which DoFormCreate and DoFormDestroy test before
        // calling.
        if (proc.isEmpty())
            return nullptr;
        return [self, formRef, proc](QObject* sender) {
            if (!self || !self->Designer)
                return;
            std::vector<Variant> args { rtti::VarFromObject(sender) };
            rtti::Registry& r = rtti::Registry::instance();
            if (formRef) {
                // The name is looked up at the time of the call, and a method of the form's class
                // wins over a script procedure of the same name.
                const rtti::ClassMember m = r.findMember(r.chain(formRef->metaObject()), proc);
                if (m.kind == rtti::MemberKind::Method) {
                    rtti::CallArgs a(args.data(), int(args.size()));
                    rtti::invokeMethod(*static_cast<const rtti::MethodInfo*>(m.info), formRef, a);
                    return;
                }
            }
            // RunScript fires the creation handler even after the main block failed. The procedure
            // is then skipped silently, as there is no running script to call it in.
            if (self->Designer->scripter().isRunning())
                self->Designer->scripter().callProcedure(proc, args);
        };
    };
    item.OnFormCreate = caller(createProc);
    item.OnFormDestroy = caller(destroyProc);
}

} // namespace

bool isFixedName(const QString& name)
{
    // CreateNameSpace gives these names their own meaning. The child lookup of the item's script
    // object uses the same test, so both places agree on which names a child cannot take.
    static const char* const fixed[] = { "Self", "ThisForm", "Root", "Parent", "Debug", "Application", "Screen" };
    for (const char* f : fixed)
        if (name.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void logScriptError(TProjectItem& item, const script::ScriptError& error)
{
    QString text = QStringLiteral("Script error in %1").arg(item.GetPath());
    // With a position the text reads like "Script error in P (12:5): message", line before column;
    // without one the brackets are left out.
    if (error.hasPosition())
        text += QStringLiteral(" (%1:%2)").arg(error.line()).arg(error.column());
    text += QStringLiteral(": ") + error.message();
    logText(text);
}

// ---- binding the form's events ----

void TProjectItem::SetEvents(vcl::Component* component)
{
    if (!component)
        return;
    if (GlobalSetComponentEvents) {
        // The hook runs before the stored events are bound, and its exceptions are dropped so that
        // the binding below still takes place.
        try {
            GlobalSetComponentEvents(this, component);
        } catch (...) {
        }
    }
    bindStoredEvents(*this, component);
    // Only the item's own form goes on to its components. The recursive call for a component
    // therefore stops here, after binding that component's own events.
    if (component != VCLObject.data())
        return;
    // The form's components, and their sub-objects two levels deep.
    const std::vector<vcl::Component*> owned = component->components();
    for (vcl::Component* c : owned) {
        SetEvents(c);
        for (const char* first : SubObjectNames) {
            QObject* sub = subObject(c, QString::fromLatin1(first));
            if (!sub)
                continue;
            bindStoredEvents(*this, sub);
            for (const char* second : SubObjectNames)
                if (QObject* sub2 = subObject(sub, QString::fromLatin1(second)))
                    bindStoredEvents(*this, sub2);
        }
    }
}

// ---- the name space ----

void CreateNameSpace(TProjectItem& item)
{
    if (!item.Designer)
        return;
    script::Scripter& s = item.Designer->scripter();
    // The name space is rebuilt on every run and every syntax check, so names from an earlier
    // call, such as a child since renamed, must go first.
    s.clearItems();
    const Variant self = itemVariant(&item);
    const auto add = [&s](const QString& name, bool global, const Variant& object) {
        if (!name.isEmpty())
            s.AddItem(name, global, object);
    };
    const auto addRelative = [&](TProjectItem* relative) {
        // A relative called "Root", for example, is not added under its name, so that Root goes on
        // meaning the root item.
        if (relative && !isFixedName(relative->Name))
            add(relative->Name, false, itemVariant(relative));
    };
    add(item.Name, false, self);
    // Self is the one entry added as global; through it scripts reach the item's members
    // unqualified. The others are reached by their names.
    add(QStringLiteral("Self"), true, self);
    add(QStringLiteral("ThisForm"), false, self);
    TProjectItem* root = item.GetRoot();
    if (root) {
        addRelative(root);
        add(QStringLiteral("Root"), false, itemVariant(root));
    }
    if (TProjectItem* parent = item.Parent()) {
        addRelative(parent);
        add(QStringLiteral("Parent"), false, itemVariant(parent));
    }
    for (const auto& c : item.Children())
        addRelative(c.get());
    // The parent's children include this item, so its name is offered again here with the same
    // object.
    if (TProjectItem* parent = item.Parent())
        for (const auto& c : parent->Children())
            addRelative(c.get());
    add(QStringLiteral("Debug"), false, debugVariant());
    if (vcl::Application* app = currentApplication()) {
        add(QStringLiteral("Application"), false, rtti::VarFromObject(app));
        add(QStringLiteral("Screen"), false, rtti::VarFromObject(vcl::Screen::instance()));
    }
    // "uses Name": the running script of the item of that name in the application.
    QPointer<TProjectItem> rootRef(root);
    s.unitResolver = [rootRef](const QString& unit) -> Variant {
        if (!rootRef)
            return Variant();
        // The search is depth first, an item before its children, ignoring case. If two items
        // share the name, the one met first wins, even when the other lies nearer the root.
        std::function<TProjectItem*(TProjectItem*)> find = [&](TProjectItem* at) -> TProjectItem* {
            if (at->Name.compare(unit, Qt::CaseInsensitive) == 0)
                return at;
            for (const auto& c : at->Children())
                if (TProjectItem* hit = find(c.get()))
                    return hit;
            return nullptr;
        };
        TProjectItem* hit = find(rootRef.data());
        if (!hit)
            return Variant();
        // An item whose script is not running is still found, but gives its own script object
        // instead of the running script.
        return hit->Script.isEmpty() ? itemVariant(hit) : hit->Script;
    };
}

// ---- run and stop ----

HRESULT TProjectItem::RunScript()
{
    // The item's script can destroy the item while it runs; this pointer tells afterwards whether
    // members may still be touched.
    QPointer<TProjectItem> self(this);
    TProjectItem* root = GetRoot();
    HRESULT r = S_OK;
    try {
        // Any result other than S_OK skips the item's own script, but the AutoLoad children and
        // DoFormCreate below still get their turn.
        if (!Loaded)
            r = Load();
        if (r == S_OK && Designer) {
            script::Scripter& s = Designer->scripter();
            // A handler that is already set is kept; this default passes errors raised in event
            // procedures to the application's exception handling.
            if (!s.onEventError)
                s.onEventError = [](const script::ScriptError& e) {
                    vcl::Application::handleException(nullptr, std::make_exception_ptr(e));
                };
            try {
                vcl::Component* form = hasForm() ? VCLObject.data() : nullptr;
                if (form) {
                    // The order matters: old bindings go first, SetEvents makes new ones, and
                    // takeOverCreateDestroy then takes the form's own two events out of them. All
                    // of it precedes Run, so the main block finds its events bound.
                    clearBindings(s);
                    SetEvents(form);
                    s.setLinkEvents(true);
                    takeOverCreateDestroy(*this, form);
                    FormDispatch = rtti::VarFromObject(form);
                }
                CreateNameSpace(*this);
                s.setName(GetPath());
                // Every path below that does not leave the script running withdraws this
                // announcement again.
                announceScript(*this);
                s.Run();
                if (s.isRunning()) {
                    Script = s.GetScriptRun();
                    State = isRunning;
                } else {
                    withdrawScript(*this);
                }
            } catch (const script::ScriptError& e) {
                // The error stops here and r stays S_OK, so callers must look at State to learn
                // whether the script is running.
                withdrawScript(*this);
                logScriptError(*this, e);
            } catch (...) {
                withdrawScript(*this);
                logText(QStringLiteral("Script error in %1: %2").arg(GetPath(), exceptionMessage(std::current_exception())));
            }
        }
        if (self) {
            // The count is read again on each pass because a child's script can add or remove
            // items.
            for (int i = 0; i < GetItemCount(); ++i) {
                TProjectItem* c = Child(i);
                if (!c || !c->AutoLoad)
                    continue;
                try {
                    c->RunScript();
                } catch (...) {
                    // The next AutoLoad child follows.
                }
            }
            // This comes after the children so that the form's OnCreate procedure can use AutoLoad
            // items that are already running.
            DoFormCreate(*this);
        }
    } catch (...) {
        // The root is unlocked on both ways out; without this call an exception would leave it
        // locked.
        if (root)
            root->Unlock();
        throw;
    }
    if (root)
        root->Unlock();
    return r;
}

HRESULT TProjectItem::StopScript()
{
    // Children are stopped whatever this item's own state is, so running items below one that
    // never ran are reached too.
    for (int i = 0; i < GetItemCount(); ++i)
        if (TProjectItem* c = Child(i))
            c->StopScript();
    if (State == isRunning && Designer) {
        if (hasForm()) {
            // The destroy procedure needs a running script, so this has to come before Stop;
            // afterwards the call would be skipped.
            DoFormDestroy(*this);
            FormDispatch = Variant();
        }
        Designer->scripter().Stop();
        withdrawScript(*this);
        Script = Variant();
        State = isNone;
    }
    return S_OK;
}

HRESULT TProjectItem::Run()
{
    return State == isRunning ? S_OK : RunScript();
}

void DoFormCreate(TProjectItem& item)
{
    QObject* form = item.VCLObject.data();
    // The main form's settings events come before its OnCreate, as the class library's
    // constructor fires them; a base form's come after it.
    if (auto* main = qobject_cast<TMainForm*>(form))
        vcl::guarded(main, [main] { main->AfterCreateEvents(); });
    // A failing handler is contained here, so the base form's AfterCreateEvents below still run.
    if (item.OnFormCreate) {
        try {
            item.OnFormCreate(form);
        } catch (const script::ScriptError& e) {
            logScriptError(item, e);
        } catch (...) {
        }
    }
    if (auto* kx = qobject_cast<TKXForm*>(form))
        vcl::guarded(kx, [kx] { kx->AfterCreateEvents(); });
}

void DoFormDestroy(TProjectItem& item)
{
    QObject* form = item.VCLObject.data();
    if (auto* kx = qobject_cast<TKXForm*>(form))
        vcl::guarded(kx, [kx] { kx->AfterDestroyEvents(); });
    else if (auto* main = qobject_cast<TMainForm*>(form))
        main->AfterDestroyEvents();
    if (item.OnFormDestroy) {
        try {
            item.OnFormDestroy(form);
        } catch (const script::ScriptError& e) {
            logScriptError(item, e);
        } catch (...) {
        }
    }
}

// ---- script services of the item ----

void RefEvent(TProjectItem& item, QObject* component, const QString& eventName, const QString& procName)
{
    if (!item.Designer || !component)
        return;
    script::Scripter& s = item.Designer->scripter();
    // A name of blanks only counts as none and unbinds the event; " Click " binds the procedure
    // Click.
    if (!procName.trimmed().isEmpty())
        s.bindEvent(component, eventName, procName.trimmed(), !isOnCreate(eventName));
    else
        s.unbindEvent(component, eventName);
}

int EvaluateScript(TProjectItem& item, const QString& expression)
{
    if (!item.Designer)
        return 0;
    script::Scripter& s = item.Designer->scripter();
    // Evaluating may replace the script text, so it is saved and put back on success and on
    // failure alike. The exception itself goes on to the caller.
    const QString text = s.scriptText();
    try {
        const int result = s.Evaluate(expression).toInt();
        s.setScriptText(text);
        return result;
    } catch (...) {
        s.setScriptText(text);
        throw;
    }
}

bool CheckSyntax(TProjectItem& item, int& line, int& column, QString& message, bool flag)
{
    if (!item.Loaded) {
        const HRESULT hr = item.Load();
        if (Failed(hr))
            throw OleError(hr, QStringLiteral("%1: %2").arg(item.GetPath(), itemErrorText(item, hr)));
    }
    // False also means there was nothing to check; line, column and message are then left as the
    // caller passed them.
    if (!item.hasScript() || !item.Designer)
        return false;
    // The check needs the same names a run would have, so they are set up here without running
    // anything.
    CreateNameSpace(item);
    return item.Designer->scripter().CheckSyntaxEx2(line, column, message, flag);
}

} // namespace vmo::kx
