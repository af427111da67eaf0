/*
 * Evaluates VBScript operators on Variant values and converts values to text, numbers and truth.
 * vbBinary sends an operator to arith, concat, logic or comparison; each first reduces its
 * operands (numericOf for arithmetic, logicOperand for bits, scalarOf for ordering), computes in a
 * wider type, then picks the result's subtype or raises a numbered error. The operator tables
 * differ just in how a number is compared with a text, which depends on whether one side was
 * written as a literal, something the values themselves cannot tell. No mutable state is shared
 * between calls.
 */
#include "platform/script/vbscript/operators.h"

#include "platform/rtti/dispatch.h"
#include "platform/script/format.h"
#include "platform/script/vbscript/errors.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace vmo::script::vbscript {

using Kind = Variant::Kind;

namespace {

// Travels as a plain int through order and as binaryWith's template argument; 0 must stay "no
// literal" because vbCompare defaults to it.
enum Literal { NoLiteral = 0, TextLiteral = 1, NumberLiteral = 2 };

// The kinds order may compare by value. Empty and String are left out because order gives them
// rules of their own.
bool isNumberKind(Kind k)
{
    return k == Kind::Integer || k == Kind::Int64 || k == Kind::Double || k == Kind::Currency || k == Kind::Date
        || k == Kind::Boolean;
}

// Turns what IEEE arithmetic reports silently into script errors: 1E308 * 10 is infinite and
// raises Overflow, while a NaN raises InvalidCall.
Variant checkedDouble(double d)
{
    if (std::isinf(d))
        raise(errnum::Overflow);
    if (std::isnan(d))
        raise(errnum::InvalidCall);
    return Variant(d);
}

// A Single result; one beyond the Single range becomes a Double.
Variant checkedSingle(double d)
{
    // Checked before narrowing, so an infinite or NaN result raises instead of becoming a Single.
    const Variant v = checkedDouble(d);
    // Converting a double outside float's range is undefined in C++, so the size is tested first:
    // 1E39 is finite but above the largest float (about 3.4E38) and stays a Double.
    return std::fabs(d) > double(std::numeric_limits<float>::max()) ? v : Variant::single(float(d));
}

// The lower bound is included and the upper one is not: 2958465.9 passes, 2958466 raises. The
// finite test is needed for NaN, which fails both comparisons and would otherwise slip through.
Variant checkedDate(double d)
{
    if (!std::isfinite(d) || d < -657434.0 || d >= 2958466.0)
        raise(errnum::Overflow);
    return Variant::fromDate(d);
}

// The types of arithmetic operands in addition's order of precision (multiplication puts
// Double above Currency). Empty takes the other operand's type.
enum class NumType : uint8_t { Empty, Byte, Integer, Long, Single, Double, Currency, Date };

// The type of a value made numeric (numericOf) or Empty.
NumType numType(const Variant& v)
{
    // Callers compare the result with std::max and <=, so the order of NumType's enumerators is
    // part of the arithmetic rules.
    switch (v.kind()) {
    case Kind::Empty: return NumType::Empty;
    case Kind::Integer:
        switch (v.subtype()) {
        case Variant::Subtype::Byte: return NumType::Byte;
        case Variant::Subtype::Smallint: return NumType::Integer;
        default: return NumType::Long;
        }
    case Kind::Boolean: return NumType::Integer;
    case Kind::Currency: return NumType::Currency;
    case Kind::Date: return NumType::Date;
    case Kind::Double: return v.subtype() == Variant::Subtype::Single ? NumType::Single : NumType::Double;
    default: return NumType::Double; // Int64 is beyond the language's Long
    }
}

// The operand is already numeric or Empty here, so a conversion that fails is reported to the
// script as Overflow rather than as a Variant error.
Currency currencyOf(const Variant& v)
{
    try {
        return v.toCurrency();
    } catch (const VariantError&) {
        raise(errnum::Overflow);
    }
}

// Works on the scaled integers, so sums are exact: 1.5 + 0.25 is 15000 + 2500 = 17500, or 1.75. A
// product carries the scale twice and is divided by it once: 1.5 * 2 is 15000 * 20000 / 10000 =
// 30000, or 3.
Variant currencyArith(BinOp op, const Variant& x, const Variant& y)
{
    const Currency l = currencyOf(x), r = currencyOf(y);
    int64_t out = 0;
    bool overflow = false;
    switch (op) {
    // The builtins report a wrap; plain signed overflow would be undefined.
    case BinOp::Add: overflow = __builtin_add_overflow(l.scaled, r.scaled, &out); break;
    case BinOp::Sub: overflow = __builtin_sub_overflow(l.scaled, r.scaled, &out); break;
    default: {
        const long double p = (long double)l.scaled * (long double)r.scaled / Currency::Scale;
        // The limit lies a little under the largest int64 (about 9.223E18), which leaves room for
        // the rounding in the next step.
        overflow = std::fabs(p) > 9.2e18L;
        out = overflow ? 0 : int64_t(std::nearbyint(double(p)));
    }
    }
    if (overflow)
        raise(errnum::Overflow);
    return Variant(Currency::fromScaled(out));
}

// The narrowest subtype a whole-number result of type t may take (Empty with Empty gives
// an Integer).
Variant::Subtype narrowest(NumType t)
{
    // Byte is tested first because it also satisfies t <= Integer, as does Empty.
    return t == NumType::Byte ? Variant::Subtype::Byte : t <= NumType::Integer ? Variant::Subtype::Smallint : Variant::Subtype::None;
}

// The whole-number type of an operand of "\", Mod and the bitwise operators: anything
// beyond Integer is rounded to a Long.
NumType wholeType(NumType t) { return t == NumType::Byte ? t : t <= NumType::Integer ? NumType::Integer : NumType::Long; }

// Div, IntDiv, Mod and Pow have their own result types and return from the first switch. Add, Sub
// and Mul go on to the Date rules and then to the promotion of the two operand types.
Variant arith(BinOp op, const Variant& x0, const Variant& y0)
{
    // Empty is left alone because numericOf would make it an Integer 0 and widen the result: Empty
    // plus a Byte 5 has to stay a Byte.
    const Variant x = x0.isEmpty() ? x0 : numericOf(x0), y = y0.isEmpty() ? y0 : numericOf(y0);
    // Tested after the conversion, so an object whose default value is Null counts as Null, and a
    // text that is no number raises even when the other side is Null.
    if (x.isNull() || y.isNull())
        return Variant::null();
    const NumType a = numType(x), b = numType(y);
    switch (op) {
    case BinOp::Div: {
        const double d = y.toDouble();
        // Zero by zero is an Overflow, any other number by zero a DivisionByZero.
        if (d == 0)
            raise(x.toDouble() == 0 ? errnum::Overflow : errnum::DivisionByZero);
        // Single by Single, Integer or Byte stays a Single; everything else is a Double.
        const bool single = (a == NumType::Single || b == NumType::Single) && a <= NumType::Single && b <= NumType::Single
            && a != NumType::Long && b != NumType::Long;
        // Long ranks below Single in NumType, so the rank test alone would admit it; the explicit
        // Long tests make Single / Long a Double.
        return single ? checkedSingle(x.toDouble() / d) : checkedDouble(x.toDouble() / d);
    }
    case BinOp::IntDiv:
    case BinOp::Mod: {
        const int64_t l = toLong(x), r = toLong(y);
        if (r == 0)
            raise(errnum::DivisionByZero);
        const NumType t = std::max(wholeType(a), wholeType(b));
        // C++'s remainder takes the sign of the left operand: -7 Mod 3 is -1.
        if (op == BinOp::Mod)
            return wholeResult(l % r, narrowest(t));
        const int64_t q = l / r;
        if (q > std::numeric_limits<int>::max())
            raise(errnum::Overflow);
        return wholeResult(q, narrowest(t));
    }
    case BinOp::Pow: {
        const double base = x.toDouble(), exponent = y.toDouble();
        // pow would return infinity for 0 ^ -1 and checkedDouble would call that Overflow, so this
        // case is caught first.
        if (base == 0 && exponent < 0)
            raise(errnum::DivisionByZero);
        // The result is a Double even for whole operands: 2 ^ 3 is a Double 8. A negative base
        // with a fractional exponent, such as (-8) ^ 0.5, gives NaN.
        const double r = std::pow(base, exponent);
        if (std::isnan(r))
            raise(errnum::InvalidCall);
        return checkedDouble(r);
    }
    default: break;
    }
    // Has to come before the promotion below, which has no case for Date and would treat it as a
    // Double.
    if (a == NumType::Date || b == NumType::Date) {
        const double l = x.toDouble(), r = y.toDouble();
        switch (op) {
        case BinOp::Add: return checkedDate(l + r);
        // Two dates differ by a number of days, 45000.5 - 45000 = 0.5; with one date the result
        // stays a date and must be in range.
        case BinOp::Sub: return a == NumType::Date && b == NumType::Date ? checkedDouble(l - r) : checkedDate(l - r);
        default: return checkedDouble(l * r);
        }
    }
    // The maximum suits sums, where Currency outranks Double. The exceptions follow: a product
    // with a Double is a Double, and Single with Long is a Double while Single with Integer stays
    // a Single.
    NumType t = std::max(a, b);
    if (op == BinOp::Mul && (a == NumType::Double || b == NumType::Double))
        t = NumType::Double;
    else if (t == NumType::Single && (a == NumType::Long || b == NumType::Long))
        t = NumType::Double;
    switch (t) {
    case NumType::Empty: // Empty with Empty is an Integer 0
    case NumType::Byte:
    case NumType::Integer:
    case NumType::Long: {
        // Both operands fit in 32 bits, so even the largest product, 2^62, fits in int64 and the
        // range is judged afterwards: two Bytes 200 + 100 give an Integer 300.
        const int64_t l = x.toInt64(), r = y.toInt64();
        return wholeResult(op == BinOp::Add ? l + r : op == BinOp::Sub ? l - r : l * r, narrowest(t));
    }
    case NumType::Currency: return currencyArith(op, x, y);
    default: {
        const double l = x.toDouble(), r = y.toDouble();
        const double d = op == BinOp::Add ? l + r : op == BinOp::Sub ? l - r : l * r;
        return t == NumType::Single ? checkedSingle(d) : checkedDouble(d);
    }
    }
}

// An operand of And, Or, Xor, Eqv, Imp, Not: Boolean, Null, or a whole number of its type
// (Byte, Integer, else Long).
Variant logicOperand(const Variant& v0)
{
    // What leaves this function is a Boolean, a Null or an Integer kind; bitsOf and vbNot read the
    // raw value relying on that.
    const Variant v = v0.isObject() ? scalarOf(v0) : v0;
    switch (v.kind()) {
    case Kind::Boolean:
    case Kind::Null:
    case Kind::Integer: return v;
    case Kind::Empty: return Variant::smallint(0);
    case Kind::String: {
        // The words are tried first because toLong rejects them. Other text must be a number and
        // is rounded to a Long: "3.5" counts as 4.
        const QString t = v.rawString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return Variant(true);
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return Variant(false);
        return Variant(toLong(v));
    }
    default: return Variant(toLong(v));
    }
}

// True is all ones, so True And 6 is 6. The value must come from logicOperand and not be Null.
int64_t bitsOf(const Variant& v) { return v.kind() == Kind::Boolean ? (v.rawBool() ? -1 : 0) : int64_t(v.rawInt()); }

// The bits of a result in the operands' type: a Byte keeps eight of them.
Variant bitsIn(int64_t r, NumType t)
{
    // The casts drop the upper bits on purpose: Not of a Byte 5 is -6 in int64 and 250 as a Byte.
    switch (t) {
    case NumType::Byte: return Variant::byte(uint8_t(r));
    case NumType::Integer: return Variant::smallint(int16_t(r));
    default: return Variant(int(r));
    }
}

// A Boolean mixed with a number weighs as an Integer, so True And a Byte gives an Integer.
NumType logicType(const Variant& v) { return v.kind() == Kind::Boolean ? NumType::Integer : wholeType(numType(v)); }

// Inverts within the operand's own width, so a Byte 255 counts as all ones although its int64 form
// does not.
bool allSet(const Variant& v) { return bitsIn(~bitsOf(v), logicType(v)).rawInt() == 0; }
bool noneSet(const Variant& v) { return bitsOf(v) == 0; }

Variant logic(BinOp op, const Variant& x0, const Variant& y0)
{
    // Both operands are converted before Null is looked at, so Null And "abc" raises a type
    // mismatch.
    const Variant x = logicOperand(x0), y = logicOperand(y0);
    if (x.isNull() || y.isNull()) {
        const Variant& other = x.isNull() ? y : x;
        const bool otherIsNull = other.isNull();
        switch (op) {
        // Zero decides And whatever the unknown side is: False And Null is False, 5 And Null is
        // Null. Or below mirrors this with all ones.
        case BinOp::And: return !otherIsNull && noneSet(other) ? other : Variant::null();
        case BinOp::Or: return !otherIsNull && allSet(other) ? other : Variant::null();
        // Imp is not symmetric, so it matters which side is Null. A Byte 0 Imp Null gives 255, all
        // ones in the Byte's width.
        case BinOp::Imp:
            if (x.isNull()) // Null Imp y: True when y is all ones
                return !otherIsNull && allSet(other) ? other : Variant::null();
            // x Imp Null: True when x is all zeros
            if (!otherIsNull && noneSet(other))
                return other.kind() == Kind::Boolean ? Variant(true) : bitsIn(-1, logicType(other));
            return Variant::null();
        default: return Variant::null();
        }
    }
    // Two Booleans give a Boolean; one Boolean with a number drops to the bit operations below and
    // gives a number.
    if (x.kind() == Kind::Boolean && y.kind() == Kind::Boolean) {
        const bool a = x.rawBool(), b = y.rawBool();
        switch (op) {
        case BinOp::And: return Variant(a && b);
        case BinOp::Or: return Variant(a || b);
        case BinOp::Xor: return Variant(a != b);
        case BinOp::Eqv: return Variant(a == b);
        default: return Variant(!a || b);
        }
    }
    const int64_t a = bitsOf(x), b = bitsOf(y);
    int64_t r;
    switch (op) {
    case BinOp::And: r = a & b; break;
    case BinOp::Or: r = a | b; break;
    case BinOp::Xor: r = a ^ b; break;
    case BinOp::Eqv: r = ~(a ^ b); break;
    default: r = ~a | b; break;
    }
    // The wider operand type sets the width: two Bytes 5 Eqv 5 yield -1, cut to 255, while a Byte
    // with a Long yields a Long -1.
    return bitsIn(r, std::max(logicType(x), logicType(y)));
}

Variant concat(const Variant& a, const Variant& b)
{
    // Null survives "&" just when both sides are Null; a single Null joins as empty text.
    if (a.isNull() && b.isNull())
        return Variant::null();
    if (a.isString() && b.isString())
        return Variant(a.rawString() + b.rawString());
    return Variant(vbText(a) + vbText(b));
}

// The order of two values; false in `isNull` when either is Null.
int order(const Variant& a0, const Variant& b0, int literal, bool& isNull)
{
    // Set to true when either side is Null; the 0 returned with it means nothing, so callers must
    // test isNull before using the result.
    isNull = false;
    const Variant a = a0.isObject() ? scalarOf(a0) : a0;
    const Variant b = b0.isObject() ? scalarOf(b0) : b0;
    if (a.isNull() || b.isNull()) {
        isNull = true;
        return 0;
    }
    if (a.isArray() || b.isArray())
        raise(errnum::TypeMismatch);
    // QString::compare promises a sign and not a size, so results are brought to -1, 0 or 1 here.
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const Kind ka = a.kind(), kb = b.kind();
    // Compares character codes and is case-sensitive: "B" sorts before "a".
    if (ka == Kind::String && kb == Kind::String)
        return sign(QString::compare(a.rawString(), b.rawString()), 0);
    if (ka == Kind::Empty && kb == Kind::Empty)
        return 0;
    // Empty takes the other side's nature, "" against a text and 0 against a number, so it equals
    // both "" and 0.
    if (ka == Kind::Empty)
        return kb == Kind::String ? sign(QString::compare(QString(), b.rawString()), 0) : sign(0.0, b.toDouble());
    if (kb == Kind::Empty)
        return ka == Kind::String ? sign(QString::compare(a.rawString(), QString()), 0) : sign(a.toDouble(), 0.0);
    if (isNumberKind(ka) && isNumberKind(kb)) {
        if (ka == Kind::Integer && kb == Kind::Integer)
            return sign(a.rawInt(), b.rawInt());
        // Scaled values are compared as integers because a double cannot hold each 64-bit value
        // exactly.
        if (ka == Kind::Currency && kb == Kind::Currency)
            return sign(a.rawCurrency().scaled, b.rawCurrency().scaled);
        return sign(a.toDouble(), b.toDouble());
    }
    // A number and a text.
    const bool textFirst = ka == Kind::String;
    const Variant& number = textFirst ? b : a;
    const QString& text = textFirst ? a.rawString() : b.rawString();
    // c orders the number against the text and is negated when the text stood first. With a
    // literal "9", the number 10 becomes "10" and is less, since "1" sorts before "9".
    if (literal == TextLiteral) {
        const int c = sign(QString::compare(vbText(number), text), 0);
        return textFirst ? -c : c;
    }
    if (literal == NumberLiteral) {
        // The text must be a number here: a variable holding "10" is greater than the literal 9,
        // while "abc" raises.
        double t = 0;
        if (!parseNumber(text, t))
            raise(errnum::TypeMismatch);
        const int c = sign(number.toDouble(), t);
        return textFirst ? -c : c;
    }
    return textFirst ? 1 : -1; // a number is less than a text
}

Variant comparison(BinOp op, const Variant& a, const Variant& b, int literal)
{
    bool isNull = false;
    const int c = order(a, b, literal, isNull);
    if (isNull)
        return Variant::null();
    switch (op) {
    case BinOp::Eq: return Variant(c == 0);
    case BinOp::Ne: return Variant(c != 0);
    case BinOp::Lt: return Variant(c < 0);
    case BinOp::Le: return Variant(c <= 0);
    case BinOp::Gt: return Variant(c > 0);
    default: return Variant(c >= 0);
    }
}

// Fixes the literal kind at compile time so that the function has the signature the Operators
// table takes. Non-comparisons do not depend on literals and go to vbBinary.
template <int Lit>
Variant binaryWith(BinOp op, const Variant& a, const Variant& b)
{
    switch (op) {
    case BinOp::Eq:
    case BinOp::Ne:
    case BinOp::Lt:
    case BinOp::Le:
    case BinOp::Gt:
    case BinOp::Ge: return comparison(op, a, b, Lit);
    default: return vbBinary(op, a, b);
    }
}

QString currencyText(Currency c)
{
    const int64_t s = c.scaled;
    // Negating in unsigned arithmetic is defined even for the smallest int64, which has no
    // positive counterpart.
    const uint64_t u = s < 0 ? 0 - uint64_t(s) : uint64_t(s);
    QString text = QString::number(u / 10000);
    uint64_t frac = u % 10000;
    if (frac) {
        // Leading zeros of the fraction count: a scaled 10500 leaves 500, padded to "0500" and
        // trimmed to "05", which gives 1.05.
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        text += u'.' + f;
    }
    // The sign is added last because the whole part may be 0 and could not carry it, as in -0.5.
    return s < 0 ? u'-' + text : text;
}

QString dateText(double d)
{
    const double day = std::trunc(d);
    // Differences under a billionth of a day are taken for rounding noise, not a time of day.
    const bool hasTime = std::fabs(d - day) > 1e-9;
    // A value of 0.5 shows as a time alone; exactly 0 has no time part and shows as a date.
    if (day == 0 && hasTime)
        return formatDateTime(QStringLiteral("hh:nn:ss"), d);
    if (!hasTime)
        return formatDateTime(QStringLiteral("dd.mm.yyyy"), d);
    return formatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), d);
}

} // namespace

const Operators vbOperators { vbBinary, vbNegate, vbNot, vbTruth };
const Operators vbOperatorsTextLiteral { binaryWith<TextLiteral>, vbNegate, vbNot, vbTruth };
const Operators vbOperatorsNumberLiteral { binaryWith<NumberLiteral>, vbNegate, vbNot, vbTruth };

Variant vbCompare(const Variant& a, const Variant& b, int literal)
{
    bool isNull = false;
    const int c = order(a, b, literal, isNull);
    return isNull ? Variant::null() : Variant(c);
}

Variant vbBinary(BinOp op, const Variant& a, const Variant& b)
{
    switch (op) {
    case BinOp::Add:
        // Two texts are joined, "1" + "2" is "12", whereas "1" + 2 goes to arith and is a Double
        // 3.
        if (a.isString() && b.isString())
            return Variant(a.rawString() + b.rawString());
        if ((a.isString() && b.isEmpty()) || (a.isEmpty() && b.isString()))
            return a.isString() ? a : b;
        return arith(op, a, b);
    case BinOp::Sub:
    case BinOp::Mul:
    case BinOp::Div:
    case BinOp::IntDiv:
    case BinOp::Mod:
    case BinOp::Pow: return arith(op, a, b);
    case BinOp::Concat: return concat(a, b);
    case BinOp::And:
    case BinOp::Or:
    case BinOp::Xor:
    case BinOp::Eqv:
    case BinOp::Imp: return logic(op, a, b);
    case BinOp::Eq:
    case BinOp::Ne:
    case BinOp::Lt:
    case BinOp::Le:
    case BinOp::Gt:
    case BinOp::Ge: return comparison(op, a, b, NoLiteral);
    // The grammar has no shift operators, so these end in the type mismatch below.
    case BinOp::Shl:
    case BinOp::Shr: break;
    }
    raise(errnum::TypeMismatch);
}

Variant wholeResult(int64_t r, Variant::Subtype narrowest)
{
    using S = Variant::Subtype;
    // Starts at the given type and widens but does not shrink: from Byte, 300 becomes an Integer
    // and 40000 a Long, while a Long 5 stays a Long.
    if (narrowest == S::Byte && r >= 0 && r <= 255)
        return Variant::byte(uint8_t(r));
    if ((narrowest == S::Byte || narrowest == S::Smallint) && r >= INT16_MIN && r <= INT16_MAX)
        return Variant::smallint(int16_t(r));
    if (r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())
        return Variant(int(r));
    return Variant(double(r));
}

Variant vbNegate(const Variant& a0)
{
    const Variant a = numericOf(a0);
    switch (a.kind()) {
    case Kind::Null: return a;
    case Kind::Integer: // a negative Byte is an Integer
        // Negated as int64, since 32-bit negation of -2147483648 would overflow; here it becomes a
        // Double 2147483648, and an Integer -32768 becomes a Long 32768.
        return wholeResult(-int64_t(a.rawInt()), a.subtype() == Variant::Subtype::None ? a.subtype() : Variant::Subtype::Smallint);
    case Kind::Currency:
        if (a.rawCurrency().scaled == std::numeric_limits<int64_t>::min())
            raise(errnum::Overflow);
        return Variant(Currency::fromScaled(-a.rawCurrency().scaled));
    // The mirrored date may leave the range: -700000 lies below the lower bound and raises.
    case Kind::Date: return checkedDate(-a.rawDouble());
    case Kind::Double:
        if (a.subtype() == Variant::Subtype::Single)
            return Variant::single(-float(a.rawDouble()));
        return Variant(-a.rawDouble());
    default: return Variant(-a.toDouble());
    }
}

Variant vbNot(const Variant& a0)
{
    const Variant a = logicOperand(a0);
    switch (a.kind()) {
    case Kind::Null: return a;
    case Kind::Boolean: return Variant(!a.rawBool());
    default: return bitsIn(~int64_t(a.rawInt()), logicType(a));
    }
}

bool vbTruth(const Variant& v)
{
    switch (v.kind()) {
    case Kind::Boolean: return v.rawBool();
    case Kind::Integer: return v.rawInt() != 0;
    case Kind::Empty:
    case Kind::Null: return false;
    case Kind::Double:
    case Kind::Date: return v.rawDouble() != 0;
    case Kind::Int64: return v.rawInt64() != 0;
    case Kind::Currency: return v.rawCurrency().scaled != 0;
    case Kind::String: {
        // Text follows the rules of And and Or, including rounding: "0.4" becomes 0 and is false,
        // although a Double 0.4 is true. Text that is no number raises.
        const Variant l = logicOperand(v);
        return l.kind() == Kind::Boolean ? l.rawBool() : l.rawInt() != 0;
    }
    case Kind::Object: return vbTruth(scalarOf(v));
    case Kind::Array: break;
    }
    raise(errnum::TypeMismatch);
}

Variant scalarOf(const Variant& v)
{
    if (!v.isObject())
        return v;
    Object* o = v.rawObject();
    // A null pointer is an object variable holding nothing, which has an error number of its own.
    if (!o)
        raise(vberr::ObjectVariableNotSet);
    // ValueObject is not derived from Object, so the cast reaches across to a second base and
    // fails for objects without a default value.
    if (auto* value = dynamic_cast<ValueObject*>(o))
        return value->defaultValue();
    raise(errnum::NoSuchMember);
}

namespace {
QString numberText(double d, int significant)
{
    // Also covers negative zero, which would print as "-0".
    if (d == 0)
        return QStringLiteral("0");
    QString s = QString::number(d, 'g', significant);
    const int e = int(s.indexOf(u'e'));
    if (e < 0)
        return s;
    // 1e+20 -> 1E+20, 1.5e-07 -> 1.5E-07
    QString exponent = s.mid(e + 2);
    while (exponent.size() < 2)
        exponent.prepend(u'0');
    // The character after "e" is the exponent's sign; the digits were taken from the position
    // after it.
    return s.left(e) + u'E' + s.at(e + 1) + exponent;
}
} // namespace

// Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3.
QString doubleText(double d) { return numberText(d, 15); }

// A Single widened to double shows stray digits (0.1 becomes 0.100000001...), which seven digits
// cut off.
QString singleText(float f) { return numberText(double(f), 7); }

QString vbText(const Variant& v)
{
    switch (v.kind()) {
    case Kind::String: return v.rawString();
    case Kind::Empty:
    case Kind::Null: return QString();
    case Kind::Integer: return QString::number(v.rawInt());
    case Kind::Int64: return QString::number(v.rawInt64());
    case Kind::Double: return v.subtype() == Variant::Subtype::Single ? singleText(float(v.rawDouble())) : doubleText(v.rawDouble());
    case Kind::Currency: return currencyText(v.rawCurrency());
    case Kind::Date: return dateText(v.rawDouble());
    case Kind::Boolean: return v.rawBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Object: return vbText(scalarOf(v));
    case Kind::Array: break;
    }
    raise(errnum::TypeMismatch);
}

bool parseNumber(const QString& text, double& out)
{
    // Accepts "1." and ".5" but not a lone point. Callers may use the output just when the
    // function returns true.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?$"));
    static const QRegularExpression based(QStringLiteral("^&([hH][0-9A-Fa-f]{1,8}|[oO][0-7]{1,11})$"));
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 400)
        return false;
    if (decimal.match(t).hasMatch()) {
        QString n = t;
        n.replace(u'd', u'e').replace(u'D', u'e');
        bool ok = false;
        out = n.toDouble(&ok);
        return ok && std::isfinite(out);
    }
    if (based.match(t).hasMatch()) {
        bool ok = false;
        const bool hex = t.at(1).toLower() == u'h';
        const qulonglong v = t.mid(2).toULongLong(&ok, hex ? 16 : 8);
        // Eleven octal digits can hold 33 bits, so the pattern alone does not guarantee a 32-bit
        // value.
        if (!ok || v > 0xFFFFFFFFull)
            return false;
        // Short forms are 16-bit and wrap to negative: &HFFFF is -1, while &H0FFFF has five digits
        // and is 65535. Octal goes by value and not by digit count.
        out = (hex ? t.size() - 2 <= 4 : v <= 0177777) && v <= 0xFFFF ? double(int16_t(uint16_t(v))) : double(int32_t(uint32_t(v)));
        return true;
    }
    return false;
}

Variant numericOf(const Variant& v)
{
    switch (v.kind()) {
    case Kind::Integer:
    case Kind::Int64:
    case Kind::Double:
    case Kind::Currency:
    case Kind::Date:
    case Kind::Null: return v;
    case Kind::Boolean: return Variant::smallint(v.rawBool() ? -1 : 0);
    case Kind::Empty: return Variant::smallint(0);
    case Kind::String: {
        double d = 0;
        if (!parseNumber(v.rawString(), d))
            raise(errnum::TypeMismatch);
        // Text yields a Double even when it looks whole, so "5" * 1 is a Double.
        return Variant(d);
    }
    case Kind::Object: return numericOf(scalarOf(v));
    case Kind::Array: break;
    }
    raise(errnum::TypeMismatch);
}

// nearbyint follows the current rounding mode, which is half to even unless changed: 2.5 gives 2
// and 3.5 gives 4.
double roundHalfEven(double d) { return std::nearbyint(d); }

int toLong(const Variant& v)
{
    if (v.kind() == Kind::Integer)
        return v.rawInt();
    const Variant n = numericOf(v);
    if (n.isNull())
        raise(vberr::InvalidUseOfNull);
    if (n.kind() == Kind::Integer)
        return n.rawInt();
    const double d = n.kind() == Kind::Currency ? n.rawCurrency().toDouble() : n.toDouble();
    const double r = roundHalfEven(d);
    // The range is tested after rounding, so 2147483647.4 fits and 2147483647.5 does not. The
    // negated form also rejects NaN.
    if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max()))
        raise(errnum::Overflow);
    return int(r);
}

double toDouble(const Variant& v)
{
    const Variant n = numericOf(v);
    if (n.isNull())
        raise(vberr::InvalidUseOfNull);
    return n.toDouble();
}

} // namespace vmo::script::vbscript
