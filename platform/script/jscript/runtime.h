#pragma once
// The JavaScript operations on values: conversions, operators, property access on script
// objects, native objects and primitives, calls and construction, and errors.

#include "platform/script/jscript/object.h"

namespace vmo::script::js {

// ---- errors

// Raises a script error whose exception value is a new error object of that kind
// ("TypeError", "RangeError", ...).
[[noreturn]] void throwError(const QString& kind, const QString& message);
// The value a catch clause receives for an error (the thrown value, or an error object
// made from a runtime error).
Variant caughtValue(const ScriptError& e);
// A script error carrying a thrown value.
ScriptError errorFromValue(const Variant& v);

// ---- conversions

double toNumber(const Variant& v);
QString toString(const Variant& v);
bool toBoolean(const Variant& v);
enum class Hint : uint8_t { Default, Number, String };
Variant toPrimitive(const Variant& v, Hint hint = Hint::Default);
int32_t toInt32(const Variant& v);
uint32_t toUint32(const Variant& v);
double toInteger(const Variant& v);
JsObjectPtr toObject(const Variant& v); // raises TypeError for undefined and null
QString typeOf(const Variant& v);
QString numberToString(double d);
QString numberToString(double d, int radix);
// A number as a value: Integer when it is a whole number that fits (and not -0).
inline Variant numberValue(double d)
{
    if (d >= -2147483648.0 && d <= 2147483647.0) {
        const int i = int(d);
        if (double(i) == d && (i != 0 || !std::signbit(d)))
            return Variant(i);
    }
    return Variant(d);
}
// Text to number by the language's rules ("" is 0, blanks trimmed, hex, Infinity).
double stringToNumber(const QString& s);
bool isCallable(const Variant& v);
// Array index of a key ("0", "12"; not "01"); -1 when none.
int64_t arrayIndexOf(const QString& key);
QString propertyKey(const Variant& v);

// ---- operators

enum class Op : uint8_t {
    Add, Sub, Mul, Div, Mod, Shl, Sar, Shr, BitAnd, BitOr, BitXor,
    Eq, Ne, StrictEq, StrictNe, Lt, Le, Gt, Ge, In, InstanceOf
};
Variant binary(Op op, const Variant& a, const Variant& b);
bool strictEquals(const Variant& a, const Variant& b);
bool looseEquals(const Variant& a, const Variant& b);
// a < b: 1 true, 0 false, -1 undefined (NaN)
int lessThan(const Variant& a, const Variant& b, bool leftFirst = true);
bool instanceOf(const Variant& v, const Variant& ctor);
bool hasProperty(const Variant& obj, const Variant& key);
// Native values (dates, variant arrays, currency) as script values, and back.
Variant fromNativeSlow(Variant v);
// What a native returned, as a script value: most kinds are the same value.
inline Variant fromNative(Variant v)
{
    switch (v.kind()) {
    case Variant::Kind::Int64:
    case Variant::Kind::Currency:
    case Variant::Kind::Date:
    case Variant::Kind::Array: return fromNativeSlow(std::move(v));
    default: return v;
    }
}
Variant toNative(const Variant& v);

// ---- properties

Variant getMember(const Variant& base, const QString& key);
Variant getIndex(const Variant& base, const Variant& key);
void setMember(const Variant& base, const QString& key, const Variant& value);
void setIndex(const Variant& base, const Variant& key, const Variant& value);
bool deleteMember(const Variant& base, const Variant& key);
// Array length (sets truncate or extend).
void setArrayLength(JsObject& a, double length);
// Keys of for-in: enumerable own and inherited properties, each once.
QStringList enumerableKeys(const Variant& v);

// ---- calls

// Calls a function value; raises TypeError when it is none.
Variant callValue(const Variant& fn, const Variant& thisValue, const Variant* argv, int argc);
Variant construct(const Variant& ctor, const Variant* argv, int argc);
// Calls a member of a native object with script arguments (reference objects give the
// by-reference arguments and get them back).
Variant callNativeMember(rtti::Dispatch* d, const rtti::MemberRef& ref, const Variant* argv, int argc, bool isCall);
Variant callNativeProc(const rtti::ProcInfo& p, const Variant* argv, int argc);

// The heap of the module running on this thread (null when none runs).
Heap* currentHeap();

} // namespace vmo::script::js
