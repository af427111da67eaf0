/*
 * Runs JavaScript by walking a tree of nodes: expressions give a Variant through eval or a truth
 * value through test, and statements give a Flow that tells the statement around them how to go
 * on. Calls build a Frame of variable slots on the C++ stack, run the body in it and take the
 * value from a result slot that return fills. A break or continue passes its target through the
 * thread's t_label, which the owning statement resets to zero. Many nodes first try a short path
 * on integers, variables read in place or cached member positions, and fall back to general
 * helpers. They keep those caches in themselves, so a pointer into a variable or cache must not be
 * held while other script code runs.
 */
#include "platform/script/jscript/interp.h"

#include "platform/base/numbers.h"
#include "platform/rtti/native_object.h"
#include "platform/script/debugger.h"
#include "platform/script/jscript/library.h"
#include "platform/script/jscript/regexp.h"

#include <alloca.h>
#include <cmath>
#include <optional>

namespace vmo::script::js {

using Kind = Variant::Kind;

namespace {

// The label a break or continue names while it travels out to its statement (0: none).
thread_local int t_label = 0;

// Destroys the slots of a frame on return or on an exception. The memory comes raw from alloca, so
// built must count just the slots whose constructor has finished. Scalar kinds are passed over and
// get no destructor call.
struct SlotGuard {
    Variant* vars;
    int built = 0;
    ~SlotGuard()
    {
        for (int i = 0; i < built; ++i)
            if (!isScalar(vars[i].kind()))
                vars[i].~Variant();
    }
};

// Values of call arguments, on the stack for the usual counts.
class Args {
public:
    // Arguments are taken strictly from left to right, each copied at its turn, so in f(x, x = 2)
    // the first keeps the old x. Without an access table every argument is evaluated.
    Args(Frame& f, const ExprList& exprs, const VarAccess* access) : m_v(int(exprs.size()))
    {
        for (size_t i = 0; i < exprs.size(); ++i) {
            if (const Variant* src = access ? access[i].peek(f) : nullptr)
                m_v.add([src] { return *src; });
            else
                m_v.add([&] { return exprs[i]->eval(f); });
        }
    }
    const Variant* data() const { return m_v.data(); }
    int count() const { return m_v.count(); }

private:
    ValueBuffer<6> m_v;
};

// The function holds its module weakly. The lock goes into the caller's keep, which must live as
// long as the returned reference is used.
ScriptModule& moduleOf(JsFunction& fn, std::shared_ptr<ScriptModule>& keep)
{
    keep = fn.module.lock();
    if (!keep)
        throw ScriptError(QStringLiteral("The script this function belongs to has stopped"));
    return *keep;
}

} // namespace

int functionArity(const FunctionInfo& f) { return f.paramCount; }
QString functionName(const FunctionInfo& f) { return f.name; }

// The general call. The first paramCount slots are the parameters and the rest are locals. Missing
// arguments become empty values; surplus ones are reachable just through the arguments object. A
// null callee means a call without a closure.
Variant runFunction(const FunctionInfo& fi, JsFunction* callee, const Variant& thisValue, const Variant* argv, int argc,
                    ScriptModule& module)
{
    const Routine& r = *fi.routine;
    const int n = int(r.vars.size());
    auto* vars = static_cast<Variant*>(alloca(sizeof(Variant) * size_t(n)));
    SlotGuard guard { vars };
    const int params = fi.paramCount;
    for (int i = 0; i < params; ++i) {
        new (&vars[i]) Variant(i < argc ? argv[i] : Variant());
        // Raised after each constructor, so that if copying the third argument throws, two slots
        // are destroyed and the raw memory behind them is left alone.
        guard.built = i + 1;
    }
    for (int i = params; i < n; ++i)
        new (&vars[i]) Variant();
    guard.built = n;
    Variant** refs = nullptr;
    if (!fi.simple) {
        if (fi.thisSlot >= 0)
            vars[fi.thisSlot] = thisValue;
        if (fi.argumentsSlot >= 0) {
            JsObjectPtr a = newObjectOf(JsClass::Arguments, realm().objectProto());
            // The object gets its own copies of all argc values, also those beyond the parameters.
            // Assigning to a parameter later does not change it.
            a->elements().assign(argv, argv + argc);
            vars[fi.argumentsSlot] = Variant(ObjectPtr(a));
        }
        if (fi.selfSlot >= 0 && callee)
            vars[fi.selfSlot] = Variant(ObjectPtr(callee->shared_from_this()));
        // A captured variable has to outlive this stack frame, so its value moves into a heap cell
        // and refs points at it. This comes after this, arguments and the function itself are
        // filled in, because those slots may be captured too and their values must move along.
        if (fi.needsRefs) {
            refs = static_cast<Variant**>(alloca(sizeof(Variant*) * size_t(n)));
            std::fill(refs, refs + n, nullptr);
            for (int s : fi.cellSlots) {
                auto cell = std::make_shared<Cell>();
                cell->value = std::move(vars[s]);
                refs[s] = &cell->value;
                vars[s] = Variant(ObjectPtr(cell));
            }
            if (!fi.upvalues.empty()) {
                // Without this check a call by name, which has no callee, would read captured
                // cells that do not exist.
                if (!callee || callee->captured.size() < fi.upvalues.size())
                    throw ScriptError(QStringLiteral("The function %1 cannot be called without its closure").arg(r.name));
                for (const FunctionInfo::Upvalue& u : fi.upvalues) {
                    const CellPtr& c = callee->captured[size_t(u.index)];
                    // The refs entry points inside the cell, while the slot holds the cell itself.
                    // The slot keeps the cell alive for the call, and makeClosure finds it there
                    // when an inner function captures the same variable.
                    refs[u.slot] = &c->value;
                    vars[u.slot] = Variant(ObjectPtr(c));
                }
            }
        }
    }
    Frame nf;
    nf.vars = vars;
    nf.refs = refs;
    nf.globals = module.globals().data();
    nf.module = &module;
    nf.routine = &r;
    nf.pos = r.pos;
    {
        Engine::FrameScope scope(Engine::current(), nf);
        // Declared functions exist before the first statement runs, so a body may call one above
        // its declaration. For a captured slot the closure goes through refs: writing to the slot
        // itself would replace the cell that other closures share.
        for (const FunctionInfo::Hoisted& h : fi.hoisted) {
            Variant c = makeClosure(*h.fn, nf);
            if (refs && refs[h.slot])
                *refs[h.slot] = std::move(c);
            else
                vars[h.slot] = std::move(c);
        }
        r.body->exec(nf);
    }
    // ReturnJs has put its value here, so the Flow of the body is not needed. With no return run,
    // the slot still holds the empty value it was built with.
    return std::move(vars[fi.resultSlot]);
}

// The local keep holds the module until the call returns, even if the last other owner lets go of
// it while the script runs.
Variant invokeScript(JsFunction& fn, const Variant& thisValue, const Variant* argv, int argc)
{
    std::shared_ptr<ScriptModule> keep;
    ScriptModule& m = moduleOf(fn, keep);
    return runFunction(*fn.info, &fn, thisValue, argv, argc, m);
}

// The captured list follows captureFrom entry by entry, since runFunction reaches the cells by
// index. Cells are shared, not copied: two closures made in one frame see each other's changes to
// the variable.
Variant makeClosure(const FunctionInfo& fi, Frame& f)
{
    auto fn = std::make_shared<JsFunction>(realm().functionProto());
    fn->info = &fi;
    fn->name = fi.name;
    if (f.module)
        fn->module = std::static_pointer_cast<ScriptModule>(f.module->shared_from_this());
    for (int slot : fi.captureFrom) {
        // Numbers up to globalCellCapture(0) stand for globals, and the same function turns them
        // back into the global's index. Slots of the frame are zero or more.
        if (slot <= globalCellCapture(0)) {
            Variant& global = f.globals[globalCellCapture(slot)];
            // Makes sure the global holds a cell, which the static cast in the next line relies
            // on.
            GlobalCellJs::cellOf(global);
            fn->captured.push_back(std::static_pointer_cast<Cell>(global.toObject()));
            continue;
        }
        CellPtr c = slot >= 0 ? std::dynamic_pointer_cast<Cell>(f.vars[slot].toObject()) : nullptr;
        // With no cell to capture, a fresh one takes the place, so that the later entries keep
        // their positions.
        fn->captured.push_back(c ? c : std::make_shared<Cell>());
    }
    trackObject(fn.get());
    return Variant(ObjectPtr(fn));
}

// The way in for native callers. Arguments are converted to script values, the routine runs
// without a callee, and then by-reference arguments and the result are converted back.
Variant invokeByName(const Routine& r, ScriptModule& module, rtti::CallArgs& args)
{
    const auto& fi = *static_cast<const FunctionInfo*>(r.languageData);
    std::vector<Variant> argv(size_t(args.count));
    std::vector<JsObjectPtr> refObjects(size_t(args.count));
    Engine& e = Engine::current();
    // The heap is the module's: objects made for the call belong to it.
    Frame outer;
    module.initMainFrame(outer);
    Engine::FrameScope scope(e, outer);
    for (int i = 0; i < args.count; ++i) {
        // Bit i of the mask marks argument i: a mask of 5 (binary 101) makes arguments 0 and 2
        // references. Arguments from index 64 on go by value.
        if (i < 64 && (args.byRef >> i) & 1) {
            // A by-reference argument: the handler sets its value property.
            JsObjectPtr ref = newObjectOf(JsClass::Reference, realm().objectProto());
            ref->put(QStringLiteral("value"), fromNative(args[i]));
            refObjects[size_t(i)] = ref;
            argv[size_t(i)] = Variant(ObjectPtr(ref));
        } else {
            argv[size_t(i)] = fromNative(args[i]);
        }
    }
    // If this throws, nothing is written back to the by-reference arguments.
    Variant result = runFunction(fi, nullptr, Variant(), argv.data(), int(argv.size()), module);
    for (int i = 0; i < args.count; ++i)
        if (const JsObjectPtr& ref = refObjects[size_t(i)]) {
            // The property is looked up again, because the script may have changed the object's
            // layout. If it was deleted, an empty value is written back.
            const int slot = ref->findOwn(QStringLiteral("value"));
            args.writeBack(i, toNative(slot >= 0 ? ref->slotValues()[size_t(slot)] : Variant()));
        }
    return toNative(result);
}

// ---------------------------------------------------------------- operators

namespace {

// Integer operators without conversions. False means that the result is not an int or the operator
// is not covered here; out is then untouched and the caller must use binary. For example
// 2147483647 + 1 overflows and is refused.
[[gnu::always_inline]] inline bool intBinary(Op op, int x, int y, Variant& out)
{
    int r;
    switch (op) {
    case Op::Add:
        if (__builtin_add_overflow(x, y, &r))
            return false;
        break;
    case Op::Sub:
        if (__builtin_sub_overflow(x, y, &r))
            return false;
        break;
    case Op::Mul:
        // A zero product with a negative factor, such as -3 * 0, is minus zero in JavaScript. An
        // int cannot hold that, so the general operator has to do it.
        if (__builtin_mul_overflow(x, y, &r) || (r == 0 && (x < 0 || y < 0)))
            return false;
        break;
    case Op::Mod:
        // x % 0 is NaN, and -4 % 2 is minus zero, neither of which fits an int. Negative divisors
        // take the general way as well.
        if (y <= 0 || x < 0)
            return false;
        r = x % y;
        break;
    case Op::Lt: out = Variant(x < y); return true;
    case Op::Le: out = Variant(x <= y); return true;
    case Op::Gt: out = Variant(x > y); return true;
    case Op::Ge: out = Variant(x >= y); return true;
    case Op::Eq:
    case Op::StrictEq: out = Variant(x == y); return true;
    case Op::Ne:
    case Op::StrictNe: out = Variant(x != y); return true;
    case Op::BitAnd: r = x & y; break;
    case Op::BitOr: r = x | y; break;
    case Op::BitXor: r = x ^ y; break;
    // JavaScript uses the low five bits of the shift count, so 1 << 33 shifts by 1 and gives 2.
    // The shift is done unsigned to keep bits moving into the sign position well defined.
    case Op::Shl: r = int(uint32_t(x) << (y & 31)); break;
    case Op::Sar: r = x >> (y & 31); break;
    default: return false;
    }
    out = Variant(r);
    return true;
}

// The comparisons of intBinary with a bare bool as result, for conditions. Arithmetic operators
// return false here, even where intBinary would handle them.
[[gnu::always_inline]] inline bool intCompare(Op op, int x, int y, bool& out)
{
    switch (op) {
    case Op::Lt: out = x < y; return true;
    case Op::Le: out = x <= y; return true;
    case Op::Gt: out = x > y; return true;
    case Op::Ge: out = x >= y; return true;
    case Op::Eq:
    case Op::StrictEq: out = x == y; return true;
    case Op::Ne:
    case Op::StrictNe: out = x != y; return true;
    default: return false;
    }
}

} // namespace

namespace {
// The operands of a binary operator, read in place when they are variables or constants.
// The left one is read first: when the right one has to be evaluated (it may change the
// left variable), the left value is taken before.
struct JsOperands {
    // The temporaries own operands that had to be evaluated; a and b point either into them or
    // straight at a variable, constant or array element. The pointers are good until other code
    // runs.
    OptTemp ta, tb;
    const Variant* a;
    const Variant* b;
    [[gnu::always_inline]] JsOperands(Frame& f, const BinaryJs& e)
    {
        a = e.la.peek(f);
        if (!a && e.li)
            a = e.li->peekElement(f);
        bool ownA = false;
        if (!a) {
            a = ta.make([&] { return e.left->eval(f); });
            ownA = true;
        }
        b = e.ra.peek(f);
        if (!b && e.ri)
            b = e.ri->peekElement(f);
        if (!b) {
            // With x at 1, x + (x = 5) must give 6: without this copy, a would point at x and read
            // 5 after the right side ran. A constant cannot change, and an evaluated left side
            // already sits in ta.
            if (!ownA && e.la.where != VarAccess::Where::Const)
                a = ta.make([&] { return *a; });
            b = tb.make([&] { return e.right->eval(f); });
        }
    }
};
} // namespace

// The access paths are worked out once, from the members left and right rather than the moved-from
// parameters. Members are initialised in the order of their declaration, so left and right must be
// declared before la, ra, li and ri.
BinaryJs::BinaryJs(Op o, ExprPtr l, ExprPtr r)
    : op(o)
    , left(std::move(l))
    , right(std::move(r))
    , la(VarAccess::of(left.get()))
    , ra(VarAccess::of(right.get()))
    , li(dynamic_cast<const IndexJs*>(left.get()))
    , ri(dynamic_cast<const IndexJs*>(right.get()))
{
}

// Two integers try intBinary first; an overflow or an operator it refuses, like any other kind of
// operand, goes to binary with the same operands, which are not evaluated twice.
[[gnu::always_inline]] inline Variant BinaryJs::evalInline(Frame& f) const
{
    JsOperands o(f, *this);
    if (o.a->kind() == Kind::Integer && o.b->kind() == Kind::Integer) {
        Variant out;
        if (intBinary(op, o.a->rawInt(), o.b->rawInt(), out))
            return out;
    }
    return binary(op, *o.a, *o.b);
}

Variant BinaryJs::eval(Frame& f) const { return evalInline(f); }

// Comparing two integers gives the bool without making a Variant. Something like i & 1 is no
// comparison, so it goes through binary and toBoolean.
[[gnu::always_inline]] inline bool BinaryJs::testInline(Frame& f) const
{
    JsOperands o(f, *this);
    if (o.a->kind() == Kind::Integer && o.b->kind() == Kind::Integer) {
        bool out;
        if (intCompare(op, o.a->rawInt(), o.b->rawInt(), out))
            return out;
    }
    const Variant v = binary(op, *o.a, *o.b);
    return toBoolean(v);
}

bool BinaryJs::test(Frame& f) const { return testInline(f); }

// Keeps plain pointers; the statement that passes the expression in must go on owning it.
void Condition::set(const ExprPtr& e)
{
    expr = e.get();
    binary = genericBinary(e.get());
}

// Sorts out, once per body, which shortcut it allows. The pointers stay owned by the tree.
void Body::set(const StmtPtr& s)
{
    stmt = s.get();
    const auto* b = dynamic_cast<const Block*>(s.get());
    // Set just for a block of exactly one statement; an empty block, or a body without braces,
    // leaves it null and gets no shortcut below.
    single = b && b->stmts.size() == 1 ? b->stmts.front().get() : nullptr;
    // A body that is just i++ or --i on a variable becomes a counter with a step of 1 or -1.
    // Prefix and postfix are alike here, since a statement drops the value.
    if (const auto* e = dynamic_cast<const ExprStmtJs*>(single); e && !e->assign && e->update && e->update->ta.base) {
        counter = e->update->ta;
        step = e->update->increment ? 1 : -1;
    }
    if (const auto* e = dynamic_cast<const ExprStmtJs*>(single))
        store = e->plainStore;
}

Variant LogicalJs::eval(Frame& f) const
{
    Variant l = left->eval(f);
    // One comparison serves both operators: a true left side of && and a false left side of ||
    // leave the answer to the right side. Otherwise the left value itself is the result, so 0 &&
    // g() gives 0 and does not call g.
    if (toBoolean(l) == isAnd)
        return right->eval(f);
    return l;
}

// The same choice on truth values, used where the operand itself is not wanted.
bool LogicalJs::test(Frame& f) const
{
    const bool l = left->test(f);
    if (l == isAnd)
        return right->test(f);
    return l;
}

Variant UnaryJs::eval(Frame& f) const
{
    if (kind == TypeOf) {
        // typeof of an undeclared name must not throw, so the name is read with peekValue;
        // DynNameJs::eval would raise a ReferenceError.
        if (auto* d = dynamic_cast<const DynNameJs*>(operand.get()))
            return Variant(typeOf(d->peekValue(f)));
        return Variant(typeOf(operand->eval(f)));
    }
    const Variant v = operand->eval(f);
    switch (kind) {
    case Not: return Variant(!toBoolean(v));
    case Neg:
        // Zero is excluded because its negation is minus zero, and INT32_MIN because 2147483648
        // does not fit an int. Both are negated as doubles.
        if (v.kind() == Variant::Kind::Integer && v.rawInt() != 0 && v.rawInt() != INT32_MIN)
            return Variant(-v.rawInt());
        return numberValue(-toNumber(v));
    case Plus: return v.kind() == Variant::Kind::Integer ? v : numberValue(toNumber(v));
    case BitNot: return Variant(~toInt32(v));
    case Void: return Variant();
    default: return Variant();
    }
}

bool UnaryJs::test(Frame& f) const
{
    // Passing the test down lets a negated comparison such as !(a < b) use the operand's own short
    // path.
    if (kind == Not)
        return !operand->test(f);
    return toBoolean(eval(f));
}

Variant DeleteJs::eval(Frame& f) const
{
    const Variant o = object->eval(f);
    // When the operand is not a member there is nothing to delete. It has still been evaluated for
    // its effects, and the answer is true.
    if (!key)
        return Variant(true);
    return Variant(deleteMember(o, key->eval(f)));
}

Variant SeqJs::eval(Frame& f) const
{
    Variant v;
    for (const ExprPtr& e : items)
        v = e->eval(f);
    return v;
}

Variant ArrayLitJs::eval(Frame& f) const
{
    std::vector<Variant> v;
    v.reserve(items.size());
    // A null item is a hole and takes an empty value, so the elements after it keep their index:
    // in [1, , 3] the 3 is at index 2.
    for (const ExprPtr& e : items)
        v.push_back(e ? e->eval(f) : Variant());
    // A trailing comma leaves no hole: [1, 2, ] has two elements (the parser gives a hole
    // only between commas).
    return Variant(ObjectPtr(newArray(std::move(v))));
}

Variant ObjectLitJs::eval(Frame& f) const
{
    JsObjectPtr o = newObject();
    for (int i = 0; i < keys.size(); ++i)
        setMember(Variant(ObjectPtr(o)), keys[i], values[size_t(i)]->eval(f));
    return Variant(ObjectPtr(o));
}

Variant RegexJs::eval(Frame&) const { return newRegExp(pattern, flags); }

// Makes sure the global holds a cell and returns it. The global owns the cell, so the reference is
// good while the global or a closure still holds it.
Cell& GlobalCellJs::cellOf(Variant& global)
{
    if (auto* c = dynamic_cast<Cell*>(global.kind() == Variant::Kind::Object ? global.toObject().get() : nullptr))
        return *c;
    auto c = std::make_shared<Cell>();
    // Taken before the move, after which c no longer points to the cell.
    Cell& raw = *c;
    global = Variant(ObjectPtr(std::move(c)));
    return raw;
}

Variant ThisTopJs::eval(Frame& f) const
{
    // At the top level, "this" is the item the script belongs to (its Self).
    DynNameJs self;
    // The node is built anew on every evaluation, so its binding is not cached between them.
    // peekValue is used because a missing name should give a value here, not a ReferenceError.
    self.name = QStringLiteral("Self");
    return self.peekValue(f);
}

// ---------------------------------------------------------------- members

namespace {

// Returns a pointer to the variable itself when it can be read in place, otherwise to the value
// now kept in holder. Callers look at holder to tell the two apart, and it must outlive the
// pointer.
[[gnu::always_inline]] inline const Variant* peekOrEval(Frame& f, const VarAccess& a, const Expr& e, std::optional<Variant>& holder)
{
    if (const Variant* p = a.peek(f))
        return p;
    holder.emplace(e.eval(f));
    return &*holder;
}

// The property of a script object through the cache; null when it is not a plain
// property of the object or its prototype.
[[gnu::always_inline]] inline const Variant* cachedProperty(JsObject* o, const QString& name, PropCache& c)
{
    const Shape& s = *o->shape();
    // An equal shape id means the same properties in the same slots, so the name need not be
    // searched. A slot of zero or more is the object's own.
    if (s.id == c.shape) {
        if (c.slot >= 0)
            return &o->slotValues()[size_t(c.slot)];
        JsObject* p = o->proto().get();
        // The prototype's shape must match too, since it can change while the object's stays the
        // same. The slot is decoded as -slot - 1: a stored -3 is slot 2 of the prototype.
        if (p && p->shape()->id == c.protoShape)
            return &p->slotValues()[size_t(-c.slot - 1)];
    }
    if (o->cls() != JsClass::Object && o->cls() != JsClass::Error && o->cls() != JsClass::Reference)
        return nullptr; // length, elements, prototype: the general path
    const int i = s.find(name);
    if (i >= 0) {
        // A dictionary shape is searched each time and never enters the cache.
        if (!s.dictionary) {
            c.shape = s.id;
            c.slot = i;
        }
        return &o->slotValues()[size_t(i)];
    }
    // Looks one prototype up and no further; for anything beyond, the null result sends the caller
    // to getMember.
    JsObject* p = o->proto().get();
    if (p) {
        const int k = p->shape()->find(name);
        if (k >= 0) {
            if (!s.dictionary && !p->shape()->dictionary) {
                c.shape = s.id;
                // Stored as -k - 1 so that slot 0 of the prototype becomes -1 and cannot be
                // mistaken for slot 0 of the object.
                c.slot = -k - 1;
                c.protoShape = p->shape()->id;
            }
            return &p->slotValues()[size_t(k)];
        }
    }
    return nullptr;
}

void lookUpNative(rtti::Dispatch* d, const void* shape, uint64_t gen, const QString& name, PropCache& c, rtti::MemberRef& ref)
{
    // Throws before the cache is touched, so a failed lookup is never remembered as a hit.
    if (!d->lookup(name, ref))
        throwError(QStringLiteral("TypeError"), QStringLiteral("%1 has no member '%2'").arg(d->className(), name));
    c.dispatchShape = shape;
    c.gen = gen;
    c.ref = ref;
}

// The member of a native object whose shape key is shape, through the cache.
[[gnu::always_inline]] inline void nativeMember(rtti::Dispatch* d, const void* shape, const QString& name, PropCache& c, rtti::MemberRef& ref)
{
    // The registry's generation is part of the key: when it changes, a reference found earlier is
    // looked up again even though the shape key is the same.
    const uint64_t gen = rtti::registryGeneration();
    if (shape == c.dispatchShape && gen == c.gen) {
        ref = c.ref;
        return;
    }
    lookUpNative(d, shape, gen, name, c, ref);
}

// Null means that base is not a native object, and ref is then not filled in.
rtti::Dispatch* nativeMember(const Variant& base, const QString& name, PropCache& c, rtti::MemberRef& ref)
{
    rtti::Dispatch* d = rtti::dispatchOf(base);
    if (d)
        nativeMember(d, d->shapeKey(), name, c, ref);
    return d;
}

} // namespace

// Script objects are tried first, then natives, and getMember takes the rest. The member is read
// once in each case.
Variant MemberJs::getFrom(const Variant& base) const
{
    if (JsObject* o = jsObjectOf(base)) {
        if (const Variant* p = cachedProperty(o, name, cache))
            return *p;
        return getMember(base, name);
    }
    if (rtti::Dispatch* d = rtti::dispatchOf(base)) {
        rtti::MemberRef ref;
        nativeMember(d, d->shapeKey(), name, cache, ref);
        // A method read without a call becomes a function bound to its object, so it can be stored
        // and called later. An indexed property needs arguments to be read, so it is treated the
        // same way.
        if (ref.kind == rtti::MemberKind::Method || ref.kind == rtti::MemberKind::Procedure || ref.kind == rtti::MemberKind::IndexedProperty)
            return Variant(ObjectPtr(newBoundMethod(base, ref, name)));
        rtti::CallArgs none;
        return fromNative(d->get(ref, none));
    }
    return getMember(base, name);
}

// The returned pointer leads to a built-in, a variable or holder. In the first two cases the
// caller does not own the object.
[[gnu::always_inline]] inline const Variant* MemberJs::base(Frame& f, std::optional<Variant>& holder) const
{
    if (builtin)
        return builtin->peek(f);
    return peekOrEval(f, oa, *object, holder);
}

Variant MemberJs::eval(Frame& f) const
{
    std::optional<Variant> holder;
    return getFrom(*base(f, holder));
}

void MemberJs::setOn(const Variant& base, const Variant& v) const
{
    if (JsObject* o = jsObjectOf(base); o && o->cls() == JsClass::Object) {
        const Shape& s = *o->shape();
        // Just a slot of the object itself may be written through the cache. A negative slot
        // belongs to the prototype, which other objects may share, so then setOwn gives this
        // object its own property.
        if (s.id == cache.shape && cache.slot >= 0) {
            o->slotValues()[size_t(cache.slot)] = v;
            return;
        }
        o->setOwn(name, v);
        return;
    }
    if (base.isObject() && !jsObjectOf(base)) {
        rtti::MemberRef ref;
        // A base that has no dispatch is not a native and goes on to the general setMember.
        if (rtti::Dispatch* d = nativeMember(base, name, cache, ref)) {
            rtti::CallArgs none;
            d->set(ref, none, toNative(v));
            return;
        }
    }
    setMember(base, name, v);
}

void MemberJs::assign(Frame& f, Variant v) const
{
    std::optional<Variant> holder;
    const Variant* base = peekOrEval(f, oa, *object, holder);
    if (!holder && !jsObjectOf(*base)) {
        // A native's setter may run scripts that drop the variable's object.
        const Variant keep = *base;
        setOn(keep, v);
        return;
    }
    setOn(*base, v);
}

// A variable holding the object is read in place, after the key (a key that changes the
// variable is the one case where that differs from reading it first). Natives may run
// scripts that drop the variable's object, so they get a copy.
Variant IndexJs::eval(Frame& f) const
{
    OptTemp hb, hk;
    const Variant* key = ka.peek(f);
    const Variant* base;
    if (oa.inPlace()) {
        if (!key)
            key = hk.make([&] { return this->key->eval(f); });
        base = oa.peek(f);
    } else {
        base = hb.make([&] { return object->eval(f); });
        if (!key)
            key = hk.make([&] { return this->key->eval(f); });
    }
    if (key->kind() == Kind::Integer)
        if (JsObject* o = jsObjectOf(*base); o && o->isArray()) {
            const int i = key->rawInt();
            // Negative indices and those past the end give an empty value at once: with three
            // elements, a[2] is read and a[3] is empty.
            return i >= 0 && size_t(i) < o->elements().size() ? o->elements()[size_t(i)] : Variant();
        }
    if (base->isObject() && !jsObjectOf(*base)) {
        const Variant keep = *base;
        return getIndex(keep, *key);
    }
    return getIndex(*base, *key);
}

void IndexJs::evalInto(Frame& f, const VarAccess& target) const
{
    // The element can be read without running code here; otherwise the base class evaluates the
    // expression and stores it.
    if (const Variant* e = peekElement(f)) {
        (f.*(target.base))[target.slot] = *e; // copied before the old value goes
        return;
    }
    Expr::evalInto(f, target);
}

void IndexJs::assign(Frame& f, Variant v) const
{
    OptTemp hb, hk;
    const Variant* key = ka.peek(f);
    const Variant* base;
    if (oa.inPlace()) {
        if (!key)
            key = hk.make([&] { return this->key->eval(f); });
        base = oa.peek(f);
    } else {
        base = hb.make([&] { return object->eval(f); });
        if (!key)
            key = hk.make([&] { return this->key->eval(f); });
    }
    if (key->kind() == Kind::Integer)
        if (JsObject* o = jsObjectOf(*base); o && o->isArray()) {
            const int i = key->rawInt();
            // Just elements that already exist are overwritten in place. With three elements a[2]
            // = v ends here, while a[3] = v goes to setIndex, as it changes the length.
            if (i >= 0 && size_t(i) < o->elements().size()) {
                o->elements()[size_t(i)] = std::move(v);
                return;
            }
        }
    const Variant keep = *base;
    setIndex(keep, *key, v);
}

// ---------------------------------------------------------------- names

const Binding* DynNameJs::resolve(Frame& f) const
{
    const uint64_t g = rtti::namesGeneration();
    // A name that was not found is remembered too, until the names generation changes. A found
    // binding is also checked for being stale.
    if (gen == g && (!found || !bindingStale(binding)))
        return found ? &binding : nullptr;
    Binding b;
    const bool ok = resolveOuterName(f, name, b);
    // The pointer handed out is to the node's own binding. A later resolve of the same node, in a
    // recursive call for instance, may overwrite it.
    binding = std::move(b);
    found = ok;
    gen = g;
    return found ? &binding : nullptr;
}

Variant DynNameJs::peekValue(Frame& f) const
{
    const Binding* b = resolve(f);
    // A name found nowhere reads its implicit global if it has one, otherwise it gives an empty
    // value. eval is the one that throws.
    if (!b)
        return implicitGlobal >= 0 ? f.globals[implicitGlobal] : Variant();
    switch (b->kind) {
    case Binding::Member: {
        // The binding holds the object weakly. The lock keeps it alive while its getter runs, and
        // a destroyed object is reported as a script error.
        const ObjectPtr o = b->object.lock();
        if (!o)
            throw ScriptError(rtti::objectDestroyedText());
        auto* d = static_cast<rtti::Dispatch*>(o.get());
        if (b->ref.kind == rtti::MemberKind::Method || b->ref.kind == rtti::MemberKind::Procedure)
            return Variant(ObjectPtr(newBoundMethod(Variant(o), b->ref, name)));
        rtti::CallArgs none;
        return fromNative(d->get(b->ref, none));
    }
    case Binding::Value: {
        // An empty value together with a live object means that the name stands for the object
        // itself.
        if (b->value.isEmpty())
            if (const ObjectPtr o = b->object.lock())
                return Variant(o);
        return fromNative(b->value);
    }
    case Binding::Var: return fromNative(b->var->get ? b->var->get() : Variant());
    case Binding::Proc: {
        // A registered procedure as a value: called when used as a function.
        rtti::ProcInfo const* proc = b->proc;
        auto fn = newNativeFunction(name, nullptr, int(proc->params.size()));
        fn->boundMember = rtti::MemberRef { rtti::MemberKind::Procedure, -1, proc };
        // The lambda captures nothing; it finds the procedure through boundMember of the function
        // being called.
        fn->native = [](NativeCall& c) -> Variant {
            return callNativeProc(*static_cast<const rtti::ProcInfo*>(c.callee->boundMember.info), c.argv, c.argc);
        };
        return Variant(ObjectPtr(fn));
    }
    case Binding::None: break;
    }
    return Variant();
}

Variant DynNameJs::eval(Frame& f) const
{
    if (!resolve(f) && implicitGlobal < 0)
        throwError(QStringLiteral("ReferenceError"), QStringLiteral("%1 is not defined").arg(name));
    return peekValue(f);
}

void DynNameJs::assign(Frame& f, Variant v) const
{
    const Binding* b = resolve(f);
    if (b) {
        if (b->kind == Binding::Member) {
            const ObjectPtr o = b->object.lock();
            if (!o)
                throw ScriptError(rtti::objectDestroyedText());
            // Methods and procedures cannot be assigned to. They fall through to the implicit
            // global, as do procedures, fixed values and variables without a setter, and without
            // such a global the assignment is an error.
            if (b->ref.kind != rtti::MemberKind::Method && b->ref.kind != rtti::MemberKind::Procedure) {
                rtti::CallArgs none;
                static_cast<rtti::Dispatch*>(o.get())->set(b->ref, none, toNative(v));
                return;
            }
        } else if (b->kind == Binding::Var && b->var->set) {
            b->var->set(toNative(v));
            return;
        }
    }
    if (implicitGlobal < 0)
        throwError(QStringLiteral("ReferenceError"), QStringLiteral("Cannot assign to '%1'").arg(name));
    f.globals[implicitGlobal] = std::move(v);
}

Variant DynNameJs::call(Frame& f, const ExprList& args) const
{
    const Binding* b = resolve(f);
    // Procedures and native methods are called straight away, without first making a function
    // object for them. An ordinary property is read as a value below and that value is called.
    if (b && (b->kind == Binding::Proc || (b->kind == Binding::Member && b->ref.kind != rtti::MemberKind::Property))) {
        Args a(f, args, nullptr);
        if (b->kind == Binding::Proc)
            return callNativeProc(*b->proc, a.data(), a.count());
        const ObjectPtr o = b->object.lock();
        if (!o)
            throw ScriptError(rtti::objectDestroyedText());
        // The call may run a script that resolves this same node and replaces its binding, so the
        // reference is copied. The lock on o keeps the object alive meanwhile.
        const Binding keep = *b;
        return callNativeMember(static_cast<rtti::Dispatch*>(o.get()), keep.ref, a.data(), a.count(), true);
    }
    const Variant fn = eval(f);
    Args a(f, args, nullptr);
    return callValue(fn, Variant(), a.data(), a.count());
}

// ---------------------------------------------------------------- calls

void CallJs::prepare() const
{
    // Runs at the first short call and keeps what it finds in the node. The cast relies on the
    // routine's body being a Block.
    const FunctionInfo& fi = *direct;
    m_body = static_cast<const Block*>(fi.routine->body.get());
    // A body that is one return with a value can hand it back without the result slot. A bare
    // return has no expression to evaluate and takes the usual way.
    if (m_body->stmts.size() == 1)
        if (auto* r = dynamic_cast<const ReturnJs*>(m_body->stmts.front().get()); r && r->value) {
            m_return = r;
            m_returnValue = r->value.get();
        }
    for (const ExprPtr& a : args)
        m_binaryArgs.push_back(genericBinary(a.get()));
    m_ready = true;
}

Variant CallJs::directCall(Frame& f) const
{
    const FunctionInfo& fi = *direct;
    // A function that uses this, arguments, itself or cells needs the setup in runFunction. It is
    // called without a callee, so one with captured variables throws there.
    if (!fi.simple) {
        Args a(f, args, argAccess.data());
        return runFunction(fi, nullptr, Variant(), a.data(), a.count(), *f.module);
    }
    if (!m_ready)
        prepare();
    // The short path: arguments straight into the callee's slots.
    const Routine& r = *fi.routine;
    const int n = int(r.vars.size());
    auto* vars = static_cast<Variant*>(alloca(sizeof(Variant) * size_t(n)));
    SlotGuard guard { vars };
    const int params = fi.paramCount;
    const int given = int(args.size());
    // Arguments are evaluated in the caller's frame and built directly in the callee's slots, with
    // no buffer between. As in runFunction, built follows each slot in case a later argument
    // throws.
    for (int i = 0; i < params; ++i) {
        if (i < given) {
            if (const Variant* src = argAccess[size_t(i)].peek(f))
                new (&vars[i]) Variant(*src);
            else if (const BinaryJs* bin = m_binaryArgs[size_t(i)])
                new (&vars[i]) Variant(bin->evalInline(f));
            else
                new (&vars[i]) Variant(args[size_t(i)]->eval(f));
        } else {
            new (&vars[i]) Variant();
        }
        guard.built = i + 1;
    }
    for (int i = params; i < given; ++i) {
        Temp t([&] { return args[size_t(i)]->eval(f); }); // evaluated for their effects
    }
    for (int i = params; i < n; ++i)
        new (&vars[i]) Variant();
    guard.built = n;
    // No refs are set, because a simple function has no cells. Hoisted closures can therefore go
    // straight into their slots.
    Frame nf;
    nf.vars = vars;
    nf.globals = f.globals;
    nf.module = f.module;
    nf.routine = &r;
    nf.pos = r.pos;
    Engine& e = *f.engine;
    // The new frame becomes current after the arguments are done, so that they still run with the
    // caller's frame as the current one.
    Engine::FrameScope scope(e, nf);
    for (const FunctionInfo::Hoisted& h : fi.hoisted)
        vars[h.slot] = makeClosure(*h.fn, nf);
    if (m_return) {
        // function f(...) { return e; }: the value straight back.
        Variant result;
        // Goes through runStatementWith so that the return still counts as a statement of the
        // callee. The value is held in result, as the slots are destroyed on leaving.
        runStatementWith(nf, e, *m_return, [&] {
            result = m_returnValue->eval(nf);
            return Flow::Exit;
        });
        return result;
    }
    // Runs the block's statements directly. Anything but Normal ends the function, and a returned
    // value is by then in the result slot.
    for (const StmtPtr& st : m_body->stmts)
        if (runStatement(nf, e, *st) != Flow::Normal)
            break;
    return std::move(vars[fi.resultSlot]);
}

Variant CallJs::nativeCall(Frame& f, rtti::Dispatch* d, const rtti::MemberRef& ref, const Variant& object, bool held) const
{
    // Below zero means not yet known. Worked out once, as whether an argument can be read in place
    // depends on the tree and not on the call.
    if (m_plainArgs < 0)
        m_plainArgs = std::all_of(argAccess.begin(), argAccess.end(), [](const VarAccess& x) { return x.inPlace(); });
    // Arguments that run code may change the variable that holds the object.
    OptTemp keep;
    // Without this copy, in o.m(o = null) the argument would drop the object that d still points
    // into. It is not needed when the caller already holds the object or when no argument runs
    // code.
    if (!held && !m_plainArgs)
        keep.make([&] { return object; });
    const size_t n = args.size();
    ValueBuffer<6> v { int(n) };
    bool objects = false;
    for (size_t i = 0; i < n; ++i) {
        if (const Variant* src = argAccess[i].peek(f))
            v.add([src] { return *src; });
        else
            v.add([&] { return args[i]->eval(f); });
        objects = objects || v[int(i)].isObject();
    }
    // Objects may be arrays, dates or {value: x} references: those are converted and
    // written back there. Other values go to the native as they are.
    if (objects)
        return callNativeMember(d, ref, v.data(), v.count(), true);
    rtti::CallArgs a(v.data(), v.count());
    // An indexed property is written like a call, so Items(3) ends up as a read with 3 as its
    // index.
    return fromNative(ref.kind == rtti::MemberKind::IndexedProperty ? d->get(ref, a) : d->call(ref, a));
}

Variant CallJs::eval(Frame& f) const
{
    switch (kind) {
    case Direct: return directCall(f);
    case Dynamic: return static_cast<const DynNameJs*>(callee.get())->call(f, args);
    case Method: {
        Variant base, fn;
        if (const MemberJs* m = member) {
            std::optional<Variant> holder;
            const Variant* b = m->base(f, holder);
            // Script objects are ruled out first, so that their members are found as properties
            // and not through the native protocol.
            if (rtti::Dispatch* d = jsObjectOf(*b) ? nullptr : rtti::dispatchOf(*b)) {
                // A native object's method: called through the protocol.
                rtti::MemberRef ref;
                nativeMember(d, d->shapeKey(), m->name, m->cache, ref);
                return nativeCall(f, d, ref, *b, holder.has_value());
            }
            // Copied before the arguments are evaluated: it becomes this in the call, even if an
            // argument assigns to the variable it came from.
            base = *b;
            fn = m->getFrom(base);
        } else {
            auto* ix = static_cast<const IndexJs*>(callee.get());
            base = ix->object->eval(f);
            const Variant key = ix->key->eval(f);
            fn = getIndex(base, key);
        }
        // Tested before the arguments are evaluated, so a call on something that is no function
        // throws without their effects.
        if (!isCallable(fn))
            throwError(QStringLiteral("TypeError"),
                       QStringLiteral("%1 is not a function").arg(member ? member->name : QStringLiteral("The value")));
        Args a(f, args, argAccess.data());
        return callValue(fn, base, a.data(), a.count());
    }
    case Value: {
        // A global of the built-ins (String(x), parseInt(t)) is read in place.
        std::optional<Variant> holder;
        // fn is a reference, either to the built-in global or to the value in holder, which stays
        // alive until the call is over.
        const Variant& fn = builtinCallee ? *builtinCallee->peek(f) : holder.emplace(callee->eval(f));
        Args a(f, args, argAccess.data());
        JsFunction* callable = jsFunctionOf(fn);
        // A function with native code and no script body needs no frame of its own, so it skips
        // callValue.
        if (callable && callable->native && !callable->info) {
            // A native function (String(x), parseInt(t)): called straight away.
            NativeCall c;
            c.argv = a.data();
            c.argc = a.count();
            c.callee = callable;
            return callable->native(c);
        }
        if (!callable) {
            // The message names a global by its name, but a local or parameter by its value: a
            // local holding 5 gives "5 is not a function".
            QString what = QStringLiteral("The value");
            if (auto* g = dynamic_cast<const GlobalExpr*>(callee.get()))
                what = f.module->program()->globals[size_t(g->index)].name;
            else if (dynamic_cast<const LocalExpr*>(callee.get()) || dynamic_cast<const RefParamExpr*>(callee.get()))
                what = toString(fn);
            throwError(QStringLiteral("TypeError"), QStringLiteral("%1 is not a function").arg(what));
        }
        return callValue(fn, Variant(), a.data(), a.count());
    }
    }
    return Variant();
}

Variant NewJs::eval(Frame& f) const
{
    const Variant c = callee->eval(f);
    Args a(f, args, nullptr);
    return construct(c, a.data(), a.count());
}

// ---------------------------------------------------------------- assignment

namespace {
// s += value on text held by a variable: appended in place.
bool appendInPlace(Variant& target, const Variant& value)
{
    // False leaves the target as it was, and the caller then uses binary. That happens for a
    // target that is not text and for values such as objects, which are not turned into text here.
    if (!target.isString())
        return false;
    QString& s = const_cast<QString&>(target.rawString());
    switch (value.kind()) {
    case Kind::String: s.append(value.rawString()); return true;
    case Kind::Integer: s.append(decimalText(value.rawInt())); return true;
    case Kind::Double: s.append(numberToString(value.rawDouble())); return true;
    case Kind::Boolean:
    case Kind::Empty:
    case Kind::Null: s.append(toString(value)); return true;
    default: return false;
    }
}
} // namespace

Variant AssignJs::eval(Frame& f) const
{
    if (!compound) {
        if (Variant* p = ta.address(f)) {
            if (const Variant* src = va.peek(f)) {
                *p = *src;
                return *p;
            }
            // The address is asked for again after the evaluation, which may run other code; the
            // pointer from before is not relied on.
            Variant v = value->eval(f);
            p = ta.address(f);
            *p = v;
            return v;
        }
        Variant v = value->eval(f);
        target->assign(f, v);
        return v;
    }
    if (Variant* p = ta.address(f)) {
        if (op == Op::Add && p->isString()) {
            Variant v = value->eval(f);
            p = ta.address(f);
            // The type is checked again inside, because evaluating the value may have put
            // something other than text into the variable.
            if (appendInPlace(*p, v))
                return *p; // shares the text; the statement drops it before the next append
            *p = binary(op, *p, v);
            return *p;
        }
        Variant v = value->eval(f);
        p = ta.address(f);
        if (p->kind() == Kind::Integer && v.kind() == Kind::Integer) {
            Variant out;
            if (intBinary(op, p->rawInt(), v.rawInt(), out)) {
                *p = out;
                return out;
            }
        }
        *p = binary(op, *p, v);
        return *p;
    }
    // Members and indices: the object and key are evaluated once.
    if (auto* m = dynamic_cast<const MemberJs*>(target.get())) {
        const Variant base = m->object->eval(f);
        const Variant old = m->getFrom(base);
        // old was read before the value is evaluated, so o.n += g() adds to what n held before g
        // ran.
        const Variant v = binary(op, old, value->eval(f));
        m->setOn(base, v);
        return v;
    }
    if (auto* ix = dynamic_cast<const IndexJs*>(target.get())) {
        const Variant base = ix->object->eval(f);
        const Variant key = ix->key->eval(f);
        const Variant v = binary(op, getIndex(base, key), value->eval(f));
        setIndex(base, key, v);
        return v;
    }
    const Variant v = binary(op, target->eval(f), value->eval(f));
    target->assign(f, v);
    return v;
}

void AssignJs::perform(Frame& f) const
{
    // Assignment as a statement: nobody wants the value, so copies made just to return it are
    // avoided. The cases go from the cheapest to the general one, and eval does what is left over.
    if (storesPlainly()) {
        value->evalInto(f, ta);
        return;
    }
    if (!compound) {
        if (elementTarget) {
            // a[i] = x, a[i] = b[j] with both there already: copied in place (nothing
            // evaluated runs code, so the order of evaluation does not show).
            if (Variant* dst = elementTarget->elementSlot(f)) {
                // Both pointers stay good up to the copy, because peeking runs no code. If either
                // side is not there to peek at, nothing has been changed yet and the usual way
                // below takes over.
                const Variant* src = va.peek(f);
                if (!src && elementValue)
                    src = elementValue->peekElement(f);
                if (src) {
                    *dst = *src;
                    return;
                }
            }
        }
        if (Variant* p = ta.address(f)) {
            if (const Variant* src = va.peek(f)) {
                *p = *src;
                return;
            }
            Variant v = binaryValue ? binaryValue->evalInline(f) : value->eval(f);
            *ta.address(f) = std::move(v);
            return;
        }
        target->assign(f, binaryValue ? binaryValue->evalInline(f) : value->eval(f));
        return;
    } else if (Variant* p = ta.address(f); p && op == Op::Add && p->isString()) {
        Variant v = value->eval(f);
        p = ta.address(f);
        // Unlike eval, this returns no copy of the text. A copy sharing the string would make the
        // next append duplicate it first, which is costly for text built up in a loop.
        if (!appendInPlace(*p, v))
            *p = binary(op, *p, v);
        return;
    }
    Temp t([&] { return eval(f); });
}

Flow ExprStmtJs::exec(Frame& f) const
{
    if (plainStore)
        plainStore->value->evalInto(f, plainStore->ta);
    else if (assign)
        assign->perform(f);
    else if (update && update->ta.inPlace() && update->ta.where != VarAccess::Where::Const) {
        Variant* p = update->ta.address(f);
        int r;
        // An integer in range is changed in place. At 2147483647 an increment overflows, and
        // UpdateJs::eval works out 2147483648 as a double instead.
        if (p->kind() == Kind::Integer && !(update->increment ? __builtin_add_overflow(p->rawInt(), 1, &r) : __builtin_sub_overflow(p->rawInt(), 1, &r)))
            assignInt(*p, r);
        else {
            Temp t([&] { return update->eval(f); });
        }
    } else {
        Temp t([&] { return expr->eval(f); });
    }
    return Flow::Normal;
}

Variant UpdateJs::eval(Frame& f) const
{
    if (Variant* p = ta.address(f)) {
        // Integers are counted without conversion; on overflow r is ignored and the code below
        // redoes the step in doubles.
        if (p->kind() == Kind::Integer) {
            const int old = p->rawInt();
            int r;
            if (!(increment ? __builtin_add_overflow(old, 1, &r) : __builtin_sub_overflow(old, 1, &r))) {
                assignInt(*p, r);
                return Variant(prefix ? r : old);
            }
        }
        const double old = toNumber(*p);
        const Variant nv = numberValue(increment ? old + 1 : old - 1);
        *p = nv;
        // The postfix form returns the old value as a number, not as it was stored: with x = "5",
        // x++ gives 5 and leaves 6.
        return prefix ? nv : numberValue(old);
    }
    if (auto* m = dynamic_cast<const MemberJs*>(target.get())) {
        const Variant base = m->object->eval(f);
        const double old = toNumber(m->getFrom(base));
        const Variant nv = numberValue(increment ? old + 1 : old - 1);
        m->setOn(base, nv);
        return prefix ? nv : numberValue(old);
    }
    if (auto* ix = dynamic_cast<const IndexJs*>(target.get())) {
        // Object and key are evaluated once and used for both the read and the write, so a[i++]++
        // moves i on by one.
        const Variant base = ix->object->eval(f);
        const Variant key = ix->key->eval(f);
        const double old = toNumber(getIndex(base, key));
        const Variant nv = numberValue(increment ? old + 1 : old - 1);
        setIndex(base, key, nv);
        return prefix ? nv : numberValue(old);
    }
    // Reached for targets that are neither variable, member nor index, such as names looked up at
    // run time.
    const double old = toNumber(target->eval(f));
    const Variant nv = numberValue(increment ? old + 1 : old - 1);
    target->assign(f, nv);
    return prefix ? nv : numberValue(old);
}

// ---------------------------------------------------------------- statements

bool LoopLabels::owns(int label) const { return label == 0 || std::find(labels.begin(), labels.end(), label) != labels.end(); }

namespace {
// Next goes on to the loop's update and test, Leave ends the loop as if it had finished, and
// Propagate hands the Flow in out to the statement around it.
enum class LoopStep { Next, Leave, Propagate };

// What a loop does with the flow of one pass of its body.
[[gnu::always_inline]] inline LoopStep afterBody(Flow fl, const LoopLabels& labels, Flow& out)
{
    // A label that is not this loop's stays set while the Flow travels outwards. With "continue
    // outer" in an inner loop, that loop propagates; the outer loop owns the label, resets it and
    // starts its next pass. A label left set would mislead a later statement.
    switch (fl) {
    case Flow::Normal: return LoopStep::Next;
    case Flow::Break:
        if (labels.owns(t_label)) {
            t_label = 0;
            out = Flow::Normal;
            return LoopStep::Leave;
        }
        out = Flow::Break;
        return LoopStep::Propagate;
    case Flow::Continue:
        if (labels.owns(t_label)) {
            t_label = 0;
            return LoopStep::Next;
        }
        out = Flow::Continue;
        return LoopStep::Propagate;
    case Flow::Exit: out = Flow::Exit; return LoopStep::Propagate;
    }
    return LoopStep::Next;
}

[[gnu::always_inline]] inline void loopAttention(Frame& f)
{
    // Asked once per pass, so that a stop or abort also reaches a loop whose body takes a short
    // path. Relaxed order is enough: a request not seen in this pass is seen in a later one.
    Engine& e = *f.engine;
    if (e.attention.load(std::memory_order_relaxed) & (Engine::Stop | Engine::Abort))
        e.statementSlow(f);
}
} // namespace

Flow IfJs::exec(Frame& f) const
{
    // The shortcuts are found at the first run and kept in the node, so every later run, in
    // whatever frame, uses them.
    if (!m_ready) {
        m_cond.set(cond);
        m_then.set(then);
        if (otherwise)
            m_else.set(otherwise);
        m_ready = true;
    }
    if (m_cond.test(f))
        return m_then.run(f);
    return otherwise ? m_else.run(f) : Flow::Normal;
}

Flow WhileJs::exec(Frame& f) const
{
    if (!m_ready) {
        m_cond.set(cond);
        m_body.set(body);
        m_ready = true;
    }
    Flow out = Flow::Normal;
    while (m_cond.test(f)) {
        // A continue meant for this loop comes back as Next, so the condition is tested again as
        // after a normal pass.
        const LoopStep s = afterBody(m_body.run(f), labels, out);
        if (s != LoopStep::Next)
            return out;
        loopAttention(f);
    }
    return Flow::Normal;
}

Flow DoWhileJs::exec(Frame& f) const
{
    if (!m_ready) {
        m_cond.set(cond);
        m_body.set(body);
        m_ready = true;
    }
    Flow out = Flow::Normal;
    do {
        // The body has run once before any test. A continue of this loop still goes through the
        // condition below and does not start the body directly.
        const LoopStep s = afterBody(m_body.run(f), labels, out);
        if (s != LoopStep::Next)
            return out;
        loopAttention(f);
    } while (m_cond.test(f));
    return Flow::Normal;
}

bool ForJs::counterWithinLimit(Frame& f) const
{
    // The body may have put a double or text into the counter, in which case the full condition
    // decides for that pass.
    const Variant& v = (f.*(m_counter.base))[m_counter.slot];
    if (v.kind() != Kind::Integer)
        return m_cond.test(f);
    const int i = v.rawInt();
    switch (m_limitOp) {
    case Op::Lt: return i < m_limit;
    case Op::Le: return i <= m_limit;
    case Op::Gt: return i > m_limit;
    default: return i >= m_limit;
    }
}

Flow ForJs::exec(Frame& f) const
{
    if (!m_ready) {
        if (cond)
            m_cond.set(cond);
        m_body.set(body);
        m_update.assign = dynamic_cast<const AssignJs*>(update.get());
        m_update.update = dynamic_cast<const UpdateJs*>(update.get());
        // For i = 0; i < 10; i++ this finds the counter i, step 1, operator Lt and limit 10, so
        // each pass costs one compare and one add: 9 passes and 10 ends the loop.
        if (m_update.update && m_update.update->ta.base) {
            m_counter = m_update.update->ta;
            m_step = m_update.update->increment ? 1 : -1;
            const auto* b = dynamic_cast<const BinaryJs*>(cond.get());
            // The short test needs the same variable on the left as the update changes, and an
            // integer constant on the right. A limit in a variable could change while the loop
            // runs, so it is tested in full.
            if (b && (b->op == Op::Lt || b->op == Op::Le || b->op == Op::Gt || b->op == Op::Ge)
                && b->la.base == m_counter.base && b->la.slot == m_counter.slot
                && b->ra.where == VarAccess::Where::Const && b->ra.constant
                && b->ra.constant->kind() == Kind::Integer) {
                m_limitOp = b->op;
                m_limit = b->ra.constant->rawInt();
                m_limitTest = true;
            }
        }
        m_ready = true;
    }
    if (init)
        init->exec(f);
    Flow out = Flow::Normal;
    while (!cond || (m_limitTest ? counterWithinLimit(f) : m_cond.test(f))) {
        const LoopStep s = afterBody(m_body.run(f), labels, out);
        if (s != LoopStep::Next)
            return out;
        // The counter is read afresh, because the body may have changed it. If it is no longer an
        // integer or the step would overflow, the full update does the work.
        if (m_counter.base) {
            Variant& v = (f.*(m_counter.base))[m_counter.slot];
            int r;
            if (v.kind() == Kind::Integer && !__builtin_add_overflow(v.rawInt(), m_step, &r))
                assignInt(v, r);
            else
                m_update.exec(f);
        } else if (update) {
            // An update that is neither an assignment nor a count, such as i++, j--, is evaluated
            // and its value dropped.
            if (m_update.assign || m_update.update) {
                m_update.exec(f);
            } else {
                Temp t([&] { return update->eval(f); });
            }
        }
        loopAttention(f);
    }
    return Flow::Normal;
}

Flow ForInJs::exec(Frame& f) const
{
    const Variant obj = object->eval(f);
    if (obj.isEmptyOrNull())
        return Flow::Normal;
    // The keys are collected before the first pass, so properties added by the body are not
    // visited.
    const QStringList keys = enumerableKeys(obj);
    Flow out = Flow::Normal;
    for (const QString& k : keys) {
        // Keys deleted meanwhile are skipped.
        if (JsObject* o = jsObjectOf(obj); o && !hasProperty(obj, Variant(k)))
            continue;
        target->assign(f, Variant(k));
        const LoopStep s = afterBody(body->exec(f), labels, out);
        if (s != LoopStep::Next)
            return out;
        loopAttention(f);
    }
    return Flow::Normal;
}

Flow SwitchJs::exec(Frame& f) const
{
    const Variant d = discriminant->eval(f);
    size_t start = cases.size();
    // The case values are evaluated in order and just up to the first strict match, so later ones
    // have no effects.
    for (size_t i = 0; i < cases.size() && start == cases.size(); ++i)
        if (cases[i].test && strictEquals(d, cases[i].test->eval(f)))
            start = i;
    // default is used when no case matches, wherever it stands. With the cases 1, default, 2, a
    // value of 3 starts at default and then falls into case 2.
    if (start == cases.size())
        for (size_t i = 0; i < cases.size(); ++i)
            if (!cases[i].test) {
                start = i;
                break;
            }
    for (size_t i = start; i < cases.size(); ++i) {
        const Flow fl = cases[i].body->exec(f);
        if (fl == Flow::Normal)
            continue;
        // A break for this switch ends it. A continue, a return or a break to an outer label is
        // passed on unchanged.
        if (fl == Flow::Break && labels.owns(t_label)) {
            t_label = 0;
            return Flow::Normal;
        }
        return fl;
    }
    return Flow::Normal;
}

Flow LabeledJs::exec(Frame& f) const
{
    const Flow fl = body->exec(f);
    // Catches a break that names this label, which lets it leave a plain block. A continue is
    // passed on.
    if (fl == Flow::Break && t_label == label) {
        t_label = 0;
        return Flow::Normal;
    }
    return fl;
}

Flow BreakJs::exec(Frame&) const
{
    // Set also when there is no label: zero then means the nearest loop or, for a break, switch.
    t_label = label;
    return isContinue ? Flow::Continue : Flow::Break;
}

Flow ReturnJs::exec(Frame& f) const
{
    if (value)
        f.vars[slot] = value->eval(f);
    return Flow::Exit;
}

Flow ThrowJs::exec(Frame& f) const { throw errorFromValue(value->eval(f)); }

Flow TryJs::exec(Frame& f) const
{
    Flow fl = Flow::Normal;
    std::optional<ScriptError> pending; // an error that goes on after finally
    {
        Engine& e = *f.engine;
        // Counted while the body and the catch clauses of this block run. Depth lowers it on every
        // way out, also by exception, and before the script's own catch handler starts.
        ++e.tryDepth;
        struct Depth {
            Engine& e;
            ~Depth() { --e.tryDepth; }
        } depth { e };
        try {
            fl = body->exec(f);
        } catch (ScriptError& err) {
            // An error that already has a position keeps it, so the place where it first arose is
            // what gets reported.
            if (!err.hasPosition())
                err.setPosition(f.module ? f.module->document() : QString(), f.pos);
            pending = std::move(err);
        } catch (const StopSignal&) {
            // A stop or abort runs finally but is never offered to the script's catch. It goes on
            // afterwards whatever Flow finally returns.
            if (finally)
                finally->exec(f);
            throw;
        } catch (const AbortSignal&) {
            if (finally)
                finally->exec(f);
            throw;
        } catch (...) {
            try {
                // Other C++ exceptions become script errors, so a script can catch them too. The
                // call has to be made inside this handler, where the exception is still current.
                rethrowAsScriptError();
            } catch (ScriptError& err) {
                pending = std::move(err);
            }
        }
    }
    if (pending && handler) {
        const ScriptError err = std::move(*pending);
        // Cleared before the handler runs, or the handled error would be thrown again at the end.
        pending.reset();
        try {
            if (catchCell >= 0) {
                // Each entry gets a fresh cell, so a closure made by the catch block in one pass
                // of a loop keeps its own error when the next pass catches another.
                auto cell = std::make_shared<Cell>();
                f.refs[catchCell] = &cell->value;
                f.vars[catchCell] = Variant(ObjectPtr(std::move(cell)));
            }
            if (catchGlobalCell >= 0)
                f.globals[catchGlobalCell] = Variant(ObjectPtr(std::make_shared<Cell>()));
            // The caught value is stored once its cell is in place, and functions declared in the
            // block are made after that, so they capture the new cell and not an earlier one.
            catchTarget->assign(f, caughtValue(err));
            for (const auto& [target, fn] : blockFunctions)
                target->assign(f, makeClosure(*fn, f));
            fl = handler->exec(f);
        } catch (ScriptError& again) {
            // An error thrown by the handler may leave at once when there is no finally. Otherwise
            // it waits in pending until finally has run.
            if (!finally)
                throw;
            pending = std::move(again);
        }
    }
    if (finally) {
        // Loops and switches inside finally reset t_label as they handle their own breaks. Saving
        // it keeps the target of a break or continue that left the try body or handler and goes on
        // after finally.
        const int label = t_label;
        const Flow ff = finally->exec(f);
        if (ff != Flow::Normal)
            return ff; // a jump out of finally replaces what was pending
        t_label = label;
    }
    // Reached when the error was not handled, or the handler threw a new one, and finally ended
    // normally.
    if (pending)
        throw *pending;
    return fl;
}

Flow DebuggerJs::exec(Frame& f) const
{
    // Without a debugger attached the statement does nothing.
    if (Debugger* d = f.engine->debugger)
        d->breakHere(f);
    return Flow::Normal;
}

Flow HoistJs::exec(Frame& f) const
{
    // Running this statement gives the globals their functions, replacing what the slots held.
    // Entries with a negative slot are skipped.
    for (const auto& [slot, fn] : globals)
        if (slot >= 0)
            f.globals[slot] = makeClosure(*fn, f);
    return Flow::Normal;
}

} // namespace vmo::script::js
