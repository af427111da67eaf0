#pragma once
// Locale-free number text: parsing as the class library's StrToInt/StrToFloat accept it
// (with the decimal separator given), and the decimal digits behind FloatToStr and Format.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

#include <cstdint>

namespace vmo {

// Decimal integer with optional sign, or "$FF"/"0xFF" hexadecimal; blanks around are allowed.
bool parseInteger(QStringView text, int64_t& out);
// The decimal digits of an integer with a minus sign when negative, built in one allocation
// (scripts turn numbers into text in loops).
QString decimalText(int64_t v);
// Decimal number with optional fraction and exponent; finite values only.
bool parseFloat(QStringView text, double& out, QChar decimalSeparator = u'.');
// Decimal number rounded half to even at the 4th decimal, exact (no detour through double).
// Returns false on bad text or when the value does not fit.
bool parseCurrency(QStringView text, int64_t& scaled, QChar decimalSeparator = u'.');

// The value as 0.d1d2d3... × 10^exponent with `significant` digits at most, trailing zeros
// dropped; zero has no digits.
struct DecimalDigits {
    QByteArray digits;
    int exponent = 0;
    bool negative = false;
    bool isZero() const { return digits.isEmpty(); }
    // Keeps `decimals` digits after the point, rounding half away from zero.
    void roundToDecimals(int decimals);
};
DecimalDigits decimalDigits(double value, int significant = 15);

// FloatToStr: 15 significant digits, fixed notation for exponents -4 < e <= precision,
// else "1.5E20" / "1E-5"; "INF", "-INF", "NAN".
QString floatToStr(double value, QChar decimalSeparator = u'.', int precision = 15);
// CurrToStr: up to four decimals, trailing zeros dropped.
QString currToStr(int64_t scaled, QChar decimalSeparator = u'.');
// Fixed notation with exactly `decimals` digits after the separator; a thousands separator
// when `thousands` is not null. A value that rounds to zero has no minus sign.
QString floatToFixed(double value, int decimals, QChar decimalSeparator = u'.', QChar thousands = QChar());

} // namespace vmo
