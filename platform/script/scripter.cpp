/*
 * Compiles script text on demand, runs it as a module and resolves the names the script doesn't
 * declare itself. Changes of text or language only mark the program stale, and the next Run() or
 * Evaluate() rebuilds it. Host calls into script code pass through entry(), where stop and abort
 * signals end at the outermost level and foreign exceptions become script errors. Events reach
 * procedures by name and are dropped until the main block has finished.
 */
#include "platform/script/scripter.h"

#include "platform/rtti/registration.h"
#include "platform/script/frontend.h"

#include <QChildEvent>
#include <QFile>

namespace vmo::script {

namespace {
// Watches the direct children of a plain QObject module form (the registry's default
// child resolver finds those by objectName): a child added, removed or renamed changes
// what a name means. Component models with their own owner lists report such changes
// themselves through rtti::noteNamesChanged().
class ChildNamesWatch : public QObject {
public:
    // Destroying the watch removes the filter and, as it is the context object of the connections,
    // those too.
    explicit ChildNamesWatch(QObject* form)
    {
        form->installEventFilter(this);
        for (QObject* c : form->children())
            follow(c);
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::ChildAdded) {
            // A child is often added before it has a name, since QObject's constructor sets the
            // parent; following it here catches the later setObjectName().
            follow(static_cast<QChildEvent*>(e)->child());
            rtti::noteNamesChanged();
        } else if (e->type() == QEvent::ChildRemoved) {
            rtti::noteNamesChanged();
        }
        return false;
    }

private:
    void follow(QObject* child)
    {
        if (child != this)
            connect(child, &QObject::objectNameChanged, this, [] { rtti::noteNamesChanged(); });
    }
};
} // namespace

// m_self is a shared cell with the scripter's address. Installed event handlers keep a weak
// reference to it, so they can tell that the scripter is gone.
Scripter::Scripter() : m_self(std::make_shared<Scripter*>(this))
{
    m_frontend = findLanguage(QStringLiteral("DelphiScript"));
}

// The cell is cleared first, so that an event fired during teardown finds no scripter. The module
// is shared and can outlive this object, for instance through GetScriptRun(), so it must let go of
// its resolver.
Scripter::~Scripter()
{
    *m_self = nullptr;
    UnhookAllEvents();
    if (m_module)
        m_module->detachResolver();
}

bool Scripter::SetLanguage(const QString& name)
{
    const Frontend* f = findLanguage(name);
    if (!f)
        return false;
    if (f != m_frontend) {
        m_frontend = f;
        m_compiled = false;
    }
    return true;
}

QString Scripter::language() const { return m_frontend ? m_frontend->name() : QString(); }

void Scripter::setScriptText(const QString& text)
{
    if (text != m_text) {
        m_text = text;
        m_compiled = false;
    }
}

bool Scripter::loadScript(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    setScriptText(QString::fromUtf8(f.readAll()));
    return true;
}

bool Scripter::saveScript(const QString& path) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(m_text.toUtf8()) >= 0;
}

QString Scripter::documentName() const
{
    if (!m_name.isEmpty())
        return m_name;
    if (scriptPathCallback) {
        QString display, path;
        scriptPathCallback(display, path);
        return path.isEmpty() ? display : path;
    }
    return QStringLiteral("Script");
}

void Scripter::changed()
{
    // The own version isn't enough, since other scripters reach these names through their parent
    // chain.
    ++m_version;
    rtti::noteNamesChanged();
}

void Scripter::SetModule(QObject* form)
{
    // Null is not skipped: m_form turns null by itself when the form is destroyed, and
    // SetModule(nullptr) must then still drop the wrapper and the watch.
    if (form && m_form == form)
        return;
    m_formWatch.reset();
    m_form = form;
    m_formObject = form ? rtti::VarFromObject(form) : Variant();
    if (form)
        m_formWatch = std::make_unique<ChildNamesWatch>(form);
    changed();
}

void Scripter::AddItem(const QString& name, bool global, const Variant& object)
{
    // An item is replaced in place and so keeps its rank: among global items, resolveHere() takes
    // the first whose object has the member.
    for (Item& i : m_items)
        if (i.name.compare(name, Qt::CaseInsensitive) == 0) {
            i.global = global;
            i.object = object;
            changed();
            return;
        }
    m_items.push_back(Item { name, global, object });
    changed();
}

void Scripter::AddObjectToScript(QObject* object, const QString& name, bool global)
{
    AddItem(name, global, rtti::VarFromObject(object));
}

void Scripter::clearItems()
{
    m_items.clear();
    changed();
}

void Scripter::compile()
{
    if (m_compiled && m_program)
        return;
    if (!m_frontend)
        throw ScriptError(QStringLiteral("No script language"));
    // When this throws, m_program keeps the last good program and m_compiled stays false, so the
    // next call tries again.
    m_program = m_frontend->compile(m_text, documentName());
    m_compiled = true;
}

// Runs one entry from the host into the script; the signals end here.
template <class F>
auto Scripter::entry(F&& body) -> decltype(body())
{
    Engine& e = Engine::current();
    // Depth 0 means that no script is active on this engine. A nested entry, such as a host
    // function called by a script and calling back into one, must leave the stop flag set and pass
    // the signals on, or the outer script would continue.
    const bool outermost = e.depth == 0;
    auto clearStop = [&] {
        if (outermost) {
            e.attention.fetch_and(~uint32_t(Engine::Stop));
            e.clearInterrupt();
        }
    };
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            clearStop();
        } else {
            auto r = body();
            clearStop();
            return r;
        }
    } catch (const StopSignal&) {
        clearStop();
        if (!outermost)
            throw;
    } catch (const AbortSignal&) {
        clearStop();
        if (!outermost)
            throw;
    } catch (const ScriptError&) {
        clearStop();
        throw;
    } catch (...) {
        clearStop();
        rethrowAsScriptError();
    }
    // Reached after a swallowed signal: the host gets a default value, an empty Variant for
    // Evaluate() and callProcedure().
    if constexpr (!std::is_void_v<decltype(body())>)
        return {};
}

void Scripter::Run()
{
    // Compiling comes first, so a syntax error leaves the previous module in place.
    compile();
    if (m_module)
        m_module->detachResolver();
    m_module = std::make_shared<ScriptModule>(m_program, this);
    m_running = false;
    m_stopRequested = false;
    changed();
    entry([&] {
        m_module->runMain();
        // Set after the main block has ended, so events it triggers itself are dropped. A Stop()
        // during the block, or a signal or error out of it, leaves the script not running.
        if (!m_stopRequested)
            m_running = true;
    });
}

Variant Scripter::GetScriptRun() const { return m_running && m_module ? Variant(ObjectPtr(m_module)) : Variant(); }

void Scripter::Stop()
{
    m_running = false;
    m_stopRequested = true;
    Engine& e = Engine::current();
    // The engine's flag is raised only if one of this scripter's frames is on the call chain;
    // otherwise it could end an unrelated script. m_stopRequested stays set until the next Run().
    for (Frame* f = e.top; f; f = f->caller)
        if (f->module && f->module->resolver() == this) {
            e.attention.fetch_or(Engine::Stop);
            break;
        }
}

Variant Scripter::Evaluate(const QString& expression)
{
    compile();
    // Without an earlier Run() the module is created here and its main block isn't executed, so
    // global variables have just their initial values.
    if (!m_module) {
        m_module = std::make_shared<ScriptModule>(m_program, this);
        changed();
    }
    ExprPtr expr = m_frontend->compileExpression(expression, *m_program, nullptr);
    // The local reference keeps the module alive if the expression itself causes a new Run().
    ScriptModulePtr module = m_module;
    return entry([&] {
        module->initialize();
        Engine& e = Engine::current();
        Frame f;
        module->initMainFrame(f);
        Engine::FrameScope scope(e, f);
        return expr->eval(f);
    });
}

bool Scripter::CheckSyntaxEx2(int& line, int& column, QString& message, bool)
{
    try {
        if (!m_frontend)
            throw ScriptError(QStringLiteral("No script language"));
        m_frontend->compile(m_text, documentName());
    } catch (const ScriptError& e) {
        line = e.line();
        column = e.column();
        message = e.message();
        return false;
    }
    line = column = 0;
    message.clear();
    return true;
}

Variant Scripter::callProcedure(const QString& name, std::vector<Variant>& args)
{
    if (!m_module)
        throw ScriptError(QStringLiteral("The script is not running"));
    ScriptModulePtr module = m_module;
    return entry([&] {
        rtti::CallArgs a(args.data(), int(args.size()));
        return module->callProcedure(name, a);
    });
}

// ---------------------------------------------------------------- names

bool Scripter::resolveHere(const QString& name, Binding& out, bool includeModule)
{
    // Asked for parents only: a script's own declarations come before its resolver. A parent's
    // module counts once its main block has finished.
    if (includeModule && m_module && m_running) {
        rtti::MemberRef ref;
        if (m_module->lookup(name, ref)) {
            out.kind = Binding::Member;
            out.object = m_module;
            out.ref = ref;
            return true;
        }
    }
    if (rtti::Dispatch* form = rtti::dispatchOf(m_formObject)) {
        // The form's components first, then its own members.
        if (QObject* owner = form->qobject())
            if (QObject* component = rtti::Registry::instance().resolveChild(owner, name)) {
                out.kind = Binding::Value;
                out.value = rtti::VarFromObject(component);
                out.revalidate = true;
                return true;
            }
        rtti::MemberRef ref;
        if (form->isAlive() && form->lookup(name, ref)) {
            out.kind = Binding::Member;
            out.object = m_formObject.toObject();
            out.ref = ref;
            return true;
        }
    }
    // Two passes, so a member of a global item beats an item's own name: if Self is global and has
    // a member Log, Log means that member even when an item is called Log.
    for (const Item& i : m_items)
        if (i.global)
            if (rtti::Dispatch* d = rtti::dispatchOf(i.object)) {
                rtti::MemberRef ref;
                if (d->isAlive() && d->lookup(name, ref)) {
                    out.kind = Binding::Member;
                    out.object = i.object.toObject();
                    out.ref = ref;
                    return true;
                }
            }
    for (const Item& i : m_items)
        if (i.name.compare(name, Qt::CaseInsensitive) == 0) {
            out.kind = Binding::Value;
            out.value = i.object;
            return true;
        }
    return false;
}

bool Scripter::resolveName(const QString& name, Binding& out)
{
    // Units are tried in the order of the uses list, each with its name and then its members. With
    // uses A, B a member B of A therefore hides the unit B.
    if (m_program)
        for (const QString& unit : m_program->uses) {
            Variant u = unitResolver ? unitResolver(unit) : Variant();
            if (u.isEmpty())
                for (const Item& i : m_items)
                    if (i.name.compare(unit, Qt::CaseInsensitive) == 0)
                        u = i.object;
            if (unit.compare(name, Qt::CaseInsensitive) == 0 && !u.isEmpty()) {
                out.kind = Binding::Value;
                out.value = u;
                return true;
            }
            if (rtti::Dispatch* d = rtti::dispatchOf(u)) {
                rtti::MemberRef ref;
                if (d->lookup(name, ref)) {
                    out.kind = Binding::Member;
                    out.object = u.toObject();
                    out.ref = ref;
                    return true;
                }
            }
        }
    if (resolveHere(name, out, false))
        return true;
    // Parents come from a host callback and may form a ring, such as A, B, A: the scripter itself
    // is skipped and the walk ends after 64 steps.
    int guard = 0;
    for (Scripter* p = parent(); p && guard < 64; p = p->parent(), ++guard)
        if (p != this && p->resolveHere(name, out, true))
            return true;
    return resolveGlobalName(m_frontend, name, out);
}

// ---------------------------------------------------------------- events

void Scripter::bindEvent(QObject* component, const QString& eventName, const QString& procName, bool hook)
{
    EventBinding b;
    b.component = component;
    b.eventName = eventName;
    b.procName = procName;
    b.hook = hook;
    m_bindings.push_back(b);
    // The stored element is passed, not b, because install() records the installed state in it.
    if (m_linkEvents && hook)
        install(m_bindings.back(), true);
}

bool Scripter::unbindEvent(QObject* component, const QString& eventName)
{
    for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it)
        if (it->component == component && it->eventName.compare(eventName, Qt::CaseInsensitive) == 0) {
            install(*it, false);
            m_bindings.erase(it);
            return true;
        }
    return false;
}

void Scripter::HookAllEvents()
{
    for (EventBinding& b : m_bindings)
        if (b.hook)
            install(b, true);
}

void Scripter::UnhookAllEvents()
{
    for (EventBinding& b : m_bindings)
        install(b, false);
}

void Scripter::setLinkEvents(bool on)
{
    m_linkEvents = on;
    if (on)
        HookAllEvents();
    else
        UnhookAllEvents();
}

void Scripter::install(EventBinding& b, bool on)
{
    // Repeated calls do nothing, and neither do calls for a destroyed component, whose QPointer is
    // null.
    if (!b.component || b.installed == on)
        return;
    const rtti::ClassMember m = rtti::Registry::instance().findMember(rtti::Registry::instance().chain(b.component->metaObject()),
                                                                     b.eventName);
    if (m.kind != rtti::MemberKind::Event)
        return;
    const auto* ev = static_cast<const rtti::EventInfo*>(m.info);
    if (!ev->set)
        return;
    if (on) {
        // The handler copies what it needs, as the binding may move when the vector grows or be
        // erased.
        std::weak_ptr<Scripter*> weak = m_self;
        const QString proc = b.procName;
        // Bit i marks parameter i as by-reference: for (Sender, var Key) that is bit 1, mask 2.
        // Parameters beyond the 64th don't fit and are left out.
        uint64_t byRef = 0;
        if (const rtti::EventTypePtr type = rtti::Registry::instance().eventType(ev->typeName))
            for (size_t i = 0; i < type->params.size() && i < 64; ++i)
                if (type->params[i].byRef)
                    byRef |= uint64_t(1) << i;
        ev->set(b.component, [weak, proc, byRef](rtti::CallArgs& args) {
            args.byRef |= byRef;
            const auto self = weak.lock();
            if (self && *self)
                (*self)->fireEvent(proc, args);
        });
    } else {
        ev->set(b.component, nullptr);
    }
    b.installed = on;
}

void Scripter::fireEvent(const QString& procName, rtti::CallArgs& args)
{
    if (!m_running || !m_module)
        return;
    ScriptModulePtr module = m_module;
    try {
        // When running script code fires the event, a stop signal ends in the catch-all below, but
        // the engine's stop flag stays set for the outer script.
        entry([&] { module->callProcedure(procName, args); });
    } catch (const ScriptError& e) {
        if (onEventError)
            onEventError(e);
    } catch (...) {
        // Nothing unwinds into the component that fired the event.
    }
}

} // namespace vmo::script
