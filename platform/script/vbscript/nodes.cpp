/*
 * Executes VBScript statements and expressions against a Frame, which holds the variables, the
 * module and the current position. Expressions give a Variant; statements give a Flow, and a loop
 * takes the flow meant for it and hands others to its caller. Assignments prefer to write straight
 * into a variable's storage and use the target's own assign when it has no address. Several nodes
 * work out on their first run how their target or value can be reached and keep that in mutable
 * members, so the child nodes must not be replaced afterwards. Errors travel as exceptions until a
 * resume guard whose switch is on records them in Err.
 */
#include "platform/script/vbscript/nodes.h"

#include "platform/script/debugger.h"
#include "platform/script/enumerate.h"
#include "platform/script/frontend.h"
#include "platform/script/module.h"
#include "platform/script/vbscript/errors.h"
#include "platform/script/vbscript/operators.h"

namespace vmo::script::vbscript {

using Kind = Variant::Kind;

namespace {

// Argument values of a library call, on the stack for the usual small counts.
class Args {
public:
    // The buffer gets its size first, then the arguments are evaluated from left to right into it.
    Args(Frame& f, const ExprList& exprs) : m_v(int(exprs.size()))
    {
        for (const ExprPtr& e : exprs)
            m_v.add([&] { return e->eval(f); });
    }
    // The result points into m_v, so this object must outlive the call that uses it.
    rtti::CallArgs args() { return rtti::CallArgs(m_v.data(), m_v.count()); }

private:
    ValueBuffer<6> m_v;
};

// The storage of a plain variable, else null (then the expression is read and assigned).
[[gnu::always_inline]] inline Variant* addressOf(Frame& f, const VarAccess& access, const Expr& e)
{
    // The access worked out beforehand is tried first; the node itself is asked only when that
    // gives no address.
    if (Variant* p = access.address(f))
        return p;
    return e.address(f);
}

void store(Frame& f, const VarAccess& access, const Expr& target, Variant v)
{
    if (Variant* p = addressOf(f, access, target))
        *p = std::move(v);
    else
        target.assign(f, std::move(v));
}

// Nothing and a real object fail differently: a null object pointer raises ObjectVariableNotSet,
// any other object raises NoSuchMember with a hint to use Set.
[[noreturn]] void objectWithoutSet(const Variant& v)
{
    if (!v.rawObject())
        raise(vberr::ObjectVariableNotSet);
    ScriptError e(errorText(errnum::NoSuchMember) + QStringLiteral(" (objects are assigned with Set)"), QStringLiteral("EOleException"));
    e.setNumber(errnum::NoSuchMember);
    e.setSource(runtimeSource());
    throw e;
}

// The value a Let assignment stores.
Variant letValue(Variant v)
{
    if (v.kind() != Kind::Object)
        return v;
    // For Nothing the cast yields null as well, so it also ends in objectWithoutSet.
    if (auto* value = dynamic_cast<ValueObject*>(v.rawObject()))
        return value->defaultValue();
    objectWithoutSet(v);
}

// Raises the engine's tryDepth for the life of the scope; the destructor lowers it again even when
// an exception leaves the block.
struct TryScope {
    Engine& e;
    explicit TryScope(Engine& en) : e(en) { ++e.tryDepth; }
    ~TryScope() { --e.tryDepth; }
};

// The wider of two whole-number subtypes (Byte, Smallint for Integer, None for Long).
Variant::Subtype widerOf(Variant::Subtype a, Variant::Subtype b)
{
    // Widths rank Byte 0, Smallint 1 and the rest 2, so a Byte with a Smallint gives Smallint.
    auto width = [](Variant::Subtype s) { return s == Variant::Subtype::Byte ? 0 : s == Variant::Subtype::Smallint ? 1 : 2; };
    return width(a) >= width(b) ? a : b;
}

// The 1-based offset in text of a line and column counted as the lexer counts them.
int offsetIn(const QString& text, SourcePos p)
{
    qsizetype at = 0;
    for (int line = 1; line < p.line; ++line) {
        at = text.indexOf(u'\n', at);
        // A line beyond the end of the text gives the offset just after the last character.
        if (at < 0)
            return int(text.size()) + 1;
        ++at;
    }
    return int(at) + p.column;
}

} // namespace

// ---------------------------------------------------------------- names

bool VbNameExpr::resolves(Frame& f) const
{
    // A failed lookup is remembered until the generation of names changes, so an implicit variable
    // does not pay for a search on each access. The generation is read before the lookup: if it
    // changes meanwhile, the remembered value is already old and the next access searches again.
    const uint64_t gen = rtti::namesGeneration();
    if (m_missingGen == gen)
        return false;
    if (tryResolve(f))
        return true;
    m_missingGen = gen;
    return false;
}

Variant VbNameExpr::eval(Frame& f) const
{
    // A name that resolves wins over the implicit variable, and this is asked anew on each read
    // because a name may begin to resolve later.
    if (resolves(f))
        return NameExpr::eval(f);
    if (isCall)
        raise(errnum::TypeMismatch, name);
    Variant v;
    if (const Variant* p = fallback.peek(f))
        v = *p;
    else if (explicitOnly)
        raise(errnum::UndefinedName, name);
    // Arguments after an implicit variable are indexes. They are evaluated only once the value is
    // known to be an array or object, so a plain value raises TypeMismatch before they have any
    // side effect.
    if (args.empty())
        return v;
    if (!v.isArray() && !v.isObject())
        raise(errnum::TypeMismatch, name);
    Args a(f, args);
    rtti::CallArgs ca = a.args();
    return indexValue(v, ca);
}

void VbNameExpr::assign(Frame& f, Variant v) const
{
    if (resolves(f)) {
        NameExpr::assign(f, std::move(v));
        return;
    }
    // Without storage for an implicit variable the store fails even when explicitOnly is false,
    // whereas eval reads Empty in that case.
    Variant* p = fallback.address(f);
    if (!p)
        raise(errnum::UndefinedName, name);
    if (args.empty()) {
        *p = std::move(v);
        return;
    }
    Args a(f, args);
    rtti::CallArgs ca = a.args();
    storeIndexed(*p, ca, v);
}

// ---------------------------------------------------------------- expressions

Variant VbLibCallExpr::eval(Frame& f) const
{
    Args a(f, args);
    rtti::CallArgs ca = a.args();
    Variant r = proc->fn(ca);
    // Bit i of written marks argument i as changed by the routine. With written = 5, arguments 0
    // and 2 are assigned back, provided their expressions are assignable; a literal just loses the
    // change. The limit of 64 keeps the shift count in range.
    if (ca.written)
        for (int i = 0; i < ca.count && i < 64; ++i)
            if ((ca.written >> i) & 1 && args[size_t(i)]->assignable())
                args[size_t(i)]->assign(f, std::move(ca.v[i]));
    return r;
}

Variant VbErrExpr::eval(Frame&) const { return errObject(); }

bool VbCondExpr::test(Frame& f) const
{
    Temp v([&] { return inner->eval(f); });
    return vbTruth(*v);
}

bool VbIsExpr::test(Frame& f) const
{
    // Both sides are evaluated before either is checked, so the right side's effects happen even
    // when the left is not an object.
    const Variant a = left->eval(f);
    const Variant b = right->eval(f);
    if (!a.isObject() || !b.isObject())
        raise(errnum::ObjectRequired);
    // Identity is compared, not content: two objects with equal contents differ, while Nothing Is
    // Nothing compares two null pointers and is True.
    return a.rawObject() == b.rawObject();
}

Variant VbRaiseExpr::eval(Frame&) const { raise(number, detail); }

Variant VbEvalExpr::eval(Frame& f) const
{
    const QString source = vbText(text->eval(f));
    // Compiling needs the program's frontend, which is reached through the frame's module; a frame
    // without either cannot run Eval.
    if (!f.module || !f.module->program()->frontend)
        raise(errnum::InvalidCall, QStringLiteral("Eval"));
    const Program& program = *f.module->program();
    ExprPtr e;
    try {
        e = program.frontend->compileExpression(source, program, f.routine);
    } catch (ScriptError& err) {
        // The position is inside the text: the error stands at the call of Eval in the
        // script, and says where in the text it is.
        if (err.hasPosition()) {
            err.setMessage(QStringLiteral("%1 (Eval text, character %2)").arg(err.message()).arg(offsetIn(source, { err.line(), err.column() })));
            err.setPosition(f.module->document(), this->pos.line > 0 ? this->pos : f.pos);
        }
        if (err.source().isEmpty())
            err.setSource(QStringLiteral("VBScript compilation error"));
        throw;
    }
    // Evaluating the compiled text can move f.pos to a place inside that text, so the script's own
    // position is put back for later error reports.
    const SourcePos pos = f.pos;
    Variant v = e->eval(f);
    f.pos = pos;
    return v;
}

// ---------------------------------------------------------------- assignments

Flow VbLetStmt::exec(Frame& f) const
{
    // The quick paths need what general() sets up, so the first run falls through to it. Objects
    // go there too, since they must pass letValue, and so does an element that elementForStore or
    // peekElement cannot reach.
    if (m_targetElement) {
        // Nothing is evaluated between taking the element and storing into it.
        if (Variant* p = m_targetElement->elementForStore(f)) {
            const Variant* src = m_element ? m_element->peekElement(f) : m_value.peek(f);
            if (src && src->kind() != Kind::Object) {
                if (src != p)
                    *p = *src;
                return Flow::Normal;
            }
        }
    } else if (m_copy) {
        // m_copy is set only when the target's inPlace() holds, which is why this address is used
        // without a null test.
        Variant* p = m_target.address(f);
        const Variant* src = m_element ? m_element->peekElement(f) : m_value.peek(f);
        if (src && src->kind() != Kind::Object) {
            if (src != p)
                *p = *src;
            return Flow::Normal;
        }
    }
    return general(f);
}

[[gnu::noinline]] Flow VbLetStmt::general(Frame& f) const
{
    if (!m_ready) {
        m_target = VarAccess::of(target.get());
        // Dropping the access to a constant keeps the store from going through the constant's
        // storage; the target node then decides what happens.
        if (m_target.where == VarAccess::Where::Const)
            m_target = VarAccess();
        m_value = VarAccess::of(value.get());
        m_binary = dynamic_cast<const BinaryExpr*>(value.get());
        m_element = dynamic_cast<const IndexExpr*>(value.get());
        // The quick paths are enabled only for values that can be read in place; anything that
        // needs evaluating stays with this function.
        if (m_value.inPlace() || m_element) {
            m_targetElement = dynamic_cast<const IndexExpr*>(target.get());
            m_copy = m_target.inPlace();
        }
        m_ready = true;
    }
    Variant* p = addressOf(f, m_target, *target);
    if (p) {
        const Variant* src = m_value.peek(f);
        if (!src && m_element)
            src = m_element->peekElement(f);
        if (src) {
            // An object read in place may still be legal here, as with Err, whose default value is
            // stored instead of the object.
            if (src->kind() == Kind::Object)
                *p = letValue(*src);
            else if (src != p)
                *p = *src;
            return Flow::Normal;
        }
        if (m_binary) {
            if (m_target.base) {
                // A local or global variable: the operator stores its result itself.
                m_binary->evalInto(f, m_target);
                return Flow::Normal;
            }
            // For storage that is not a plain variable the operator finishes into a temporary, and
            // the result is then moved in.
            Temp v([&] { return m_binary->eval(f); });
            *p = std::move(*v);
            return Flow::Normal;
        }
        Variant v = value->eval(f);
        if (v.kind() == Kind::Object)
            v = letValue(std::move(v));
        *p = std::move(v);
        return Flow::Normal;
    }
    // A target without an address gets its value evaluated and reduced by letValue before assign
    // is called, so a refused object never reaches it.
    Variant v = value->eval(f);
    if (v.kind() == Kind::Object)
        v = letValue(std::move(v));
    target->assign(f, std::move(v));
    return Flow::Normal;
}

Flow VbSetStmt::exec(Frame& f) const
{
    // The value is evaluated and checked before the target is touched, so a failed Set leaves the
    // target as it was.
    Variant v = value->eval(f);
    if (v.kind() != Kind::Object)
        raise(errnum::ObjectRequired);
    if (Variant* p = target->address(f))
        *p = std::move(v);
    else
        target->assign(f, std::move(v));
    return Flow::Normal;
}

Flow VbConcatAssignStmt::exec(Frame& f) const
{
    if (!m_ready) {
        m_target = VarAccess::of(target.get());
        m_ready = true;
    }
    // The value comes before the address, so the target is read in the state that this evaluation
    // leaves it in.
    Temp v([&] { return value->eval(f); });
    Variant* p = addressOf(f, m_target, *target);
    if (p && p->isString()) {
        // Appending to the stored QString avoids building a new text on each pass of a loop.
        // QString detaches when its buffer is shared, so other copies of the text do not change.
        QString& s = const_cast<QString&>(p->rawString());
        if (v->isString())
            s.append(v->rawString());
        else
            s.append(vbText(*v));
        return Flow::Normal;
    }
    // A target that does not hold text yet, such as an Empty variable, takes the ordinary
    // operator, which sets the type of the result.
    if (p) {
        *p = vbBinary(BinOp::Concat, *p, *v);
        return Flow::Normal;
    }
    Temp cur([&] { return target->eval(f); });
    target->assign(f, vbBinary(BinOp::Concat, *cur, *v));
    return Flow::Normal;
}

// ---------------------------------------------------------------- loops

void LoopBody::prepare()
{
    // Call this once block is set and again if it is replaced, as both pointers refer into it.
    // Without the call run() still works through block.
    m_block = dynamic_cast<const Block*>(block.get());
    m_single = m_block && m_block->stmts.size() == 1 ? m_block->stmts.front().get() : nullptr;
}

// The usual loop: a whole-number counter in a variable of the frame (its storage stays
// where it is for the whole loop), whole-number limits. The counter is added to as "+"
// does: an Integer counter with an Integer step stays an Integer until it overflows into
// a Long. Returns Flow::Break when the loop ended, the body's flow when it left the loop
// otherwise, and Flow::Normal when the counter stopped being a whole number (the general
// rule goes on from there).
Flow VbForStmt::counted(Frame& f, Engine& e, Variant* p, int end, const Variant& stepValue) const
{
    const int step = stepValue.rawInt();
    for (;;) {
        if (p->kind() != Kind::Integer)
            return Flow::Normal;
        const int c = p->rawInt();
        // The sign of the step picks the direction of the test. A step of 0 counts as upward, so
        // with c <= end only the body can end the loop.
        if (step >= 0 ? c > end : c < end)
            return Flow::Break;
        const Flow fl = body.run(f, e);
        // Exit For is reported as Break, the same as a finished loop; other flows, such as Exit
        // Do, go to the caller unchanged.
        if (fl != Flow::Normal)
            return fl == ExitFor ? Flow::Break : fl;
        body.checkAfter(f, e);
        // The step is added here before leaving, so the general loop starts with its test and must
        // not add it a second time for this pass.
        if (p->kind() != Kind::Integer) {
            *p = vbBinary(BinOp::Add, *p, stepValue);
            return Flow::Normal;
        }
        int next;
        // Narrower counters and overflowing sums take the 64-bit path: 2147483647 + 1 arrives in
        // wholeResult as 2147483648 instead of wrapping.
        if (p->isExactly(Kind::Integer) && !__builtin_add_overflow(p->rawInt(), step, &next))
            assignInt(*p, next); // a Long counter stays a Long
        else
            *p = wholeResult(int64_t(p->rawInt()) + step, widerOf(p->subtype(), stepValue.subtype()));
    }
}

Flow VbForStmt::exec(Frame& f) const
{
    Engine& e = *f.engine;
    if (!m_ready) {
        m_var = VarAccess::of(var.get());
        m_ready = true;
    }
    // All limits are evaluated before the counter is stored, so with i = 5, For i = i To i + 3
    // runs from 5 to 8.
    const Variant a = numericOf(from->eval(f));
    const Variant b = numericOf(to->eval(f));
    // The implied step is a Smallint so that it does not widen a Smallint counter to Long.
    const Variant s = step ? numericOf(step->eval(f)) : Variant::smallint(1);
    if (a.isNull() || b.isNull() || s.isNull())
        raise(vberr::InvalidUseOfNull);
    // One limit or step that is not whole makes the counter a Double from the start: 1 To 2 Step
    // 0.5 gives 1.0, 1.5 and 2.0.
    const bool whole = a.kind() == Kind::Integer && b.kind() == Kind::Integer && s.kind() == Kind::Integer;
    const double endD = b.toDouble(), stepD = s.toDouble();
    store(f, m_var, *var, whole ? a : Variant(a.toDouble()));
    if (whole) {
        if (Variant* p = m_var.address(f)) {
            const Flow fl = counted(f, e, p, b.rawInt(), s);
            if (fl == Flow::Break)
                return Flow::Normal;
            if (fl != Flow::Normal)
                return fl;
            // The body made the counter something else: go on by the general rule.
        }
    }
    for (;;) {
        // The address is asked for again in each pass and again after the body, because the
        // general loop also serves counters without fixed storage.
        Variant* p = addressOf(f, m_var, *var);
        const double c = toDouble(p ? *p : var->eval(f));
        if (stepD >= 0 ? c > endD : c < endD)
            return Flow::Normal;
        const Flow fl = body.run(f, e);
        if (fl != Flow::Normal)
            return fl == ExitFor ? Flow::Normal : fl;
        body.checkAfter(f, e);
        p = addressOf(f, m_var, *var);
        const Variant next = (p && p->kind() == Kind::Integer && whole) ? *p : Variant(toDouble(p ? *p : var->eval(f)));
        store(f, m_var, *var, vbBinary(BinOp::Add, next, s));
    }
}

Flow VbForEachStmt::exec(Frame& f) const
{
    Engine& e = *f.engine;
    // Since the values are held apart, the body may change the collection without changing the
    // number of passes. An empty collection leaves the variable untouched.
    const std::vector<Variant> values = enumerateValues(collection->eval(f));
    for (const Variant& v : values) {
        if (Variant* p = var->address(f))
            *p = v;
        else
            var->assign(f, v);
        const Flow fl = body.run(f, e);
        if (fl != Flow::Normal)
            return fl == ExitFor ? Flow::Normal : fl;
        body.checkAfter(f, e);
    }
    return Flow::Normal;
}

Flow VbDoStmt::exec(Frame& f) const
{
    Engine& e = *f.engine;
    if (!m_ready) {
        // Caching the cast lets goOn call the comparison directly; without a condition the cast
        // gives null and goOn is not called.
        m_cmp = dynamic_cast<const BinaryExpr*>(cond.get());
        m_ready = true;
    }
    for (;;) {
        if (testAtTop && cond && !goOn(f))
            return Flow::Normal;
        const Flow fl = body.run(f, e);
        // Only Exit Do ends here as a normal finish; an Exit For inside the body is passed up to
        // the enclosing For.
        if (fl != Flow::Normal)
            return fl == ExitDo ? Flow::Normal : fl;
        body.checkAfter(f, e);
        if (!testAtTop && cond && !goOn(f))
            return Flow::Normal;
    }
}

Flow VbSelectStmt::exec(Frame& f) const
{
    // The selector is evaluated once, the Case values one by one in order. With selector 5 and
    // Case 3, 5, 8 the 8 is not evaluated.
    Temp v([&] { return selector->eval(f); });
    for (const Case& c : cases)
        for (const auto& entry : c.values) {
            const Expr& value = *entry.first;
            Temp x([&] { return value.eval(f); });
            const Variant r = vbCompare(*v, *x, entry.second | selectorLiteral);
            // Only an Integer result of 0 is a match; a comparison that yields another kind of
            // value counts as unequal.
            if (r.kind() == Kind::Integer && r.rawInt() == 0)
                return c.body->exec(f);
        }
    return otherwise ? otherwise->exec(f) : Flow::Normal;
}

// ---------------------------------------------------------------- errors

Flow VbResumeGuardStmt::exec(Frame& f) const
{
    const Variant& flag = f.vars[flagSlot];
    // A slot that does not hold a Boolean counts as off, and errors then leave this statement
    // unhandled.
    if (flag.kind() != Kind::Boolean || !flag.rawBool())
        return inner->exec(f);
    TryScope scope(*f.engine);
    try {
        return inner->exec(f);
    } catch (ScriptError& err) {
        // An error raised without a position gets the frame's current one before it is recorded.
        if (!err.hasPosition())
            err.setPosition(f.module ? f.module->document() : QString(), f.pos);
        setErr(err);
    } catch (const StopSignal&) {
        throw;
    } catch (const AbortSignal&) {
        throw;
    } catch (...) {
        try {
            // Other exceptions are turned into a ScriptError first, so that Err is filled in one
            // way for all of them.
            rethrowAsScriptError();
        } catch (ScriptError& err) {
            setErr(err);
        }
    }
    return Flow::Normal;
}

Flow VbOnErrorStmt::exec(Frame& f) const
{
    f.vars[flagSlot] = Variant(resume);
    clearErr();
    return Flow::Normal;
}

Flow VbExitStmt::exec(Frame&) const
{
    if (flow == Flow::Exit)
        clearErr();
    return flow;
}

// ---------------------------------------------------------------- arrays and text

Flow VbReDimStmt::exec(Frame& f) const
{
    // Arrays stop at 50 million elements (800 MB), as DelphiScript's SetLength does.
    constexpr int64_t MaxElements = 50'000'000;
    std::vector<VariantArray::Bound> b;
    int64_t total = 1;
    for (const ExprPtr& e : bounds) {
        const int upper = toLong(e->eval(f));
        // An upper bound of -1 is allowed and makes a dimension with no elements.
        if (upper < -1)
            raise(errnum::SubscriptOutOfRange);
        b.push_back({ 0, upper });
        // ReDim a(2, 3) counts 3 * 4 = 12. Checking after each factor keeps total at 50 million or
        // less before the next multiplication, so the 64-bit product cannot overflow.
        total *= int64_t(upper) + 1;
        if (total > MaxElements)
            raise(errnum::OutOfMemory);
    }
    Variant holder;
    Variant* p = target->address(f);
    // A target without an address is worked on in holder and assigned at the end; its old value is
    // read only for Preserve.
    if (!p) {
        holder = preserve ? target->eval(f) : Variant();
        p = &holder;
    }
    try {
        if (preserve && p->isArray() && p->array().dimCount() > 0) {
            VariantArray& a = p->arrayRef();
            if (a.dimCount() != int(b.size()))
                raise(errnum::SubscriptOutOfRange);
            // Preserve may change only the last dimension: a(2, 3) can become a(2, 9), but a(4, 3)
            // raises SubscriptOutOfRange.
            for (int d = 0; d + 1 < a.dimCount(); ++d)
                if (a.bound(d).low != b[size_t(d)].low || a.bound(d).high != b[size_t(d)].high)
                    raise(errnum::SubscriptOutOfRange);
            a.redim(b.back().high);
        } else {
            *p = Variant(VariantArray(std::move(b)));
        }
    } catch (const VariantError&) {
        raise(errnum::OutOfMemory);
    }
    if (p == &holder)
        target->assign(f, std::move(holder));
    return Flow::Normal;
}

Flow VbEraseStmt::exec(Frame& f) const
{
    Variant holder;
    Variant* p = target->address(f);
    if (!p) {
        holder = target->eval(f);
        p = &holder;
    }
    if (!p->isArray())
        raise(errnum::TypeMismatch, QStringLiteral("Erase"));
    if (fixed)
        for (Variant& item : p->arrayRef().items())
            item = Variant();
    else
        *p = Variant(VariantArray());
    // The change was made to holder, so without this assignment the target would keep its old
    // contents.
    if (p == &holder)
        target->assign(f, std::move(holder));
    return Flow::Normal;
}

Flow VbMidStmt::exec(Frame& f) const
{
    const Variant cur = target->eval(f);
    if (cur.isNull())
        raise(vberr::InvalidUseOfNull, QStringLiteral("Mid"));
    QString s = vbText(cur);
    const int from = toLong(start->eval(f));
    const Variant replacement = value->eval(f);
    if (replacement.isNull())
        raise(vberr::InvalidUseOfNull, QStringLiteral("Mid"));
    const QString r = vbText(replacement);
    // The start is 1-based and must lie within the text, so an empty text raises InvalidCall for
    // any start.
    if (from < 1 || from > s.size())
        raise(errnum::InvalidCall, QStringLiteral("Mid"));
    // The replacement is cut to what fits: with "abcdef", start 5 and "XYZ", n is min(3, 2) = 2
    // and the result is "abcdXY". A length of 1 lowers n to 1 and gives "abcdXf".
    int n = int(std::min(r.size(), s.size() - from + 1));
    if (length) {
        const int l = toLong(length->eval(f));
        if (l < 0)
            raise(errnum::InvalidCall, QStringLiteral("Mid"));
        n = std::min(n, l);
    }
    s.replace(from - 1, n, r.left(n));
    target->assign(f, Variant(s));
    return Flow::Normal;
}

Flow VbStopStmt::exec(Frame& f) const
{
    // Without an engine or an attached debugger the statement does nothing and the script
    // continues.
    if (f.engine && f.engine->debugger)
        f.engine->debugger->breakHere(f);
    return Flow::Normal;
}

} // namespace vmo::script::vbscript
