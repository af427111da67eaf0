// The standard library: Object, Function, Array, String, Number, Boolean, Math, RegExp,
// Error and its kinds, and the global functions. Date and JSON are in their own files.
#include "platform/script/jscript/library.h"

#include "platform/script/jscript/interp.h"
#include "platform/script/jscript/regexp.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

namespace vmo::script::js {

namespace {

[[noreturn]] void typeError(const QString& m) { throwError(QStringLiteral("TypeError"), m); }

// Returns a reference into the object that c.thisValue holds, so it must not outlive the call. The
// method name serves only the error text.
JsObject& thisArray(NativeCall& c, const char* method)
{
    JsObject* o = jsObjectOf(c.thisValue);
    if (!o || !o->isArray())
        typeError(QStringLiteral("Array.prototype.%1 called on a value that is not an array").arg(QLatin1String(method)));
    return *o;
}

QString thisString(NativeCall& c, const char* method)
{
    // Only undefined and null are refused. Anything else is converted, so the string methods also
    // work on numbers and objects.
    if (c.thisValue.isEmptyOrNull())
        typeError(QStringLiteral("String.prototype.%1 called on null or undefined").arg(QLatin1String(method)));
    return toString(c.thisValue);
}

double thisNumber(NativeCall& c)
{
    // A Number object is itself an object, so it must be unwrapped before the next test turns
    // objects away. What passes both is a plain number.
    if (JsObject* o = jsObjectOf(c.thisValue); o && o->cls() == JsClass::Number)
        return toNumber(o->primitive());
    if (c.thisValue.isObject() || c.thisValue.isString() || c.thisValue.isEmptyOrNull() || c.thisValue.kind() == Variant::Kind::Boolean)
        typeError(QStringLiteral("Number.prototype method called on a value that is not a number"));
    return toNumber(c.thisValue);
}

Variant obj(JsObjectPtr o) { return Variant(ObjectPtr(std::move(o))); }

void method(const JsObjectPtr& target, const char* name, NativeFn fn, int arity)
{
    // Hidden keeps built-in methods out of enumeration, as objectPropertyIsEnumerable shows.
    target->put(QString::fromLatin1(name), obj(newNativeFunction(QString::fromLatin1(name), fn, arity)), Hidden);
}

// Relative index of slice/splice/substr.
qsizetype relIndex(const Variant& v, qsizetype len, qsizetype dflt)
{
    // The clamping happens in double, so an infinite or huge index is cut down before the cast.
    // For length 5, -2 gives 3, -9 gives 0 and 9 gives 5; undefined gives the caller's default.
    if (v.isEmpty())
        return dflt;
    const double d = toInteger(v);
    if (d < 0)
        return qsizetype(std::max(0.0, double(len) + d));
    return qsizetype(std::min(d, double(len)));
}

Variant callback(NativeCall& c)
{
    // Called before any element is visited, so a wrong argument fails even on an empty array.
    const Variant& fn = c.arg(0);
    if (!isCallable(fn))
        typeError(QStringLiteral("%1 is not a function").arg(toString(fn)));
    return fn;
}

// ---------------------------------------------------------------- Object

Variant objectCtor(NativeCall& c)
{
    const Variant& v = c.arg(0);
    if (v.isEmptyOrNull())
        return obj(newObject());
    // Objects, native ones included, come back as they are; only primitives get a wrapper.
    if (jsObjectOf(v) || v.isObject())
        return v;
    return obj(toObject(v));
}

Variant objectKeys(NativeCall& c)
{
    JsObject* o = jsObjectOf(c.arg(0));
    if (!o)
        typeError(QStringLiteral("Object.keys called on non-object"));
    std::vector<Variant> keys;
    for (const QString& k : o->ownKeys())
        keys.push_back(Variant(k));
    return obj(newArray(std::move(keys)));
}

// Defines or changes an own property from a descriptor. A new property takes what the
// descriptor leaves out as false (not enumerable, not configurable); one that is not
// configurable keeps its flags.
void defineOwn(JsObject& o, const QString& key, const Variant& desc)
{
    if (!jsObjectOf(desc))
        typeError(QStringLiteral("Property description must be an object: %1").arg(toString(desc)));
    if (!getMember(desc, QStringLiteral("get")).isEmpty() || !getMember(desc, QStringLiteral("set")).isEmpty())
        typeError(QStringLiteral("Getters and setters are not supported"));
    // getMember and setMember take a Variant, so the object needs its own shared pointer. It must
    // already be owned by one, or shared_from_this() throws.
    const Variant self = obj(std::static_pointer_cast<JsObject>(o.shared_from_this()));
    // Presence is asked apart from the value, because leaving a flag out and giving it as false
    // mean different things for an existing property.
    const bool hasEnumerable = hasProperty(desc, Variant(QStringLiteral("enumerable")));
    const bool hasConfigurable = hasProperty(desc, Variant(QStringLiteral("configurable")));
    const bool enumerable = toBoolean(getMember(desc, QStringLiteral("enumerable")));
    const bool configurable = toBoolean(getMember(desc, QStringLiteral("configurable")));
    // Negative when there is no such own property, which the tests below rely on.
    const int old = o.ownFlags(key);
    // A permanent property may not become configurable, nor may its visibility change. The
    // comparison reads oddly because the flags are opposites: enumerable equal to Hidden means
    // that the two disagree, as when enumerable: true meets a hidden property.
    if (old >= 0 && (old & Permanent)
        && ((hasConfigurable && configurable) || (hasEnumerable && enumerable == bool(old & Hidden))))
        typeError(QStringLiteral("Cannot redefine property: %1").arg(key));
    const bool hasValue = hasProperty(desc, Variant(QStringLiteral("value")));
    if (o.isArray() && (arrayIndexOf(key) >= 0 || key == QLatin1String("length"))) {
        if (hasValue)
            setMember(self, key, getMember(desc, QStringLiteral("value")));
        return; // elements and length keep their own rules
    }
    // Without a value in the descriptor, a new property starts as undefined and an existing one
    // keeps what it has.
    const Variant value = hasValue || old < 0 ? getMember(desc, QStringLiteral("value")) : getMember(self, key);
    // A flag that is given is stored inverted; one that is absent is set for a new property and
    // carried over for an old one. So {value: 1} on a new key gives Hidden | Permanent, while
    // {enumerable: true} on a hidden but configurable one clears both.
    uint8_t flags = 0;
    if (hasEnumerable ? !enumerable : (old < 0 || (old & Hidden)))
        flags |= Hidden;
    if (hasConfigurable ? !configurable : (old < 0 || (old & Permanent)))
        flags |= Permanent;
    o.put(key, value, flags);
}

Variant objectCreate(NativeCall& c)
{
    const Variant& p = c.arg(0);
    JsObject* proto = jsObjectOf(p);
    // Null is a valid prototype and gives an object without one; undefined and primitives are
    // errors.
    if (!proto && !p.isNull())
        typeError(QStringLiteral("Object prototype may only be an Object or null"));
    JsObjectPtr o = proto ? newObjectOf(JsClass::Object, std::static_pointer_cast<JsObject>(proto->shared_from_this()))
                          : newObjectOf(JsClass::Object, nullptr);
    // Each own key of the second argument names a property and holds its descriptor, under the
    // same rules as defineProperty. If one is bad, the exception discards the half-built object.
    if (JsObject* props = jsObjectOf(c.arg(1)))
        for (const QString& k : props->ownKeys())
            defineOwn(*o, k, getMember(c.arg(1), k));
    return obj(o);
}

Variant objectGetPrototypeOf(NativeCall& c)
{
    JsObject* o = jsObjectOf(c.arg(0));
    if (!o)
        typeError(QStringLiteral("Object.getPrototypeOf called on non-object"));
    return o->proto() ? obj(o->proto()) : Variant::null();
}

Variant objectDefineProperty(NativeCall& c)
{
    JsObject* o = jsObjectOf(c.arg(0));
    if (!o)
        typeError(QStringLiteral("Object.defineProperty called on non-object"));
    defineOwn(*o, propertyKey(c.arg(1)), c.arg(2));
    return c.arg(0);
}

Variant objectHasOwn(NativeCall& c)
{
    // A string primitive owns its index positions and length: for "abc" the key "2" is found and
    // "3" is not.
    if (c.thisValue.isString()) {
        const int64_t i = arrayIndexOf(propertyKey(c.arg(0)));
        return Variant((i >= 0 && i < c.thisValue.rawString().size()) || propertyKey(c.arg(0)) == QLatin1String("length"));
    }
    JsObject* o = jsObjectOf(c.thisValue);
    if (!o) {
        // Native objects answer through their dispatch table; lookup() fills ref, which is not
        // needed here.
        if (rtti::Dispatch* d = rtti::dispatchOf(c.thisValue)) {
            rtti::MemberRef ref;
            return Variant(d->lookup(propertyKey(c.arg(0)), ref));
        }
        return Variant(false);
    }
    return Variant(o->hasOwn(propertyKey(c.arg(0))));
}

Variant objectToString(NativeCall& c)
{
    if (c.thisValue.isEmpty())
        return Variant(QStringLiteral("[object Undefined]"));
    if (c.thisValue.isNull())
        return Variant(QStringLiteral("[object Null]"));
    // A Reference object presents itself as a plain Object; its own class name stays out of
    // script.
    if (JsObject* o = jsObjectOf(c.thisValue))
        return Variant(QStringLiteral("[object %1]").arg(o->cls() == JsClass::Reference ? QStringLiteral("Object") : o->className()));
    if (rtti::Dispatch* d = rtti::dispatchOf(c.thisValue))
        return Variant(QStringLiteral("[object %1]").arg(d->className()));
    // Undefined, null and objects are gone by now, so a value that is neither number nor string is
    // a Boolean.
    return Variant(QStringLiteral("[object %1]").arg(typeOf(c.thisValue) == QLatin1String("number") ? QStringLiteral("Number") : typeOf(c.thisValue) == QLatin1String("string") ? QStringLiteral("String") : QStringLiteral("Boolean")));
}

Variant objectValueOf(NativeCall& c) { return c.thisValue; }

Variant objectIsPrototypeOf(NativeCall& c)
{
    JsObject* self = jsObjectOf(c.thisValue);
    JsObject* o = jsObjectOf(c.arg(0));
    // Starts at the parent of the argument, so an object is not its own prototype. A primitive
    // argument leaves nothing to walk and gives false.
    for (JsObject* p = o ? o->proto().get() : nullptr; p; p = p->proto().get())
        if (p == self)
            return Variant(true);
    return Variant(false);
}

Variant objectPropertyIsEnumerable(NativeCall& c)
{
    JsObject* o = jsObjectOf(c.thisValue);
    if (!o)
        return Variant(false);
    const QString k = propertyKey(c.arg(0));
    // Named properties keep their flags in the shape. Array elements are not in it, so they are
    // tested against the length below and count as enumerable.
    const int i = o->findOwn(k);
    if (i >= 0)
        return Variant(!(o->shape()->flags[size_t(i)] & Hidden));
    return Variant(o->isArray() && arrayIndexOf(k) >= 0 && arrayIndexOf(k) < int64_t(o->elements().size()));
}

// ---------------------------------------------------------------- Function

Variant functionCtor(NativeCall&)
{
    // Takes the place of a constructor, so that calling Function with source text raises an error
    // the script can catch.
    throwError(QStringLiteral("EvalError"), QStringLiteral("Functions cannot be made from text"));
}

Variant functionCall(NativeCall& c)
{
    // c.thisValue is the function to run. The first argument becomes its this, and the rest are
    // passed on from the same array, one place further.
    return callValue(c.thisValue, c.arg(0), c.argc > 1 ? c.argv + 1 : nullptr, std::max(0, c.argc - 1));
}

Variant functionApply(NativeCall& c)
{
    std::vector<Variant> args;
    const Variant& list = c.arg(1);
    // A real array is copied, so the function called may change it without disturbing its own
    // arguments. Any other object is read by length and index, up to MaxArrayLength; undefined and
    // null mean no arguments.
    if (JsObject* a = jsObjectOf(list)) {
        if (a->isArray())
            args = a->elements();
        else {
            const double n = toInteger(getMember(list, QStringLiteral("length")));
            for (int i = 0; i < n && i < MaxArrayLength; ++i)
                args.push_back(getIndex(list, Variant(i)));
        }
    } else if (!list.isEmptyOrNull()) {
        typeError(QStringLiteral("Function.prototype.apply: Arguments list has wrong type"));
    }
    return callValue(c.thisValue, c.arg(0), args.data(), int(args.size()));
}

Variant functionBind(NativeCall& c)
{
    if (!isCallable(c.thisValue))
        typeError(QStringLiteral("Bind must be called on a function"));
    // The length is what the target still takes after the bound arguments.
    const double length = std::max(0.0, toInteger(getMember(c.thisValue, QStringLiteral("length"))) - std::max(0, c.argc - 1));
    // A bound function has no native code of its own, hence the nullptr; the bound fields say what
    // to call. A target of length 3 with one bound argument reports 2. The cap keeps the cast
    // within int.
    auto f = newNativeFunction(QStringLiteral("bound"), nullptr, int(std::min(length, double(INT_MAX))));
    f->boundTarget = c.thisValue;
    f->boundThis = c.arg(0);
    for (int i = 1; i < c.argc; ++i)
        f->boundArgs.push_back(c.argv[i]);
    return obj(f);
}

Variant functionToString(NativeCall& c)
{
    JsFunction* f = jsFunctionOf(c.thisValue);
    if (!f)
        typeError(QStringLiteral("Function.prototype.toString requires that 'this' be a Function"));
    // info is set for functions that come from script; a native one has only its name. The source
    // text is not given out.
    const QString n = f->info ? functionName(*f->info) : f->name;
    return Variant(QStringLiteral("function %1() { [%2 code] }").arg(n, f->info ? QStringLiteral("script") : QStringLiteral("native")));
}

// ---------------------------------------------------------------- Array

Variant arrayCtor(NativeCall& c)
{
    // One numeric argument is a length, anything else a list of elements: Array(3) has length 3,
    // while Array("3") holds one string.
    if (c.argc == 1 && typeOf(c.argv[0]) == QLatin1String("number")) {
        const double n = toNumber(c.argv[0]);
        // NaN differs from its own truncation, so it fails here with fractions, negatives and
        // values above 2^32 - 1.
        if (n < 0 || n != std::trunc(n) || n > 4294967295.0)
            throwError(QStringLiteral("RangeError"), QStringLiteral("Invalid array length"));
        JsObjectPtr a = newArray();
        setArrayLength(*a, n);
        return obj(a);
    }
    return obj(newArray(std::vector<Variant>(c.argv, c.argv + c.argc)));
}

Variant arrayIsArray(NativeCall& c)
{
    JsObject* o = jsObjectOf(c.arg(0));
    return Variant(o && o->cls() == JsClass::Array);
}

Variant arrayPush(NativeCall& c)
{
    JsObject& a = thisArray(c, "push");
    // Checked before the first append, so a push that would go over the limit leaves the array
    // unchanged.
    if (int64_t(a.elements().size()) + c.argc > MaxArrayLength)
        throwError(QStringLiteral("RangeError"), QStringLiteral("Invalid array length"));
    for (int i = 0; i < c.argc; ++i)
        a.elements().push_back(c.argv[i]);
    return numberValue(double(a.elements().size()));
}

Variant arrayPop(NativeCall& c)
{
    JsObject& a = thisArray(c, "pop");
    if (a.elements().empty())
        return Variant();
    Variant v = std::move(a.elements().back());
    a.elements().pop_back();
    return v;
}

Variant arrayShift(NativeCall& c)
{
    JsObject& a = thisArray(c, "shift");
    if (a.elements().empty())
        return Variant();
    Variant v = std::move(a.elements().front());
    a.elements().erase(a.elements().begin());
    return v;
}

Variant arrayUnshift(NativeCall& c)
{
    JsObject& a = thisArray(c, "unshift");
    a.elements().insert(a.elements().begin(), c.argv, c.argv + c.argc);
    return numberValue(double(a.elements().size()));
}

Variant arraySlice(NativeCall& c)
{
    JsObject& a = thisArray(c, "slice");
    const qsizetype len = qsizetype(a.elements().size());
    const qsizetype b = relIndex(c.arg(0), len, 0), e = relIndex(c.arg(1), len, len);
    std::vector<Variant> out;
    // When the end lies before the start the loop does not run and the result is an empty array.
    for (qsizetype i = b; i < e; ++i)
        out.push_back(a.elements()[size_t(i)]);
    return obj(newArray(std::move(out)));
}

Variant arraySplice(NativeCall& c)
{
    JsObject& a = thisArray(c, "splice");
    auto& el = a.elements();
    const qsizetype len = qsizetype(el.size());
    const qsizetype start = relIndex(c.arg(0), len, 0);
    // With a start alone, everything to the end goes; with no arguments at all, nothing does. On
    // five elements splice(-2) has start 3 and count 2, and splice(1, 2, x) removes elements 1 and
    // 2 and puts x in their place.
    qsizetype count = c.argc < 2 ? len - start : qsizetype(std::min(std::max(toInteger(c.arg(1)), 0.0), double(len - start)));
    if (c.argc == 0)
        count = 0;
    // The removed elements are copied out before the erase destroys them.
    std::vector<Variant> removed(el.begin() + start, el.begin() + start + count);
    el.erase(el.begin() + start, el.begin() + start + count);
    // begin() is asked again because the erase invalidated the earlier iterators from that point
    // on.
    if (c.argc > 2)
        el.insert(el.begin() + start, c.argv + 2, c.argv + c.argc);
    return obj(newArray(std::move(removed)));
}

Variant arrayConcat(NativeCall& c)
{
    JsObject& a = thisArray(c, "concat");
    std::vector<Variant> out = a.elements();
    for (int i = 0; i < c.argc; ++i) {
        JsObject* o = jsObjectOf(c.argv[i]);
        // An array argument is spread by one level; its nested arrays and all other values are
        // added as single elements.
        if (o && o->cls() == JsClass::Array)
            out.insert(out.end(), o->elements().begin(), o->elements().end());
        else
            out.push_back(c.argv[i]);
    }
    return obj(newArray(std::move(out)));
}

QString joinElements(const ElementVector& el, const QString& sep, int depth)
{
    // Converting a nested array to text comes back through arrayJoin, so deep nesting is native
    // recursion and gets a bound.
    if (depth > 100)
        throwError(QStringLiteral("RangeError"), QStringLiteral("Maximum call stack size exceeded"));
    QString out;
    for (size_t i = 0; i < el.size(); ++i) {
        if (i)
            out += sep;
        // Undefined and null leave an empty place between separators: [1, null, 2] gives "1,,2".
        if (!el[i].isEmptyOrNull())
            out += toString(el[i]);
    }
    return out;
}

Variant arrayJoin(NativeCall& c)
{
    JsObject& a = thisArray(c, "join");
    // Only a missing or undefined separator means a comma; an empty string joins without one.
    const QString sep = c.arg(0).isEmpty() ? QStringLiteral(",") : toString(c.arg(0));
    // A cycle (an array inside itself) gives an empty text where it repeats.
    static thread_local std::vector<const JsObject*> active;
    if (std::find(active.begin(), active.end(), &a) != active.end())
        return Variant(QString());
    active.push_back(&a);
    // The destructor takes the array off the list even when an element's conversion throws.
    // Otherwise it would count as active from then on, and later joins on this thread would give
    // empty text.
    struct Pop {
        ~Pop() { active.pop_back(); }
    } pop;
    return Variant(joinElements(a.elements(), sep, int(active.size())));
}

Variant arrayToString(NativeCall& c)
{
    JsObject* o = jsObjectOf(c.thisValue);
    if (!o || !o->isArray())
        return objectToString(c);
    // A fresh call without arguments, so whatever toString was given cannot turn into a separator.
    NativeCall j;
    j.thisValue = c.thisValue;
    return arrayJoin(j);
}

Variant arrayReverse(NativeCall& c)
{
    JsObject& a = thisArray(c, "reverse");
    std::reverse(a.elements().begin(), a.elements().end());
    return c.thisValue;
}

// A merge sort that stays within bounds whatever the comparator answers.
template <class Less>
void mergeSort(std::vector<Variant>& v, Less less)
{
    // Works bottom up without recursion: runs of 1, 2, 4 and so on are merged in pairs from v into
    // tmp, and the two are swapped after each pass. Five elements take three passes.
    std::vector<Variant> tmp(v.size());
    for (size_t width = 1; width < v.size(); width *= 2) {
        for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
            // The last pair of runs may be short or have no right half; both ends are cut to the
            // size.
            const size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
            size_t i = lo, j = mid, k = lo;
            // The right element goes first only when it is strictly less, so equal ones keep their
            // order and the sort is stable. The bounds depend on the indices alone, not on what
            // less() answers.
            while (i < mid && j < hi)
                tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid)
                tmp[k++] = v[i++];
            while (j < hi)
                tmp[k++] = v[j++];
        }
        v.swap(tmp);
    }
}

Variant arraySort(NativeCall& c)
{
    JsObject& a = thisArray(c, "sort");
    const Variant cmp = c.arg(0);
    if (!cmp.isEmpty() && !isCallable(cmp))
        typeError(QStringLiteral("The comparison function must be either a function or undefined"));
    std::vector<Variant> v = a.elements(); // sorted aside: an error in the comparator leaves the array as it was
    // Undefined goes to the end without the comparator being asked. Without a comparator the texts
    // are compared, so 10 sorts before 9.
    mergeSort(v, [&](const Variant& x, const Variant& y) {
        if (x.isEmpty())
            return false;
        if (y.isEmpty())
            return true;
        if (cmp.isEmpty())
            return toString(x) < toString(y);
        Variant args[2] = { x, y };
        return toNumber(callValue(cmp, Variant(), args, 2)) < 0;
    });
    // The sorted copy replaces the contents as a whole, so changes the comparator made to the
    // array are overwritten.
    a.elements() = std::move(v);
    return c.thisValue;
}

// The start of indexOf and lastIndexOf: a relative index (negative from the end) as a
// number, clamped in the double range before it becomes an index.
double fromIndex(const Variant& v, double len)
{
    const double d = toInteger(v);
    return d < 0 ? len + d : d;
}

Variant arrayIndexOf(NativeCall& c)
{
    JsObject& a = thisArray(c, "indexOf");
    const double len = double(a.elements().size());
    // A negative start that still lies before the first element after adding the length becomes 0:
    // with five elements -2 starts at 3 and -9 at 0. The loop then cuts a start beyond the end to
    // the length and finds nothing.
    const double from = std::max(0.0, c.argc > 1 ? fromIndex(c.arg(1), len) : 0.0);
    for (size_t i = size_t(std::min(from, len)); i < a.elements().size(); ++i)
        if (strictEquals(a.elements()[i], c.arg(0)))
            return numberValue(double(i));
    return Variant(-1);
}

Variant arrayLastIndexOf(NativeCall& c)
{
    JsObject& a = thisArray(c, "lastIndexOf");
    const double len = double(a.elements().size());
    // In an empty array len - 1 is -1, which the next test turns into "not found".
    const double from = std::min(len - 1, c.argc > 1 ? fromIndex(c.arg(1), len) : len - 1);
    if (from < 0)
        return Variant(-1);
    // The index is unsigned, so it is compared before being lowered; the body runs for from down
    // to 0.
    for (size_t i = size_t(from) + 1; i-- > 0;)
        if (strictEquals(a.elements()[i], c.arg(0)))
            return numberValue(double(i));
    return Variant(-1);
}

// Runs fn(element, index, array) over the elements present when the call began.
template <class Body>
void eachElement(NativeCall& c, const char* name, Body body)
{
    JsObject& a = thisArray(c, name);
    const Variant fn = callback(c);
    const size_t len = a.elements().size();
    // The length is fixed at the start, so elements the callback appends are not visited. The
    // second test is for a callback that shortens the array.
    for (size_t i = 0; i < len && i < a.elements().size(); ++i) {
        // The element is copied before the call, so body() gets the value as it was even if the
        // callback overwrites its place.
        Variant args[3] = { a.elements()[i], numberValue(double(i)), c.thisValue };
        // body() receives the callback's answer and the element, and ends the loop by returning
        // false.
        if (!body(callValue(fn, c.arg(1), args, 3), args[0]))
            return;
    }
}

Variant arrayForEach(NativeCall& c)
{
    eachElement(c, "forEach", [](const Variant&, const Variant&) { return true; });
    return Variant();
}

Variant arrayMap(NativeCall& c)
{
    std::vector<Variant> out;
    eachElement(c, "map", [&](const Variant& r, const Variant&) {
        out.push_back(r);
        return true;
    });
    return obj(newArray(std::move(out)));
}

Variant arrayFilter(NativeCall& c)
{
    std::vector<Variant> out;
    eachElement(c, "filter", [&](const Variant& r, const Variant& el) {
        // Keeps the element itself, not the callback's answer, which only decides.
        if (toBoolean(r))
            out.push_back(el);
        return true;
    });
    return obj(newArray(std::move(out)));
}

Variant arraySome(NativeCall& c)
{
    // An empty array leaves the starting value: false for some, true for every. Both stop at the
    // first answer that settles the result.
    bool any = false;
    eachElement(c, "some", [&](const Variant& r, const Variant&) {
        any = toBoolean(r);
        return !any;
    });
    return Variant(any);
}

Variant arrayEvery(NativeCall& c)
{
    bool all = true;
    eachElement(c, "every", [&](const Variant& r, const Variant&) {
        all = toBoolean(r);
        return all;
    });
    return Variant(all);
}

Variant reduceImpl(NativeCall& c, bool right)
{
    JsObject& a = thisArray(c, right ? "reduceRight" : "reduce");
    const Variant fn = callback(c);
    // Runs on a copy, so unlike forEach and its relatives it does not see changes the callback
    // makes.
    const std::vector<Variant> el = a.elements();
    const qsizetype n = qsizetype(el.size());
    qsizetype i = right ? n - 1 : 0;
    const qsizetype step = right ? -1 : 1;
    Variant acc;
    // The argument count is tested, not the value, so an explicit undefined is a real initial
    // value.
    if (c.argc > 1) {
        acc = c.argv[1];
    } else {
        if (n == 0)
            typeError(QStringLiteral("Reduce of empty array with no initial value"));
        // The first element in the direction of travel becomes the start and is not passed to the
        // callback as an element. Summing [1, 2, 3] gives two calls, (1, 2) and (3, 3).
        acc = el[size_t(i)];
        i += step;
    }
    // The index is signed because reduceRight ends by stepping down to -1.
    for (; i >= 0 && i < n; i += step) {
        Variant args[4] = { acc, el[size_t(i)], numberValue(double(i)), c.thisValue };
        acc = callValue(fn, Variant(), args, 4);
    }
    return acc;
}

Variant arrayReduce(NativeCall& c) { return reduceImpl(c, false); }
Variant arrayReduceRight(NativeCall& c) { return reduceImpl(c, true); }

// ---------------------------------------------------------------- String

Variant stringCtor(NativeCall& c)
{
    // The count tells String(), which is empty, from String(undefined), which is the text
    // "undefined". Without new the primitive is returned, with it a wrapper.
    Variant v = c.argc ? Variant(toString(c.argv[0])) : Variant(QString());
    if (!c.isNew)
        return v;
    return obj(toObject(v));
}

Variant stringFromCharCode(NativeCall& c)
{
    QString s;
    // Each argument keeps its low 16 bits: 65601 is 65536 + 65 and gives A. A character beyond
    // U+FFFF therefore needs two arguments, its surrogate halves.
    for (int i = 0; i < c.argc; ++i)
        s += QChar(char16_t(toUint32(c.argv[i]) & 0xFFFF));
    return Variant(s);
}

Variant stringValueOf(NativeCall& c)
{
    // Unlike the other string methods this one converts nothing: it takes a string or a String
    // object and raises a TypeError for the rest.
    if (c.thisValue.isString())
        return c.thisValue;
    JsObject* o = jsObjectOf(c.thisValue);
    if (!o || o->cls() != JsClass::String)
        typeError(QStringLiteral("String.prototype.valueOf requires that 'this' be a String"));
    return o->primitive();
}

Variant stringCharAt(NativeCall& c)
{
    const QString s = thisString(c, "charAt");
    const double i = toInteger(c.arg(0));
    // The range is tested in double before the cast, so an infinite position is simply outside.
    // Outside gives empty text here and NaN in charCodeAt.
    return Variant(i >= 0 && i < s.size() ? QString(s.at(qsizetype(i))) : QString());
}

Variant stringCharCodeAt(NativeCall& c)
{
    const QString s = thisString(c, "charCodeAt");
    const double i = toInteger(c.arg(0));
    return i >= 0 && i < s.size() ? Variant(int(s.at(qsizetype(i)).unicode())) : Variant(double(NAN));
}

Variant stringIndexOf(NativeCall& c)
{
    const QString s = thisString(c, "indexOf");
    // The start is held between 0 and the length, so a negative one searches from the beginning
    // and does not count from the end.
    const qsizetype from = qsizetype(std::min(std::max(toInteger(c.arg(1)), 0.0), double(s.size())));
    return Variant(int(s.indexOf(toString(c.arg(0)), from)));
}

Variant stringLastIndexOf(NativeCall& c)
{
    const QString s = thisString(c, "lastIndexOf");
    // toNumber is used here because NaN has to stay visible: a missing position means a search
    // from the end, while 0 looks only at the very start.
    const double n = toNumber(c.arg(1));
    const qsizetype from = std::isnan(n) ? s.size() : qsizetype(std::min(std::max(std::trunc(n), 0.0), double(s.size())));
    return Variant(int(s.lastIndexOf(toString(c.arg(0)), from)));
}

Variant stringSubstring(NativeCall& c)
{
    const QString s = thisString(c, "substring");
    const double len = double(s.size());
    // Negative positions become 0 here, and a start after the end is swapped with it:
    // "hello".substring(4, 1) takes 1 to 4 and gives "ell".
    double a = std::min(std::max(toInteger(c.arg(0)), 0.0), len);
    double b = c.arg(1).isEmpty() ? len : std::min(std::max(toInteger(c.arg(1)), 0.0), len);
    if (a > b)
        std::swap(a, b);
    return Variant(s.mid(qsizetype(a), qsizetype(b - a)));
}

Variant stringSubstr(NativeCall& c)
{
    const QString s = thisString(c, "substr");
    // The second argument is a length, not an end: "hello".substr(-3, 2) starts at 2 and gives
    // "ll". It is cut to what remains after the start.
    const qsizetype start = relIndex(c.arg(0), s.size(), 0);
    const double n = c.arg(1).isEmpty() ? double(s.size()) : std::max(toInteger(c.arg(1)), 0.0);
    return Variant(s.mid(start, qsizetype(std::min(n, double(s.size() - start)))));
}

Variant stringSlice(NativeCall& c)
{
    const QString s = thisString(c, "slice");
    // Both ends may count from the end of the text. Unlike substring, an end before the start is
    // not swapped and gives empty text.
    const qsizetype b = relIndex(c.arg(0), s.size(), 0), e = relIndex(c.arg(1), s.size(), s.size());
    return Variant(e > b ? s.mid(b, e - b) : QString());
}

Variant stringToUpper(NativeCall& c) { return Variant(thisString(c, "toUpperCase").toUpper()); }
Variant stringToLower(NativeCall& c) { return Variant(thisString(c, "toLowerCase").toLower()); }

Variant stringTrim(NativeCall& c)
{
    const QString s = thisString(c, "trim");
    qsizetype b = 0, e = s.size();
    // JavaScript counts the byte order mark as a blank, but QChar::isSpace does not. The second
    // loop stops at b, so a text of blanks alone gives an empty one.
    auto space = [](QChar ch) { return ch.isSpace() || ch == QChar(0xFEFF); };
    while (b < e && space(s.at(b)))
        ++b;
    while (e > b && space(s.at(e - 1)))
        --e;
    return Variant(s.mid(b, e - b));
}

Variant stringConcat(NativeCall& c)
{
    QString s = thisString(c, "concat");
    for (int i = 0; i < c.argc; ++i)
        s += toString(c.argv[i]);
    return Variant(s);
}

Variant stringLocaleCompare(NativeCall& c)
{
    const int r = QString::localeAwareCompare(thisString(c, "localeCompare"), toString(c.arg(0)));
    // Reduces the library's result to -1, 0 or 1, as only its sign has a meaning.
    return Variant(r < 0 ? -1 : r > 0 ? 1 : 0);
}

JsObject* regexpArg(const Variant& v)
{
    // Serves as test and conversion in one. The pointer is borrowed, so the Variant must stay
    // alive as long as it is used.
    JsObject* o = jsObjectOf(v);
    return o && o->cls() == JsClass::RegExp ? o : nullptr;
}

Variant matchArray(const QString& s, const RegExpMatch& m)
{
    std::vector<Variant> items;
    // Span 0 is the whole match and the rest are the groups. A negative start marks a group that
    // took no part, which becomes undefined and not empty text.
    for (const auto& [b, e] : m.spans)
        items.push_back(b < 0 ? Variant() : Variant(s.mid(b, e - b)));
    JsObjectPtr a = newArray(std::move(items));
    a->put(QStringLiteral("index"), numberValue(double(m.start())));
    a->put(QStringLiteral("input"), Variant(s));
    return obj(a);
}

void setLastIndex(JsObject& re, qsizetype v) { re.setOwn(QStringLiteral("lastIndex"), numberValue(double(v))); }

// lastIndex as a position; -1 when it lies beyond the text (a search there fails).
qsizetype lastIndexOf(JsObject& re, qsizetype length)
{
    // A missing or negative lastIndex counts as 0. One equal to the length is still valid, since
    // an empty match can lie at the end.
    const Variant* v = re.findProperty(QStringLiteral("lastIndex"));
    const double i = v ? std::max(0.0, toInteger(*v)) : 0.0;
    return i > double(length) ? -1 : qsizetype(i);
}

// RegExp.prototype.exec on text.
Variant regexpExecOn(JsObject& re, const QString& s)
{
    // Only a global expression reads or writes lastIndex. For /a/g on "aba" the first call matches
    // at 0 and stores 1, the second matches at 2 and stores 3, and the third finds nothing,
    // returns null and stores 0.
    const bool global = regexpFlag(re, 'g');
    const qsizetype from = global ? lastIndexOf(re, s.size()) : 0;
    RegExpMatch m;
    if (from < 0 || !regexpSearch(re, s, from, m)) {
        if (global)
            setLastIndex(re, 0);
        return Variant::null();
    }
    if (global)
        setLastIndex(re, m.end());
    return matchArray(s, m);
}

JsObject& thisRegExp(NativeCall& c)
{
    JsObject* re = regexpArg(c.thisValue);
    if (!re)
        typeError(QStringLiteral("RegExp method called on a value that is not a RegExp"));
    return *re;
}

Variant stringMatch(NativeCall& c)
{
    const QString s = thisString(c, "match");
    // rev keeps an expression built here alive for as long as re refers to it.
    Variant rev = regexpArg(c.arg(0)) ? c.arg(0) : newRegExp(c.arg(0).isEmpty() ? QString() : toString(c.arg(0)), QString());
    JsObject& re = *regexpArg(rev);
    // Without the g flag this is exec, groups and index included. With it the result is a plain
    // list of the matched texts.
    if (!regexpFlag(re, 'g'))
        return regexpExecOn(re, s);
    std::vector<Variant> all;
    qsizetype from = 0;
    RegExpMatch m;
    while (from <= s.size() && regexpSearch(re, s, from, m)) {
        all.push_back(Variant(s.mid(m.start(), m.end() - m.start())));
        from = m.end() == m.start() ? m.end() + 1 : m.end();
    }
    setLastIndex(re, 0);
    // No match is null, not an empty array.
    if (all.empty())
        return Variant::null();
    return obj(newArray(std::move(all)));
}

Variant stringSearch(NativeCall& c)
{
    const QString s = thisString(c, "search");
    Variant rev = regexpArg(c.arg(0)) ? c.arg(0) : newRegExp(toString(c.arg(0)), QString());
    RegExpMatch m;
    // The search starts at 0 whatever lastIndex holds, and only the position is returned.
    return Variant(regexpSearch(*regexpArg(rev), s, 0, m) ? int(m.start()) : -1);
}

// The replacement text with $$, $&, $`, $' and $n.
QString expandReplacement(const QString& repl, const QString& s, const RegExpMatch& m)
{
    QString out;
    for (qsizetype i = 0; i < repl.size(); ++i) {
        const QChar ch = repl.at(i);
        // A dollar at the very end has nothing after it and stands for itself.
        if (ch != u'$' || i + 1 >= repl.size()) {
            out += ch;
            continue;
        }
        const QChar n = repl.at(i + 1);
        if (n == u'$') {
            out += u'$';
            ++i;
        } else if (n == u'&') {
            out += s.mid(m.start(), m.end() - m.start());
            ++i;
        } else if (n == u'`') {
            out += s.left(m.start());
            ++i;
        } else if (n == u'\'') {
            out += s.mid(m.end());
            ++i;
        } else if (n.isDigit()) {
            int g = n.digitValue();
            qsizetype used = 1;
            // Two digits are read together only when such a group exists. With one group, "$12" is
            // group 1 followed by the character 2; with twelve groups it is group 12.
            if (i + 2 < repl.size() && repl.at(i + 2).isDigit() && g * 10 + repl.at(i + 2).digitValue() < int(m.spans.size())) {
                g = g * 10 + repl.at(i + 2).digitValue();
                used = 2;
            }
            if (g >= 1 && g < int(m.spans.size())) {
                const auto& [b, e] = m.spans[size_t(g)];
                // A group that took no part inserts nothing, but its reference is still used up.
                if (b >= 0)
                    out += s.mid(b, e - b);
                i += used;
            } else {
                // No such group: the dollar is copied and the digits follow as ordinary text, so
                // "$0" stays as written.
                out += ch;
            }
        } else {
            out += ch;
        }
    }
    return out;
}

Variant stringReplace(NativeCall& c)
{
    const QString s = thisString(c, "replace");
    const Variant& pat = c.arg(0);
    const Variant& rep = c.arg(1);
    const bool fn = isCallable(rep);
    const QString repText = fn ? QString() : toString(rep);
    // A function gets the match, its groups, the position and the whole text, and its answer is
    // used as it is. Only replacement text goes through the dollar expansion.
    auto replacement = [&](const RegExpMatch& m) {
        if (!fn)
            return expandReplacement(repText, s, m);
        std::vector<Variant> args;
        for (const auto& [b, e] : m.spans)
            args.push_back(b < 0 ? Variant() : Variant(s.mid(b, e - b)));
        args.push_back(numberValue(double(m.start())));
        args.push_back(Variant(s));
        return toString(callValue(rep, Variant(), args.data(), int(args.size())));
    };
    JsObject* re = regexpArg(pat);
    // A plain text pattern replaces its first occurrence only. It is dressed up as a match with
    // span 0 alone, so $& works and there are no groups: "a-b" with "-" and "[$&]" gives "a[-]b".
    if (!re) {
        const QString needle = toString(pat);
        const qsizetype at = s.indexOf(needle);
        if (at < 0)
            return Variant(s);
        RegExpMatch m;
        m.spans.emplace_back(at, at + needle.size());
        return Variant(s.left(at) + replacement(m) + s.mid(at + needle.size()));
    }
    const bool global = regexpFlag(*re, 'g');
    QString out;
    qsizetype from = 0, copied = 0;
    RegExpMatch m;
    while (from <= s.size() && regexpSearch(*re, s, from, m)) {
        out += s.mid(copied, m.start() - copied);
        out += replacement(m);
        copied = m.end();
        from = m.end() == m.start() ? m.end() + 1 : m.end();
        if (!global)
            break;
    }
    if (global)
        setLastIndex(*re, 0);
    out += s.mid(copied);
    return Variant(out);
}

Variant stringSplit(NativeCall& c)
{
    const QString s = thisString(c, "split");
    // Undefined means no limit. A negative number wraps around in toUint32, so -1 is in effect no
    // limit either.
    const uint32_t limit = c.arg(1).isEmpty() ? 0xFFFFFFFFu : toUint32(c.arg(1));
    std::vector<Variant> out;
    auto add = [&](Variant v) {
        // Pieces beyond the limit are dropped here, so the loops below need no test of their own.
        if (out.size() < limit)
            out.push_back(std::move(v));
    };
    if (limit == 0)
        return obj(newArray());
    if (c.arg(0).isEmpty()) {
        add(Variant(s));
        return obj(newArray(std::move(out)));
    }
    if (JsObject* re = regexpArg(c.arg(0))) {
        if (s.isEmpty()) {
            RegExpMatch m;
            // An empty text gives an empty array when the separator can match it, and otherwise an
            // array with the empty text.
            if (!regexpSearch(*re, s, 0, m))
                add(Variant(s));
            return obj(newArray(std::move(out)));
        }
        // p is where the current piece begins and q where the next search starts; q runs ahead of
        // p when a match there would cut off nothing.
        qsizetype p = 0, q = 0;
        RegExpMatch m;
        while (q < s.size()) {
            if (!regexpSearch(*re, s, q, m))
                break;
            // An empty match at the end of the text is no separator; without this the result would
            // get an extra empty piece.
            if (m.end() == m.start() && m.start() >= s.size())
                break;
            if (m.end() == p || (m.end() == m.start() && m.start() == p)) {
                q = std::max(q, m.start()) + 1;
                continue;
            }
            add(Variant(s.mid(p, m.start() - p)));
            // Groups of the separator go into the result between the pieces: "a1b" with /(\d)/
            // gives "a", "1", "b".
            for (size_t g = 1; g < m.spans.size(); ++g)
                add(m.spans[g].first < 0 ? Variant() : Variant(s.mid(m.spans[g].first, m.spans[g].second - m.spans[g].first)));
            p = m.end();
            q = p == m.start() ? p + 1 : p;
        }
        // The rest is added even when empty, so a text that ends in a separator has an empty last
        // piece.
        add(Variant(s.mid(p)));
        return obj(newArray(std::move(out)));
    }
    const QString sep = toString(c.arg(0));
    if (sep.isEmpty()) {
        // Splits into UTF-16 units, so a character beyond U+FFFF comes apart into its two halves.
        for (QChar ch : s)
            add(Variant(QString(ch)));
    } else {
        for (const QString& part : s.split(sep))
            add(Variant(part));
    }
    return obj(newArray(std::move(out)));
}

// ---------------------------------------------------------------- Number, Boolean, globals

Variant numberCtor(NativeCall& c)
{
    // Number() without an argument is 0, while an explicit undefined goes through toNumber.
    const Variant v = numberValue(c.argc ? toNumber(c.argv[0]) : 0.0);
    return c.isNew ? obj(toObject(v)) : v;
}

Variant numberToFixed(NativeCall& c)
{
    const double d = thisNumber(c);
    const double digits = toInteger(c.arg(0));
    // The digit count is checked before the number is looked at, so a bad count is an error even
    // for NaN.
    if (digits < 0 || digits > 20)
        throwError(QStringLiteral("RangeError"), QStringLiteral("toFixed() digits argument must be between 0 and 20"));
    if (std::isnan(d))
        return Variant(QStringLiteral("NaN"));
    // From 1e21 on the general number text is used and the digit count is ignored.
    if (std::fabs(d) >= 1e21)
        return Variant(numberToString(d));
    // A negative number keeps its sign however it rounds ("-0.00"); negative zero has none.
    return Variant(QString::number(d == 0 ? 0.0 : d, 'f', int(digits)));
}

// "1.5e+3": no leading zeros in the exponent, a sign always.
QString exponentForm(QString s)
{
    const qsizetype e = s.indexOf(u'e');
    if (e < 0)
        return s;
    // Skips the e and its sign, then strips zeros but leaves one digit: "1.5e+03" becomes "1.5e+3"
    // and "1e+00" becomes "1e+0".
    QString exp = s.mid(e + 2);
    while (exp.size() > 1 && exp.startsWith(u'0'))
        exp.remove(0, 1);
    return s.left(e + 2) + exp;
}

Variant numberToExponential(NativeCall& c)
{
    const double d = thisNumber(c);
    const Variant& fd = c.arg(0);
    const double digits = toInteger(fd);
    // NaN and the infinities return before the range check, so a bad digit count goes unnoticed
    // for them.
    if (std::isnan(d) || std::isinf(d))
        return Variant(numberToString(d));
    if (digits < 0 || digits > 20)
        throwError(QStringLiteral("RangeError"), QStringLiteral("toExponential() argument must be between 0 and 20"));
    // Turns negative zero into plain zero so that no sign is printed.
    const double x = d == 0 ? 0.0 : d;
    // Without a digit count, as many digits as the number needs.
    return Variant(exponentForm(QString::number(x, 'e', fd.isEmpty() ? QLocale::FloatingPointShortest : int(digits))));
}

Variant numberToPrecision(NativeCall& c)
{
    const double d = thisNumber(c);
    if (c.arg(0).isEmpty())
        return Variant(numberToString(d));
    const double p = toInteger(c.arg(0));
    if (p < 1 || p > 21)
        throwError(QStringLiteral("RangeError"), QStringLiteral("toPrecision() argument must be between 1 and 21"));
    if (std::isnan(d) || std::isinf(d))
        return Variant(numberToString(d));
    // e is the decimal exponent and p the count of significant digits. For 1234.5, e is 3: with p
    // = 6 there are 6 - 1 - 3 = 2 decimals, "1234.50"; with p = 2 the number has more places than
    // digits and becomes "1.2e+3".
    const int e = d == 0 ? 0 : int(std::floor(std::log10(std::fabs(d))));
    if (e < -6 || e >= int(p))
        return Variant(QString::number(d, 'e', int(p) - 1).replace(QStringLiteral("e+0"), QStringLiteral("e+")).replace(QStringLiteral("e-0"), QStringLiteral("e-")));
    return Variant(QString::number(d, 'f', std::max(0, int(p) - 1 - e)));
}

Variant numberProtoToString(NativeCall& c)
{
    const double d = thisNumber(c);
    // Undefined means base 10. toLocaleString is registered with this same function.
    const double radix = c.arg(0).isEmpty() ? 10 : toInteger(c.arg(0));
    if (radix < 2 || radix > 36)
        throwError(QStringLiteral("RangeError"), QStringLiteral("toString() radix must be between 2 and 36"));
    return Variant(numberToString(d, int(radix)));
}

Variant numberValueOf(NativeCall& c) { return numberValue(thisNumber(c)); }

Variant booleanCtor(NativeCall& c)
{
    const Variant v(toBoolean(c.arg(0)));
    return c.isNew ? obj(toObject(v)) : v;
}

Variant booleanToString(NativeCall& c)
{
    JsObject* o = jsObjectOf(c.thisValue);
    const Variant v = o && o->cls() == JsClass::Boolean ? o->primitive() : c.thisValue;
    if (v.kind() != Variant::Kind::Boolean)
        typeError(QStringLiteral("Boolean.prototype.toString requires that 'this' be a Boolean"));
    return Variant(toString(v));
}

Variant booleanValueOf(NativeCall& c)
{
    JsObject* o = jsObjectOf(c.thisValue);
    return o && o->cls() == JsClass::Boolean ? o->primitive() : c.thisValue;
}

Variant globalParseInt(NativeCall& c)
{
    QString s = toString(c.arg(0)).trimmed();
    int radix = int(toInt32(c.arg(1)));
    bool neg = false;
    if (s.startsWith(u'-') || s.startsWith(u'+')) {
        neg = s.startsWith(u'-');
        s = s.mid(1);
    }
    // The prefix counts only when the base is open or 16, and after the sign is gone: "-0x1F"
    // gives -31.
    if ((radix == 0 || radix == 16) && (s.startsWith(QLatin1String("0x")) || s.startsWith(QLatin1String("0X")))) {
        s = s.mid(2);
        radix = 16;
    }
    // A leading zero does not mean octal: "010" is 10.
    if (radix == 0)
        radix = 10;
    if (radix < 2 || radix > 36)
        return Variant(double(NAN));
    double v = 0;
    qsizetype i = 0;
    for (; i < s.size(); ++i) {
        const QChar ch = s.at(i);
        // 99 is above every permitted base and so ends the number. Digits of other scripts pass
        // isDigit(), so the next test turns them into 99 as well.
        int d = ch.isDigit() ? ch.digitValue() : (ch.toLower() >= u'a' && ch.toLower() <= u'z') ? ch.toLower().unicode() - 'a' + 10 : 99;
        if (ch.unicode() > 127)
            d = 99;
        if (d >= radix)
            break;
        // Adds up in double, so long input loses precision where an integer would overflow.
        v = v * radix + d;
    }
    // At least one digit is needed. What follows the digits is ignored, so "12px" is 12 and "px"
    // is NaN.
    if (i == 0)
        return Variant(double(NAN));
    return numberValue(neg ? -v : v);
}

Variant globalParseFloat(NativeCall& c)
{
    const QString s = toString(c.arg(0)).trimmed();
    // Takes the longest number at the start and ignores the rest: "3.5em" gives 3.5, since the
    // exponent part counts only with its digits. The expression is compiled once and shared by
    // later calls.
    static const QRegularExpression lead(QStringLiteral("^[+-]?(Infinity|(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = lead.match(s);
    if (!m.hasMatch())
        return Variant(double(NAN));
    return numberValue(stringToNumber(m.captured(0)));
}

// Both tests convert first, so a text that is no number makes isNaN true.
Variant globalIsNaN(NativeCall& c) { return Variant(bool(std::isnan(toNumber(c.arg(0))))); }
Variant globalIsFinite(NativeCall& c) { return Variant(bool(std::isfinite(toNumber(c.arg(0))))); }

[[noreturn]] void uriMalformed() { throwError(QStringLiteral("URIError"), QStringLiteral("URI malformed")); }

Variant uriEncode(NativeCall& c, const char* keep)
{
    const QString s = toString(c.arg(0));
    // A surrogate without its other half has no UTF-8 form.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate())
                uriMalformed();
            // Steps over the second half of a valid pair, which would otherwise be taken for a
            // lone one.
            ++i;
        } else if (s.at(i).isLowSurrogate()) {
            uriMalformed();
        }
    }
    // Each UTF-8 byte outside letters, digits and keep becomes a percent escape: U+00E9 is the
    // bytes C3 A9 and gives "%C3%A9".
    return Variant(QString::fromLatin1(s.toUtf8().toPercentEncoding(QByteArray(keep))));
}

// The component form also escapes the characters that divide a URI, such as / and &; encodeURI
// leaves them so that a whole URI keeps its structure.
Variant globalEncodeURIComponent(NativeCall& c) { return uriEncode(c, "!'()*-._~"); }
Variant globalEncodeURI(NativeCall& c) { return uriEncode(c, "!'()*-._~;/?:@&=+$,#"); }

// The byte of "%XY" at s[at]; -1 when the escape is cut short or not hexadecimal.
int escapedByte(const QString& s, qsizetype at)
{
    if (at + 2 >= s.size() || s.at(at) != u'%')
        return -1;
    bool ok = false;
    const int b = QStringView(s).mid(at + 1, 2).toInt(&ok, 16);
    // Both characters are tested one by one because toInt also accepts a sign: "%+1" converts but
    // is no escape.
    const auto hex = [](QChar ch) { return ch.unicode() < 128 && std::isxdigit(ch.unicode()); };
    return ok && hex(s.at(at + 1)) && hex(s.at(at + 2)) ? b : -1;
}

// Escapes of UTF-8 back to text; escapes of characters in `reserved` stay as written. A
// broken escape or a byte sequence that is no character raises URIError.
QString uriDecode(const QString& s, const char* reserved)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype k = 0; k < s.size(); ++k) {
        if (s.at(k) != u'%') {
            out += s.at(k);
            continue;
        }
        const qsizetype start = k;
        const int b = escapedByte(s, k);
        if (b < 0)
            uriMalformed();
        // k now rests on the last digit of the escape; the loop's own step moves past it.
        k += 2;
        if (b < 0x80) {
            // strchr also finds the terminating zero, so byte 0 is kept away from it. With /
            // reserved, "%2F" is copied unchanged; with nothing reserved it becomes a slash.
            if (b != 0 && std::strchr(reserved, b))
                out += QStringView(s).mid(start, 3);
            else
                out += QChar(char16_t(b));
            continue;
        }
        // The first byte gives the length of the sequence. 0x80 to 0xBF can only continue one, so
        // n is 1 there and the next test refuses it along with 0xF8 and above.
        const int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (n == 1 || b >= 0xF8)
            uriMalformed();
        // The mask leaves the payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
        // "%E2%82%AC" starts with 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, the euro
        // sign U+20AC.
        char32_t v = char32_t(b & (0x7F >> n));
        for (int j = 1; j < n; ++j) {
            // Each further byte must be an escape of its own right behind the last one, with the
            // top bits 10.
            const int cont = escapedByte(s, k + 1);
            if (cont < 0 || (cont & 0xC0) != 0x80)
                uriMalformed();
            v = (v << 6) | char32_t(cont & 0x3F);
            k += 3;
        }
        // The smallest value that needs n bytes, indexed by n. "%C0%80" decodes to 0, which is
        // below 0x80, so it is refused.
        static const char32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (v < least[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            uriMalformed(); // an overlong form, beyond Unicode, or a surrogate
        // Values above U+FFFF become a surrogate pair here.
        out += QString::fromUcs4(&v, 1);
    }
    return out;
}

Variant globalDecodeURIComponent(NativeCall& c) { return Variant(uriDecode(toString(c.arg(0)), "")); }
Variant globalDecodeURI(NativeCall& c) { return Variant(uriDecode(toString(c.arg(0)), ";/?:@&=+$,#")); }

// ---------------------------------------------------------------- Math

#define MATH1(NAME, EXPR) \
    Variant math_##NAME(NativeCall& c) \
    { \
        const double x = toNumber(c.arg(0)); \
        return numberValue(EXPR); \
    }
// Each entry defines a function math_NAME, and its expression must call the argument x. round
// takes halves upward, so 2.5 gives 3 and -2.5 gives -2, and a negative number that rounds to zero
// gives negative zero. Infinities and NaN pass through it unchanged.
MATH1(abs, std::fabs(x))
MATH1(acos, std::acos(x))
MATH1(asin, std::asin(x))
MATH1(atan, std::atan(x))
MATH1(ceil, std::ceil(x))
MATH1(cos, std::cos(x))
MATH1(exp, std::exp(x))
MATH1(floor, std::floor(x))
MATH1(log, std::log(x))
MATH1(sin, std::sin(x))
MATH1(sqrt, std::sqrt(x))
MATH1(tan, std::tan(x))
MATH1(round, std::isfinite(x) ? std::floor(x + 0.5) == 0 && x < 0 ? -0.0 : std::floor(x + 0.5) : x)
#undef MATH1

Variant math_atan2(NativeCall& c) { return numberValue(std::atan2(toNumber(c.arg(0)), toNumber(c.arg(1)))); }
Variant math_pow(NativeCall& c)
{
    const double b = toNumber(c.arg(0)), e = toNumber(c.arg(1));
    // C's pow answers 1 for a base of 1 with a NaN exponent and for 1 or -1 with an infinite one;
    // JavaScript wants NaN in these cases.
    if (std::isnan(e) || (std::fabs(b) == 1 && std::isinf(e)))
        return Variant(double(NAN));
    return numberValue(std::pow(b, e));
}
Variant math_random(NativeCall&) { return Variant(QRandomGenerator::global()->generateDouble()); }

Variant mathMinMax(NativeCall& c, bool isMax)
{
    // The start value loses against any number and is the result without arguments: Math.max() is
    // -Infinity.
    double r = isMax ? -INFINITY : INFINITY;
    for (int i = 0; i < c.argc; ++i) {
        const double x = toNumber(c.argv[i]);
        // One NaN decides the result, and the arguments after it are no longer converted.
        if (std::isnan(x))
            return Variant(double(NAN));
        // Positive and negative zero compare equal, so the sign bit is asked: max prefers the
        // positive one and min the negative one.
        if (isMax ? (x > r || (x == 0 && r == 0 && !std::signbit(x))) : (x < r || (x == 0 && r == 0 && std::signbit(x))))
            r = x;
    }
    return numberValue(r);
}
Variant math_max(NativeCall& c) { return mathMinMax(c, true); }
Variant math_min(NativeCall& c) { return mathMinMax(c, false); }

// ---------------------------------------------------------------- RegExp, Error

Variant regexpCtor(NativeCall& c)
{
    if (JsObject* re = regexpArg(c.arg(0))) {
        // Without new flags, a plain call hands back the same expression, while new builds another
        // from its source and flags. The flags are kept as the object's primitive.
        if (c.arg(1).isEmpty())
            return c.isNew ? newRegExp(toString(*re->findProperty(QStringLiteral("source"))), re->primitive().toString()) : c.arg(0);
        return newRegExp(toString(*re->findProperty(QStringLiteral("source"))), toString(c.arg(1)));
    }
    return newRegExp(c.arg(0).isEmpty() ? QString() : toString(c.arg(0)), c.arg(1).isEmpty() ? QString() : toString(c.arg(1)));
}

Variant regexpExec(NativeCall& c) { return regexpExecOn(thisRegExp(c), toString(c.arg(0))); }
// Runs the full exec, so testing a global expression also moves its lastIndex.
Variant regexpTest(NativeCall& c) { return Variant(!regexpExecOn(thisRegExp(c), toString(c.arg(0))).isNull()); }
Variant regexpToString(NativeCall& c)
{
    JsObject& re = thisRegExp(c);
    return Variant(u'/' + toString(*re.findProperty(QStringLiteral("source"))) + u'/' + re.primitive().toString());
}

Variant errorCtorOf(NativeCall& c, const QString& kind)
{
    JsObjectPtr e = newError(kind, c.arg(0).isEmpty() ? QString() : toString(c.arg(0)));
    // Without a message the own property is taken off again, so the empty one on the prototype
    // shows through.
    if (c.arg(0).isEmpty())
        e->remove(QStringLiteral("message"));
    return obj(e);
}

Variant errorToString(NativeCall& c)
{
    // Both parts are read as ordinary members, so this works on any object with a name and a
    // message. The colon appears only when neither is empty.
    const Variant name = getMember(c.thisValue, QStringLiteral("name"));
    const Variant msg = getMember(c.thisValue, QStringLiteral("message"));
    const QString n = name.isEmpty() ? QStringLiteral("Error") : toString(name);
    const QString m = msg.isEmpty() ? QString() : toString(msg);
    if (m.isEmpty())
        return Variant(n);
    if (n.isEmpty())
        return Variant(m);
    return Variant(n + QStringLiteral(": ") + m);
}

std::shared_ptr<JsFunction> constructor(Realm& r, const char* name, NativeFn fn, int arity, const JsObjectPtr& proto)
{
    auto f = newNativeFunction(QString::fromLatin1(name), fn, arity);
    // Ties the pair together: the function gets its prototype, which script can neither list nor
    // reconfigure, and the prototype gets its constructor. The function then becomes a global
    // under the same name.
    f->put(QStringLiteral("prototype"), obj(proto), Hidden | Permanent);
    proto->put(QStringLiteral("constructor"), obj(f), Hidden);
    r.setGlobal(name, obj(f));
    return f;
}

template <int N>
Variant errorCtorN(NativeCall& c);

// The template argument of errorCtorN is an index into this list, and buildBuiltins() goes through
// it by the same numbers. A new kind must be added in both places, in the same order.
const char* const errorNames[] = { "Error", "TypeError", "RangeError", "SyntaxError", "ReferenceError", "EvalError", "URIError" };

template <int N>
Variant errorCtorN(NativeCall& c)
{
    // The kind is part of the function's type, so all of these share the plain native signature
    // and need no extra data.
    return errorCtorOf(c, QString::fromLatin1(errorNames[N]));
}

// Makes the object directly with its parent, since the creation functions depend on prototypes the
// realm does not have yet.
JsObjectPtr prototype(JsClass cls, const JsObjectPtr& parent) { return std::make_shared<JsObject>(cls, parent); }

template <class T>
JsObjectPtr prototype(const JsObjectPtr& parent) { return std::make_shared<T>(parent); }

} // namespace

// The order matters: the prototypes come first because each function and object made afterwards
// takes its own from the realm. Methods, constructors and globals follow.
void buildBuiltins(Realm* r)
{
    r->setProto(Realm::ObjectProto, prototype(JsClass::Object, nullptr));
    // This prototype is itself a function object, hence the template form.
    r->setProto(Realm::FunctionProto, prototype<JsFunction>(r->objectProto()));
    // From here, newObject & co. can be used.
    r->setProto(Realm::ArrayProto, prototype(JsClass::Array, r->objectProto()));
    r->setProto(Realm::StringProto, prototype(JsClass::String, r->objectProto()));
    // The String, Number and Boolean prototypes carry a primitive because their class makes the
    // methods unwrap them: valueOf on Number.prototype gives 0.
    r->stringProto()->primitive() = Variant(QString());
    r->setProto(Realm::NumberProto, prototype(JsClass::Number, r->objectProto()));
    r->numberProto()->primitive() = Variant(0);
    r->setProto(Realm::BooleanProto, prototype(JsClass::Boolean, r->objectProto()));
    r->booleanProto()->primitive() = Variant(false);
    // These three are plain objects by class, so the RegExp methods refuse RegExp.prototype itself
    // with a TypeError.
    r->setProto(Realm::DateProto, prototype(JsClass::Object, r->objectProto()));
    r->setProto(Realm::RegExpProto, prototype(JsClass::Object, r->objectProto()));
    r->setProto(Realm::ErrorProto, prototype(JsClass::Object, r->objectProto()));

    const JsObjectPtr& op = r->objectProto();
    method(op, "hasOwnProperty", objectHasOwn, 1);
    method(op, "toString", objectToString, 0);
    method(op, "toLocaleString", objectToString, 0);
    method(op, "valueOf", objectValueOf, 0);
    method(op, "isPrototypeOf", objectIsPrototypeOf, 1);
    method(op, "propertyIsEnumerable", objectPropertyIsEnumerable, 1);
    // The constructor is kept only to attach the functions that are called on Object itself.
    auto objectF = constructor(*r, "Object", objectCtor, 1, op);
    method(objectF, "keys", objectKeys, 1);
    method(objectF, "create", objectCreate, 2);
    method(objectF, "getPrototypeOf", objectGetPrototypeOf, 1);
    method(objectF, "defineProperty", objectDefineProperty, 3);

    const JsObjectPtr& fp = r->functionProto();
    method(fp, "call", functionCall, 1);
    method(fp, "apply", functionApply, 2);
    method(fp, "bind", functionBind, 1);
    method(fp, "toString", functionToString, 0);
    constructor(*r, "Function", functionCtor, 1, fp);

    // The last number is the declared count of parameters, not a limit. indexOf declares one and
    // still reads a second, the start position.
    const JsObjectPtr& ap = r->arrayProto();
    method(ap, "push", arrayPush, 1);
    method(ap, "pop", arrayPop, 0);
    method(ap, "shift", arrayShift, 0);
    method(ap, "unshift", arrayUnshift, 1);
    method(ap, "slice", arraySlice, 2);
    method(ap, "splice", arraySplice, 2);
    method(ap, "concat", arrayConcat, 1);
    method(ap, "join", arrayJoin, 1);
    method(ap, "toString", arrayToString, 0);
    method(ap, "reverse", arrayReverse, 0);
    method(ap, "sort", arraySort, 1);
    method(ap, "indexOf", arrayIndexOf, 1);
    method(ap, "lastIndexOf", arrayLastIndexOf, 1);
    method(ap, "forEach", arrayForEach, 1);
    method(ap, "map", arrayMap, 1);
    method(ap, "filter", arrayFilter, 1);
    method(ap, "some", arraySome, 1);
    method(ap, "every", arrayEvery, 1);
    method(ap, "reduce", arrayReduce, 1);
    method(ap, "reduceRight", arrayReduceRight, 1);
    auto arrayF = constructor(*r, "Array", arrayCtor, 1, ap);
    method(arrayF, "isArray", arrayIsArray, 1);

    const JsObjectPtr& sp = r->stringProto();
    method(sp, "charAt", stringCharAt, 1);
    method(sp, "charCodeAt", stringCharCodeAt, 1);
    method(sp, "indexOf", stringIndexOf, 1);
    method(sp, "lastIndexOf", stringLastIndexOf, 1);
    method(sp, "substring", stringSubstring, 2);
    method(sp, "substr", stringSubstr, 2);
    method(sp, "slice", stringSlice, 2);
    method(sp, "split", stringSplit, 2);
    method(sp, "replace", stringReplace, 2);
    method(sp, "match", stringMatch, 1);
    method(sp, "search", stringSearch, 1);
    method(sp, "toUpperCase", stringToUpper, 0);
    method(sp, "toLowerCase", stringToLower, 0);
    // The locale forms share the plain functions, so they give the same result under any locale.
    method(sp, "toLocaleUpperCase", stringToUpper, 0);
    method(sp, "toLocaleLowerCase", stringToLower, 0);
    method(sp, "trim", stringTrim, 0);
    method(sp, "concat", stringConcat, 1);
    method(sp, "localeCompare", stringLocaleCompare, 1);
    method(sp, "toString", stringValueOf, 0);
    method(sp, "valueOf", stringValueOf, 0);
    auto stringF = constructor(*r, "String", stringCtor, 1, sp);
    method(stringF, "fromCharCode", stringFromCharCode, 1);

    const JsObjectPtr& np = r->numberProto();
    method(np, "toFixed", numberToFixed, 1);
    method(np, "toPrecision", numberToPrecision, 1);
    method(np, "toExponential", numberToExponential, 1);
    method(np, "toString", numberProtoToString, 1);
    method(np, "toLocaleString", numberProtoToString, 0);
    method(np, "valueOf", numberValueOf, 0);
    auto numberF = constructor(*r, "Number", numberCtor, 1, np);
    // Hidden and Permanent together keep the constants out of enumeration and stop defineOwn from
    // making them configurable or visible.
    numberF->put(QStringLiteral("MAX_VALUE"), Variant(1.7976931348623157e308), Hidden | Permanent);
    numberF->put(QStringLiteral("MIN_VALUE"), Variant(5e-324), Hidden | Permanent);
    numberF->put(QStringLiteral("NaN"), Variant(double(NAN)), Hidden | Permanent);
    numberF->put(QStringLiteral("POSITIVE_INFINITY"), Variant(double(INFINITY)), Hidden | Permanent);
    numberF->put(QStringLiteral("NEGATIVE_INFINITY"), Variant(double(-INFINITY)), Hidden | Permanent);

    method(r->booleanProto(), "toString", booleanToString, 0);
    method(r->booleanProto(), "valueOf", booleanValueOf, 0);
    constructor(*r, "Boolean", booleanCtor, 1, r->booleanProto());

    // Math is a plain object and not a constructor; it only gathers functions and constants.
    JsObjectPtr math = newObject();
    r->setGlobal("Math", obj(math));
    method(math, "abs", math_abs, 1);
    method(math, "acos", math_acos, 1);
    method(math, "asin", math_asin, 1);
    method(math, "atan", math_atan, 1);
    method(math, "atan2", math_atan2, 2);
    method(math, "ceil", math_ceil, 1);
    method(math, "cos", math_cos, 1);
    method(math, "exp", math_exp, 1);
    method(math, "floor", math_floor, 1);
    method(math, "log", math_log, 1);
    method(math, "max", math_max, 2);
    method(math, "min", math_min, 2);
    method(math, "pow", math_pow, 2);
    method(math, "random", math_random, 0);
    method(math, "round", math_round, 1);
    method(math, "sin", math_sin, 1);
    method(math, "sqrt", math_sqrt, 1);
    method(math, "tan", math_tan, 1);
    const struct {
        const char* n;
        double v;
    } consts[] = { { "PI", M_PI }, { "E", M_E }, { "LN2", M_LN2 }, { "LN10", M_LN10 }, { "LOG2E", M_LOG2E }, { "LOG10E", M_LOG10E }, { "SQRT2", M_SQRT2 }, { "SQRT1_2", M_SQRT1_2 } };
    for (const auto& k : consts)
        math->put(QString::fromLatin1(k.n), Variant(k.v), Hidden | Permanent);

    method(r->regexpProto(), "exec", regexpExec, 1);
    method(r->regexpProto(), "test", regexpTest, 1);
    method(r->regexpProto(), "toString", regexpToString, 0);
    constructor(*r, "RegExp", regexpCtor, 2, r->regexpProto());

    // Defaults that errors inherit when they have no name or message of their own.
    r->errorProto()->put(QStringLiteral("name"), Variant(QStringLiteral("Error")), Hidden);
    r->errorProto()->put(QStringLiteral("message"), Variant(QString()), Hidden);
    method(r->errorProto(), "toString", errorToString, 0);
    constructor(*r, "Error", errorCtorN<0>, 1, r->errorProto());
    // Starts with TypeError, as Error itself is set up above. So kinds[i - 1] belongs to
    // errorNames[i], and both must keep the same order.
    const NativeFn kinds[] = { errorCtorN<1>, errorCtorN<2>, errorCtorN<3>, errorCtorN<4>, errorCtorN<5>, errorCtorN<6> };
    for (int i = 1; i <= 6; ++i) {
        // Each kind has its own prototype below Error's, so its errors are also instances of
        // Error. It is registered by name for the code that raises errors by kind.
        auto p = prototype(JsClass::Object, r->errorProto());
        p->put(QStringLiteral("name"), Variant(QString::fromLatin1(errorNames[i])), Hidden);
        p->put(QStringLiteral("message"), Variant(QString()), Hidden);
        r->setErrorKindProto(QString::fromLatin1(errorNames[i]), p);
        constructor(*r, errorNames[i], kinds[i - 1], 1, p);
    }

    // These create objects and functions of their own, so they come after the prototypes.
    addDateLibrary(*r);
    addJsonLibrary(*r);

    const struct {
        const char* n;
        NativeFn f;
        int a;
    } fns[] = { { "parseInt", globalParseInt, 2 },
                { "parseFloat", globalParseFloat, 1 },
                { "isNaN", globalIsNaN, 1 },
                { "isFinite", globalIsFinite, 1 },
                { "encodeURIComponent", globalEncodeURIComponent, 1 },
                { "encodeURI", globalEncodeURI, 1 },
                { "decodeURIComponent", globalDecodeURIComponent, 1 },
                { "decodeURI", globalDecodeURI, 1 } };
    // Global functions are plain function objects without a prototype property, unlike what
    // constructor() makes.
    for (const auto& f : fns)
        r->setGlobal(f.n, obj(newNativeFunction(QString::fromLatin1(f.n), f.f, f.a)));
    r->setGlobal("NaN", Variant(double(NAN)));
    r->setGlobal("Infinity", Variant(double(INFINITY)));
    r->setGlobal("undefined", Variant());
}

// Gives the other library files access to the helper above, which is local to this one; the JSON
// object is filled this way.
void defineMethod(const JsObjectPtr& target, const char* name, NativeFn fn, int arity) { method(target, name, fn, arity); }

std::shared_ptr<JsFunction> defineConstructor(Realm& r, const char* name, NativeFn fn, int arity, const JsObjectPtr& proto)
{
    return constructor(r, name, fn, arity, proto);
}

} // namespace vmo::script::js
