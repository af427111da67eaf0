/*
 * Evaluates operators on script variants by the class library's own rules, as the implementation
 * behind the defaultOperators table. binaryOp handles two Integers and text itself, then hands
 * arithmetic to arith and And, Or and Xor to logic; both read text operands through numeric.
 * Comparisons go through variantEquals and variantCompare, which turn a VariantError of the
 * variant class into a ScriptError, as truthOf does. The functions keep no state, so there is no
 * order of calls to respect.
 */
#include "platform/script/value_ops.h"

#include "platform/rtti/dispatch.h"
#include "platform/script/error.h"

#include <cmath>
#include <limits>

namespace vmo::script {

using Kind = Variant::Kind;

namespace {

[[noreturn]] void invalidOp(const Variant& a, const Variant& b)
{
    throw ScriptError(QStringLiteral("Invalid variant operation (%1, %2)").arg(a.typeName(), b.typeName()),
                      QStringLiteral("EVariantError"));
}

// Numeric rank: 0 integer, 1 int64, 2 currency, 3 double, 4 date
int rank(const Variant& v)
{
    // arith takes the larger rank of its two operands to choose between whole-number, Currency and
    // double calculation. Kinds not listed, Double among them, fall to 3.
    switch (v.kind()) {
    case Kind::Empty:
    case Kind::Integer:
    case Kind::Boolean: return 0;
    case Kind::Int64: return 1;
    case Kind::Currency: return 2;
    case Kind::Date: return 4;
    default: return 3;
    }
}

// A text operand in arithmetic is read as a number.
Variant numeric(const Variant& v)
{
    // The narrowest reading is tried first, because the kind found here decides the rank: "12"
    // becomes Integer, "3000000000" Int64 and "1.5" Double. Text that fits none of them raises.
    if (v.isString()) {
        bool ok = false;
        const QString t = v.rawString().trimmed();
        const int i = t.toInt(&ok);
        if (ok)
            return Variant(i);
        const qlonglong l = t.toLongLong(&ok);
        if (ok)
            return Variant(int64_t(l));
        const double d = t.toDouble(&ok);
        if (ok)
            return Variant(d);
        throw ScriptError(QStringLiteral("Could not convert variant of type (String) into type (Double)"),
                          QStringLiteral("EVariantError"));
    }
    if (v.isObject() || v.isArray())
        throw ScriptError(QStringLiteral("Invalid variant operation"), QStringLiteral("EVariantError"));
    // Null and Empty pass through unchanged, so callers still have to deal with Null.
    return v;
}

Variant intResult(int64_t r)
{
    // 2147483647 stays Integer, while 2147483648 comes back as Int64.
    if (r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())
        return Variant(int(r));
    return Variant(r);
}

Variant arith(BinOp op, const Variant& x0, const Variant& y0)
{
    // Both operands are converted before the Null test, so "abc" with Null raises instead of
    // giving Null.
    const Variant x = numeric(x0), y = numeric(y0);
    if (x.isNull() || y.isNull())
        return Variant::null();
    const int r = std::max(rank(x), rank(y));
    // Division works in double whatever the operands are: 6 / 3 gives the Double 2. A zero divisor
    // raises rather than yielding infinity, and 0 / 0 has an error class of its own.
    if (op == BinOp::Div) {
        const double b = y.toDouble();
        if (b == 0) {
            const double a = x.toDouble();
            if (a == 0 || std::isnan(a))
                throw ScriptError(QStringLiteral("Invalid floating point operation"), QStringLiteral("EInvalidOp"));
            throw ScriptError(QStringLiteral("Floating point division by zero"), QStringLiteral("EZeroDivide"));
        }
        return Variant(x.toDouble() / b);
    }
    // Both operands become int64 first, and C++ truncates toward zero: -7 and 2 give -3 for IntDiv
    // and -1 for Mod.
    if (op == BinOp::IntDiv || op == BinOp::Mod) {
        const int64_t a = x.toInt64(), b = y.toInt64();
        if (b == 0)
            throw ScriptError(QStringLiteral("Division by zero"), QStringLiteral("EDivByZero"));
        if (b == -1)
            return op == BinOp::Mod ? Variant(0) : intResult(-a);
        return intResult(op == BinOp::IntDiv ? a / b : a % b);
    }
    // Two operands of rank 0 give Integer, or Int64 when the result needs it: 2147483647 + 1
    // becomes the Int64 2147483648. With an Int64 operand the result stays Int64 even when it is
    // small.
    if (r <= 1) {
        const int64_t a = x.toInt64(), b = y.toInt64();
        int64_t out = 0;
        bool overflow = false;
        switch (op) {
        case BinOp::Add: overflow = __builtin_add_overflow(a, b, &out); break;
        case BinOp::Sub: overflow = __builtin_sub_overflow(a, b, &out); break;
        default: overflow = __builtin_mul_overflow(a, b, &out); break;
        }
        if (overflow) {
            // The built-in leaves a wrapped value in out, so the result is computed again from the
            // operands as a Double, which gives up exactness for range.
            const double d = op == BinOp::Add ? double(a) + double(b) : op == BinOp::Sub ? double(a) - double(b) : double(a) * double(b);
            return Variant(d);
        }
        return r == 0 ? intResult(out) : Variant(out);
    }
    // Here at least one operand is Currency and the other is Currency or a whole number. Sums and
    // differences use the scaled integers and so avoid binary rounding; a product goes through
    // double.
    if (r == 2 && rank(x) >= 0 && rank(y) >= 0 && x.kind() != Kind::Double && y.kind() != Kind::Double) {
        const Currency a = x.toCurrency(), b = y.toCurrency();
        switch (op) {
        case BinOp::Add: return Variant(Currency::fromScaled(a.scaled + b.scaled));
        case BinOp::Sub: return Variant(Currency::fromScaled(a.scaled - b.scaled));
        default: return Variant(Currency::fromDouble(a.toDouble() * b.toDouble()));
        }
    }
    const double a = x.toDouble(), b = y.toDouble();
    double out = op == BinOp::Add ? a + b : op == BinOp::Sub ? a - b : a * b;
    // A date moved by a number stays a date: date 10 plus 2 is date 12. The difference of two
    // dates is a plain number, 10 - 7 = 3, and so is a product.
    if (r == 4 && op != BinOp::Mul && !(x.kind() == Kind::Date && y.kind() == Kind::Date && op == BinOp::Sub))
        return Variant::fromDate(out);
    return Variant(out);
}

Variant logic(BinOp op, const Variant& a, const Variant& b)
{
    // Two Booleans give a Boolean. In all three switches of this function the default case stands
    // for Xor.
    if (a.kind() == Kind::Boolean && b.kind() == Kind::Boolean) {
        switch (op) {
        case BinOp::And: return Variant(a.rawBool() && b.rawBool());
        case BinOp::Or: return Variant(a.rawBool() || b.rawBool());
        default: return Variant(a.rawBool() != b.rawBool());
        }
    }
    // Null wins over a Boolean here, even for False And Null.
    if (a.isNull() || b.isNull())
        return Variant::null();
    // A Boolean beside a non-numeric operand, such as text, is combined by truth. If either
    // operand is numeric, the bitwise path below serves.
    if ((a.kind() == Kind::Boolean || b.kind() == Kind::Boolean) && !a.isNumeric() && !b.isNumeric()) {
        const bool x = truthOf(a), y = truthOf(b);
        switch (op) {
        case BinOp::And: return Variant(x && y);
        case BinOp::Or: return Variant(x || y);
        default: return Variant(x != y);
        }
    }
    // The bits are combined in 64 bits and the result is narrowed where it fits: 6 And 3 gives the
    // Integer 2.
    const int64_t x = numeric(a).toInt64(), y = numeric(b).toInt64();
    switch (op) {
    case BinOp::And: return intResult(x & y);
    case BinOp::Or: return intResult(x | y);
    default: return intResult(x ^ y);
    }
}

} // namespace

QString textOf(const Variant& v)
{
    if (v.isString())
        return v.rawString();
    if (v.isNull() || v.isEmpty())
        return QString();
    if (v.isObject() || v.isArray())
        throw ScriptError(QStringLiteral("Could not convert variant of type (%1) into type (String)").arg(v.typeName()),
                          QStringLiteral("EVariantError"));
    return v.toString();
}

bool truthOf(const Variant& v)
{
    if (v.kind() == Kind::Boolean)
        return v.rawBool();
    if (v.kind() == Kind::Integer)
        return v.rawInt() != 0;
    // Boolean and Integer are answered above without this try block. A conversion that fails
    // leaves as ScriptError, the type this file raises everywhere.
    try {
        return v.toBool();
    } catch (const VariantError& e) {
        throw ScriptError(QString::fromUtf8(e.what()), QStringLiteral("EVariantError"));
    }
}

bool variantEquals(const Variant& a, const Variant& b)
{
    if (a.kind() == b.kind()) {
        switch (a.kind()) {
        case Kind::Integer: return a.rawInt() == b.rawInt();
        case Kind::String: return a.rawString() == b.rawString();
        case Kind::Boolean: return a.rawBool() == b.rawBool();
        case Kind::Double: return a.rawDouble() == b.rawDouble();
        default: break;
        }
    }
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    // Objects are equal by identity. Empty counts as a null reference, so it equals an object
    // variant that holds none; against any other kind an object is unequal, without raising.
    if (a.isObject() || b.isObject()) {
        const ObjectPtr x = a.isObject() ? a.toObject() : nullptr;
        const ObjectPtr y = b.isObject() ? b.toObject() : nullptr;
        if ((a.isObject() || a.isEmpty()) && (b.isObject() || b.isEmpty()))
            return x.get() == y.get();
        return false;
    }
    if (a.isArray() || b.isArray())
        return a.identical(b);
    return variantCompare(a, b) == 0;
}

int variantCompare(const Variant& a, const Variant& b)
{
    if (a.kind() == Kind::Integer && b.kind() == Kind::Integer)
        return a.rawInt() < b.rawInt() ? -1 : a.rawInt() > b.rawInt();
    // Empty takes the neutral value of the other side's type: against "a" it is compared as "",
    // against 5 as 0.
    if (a.isEmpty() && !b.isEmptyOrNull())
        return variantCompare(b.isString() ? Variant(QString()) : Variant(0), b);
    if (b.isEmpty() && !a.isEmptyOrNull())
        return variantCompare(a, a.isString() ? Variant(QString()) : Variant(0));
    if (a.isString() != b.isString() && !a.isEmptyOrNull() && !b.isEmptyOrNull() && !a.isObject() && !b.isObject()) {
        // Text against a number: compare as numbers when the text is one, else as texts.
        const Variant& s = a.isString() ? a : b;
        bool ok = false;
        s.rawString().trimmed().toDouble(&ok);
        if (!ok) {
            // "abc" against 5 is thus compared as "abc" with "5", case-sensitively, while "10"
            // against 9 skips this and goes to Variant::compare.
            const int c = QString::compare(textOf(a), textOf(b));
            return c < 0 ? -1 : c > 0;
        }
    }
    try {
        return Variant::compare(a, b);
    } catch (const VariantError& e) {
        throw ScriptError(QString::fromUtf8(e.what()), QStringLiteral("EVariantError"));
    }
}

Variant binaryOp(BinOp op, const Variant& a, const Variant& b)
{
    switch (op) {
    case BinOp::Add:
        // On overflow the short way is left and arith repeats the sum in 64 bits.
        if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) {
            int r;
            if (!__builtin_add_overflow(a.rawInt(), b.rawInt(), &r))
                return Variant(r);
        }
        // "1" + "2" gives "12", but "1" + 5 goes on to arith and gives 6. Text with Empty keeps
        // the text.
        if (a.isString() && (b.isString() || b.isEmpty()))
            return Variant(a.rawString() + textOf(b));
        if (b.isString() && a.isEmpty())
            return b;
        return arith(op, a, b);
    case BinOp::Concat: {
        // A single Null is joined as "", since textOf gives that for it; the result is Null only
        // when both sides are.
        if (a.isNull() && b.isNull())
            return Variant::null();
        return Variant(textOf(a) + textOf(b));
    }
    case BinOp::Sub:
    case BinOp::Mul:
        if (a.kind() == Kind::Integer && b.kind() == Kind::Integer) {
            int r;
            if (!(op == BinOp::Sub ? __builtin_sub_overflow(a.rawInt(), b.rawInt(), &r)
                                   : __builtin_mul_overflow(a.rawInt(), b.rawInt(), &r)))
                return Variant(r);
        }
        return arith(op, a, b);
    case BinOp::Div:
    case BinOp::IntDiv:
    case BinOp::Mod: return arith(op, a, b);
    case BinOp::And:
    case BinOp::Or:
    case BinOp::Xor: return logic(op, a, b);
    case BinOp::Shl:
    case BinOp::Shr: {
        // The width follows a's own kind: 64 bits for Int64, else 32, where a count of 33 shifts
        // by 1. Shifting unsigned values fills with zeros from the left, so -1 Shr 28 gives 15.
        if (a.isNull() || b.isNull())
            return Variant::null();
        const int64_t x = numeric(a).toInt64();
        const int n = numeric(b).toInt() & 63;
        if (op == BinOp::Shl)
            return a.kind() == Kind::Int64 ? Variant(int64_t(uint64_t(x) << n)) : Variant(int(uint32_t(x) << (n & 31)));
        return a.kind() == Kind::Int64 ? Variant(int64_t(uint64_t(x) >> n)) : Variant(int(uint32_t(x) >> (n & 31)));
    }
    case BinOp::Eq: return Variant(variantEquals(a, b));
    case BinOp::Ne: return Variant(!variantEquals(a, b));
    case BinOp::Lt:
    case BinOp::Le:
    case BinOp::Gt:
    case BinOp::Ge: {
        // With Null every ordering is False, whereas Eq and Ne still answer through variantEquals:
        // Null <> 1 is True.
        if (a.isNull() || b.isNull())
            return Variant(false);
        const int c = variantCompare(a, b);
        switch (op) {
        case BinOp::Lt: return Variant(c < 0);
        case BinOp::Le: return Variant(c <= 0);
        case BinOp::Gt: return Variant(c > 0);
        default: return Variant(c >= 0);
        }
    }
    case BinOp::Pow:
    case BinOp::Eqv:
    case BinOp::Imp: break; // VBScript's alone: its own operator rules answer them
    }
    invalidOp(a, b);
}

// The entries are positional and must follow the field order of Operators: binary, negate,
// logicalNot, truth.
const Operators defaultOperators { binaryOp, negate, logicalNot, truthOf };

Variant negate(const Variant& a)
{
    switch (a.kind()) {
    case Kind::Integer:
        // The lowest int has no positive counterpart in 32 bits, so -2147483648 is negated as
        // Int64 2147483648.
        if (a.rawInt() != std::numeric_limits<int>::min())
            return Variant(-a.rawInt());
        return Variant(-int64_t(a.rawInt()));
    case Kind::Int64: return Variant(-a.rawInt64());
    case Kind::Double: return Variant(-a.rawDouble());
    case Kind::Currency: return Variant(Currency::fromScaled(-a.toCurrency().scaled));
    case Kind::Date: return Variant::fromDate(-a.toDate());
    case Kind::Null: return a;
    case Kind::Empty: return Variant(0);
    // Text and the remaining kinds are subtracted from 0: "5" gives -5, and an object or array
    // raises in numeric.
    default: return arith(BinOp::Sub, Variant(0), a);
    }
}

Variant logicalNot(const Variant& a)
{
    // Only a Boolean is negated logically; numbers have their bits inverted, so 5 gives -6 and
    // Empty, read as 0, gives -1.
    switch (a.kind()) {
    case Kind::Boolean: return Variant(!a.rawBool());
    case Kind::Integer: return Variant(~a.rawInt());
    case Kind::Int64: return Variant(~a.rawInt64());
    case Kind::Null: return a;
    case Kind::Empty: return Variant(-1);
    default: {
        const Variant n = numeric(a);
        // Text is read as a number first. "5" gives the Integer -6, while "5.0" is read as a
        // Double and gives the Int64 -6.
        if (n.kind() == Kind::Double)
            return Variant(~n.toInt64());
        return intResult(~n.toInt64());
    }
    }
}

} // namespace vmo::script
