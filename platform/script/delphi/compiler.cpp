/*
 * Turns the syntax tree of a script into the executable tree of a Program. compileProgram()
 * declares types first, then globals, then routines with their bodies, and last the initial values
 * and the main block, since each stage looks up names entered by the earlier ones. Names resolve
 * through a chain of Scope objects, one for each nested routine, then through the program's
 * globals and routines; what remains becomes a name node to be resolved at run time. Variables are
 * addressed by slot number and by hops to enclosing frames, so slots may be appended but not
 * moved. compileExpressionIn() rebuilds such a chain to compile one expression inside a finished
 * program.
 */
#include "platform/script/delphi/compiler.h"

#include "platform/rtti/record_types.h"
#include "platform/rtti/registry.h"
#include "platform/script/frontend.h"
#include "platform/script/script_types.h"

#include <QHash>

namespace vmo::script::delphi {

namespace {

// Largest static array a declaration may ask for (elements).
constexpr int64_t MaxStaticElements = 16 * 1024 * 1024;

// The type and the script type go together: records and arrays declared in the script are Variant
// in type and carry their layout in script. An enumeration is an Integer whose enumCount allows it
// to serve as an array bound.
struct DeclaredType {
    rtti::TypeRef type;
    ScriptTypePtr script;
    int enumCount = -1; // enumerations: the number of values (array bounds by the type)
};

// Compile-time view of one routine or of the main block. vars points at the slot list that will
// size the frame, so a slot added during compilation exists at run time. The outer pointer refers
// to a Scope that must outlive this one.
struct Scope {
    Routine* routine = nullptr;           // null: module level
    std::vector<SlotInfo>* vars = nullptr;
    std::vector<int> withSlots;           // innermost last
    int loops = 0;
    Scope* outer = nullptr;               // nested routines: the enclosing routine's scope
    int level = 0;                        // 0: main block; routines: Routine::level
    QHash<QString, DeclaredType> types;   // local types by lower-case name
    std::vector<Routine*> routines;       // routines declared inside this one
};

SlotInfo makeSlot(const QString& name, const rtti::TypeRef& type = rtti::TypeRef(), bool byRef = false, bool isParam = false,
                  ScriptTypePtr script = nullptr)
{
    SlotInfo s;
    s.name = name;
    s.type = type;
    s.byRef = byRef;
    s.isParam = isParam;
    s.scriptType = std::move(script);
    return s;
}

// A variable found through the scope chain.
struct VarRef {
    // Number of enclosing frames to go out: 0 is the routine's own frame, 1 that of the routine
    // around it.
    int hops = 0;
    int slot = -1;
    // Points into a slot vector, so it must be used before a slot is added to that scope; growth
    // can move the elements.
    const SlotInfo* info = nullptr;
};

// One instance compiles one program. Types and the set of folded constants live here and not in
// the Program, so a second instance, as in compileExpressionIn(), starts without them.
class Compiler {
public:
    explicit Compiler(Program& program) : m_prog(program) { }

    ExprPtr expr(const AExpr& e, Scope& s);
    ExprPtr target(const AExpr& e, Scope& s);
    StmtPtr block(const std::vector<AStmtPtr>& list, Scope& s, SourcePos pos);
    StmtPtr body(const AStmt& st, Scope& s);
    StmtPtr stmt(const AStmt& st, Scope& s);

    void declareTypes(const std::vector<ATypeDecl>& decls, Scope* s);
    DeclaredType resolveType(const ATypePtr& t, Scope* s, const QString& declName = QString());
    void compileRoutines(const std::vector<ARoutine>& list, Scope* parent);
    // A constant expression's value (literals, constants, operators on them).
    bool fold(const AExpr& e, Variant& out) const;
    void markFolded(int global) { m_folded.insert(global); }

    // The document is left empty because the compiler does not know it; compileProgram() fills it
    // in while the error passes through.
    [[noreturn]] void fail(const QString& msg, SourcePos p) const
    {
        ScriptError e(msg, QStringLiteral("EParserError"));
        e.syntax = true;
        e.setPosition(QString(), p);
        throw e;
    }

private:
    // Names compare without regard to case and the first match wins. A slot can be taken out of
    // reach by renaming it, which is how exception variables end.
    static int findSlot(const Scope& s, const QString& name)
    {
        if (!s.vars)
            return -1;
        for (size_t i = 0; i < s.vars->size(); ++i)
            if ((*s.vars)[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    bool findVar(Scope& s, const QString& name, bool asTarget, VarRef& out) const;
    static ExprPtr varExpr(const VarRef& v, SourcePos pos);
    Routine* findRoutine(Scope& s, const QString& name) const;
    // True for locals, enclosing locals and globals. callOf() uses it to let a variable hide a
    // routine of the same name.
    bool isVariable(Scope& s, const QString& name) const
    {
        VarRef v;
        return findVar(s, name, false, v) || m_prog.findGlobal(name) >= 0;
    }
    // The declared record or array type of a plain variable named by e; null otherwise.
    ScriptTypePtr declaredScriptType(const AExpr& e, Scope& s) const;
    // Appends, so the slot numbers already written into compiled nodes stay valid.
    int addSlot(Scope& s, const QString& name)
    {
        s.vars->push_back(makeSlot(name));
        return int(s.vars->size()) - 1;
    }
    std::unique_ptr<RoutineCallExpr> routineCall(Routine* r, Scope& s, SourcePos pos);
    ExprPtr plainName(const QString& name, SourcePos pos, Scope& s, bool asTarget);
    ExprPtr callOf(const AExpr& callee, std::vector<AExprPtr> const& args, Scope& s, SourcePos pos);
    ExprPtr withWrap(const QString& name, ExprPtr fallback, ExprList args, bool isCall, Scope& s, SourcePos pos);
    const DeclaredType* findType(Scope* s, const QString& name) const;
    void addEnumerators(const AType& t);
    Routine* declareRoutine(const ARoutine& ar, Scope* parent);
    void compileBody(const ARoutine& ar, Routine* r, Scope* parent);
    ExprList argList(const std::vector<AExprPtr>& args, Scope& s)
    {
        ExprList out;
        for (const AExprPtr& a : args)
            out.push_back(expr(*a, s));
        return out;
    }
    template <class T>
    std::unique_ptr<T> at(SourcePos p, std::unique_ptr<T> n)
    {
        n->pos = p;
        return n;
    }
    // Binary, member, call and index nodes may carry the position of their operator or bracket, so
    // the walk goes down the left side: for a.b[1] it ends at a.
    static SourcePos startOf(const AExpr& e)
    {
        const AExpr* x = &e;
        while ((x->kind == AExpr::Binary || x->kind == AExpr::Member || x->kind == AExpr::Call || x->kind == AExpr::Index) && x->a)
            x = x->a.get();
        return x->pos;
    }
    // These four node types name a storage place directly, without running a property getter or
    // evaluating an index.
    static bool isPlainVar(const Expr* e)
    {
        return dynamic_cast<const LocalExpr*>(e) || dynamic_cast<const GlobalExpr*>(e) || dynamic_cast<const RefParamExpr*>(e)
            || dynamic_cast<const OuterVarExpr*>(e);
    }
    static bool sameVar(const AExpr& a, const AExpr& b)
    {
        return a.kind == AExpr::Name && b.kind == AExpr::Name && a.name.compare(b.name, Qt::CaseInsensitive) == 0;
    }
    static bool named(const QString& n, const char* what) { return n.compare(QLatin1String(what), Qt::CaseInsensitive) == 0; }

    Program& m_prog;
    QHash<QString, DeclaredType> m_types; // module types by lower-case name
    QSet<int> m_folded;                   // constants whose value is known at compile time
};

// ---------------------------------------------------------------- types and constants

const DeclaredType* Compiler::findType(Scope* s, const QString& name) const
{
    const QString k = name.toLower();
    // The innermost declaration wins, so a routine's local type hides a module type of the same
    // name.
    for (Scope* sc = s; sc; sc = sc->outer) {
        const auto it = sc->types.constFind(k);
        if (it != sc->types.cend())
            return &*it;
    }
    const auto it = m_types.constFind(k);
    return it == m_types.cend() ? nullptr : &*it;
}

void Compiler::addEnumerators(const AType& t)
{
    // Each value becomes a module-level constant with its position as number: (Red, Green, Blue)
    // gives 0, 1 and 2. This holds for enumerations declared inside routines too, so their names
    // must be free in the whole program.
    for (size_t i = 0; i < t.values.size(); ++i) {
        const AField& v = t.values[i];
        if (m_prog.findGlobal(v.name) >= 0 || m_prog.findRoutine(v.name))
            fail(QStringLiteral("Identifier redeclared: '%1'").arg(v.name), v.pos);
        GlobalInfo g;
        g.name = v.name;
        g.type = rtti::TypeRef(rtti::TypeKind::Integer);
        g.isConst = true;
        g.constValue = Variant(int(i));
        g.pos = v.pos;
        m_prog.globals.push_back(std::move(g));
        // The index is taken after the push and names the constant just added. Marking it lets
        // fold() use enumeration values as bounds and defaults.
        markFolded(int(m_prog.globals.size()) - 1);
    }
}

// Maps a syntax type to what a slot needs. A missing type gives an empty result, meaning untyped.
// Resolving can add globals, because an enumeration may be written in place, so callers must not
// hold a global index across this call. declName reaches the outermost record or array and not the
// types inside it.
DeclaredType Compiler::resolveType(const ATypePtr& tp, Scope* s, const QString& declName)
{
    if (!tp)
        return DeclaredType {};
    const AType& t = *tp;
    switch (t.kind) {
    case AType::Named: {
        // Types declared in the script come before built-in and registered ones.
        if (const DeclaredType* d = findType(s, t.name))
            return *d;
        rtti::TypeRef ref = rtti::parseType(t.name);
        // An Object reference with a name can also stand for a registered record, enumeration or
        // set, so the registry is asked before it is taken for a class.
        if (ref.kind == rtti::TypeKind::Object && !ref.name.isEmpty()) {
            const rtti::Registry& reg = rtti::Registry::instance();
            if (const rtti::RecordTypePtr rec = rtti::findRecordType(t.name))
                return DeclaredType { rtti::TypeRef(rtti::TypeKind::Variant), registeredRecordType(rec) };
            if (const rtti::EnumInfo* e = reg.findEnum(t.name))
                return DeclaredType { rtti::TypeRef(rtti::TypeKind::Integer), nullptr, int(e->names.size()) };
            if (reg.findSet(t.name))
                return DeclaredType { rtti::TypeRef(rtti::TypeKind::Variant), nullptr };
        }
        return DeclaredType { ref, nullptr };
    }
    case AType::Enum:
        addEnumerators(t);
        return DeclaredType { rtti::TypeRef(rtti::TypeKind::Integer), nullptr, int(t.values.size()) };
    // The limits of a range are not kept, and without an enumCount a named range cannot be used as
    // an array bound.
    case AType::Range: return DeclaredType { rtti::TypeRef(rtti::TypeKind::Integer), nullptr };
    case AType::Set:
    case AType::Procedural: return DeclaredType { rtti::TypeRef(rtti::TypeKind::Variant), nullptr };
    case AType::Array: {
        auto st = std::make_shared<ScriptType>();
        st->kind = ScriptType::Kind::Array;
        st->name = declName;
        int64_t total = 1;
        for (const ASetElem& b : t.bounds) {
            VariantArray::Bound bound;
            // A bound without an upper part names an enumeration. With three values the bounds
            // become 0 to 2. The registry is asked when the script itself declares no such type.
            if (!b.hi) {
                // array[TEnum] of ...
                const DeclaredType* d = b.lo->kind == AExpr::Name ? findType(s, b.lo->name) : nullptr;
                int count = d ? d->enumCount : -1;
                if (!d && b.lo->kind == AExpr::Name)
                    if (const rtti::EnumInfo* e = rtti::Registry::instance().findEnum(b.lo->name))
                        count = int(e->names.size());
                if (count < 0)
                    fail(QStringLiteral("Constant expression expected"), b.lo->pos);
                bound = { 0, count - 1 };
            } else {
                Variant lo, hi;
                if (!fold(*b.lo, lo))
                    fail(QStringLiteral("Constant expression expected"), b.lo->pos);
                if (!fold(*b.hi, hi))
                    fail(QStringLiteral("Constant expression expected"), b.hi->pos);
                // Brings a folded bound to an integer: 'a' counts as its character code 97, False
                // and True as 0 and 1. Longer strings, doubles and the like are refused.
                auto ordinal = [&](const Variant& v, SourcePos p) {
                    if (v.isString() && v.rawString().size() == 1)
                        return int(v.rawString().at(0).unicode());
                    if (v.kind() != Variant::Kind::Integer && v.kind() != Variant::Kind::Boolean)
                        fail(QStringLiteral("Ordinal type required"), p);
                    return v.kind() == Variant::Kind::Boolean ? int(v.rawBool()) : v.rawInt();
                };
                bound = { ordinal(lo, b.lo->pos), ordinal(hi, b.hi->pos) };
                if (bound.high < bound.low)
                    fail(QStringLiteral("Low bound exceeds high bound"), b.lo->pos);
            }
            // array[1..3, 0..4] counts 3 * 5 = 15 elements. The sum is done in 64 bits, and
            // checking after each dimension keeps it from overflowing: at most 2^24 so far times
            // at most 2^32 for one dimension.
            total *= int64_t(bound.high) - bound.low + 1;
            if (total > MaxStaticElements)
                fail(QStringLiteral("Data type too large"), t.pos);
            st->bounds.push_back(bound);
        }
        // Passed without a name. An element that is itself a record or array carries its own
        // script type, so layouts nest to any depth.
        const DeclaredType el = resolveType(t.element, s);
        st->element = ScriptType::Member { QString(), el.type, el.script };
        return DeclaredType { rtti::TypeRef(rtti::TypeKind::Variant), std::move(st) };
    }
    case AType::Record: {
        auto st = std::make_shared<ScriptType>();
        st->kind = ScriptType::Kind::Record;
        st->name = declName;
        for (const AField& f : t.fields) {
            if (st->fieldIndex(f.name) >= 0)
                fail(QStringLiteral("Duplicate identifier '%1'").arg(f.name), f.pos);
            const DeclaredType ft = resolveType(f.type, s);
            st->fields.push_back(ScriptType::Member { f.name, ft.type, ft.script });
        }
        return DeclaredType { rtti::TypeRef(rtti::TypeKind::Variant), std::move(st) };
    }
    }
    return DeclaredType {};
}

void Compiler::declareTypes(const std::vector<ATypeDecl>& decls, Scope* s)
{
    // A type is entered after it has been resolved, so a declaration can use the types above it;
    // its own name is not yet found in this table.
    for (const ATypeDecl& d : decls) {
        QHash<QString, DeclaredType>& into = s ? s->types : m_types;
        if (into.contains(d.name.toLower()))
            fail(QStringLiteral("Identifier redeclared: '%1'").arg(d.name), d.pos);
        into.insert(d.name.toLower(), resolveType(d.type, s, d.name));
    }
}

bool Compiler::fold(const AExpr& e, Variant& out) const
{
    // Works recursively on literals, True, False, folded module constants and operators on them.
    // With A = 2 already folded, A * 3 gives 6. Calls, members and locals are not folded, and
    // false means that the value must be computed at run time or is an error for the caller to
    // report.
    try {
        switch (e.kind) {
        case AExpr::Literal: out = e.value; return true;
        case AExpr::Name: {
            if (named(e.name, "True") || named(e.name, "False")) {
                out = Variant(named(e.name, "True"));
                return true;
            }
            const int g = m_prog.findGlobal(e.name);
            // Being a constant is not enough: one whose initial value needs run-time code has no
            // value yet, and m_folded tells the two apart.
            if (g < 0 || !m_prog.globals[size_t(g)].isConst || !m_folded.contains(g))
                return false;
            out = m_prog.globals[size_t(g)].constValue;
            return true;
        }
        case AExpr::Unary: {
            Variant a;
            if (!fold(*e.a, a))
                return false;
            out = e.isNot ? logicalNot(a) : negate(a);
            return true;
        }
        case AExpr::Binary: {
            Variant a, b;
            if (!fold(*e.a, a) || !fold(*e.b, b))
                return false;
            out = binaryOp(e.op, a, b);
            return true;
        }
        default: return false;
        }
    } catch (...) {
        return false; // raises at run time instead, with the statement's position
    }
}

// ---------------------------------------------------------------- names

bool Compiler::findVar(Scope& s, const QString& name, bool asTarget, VarRef& out) const
{
    int hops = 0;
    // Goes outwards one routine at a time and counts the hops, so a local of the innermost routine
    // hides an outer one.
    for (Scope* sc = &s; sc; sc = sc->outer, ++hops) {
        const int slot = findSlot(*sc, name);
        if (slot >= 0) {
            out = VarRef { hops, slot, &(*sc->vars)[size_t(slot)] };
            return true;
        }
        // As an assignment target the name of a function means its result; when read, the same
        // name is left for findRoutine() and becomes a call. An enclosing function's result can be
        // reached this way too, with hops above 0.
        if (sc->routine && sc->routine->isFunction
            && (named(name, "Result") || (asTarget && name.compare(sc->routine->name, Qt::CaseInsensitive) == 0))) {
            out = VarRef { hops, sc->routine->resultSlot, &sc->routine->vars[size_t(sc->routine->resultSlot)] };
            return true;
        }
    }
    return false;
}

ExprPtr Compiler::varExpr(const VarRef& v, SourcePos pos)
{
    // Picks the cheapest node that can reach the slot. Being by reference matters in both cases,
    // so OuterVarExpr gets the flag along with the distance.
    ExprPtr e;
    if (v.hops > 0)
        e = std::make_unique<OuterVarExpr>(v.hops, v.slot, v.info->byRef);
    else if (v.info->byRef)
        e = std::make_unique<RefParamExpr>(v.slot);
    else
        e = std::make_unique<LocalExpr>(v.slot);
    e->pos = pos;
    return e;
}

Routine* Compiler::findRoutine(Scope& s, const QString& name) const
{
    // Nested routines are tried from the inside out before the program's own list, so an inner
    // routine hides an outer one of the same name.
    for (Scope* sc = &s; sc; sc = sc->outer)
        for (Routine* r : sc->routines)
            if (r->name.compare(name, Qt::CaseInsensitive) == 0)
                return r;
    return const_cast<Routine*>(m_prog.findRoutine(name));
}

ScriptTypePtr Compiler::declaredScriptType(const AExpr& e, Scope& s) const
{
    if (e.kind != AExpr::Name)
        return nullptr;
    VarRef v;
    // Asks as a target, so that inside function F the name F yields the declared type of its
    // result, which the assignment needs for copying records.
    if (findVar(s, e.name, true, v))
        return v.info->scriptType;
    const int g = m_prog.findGlobal(e.name);
    return g >= 0 ? m_prog.globals[size_t(g)].scriptType : nullptr;
}

std::unique_ptr<RoutineCallExpr> Compiler::routineCall(Routine* r, Scope& s, SourcePos pos)
{
    // A nested routine's parent is one level above it, hence the extra 1. A level 1 routine
    // calling its own level 2 routine gets 1 - 2 + 1 = 0 hops, its own frame; a call between two
    // level 2 siblings gets 1.
    auto c = at(pos, std::make_unique<RoutineCallExpr>());
    c->routine = r;
    // A nested routine's enclosing frame is reached from the caller through its own
    // enclosing frames.
    if (r->parent)
        c->linkHops = s.level - r->level + 1;
    return c;
}

// Gives a bare name its meaning: variables first, then globals, then True and False, then
// routines. As a target the last two are not considered.
ExprPtr Compiler::plainName(const QString& name, SourcePos pos, Scope& s, bool asTarget)
{
    VarRef v;
    if (findVar(s, name, asTarget, v))
        return varExpr(v, pos);
    const int g = m_prog.findGlobal(name);
    if (g >= 0) {
        // Initial values of constants do not come through here; compileProgram() builds their
        // target node itself.
        if (asTarget && m_prog.globals[size_t(g)].isConst)
            fail(QStringLiteral("Left side cannot be assigned to"), pos);
        return at(pos, std::make_unique<GlobalExpr>(g));
    }
    if (!asTarget) {
        if (named(name, "True"))
            return at(pos, std::make_unique<ConstExpr>(Variant(true)));
        if (named(name, "False"))
            return at(pos, std::make_unique<ConstExpr>(Variant(false)));
        // A routine named without parentheses is called with no arguments, which works when all
        // its parameters have defaults.
        if (Routine* r = findRoutine(s, name)) {
            if (r->minArgs > 0)
                fail(QStringLiteral("Not enough actual parameters"), pos);
            return routineCall(r, s, pos);
        }
    }
    // Unknown names are no compile error: the node is looked up at run time, which lets a script
    // use names supplied from outside it.
    auto n = at(pos, std::make_unique<NameExpr>());
    n->name = name;
    return n;
}

ExprPtr Compiler::withWrap(const QString& name, ExprPtr fallback, ExprList args, bool isCall, Scope& s, SourcePos pos)
{
    // Inside a with statement a name may belong to one of the objects, and their members are not
    // known here. The decision is left to run time, and fallback holds the meaning the name has
    // without the with.
    if (s.withSlots.empty())
        return fallback;
    auto w = at(pos, std::make_unique<WithNameExpr>());
    w->name = name;
    // withSlots has the innermost object last; the reversed copy puts it first.
    w->withSlots.assign(s.withSlots.rbegin(), s.withSlots.rend());
    w->fallback = std::move(fallback);
    w->args = std::move(args);
    w->isCall = isCall;
    return w;
}

namespace {
// Free on nil does nothing in the class library (FreeAndNil and "if X <> nil" idioms rely on it).
bool isFree(const QString& name, const ExprList& args)
{
    return args.empty() && name.compare(QLatin1String("Free"), Qt::CaseInsensitive) == 0;
}
} // namespace

ExprPtr Compiler::callOf(const AExpr& callee, const std::vector<AExprPtr>& args, Scope& s, SourcePos pos)
{
    // A call on a member is bound at run time by name, so no argument count can be checked here.
    if (callee.kind == AExpr::Member) {
        auto m = at(pos, std::make_unique<MemberExpr>());
        m->object = expr(*callee.a, s);
        m->name = callee.name;
        m->args = argList(args, s);
        m->isCall = true;
        // Set for a call of Free without arguments; a Free with arguments is an ordinary member
        // call.
        m->nilSafe = isFree(m->name, m->args);
        return m;
    }
    if (callee.kind != AExpr::Name)
        fail(QStringLiteral("Not a procedure or function"), pos);
    ExprPtr fallback;
    if (!isVariable(s, callee.name)) {
        if (Routine* r = findRoutine(s, callee.name)) {
            // For F(A; B = 2; C = 3), minArgs is 1 and paramCount 3, so one to three arguments
            // pass. Just the written ones are stored in the node.
            if (int(args.size()) < r->minArgs)
                fail(QStringLiteral("Not enough actual parameters"), callee.pos);
            if (int(args.size()) > r->paramCount)
                fail(QStringLiteral("Too many actual parameters"), callee.pos);
            auto c = routineCall(r, s, pos);
            c->args = argList(args, s);
            // A var parameter needs a place to write back to, so a literal or a sum is refused.
            // The first paramCount slots are the parameters, which lets i index vars directly.
            for (size_t i = 0; i < c->args.size(); ++i)
                if (r->vars[i].byRef && !c->args[i]->assignable())
                    fail(QStringLiteral("Types of actual and formal var parameters must be identical"), startOf(*args[i]));
            fallback = std::move(c);
        }
    }
    if (!fallback) {
        if (isVariable(s, callee.name)) {
            // A variable holding an object or array, called with arguments: index it.
            auto ix = at(pos, std::make_unique<IndexExpr>());
            ix->base = plainName(callee.name, callee.pos, s, false);
            ix->indices = argList(args, s);
            fallback = std::move(ix);
        } else {
            // Neither variable nor routine: the call is kept by name, with isCall set to tell it
            // from an index or a plain reference.
            auto n = at(pos, std::make_unique<NameExpr>());
            n->name = callee.name;
            n->args = argList(args, s);
            n->isCall = true;
            fallback = std::move(n);
        }
    }
    if (s.withSlots.empty())
        return fallback;
    // The arguments are compiled a second time because each node has one owner and the fallback
    // already holds the first set.
    return withWrap(callee.name, std::move(fallback), argList(args, s), true, s, pos);
}

// ---------------------------------------------------------------- expressions

ExprPtr Compiler::expr(const AExpr& e, Scope& s)
{
    switch (e.kind) {
    case AExpr::Literal: return at(e.pos, std::make_unique<ConstExpr>(e.value));
    // nil is a constant holding an empty object pointer, so its value has the object kind and is
    // not Empty.
    case AExpr::Nil: return at(e.pos, std::make_unique<ConstExpr>(Variant(ObjectPtr())));
    case AExpr::Name: return withWrap(e.name, plainName(e.name, e.pos, s, false), {}, false, s, e.pos);
    case AExpr::Member: {
        auto m = at(e.pos, std::make_unique<MemberExpr>());
        m->object = expr(*e.a, s);
        m->name = e.name;
        return m;
    }
    case AExpr::Call: return callOf(*e.a, e.args, s, e.pos);
    case AExpr::Index: {
        // x.Items[i] becomes one member access with arguments and not an index on the result, so
        // that indexed properties receive their index. isCall stays unset.
        if (e.a->kind == AExpr::Member) {
            auto m = at(e.pos, std::make_unique<MemberExpr>());
            m->object = expr(*e.a->a, s);
            m->name = e.a->name;
            m->args = argList(e.args, s);
            return m;
        }
        // The base is unknown to the script, so the index is left to the run-time lookup.
        // Variables and routines take the path below, where a routine's name is called first and
        // its result indexed.
        if (e.a->kind == AExpr::Name && !isVariable(s, e.a->name) && !findRoutine(s, e.a->name)) {
            auto n = at(e.pos, std::make_unique<NameExpr>());
            n->name = e.a->name;
            n->args = argList(e.args, s);
            n->isIndex = true;
            if (s.withSlots.empty())
                return n;
            return withWrap(e.a->name, std::move(n), argList(e.args, s), false, s, e.pos);
        }
        auto ix = at(e.pos, std::make_unique<IndexExpr>());
        ix->base = expr(*e.a, s);
        ix->indices = argList(e.args, s);
        return ix;
    }
    case AExpr::Binary: {
        // Logical and and or get their own node; the flag is true for and, false for or.
        if (e.logical)
            return at(e.pos, std::make_unique<LogicalExpr>(e.op == BinOp::And, expr(*e.a, s), expr(*e.b, s)));
        return at(e.pos, makeBinary(e.op, expr(*e.a, s), expr(*e.b, s)));
    }
    case AExpr::Unary: return at(e.pos, std::make_unique<UnaryExpr>(e.isNot, expr(*e.a, s)));
    case AExpr::ArrayLit: {
        auto a = at(e.pos, std::make_unique<ArrayLiteralExpr>());
        // The literal keeps its elements in set because the parser may have met ranges, which have
        // a meaning after in but not in an array.
        for (const ASetElem& el : e.set) {
            if (el.hi)
                fail(QStringLiteral("Ranges are allowed only in sets"), el.hi->pos);
            a->items.push_back(expr(*el.lo, s));
        }
        return a;
    }
    case AExpr::In: {
        if (e.setLiteral) {
            auto in = at(e.pos, std::make_unique<InSetExpr>());
            in->value = expr(*e.a, s);
            // An element without an upper part stands for a single value: [1..5, 8] gives the pair
            // 1 and 5 and then 8 with null.
            for (const ASetElem& el : e.set)
                in->elements.push_back(InSetExpr::Element { expr(*el.lo, s), el.hi ? expr(*el.hi, s) : nullptr });
            return in;
        }
        auto in = at(e.pos, std::make_unique<InValueExpr>());
        in->value = expr(*e.a, s);
        in->set = expr(*e.b, s);
        return in;
    }
    }
    fail(QStringLiteral("Expression expected"), e.pos);
}

ExprPtr Compiler::target(const AExpr& e, Scope& s)
{
    ExprPtr t;
    // A bare name is resolved as a target, which brings in the function-name rule and refuses
    // constants. Other forms compile as when read and are judged by assignable() below.
    if (e.kind == AExpr::Name)
        t = withWrap(e.name, plainName(e.name, e.pos, s, true), {}, false, s, e.pos);
    else
        t = expr(e, s);
    if (!t->assignable())
        fail(QStringLiteral("Left side cannot be assigned to"), e.pos);
    return t;
}

// ---------------------------------------------------------------- statements

StmtPtr Compiler::block(const std::vector<AStmtPtr>& list, Scope& s, SourcePos pos)
{
    auto b = std::make_unique<Block>();
    b->pos = pos;
    for (const AStmtPtr& st : list)
        b->stmts.push_back(stmt(*st, s));
    return b;
}

StmtPtr Compiler::body(const AStmt& st, Scope& s)
{
    // Gives loops and branches a Block in each case. A compound statement is not wrapped again,
    // and an empty one yields a block without statements.
    if (st.kind == AStmt::Compound)
        return block(st.body, s, st.pos);
    auto b = std::make_unique<Block>();
    b->pos = st.pos;
    if (st.kind != AStmt::Empty)
        b->stmts.push_back(stmt(st, s));
    return b;
}

StmtPtr Compiler::stmt(const AStmt& st, Scope& s)
{
    switch (st.kind) {
    case AStmt::Empty:
    case AStmt::Compound: return block(st.body, s, st.pos);
    case AStmt::Assign: {
        ExprPtr t = target(*st.target, s);
        const AExpr& v = *st.value;
        // x := x + y appends in place and spares building the whole sum. It applies when the left
        // operand is the target itself: in x := (x + a) + b that operand is another sum, so the
        // ordinary assignment is used. Inside a with the name could mean a member, which rules it
        // out.
        if (isPlainVar(t.get()) && v.kind == AExpr::Binary && v.op == BinOp::Add && !v.logical && sameVar(*v.a, *st.target)
            && s.withSlots.empty()) {
            auto a = at(st.pos, std::make_unique<AppendAssignStmt>());
            a->target = std::move(t);
            a->value = expr(*v.b, s);
            return a;
        }
        auto a = at(st.pos, std::make_unique<AssignStmt>());
        a->target = std::move(t);
        a->value = expr(v, s);
        // Inside a with statement the target may be an object's member, so the declared type of a
        // variable with the same name would say nothing about it.
        if (s.withSlots.empty())
            if (ScriptTypePtr rt = declaredScriptType(*st.target, s); rt && rt->kind == ScriptType::Kind::Record) {
                // Records are values: the variable gets its own copy.
                auto c = at(v.pos, std::make_unique<RecordCopyExpr>());
                c->type = rt;
                c->value = std::move(a->value);
                a->value = std::move(c);
            }
        return a;
    }
    case AStmt::Call: {
        const AExpr& v = *st.value;
        // Inc, Dec and SetLength of a variable or property, unless the script defines its own.
        if (v.kind == AExpr::Call && v.a->kind == AExpr::Name && !findRoutine(s, v.a->name)
            && (named(v.a->name, "Inc") || named(v.a->name, "Dec"))) {
            // One argument means a step of 1, a second one gives the step.
            if (v.args.empty() || v.args.size() > 2)
                fail(QStringLiteral("Wrong number of parameters for %1").arg(v.a->name), st.pos);
            const bool inc = named(v.a->name, "Inc");
            ExprPtr amount = v.args.size() == 2 ? expr(*v.args[1], s) : at(st.pos, std::make_unique<ConstExpr>(Variant(1)));
            if (inc) {
                // Inc(x, 3) uses the same statement as x := x + 3.
                auto a = at(st.pos, std::make_unique<AppendAssignStmt>());
                a->target = target(*v.args[0], s);
                a->value = std::move(amount);
                return a;
            }
            auto a = at(st.pos, std::make_unique<AssignStmt>());
            a->target = target(*v.args[0], s);
            // Dec(x, 3) becomes x := x - 3. The first argument is compiled twice, once as target
            // and once as operand, because a node has a single owner.
            a->value = at(st.pos, makeBinary(BinOp::Sub, expr(*v.args[0], s), std::move(amount)));
            return a;
        }
        if (v.kind == AExpr::Call && v.a->kind == AExpr::Name && !findRoutine(s, v.a->name) && named(v.a->name, "SetLength")) {
            if (v.args.size() != 2)
                fail(QStringLiteral("Wrong number of parameters for %1").arg(v.a->name), st.pos);
            auto sl = at(st.pos, std::make_unique<SetLengthStmt>());
            sl->target = target(*v.args[0], s);
            sl->length = expr(*v.args[1], s);
            if (ScriptTypePtr t = declaredScriptType(*v.args[0], s); t && t->kind == ScriptType::Kind::Array) {
                // An array declared with bounds has a fixed size. A dynamic one passes its
                // declared type on, so the statement knows the element type.
                if (!t->bounds.empty())
                    fail(QStringLiteral("Incompatible types"), startOf(*v.args[0]));
                sl->arrayType = t;
            }
            return sl;
        }
        auto e = at(st.pos, std::make_unique<ExprStmt>());
        if (v.kind == AExpr::Name) {
            // A call without parentheses.
            ExprPtr callee = callOf(v, {}, s, v.pos);
            // Without parentheses the name node would be a plain reference; as a statement it has
            // to be a call. Inside a with the result is a WithNameExpr, which callOf() has already
            // marked as a call.
            if (auto* n = dynamic_cast<NameExpr*>(callee.get()))
                n->isCall = true;
            e->expr = std::move(callee);
        } else if (v.kind == AExpr::Member) {
            // Built here and not by expr(), which would read the member instead of calling it.
            auto m = at(v.pos, std::make_unique<MemberExpr>());
            m->object = expr(*v.a, s);
            m->name = v.name;
            m->isCall = true;
            m->nilSafe = isFree(m->name, m->args);
            e->expr = std::move(m);
        } else {
            e->expr = expr(v, s);
        }
        return e;
    }
    case AStmt::If: {
        auto i = at(st.pos, std::make_unique<IfStmt>());
        i->cond = expr(*st.value, s);
        i->then = body(*st.then, s);
        if (st.otherwise)
            i->otherwise = body(*st.otherwise, s);
        return i;
    }
    case AStmt::While: {
        auto w = at(st.pos, std::make_unique<WhileStmt>());
        w->cond = expr(*st.value, s);
        // Raised for the body alone; Break and Continue are accepted while the count is above 0. A
        // counter and not a flag, so that leaving an inner loop keeps the outer one.
        ++s.loops;
        w->body = body(*st.then, s);
        --s.loops;
        return w;
    }
    case AStmt::Repeat: {
        auto r = at(st.pos, std::make_unique<RepeatStmt>());
        ++s.loops;
        r->body = block(st.body, s, st.pos);
        --s.loops;
        r->cond = expr(*st.value, s);
        return r;
    }
    case AStmt::For: {
        auto f = at(st.pos, std::make_unique<ForStmt>());
        // The loop variable is resolved like any assignment target, so a constant is refused here.
        f->var = target(*st.target, s);
        f->from = expr(*st.from, s);
        f->to = expr(*st.to, s);
        f->down = st.down;
        ++s.loops;
        f->body = body(*st.then, s);
        --s.loops;
        return f;
    }
    case AStmt::Case: {
        auto c = at(st.pos, std::make_unique<CaseStmt>());
        c->selector = expr(*st.value, s);
        for (const ACaseBranch& b : st.branches) {
            CaseStmt::Branch br;
            // Labels share the element form of sets: 1..5 has both ends, a single value has null
            // as its upper end.
            for (const ASetElem& l : b.labels)
                br.labels.push_back(InSetExpr::Element { expr(*l.lo, s), l.hi ? expr(*l.hi, s) : nullptr });
            br.body = body(*b.body, s);
            c->branches.push_back(std::move(br));
        }
        if (st.otherwise)
            c->otherwise = body(*st.otherwise, s);
        return c;
    }
    case AStmt::With: {
        auto w = at(st.pos, std::make_unique<WithStmt>());
        const size_t before = s.withSlots.size();
        for (const AExprPtr& o : st.withs) {
            ExprPtr obj = expr(*o, s);
            // The object is kept in a hidden slot and so evaluated once. The number in the name is
            // the slot count before the push: with three slots present it is $with3 in slot 3,
            // which keeps nested names distinct.
            const int slot = addSlot(s, QStringLiteral("$with%1").arg(s.vars->size()));
            w->objects.emplace_back(slot, std::move(obj));
            // Entered before the next object is compiled, so in "with A, B do" the name B may
            // already be a member of A.
            s.withSlots.push_back(slot);
        }
        w->body = body(*st.then, s);
        // Ends the reach of these objects. The slots themselves stay in the frame, since the
        // compiled nodes refer to them by number.
        s.withSlots.resize(before);
        return w;
    }
    case AStmt::TryExcept: {
        auto t = at(st.pos, std::make_unique<TryExceptStmt>());
        t->body = block(st.body, s, st.pos);
        for (const AHandler& h : st.handlers) {
            TryExceptStmt::Handler hd;
            hd.className = h.className;
            // The slot has to exist before the handler body is compiled. Renaming it afterwards
            // affects later lookups and not the nodes already compiled, which use the number.
            if (!h.var.isEmpty())
                hd.varSlot = addSlot(s, h.var);
            hd.body = body(*h.body, s);
            if (hd.varSlot >= 0)
                (*s.vars)[size_t(hd.varSlot)].name = u'$' + h.var; // visible in its handler only
            t->handlers.push_back(std::move(hd));
        }
        // hasElse also covers a try..except with bare statements and no handlers; both arrive in
        // body2.
        if (st.hasElse)
            t->elseBody = block(st.body2, s, st.pos);
        return t;
    }
    case AStmt::TryFinally: {
        auto t = at(st.pos, std::make_unique<TryFinallyStmt>());
        t->body = block(st.body, s, st.pos);
        t->finally = block(st.body2, s, st.pos);
        return t;
    }
    case AStmt::Raise: {
        auto r = at(st.pos, std::make_unique<RaiseStmt>());
        if (st.value)
            r->value = expr(*st.value, s);
        return r;
    }
    case AStmt::Exit: {
        if (st.value) {
            // The main block has no routine, and a procedure has no result slot to write to.
            if (!s.routine || !s.routine->isFunction)
                fail(QStringLiteral("Exit with a value is allowed only in functions"), st.pos);
            // Exit(v) becomes two statements in one block: the value goes into the result slot,
            // then the flow leaves the routine. The order matters because nothing runs after the
            // exit.
            auto b = std::make_unique<Block>();
            b->pos = st.pos;
            auto a = at(st.pos, std::make_unique<AssignStmt>());
            a->target = at(st.pos, std::make_unique<LocalExpr>(s.routine->resultSlot));
            a->value = expr(*st.value, s);
            b->stmts.push_back(std::move(a));
            b->stmts.push_back(at(st.pos, std::make_unique<FlowStmt>(Flow::Exit)));
            return b;
        }
        return at(st.pos, std::make_unique<FlowStmt>(Flow::Exit));
    }
    case AStmt::Break:
    case AStmt::Continue:
        // The count belongs to the Scope, and each routine starts its own at 0.
        if (s.loops == 0)
            fail(QStringLiteral("%1 outside a loop").arg(st.kind == AStmt::Break ? "BREAK" : "CONTINUE"), st.pos);
        return at(st.pos, std::make_unique<FlowStmt>(st.kind == AStmt::Break ? Flow::Break : Flow::Continue));
    }
    fail(QStringLiteral("Statement expected"), st.pos);
}

// ---------------------------------------------------------------- routines

Routine* Compiler::declareRoutine(const ARoutine& ar, Scope* parent)
{
    // Creates the heading: parameters first, then the result slot for a function. Locals are added
    // by compileBody(), so calls can be checked against the parameters before a body has been
    // compiled.
    auto r = std::make_unique<Routine>();
    r->name = ar.name;
    r->pos = ar.pos;
    r->endLine = ar.endLine;
    r->isFunction = ar.isFunction;
    r->index = int(m_prog.routines.size());
    r->parent = parent ? parent->routine : nullptr;
    // Routines of the module are level 1, those inside them level 2. routineCall() computes its
    // hops from these numbers.
    r->level = parent ? parent->level + 1 : 1;
    bool defaults = false;
    for (const AParam& p : ar.params) {
        // Resolved in the enclosing scope, since the routine's own types are declared later, with
        // its body.
        const DeclaredType t = resolveType(p.type, parent);
        SlotInfo slot = makeSlot(p.name, t.type, p.byRef, true, t.script);
        if (p.defaultValue) {
            // A default has to be known at compile time, because it is stored in the slot and not
            // as code.
            if (!fold(*p.defaultValue, slot.defaultValue))
                fail(QStringLiteral("Constant expression expected"), p.defaultValue->pos);
            slot.hasDefault = defaults = true;
        } else if (defaults) {
            // After the first default every later parameter needs one too, since arguments are
            // matched by position. minArgs therefore counts the leading parameters without a
            // default.
            fail(QStringLiteral("Default value required for '%1'").arg(p.name), p.pos);
        } else {
            ++r->minArgs;
        }
        r->vars.push_back(std::move(slot));
    }
    r->paramCount = int(ar.params.size());
    if (ar.isFunction) {
        // The slot directly after the parameters: a function with two of them has its result in
        // slot 2.
        r->resultSlot = int(r->vars.size());
        const DeclaredType t = resolveType(ar.returnType, parent);
        r->vars.push_back(makeSlot(QStringLiteral("Result"), t.type, false, false, t.script));
    }
    // The program's list holds owning pointers, so this address stays valid while the list grows.
    Routine* raw = r.get();
    m_prog.routines.push_back(std::move(r));
    return raw;
}

void Compiler::compileBody(const ARoutine& ar, Routine* r, Scope* parent)
{
    // The order here is fixed by what needs what: types before the locals that use them, locals
    // before the nested routines that reach them, nested routines before the statements that call
    // them.
    Scope s;
    s.routine = r;
    s.vars = &r->vars;
    s.outer = parent;
    s.level = r->level;
    declareTypes(ar.types, &s);
    // Taken before the locals are added. A function with two parameters has its result in slot 2,
    // so its first local is slot 3 and the local with index i is slot 3 + i.
    const int firstLocal = int(r->vars.size());
    for (const AVar& v : ar.locals) {
        const DeclaredType t = resolveType(v.type, &s);
        r->vars.push_back(makeSlot(v.name, t.type, false, false, t.script));
    }
    // Nested bodies refer to these slots by number, and with objects or exception variables added
    // later go to the end of the list.
    compileRoutines(ar.nested, &s);
    auto b = std::make_unique<Block>();
    b->pos = ar.pos;
    // Initial values of locals, constants included, are assignments at the head of the body and so
    // run on each entry. They write straight to the slot, without the check that target() makes.
    for (size_t i = 0; i < ar.locals.size(); ++i)
        if (ar.locals[i].init) {
            auto a = std::make_unique<AssignStmt>();
            a->pos = ar.locals[i].pos;
            a->target = std::make_unique<LocalExpr>(firstLocal + int(i));
            a->value = expr(*ar.locals[i].init, s);
            b->stmts.push_back(std::move(a));
        }
    for (const AStmtPtr& st : ar.body)
        b->stmts.push_back(stmt(*st, s));
    r->body = std::move(b);
}

void Compiler::compileRoutines(const std::vector<ARoutine>& list, Scope* parent)
{
    // Headings first, so calls may precede declarations; a forward declaration takes the
    // body that follows it.
    std::vector<std::pair<const ARoutine*, Routine*>> bodies;
    // Holds the routines of this list alone, so a nested routine may bear the name of one further
    // out and hide it.
    std::vector<Routine*> declared;
    auto find = [&](const QString& name) -> Routine* {
        for (Routine* r : declared)
            if (r->name.compare(name, Qt::CaseInsensitive) == 0)
                return r;
        return nullptr;
    };
    for (const ARoutine& ar : list) {
        if (Routine* existing = find(ar.name)) {
            // A repeated name is accepted once, as the body of an earlier forward heading. A
            // second forward or a second body is a redeclaration.
            const bool hasBody = std::any_of(bodies.begin(), bodies.end(), [&](const auto& b) { return b.second == existing; });
            if (ar.forward || hasBody)
                fail(QStringLiteral("Identifier redeclared: '%1'").arg(ar.name), ar.pos);
            // The body is compiled into the routine made from the forward heading, so the
            // parameter slots are the ones declared there.
            bodies.emplace_back(&ar, existing);
            continue;
        }
        if (!parent && (m_prog.findGlobal(ar.name) >= 0 || m_types.contains(ar.name.toLower())))
            fail(QStringLiteral("Identifier redeclared: '%1'").arg(ar.name), ar.pos);
        // The enclosing routine's parameters, result and locals are in its slot list by now, and a
        // variable would hide the routine from callOf().
        if (parent && findSlot(*parent, ar.name) >= 0)
            fail(QStringLiteral("Identifier redeclared: '%1'").arg(ar.name), ar.pos);
        Routine* r = declareRoutine(ar, parent);
        declared.push_back(r);
        // findRoutine() sees nested routines through this list, so they are entered before the
        // first body is compiled.
        if (parent)
            parent->routines.push_back(r);
        if (!ar.forward)
            bodies.emplace_back(&ar, r);
    }
    for (Routine* r : declared)
        if (std::none_of(bodies.begin(), bodies.end(), [&](const auto& b) { return b.second == r; }))
            fail(QStringLiteral("Unsatisfied forward declaration: '%1'").arg(r->name), r->pos);
    // Runs after the whole list has been declared, which lets two routines call each other without
    // a forward heading.
    for (const auto& [ar, r] : bodies)
        compileBody(*ar, r, parent);
}

} // namespace

ProgramPtr compileProgram(const AProgram& ast, const QString& document, const Frontend* frontend)
{
    auto prog = std::make_shared<Program>();
    prog->document = document;
    prog->frontend = frontend;
    prog->uses = ast.uses;
    Compiler c(*prog);
    try {
        // Comes first because globals and parameters refer to these types, and because enumeration
        // values are entered as globals.
        c.declareTypes(ast.types, nullptr);
        std::vector<std::pair<int, const AVar*>> inits;
        for (const AVar& v : ast.globals) {
            if (prog->findGlobal(v.name) >= 0)
                c.fail(QStringLiteral("Identifier redeclared: '%1'").arg(v.name), v.pos);
            const DeclaredType t = c.resolveType(v.type, nullptr);
            GlobalInfo g;
            g.name = v.name;
            g.type = t.type;
            g.scriptType = t.script;
            g.isConst = v.isConst;
            g.pos = v.pos;
            // Read after resolveType(), which may have added globals: with an empty list, "var c:
            // (Red, Green)" puts Red at 0, Green at 1 and c at 2.
            const int index = int(prog->globals.size());
            // A constant that folds has its value stored and needs no code; with A = 2, the
            // constant B = A * 3 is stored as 6. The others, and variables with an initial value,
            // are noted for the block of assignments below.
            if (v.isConst && v.init && c.fold(*v.init, g.constValue))
                c.markFolded(index);
            else if (v.init)
                inits.emplace_back(index, &v);
            prog->globals.push_back(std::move(g));
        }
        // Before the initial values, so that these can call the script's routines.
        c.compileRoutines(ast.routines, nullptr);

        Scope main;
        main.vars = &prog->mainSlots;
        // Initial values of constants and initialised variables, in order.
        auto init = std::make_unique<Block>();
        // Kept in source order, so an initial value can use the ones assigned before it. Hidden
        // slots, if needed, go to the main block's list.
        for (const auto& [index, v] : inits) {
            auto a = std::make_unique<AssignStmt>();
            a->pos = v->pos;
            // The node is made directly, because target() would refuse to assign a constant.
            a->target = std::make_unique<GlobalExpr>(index);
            a->value = c.expr(*v->init, main);
            init->stmts.push_back(std::move(a));
        }
        if (!init->stmts.empty())
            prog->initBlock = std::move(init);
        if (ast.hasMain)
            prog->mainBlock = c.block(ast.main, main, SourcePos { 1, 1 });
    } catch (ScriptError& e) {
        // Line and column stay as reported and the document is added; the rethrow passes on the
        // same error object.
        e.setPosition(document, SourcePos { e.line(), e.column() });
        throw;
    }
    return prog;
}

ExprPtr compileExpressionIn(const AExpr& ast, const Program& program, const Routine* routine)
{
    // The compiler takes a program it may change, but compiling an expression declares no types,
    // globals or routines, so the program stays as it was.
    Compiler c(const_cast<Program&>(program));
    // The scope chain of the routine and the routines enclosing it, on copies of their
    // vars (an expression may add hidden ones).
    std::vector<const Routine*> chain;
    for (const Routine* r = routine; r; r = r->parent)
        chain.push_back(r);
    // Both vectors get their full size now and do not grow later. The scopes point into them and
    // at each other, and a reallocation would leave those pointers dangling.
    std::vector<std::vector<SlotInfo>> copies(chain.empty() ? 1 : chain.size());
    std::vector<Scope> scopes(chain.empty() ? 1 : chain.size());
    if (chain.empty()) {
        // Without a routine the expression belongs to the main block, with one scope at level 0
        // whose names lead on to the globals.
        copies[0] = program.mainSlots;
        scopes[0].vars = &copies[0];
    }
    for (size_t i = 0; i < chain.size(); ++i) {
        copies[i] = chain[i]->vars;
        Scope& s = scopes[i];
        s.routine = const_cast<Routine*>(chain[i]);
        s.vars = &copies[i];
        s.level = chain[i]->level;
        // For Inner declared in Outer, scopes[0] is Inner and scopes[1] is Outer, so a variable of
        // Outer compiles to one hop. The outermost routine ends the chain.
        s.outer = i + 1 < chain.size() ? &scopes[i + 1] : nullptr;
        // The lists of nested routines existed during the first compilation only, so they are
        // rebuilt from the parent links; without them a call to a nested routine would not be
        // found through its scope.
        for (const auto& r : program.routines)
            if (r->parent == chain[i])
                s.routines.push_back(r.get());
    }
    return c.expr(ast, scopes[0]);
}

} // namespace vmo::script::delphi
