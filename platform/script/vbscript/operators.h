#pragma once
// VBScript's value rules: arithmetic keeps the operands' subtypes (Byte, Integer, Long,
// Single, Double, Currency) in the language's order of precision and promotes a result
// that overflows (Byte to Integer, Integer to Long, Long and Single to Double), reads text
// as a Double, "&" joins text (Null as nothing), comparisons and arithmetic with Null give
// Null, Null is false as a condition, And/Or/Not are bitwise on numbers and three-valued
// with Null, "\" and Mod round their operands first. A number compared with a text is
// less than it, unless one of the two is written as a literal: then the other is read as
// the literal's kind. Text forms of numbers and dates are locale-free (the house formats).

#include "platform/script/value_ops.h"

namespace vmo::script::vbscript {

// Comparisons of two values neither of which is a literal.
extern const Operators vbOperators;
// One operand is a text literal: a number on the other side is compared as its text.
extern const Operators vbOperatorsTextLiteral;
// One operand is a number literal: a text on the other side is read as a number.
extern const Operators vbOperatorsNumberLiteral;

// An object whose value stands for it where a plain value is needed (Err is its Number).
class ValueObject {
public:
    virtual ~ValueObject() = default;
    virtual Variant defaultValue() = 0;
};

Variant vbBinary(BinOp op, const Variant& a, const Variant& b);
Variant vbNegate(const Variant& a);
Variant vbNot(const Variant& a);
bool vbTruth(const Variant& v);
// -1, 0, 1; Null when either side is Null. textLiteral/numberLiteral as above.
Variant vbCompare(const Variant& a, const Variant& b, int literal = 0);

// A value used as a plain value: an object gives its default value (or raises "Object
// doesn't support this property or method"); other values stay as they are.
Variant scalarOf(const Variant& v);
// Text of a value as "&" and CStr give it; Null gives "" (CStr raises itself).
QString vbText(const Variant& v);
// A Double as the language writes it: up to 15 significant digits, "1E+20", "1E-05".
QString doubleText(double d);
// A Single: up to 7 significant digits.
QString singleText(float f);
// A whole number in the narrowest type from `narrowest` (Byte, Smallint for Integer, None
// for Long) upward that holds it: Byte overflows into Integer, Integer into Long, Long
// into Double.
Variant wholeResult(int64_t v, Variant::Subtype narrowest);
// Reads text as a number: blanks around it, a sign, digits with a decimal point, an
// exponent (E or D), &H hexadecimal, &O octal. False when it is no number.
bool parseNumber(const QString& text, double& out);
// The value as a number for arithmetic: text as Double (Type mismatch when it is none),
// Empty as an Integer 0, Booleans as Integers -1 and 0, Null stays Null.
Variant numericOf(const Variant& v);
// Rounds half to even to a whole number (CLng, CInt, "\" and Mod).
double roundHalfEven(double d);
// CLng: a whole number in the Long range (Overflow beyond, Type mismatch for no number,
// Invalid use of Null for Null).
int toLong(const Variant& v);
double toDouble(const Variant& v);

} // namespace vmo::script::vbscript
