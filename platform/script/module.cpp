/*
 * Gives a script program its run-time state and makes its names reachable from outside. Program
 * finds routines and globals by name, while ScriptModule holds one instance's values and runs its
 * blocks. The constructor fills m_globals in the order of the program's globals, so one index
 * serves both lists. Outside access takes two steps: lookup turns a name into a member reference,
 * then get, set or call use the index in it without searching again. The init and main blocks run
 * in frames that point into the module's own storage, so they share state.
 */
#include "platform/script/module.h"

#include "platform/rtti/native_object.h"
#include "platform/script/frontend.h"
#include "platform/script/script_types.h"

namespace vmo::script {

Routine::~Routine() = default;
Program::~Program() = default;

// The value a variable holds before its first assignment. Kinds without a case of their own start
// as an empty Variant.
Variant emptyValueOf(const rtti::TypeRef& type)
{
    switch (type.kind) {
    case rtti::TypeKind::Integer:
    case rtti::TypeKind::Enum:
    case rtti::TypeKind::Set: return Variant(0);
    case rtti::TypeKind::Int64: return Variant(int64_t(0));
    case rtti::TypeKind::Double: return Variant(0.0);
    case rtti::TypeKind::Currency: return Variant(Currency());
    case rtti::TypeKind::Boolean: return Variant(false);
    case rtti::TypeKind::String:
    case rtti::TypeKind::Char: return Variant(QString());
    case rtti::TypeKind::DateTime: return Variant::fromDate(0);
    case rtti::TypeKind::Object: return Variant(ObjectPtr());
    default: return Variant();
    }
}

// A script type, when there is one, builds its own starting value and takes precedence over the
// kind in type.
Variant emptyValueOf(const rtti::TypeRef& type, const ScriptType* scriptType)
{
    return scriptType ? scriptType->newValue() : emptyValueOf(type);
}

// Names that compare equal must hash equal, so the hash follows the key's case rule: with case
// ignored, "AB" and "ab" give the same result.
size_t qHash(const ProgramName& key, size_t seed)
{
    if (key.cs == Qt::CaseSensitive)
        return qHash(key.name, seed);
    // By code point, as the case-insensitive comparison folds them.
    size_t h = seed;
    const QString& n = key.name;
    for (qsizetype i = 0; i < n.size(); ++i) {
        char32_t c = n[i].unicode();
        // A surrogate pair is joined and folded as one character, and the inner ++i steps over its
        // second half. A lone surrogate is hashed as it stands.
        if (QChar::isHighSurrogate(c) && i + 1 < n.size() && n[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), n[++i].unicode());
        // With seed 0, "Ab" folds to 97 and 98, giving 97 * 31 + 98 = 3105.
        h = h * 31 + QChar::toCaseFolded(c);
    }
    return h;
}

// Extends the index by what was appended since the last call: with 3 routines seen and 5 present,
// only positions 3 and 4 are read. Entries already seen are not read again. It changes m_index
// although const, so callers hold m_indexLock.
const Program::NameIndex& Program::upToDateIndex() const
{
    const Qt::CaseSensitivity cs = frontend ? frontend->caseSensitivity() : Qt::CaseInsensitive;
    // Keys made under the other case rule would not match, so the index is started afresh.
    if (cs != m_index.cs) {
        m_index = NameIndex();
        m_index.cs = cs;
    }
    for (; m_index.routinesSeen < routines.size(); ++m_index.routinesSeen) {
        const Routine& r = *routines[m_index.routinesSeen];
        // Nested routines are left out, and of several equal names the first declared wins.
        if (const ProgramName k { r.name, cs }; !r.parent && !m_index.routines.contains(k))
            m_index.routines.insert(k, int(m_index.routinesSeen));
    }
    for (; m_index.globalsSeen < globals.size(); ++m_index.globalsSeen) {
        const GlobalInfo& g = globals[m_index.globalsSeen];
        if (const ProgramName k { g.name, cs }; !g.hidden && !m_index.globals.contains(k))
            m_index.globals.insert(k, int(m_index.globalsSeen));
    }
    return m_index;
}

const Routine* Program::findRoutine(const QString& name) const
{
    const std::lock_guard lock(m_indexLock);
    const NameIndex& index = upToDateIndex();
    const int i = index.routines.value(ProgramName { name, index.cs }, -1);
    return i < 0 ? nullptr : routines[size_t(i)].get();
}

int Program::findGlobal(const QString& name) const
{
    const std::lock_guard lock(m_indexLock);
    const NameIndex& index = upToDateIndex();
    return index.globals.value(ProgramName { name, index.cs }, -1);
}

// Binds a name that is global to the whole platform. The registry is asked before the language's
// own library, so a registered name hides a library one. Returns false, with out untouched, when
// neither knows it.
bool resolveGlobalName(const Frontend* language, const QString& name, Binding& out)
{
    using namespace rtti;
    if (const GlobalEntry* g = Registry::instance().findGlobal(name)) {
        switch (g->kind) {
        case GlobalKind::Procedure:
            out.kind = Binding::Proc;
            out.proc = static_cast<const ProcInfo*>(g->info.get());
            // out.proc is a raw pointer into this info, so the binding shares ownership to keep it
            // valid.
            out.keep = g->info;
            return true;
        case GlobalKind::Constant:
            out.kind = Binding::Value;
            out.value = static_cast<const ConstInfo*>(g->info.get())->value;
            return true;
        case GlobalKind::Variable:
            out.kind = Binding::Var;
            out.var = static_cast<const VarInfo*>(g->info.get());
            out.keep = g->info;
            return true;
        case GlobalKind::Class:
            out.kind = Binding::Value;
            out.value = Variant(ObjectPtr(ClassReference::of(static_cast<const ClassInfo*>(g->info.get()))));
            return true;
        // An enum type gives no binding here, and the search goes on in the language library.
        case GlobalKind::EnumType:
        case GlobalKind::None: break;
        }
    }
    if (language) {
        if (const ProcInfo* p = language->libraryProc(name)) {
            out.kind = Binding::Proc;
            out.proc = p;
            return true;
        }
        Variant v;
        if (language->libraryObject(name, v)) {
            out.kind = Binding::Value;
            out.value = std::move(v);
            return true;
        }
    }
    return false;
}

ScriptModule::ScriptModule(ProgramPtr program, NameResolver* resolver) : m_program(std::move(program)), m_resolver(resolver)
{
    m_globals.reserve(m_program->globals.size());
    for (const GlobalInfo& g : m_program->globals)
        m_globals.push_back(g.isConst ? g.constValue : emptyValueOf(g.type, g.scriptType.get()));
    m_mainSlots.resize(m_program->mainSlots.size());
}

ScriptModule::~ScriptModule() = default;

// The frame borrows the module's vectors, so main variables keep their values between runs, and
// the vectors must not be resized while a frame is in use.
void ScriptModule::initMainFrame(Frame& f)
{
    f.vars = m_mainSlots.data();
    f.refs = nullptr;
    f.globals = m_globals.data();
    f.module = this;
    f.routine = nullptr;
}

void ScriptModule::runMain()
{
    Engine& e = Engine::current();
    Frame f;
    initMainFrame(f);
    Engine::FrameScope scope(e, f);
    if (m_program->initBlock && !m_initialized) {
        // Set before the block runs, so that a nested call or a later run after an error does not
        // start the init block again.
        m_initialized = true;
        m_program->initBlock->exec(f);
    }
    if (m_program->mainBlock)
        m_program->mainBlock->exec(f);
}

// Runs the init block without the main block. It shares m_initialized with runMain, so whichever
// comes first runs the block and the other skips it.
void ScriptModule::initialize()
{
    if (m_initialized || !m_program->initBlock)
        return;
    m_initialized = true;
    Engine& e = Engine::current();
    Frame f;
    initMainFrame(f);
    Engine::FrameScope scope(e, f);
    m_program->initBlock->exec(f);
}

Variant ScriptModule::callProcedure(const QString& name, rtti::CallArgs& args)
{
    const Routine* r = m_program->findRoutine(name);
    if (!r)
        throw ScriptError(QStringLiteral("Undeclared identifier: '%1'").arg(name));
    return callRoutine(*r, *this, args);
}

bool ScriptModule::lookup(const QString& name, rtti::MemberRef& ref)
{
    if (const Routine* r = m_program->findRoutine(name)) {
        // get uses r->index as a position in the program's routines, so the two have to agree.
        ref = rtti::MemberRef { rtti::MemberKind::Procedure, r->index, r };
        return true;
    }
    const int g = m_program->findGlobal(name);
    if (g >= 0) {
        ref = rtti::MemberRef { m_program->globals[size_t(g)].isConst ? rtti::MemberKind::Constant : rtti::MemberKind::Variable, g,
                                nullptr };
        return true;
    }
    return false;
}

// Reading a procedure calls it with args. For a global, args are an index into its value, and
// without them the whole value is returned.
Variant ScriptModule::get(const rtti::MemberRef& ref, rtti::CallArgs& args)
{
    switch (ref.kind) {
    case rtti::MemberKind::Procedure: return callRoutine(*m_program->routines[size_t(ref.index)], *this, args);
    case rtti::MemberKind::Variable:
    case rtti::MemberKind::Constant: {
        const Variant& v = m_globals[size_t(ref.index)];
        if (args.count == 0)
            return v;
        // Counter[i] of a global array or text.
        if (v.isArray())
            return args.count == 1 ? v.array().at(args[0].toInt()) : Variant();
        if (v.isString()) {
            // Text is indexed from 1: for "abc", 1 gives "a" and 3 gives "c", while 0 and 4 raise
            // ERangeError.
            const int i = args[0].toInt();
            if (i < 1 || i > v.rawString().size())
                throw ScriptError(QStringLiteral("Range check error"), QStringLiteral("ERangeError"));
            return Variant(v.rawString().at(i - 1));
        }
        return v;
    }
    default: throw ScriptError(QStringLiteral("Unknown member"));
    }
}

void ScriptModule::set(const rtti::MemberRef& ref, rtti::CallArgs& args, const Variant& value)
{
    // Constants are refused here too, since lookup marks them with a kind of their own.
    if (ref.kind != rtti::MemberKind::Variable)
        throw ScriptError(QStringLiteral("Left side cannot be assigned to"));
    Variant& v = m_globals[size_t(ref.index)];
    if (args.count == 1 && v.isArray()) {
        v.arrayRef().at(args[0].toInt()) = value;
        return;
    }
    const rtti::TypeRef& t = m_program->globals[size_t(ref.index)].type;
    // A typed global gets the value converted to its declared type, while a Variant global takes
    // it as it is.
    v = t.kind == rtti::TypeKind::Variant ? value : rtti::coerce(value, t);
}

Variant ScriptModule::call(const rtti::MemberRef& ref, rtti::CallArgs& args) { return get(ref, args); }

// Lists what name lookup can reach: nested routines and hidden globals are left out, as in the
// name index.
std::vector<rtti::MemberDescription> ScriptModule::members() const
{
    std::vector<rtti::MemberDescription> out;
    for (const auto& r : m_program->routines)
        if (!r->parent)
            out.push_back({ r->name, rtti::MemberKind::Procedure });
    for (const GlobalInfo& g : m_program->globals)
        if (!g.hidden)
            out.push_back({ g.name, g.isConst ? rtti::MemberKind::Constant : rtti::MemberKind::Variable });
    return out;
}

} // namespace vmo::script
