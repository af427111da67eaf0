/*
 * Turns the syntax tree of a program, or of one expression, into executable nodes. Catch
 * parameters are first renamed, then a scope is built per function, all declarations are
 * collected, and only then are names resolved to find captures and writes. Layout gives every
 * variable a slot, parents before children, and the last pass emits code that refers to those
 * slots. The order matters: each pass reads what the earlier ones stored in the scopes and name
 * sets. For a debugger expression all passes are skipped and names are looked up in the finished
 * program instead.
 */
#include "platform/script/jscript/compiler.h"

#include "platform/script/jscript/interp.h"
#include "platform/script/jscript/regexp.h"

#include <QHash>
#include <QSet>

namespace vmo::script::js {

namespace {

// Marks function expressions written at the top level: not procedures of the module.
Routine& topExpressionParent()
{
    // One routine shared by all programs and never freed, so pointers to it stay good. It serves
    // as a parent that is not null, which is how layout tells these functions from top-level
    // declarations.
    static Routine* r = [] {
        auto* x = new Routine;
        x->name = QStringLiteral("(program)");
        return x;
    }();
    return *r;
}

// What the passes learn of one function, or of the top level. The position of a name in upNames is
// also its position among the function's captured cells, so that list must not be reordered once
// layout has run. The top level never gets an info or a routine.
struct Scope {
    Func* func = nullptr;
    Scope* parent = nullptr;
    bool top = false;
    QStringList declared;          // in order: params first
    QSet<QString> declaredSet;
    QSet<QString> captured;        // declared here, shared with closures
    QStringList upNames;           // variables of enclosing functions this one reaches
    bool usesThis = false;
    bool usesArguments = false;
    bool selfName = false;         // a named function expression refers to itself
    std::vector<Scope*> children;
    FunctionInfo* info = nullptr;
    QHash<QString, int> slotOf;    // after layout
    Routine* routine = nullptr;

    bool declares(const QString& n) const { return declaredSet.contains(n); }
    void declare(const QString& n)
    {
        if (!declaredSet.contains(n)) {
            declaredSet.insert(n);
            declared << n;
        }
    }
};

// The position carries an empty document name, as the compiler's helpers know only line and
// column.
[[noreturn]] void syntaxError(const QString& msg, SourcePos p)
{
    ScriptError e(msg, QStringLiteral("SyntaxError"));
    e.syntax = true;
    e.setPosition(QString(), p);
    throw e;
}

Op binaryOp(const QString& t)
{
    static const QHash<QString, Op> ops = {
        { QStringLiteral("+"), Op::Add },       { QStringLiteral("-"), Op::Sub },        { QStringLiteral("*"), Op::Mul },
        { QStringLiteral("/"), Op::Div },       { QStringLiteral("%"), Op::Mod },        { QStringLiteral("<<"), Op::Shl },
        { QStringLiteral(">>"), Op::Sar },      { QStringLiteral(">>>"), Op::Shr },      { QStringLiteral("&"), Op::BitAnd },
        { QStringLiteral("|"), Op::BitOr },     { QStringLiteral("^"), Op::BitXor },     { QStringLiteral("=="), Op::Eq },
        { QStringLiteral("!="), Op::Ne },       { QStringLiteral("==="), Op::StrictEq }, { QStringLiteral("!=="), Op::StrictNe },
        { QStringLiteral("<"), Op::Lt },        { QStringLiteral("<="), Op::Le },        { QStringLiteral(">"), Op::Gt },
        { QStringLiteral(">="), Op::Ge },       { QStringLiteral("in"), Op::In },        { QStringLiteral("instanceof"), Op::InstanceOf },
    };
    // A spelling that is not in the table becomes Add without any error, so a new operator of the
    // parser needs an entry here.
    return ops.value(t, Op::Add);
}

// The compiler's name of a catch parameter: the written name, this mark and a number (no
// identifier holds the mark, so it meets no other name).
constexpr char16_t CatchMark = u'@';

// "e@1" gives "e"; a name without the mark comes back whole.
QString writtenName(const QString& name) { return name.section(QChar(CatchMark), 0, 0); }

// A catch parameter belongs to its catch block: each gets a name of its own, and the
// references inside the block that no nested function hides use it.
class CatchScopes {
public:
    // Takes the map by value: what this function hides is removed from its own copy, and the
    // caller goes on with the full one. An empty map needs no hiding, so that scan is skipped.
    void function(Func& f, QHash<QString, QString> visible)
    {
        if (!visible.isEmpty()) {
            for (const QString& p : f.params)
                visible.remove(p);
            if (f.isExpression)
                visible.remove(f.name);
            // Declarations are collected from the whole body before any of it is walked, because a
            // var hides the outer name even in statements that stand above it.
            for (const NodePtr& n : f.body)
                hideDeclared(n.get(), visible);
        }
        for (const NodePtr& n : f.body)
            walk(n.get(), visible);
    }

private:
    // Names a function declares with var and function hide outer catch parameters.
    static void hideDeclared(const Node* n, QHash<QString, QString>& visible)
    {
        // A function expression keeps its declarations to itself; a function declaration adds just
        // its name to the enclosing function.
        if (!n || n->kind == NK::Function)
            return;
        if (n->kind == NK::FuncDecl) {
            visible.remove(n->func->name);
            return;
        }
        if (n->kind == NK::Var)
            for (const QString& v : n->names)
                visible.remove(v);
        for (const NodePtr& k : n->kids)
            hideDeclared(k.get(), visible);
    }

    void walk(Node* n, const QHash<QString, QString>& visible)
    {
        if (!n)
            return;
        switch (n->kind) {
        case NK::Ident:
            if (const auto it = visible.constFind(n->text); it != visible.cend())
                n->text = *it;
            return;
        case NK::Function:
        case NK::FuncDecl: function(*n->func, visible); return;
        // In catch (e) { var e = 1; } the variable e is declared for the function, yet the 1 goes
        // to e@1. So names keeps "e" and targets gets "e@1".
        case NK::Var: {
            // Declared for the function; an initial value inside the catch block goes to the
            // catch parameter of that name.
            bool hidden = false;
            QStringList targets;
            for (const QString& v : n->names) {
                const auto it = visible.constFind(v);
                hidden = hidden || it != visible.cend();
                targets << (it != visible.cend() ? *it : v);
            }
            if (hidden)
                n->targets = targets;
            // The initial values are walked by the loop at the end, since they may mention catch
            // parameters too.
            break;
        }
        case NK::Try: {
            walk(n->kid(0), visible);
            if (n->kid(1)) {
                // The count runs through the whole program, so two blocks that both catch e get
                // e@1 and e@2. The renamed parameter is visible in the catch block alone, not in
                // the try or finally block.
                const QString own = n->text + QChar(CatchMark) + QString::number(++m_count);
                QHash<QString, QString> inner = visible;
                inner.insert(n->text, own);
                n->text = own;
                walk(n->kid(1), inner);
            }
            walk(n->kid(2), visible);
            return;
        }
        default: break;
        }
        for (const NodePtr& k : n->kids)
            walk(k.get(), visible);
    }

    int m_count = 0;
};

// The name an initial value is stored under, which differs from the declared name inside a catch
// block that hides it.
QString varTarget(const Node& var, int i) { return var.targets.isEmpty() ? var.names[i] : var.targets[i]; }

// Creates a node and gives it its source position in one step, so that no node is left without
// one.
template <class T, class... A>
std::unique_ptr<T> make(SourcePos p, A&&... a)
{
    auto n = std::make_unique<T>(std::forward<A>(a)...);
    n->pos = p;
    return n;
}

// Compiles one program through run, or one expression through expressionIn; an instance is used
// for one of them, once. The eval fields are set in the second case and switch name lookup over to
// the finished program.
class Compiler {
public:
    Compiler(Program& p, ProgramData& d) : prog(p), data(d) { }

    void run(const ProgramAst& ast)
    {
        // Must come first: the later passes tell variables apart by name alone, and would take two
        // catch parameters called e for one variable.
        CatchScopes().function(*ast.top, {});
        Scope* top = build(ast.top.get(), nullptr);
        top->top = true;
        topScope = top;
        // Every scope is declared before any reference is followed, because a function may use a
        // variable that its enclosing function declares further down.
        for (Scope* s : all)
            declare(*s);
        // Starting at the top level is enough, as references goes into each function it meets with
        // that function's own scope.
        for (const NodePtr& n : top->func->body)
            references(*top, n.get());
        // Globals: the top level's declarations, then names assigned without a declaration.
        for (const QString& n : top->declared)
            addGlobal(n);
        // These slots come after the declared ones, in no fixed order among themselves, because
        // they come from a hash set.
        for (const QString& n : implicitGlobals)
            if (findGlobal(n) < 0)
                addGlobal(n);
        // Layout needs the globals in place, for captures from the top level. It also creates
        // every FunctionInfo, so the code below can point to functions whose bodies are not
        // compiled yet.
        for (Scope* c : top->children)
            layoutTree(c, top);
        // Code.
        auto hoist = make<HoistJs>(SourcePos { 1, 1 });
        std::vector<Func*> decls;
        for (const NodePtr& n : top->func->body)
            functionDeclarations(n.get(), decls);
        // Top-level functions are bound in the init block, apart from the main block, so calls
        // that stand above a declaration find it.
        for (Func* d : decls)
            hoist->globals.emplace_back(findGlobal(d->name), scopeOf.value(d)->info);
        auto init = make<Block>(SourcePos { 1, 1 });
        init->stmts.push_back(std::move(hoist));
        prog.initBlock = std::move(init);
        auto main = make<Block>(SourcePos { 1, 1 });
        for (const NodePtr& n : top->func->body)
            if (StmtPtr s = statement(*top, *n))
                main->stmts.push_back(std::move(s));
        prog.mainBlock = std::move(main);
        for (Scope* s : all)
            if (!s->top)
                body(*s);
    }

    // An expression in the frame of a routine (the debugger) or at the top level.
    ExprPtr expressionIn(const Node& e, const Program& program, const Routine* routine)
    {
        // The routine's languageData is the FunctionInfo that layout stored; it is read here to
        // find the slot of this.
        const auto* fi = routine ? static_cast<const FunctionInfo*>(routine->languageData) : nullptr;
        evalRoutine = routine;
        evalInfo = fi;
        evalProgram = &program;
        Scope top;
        top.top = true;
        for (const GlobalInfo& g : program.globals)
            top.declare(g.name);
        return expr(top, e);
    }

private:
    // ---- pass 1: scopes and declarations

    Scope* build(Func* f, Scope* parent)
    {
        auto s = std::make_unique<Scope>();
        s->func = f;
        s->parent = parent;
        Scope* raw = s.get();
        scopes.push_back(std::move(s));
        // A parent is added before its children, so the top level is the first entry, which
        // topFunction relies on.
        all.push_back(raw);
        scopeOf.insert(f, raw);
        if (parent)
            parent->children.push_back(raw);
        for (Func* c : f->children)
            build(c, raw);
        return raw;
    }

    void declare(Scope& s)
    {
        // Parameters come first, so the order of declared starts with them.
        for (const QString& p : s.func->params)
            s.declare(p);
        for (const NodePtr& n : s.func->body)
            declareIn(s, n.get());
    }

    void declareIn(Scope& s, const Node* n)
    {
        if (!n)
            return;
        switch (n->kind) {
        case NK::Var:
            for (const QString& v : n->names)
                s.declare(v);
            break;
        // The name belongs to this function, but the body is left to the scope of the declared
        // function.
        case NK::FuncDecl:
            s.declare(n->func->name);
            return;
        case NK::Try:
            // A try without a catch has no parameter name. With one, the name is already the
            // renamed form, such as e@1.
            if (!n->text.isEmpty())
                s.declare(n->text);
            break;
        case NK::Function: return;
        default: break;
        }
        // Statements only: expressions hold no declarations.
        switch (n->kind) {
        case NK::Block:
        case NK::If:
        case NK::For:
        case NK::ForIn:
        case NK::While:
        case NK::DoWhile:
        case NK::Switch:
        case NK::Case:
        case NK::Try:
        case NK::Labeled:
            for (const NodePtr& k : n->kids)
                declareIn(s, k.get());
            break;
        default: break;
        }
    }

    // Marks what each name refers to: captured variables, upvalues, implicit globals.
    void note(Scope& s, const QString& name, bool write)
    {
        // A name of the function's own needs no capture. Writes are recorded for globals, because
        // a function that is never overwritten can be called directly.
        if (s.declares(name)) {
            if (s.top && write)
                writtenGlobals.insert(name);
            return;
        }
        // Reached when nothing in the function declares the name, so a parameter or variable
        // called arguments wins over the built-in object. Declaring it on first use gives it a
        // slot, and lets inner scopes treat it like any variable.
        if (!s.top && name == QLatin1String("arguments")) {
            s.usesArguments = true;
            s.declare(name);
            return;
        }
        // Inside a named function expression its own name works like a variable, unless a
        // parameter or declaration took the name already.
        if (!s.top && s.func->isExpression && name == s.func->name) {
            s.selfName = true;
            s.declare(name);
            return;
        }
        // Collects the functions between the use and the owner. If f declares x and h, inside g,
        // inside f, uses it, the path is h and g, and both list x: a closure takes its cells from
        // the frame directly around it, so g must hold the cell to pass it on.
        std::vector<Scope*> path { &s };
        for (Scope* p = s.parent; p; p = p->parent) {
            if (p->top) {
                if (p->declares(name)) {
                    // An ordinary global is reached by its index from any function and needs no
                    // capture; just the write is recorded.
                    if (write)
                        writtenGlobals.insert(name);
                    // A catch parameter of the top level that closures see lives in a cell,
                    // a new one per catch, as it would inside a function.
                    if (name.contains(QChar(CatchMark))) {
                        p->captured.insert(name);
                        for (Scope* q : path)
                            if (!q->upNames.contains(name))
                                q->upNames << name;
                    }
                    return;
                }
                // Past the top level there is nothing more to search, so the name is either built
                // in or undeclared.
                break;
            }
            if (p->declares(name)) {
                p->captured.insert(name);
                for (Scope* q : path)
                    if (!q->upNames.contains(name))
                        q->upNames << name;
                return;
            }
            // A named function expression seen from inside it.
            if (p->func->isExpression && p->func->name == name && !p->declares(name)) {
                p->selfName = true;
                p->declare(name);
                p->captured.insert(name);
                for (Scope* q : path)
                    if (!q->upNames.contains(name))
                        q->upNames << name;
                return;
            }
            path.push_back(p);
        }
        if (s.top && s.declares(name))
            return;
        // An assignment to an unknown name reserves a global for it; a mere read does not, and is
        // left to a lookup at run time. Built-in names are kept out.
        if (write && !isBuiltinName(name))
            implicitGlobals.insert(name);
    }

    static bool isBuiltinName(const QString& n) { return builtinGlobalIndex(n) >= 0; }

    void references(Scope& s, const Node* n)
    {
        if (!n)
            return;
        switch (n->kind) {
        case NK::Ident: note(s, n->text, false); return;
        case NK::This: s.usesThis = true; return;
        case NK::Function:
        case NK::FuncDecl: {
            // The body is walked with the function's own scope, so its names are resolved from the
            // inside out.
            Scope* c = scopeOf.value(n->func.get());
            for (const NodePtr& k : c->func->body)
                references(*c, k.get());
            return;
        }
        case NK::Assign:
        case NK::Update:
            // The target is noted as written here and then once more as read when the children are
            // walked. That does no harm, since both just add to sets and lists that hold a name
            // once.
            if (n->kids[0]->kind == NK::Ident)
                note(s, n->kids[0]->text, true);
            break;
        case NK::Var:
            // A var without an initial value is no write, so "var f;" beside a function f leaves
            // calls to f direct.
            for (int i = 0; i < n->names.size(); ++i)
                if (n->kids[size_t(i)]) {
                    note(s, varTarget(*n, i), true);
                    if (s.top)
                        writtenGlobals.insert(varTarget(*n, i));
                }
            break;
        case NK::ForIn:
            if (n->kids[0]->kind == NK::Ident)
                note(s, n->kids[0]->text, true);
            // The loop stores a key in the variable on each pass although its declaration has no
            // initial value, so the Var case would not count it as written.
            if (n->kids[0]->kind == NK::Var) {
                note(s, varTarget(*n->kids[0], 0), true);
                if (s.top)
                    writtenGlobals.insert(varTarget(*n->kids[0], 0));
            }
            break;
        case NK::Try:
            // Catching stores the error in the parameter, which is a global when the try stands at
            // the top level.
            if (!n->text.isEmpty() && s.top)
                writtenGlobals.insert(n->text);
            break;
        default: break;
        }
        if (n->kind == NK::FuncDecl && s.top)
            return;
        for (const NodePtr& k : n->kids)
            references(s, k.get());
    }

    // Functions are hidden from nested function bodies in the walk above (they have their
    // own scope); a FuncDecl's body is walked through its scope.

    int addGlobal(const QString& n)
    {
        GlobalInfo g;
        g.name = n;
        g.hidden = n.contains(QChar(CatchMark)); // a catch parameter of the top level
        prog.globals.push_back(g);
        // Nodes keep this index, so globals must not be removed or reordered once code has been
        // made.
        return int(prog.globals.size()) - 1;
    }

    int findGlobal(const QString& n) const
    {
        for (size_t i = 0; i < prog.globals.size(); ++i)
            if (prog.globals[i].name == n)
                return int(i);
        return -1;
    }

    // ---- layout

    void layoutTree(Scope* s, Scope* parent)
    {
        // The parent is laid out first, because a child looks up the parent's slots to learn where
        // its captured cells come from.
        layout(*s, parent);
        for (Scope* c : s->children)
            layoutTree(c, s);
    }

    // Gives each variable of a function its slot and fills in the two descriptions of it: the
    // Routine, which the debugger and the shared runtime see, and the FunctionInfo with what
    // closures need. Slots come in the order parameters, other declarations, captured outer
    // variables, this if used, and the result.
    void layout(Scope& s, Scope* parent)
    {
        auto fi = std::make_unique<FunctionInfo>();
        auto r = std::make_unique<Routine>();
        // The raw pointers stay good after both objects are moved into their lists below, since
        // just the owning pointers move.
        s.info = fi.get();
        s.routine = r.get();
        fi->routine = r.get();
        fi->name = s.func->name;
        fi->paramCount = int(s.func->params.size());
        r->name = s.func->name.isEmpty() ? QStringLiteral("(anonymous)") : s.func->name;
        r->pos = s.func->pos;
        r->endLine = s.func->endLine;
        r->isFunction = true;
        r->paramCount = fi->paramCount;
        r->minArgs = 0;
        r->invoker = &invokeByName;
        r->languageData = fi.get();
        // Appends a slot and returns its index. A byRef slot is read through a cell, as several
        // closures may share the variable.
        auto addSlot = [&](const QString& name, bool byRef) {
            SlotInfo si;
            si.name = writtenName(name); // what the debugger shows
            si.byRef = byRef;
            r->vars.push_back(si);
            return int(r->vars.size()) - 1;
        };
        // Parameters keep their positions even when a name repeats (the last one wins).
        for (int i = 0; i < s.func->params.size(); ++i) {
            const QString& p = s.func->params[i];
            const int slot = addSlot(p, s.captured.contains(p));
            r->vars[size_t(slot)].isParam = true;
            // For function (a, a) the slots are 0 and 1, and this second insert makes the name a
            // mean slot 1.
            s.slotOf.insert(p, slot);
        }
        // Parameters have slots by now and are skipped, so this adds the var, function and catch
        // names and, where used, arguments and the function's own name.
        for (const QString& d : s.declared)
            if (!s.slotOf.contains(d))
                s.slotOf.insert(d, addSlot(d, s.captured.contains(d)));
        // Variables of this function that closures share.
        for (const QString& d : s.declared)
            if (s.captured.contains(d))
                fi->cellSlots.push_back(s.slotOf.value(d));
        for (int k = 0; k < s.upNames.size(); ++k) {
            const QString& u = s.upNames[k];
            const int slot = addSlot(u, true);
            s.slotOf.insert(u, slot);
            // Pairs the slot with position k of the captured cells. captureFrom is filled in the
            // same order below, and the two must stay in step.
            fi->upvalues.push_back({ slot, k });
        }
        if (s.usesThis)
            fi->thisSlot = addSlot(QStringLiteral("this"), false);
        if (s.usesArguments)
            fi->argumentsSlot = s.slotOf.value(QStringLiteral("arguments"));
        if (s.selfName)
            fi->selfSlot = s.slotOf.value(s.func->name);
        // Every function gets a result slot, even one without a return. It is not entered in
        // slotOf, so a name in compiled code does not lead to it.
        fi->resultSlot = addSlot(QStringLiteral("$result"), false);
        r->resultSlot = fi->resultSlot;
        fi->needsRefs = !fi->cellSlots.empty() || !fi->upvalues.empty();
        // True when nothing but parameters, locals and the result is involved: function (a, b) {
        // return a + b; } qualifies, while one that mentions this or shares a variable does not.
        fi->simple = !fi->needsRefs && fi->thisSlot < 0 && fi->argumentsSlot < 0 && fi->selfSlot < 0;
        // Where a closure of this function takes its cells from in the enclosing frame.
        if (parent && !parent->top)
            for (const QString& u : s.upNames)
                fi->captureFrom.push_back(parent->slotOf.value(u, -1));
        // A function directly under the top level has just catch parameters in this list, since
        // ordinary globals are not captured. They are taken from a global's cell instead of a
        // frame's slot.
        if (parent && parent->top)
            for (const QString& u : s.upNames)
                fi->captureFrom.push_back(globalCellCapture(findGlobal(u)));
        // Nested routines are not procedures of the module; top-level declarations are.
        const bool topDecl = parent && parent->top && !s.func->isExpression;
        // A null parent marks a procedure of the module. A nested function gets its enclosing
        // routine, and a function expression at the top level the shared marker.
        r->parent = topDecl ? nullptr : (parent && !parent->top ? parent->routine : &topExpressionParent());
        r->level = parent && !parent->top ? parent->routine->level + 1 : 1;
        // The index equals the position in the list, so it is taken just before the routine is
        // appended.
        r->index = int(prog.routines.size());
        prog.routines.push_back(std::move(r));
        data.functions.push_back(std::move(fi));
    }

    void body(Scope& s)
    {
        FunctionInfo& fi = *s.info;
        // Function declarations are gathered before the statements are compiled, so that a call
        // above a declaration in the same body works.
        for (const NodePtr& n : s.func->body)
            hoistIn(s, n.get(), fi);
        auto b = make<Block>(s.func->pos);
        for (const NodePtr& n : s.func->body)
            if (StmtPtr st = statement(s, *n))
                b->stmts.push_back(std::move(st));
        s.routine->body = std::move(b);
    }

    // The function declarations of a statement, in blocks too (not those of nested functions).
    static void functionDeclarations(const Node* n, std::vector<Func*>& out)
    {
        if (!n)
            return;
        if (n->kind == NK::FuncDecl) {
            out.push_back(n->func.get());
            return;
        }
        // The same statement kinds as in declareIn; a kind added to one list belongs in the other,
        // or a declared function would get a slot but no value, or a value but no slot.
        switch (n->kind) {
        case NK::Block:
        case NK::If:
        case NK::For:
        case NK::ForIn:
        case NK::While:
        case NK::DoWhile:
        case NK::Switch:
        case NK::Case:
        case NK::Try:
        case NK::Labeled:
            for (const NodePtr& k : n->kids)
                functionDeclarations(k.get(), out);
            break;
        default: break;
        }
    }

    void hoistIn(Scope& s, const Node* n, FunctionInfo& fi)
    {
        std::vector<Func*> declared;
        functionDeclarations(n, declared);
        // The slot exists for every name found here, because declareIn went through the same
        // statements.
        for (Func* d : declared)
            fi.hoisted.push_back({ s.slotOf.value(d->name), scopeOf.value(d)->info });
    }

    // ---- names

    ExprPtr name(Scope& s, const QString& n, SourcePos p)
    {
        // Finds what a name means, nearest first: a slot of the function, a declared global, a
        // built-in constant, another built-in, and at last a lookup at run time. In a debugger
        // expression evalName does the same against the finished program.
        if (evalProgram)
            return evalName(n, p);
        if (!s.top) {
            const auto it = s.slotOf.constFind(n);
            // Captured outer variables have slots of this function too, so one lookup covers both
            // kinds; byRef tells whether to go through the cell.
            if (it != s.slotOf.cend()) {
                const bool cell = s.routine->vars[size_t(*it)].byRef;
                if (cell)
                    return make<RefParamExpr>(p, *it);
                return make<LocalExpr>(p, *it);
            }
        }
        const int g = findGlobal(n);
        // A global that exists through assignment alone is not bound here, as it may be read
        // before it was ever assigned. It goes to the run-time lookup below.
        const bool declaredAtTop = g >= 0 && !implicitGlobals.contains(n);
        if (declaredAtTop && topScope && topScope->captured.contains(n))
            return make<GlobalCellJs>(p, g);
        // Comes before the built-ins, so a script can declare a variable with a built-in's name.
        if (declaredAtTop)
            return make<GlobalExpr>(p, g);
        if (Variant c; builtinConstant(n, c))
            return make<ConstExpr>(p, c);
        if (const int b = builtinGlobalIndex(n); b >= 0)
            return make<BuiltinJs>(p, b);
        auto d = make<DynNameJs>(p);
        d->name = n;
        // The slot reserved for an undeclared name that the program assigns, or -1 when it is only
        // read.
        d->implicitGlobal = g;
        return d;
    }

    ExprPtr evalName(const QString& n, SourcePos p)
    {
        if (evalRoutine)
            for (size_t i = 0; i < evalRoutine->vars.size(); ++i)
                if (evalRoutine->vars[i].name == n) {
                    if (evalRoutine->vars[i].byRef)
                        return make<RefParamExpr>(p, int(i));
                    return make<LocalExpr>(p, int(i));
                }
        const int g = evalProgram->findGlobal(n);
        if (g >= 0)
            return make<GlobalExpr>(p, g);
        if (Variant c; builtinConstant(n, c))
            return make<ConstExpr>(p, c);
        if (const int b = builtinGlobalIndex(n); b >= 0)
            return make<BuiltinJs>(p, b);
        auto d = make<DynNameJs>(p);
        d->name = n;
        return d;
    }

    // ---- expressions

    ExprPtr cond(Scope& s, const Node& n)
    {
        ExprPtr e = expr(s, n);
        // A node that is not a JsExpr is wrapped, so that the condition is decided by TruthExpr.
        if (dynamic_cast<JsExpr*>(e.get()))
            return e;
        return make<TruthExpr>(n.pos, std::move(e));
    }

    ExprList args(Scope& s, const Node& n, size_t from)
    {
        ExprList out;
        // Callers pass 1 for from, since the first child is the callee or constructor.
        for (size_t i = from; i < n.kids.size(); ++i)
            out.push_back(expr(s, *n.kids[i]));
        return out;
    }

    ExprPtr expr(Scope& s, const Node& n)
    {
        const SourcePos p = n.pos;
        switch (n.kind) {
        case NK::Num: return make<ConstExpr>(p, numberValue(n.num));
        case NK::Str: return make<ConstExpr>(p, Variant(n.text));
        case NK::Null: return make<ConstExpr>(p, Variant::null());
        case NK::True: return make<ConstExpr>(p, Variant(true));
        case NK::False: return make<ConstExpr>(p, Variant(false));
        case NK::Regex: {
            QString err;
            // The literal is checked while compiling, so a bad pattern stops the script before any
            // of it runs and is reported at its own position.
            if (!checkRegExp(n.text, n.text2, &err))
                syntaxError(QStringLiteral("Invalid regular expression: /%1/: %2").arg(patternForMessage(n.text), err), p);
            auto r = make<RegexJs>(p);
            r->pattern = n.text;
            r->flags = n.text2;
            return r;
        }
        case NK::Ident: return name(s, n.text, p);
        case NK::This: {
            if (evalProgram) {
                // A function that does not mention this has no slot for it, even when the debugger
                // stopped inside it; the top level's this is used then.
                if (evalInfo && evalInfo->thisSlot >= 0)
                    return make<LocalExpr>(p, evalInfo->thisSlot);
                return make<ThisTopJs>(p);
            }
            if (s.top)
                return make<ThisTopJs>(p);
            // The slot exists, because the references pass set usesThis for this function before
            // layout ran.
            return make<LocalExpr>(p, s.info->thisSlot);
        }
        case NK::Array: {
            auto a = make<ArrayLitJs>(p);
            for (const NodePtr& k : n.kids)
                a->items.push_back(k ? expr(s, *k) : nullptr);
            return a;
        }
        case NK::Object: {
            auto o = make<ObjectLitJs>(p);
            o->keys = n.names;
            for (const NodePtr& k : n.kids)
                o->values.push_back(expr(s, *k));
            return o;
        }
        case NK::Function: {
            // Functions get their scope and slots in passes that an evaluated expression does not
            // go through, so there is no FunctionInfo to refer to.
            if (evalProgram)
                syntaxError(QStringLiteral("Functions cannot be written in an evaluated expression"), p);
            auto f = make<FunctionJs>(p);
            f->fn = scopeOf.value(n.func.get())->info;
            return f;
        }
        case NK::Unary: {
            const QString& op = n.text;
            if (op == QLatin1String("delete")) {
                auto d = make<DeleteJs>(p);
                const Node& t = *n.kids[0];
                // For a member or element the object and the key are compiled apart, because
                // delete needs the place and not the value found there.
                if (t.kind == NK::Member) {
                    d->object = expr(s, *t.kids[0]);
                    d->key = make<ConstExpr>(t.pos, Variant(t.text));
                } else if (t.kind == NK::Index) {
                    d->object = expr(s, *t.kids[0]);
                    d->key = expr(s, *t.kids[1]);
                } else if (t.kind == NK::Ident) {
                    // A variable cannot be deleted, so the answer is the constant false and the
                    // variable is not read.
                    return make<ConstExpr>(p, Variant(false));
                } else {
                    // Any other operand is compiled as the object with no key.
                    d->object = expr(s, t);
                }
                return d;
            }
            auto u = make<UnaryJs>(p);
            u->kind = op == QLatin1String("!")        ? UnaryJs::Not
                : op == QLatin1String("-")            ? UnaryJs::Neg
                : op == QLatin1String("+")            ? UnaryJs::Plus
                : op == QLatin1String("~")            ? UnaryJs::BitNot
                : op == QLatin1String("typeof")       ? UnaryJs::TypeOf
                                                      : UnaryJs::Void;
            u->operand = expr(s, *n.kids[0]);
            return u;
        }
        case NK::Update: {
            auto u = make<UpdateJs>(p);
            u->target = expr(s, *n.kids[0]);
            u->increment = n.text == QLatin1String("++");
            u->prefix = n.prefix;
            // Tells where the target lives, so it is taken once the target node is complete.
            u->ta = VarAccess::of(u->target.get());
            return u;
        }
        case NK::Binary: {
            auto b = makeBinaryJs(binaryOp(n.text), expr(s, *n.kids[0]), expr(s, *n.kids[1]));
            b->pos = p;
            return b;
        }
        case NK::Logical: {
            auto l = make<LogicalJs>(p);
            l->isAnd = n.text == QLatin1String("&&");
            l->left = expr(s, *n.kids[0]);
            l->right = expr(s, *n.kids[1]);
            return l;
        }
        case NK::Assign: {
            auto a = make<AssignJs>(p);
            a->target = expr(s, *n.kids[0]);
            a->value = expr(s, *n.kids[1]);
            if (n.text != QLatin1String("=")) {
                a->compound = true;
                // Cuts the final "=": ">>>=" becomes ">>>" and maps to Shr.
                a->op = binaryOp(n.text.left(n.text.size() - 1));
            }
            a->ta = VarAccess::of(a->target.get());
            a->va = VarAccess::of(a->value.get());
            // Null when the value is one of the specialised nodes. This and the element pointers
            // below do not own what they point to, so target and value must not be replaced after
            // this point.
            a->binaryValue = genericBinary(a->value.get());
            if (!a->compound) {
                a->elementTarget = dynamic_cast<const IndexJs*>(a->target.get());
                a->elementValue = dynamic_cast<const IndexJs*>(a->value.get());
            }
            return a;
        }
        case NK::Cond: {
            auto c = make<CondJs>(p);
            c->cond = cond(s, *n.kids[0]);
            c->a = expr(s, *n.kids[1]);
            c->b = expr(s, *n.kids[2]);
            return c;
        }
        case NK::Call: {
            auto c = make<CallJs>(p);
            const Node& callee = *n.kids[0];
            c->args = args(s, n, 1);
            // One entry per argument in the same order, telling where a plain variable or constant
            // can be read.
            for (const ExprPtr& a : c->args)
                c->argAccess.push_back(VarAccess::of(a.get()));
            if (callee.kind == NK::Member || callee.kind == NK::Index) {
                // A call through a member or element is a Method, as its object becomes the this
                // of the call. For an element the member pointer stays null.
                c->kind = CallJs::Method;
                c->callee = expr(s, callee);
                c->member = dynamic_cast<const MemberJs*>(c->callee.get());
            } else {
                c->callee = expr(s, callee);
                c->kind = dynamic_cast<DynNameJs*>(c->callee.get()) ? CallJs::Dynamic : CallJs::Value;
                c->builtinCallee = dynamic_cast<const BuiltinJs*>(c->callee.get());
                // A direct call skips reading the variable, which holds only if the name is a
                // global that nothing in the program writes. With "f = g" anywhere, even inside
                // another function, f is in writtenGlobals and the call stays a Value call. A
                // local of the same name does not pass the GlobalExpr test.
                if (!evalProgram && callee.kind == NK::Ident && dynamic_cast<GlobalExpr*>(c->callee.get())
                    && !writtenGlobals.contains(callee.text))
                    if (const FunctionInfo* fi = topFunction(callee.text)) {
                        c->kind = CallJs::Direct;
                        c->direct = fi;
                    }
            }
            return c;
        }
        case NK::New: {
            auto c = make<NewJs>(p);
            c->callee = expr(s, *n.kids[0]);
            c->args = args(s, n, 1);
            return c;
        }
        case NK::Member: {
            auto m = make<MemberJs>(p);
            m->object = expr(s, *n.kids[0]);
            m->name = n.text;
            m->oa = VarAccess::of(m->object.get());
            // Set when the object is itself a built-in name; null otherwise.
            m->builtin = dynamic_cast<const BuiltinJs*>(m->object.get());
            return m;
        }
        case NK::Index: {
            auto m = make<IndexJs>(p);
            m->object = expr(s, *n.kids[0]);
            m->key = expr(s, *n.kids[1]);
            m->oa = VarAccess::of(m->object.get());
            m->ka = VarAccess::of(m->key.get());
            return m;
        }
        case NK::Seq: {
            auto q = make<SeqJs>(p);
            for (const NodePtr& k : n.kids)
                q->items.push_back(expr(s, *k));
            return q;
        }
        default: syntaxError(QStringLiteral("Expression expected"), p);
        }
    }

    const FunctionInfo* topFunction(const QString& n) const
    {
        for (const NodePtr& st : all.front()->func->body)
            if (st->kind == NK::FuncDecl && st->func->name == n) {
                // The last declaration of a name wins.
                const FunctionInfo* last = nullptr;
                for (const NodePtr& st2 : all.front()->func->body)
                    if (st2->kind == NK::FuncDecl && st2->func->name == n)
                        last = scopeOf.value(st2->func.get())->info;
                return last;
            }
        return nullptr;
    }

    // ---- statements

    StmtPtr exprStmt(ExprPtr e, SourcePos p)
    {
        auto st = make<ExprStmtJs>(p);
        // The pointers are taken before e is moved into the statement and stay good, since the
        // node itself does not move.
        st->assign = dynamic_cast<const AssignJs*>(e.get());
        st->update = dynamic_cast<const UpdateJs*>(e.get());
        st->plainStore = st->assign && st->assign->storesPlainly() ? st->assign : nullptr;
        st->expr = std::move(e);
        return st;
    }

    // Never returns null: a missing statement, or one with nothing to run, gives an empty block,
    // so the owner of a body need not test for it.
    StmtPtr blockOf(Scope& s, const Node* n)
    {
        auto b = make<Block>(n ? n->pos : SourcePos {});
        if (!n)
            return b;
        if (n->kind == NK::Block) {
            for (const NodePtr& k : n->kids)
                if (StmtPtr st = statement(s, *k))
                    b->stmts.push_back(std::move(st));
        } else if (StmtPtr st = statement(s, *n)) {
            b->stmts.push_back(std::move(st));
        }
        return b;
    }

    int labelId(const QString& label)
    {
        // Labels of one program are distinct numbers; the innermost use of a name wins at
        // compile time through the stack.
        for (auto it = labelStack.rbegin(); it != labelStack.rend(); ++it)
            if (it->first == label)
                return it->second;
        // 0 means no label, which is why the numbers given out start at 1.
        return 0;
    }

    template <class L>
    void takeLabels(L& loop)
    {
        loop->labels.labels = pendingLabels;
        pendingLabels.clear();
    }

    StmtPtr statement(Scope& s, const Node& n)
    {
        const SourcePos p = n.pos;
        // A label belongs to the loop or switch right after it; any other statement in between
        // drops the waiting labels.
        if (n.kind != NK::Labeled && !(n.kind == NK::For || n.kind == NK::ForIn || n.kind == NK::While || n.kind == NK::DoWhile || n.kind == NK::Switch))
            pendingLabels.clear();
        switch (n.kind) {
        case NK::Empty:
        // Nothing is left to run here, because the function was bound on entry. Callers must
        // expect null.
        case NK::FuncDecl: return nullptr;
        case NK::ExprStmt: return exprStmt(expr(s, *n.kids[0]), p);
        case NK::Var: {
            // Declarations were hoisted; what remains are the initial values.
            auto b = make<Block>(p);
            for (int i = 0; i < n.names.size(); ++i) {
                if (!n.kids[size_t(i)])
                    continue;
                // Uses the position of the variable and not of the whole statement, so "var a = 1,
                // b, c = 3" gives two assignments, each with its own place in the source.
                const SourcePos vp = n.positions[size_t(i)];
                auto a = make<AssignJs>(vp);
                a->target = name(s, varTarget(n, i), vp);
                a->value = expr(s, *n.kids[size_t(i)]);
                a->ta = VarAccess::of(a->target.get());
                a->va = VarAccess::of(a->value.get());
                a->binaryValue = genericBinary(a->value.get());
                b->stmts.push_back(exprStmt(std::move(a), vp));
            }
            if (b->stmts.empty())
                return nullptr;
            if (b->stmts.size() == 1)
                return std::move(b->stmts.front());
            return b;
        }
        case NK::Block: return blockOf(s, &n);
        case NK::If: {
            auto i = make<IfJs>(p);
            i->cond = cond(s, *n.kids[0]);
            i->then = blockOf(s, n.kid(1));
            if (n.kid(2))
                i->otherwise = blockOf(s, n.kid(2));
            return i;
        }
        case NK::While: {
            auto w = make<WhileJs>(p);
            takeLabels(w);
            w->cond = cond(s, *n.kids[0]);
            w->body = blockOf(s, n.kid(1));
            return w;
        }
        case NK::DoWhile: {
            auto w = make<DoWhileJs>(p);
            takeLabels(w);
            w->body = blockOf(s, n.kid(0));
            w->cond = cond(s, *n.kids[1]);
            return w;
        }
        case NK::For: {
            auto w = make<ForJs>(p);
            // Must come before init is compiled, because compiling that statement clears the
            // waiting labels.
            takeLabels(w);
            if (n.kid(0))
                w->init = statement(s, *n.kid(0));
            if (n.kid(1))
                w->cond = cond(s, *n.kid(1));
            if (n.kid(2))
                w->update = expr(s, *n.kid(2));
            w->body = blockOf(s, n.kid(3));
            return w;
        }
        case NK::ForIn: {
            auto w = make<ForInJs>(p);
            takeLabels(w);
            const Node& t = *n.kids[0];
            if (t.kind == NK::Var) {
                // Inside a catch block that hides the name, the keys go to the catch parameter, as
                // an initial value would.
                w->target = name(s, varTarget(t, 0), t.pos);
            } else {
                w->target = expr(s, t);
            }
            w->object = expr(s, *n.kids[1]);
            w->body = blockOf(s, n.kid(2));
            return w;
        }
        case NK::Switch: {
            auto w = make<SwitchJs>(p);
            takeLabels(w);
            w->discriminant = expr(s, *n.kids[0]);
            for (size_t i = 1; i < n.kids.size(); ++i) {
                const Node& c = *n.kids[i];
                SwitchJs::Case k;
                // A null test marks the default clause. It keeps its written place among the
                // cases, so running on from one case into the next follows the source.
                if (c.kids[0])
                    k.test = expr(s, *c.kids[0]);
                auto b = make<Block>(c.pos);
                for (size_t j = 1; j < c.kids.size(); ++j)
                    if (StmtPtr st = statement(s, *c.kids[j]))
                        b->stmts.push_back(std::move(st));
                k.body = std::move(b);
                w->cases.push_back(std::move(k));
            }
            return w;
        }
        case NK::Labeled: {
            auto l = make<LabeledJs>(p);
            l->label = ++labelCounter;
            // The name is on the stack just while the labelled statement is compiled, so break and
            // continue outside it do not find it.
            labelStack.emplace_back(n.text, l->label);
            pendingLabels.push_back(l->label);
            const Node& inner = *n.kids[0];
            if (inner.kind == NK::Labeled || inner.kind == NK::For || inner.kind == NK::ForIn || inner.kind == NK::While
                || inner.kind == NK::DoWhile || inner.kind == NK::Switch) {
                l->body = statement(s, inner);
            } else {
                // A label on a plain statement, such as a block, is known to this node alone and
                // must not reach a loop inside it.
                pendingLabels.clear();
                l->body = blockOf(s, &inner);
            }
            labelStack.pop_back();
            if (!l->body)
                l->body = make<Block>(p);
            return l;
        }
        case NK::Break:
        case NK::Continue: {
            auto b = make<BreakJs>(p);
            b->isContinue = n.kind == NK::Continue;
            // Without a label the number is 0, which no labelled statement carries.
            b->label = n.text.isEmpty() ? 0 : labelId(n.text);
            return b;
        }
        case NK::Return: {
            auto r = make<ReturnJs>(p);
            // The value is left in the slot that layout reserved for the result.
            r->slot = s.info->resultSlot;
            if (n.kid(0))
                r->value = expr(s, *n.kid(0));
            return r;
        }
        case NK::Throw: {
            auto t = make<ThrowJs>(p);
            t->value = expr(s, *n.kids[0]);
            return t;
        }
        case NK::Try: {
            auto t = make<TryJs>(p);
            t->body = blockOf(s, n.kid(0));
            if (n.kid(1)) {
                t->handler = blockOf(s, n.kid(1));
                t->catchTarget = name(s, n.text, n.kid(1)->pos);
                // If closures share the parameter, it lives in a cell: a frame slot inside a
                // function, a global at the top level. The index is noted so each catch can start
                // with a new cell.
                if (auto* cell = dynamic_cast<const RefParamExpr*>(t->catchTarget.get()))
                    t->catchCell = cell->slot;
                if (auto* cell = dynamic_cast<const GlobalCellJs*>(t->catchTarget.get()))
                    t->catchGlobalCell = cell->index;
                if (t->catchCell >= 0 || t->catchGlobalCell >= 0) {
                    // Functions declared in the block see the parameter of this catch.
                    std::vector<Func*> decls;
                    functionDeclarations(n.kid(1), decls);
                    // These functions were also bound on entry, before this catch had its cell. In
                    // catch (e) { function show() { return e; } } show must be bound again to see
                    // the error just caught.
                    for (Func* d : decls)
                        t->blockFunctions.emplace_back(name(s, d->name, d->pos), scopeOf.value(d)->info);
                }
            }
            if (n.kid(2))
                t->finally = blockOf(s, n.kid(2));
            return t;
        }
        case NK::Debugger: return make<DebuggerJs>(p);
        default: syntaxError(QStringLiteral("Statement expected"), p);
        }
    }

    Program& prog;
    ProgramData& data;
    Scope* topScope = nullptr;
    std::vector<std::unique_ptr<Scope>> scopes;
    std::vector<Scope*> all;
    QHash<Func*, Scope*> scopeOf;
    // Names that are assigned somewhere but declared nowhere; they have a global slot but are
    // still looked up at run time.
    QSet<QString> implicitGlobals;
    // Globals that may change after the start. It is complete before any code is made, which the
    // choice of direct calls depends on.
    QSet<QString> writtenGlobals;
    std::vector<std::pair<QString, int>> labelStack;
    std::vector<int> pendingLabels;
    int labelCounter = 0;
    // All null in a normal compile. evalProgram is the switch; the other two may stay null when
    // the expression is evaluated outside a function.
    const Routine* evalRoutine = nullptr;
    const FunctionInfo* evalInfo = nullptr;
    const Program* evalProgram = nullptr;
};

} // namespace

ProgramPtr compileProgram(const ProgramAst& ast, const QString& document, const Frontend* frontend)
{
    auto prog = std::make_shared<Program>();
    prog->document = document;
    prog->frontend = frontend;
    auto data = std::make_shared<ProgramData>();
    Compiler c(*prog, *data);
    c.run(ast);
    // The routines hold plain pointers to the FunctionInfo objects in data, so the program must
    // keep data alive for as long as it exists itself.
    prog->languageData = data;
    return prog;
}

ExprPtr compileExpressionIn(const Node& expr, const Program& program, const Routine* routine)
{
    // Placeholders for the references the compiler needs. The finished expression does not point
    // into them, since it cannot contain functions and its names refer to program and routine.
    Program dummy;
    ProgramData data;
    Compiler c(dummy, data);
    return c.expressionIn(expr, program, routine);
}

} // namespace vmo::script::js
