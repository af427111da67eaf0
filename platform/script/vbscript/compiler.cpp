/*
 * Turns the syntax tree of a script into a Program of executable nodes. compileProgram declares
 * the module's constants, routines and variables first, then compiles the routine bodies and last
 * the module-level code, because bodies refer to globals by index and to routines by pointer. Each
 * body has a Scope that maps names to slots; names the script does not declare are tried as
 * library names and otherwise become nodes that look the name up at run time. Syntax errors leave
 * through fail as ScriptError, to which compileProgram adds the document. compileExpressionIn
 * compiles a lone expression against a finished program.
 */
#include "platform/script/vbscript/compiler.h"

#include "platform/script/frontend.h"
#include "platform/script/vbscript/errors.h"
#include "platform/script/vbscript/library.h"
#include "platform/script/vbscript/nodes.h"
#include "platform/script/vbscript/operators.h"
#include "platform/script/vbscript/syntax_errors.h"

#include <QHash>
#include <QSet>

#include <functional>

namespace vmo::script::vbscript {

namespace {

using namespace syntax;
constexpr int IllegalAssignment = 501;
constexpr int UnqualifiedReference = 505;

// Script names ignore case, so the sets and the constant table hold this form. Every insertion and
// lookup has to use it, or "Total" and "total" would become two names.
QString key(const QString& name) { return name.toLower(); }

// What is known while one body is compiled: a routine's or the module-level code's. It lives only
// during compiling; what the nodes keep from it are slot indices.
struct Scope {
    Routine* routine = nullptr;        // null: module level
    // Points at the routine's own slot list or at the program's mainSlots. The list can grow while
    // the body is compiled, so slots are passed on by index, not by address.
    std::vector<SlotInfo>* vars = nullptr;
    QHash<QString, Variant> consts;    // local constants by lower-case name
    QSet<QString> implicit;            // implicit locals (their slots are in vars)
    QSet<QString> fixedArrays;         // Dim'd with bounds: Erase keeps their size
    std::vector<int> withSlots;        // innermost last
    // Counts the For and For Each bodies around the current statement, for checking Exit For;
    // doDepth does the same for Do loops.
    int forDepth = 0;
    int doDepth = 0;
    int errorFlag = -1;                // the On Error Resume Next switch, when used
};

SlotInfo slot(const QString& name, bool byRef = false, bool isParam = false)
{
    SlotInfo s;
    s.name = name;
    s.byRef = byRef;
    s.isParam = isParam;
    return s;
}

// Stamps the source position on a fresh node and passes ownership on with the concrete type kept,
// so the caller can go on filling in fields.
template <class T>
std::unique_ptr<T> at(SourcePos p, std::unique_ptr<T> n)
{
    n->pos = p;
    return n;
}

// ---------------------------------------------------------------- tree walks

template <class F>
void forEachStatement(const AStmtList& list, F&& f)
{
    for (const AStmtPtr& s : list) {
        // A statement is visited before those nested in it. Else bodies come before ElseIf bodies,
        // so declarations gathered by this walk are not strictly in source order.
        f(*s);
        forEachStatement(s->body, f);
        forEachStatement(s->elseBody, f);
        for (const AElseIf& e : s->elseIfs)
            forEachStatement(e.body, f);
        for (const ACase& c : s->cases)
            forEachStatement(c.body, f);
    }
}

template <class F>
void forEachExpr(const AExpr* e, F&& f)
{
    // Null is accepted, so callers can hand over optional parts such as a missing Step or Do
    // condition without testing them.
    if (!e)
        return;
    f(*e);
    forEachExpr(e->a.get(), f);
    forEachExpr(e->b.get(), f);
    for (const AExprPtr& a : e->args)
        forEachExpr(a.get(), f);
}

// Covers the expressions of this one statement and not its nested bodies: writtenNames calls it
// from within forEachStatement, which brings the nested statements itself.
template <class F>
void forEachExprOf(const AStmt& s, F&& f)
{
    for (const AExpr* e : { s.target.get(), s.value.get(), s.cond.get(), s.from.get(), s.to.get(), s.step.get() })
        forEachExpr(e, f);
    for (const AElseIf& e : s.elseIfs)
        forEachExpr(e.cond.get(), f);
    for (const ACase& c : s.cases)
        for (const AExprPtr& v : c.values)
            forEachExpr(v.get(), f);
    for (const AReDim& r : s.redims)
        for (const AExprPtr& b : r.bounds)
            forEachExpr(b.get(), f);
}

// The variable an assignment target or a by-reference argument stands for: x, x(i).
const AExpr* baseName(const AExpr* e)
{
    // For x and x(1) this gives x. A member such as o.p gives null, and so does (x), because
    // parentheses pass a value.
    if (e->kind == AExpr::Name)
        return e;
    if (e->kind == AExpr::Call && e->a->kind == AExpr::Name)
        return e->a.get();
    return nullptr;
}

// Names the statements may write: assigned, counters, ReDim'd, Erase'd, Mid's target, and
// passed bare to a call that may take them by reference (any but the library's).
QSet<QString> writtenNames(const AStmtList& list, const std::function<bool(const QString&)>& isLibraryCall)
{
    // The set holds lower-case names and may list too many: x in f(x) counts as written even if f
    // takes it by value. A surplus name costs a short way, whereas a missing one would lose a
    // ByRef write.
    QSet<QString> out;
    auto note = [&](const AExpr* e) {
        if (const AExpr* n = e ? baseName(e) : nullptr)
            out.insert(key(n->name));
    };
    // Mid on the left of an assignment is the library's only while the script has no routine of
    // that name; otherwise the target is treated like an ordinary call or index.
    auto isMid = [&](const AExpr& t) {
        return t.kind == AExpr::Call && t.a->kind == AExpr::Name && t.a->name.compare(QLatin1String("Mid"), Qt::CaseInsensitive) == 0
            && isLibraryCall(t.a->name);
    };
    forEachStatement(list, [&](const AStmt& s) {
        switch (s.kind) {
        case AStmt::Assign:
        case AStmt::Set:
            if (isMid(*s.target)) {
                if (!s.target->args.empty())
                    note(s.target->args[0].get()); // Mid(s, 1) = "x" writes s
            } else {
                note(s.target.get());
            }
            break;
        case AStmt::For:
        case AStmt::ForEach: out.insert(key(s.var)); break;
        case AStmt::ReDim:
            for (const AReDim& r : s.redims)
                note(r.target.get());
            break;
        case AStmt::Erase:
            for (const AExprPtr& t : s.targets)
                note(t.get());
            break;
        default: break;
        }
        forEachExprOf(s, [&](const AExpr& e) {
            // An index looks like a call here, so i in arr(i) is noted as well. Calls of the
            // library are left out because they do not write their arguments back.
            if (e.kind == AExpr::Call && !(e.a->kind == AExpr::Name && isLibraryCall(e.a->name)))
                for (const AExprPtr& a : e.args)
                    note(a.get());
        });
    });
    return out;
}

// Asked before a body is compiled, so that the flag slot exists when its first statement is
// wrapped. On Error GoTo 0 alone does not count.
bool usesResumeNext(const AStmtList& list)
{
    bool found = false;
    forEachStatement(list, [&](const AStmt& s) { found |= s.kind == AStmt::OnErrorResume; });
    return found;
}

// ---------------------------------------------------------------- compiler

class Compiler {
public:
    Compiler(Program& program, bool optionExplicit) : m_prog(program), m_explicit(optionExplicit) { }

    // The document name is left empty because it is not known here; compileProgram fills it in and
    // keeps the line and column.
    [[noreturn]] void fail(int number, const QString& msg, SourcePos p) const
    {
        ScriptError e(msg, QStringLiteral("EParserError"));
        e.syntax = true;
        e.setNumber(number);
        e.setPosition(QString(), p);
        throw e;
    }

    void declareModule(const AProgram& ast);
    void compileRoutines(const AProgram& ast);
    void compileMain(const AProgram& ast);
    ExprPtr expr(const AExpr& e, Scope& s);

private:
    // names
    int findSlot(const Scope& s, const QString& name) const
    {
        // The first match wins and case is ignored. The index found is what the variable nodes use
        // to reach the value in the frame.
        if (!s.vars)
            return -1;
        for (size_t i = 0; i < s.vars->size(); ++i)
            if ((*s.vars)[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    bool isFunctionName(const Scope& s, const QString& name) const
    {
        // Inside a function its own name stands for the result variable when read or assigned, but
        // for a recursive call when it has arguments; several places ask this to tell the two
        // apart.
        return s.routine && s.routine->isFunction && s.routine->name.compare(name, Qt::CaseInsensitive) == 0;
    }
    const Routine* findRoutine(const QString& name) const { return m_prog.findRoutine(name); }
    // A call of the library (which never writes its arguments back).
    std::function<bool(const QString&)> isLibraryCall() const
    {
        // A routine of the script hides a library procedure of the same name, so the answer is
        // right only once the routines are registered. The returned function holds this and must
        // not outlive the Compiler.
        return [this](const QString& n) { return !findRoutine(n) && libraryProc(n); };
    }
    bool declaredHere(const Scope& s, const QString& name) const
    {
        return findSlot(s, name) >= 0 || s.consts.contains(key(name));
    }
    ExprPtr slotExpr(const Scope& s, int index, SourcePos pos) const
    {
        // A by-reference parameter needs a node of its own, because its slot stands for the
        // caller's variable and not for a value.
        if ((*s.vars)[size_t(index)].byRef)
            return at(pos, std::make_unique<RefParamExpr>(index));
        return at(pos, std::make_unique<LocalExpr>(index));
    }
    std::unique_ptr<VbNameExpr> runtimeName(const QString& name, const Scope& s, SourcePos pos) const;
    // A name read as a value; null when it is no variable or constant of the script.
    ExprPtr variable(const QString& name, Scope& s, SourcePos pos, bool asTarget);
    ExprPtr name(const AExpr& e, Scope& s);
    ExprPtr target(const AExpr& e, Scope& s);
    ExprPtr callOf(const AExpr& callee, const std::vector<AExprPtr>& args, Scope& s, SourcePos pos, bool statement);
    ExprPtr routineCall(const Routine& r, const std::vector<AExprPtr>& args, Scope& s, SourcePos pos);
    ExprPtr libraryCall(const rtti::ProcInfo& p, const QString& name, const std::vector<AExprPtr>& args, Scope& s, SourcePos pos);
    ExprPtr argument(const AExpr& a, Scope& s);
    ExprPtr withObject(Scope& s, SourcePos pos) const;
    ExprPtr condition(const AExpr& e, Scope& s);
    bool fold(const AExpr& e, const Scope* s, Variant& out) const;
    static int literalKind(const Expr* e);

    // statements
    StmtPtr block(const AStmtList& list, Scope& s, SourcePos pos);
    StmtPtr stmt(const AStmt& st, Scope& s);
    StmtPtr stmtInner(const AStmt& st, Scope& s);
    StmtPtr assignment(const AStmt& st, Scope& s);
    StmtPtr callStatement(const AStmt& st, Scope& s);
    StmtPtr ifStatement(const AStmt& st, Scope& s, size_t elseIf);
    void declareConst(const AConst& c, Scope* s);
    void declareLocals(const AStmtList& body, Scope& s, std::vector<StmtPtr>& prologue);
    StmtPtr arrayInit(ExprPtr target, const ADim& d, const Scope* s);
    int errorFlagSlot(Scope& s);
    // The "$" keeps variable() from taking such a slot for a script variable, and the index keeps
    // names apart: the slot added at index 5 for "with" is called "$with5".
    int hiddenSlot(Scope& s, const QString& name)
    {
        s.vars->push_back(slot(u'$' + name + QString::number(s.vars->size())));
        return int(s.vars->size()) - 1;
    }

    Program& m_prog;
    bool m_explicit;
    // These names are in m_prog.globals too. The set makes variable() route them through
    // runtimeName, so that a name known at run time can come before the implicit variable.
    QSet<QString> m_implicitGlobals;   // lower-case
    QSet<QString> m_fixedGlobalArrays; // lower-case
    // Filled by declareModule with the statements that make the module's arrays; compileMain moves
    // them into the program's initBlock.
    std::vector<StmtPtr> m_globalInits;
};

// ---------------------------------------------------------------- constants

int Compiler::literalKind(const Expr* e)
{
    // 0 is no literal, 1 text, 2 a number, date or Boolean. The values are bits, so the kinds of
    // two operands can be joined with "|". Named constants count as literals too, since they are
    // compiled to ConstExpr.
    const auto* c = dynamic_cast<const ConstExpr*>(e);
    if (!c)
        return 0;
    if (c->value.isString())
        return 1; // text literal
    switch (c->value.kind()) {
    case Variant::Kind::Integer:
    case Variant::Kind::Double:
    case Variant::Kind::Currency:
    case Variant::Kind::Date:
    case Variant::Kind::Boolean: return 2; // number literal
    default: return 0;
    }
}

// Works out a constant expression while compiling and returns false when it is not constant. With
// s null only module constants and those of the library are seen. After Const A = 2, the
// expression A + 3 folds to 5.
bool Compiler::fold(const AExpr& e, const Scope* s, Variant& out) const
{
    try {
        switch (e.kind) {
        case AExpr::Literal: out = e.value; return true;
        case AExpr::Nothing: return false;
        case AExpr::Paren: return fold(*e.a, s, out);
        case AExpr::Name: {
            if (s) {
                const auto it = s->consts.constFind(key(e.name));
                if (it != s->consts.cend()) {
                    out = *it;
                    return true;
                }
                // A local variable hides a module or library constant of the same name, so the
                // expression is not constant and the search must stop here.
                if (findSlot(*s, e.name) >= 0)
                    return false;
            }
            const int g = m_prog.findGlobal(e.name);
            if (g >= 0) {
                // In the same way a module variable hides a library constant.
                if (!m_prog.globals[size_t(g)].isConst)
                    return false;
                out = m_prog.globals[size_t(g)].constValue;
                return true;
            }
            return libraryConstant(e.name, out);
        }
        case AExpr::Unary: {
            Variant a;
            if (!fold(*e.a, s, a))
                return false;
            // VBScript's own operators are used for folding, here and for Binary, and not the
            // class library's defaults, whose rules differ.
            out = e.isNot ? vbNot(a) : vbNegate(a);
            return true;
        }
        case AExpr::Binary: {
            Variant a, b;
            if (!fold(*e.a, s, a) || !fold(*e.b, s, b))
                return false;
            out = vbBinary(e.op, a, b);
            return true;
        }
        default: return false;
        }
    } catch (...) {
        return false; // raises at run time instead, with the statement's position
    }
}

void Compiler::declareConst(const AConst& c, Scope* s)
{
    Variant v;
    // The value has to be known now, because uses of the constant are replaced by the value
    // itself.
    if (!fold(*c.value, s, v))
        fail(ExpectedLiteralConstant, QStringLiteral("Expected literal constant"), c.value->pos);
    // A procedure's constant lives in its Scope only and takes no slot. It is entered when its
    // Const statement is compiled, so statements before it do not see it.
    if (s && s->routine) {
        if (declaredHere(*s, c.name))
            fail(NameRedefined, QStringLiteral("Name redefined"), c.pos);
        s->consts.insert(key(c.name), v);
        return;
    }
    if (m_prog.findGlobal(c.name) >= 0 || findRoutine(c.name))
        fail(NameRedefined, QStringLiteral("Name redefined"), c.pos);
    // A module constant is kept as a flagged global, which lets later constants, array bounds and
    // routine bodies find it through findGlobal.
    GlobalInfo g;
    g.name = c.name;
    g.isConst = true;
    g.constValue = v;
    g.pos = c.pos;
    m_prog.globals.push_back(std::move(g));
}

// ---------------------------------------------------------------- module

void Compiler::declareModule(const AProgram& ast)
{
    // Module constants first, in order, so that every later declaration may use them.
    forEachStatement(ast.main, [&](const AStmt& st) {
        if (st.kind == AStmt::Const)
            for (const AConst& c : st.consts)
                declareConst(c, nullptr);
    });
    // All routines are registered without bodies first, so that a call can refer to one that
    // stands further down, or to itself.
    for (const ARoutine& r : ast.routines) {
        if (findRoutine(r.name))
            fail(NameRedefined, QStringLiteral("Name redefined"), r.pos);
        auto routine = std::make_unique<Routine>();
        routine->name = r.name;
        routine->pos = r.pos;
        routine->endLine = r.endLine;
        routine->isFunction = r.isFunction;
        // The index equals the routine's place in the syntax tree; compileRoutines pairs the two
        // lists by it.
        routine->index = int(m_prog.routines.size());
        m_prog.routines.push_back(std::move(routine));
    }
    // Module variables wherever their Dim stands (declarations hold for the whole module).
    forEachStatement(ast.main, [&](const AStmt& st) {
        if (st.kind != AStmt::Dim)
            return;
        for (const ADim& d : st.dims) {
            if (m_prog.findGlobal(d.name) >= 0 || findRoutine(d.name))
                fail(NameRedefined, QStringLiteral("Name redefined"), d.pos);
            GlobalInfo g;
            g.name = d.name;
            g.pos = d.pos;
            m_prog.globals.push_back(std::move(g));
            const int index = int(m_prog.globals.size()) - 1;
            if (d.isArray) {
                // Remembered so that Erase can tell Dim a(3), which keeps its size, from the
                // dynamic Dim a().
                if (!d.bounds.empty())
                    m_fixedGlobalArrays.insert(key(d.name));
                // The array is made by a statement that runs with the initialisation block,
                // wherever the Dim stands in the script.
                m_globalInits.push_back(arrayInit(at(d.pos, std::make_unique<GlobalExpr>(index)), d, nullptr));
            }
        }
    });
    // ReDim of a name no Dim declares declares it.
    forEachStatement(ast.main, [&](const AStmt& st) {
        if (st.kind == AStmt::ReDim)
            for (const AReDim& r : st.redims)
                if (m_prog.findGlobal(r.target->name) < 0 && !findRoutine(r.target->name)) {
                    GlobalInfo g;
                    g.name = r.target->name;
                    g.pos = r.target->pos;
                    m_prog.globals.push_back(std::move(g));
                }
    });
    // Without Option Explicit, what the module-level code assigns to becomes a variable of
    // the module when nothing else answers to the name at run time.
    if (!m_explicit)
        for (const QString& n : writtenNames(ast.main, isLibraryCall())) {
            if (m_prog.findGlobal(n) >= 0 || findRoutine(n))
                continue;
            GlobalInfo g;
            g.name = n;
            m_prog.globals.push_back(std::move(g));
            m_implicitGlobals.insert(n);
        }
}

StmtPtr Compiler::arrayInit(ExprPtr target, const ADim& d, const Scope* s)
{
    // s is null for module variables, and the bounds are then folded with module and library
    // constants only.
    if (d.bounds.empty()) {
        // Dim a(): a dynamic array without elements yet.
        auto a = at(d.pos, std::make_unique<AssignStmt>());
        a->target = std::move(target);
        a->value = at(d.pos, std::make_unique<ConstExpr>(Variant(VariantArray())));
        return a;
    }
    // Dim a(3) becomes a ReDim with the constant bound 3, so both ways of making an array share
    // one node. Dim a(n) with a variable n is a syntax error, while ReDim accepts it.
    auto r = at(d.pos, std::make_unique<VbReDimStmt>());
    r->target = std::move(target);
    for (const AExprPtr& b : d.bounds) {
        Variant v;
        if (!fold(*b, s, v) || !v.isNumeric())
            fail(ExpectedIntegerConstant, QStringLiteral("Expected integer constant"), b->pos);
        r->bounds.push_back(at(b->pos, std::make_unique<ConstExpr>(v)));
    }
    return r;
}

void Compiler::declareLocals(const AStmtList& body, Scope& s, std::vector<StmtPtr>& prologue)
{
    // Runs before the statements are compiled, so a Dim inside an If or a loop, or further down,
    // holds for the whole procedure.
    forEachStatement(body, [&](const AStmt& st) {
        if (st.kind == AStmt::Dim)
            for (const ADim& d : st.dims) {
                // The parameters are in the list already, so a Dim that repeats a parameter is
                // reported as well.
                if (findSlot(s, d.name) >= 0 || isFunctionName(s, d.name))
                    fail(NameRedefined, QStringLiteral("Name redefined"), d.pos);
                s.vars->push_back(slot(d.name));
                const int index = int(s.vars->size()) - 1;
                if (d.isArray) {
                    if (!d.bounds.empty())
                        s.fixedArrays.insert(key(d.name));
                    // The array is made ahead of the body's first statement, not where its Dim
                    // stands.
                    prologue.push_back(arrayInit(at(d.pos, std::make_unique<LocalExpr>(index)), d, &s));
                }
            }
        // ReDim of a module variable resizes that variable; a new local appears only when neither
        // a local, the function itself nor a global has the name.
        if (st.kind == AStmt::ReDim)
            for (const AReDim& r : st.redims)
                if (findSlot(s, r.target->name) < 0 && !isFunctionName(s, r.target->name) && m_prog.findGlobal(r.target->name) < 0)
                    s.vars->push_back(slot(r.target->name));
    });
    if (m_explicit)
        return;
    for (const QString& n : writtenNames(body, isLibraryCall())) {
        if (findSlot(s, n) >= 0 || isFunctionName(s, n) || m_prog.findGlobal(n) >= 0 || findRoutine(n))
            continue;
        // The procedure's constants are not in s.consts yet, so the tree is searched for them. An
        // assigned constant must not become a variable here; variable() can then report the
        // illegal assignment.
        bool isConst = false;
        forEachStatement(body, [&](const AStmt& st) {
            if (st.kind == AStmt::Const)
                for (const AConst& c : st.consts)
                    isConst |= key(c.name) == n;
        });
        if (isConst)
            continue;
        // An assigned x gets the slot "$implicit x", which a plain search for x does not find.
        // runtimeName builds the same text to reach the slot, and compileExpressionIn reads the
        // name back from it.
        s.vars->push_back(slot(QStringLiteral("$implicit ") + n));
        s.implicit.insert(n);
    }
}

void Compiler::compileRoutines(const AProgram& ast)
{
    for (size_t i = 0; i < ast.routines.size(); ++i) {
        const ARoutine& ar = ast.routines[i];
        Routine& r = *m_prog.routines[i];
        // A ByRef parameter that the routine never writes is passed by value: nothing can
        // tell the difference, and calls take the short way.
        const QSet<QString> written = writtenNames(ar.body, isLibraryCall());
        for (const AParam& p : ar.params) {
            for (const SlotInfo& prev : r.vars)
                if (prev.name.compare(p.name, Qt::CaseInsensitive) == 0)
                    fail(NameRedefined, QStringLiteral("Name redefined"), p.pos);
            // Parameters take the first slots in their order. In Sub P(x) the statement x = 1
            // keeps x by reference, while a body that merely reads x gets it by value.
            r.vars.push_back(slot(p.name, !p.byVal && written.contains(key(p.name)), true));
        }
        r.paramCount = int(ar.params.size());
        r.minArgs = r.paramCount;
        if (ar.isFunction) {
            // The result follows the parameters, so with two parameters it is slot 2. It carries
            // the function's name, which also makes a Dim of that name an error.
            r.resultSlot = int(r.vars.size());
            r.vars.push_back(slot(ar.name));
        }
        Scope s;
        s.routine = &r;
        s.vars = &r.vars;
        std::vector<StmtPtr> prologue;
        // All declared and implicit locals must have their slots before the first statement is
        // compiled, because names are resolved to indices on the way.
        declareLocals(ar.body, s, prologue);
        if (usesResumeNext(ar.body))
            s.errorFlag = hiddenSlot(s, QStringLiteral("onerror"));
        auto b = std::make_unique<Block>();
        b->pos = ar.pos;
        // The array statements go in directly and not through stmt(), so they are not wrapped in
        // an error guard.
        for (StmtPtr& p : prologue)
            b->stmts.push_back(std::move(p));
        for (const AStmtPtr& st : ar.body)
            if (StmtPtr c = stmt(*st, s))
                b->stmts.push_back(std::move(c));
        r.body = std::move(b);
    }
}

void Compiler::compileMain(const AProgram& ast)
{
    Scope main;
    // Module variables are globals, so this list receives just the hidden slots for With and On
    // Error. routine stays null, which marks the module level everywhere in the compiler.
    main.vars = &m_prog.mainSlots;
    main.fixedArrays = m_fixedGlobalArrays;
    if (usesResumeNext(ast.main))
        main.errorFlag = hiddenSlot(main, QStringLiteral("onerror"));
    if (!m_globalInits.empty()) {
        auto init = std::make_unique<Block>();
        for (StmtPtr& i : m_globalInits)
            init->stmts.push_back(std::move(i));
        m_prog.initBlock = std::move(init);
    }
    // A script made up of declarations alone gets no mainBlock.
    bool any = false;
    forEachStatement(ast.main, [&](const AStmt& st) { any |= st.kind != AStmt::Dim && st.kind != AStmt::Const; });
    if (any)
        m_prog.mainBlock = block(ast.main, main, SourcePos { 1, 1 });
}

// ---------------------------------------------------------------- names

std::unique_ptr<VbNameExpr> Compiler::runtimeName(const QString& n, const Scope& s, SourcePos pos) const
{
    // Builds the node for a name left to run time. If the script assigns to the name without
    // declaring it, the fallback points to the implicit variable, a local one before a global one;
    // otherwise the fallback is not set.
    auto e = at(pos, std::make_unique<VbNameExpr>());
    e->name = n;
    // Hands the Option Explicit setting on to the node, which needs it when the name is looked up.
    e->explicitOnly = m_explicit;
    if (s.implicit.contains(key(n))) {
        e->fallback.where = VarAccess::Where::Local;
        e->fallback.base = &Frame::vars;
        e->fallback.slot = findSlot(s, QStringLiteral("$implicit ") + key(n));
    } else if (m_implicitGlobals.contains(key(n))) {
        e->fallback.where = VarAccess::Where::Global;
        e->fallback.base = &Frame::globals;
        e->fallback.slot = m_prog.findGlobal(n);
    }
    return e;
}

ExprPtr Compiler::variable(const QString& n, Scope& s, SourcePos pos, bool asTarget)
{
    const int local = findSlot(s, n);
    // Hidden slots are skipped; an implicit local is handled further down by way of runtimeName.
    if (local >= 0 && !(*s.vars)[size_t(local)].name.startsWith(u'$'))
        return slotExpr(s, local, pos);
    if (isFunctionName(s, n))
        return at(pos, std::make_unique<LocalExpr>(s.routine->resultSlot));
    const auto c = s.consts.constFind(key(n));
    if (c != s.consts.cend()) {
        if (asTarget)
            fail(IllegalAssignment, QStringLiteral("Illegal assignment: '%1'").arg(n), pos);
        return at(pos, std::make_unique<ConstExpr>(*c));
    }
    // This test has to come before findGlobal: implicit globals are found there too and would be
    // bound directly, without the look-up at run time.
    if (s.implicit.contains(key(n)) || m_implicitGlobals.contains(key(n)))
        return runtimeName(n, s, pos);
    const int g = m_prog.findGlobal(n);
    if (g >= 0) {
        const GlobalInfo& info = m_prog.globals[size_t(g)];
        if (info.isConst) {
            if (asTarget)
                fail(IllegalAssignment, QStringLiteral("Illegal assignment: '%1'").arg(n), pos);
            // Constants are put in by value, so no node refers to the constant's entry in globals.
            return at(pos, std::make_unique<ConstExpr>(info.constValue));
        }
        return at(pos, std::make_unique<GlobalExpr>(g));
    }
    // Null tells the caller to go on with routines, the library or a look-up at run time.
    return nullptr;
}

ExprPtr Compiler::name(const AExpr& e, Scope& s)
{
    // The order decides which meaning a name has: the script's variables and constants hide its
    // routines, and these hide the library. A routine or library procedure named without
    // parentheses is called with no arguments.
    if (ExprPtr v = variable(e.name, s, e.pos, false))
        return v;
    if (const Routine* r = findRoutine(e.name))
        return routineCall(*r, {}, s, e.pos);
    Variant constant;
    if (libraryConstant(e.name, constant))
        return at(e.pos, std::make_unique<ConstExpr>(constant));
    if (e.name.compare(QLatin1String("Err"), Qt::CaseInsensitive) == 0)
        return at(e.pos, std::make_unique<VbErrExpr>());
    if (const rtti::ProcInfo* p = libraryProc(e.name))
        return libraryCall(*p, e.name, {}, s, e.pos);
    return runtimeName(e.name, s, e.pos);
}

ExprPtr Compiler::withObject(Scope& s, SourcePos pos) const
{
    // The object was stored in a hidden slot when its With began, so ".Name" reads that slot and
    // does not evaluate the With expression again. The last slot belongs to the innermost With.
    if (s.withSlots.empty())
        fail(UnqualifiedReference, QStringLiteral("Invalid or unqualified reference"), pos);
    return at(pos, std::make_unique<LocalExpr>(s.withSlots.back()));
}

ExprPtr Compiler::target(const AExpr& e, Scope& s)
{
    switch (e.kind) {
    case AExpr::Name: {
        // Passing true makes a constant raise here. A function's own name yields its result slot,
        // so the routine test below catches the names of other routines only.
        if (ExprPtr v = variable(e.name, s, e.pos, true))
            return v;
        if (findRoutine(e.name))
            fail(IllegalAssignment, QStringLiteral("Illegal assignment: '%1'").arg(e.name), e.pos);
        return runtimeName(e.name, s, e.pos);
    }
    case AExpr::Member:
    case AExpr::WithMember: {
        auto m = at(e.pos, std::make_unique<MemberExpr>());
        m->object = e.kind == AExpr::Member ? expr(*e.a, s) : withObject(s, e.pos);
        m->name = e.name;
        return m;
    }
    case AExpr::Call: {
        const AExpr& callee = *e.a;
        if (callee.kind == AExpr::Member || callee.kind == AExpr::WithMember) {
            // obj.Items(i) = v: the indexed property
            auto m = at(e.pos, std::make_unique<MemberExpr>());
            m->object = callee.kind == AExpr::Member ? expr(*callee.a, s) : withObject(s, callee.pos);
            m->name = callee.name;
            for (const AExprPtr& a : e.args)
                m->args.push_back(expr(*a, s));
            return m;
        }
        // Nothing in the script declares the name, so the indexed target is left to run time, with
        // isIndex telling the node what its arguments are.
        if (callee.kind == AExpr::Name && !variable(callee.name, s, callee.pos, true)) {
            auto n = runtimeName(callee.name, s, callee.pos);
            for (const AExprPtr& a : e.args)
                n->args.push_back(expr(*a, s));
            n->isIndex = true;
            return n;
        }
        auto ix = at(e.pos, std::make_unique<IndexExpr>());
        // The test above built its node merely to see whether the name is a variable, so the node
        // is built again here. Inside Function F the target F(1) is an element of the result.
        ix->base = callee.kind == AExpr::Name ? variable(callee.name, s, callee.pos, true) : expr(callee, s);
        for (const AExprPtr& a : e.args)
            ix->indices.push_back(expr(*a, s));
        return ix;
    }
    default: fail(IllegalAssignment, QStringLiteral("Illegal assignment"), e.pos);
    }
}

// ---------------------------------------------------------------- calls

ExprPtr Compiler::argument(const AExpr& a, Scope& s)
{
    // (x) and properties are passed as values: a ByRef parameter gets a copy.
    if (a.kind == AExpr::Paren || a.kind == AExpr::Member || a.kind == AExpr::WithMember) {
        // This wrapper tells a by-reference parameter that it gets a value. Elsewhere expr()
        // simply drops parentheses, so they matter for arguments alone.
        auto p = at(a.pos, std::make_unique<VbParenExpr>());
        p->inner = expr(a.kind == AExpr::Paren ? *a.a : a, s);
        return p;
    }
    return expr(a, s);
}

ExprPtr Compiler::routineCall(const Routine& r, const std::vector<AExprPtr>& args, Scope& s, SourcePos pos)
{
    // A wrong number of arguments is no syntax error: the node raises when the call is reached, so
    // the rest of the script still runs and On Error Resume Next applies. The arguments are not
    // compiled.
    if (int(args.size()) != r.paramCount) {
        auto e = at(pos, std::make_unique<VbRaiseExpr>());
        e->number = errnum::WrongArgumentCount;
        e->detail = r.name;
        return e;
    }
    auto c = at(pos, std::make_unique<RoutineCallExpr>());
    // The routine's body may not be compiled yet at this point; the pointer is enough, since the
    // Routine object exists from declareModule on.
    c->routine = &r;
    for (const AExprPtr& a : args)
        c->args.push_back(argument(*a, s));
    return c;
}

ExprPtr Compiler::libraryCall(const rtti::ProcInfo& p, const QString& n, const std::vector<AExprPtr>& args, Scope& s, SourcePos pos)
{
    // A variadic procedure has no upper limit. As with routines, a wrong count raises at run time.
    const int maxArgs = p.variadic ? INT32_MAX : int(p.params.size());
    if (int(args.size()) < p.minArgs || int(args.size()) > maxArgs) {
        auto e = at(pos, std::make_unique<VbRaiseExpr>());
        e->number = errnum::WrongArgumentCount;
        e->detail = n;
        return e;
    }
    // Eval gets a node of its own that holds the text expression, instead of going through the
    // general library call.
    if (n.compare(QLatin1String("Eval"), Qt::CaseInsensitive) == 0) {
        auto e = at(pos, std::make_unique<VbEvalExpr>());
        e->text = expr(*args[0], s);
        return e;
    }
    auto c = at(pos, std::make_unique<VbLibCallExpr>());
    c->proc = &p;
    for (const AExprPtr& a : args)
        c->args.push_back(argument(*a, s));
    return c;
}

ExprPtr Compiler::callOf(const AExpr& callee, const std::vector<AExprPtr>& args, Scope& s, SourcePos pos, bool statement)
{
    switch (callee.kind) {
    case AExpr::Name: {
        const QString& n = callee.name;
        // Precedence: the script's variables, its own function (a recursive call), its
        // module variables and routines, the library, then the name space.
        const int local = findSlot(s, n);
        const bool localVar = local >= 0 && !(*s.vars)[size_t(local)].name.startsWith(u'$');
        const bool declaredGlobal = m_prog.findGlobal(n) >= 0 && !m_implicitGlobals.contains(key(n));
        // The function's own name is excluded, so that F(2) inside Function F calls F again
        // instead of indexing its result variable.
        if (!isFunctionName(s, n) && (localVar || s.consts.contains(key(n)) || declaredGlobal)) {
            ExprPtr base = variable(n, s, callee.pos, false);
            // A variable or constant cannot be called as a statement; the error comes at run time
            // as a type mismatch, not as a syntax error.
            if (statement) {
                auto e = at(pos, std::make_unique<VbRaiseExpr>());
                e->number = errnum::TypeMismatch;
                e->detail = n;
                return e;
            }
            // x() without arguments reads x itself, since there is nothing to index by.
            if (args.empty())
                return base;
            auto ix = at(pos, std::make_unique<IndexExpr>());
            ix->base = std::move(base);
            for (const AExprPtr& a : args)
                ix->indices.push_back(expr(*a, s));
            return ix;
        }
        if (const Routine* r = findRoutine(n))
            return routineCall(*r, args, s, pos);
        if (n.compare(QLatin1String("Err"), Qt::CaseInsensitive) == 0 && args.empty())
            return at(pos, std::make_unique<VbErrExpr>());
        if (const rtti::ProcInfo* p = libraryProc(n))
            return libraryCall(*p, n, args, s, pos);
        auto e = runtimeName(n, s, callee.pos);
        // The node takes the position of the whole call in place of the name's, so that errors
        // point to the call.
        e->pos = pos;
        for (const AExprPtr& a : args)
            e->args.push_back(argument(*a, s));
        // Lets the node tell a call made as a statement, whose value is not used, from one inside
        // an expression.
        e->isCall = statement;
        return e;
    }
    case AExpr::Member:
    case AExpr::WithMember: {
        auto m = at(pos, std::make_unique<MemberExpr>());
        m->object = callee.kind == AExpr::Member ? expr(*callee.a, s) : withObject(s, callee.pos);
        m->name = callee.name;
        for (const AExprPtr& a : args)
            m->args.push_back(argument(*a, s));
        m->isCall = statement;
        return m;
    }
    default: {
        // The callee is itself an expression, as in a(1)(2), where the result of a(1) is indexed
        // by 2.
        auto ix = at(pos, std::make_unique<IndexExpr>());
        ix->base = expr(callee, s);
        for (const AExprPtr& a : args)
            ix->indices.push_back(expr(*a, s));
        return ix;
    }
    }
}

// ---------------------------------------------------------------- expressions

ExprPtr Compiler::expr(const AExpr& e, Scope& s)
{
    switch (e.kind) {
    case AExpr::Literal: return at(e.pos, std::make_unique<ConstExpr>(e.value));
    // Nothing is an object variant that holds a null reference, which keeps it distinct from Empty
    // and Null.
    case AExpr::Nothing: return at(e.pos, std::make_unique<ConstExpr>(Variant(ObjectPtr())));
    case AExpr::Name: return name(e, s);
    case AExpr::Member: {
        auto m = at(e.pos, std::make_unique<MemberExpr>());
        m->object = expr(*e.a, s);
        m->name = e.name;
        return m;
    }
    case AExpr::WithMember: {
        auto m = at(e.pos, std::make_unique<MemberExpr>());
        m->object = withObject(s, e.pos);
        m->name = e.name;
        return m;
    }
    case AExpr::Call: return callOf(*e.a, e.args, s, e.pos, false);
    case AExpr::Paren: return expr(*e.a, s);
    case AExpr::Is: {
        auto i = at(e.pos, std::make_unique<VbIsExpr>());
        i->left = expr(*e.a, s);
        i->right = expr(*e.b, s);
        return i;
    }
    case AExpr::Unary: {
        Variant folded;
        // Only a minus directly before a literal is folded. Without it, literalKind would not see
        // -1 as a number and a comparison such as x = -1 would get the wrong operator table.
        if (!e.isNot && e.a->kind == AExpr::Literal && fold(e, &s, folded))
            return at(e.pos, std::make_unique<ConstExpr>(folded)); // -1 stays a literal
        return at(e.pos, std::make_unique<UnaryExpr>(e.isNot, expr(*e.a, s), &vbOperators));
    }
    case AExpr::Binary: {
        ExprPtr l = expr(*e.a, s), r = expr(*e.b, s);
        const Operators* ops = &vbOperators;
        // The range test relies on Eq to Ge standing together in BinOp.
        if (e.op >= BinOp::Eq && e.op <= BinOp::Ge) {
            // x = "5" gives 1 and x = 5 gives 2, each with a table for that kind of literal. "5" =
            // 5 gives 3, which matches neither and keeps the general operators.
            const int lit = literalKind(l.get()) | literalKind(r.get());
            if (lit == 1)
                ops = &vbOperatorsTextLiteral;
            else if (lit == 2)
                ops = &vbOperatorsNumberLiteral;
        }
        return at(e.pos, makeBinary(e.op, std::move(l), std::move(r), ops));
    }
    }
    fail(ExpectedExpression, QStringLiteral("Expected expression"), e.pos);
}

ExprPtr Compiler::condition(const AExpr& e, Scope& s)
{
    ExprPtr c = expr(e, s);
    // Operators test by the language's truth already; anything else is wrapped.
    if (dynamic_cast<const BinaryExpr*>(c.get()) || dynamic_cast<const UnaryExpr*>(c.get()) || dynamic_cast<const VbIsExpr*>(c.get()))
        return c;
    auto w = at(e.pos, std::make_unique<VbCondExpr>());
    w->inner = std::move(c);
    return w;
}

// ---------------------------------------------------------------- statements

StmtPtr Compiler::block(const AStmtList& list, Scope& s, SourcePos pos)
{
    auto b = std::make_unique<Block>();
    b->pos = pos;
    // Dim and Const statements yield null and leave no node in the block.
    for (const AStmtPtr& st : list)
        if (StmtPtr c = stmt(*st, s))
            b->stmts.push_back(std::move(c));
    return b;
}

int Compiler::errorFlagSlot(Scope& s)
{
    // Creates the slot on demand for a body that has On Error GoTo 0 but no Resume Next. From then
    // on the statements that follow are wrapped by stmt() too.
    if (s.errorFlag < 0)
        s.errorFlag = hiddenSlot(s, QStringLiteral("onerror"));
    return s.errorFlag;
}

StmtPtr Compiler::stmt(const AStmt& st, Scope& s)
{
    StmtPtr c = stmtInner(st, s);
    // Once the body has a flag slot, each statement is wrapped, nested ones included, and the flag
    // decides at run time what an error does. The On Error statements stay bare because they set
    // that flag.
    if (!c || s.errorFlag < 0 || st.kind == AStmt::OnErrorResume || st.kind == AStmt::OnErrorGoTo0)
        return c;
    auto g = at(st.pos, std::make_unique<VbResumeGuardStmt>());
    g->inner = std::move(c);
    g->flagSlot = s.errorFlag;
    return g;
}

StmtPtr Compiler::stmtInner(const AStmt& st, Scope& s)
{
    switch (st.kind) {
    case AStmt::Call: return callStatement(st, s);
    case AStmt::Assign: return assignment(st, s);
    case AStmt::Set: {
        auto a = at(st.pos, std::make_unique<VbSetStmt>());
        a->target = target(*st.target, s);
        // Some targets can be compiled and still take no value, so the node itself is asked before
        // the statement is accepted.
        if (!a->target->assignable())
            fail(IllegalAssignment, QStringLiteral("Illegal assignment"), st.target->pos);
        a->value = expr(*st.value, s);
        return a;
    }
    case AStmt::If: return ifStatement(st, s, 0);
    case AStmt::Select: {
        auto sel = at(st.pos, std::make_unique<VbSelectStmt>());
        sel->selector = expr(*st.value, s);
        // The literal kinds of the selector and of each Case value are kept, since VBScript's
        // comparisons depend on whether a side is a text or a number literal, as in the Binary
        // case of expr().
        sel->selectorLiteral = literalKind(sel->selector.get());
        for (const ACase& c : st.cases) {
            // A Case without values is Case Else.
            if (c.values.empty()) {
                sel->otherwise = block(c.body, s, c.pos);
                continue;
            }
            VbSelectStmt::Case out;
            for (const AExprPtr& v : c.values) {
                ExprPtr value = expr(*v, s);
                const int lit = literalKind(value.get());
                out.values.emplace_back(std::move(value), lit);
            }
            out.body = block(c.body, s, c.pos);
            sel->cases.push_back(std::move(out));
        }
        return sel;
    }
    case AStmt::For: {
        auto f = at(st.pos, std::make_unique<VbForStmt>());
        // The counter is just a name in the syntax tree. Wrapping it in a Name expression sends it
        // through target(), so a constant is refused and an undeclared counter finds its implicit
        // variable.
        AExpr v(AExpr::Name, st.varPos);
        v.name = st.var;
        f->var = target(v, s);
        f->from = expr(*st.from, s);
        f->to = expr(*st.to, s);
        if (st.step)
            f->step = expr(*st.step, s);
        // The depth is raised for the body alone and lowered again afterwards, so an Exit For
        // behind the loop is rejected.
        ++s.forDepth;
        f->body.block = block(st.body, s, st.pos);
        --s.forDepth;
        f->body.prepare();
        return f;
    }
    case AStmt::ForEach: {
        auto f = at(st.pos, std::make_unique<VbForEachStmt>());
        AExpr v(AExpr::Name, st.varPos);
        v.name = st.var;
        f->var = target(v, s);
        f->collection = expr(*st.value, s);
        ++s.forDepth;
        f->body.block = block(st.body, s, st.pos);
        --s.forDepth;
        f->body.prepare();
        return f;
    }
    case AStmt::Do:
    case AStmt::While: {
        auto d = at(st.pos, std::make_unique<VbDoStmt>());
        // Without a condition cond stays null: Do ... Loop then runs until something leaves it.
        if (st.cond)
            d->cond = condition(*st.cond, s);
        d->testAtTop = st.kind == AStmt::While || st.testAtTop;
        d->until = st.until;
        // While ... Wend does not count as a Do loop, so Exit Do within it is valid only if a Do
        // surrounds it.
        if (st.kind == AStmt::Do)
            ++s.doDepth;
        d->body.block = block(st.body, s, st.pos);
        if (st.kind == AStmt::Do)
            --s.doDepth;
        d->body.prepare();
        return d;
    }
    case AStmt::With: {
        auto w = at(st.pos, std::make_unique<WithStmt>());
        // Each With has a slot of its own, so nested ones do not overwrite each other. The object
        // expression is compiled before the slot is pushed, so a leading dot in it means the outer
        // With.
        const int withSlot = hiddenSlot(s, QStringLiteral("with"));
        w->objects.emplace_back(withSlot, expr(*st.value, s));
        s.withSlots.push_back(withSlot);
        w->body = block(st.body, s, st.pos);
        s.withSlots.pop_back();
        return w;
    }
    case AStmt::Exit: {
        auto x = at(st.pos, std::make_unique<VbExitStmt>());
        bool valid = false;
        // The check needs no loop of the right kind directly around the statement: Exit Do inside
        // a For inside a Do is valid. At module level Exit Sub and Exit Function are refused
        // because there is no routine.
        switch (st.exit) {
        case ExitKind::For:
            valid = s.forDepth > 0;
            x->flow = ExitFor;
            break;
        case ExitKind::Do:
            valid = s.doDepth > 0;
            x->flow = ExitDo;
            break;
        case ExitKind::Sub: valid = s.routine && !s.routine->isFunction; break;
        case ExitKind::Function: valid = s.routine && s.routine->isFunction; break;
        }
        if (!valid)
            fail(InvalidExit, QStringLiteral("Invalid 'exit' statement"), st.pos);
        return x;
    }
    case AStmt::OnErrorResume:
    case AStmt::OnErrorGoTo0: {
        auto o = at(st.pos, std::make_unique<VbOnErrorStmt>());
        o->flagSlot = errorFlagSlot(s);
        o->resume = st.kind == AStmt::OnErrorResume;
        return o;
    }
    case AStmt::Dim: return nullptr; // declared ahead; arrays are made when the scope starts
    case AStmt::Const:
        // Module constants were declared ahead; a procedure's hold from here on.
        if (s.routine)
            for (const AConst& c : st.consts)
                declareConst(c, &s);
        return nullptr;
    case AStmt::ReDim: {
        auto b = at(st.pos, std::make_unique<Block>());
        // ReDim a(1), b(2) becomes a block of two statements, while a single one is returned
        // without the block. The bounds are ordinary expressions evaluated at run time.
        for (const AReDim& r : st.redims) {
            auto d = at(st.pos, std::make_unique<VbReDimStmt>());
            d->target = target(*r.target, s);
            for (const AExprPtr& bound : r.bounds)
                d->bounds.push_back(expr(*bound, s));
            d->preserve = st.preserve;
            b->stmts.push_back(std::move(d));
        }
        if (b->stmts.size() == 1)
            return std::move(b->stmts.front());
        return b;
    }
    case AStmt::Erase: {
        auto b = at(st.pos, std::make_unique<Block>());
        for (const AExprPtr& t : st.targets) {
            auto e = at(st.pos, std::make_unique<VbEraseStmt>());
            e->target = target(*t, s);
            // The fixed size may come from the procedure's own Dim or from the module's. In a
            // procedure the module's counts only when no local hides it: after a local Dim a() the
            // module's Dim a(3) has no say.
            e->fixed = s.fixedArrays.contains(key(t->name)) || (!s.routine && m_fixedGlobalArrays.contains(key(t->name)))
                || (s.routine && findSlot(s, t->name) < 0 && m_fixedGlobalArrays.contains(key(t->name)));
            b->stmts.push_back(std::move(e));
        }
        if (b->stmts.size() == 1)
            return std::move(b->stmts.front());
        return b;
    }
    case AStmt::Stop: return at(st.pos, std::make_unique<VbStopStmt>());
    }
    fail(ExpectedStatement, QStringLiteral("Expected statement"), st.pos);
}

StmtPtr Compiler::assignment(const AStmt& st, Scope& s)
{
    const AExpr& t = *st.target;
    const AExpr& v = *st.value;
    // Mid(s, start[, length]) = text
    if (t.kind == AExpr::Call && t.a->kind == AExpr::Name && t.a->name.compare(QLatin1String("Mid"), Qt::CaseInsensitive) == 0
        && !variable(t.a->name, s, t.pos, false) && !findRoutine(t.a->name)) {
        // Mid(s, 2, 3) = "abc" has s as its target, 2 as start and 3 as length; the length may be
        // left out. The arguments are checked here because this form does not go through
        // libraryCall.
        if (t.args.size() < 2 || t.args.size() > 3)
            fail(IllegalAssignment, QStringLiteral("Wrong number of arguments or invalid property assignment: 'Mid'"), t.pos);
        auto m = at(st.pos, std::make_unique<VbMidStmt>());
        m->target = target(*t.args[0], s);
        if (!m->target->assignable())
            fail(IllegalAssignment, QStringLiteral("Illegal assignment"), t.args[0]->pos);
        m->start = expr(*t.args[1], s);
        if (t.args.size() == 3)
            m->length = expr(*t.args[2], s);
        m->value = expr(v, s);
        return m;
    }
    // Compiled once and then moved into whichever statement is chosen below, so each branch that
    // takes it has to return.
    ExprPtr target = this->target(t, s);
    if (!target->assignable())
        fail(IllegalAssignment, QStringLiteral("Illegal assignment"), t.pos);
    // The in-place forms are kept to variables bound to a slot or a global. Members, elements and
    // names looked up at run time take the general assignment.
    const bool plainVar = dynamic_cast<const LocalExpr*>(target.get()) || dynamic_cast<const GlobalExpr*>(target.get())
        || dynamic_cast<const RefParamExpr*>(target.get());
    // Only the leftmost operand counts: x = x + 1 matches, x = 1 + x does not.
    const bool sameName = v.kind == AExpr::Binary && v.a->kind == AExpr::Name && t.kind == AExpr::Name
        && v.a->name.compare(t.name, Qt::CaseInsensitive) == 0;
    if (plainVar && v.kind == AExpr::Binary && v.op == BinOp::Concat && t.kind == AExpr::Name) {
        // s = s & a & b: "&" is associative, so a & b is appended to s in place.
        std::vector<const AExpr*> parts;
        const AExpr* x = &v;
        // The tree leans to the left: s & a & b is (s & a) & b. The walk collects b and then a,
        // and ends at s, which must be the target itself for the append to be right.
        while (x->kind == AExpr::Binary && x->op == BinOp::Concat) {
            parts.push_back(x->b.get());
            x = x->a.get();
        }
        if (x->kind == AExpr::Name && x->name.compare(t.name, Qt::CaseInsensitive) == 0) {
            auto a = at(st.pos, std::make_unique<VbConcatAssignStmt>());
            a->target = std::move(target);
            // parts runs from right to left, so building starts at its end: first a, then a & b.
            // The order of the operands in the source is thus kept.
            ExprPtr rest = expr(*parts.back(), s);
            for (auto it = parts.rbegin() + 1; it != parts.rend(); ++it)
                rest = at((*it)->pos, makeBinary(BinOp::Concat, std::move(rest), expr(**it, s), &vbOperators));
            a->value = std::move(rest);
            return a;
        }
    }
    // x = x + y keeps only y as its value. In x = x + 1 + 2 the left operand is the sum x + 1 and
    // not a name, so that takes the plain assignment below.
    if (plainVar && sameName && v.op == BinOp::Add) {
        auto a = at(st.pos, std::make_unique<AppendAssignStmt>());
        a->target = std::move(target);
        a->value = expr(*v.b, s);
        a->ops = &vbOperators;
        return a;
    }
    // A value that cannot be an object (operators, literals) needs no Set check: the shared
    // assignment with its short ways serves.
    if (v.kind == AExpr::Literal || v.kind == AExpr::Binary || v.kind == AExpr::Unary || v.kind == AExpr::Is) {
        auto a = at(st.pos, std::make_unique<AssignStmt>());
        a->target = std::move(target);
        a->value = expr(v, s);
        return a;
    }
    // Names, calls, members and the like may turn out to be objects at run time, which an
    // assignment without Set has to treat differently.
    auto a = at(st.pos, std::make_unique<VbLetStmt>());
    a->target = std::move(target);
    a->value = expr(v, s);
    return a;
}

StmtPtr Compiler::callStatement(const AStmt& st, Scope& s)
{
    const AExpr& v = *st.value;
    auto e = at(st.pos, std::make_unique<ExprStmt>());
    // P(1) and a bare P end up in the same place, the latter with no arguments. The final true
    // marks the call as a statement; any other kind of expression cannot stand alone.
    switch (v.kind) {
    case AExpr::Call: e->expr = callOf(*v.a, v.args, s, v.pos, true); break;
    case AExpr::Name:
    case AExpr::Member:
    case AExpr::WithMember: e->expr = callOf(v, {}, s, v.pos, true); break;
    default: fail(ExpectedStatement, QStringLiteral("Expected statement"), st.pos);
    }
    return e;
}

StmtPtr Compiler::ifStatement(const AStmt& st, Scope& s, size_t elseIf)
{
    // elseIf 0 stands for the If itself and n for the ElseIf at n - 1. With two ElseIf parts the
    // function calls itself for 1 and 2, each result being the else branch of the one before.
    const bool first = elseIf == 0;
    const AExpr& cond = first ? *st.cond : *st.elseIfs[elseIf - 1].cond;
    const AStmtList& body = first ? st.body : st.elseIfs[elseIf - 1].body;
    const SourcePos pos = first ? st.pos : st.elseIfs[elseIf - 1].pos;
    auto i = at(pos, std::make_unique<IfStmt>());
    i->cond = condition(cond, s);
    i->then = block(body, s, pos);
    if (elseIf < st.elseIfs.size()) {
        // ElseIf is a statement of its own for the debugger and for errors.
        auto b = at(st.elseIfs[elseIf].pos, std::make_unique<Block>());
        StmtPtr next = ifStatement(st, s, elseIf + 1);
        // The nested If does not pass through stmt(), so its error guard has to be added here;
        // without it an error in an ElseIf condition would be handled as one of the whole If.
        if (s.errorFlag >= 0) {
            auto g = at(st.elseIfs[elseIf].pos, std::make_unique<VbResumeGuardStmt>());
            g->inner = std::move(next);
            g->flagSlot = s.errorFlag;
            next = std::move(g);
        }
        b->stmts.push_back(std::move(next));
        i->otherwise = std::move(b);
    } else if (st.hasElse) {
        // Reached only in the innermost call, so Else belongs to the last ElseIf and takes its
        // position.
        i->otherwise = block(st.elseBody, s, pos);
    }
    return i;
}

} // namespace

ProgramPtr compileProgram(const AProgram& ast, const QString& document, const Frontend* frontend)
{
    auto prog = std::make_shared<Program>();
    prog->document = document;
    prog->frontend = frontend;
    Compiler c(*prog, ast.optionExplicit);
    try {
        // The order is required: the routine bodies need every global and routine declared, and
        // compileMain takes over the array statements that declareModule collected.
        c.declareModule(ast);
        c.compileRoutines(ast);
        c.compileMain(ast);
    } catch (ScriptError& e) {
        // Adds the document name to an error raised by fail(), which knew only line and column.
        e.setPosition(document, SourcePos { e.line(), e.column() });
        throw;
    }
    return prog;
}

ExprPtr compileExpressionIn(const AExpr& ast, const Program& program, const Routine* routine)
{
    // Names nothing answers to are errors here (the debugger shows why), not Empty.
    Compiler c(const_cast<Program&>(program), true);
    // A copy of the slots serves for name look-up. The nodes hold indices only, which match the
    // real frame, so the copy may go when this function returns. expr() declares nothing, so the
    // program is left as it was; call nodes point into it, so it has to outlive the expression.
    std::vector<SlotInfo> vars = routine ? routine->vars : program.mainSlots;
    Scope s;
    s.routine = const_cast<Routine*>(routine);
    s.vars = &vars;
    const QString implicitPrefix = QStringLiteral("$implicit ");
    // The set of implicit locals is not stored with the routine and is rebuilt from the slot
    // names: "$implicit x" gives x. Implicit globals need no such step, since they are found as
    // ordinary globals here.
    for (const SlotInfo& v : vars)
        if (v.name.startsWith(implicitPrefix))
            s.implicit.insert(v.name.mid(implicitPrefix.size()));
    return c.expr(ast, s);
}

} // namespace vmo::script::vbscript
