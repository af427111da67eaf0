// Conversions and tests of values: CInt, CLng, CByte, CDbl, CSng, CCur, CStr, CBool,
// CDate, Int, Fix, Round, IsNumeric, IsDate, IsEmpty, IsNull, IsObject, IsArray,
// TypeName, VarType, Eval (compiled where it is called).
#include "platform/rtti/dispatch.h"
#include "platform/script/vbscript/dates.h"
#include "platform/script/vbscript/library_support.h"

#include <cmath>
#include <limits>

namespace vmo::script::vbscript {
namespace detail {

namespace {

using rtti::CallArgs;
using Kind = Variant::Kind;

// longArg converts v to a whole number first and raises its own errors. The bounds here are
// inclusive, so CInt takes 32767 and raises Overflow for 32768. The narrowing casts in CInt and
// CByte rely on this check: without it they would silently wrap.
int ranged(const Variant& v, const char* routine, int low, int high)
{
    const int n = longArg(v, routine);
    if (n < low || n > high)
        raise(errnum::Overflow, QString::fromLatin1(routine));
    return n;
}

// The range is checked on the double before it is narrowed, because converting a double beyond the
// float range has no defined result in C++.
Variant toSingle(const Variant& v)
{
    const double d = doubleArg(v, "CSng");
    if (std::fabs(d) > double(std::numeric_limits<float>::max()))
        raise(errnum::Overflow, QStringLiteral("CSng"));
    return Variant::single(float(d));
}

// A Single has no kind of its own: it is a value of kind Double marked by its subtype, so a switch
// on the kind alone can't tell the two apart.
bool isSingle(const Variant& v) { return v.subtype() == Variant::Subtype::Single; }

// Int and Fix: the whole part, in the kind of the value.
Variant wholePart(const Variant& v0, bool floor)
{
    const Variant v = numericOf(v0);
    // The two differ only below zero: for -2.5 Int gives -3 and Fix gives -2.
    auto cut = [floor](double d) { return floor ? std::floor(d) : std::trunc(d); };
    switch (v.kind()) {
    // Null passes through without an error, and an Integer is already whole, so it comes back with
    // its subtype unchanged.
    case Kind::Null:
    case Kind::Integer: return v;
    case Kind::Currency: {
        const double d = cut(v.rawCurrency().toDouble());
        return Variant(Currency::fromDouble(d));
    }
    // A Date stays a Date, so Int of a moment with a time gives midnight of a day.
    case Kind::Date: return Variant::fromDate(cut(v.rawDouble()));
    default:
        // The Single test comes first because Variant built from a double would turn the result
        // into a Double.
        if (isSingle(v))
            return Variant::single(float(cut(v.rawDouble())));
        return Variant(cut(v.toDouble()));
    }
}

// Answers without raising. Empty counts as a number, while Null, a Date and an array fall to the
// default and do not.
bool isNumeric(const Variant& v)
{
    switch (v.kind()) {
    case Kind::Integer:
    case Kind::Int64:
    case Kind::Double:
    case Kind::Currency:
    case Kind::Boolean:
    case Kind::Empty: return true;
    // Only the success of the parse matters; the number read into d is dropped.
    case Kind::String: {
        double d = 0;
        return parseNumber(v.rawString(), d);
    }
    // An object is judged by its default value, through as many objects as that leads to. A null
    // object pointer, or an object that is not a ValueObject, is not numeric.
    case Kind::Object: {
        auto* value = v.rawObject() ? dynamic_cast<ValueObject*>(v.rawObject()) : nullptr;
        return value && isNumeric(value->defaultValue());
    }
    default: return false;
    }
}

} // namespace

// Each entry gives the script name, the smallest and largest number of arguments, and the body.
// Bodies pass their own name on to the helpers, so that an error names the routine the script
// called.
void registerConversions()
{
    addRoutine("CInt", 1, 1, [](CallArgs& a) { return Variant::smallint(int16_t(ranged(a[0], "CInt", -32768, 32767))); });
    addRoutine("CLng", 1, 1, [](CallArgs& a) { return Variant(longArg(a[0], "CLng")); });
    addRoutine("CByte", 1, 1, [](CallArgs& a) { return Variant::byte(uint8_t(ranged(a[0], "CByte", 0, 255))); });
    addRoutine("CDbl", 1, 1, [](CallArgs& a) { return Variant(doubleArg(a[0], "CDbl")); });
    addRoutine("CSng", 1, 1, [](CallArgs& a) { return toSingle(a[0]); });
    addRoutine("CCur", 1, 1, [](CallArgs& a) {
        const Variant v = numericOf(a[0]);
        if (v.isNull())
            raise(vberr::InvalidUseOfNull, QStringLiteral("CCur"));
        // A Currency is returned as it is, so its digits never go through a double and can't lose
        // precision.
        if (v.kind() == Kind::Currency)
            return v;
        const double d = v.toDouble();
        // Written as a negated "less than" so that a NaN fails too. Currency holds ten-thousandths
        // in 64 bits, and 922337203685477 times 10000 is just below the largest int64_t.
        if (!(std::fabs(d) < 922337203685477.0))
            raise(errnum::Overflow, QStringLiteral("CCur"));
        return Variant(Currency::fromDouble(d));
    });
    addRoutine("CStr", 1, 1, [](CallArgs& a) { return Variant(textArg(a[0], "CStr")); });
    addRoutine("CBool", 1, 1, [](CallArgs& a) { return Variant(boolArg(a[0], "CBool")); });
    // Text is parsed here and a failed parse is a type mismatch; a value of another kind is left
    // to dateArg.
    addRoutine("CDate", 1, 1, [](CallArgs& a) {
        if (a[0].isString()) {
            double d = 0;
            if (!parseDateText(a[0].rawString(), d))
                raise(errnum::TypeMismatch, QStringLiteral("CDate"));
            return Variant::fromDate(d);
        }
        return Variant::fromDate(dateArg(a[0], "CDate"));
    });
    addRoutine("Int", 1, 1, [](CallArgs& a) { return wholePart(a[0], true); });
    addRoutine("Fix", 1, 1, [](CallArgs& a) { return wholePart(a[0], false); });
    addRoutine("Round", 1, 2, [](CallArgs& a) {
        // Without the second argument the value is rounded to a whole number. The range check
        // below holds for every kind, even for an Integer that is then returned untouched.
        const int digits = given(a, 1) ? longArg(a[1], "Round") : 0;
        if (digits < 0 || digits > 15)
            invalidCall("Round");
        const Variant v = numericOf(a[0]);
        switch (v.kind()) {
        case Kind::Null:
        case Kind::Integer: return v;
        case Kind::Currency: {
            // Rounding is done on the scaled integer, in steps of scale. With 2 digits the step is
            // 100: 2.345 is held as 23450, becomes 234.5, goes to the even 234 and is stored as
            // 23400, which is 2.34. From 4 digits up the step is 1 and nothing changes.
            const int64_t scale = int64_t(std::pow(10.0, 4 - std::min(digits, 4)));
            const int64_t s = v.rawCurrency().scaled;
            return Variant(Currency::fromScaled(int64_t(roundHalfEven(double(s) / double(scale))) * scale));
        }
        default: {
            // Halves are judged on the decimal digits as written, not on the binary
            // neighbour: Round(2.675, 2) is 2.68.
            const double d = v.toDouble();
            const double scale = std::pow(10.0, digits);
            const double x = d * scale;
            double r = roundHalfEven(x);
            // The multiplication can leave x a hair off a true half, so an x within a relative
            // 1e-12 of one is treated as that half and goes to the even neighbour:
            // 100.50000000000001 gives 100, not 101. Exact halves are excluded, as roundHalfEven
            // has already settled them.
            const double half = std::floor(x) + 0.5;
            if (std::fabs(x - half) <= std::fabs(x) * 1e-12 && std::fabs(x - half) > 0)
                r = std::fmod(std::floor(x), 2.0) == 0 ? std::floor(x) : std::floor(x) + 1;
            const double out = r / scale;
            // The result keeps the kind of the argument: Single, Date or Double.
            if (isSingle(v))
                return Variant::single(float(out));
            return v.kind() == Kind::Date ? Variant::fromDate(out) : Variant(out);
        }
        }
    });
    addRoutine("IsNumeric", 1, 1, [](CallArgs& a) { return Variant(isNumeric(a[0])); });
    // Only a Date, or text that parseDateText accepts, is a date; a plain number gives False.
    addRoutine("IsDate", 1, 1, [](CallArgs& a) {
        if (a[0].kind() == Kind::Date)
            return Variant(true);
        double d = 0;
        return Variant(a[0].isString() && parseDateText(a[0].rawString(), d));
    });
    addRoutine("IsEmpty", 1, 1, [](CallArgs& a) { return Variant(a[0].isEmpty()); });
    addRoutine("IsNull", 1, 1, [](CallArgs& a) { return Variant(a[0].isNull()); });
    addRoutine("IsObject", 1, 1, [](CallArgs& a) { return Variant(a[0].isObject()); });
    addRoutine("IsArray", 1, 1, [](CallArgs& a) { return Variant(a[0].isArray()); });
    addRoutine("TypeName", 1, 1, [](CallArgs& a) { return Variant(typeName(a[0])); });
    addRoutine("VarType", 1, 1, [](CallArgs& a) { return Variant::smallint(int16_t(varType(a[0]))); });
    // Compiled where it is called (it needs the running routine's scope); the entry gives
    // its arity.
    addRoutine("Eval", 1, 1, [](CallArgs&) -> Variant { raise(errnum::InvalidCall, QStringLiteral("Eval")); });
}

} // namespace detail

using Kind = Variant::Kind;

// The subtype is read before the switch because kind Double needs it to tell Single from Double.
// An Integer without a Smallint or Byte subtype is a Long, code 3.
int varType(const Variant& v)
{
    const bool single = v.subtype() == Variant::Subtype::Single;
    switch (v.kind()) {
    case Kind::Empty: return 0;
    case Kind::Null: return 1;
    case Kind::Integer:
        switch (v.subtype()) {
        case Variant::Subtype::Smallint: return 2;
        case Variant::Subtype::Byte: return 17;
        default: return 3;
        }
    case Kind::Int64: return 20;
    case Kind::Double: return single ? 4 : 5;
    case Kind::Currency: return 6;
    case Kind::Date: return 7;
    case Kind::String: return 8;
    case Kind::Boolean: return 11;
    // An object with a default value reports the type of that value, while typeName reports the
    // class of the object itself, so the two can disagree about the same variable.
    case Kind::Object:
        if (auto* value = v.rawObject() ? dynamic_cast<ValueObject*>(v.rawObject()) : nullptr)
            return varType(value->defaultValue());
        return 9;
    case Kind::Array: return 8192 + 12;
    }
    return 0;
}

// The script's names are not those of Kind: "Integer" is the Smallint subtype, and a plain
// Kind::Integer is called "Long".
QString typeName(const Variant& v)
{
    const bool single = v.subtype() == Variant::Subtype::Single;
    switch (v.kind()) {
    case Kind::Empty: return QStringLiteral("Empty");
    case Kind::Null: return QStringLiteral("Null");
    case Kind::Integer:
        switch (v.subtype()) {
        case Variant::Subtype::Smallint: return QStringLiteral("Integer");
        case Variant::Subtype::Byte: return QStringLiteral("Byte");
        default: return QStringLiteral("Long");
        }
    case Kind::Int64: return QStringLiteral("LongLong");
    case Kind::Double: return single ? QStringLiteral("Single") : QStringLiteral("Double");
    case Kind::Currency: return QStringLiteral("Currency");
    case Kind::Date: return QStringLiteral("Date");
    case Kind::String: return QStringLiteral("String");
    case Kind::Boolean: return QStringLiteral("Boolean");
    // An object variable that holds no object still has kind Object, so the pointer is tested
    // before its class name is asked for.
    case Kind::Object: return v.rawObject() ? v.rawObject()->className() : QStringLiteral("Nothing");
    case Kind::Array: return QStringLiteral("Variant()");
    }
    return QString();
}

} // namespace vmo::script::vbscript
