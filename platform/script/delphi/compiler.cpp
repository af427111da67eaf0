#include "platform/script/delphi/compiler.h"

#include "platform/script/frontend.h"

namespace vmo::script::delphi {

namespace {

struct Scope {
    Routine* routine = nullptr;           // null: module level
    std::vector<SlotInfo>* vars = nullptr;
    std::vector<int> withSlots;           // innermost last
    int loops = 0;
};

class Compiler {
public:
    Compiler(const Program& program) : m_prog(program) { }

    ExprPtr expr(const AExpr& e, Scope& s);
    ExprPtr target(const AExpr& e, Scope& s);
    StmtPtr block(const std::vector<AStmtPtr>& list, Scope& s, SourcePos pos);
    StmtPtr body(const AStmt& st, Scope& s);
    StmtPtr stmt(const AStmt& st, Scope& s);

private:
    [[noreturn]] void fail(const QString& msg, SourcePos p)
    {
        ScriptError e(msg, QStringLiteral("EParserError"));
        e.syntax = true;
        e.setPosition(QString(), p);
        throw e;
    }
    int findSlot(const Scope& s, const QString& name) const
    {
        if (!s.vars)
            return -1;
        for (size_t i = 0; i < s.vars->size(); ++i)
            if ((*s.vars)[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    int addSlot(Scope& s, const QString& name)
    {
        s.vars->push_back(SlotInfo { name, rtti::TypeRef(), false, false });
        return int(s.vars->size()) - 1;
    }
    ExprPtr plainName(const QString& name, SourcePos pos, Scope& s, bool asTarget);
    ExprPtr callOf(const AExpr& callee, std::vector<AExprPtr> const& args, Scope& s, SourcePos pos);
    ExprPtr withWrap(const QString& name, ExprPtr fallback, ExprList args, bool isCall, Scope& s, SourcePos pos);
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
    static SourcePos startOf(const AExpr& e)
    {
        const AExpr* x = &e;
        while ((x->kind == AExpr::Binary || x->kind == AExpr::Member || x->kind == AExpr::Call || x->kind == AExpr::Index) && x->a)
            x = x->a.get();
        return x->pos;
    }
    static bool isPlainVar(const Expr* e)
    {
        return dynamic_cast<const LocalExpr*>(e) || dynamic_cast<const GlobalExpr*>(e) || dynamic_cast<const RefParamExpr*>(e);
    }
    static bool sameVar(const AExpr& a, const AExpr& b)
    {
        return a.kind == AExpr::Name && b.kind == AExpr::Name && a.name.compare(b.name, Qt::CaseInsensitive) == 0;
    }

    const Program& m_prog;
};

ExprPtr Compiler::plainName(const QString& name, SourcePos pos, Scope& s, bool asTarget)
{
    const int slot = findSlot(s, name);
    if (slot >= 0) {
        const SlotInfo& info = (*s.vars)[size_t(slot)];
        if (info.byRef)
            return at(pos, std::make_unique<RefParamExpr>(slot));
        return at(pos, std::make_unique<LocalExpr>(slot));
    }
    if (s.routine && s.routine->isFunction) {
        if (name.compare(QLatin1String("Result"), Qt::CaseInsensitive) == 0
            || (asTarget && name.compare(s.routine->name, Qt::CaseInsensitive) == 0))
            return at(pos, std::make_unique<LocalExpr>(s.routine->resultSlot));
    }
    const int g = m_prog.findGlobal(name);
    if (g >= 0) {
        if (asTarget && m_prog.globals[size_t(g)].isConst)
            fail(QStringLiteral("Left side cannot be assigned to"), pos);
        return at(pos, std::make_unique<GlobalExpr>(g));
    }
    if (!asTarget) {
        if (name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return at(pos, std::make_unique<ConstExpr>(Variant(true)));
        if (name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return at(pos, std::make_unique<ConstExpr>(Variant(false)));
        if (const Routine* r = m_prog.findRoutine(name)) {
            if (r->paramCount > 0)
                fail(QStringLiteral("Not enough actual parameters"), pos);
            auto c = at(pos, std::make_unique<RoutineCallExpr>());
            c->routine = r;
            return c;
        }
    }
    auto n = at(pos, std::make_unique<NameExpr>());
    n->name = name;
    return n;
}

ExprPtr Compiler::withWrap(const QString& name, ExprPtr fallback, ExprList args, bool isCall, Scope& s, SourcePos pos)
{
    if (s.withSlots.empty())
        return fallback;
    auto w = at(pos, std::make_unique<WithNameExpr>());
    w->name = name;
    w->withSlots.assign(s.withSlots.rbegin(), s.withSlots.rend());
    w->fallback = std::move(fallback);
    w->args = std::move(args);
    w->isCall = isCall;
    return w;
}

ExprPtr Compiler::callOf(const AExpr& callee, const std::vector<AExprPtr>& args, Scope& s, SourcePos pos)
{
    if (callee.kind == AExpr::Member) {
        auto m = at(pos, std::make_unique<MemberExpr>());
        m->object = expr(*callee.a, s);
        m->name = callee.name;
        m->args = argList(args, s);
        m->isCall = true;
        return m;
    }
    if (callee.kind != AExpr::Name)
        fail(QStringLiteral("Not a procedure or function"), pos);
    ExprPtr fallback;
    if (findSlot(s, callee.name) < 0 && m_prog.findGlobal(callee.name) < 0) {
        if (const Routine* r = m_prog.findRoutine(callee.name)) {
            if (int(args.size()) < r->paramCount)
                fail(QStringLiteral("Not enough actual parameters"), pos);
            if (int(args.size()) > r->paramCount)
                fail(QStringLiteral("Too many actual parameters"), pos);
            auto c = at(pos, std::make_unique<RoutineCallExpr>());
            c->routine = r;
            c->args = argList(args, s);
            for (int i = 0; i < r->paramCount; ++i)
                if (r->vars[size_t(i)].byRef && !c->args[size_t(i)]->assignable())
                    fail(QStringLiteral("Types of actual and formal var parameters must be identical"), startOf(*args[size_t(i)]));
            fallback = std::move(c);
        }
    }
    if (!fallback) {
        const int slot = findSlot(s, callee.name);
        const int g = slot < 0 ? m_prog.findGlobal(callee.name) : -1;
        if (slot >= 0 || g >= 0) {
            // A variable holding an object or array, called with arguments: index it.
            auto ix = at(pos, std::make_unique<IndexExpr>());
            ix->base = plainName(callee.name, callee.pos, s, false);
            ix->indices = argList(args, s);
            fallback = std::move(ix);
        } else {
            auto n = at(pos, std::make_unique<NameExpr>());
            n->name = callee.name;
            n->args = argList(args, s);
            n->isCall = true;
            fallback = std::move(n);
        }
    }
    if (s.withSlots.empty())
        return fallback;
    return withWrap(callee.name, std::move(fallback), argList(args, s), true, s, pos);
}

ExprPtr Compiler::expr(const AExpr& e, Scope& s)
{
    switch (e.kind) {
    case AExpr::Literal: return at(e.pos, std::make_unique<ConstExpr>(e.value));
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
        if (e.a->kind == AExpr::Member) {
            auto m = at(e.pos, std::make_unique<MemberExpr>());
            m->object = expr(*e.a->a, s);
            m->name = e.a->name;
            m->args = argList(e.args, s);
            return m;
        }
        if (e.a->kind == AExpr::Name && findSlot(s, e.a->name) < 0 && m_prog.findGlobal(e.a->name) < 0
            && !m_prog.findRoutine(e.a->name)) {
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
        if (e.logical)
            return at(e.pos, std::make_unique<LogicalExpr>(e.op == BinOp::And, expr(*e.a, s), expr(*e.b, s)));
        return at(e.pos, std::make_unique<BinaryExpr>(e.op, expr(*e.a, s), expr(*e.b, s)));
    }
    case AExpr::Unary: return at(e.pos, std::make_unique<UnaryExpr>(e.isNot, expr(*e.a, s)));
    case AExpr::ArrayLit: {
        auto a = at(e.pos, std::make_unique<ArrayLiteralExpr>());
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
    if (e.kind == AExpr::Name)
        t = withWrap(e.name, plainName(e.name, e.pos, s, true), {}, false, s, e.pos);
    else
        t = expr(e, s);
    if (!t->assignable())
        fail(QStringLiteral("Left side cannot be assigned to"), e.pos);
    return t;
}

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
        return a;
    }
    case AStmt::Call: {
        const AExpr& v = *st.value;
        // Inc / Dec of a variable or property, unless the script defines its own.
        if (v.kind == AExpr::Call && v.a->kind == AExpr::Name && !m_prog.findRoutine(v.a->name)
            && (v.a->name.compare(QLatin1String("Inc"), Qt::CaseInsensitive) == 0
                || v.a->name.compare(QLatin1String("Dec"), Qt::CaseInsensitive) == 0)) {
            if (v.args.empty() || v.args.size() > 2)
                fail(QStringLiteral("Wrong number of parameters for %1").arg(v.a->name), st.pos);
            const bool inc = v.a->name.compare(QLatin1String("Inc"), Qt::CaseInsensitive) == 0;
            ExprPtr amount = v.args.size() == 2 ? expr(*v.args[1], s) : at(st.pos, std::make_unique<ConstExpr>(Variant(1)));
            if (inc) {
                auto a = at(st.pos, std::make_unique<AppendAssignStmt>());
                a->target = target(*v.args[0], s);
                a->value = std::move(amount);
                return a;
            }
            auto a = at(st.pos, std::make_unique<AssignStmt>());
            a->target = target(*v.args[0], s);
            a->value = at(st.pos, std::make_unique<BinaryExpr>(BinOp::Sub, expr(*v.args[0], s), std::move(amount)));
            return a;
        }
        auto e = at(st.pos, std::make_unique<ExprStmt>());
        if (v.kind == AExpr::Name) {
            // A call without parentheses.
            AExpr call(AExpr::Call, v.pos);
            ExprPtr callee = callOf(v, {}, s, v.pos);
            if (auto* n = dynamic_cast<NameExpr*>(callee.get()))
                n->isCall = true;
            e->expr = std::move(callee);
        } else if (v.kind == AExpr::Member) {
            auto m = at(v.pos, std::make_unique<MemberExpr>());
            m->object = expr(*v.a, s);
            m->name = v.name;
            m->isCall = true;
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
            const int slot = addSlot(s, QStringLiteral("$with%1").arg(s.vars->size()));
            w->objects.emplace_back(slot, std::move(obj));
            s.withSlots.push_back(slot);
        }
        w->body = body(*st.then, s);
        s.withSlots.resize(before);
        return w;
    }
    case AStmt::TryExcept: {
        auto t = at(st.pos, std::make_unique<TryExceptStmt>());
        t->body = block(st.body, s, st.pos);
        for (const AHandler& h : st.handlers) {
            TryExceptStmt::Handler hd;
            hd.className = h.className;
            if (!h.var.isEmpty())
                hd.varSlot = addSlot(s, h.var);
            hd.body = body(*h.body, s);
            if (hd.varSlot >= 0)
                (*s.vars)[size_t(hd.varSlot)].name = u'$' + h.var; // visible in its handler only
            t->handlers.push_back(std::move(hd));
        }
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
            if (!s.routine || !s.routine->isFunction)
                fail(QStringLiteral("Exit with a value is allowed only in functions"), st.pos);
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
        if (s.loops == 0)
            fail(QStringLiteral("%1 outside a loop").arg(st.kind == AStmt::Break ? "BREAK" : "CONTINUE"), st.pos);
        return at(st.pos, std::make_unique<FlowStmt>(st.kind == AStmt::Break ? Flow::Break : Flow::Continue));
    }
    fail(QStringLiteral("Statement expected"), st.pos);
}

} // namespace

ProgramPtr compileProgram(const AProgram& ast, const QString& document, const Frontend* frontend)
{
    auto prog = std::make_shared<Program>();
    prog->document = document;
    prog->frontend = frontend;
    prog->uses = ast.uses;
    auto fail = [&](const QString& msg, SourcePos p) {
        ScriptError e(msg, QStringLiteral("EParserError"));
        e.syntax = true;
        e.setPosition(document, p);
        throw e;
    };
    for (const AVar& v : ast.globals) {
        if (prog->findGlobal(v.name) >= 0)
            fail(QStringLiteral("Identifier redeclared: '%1'").arg(v.name), v.pos);
        GlobalInfo g;
        g.name = v.name;
        g.type = v.type.isEmpty() ? rtti::TypeRef() : rtti::parseType(v.type);
        g.isConst = v.isConst;
        g.pos = v.pos;
        prog->globals.push_back(std::move(g));
    }
    // Routine headings first, so calls may precede declarations.
    std::vector<const ARoutine*> bodies;
    for (const ARoutine& ar : ast.routines) {
        Routine* existing = const_cast<Routine*>(prog->findRoutine(ar.name));
        if (existing && !ar.forward && !existing->body && bodies.end() == std::find_if(bodies.begin(), bodies.end(), [&](const ARoutine* b) {
                return b->name.compare(ar.name, Qt::CaseInsensitive) == 0;
            })) {
            bodies.push_back(&ar);
            continue;
        }
        if (existing)
            fail(QStringLiteral("Identifier redeclared: '%1'").arg(ar.name), ar.pos);
        if (prog->findGlobal(ar.name) >= 0)
            fail(QStringLiteral("Identifier redeclared: '%1'").arg(ar.name), ar.pos);
        auto r = std::make_unique<Routine>();
        r->name = ar.name;
        r->pos = ar.pos;
        r->endLine = ar.endLine;
        r->isFunction = ar.isFunction;
        r->index = int(prog->routines.size());
        for (const AParam& p : ar.params)
            r->vars.push_back(SlotInfo { p.name, p.type.isEmpty() ? rtti::TypeRef() : rtti::parseType(p.type), p.byRef, true });
        r->paramCount = int(ar.params.size());
        if (ar.isFunction) {
            r->resultSlot = int(r->vars.size());
            r->vars.push_back(SlotInfo { QStringLiteral("Result"),
                                          ar.returnType.isEmpty() ? rtti::TypeRef() : rtti::parseType(ar.returnType), false, false });
        }
        for (const AVar& v : ar.locals)
            r->vars.push_back(SlotInfo { v.name, v.type.isEmpty() ? rtti::TypeRef() : rtti::parseType(v.type), false, false });
        if (!ar.forward)
            bodies.push_back(&ar);
        prog->routines.push_back(std::move(r));
    }
    for (const auto& r : prog->routines)
        if (std::find_if(bodies.begin(), bodies.end(), [&](const ARoutine* b) { return b->name.compare(r->name, Qt::CaseInsensitive) == 0; })
            == bodies.end())
            fail(QStringLiteral("Unsatisfied forward declaration: '%1'").arg(r->name), r->pos);

    Compiler c(*prog);
    try {
        Scope main;
        main.vars = &prog->mainSlots;
        // Initial values of constants and initialised variables, in order.
        auto init = std::make_unique<Block>();
        for (size_t i = 0; i < ast.globals.size(); ++i)
            if (ast.globals[i].init) {
                auto a = std::make_unique<AssignStmt>();
                a->pos = ast.globals[i].pos;
                a->target = std::make_unique<GlobalExpr>(int(i));
                a->value = c.expr(*ast.globals[i].init, main);
                init->stmts.push_back(std::move(a));
            }
        if (!init->stmts.empty())
            prog->initBlock = std::move(init);
        for (const ARoutine* ar : bodies) {
            Routine* r = const_cast<Routine*>(prog->findRoutine(ar->name));
            Scope s;
            s.routine = r;
            s.vars = &r->vars;
            auto b = std::make_unique<Block>();
            b->pos = ar->pos;
            for (size_t i = 0; i < ar->locals.size(); ++i)
                if (ar->locals[i].init) {
                    auto a = std::make_unique<AssignStmt>();
                    a->pos = ar->locals[i].pos;
                    a->target = std::make_unique<LocalExpr>(r->paramCount + (r->isFunction ? 1 : 0) + int(i));
                    a->value = c.expr(*ar->locals[i].init, s);
                    b->stmts.push_back(std::move(a));
                }
            for (const AStmtPtr& st : ar->body)
                b->stmts.push_back(c.stmt(*st, s));
            r->body = std::move(b);
        }
        if (ast.hasMain)
            prog->mainBlock = c.block(ast.main, main, SourcePos { 1, 1 });
    } catch (ScriptError& e) {
        e.setPosition(document, SourcePos { e.line(), e.column() });
        throw;
    }
    return prog;
}

ExprPtr compileExpressionIn(const AExpr& ast, const Program& program, const Routine* routine)
{
    Compiler c(program);
    Scope s;
    s.routine = const_cast<Routine*>(routine);
    std::vector<SlotInfo> copy = routine ? routine->vars : program.mainSlots;
    s.vars = &copy;
    return c.expr(ast, s);
}

} // namespace vmo::script::delphi
