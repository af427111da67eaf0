// Number routines: Abs, Sgn, Sqr, Exp, Log, Sin, Cos, Tan, Atn, Rnd, Randomize, and the
// locale's FormatNumber, FormatCurrency, FormatPercent.
#include "platform/base/clock.h"
#include "platform/base/format.h"
#include "platform/script/vbscript/library_support.h"

#include <QDateTime>

#include <cmath>
#include <cstring>

namespace vmo::script::vbscript::detail {

namespace {

using rtti::CallArgs;
using Kind = Variant::Kind;

// Runs a C math function and turns its special results into script errors: a NaN, as from Sqr(-1),
// is an invalid call, and an infinity, as from Exp(1000), is an overflow.
Variant math(const Variant& v, const char* routine, double (*fn)(double))
{
    const double r = fn(doubleArg(v, routine));
    if (std::isnan(r))
        invalidCall(routine);
    if (std::isinf(r))
        raise(errnum::Overflow, QString::fromLatin1(routine));
    return Variant(r);
}

// The generator of Rnd: a 24-bit linear congruential sequence, seeded as the language
// seeds it, so that Rnd(-n) followed by Randomize n repeats a sequence.
struct RandomState {
    // Only the low 24 bits are used. The fixed start means that Rnd without Randomize gives the
    // same sequence for each new thread.
    uint32_t seed = 0x50000;
};
// One state for each thread: Randomize on one thread does not disturb the sequence of another, and
// no lock is needed.
RandomState& randomState()
{
    thread_local RandomState s;
    return s;
}

double nextRandom()
{
    RandomState& s = randomState();
    // The 32-bit product may wrap, which does no harm since only the low 24 bits are kept. From
    // the starting 0x50000 the next seed is 0xB49EC3, so the first Rnd is about 0.7055.
    s.seed = (s.seed * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    // Divided by 2 to the 24th, so the result is at least 0 and always below 1.
    return double(s.seed) / 16777216.0;
}

void seedFrom(double n)
{
    uint64_t bits;
    std::memcpy(&bits, &n, sizeof bits);
    uint32_t high = uint32_t(bits >> 32);
    // Folds the two halves of the double's upper 32 bits together and places them in bits 8 to 23.
    // For 1.0 the upper bits are 0x3FF00000 and the result is 0x3FF000.
    high = ((high & 0xFFFF) ^ (high >> 16)) << 8;
    RandomState& s = randomState();
    // The low byte of the old seed survives, so the same number gives the same sequence only from
    // the same earlier state. That is why a script calls Rnd with a negative number first.
    s.seed = (s.seed & 0xFF) | (high & 0xFFFF00);
}

// Whole digits grouped by the locale, the fraction rounded half away from zero.
QString formatNumber(double value, int digits, bool leadingZero, bool parens, bool group)
{
    const FormatSettings& fs = localeSettings();
    const double scale = std::pow(10.0, digits);
    double rounded = std::round(std::fabs(value) * scale) / scale;
    // Judged after rounding, so -0.001 with two digits is shown as 0.00 without a sign.
    const bool negative = value < 0 && rounded != 0;
    QString text = QString::number(rounded, 'f', digits);
    QString whole = text.section(u'.', 0, 0), fraction = text.section(u'.', 1);
    // Separators go in from the right, so those already placed don't shift the positions still to
    // come: 1234567 is split at 4, then at 1.
    if (group)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, fs.thousandSeparator);
    // With no digits after the point the zero stays, or nothing would be left to show.
    if (!leadingZero && whole == QLatin1String("0") && digits > 0)
        whole.clear();
    QString out = fraction.isEmpty() ? whole : whole + fs.decimalSeparator + fraction;
    if (negative)
        out = parens ? u'(' + out + u')' : u'-' + out;
    return out;
}

// FormatNumber(expr, [digits], [leading digit], [parentheses], [grouping]): -1 means
// true, 0 false, -2 the default.
QString formattedNumber(const CallArgs& a, const char* routine, double scale, bool parensAllowed = true)
{
    // Scaled before rounding, so the digits of FormatPercent count in the percentage: 0.1234 with
    // one digit is 12.3.
    const double v = doubleArg(a[0], routine) * scale;
    int digits = given(a, 1) ? longArg(a[1], routine) : -1;
    if (digits < -1 || digits > 255)
        invalidCall(routine);
    // The locale's number of currency decimals is the default for all three Format routines.
    if (digits == -1)
        digits = localeSettings().currencyDecimals;
    // An omitted argument and -2 both take the fallback; 0 is false and any other number is true.
    auto tristate = [&](int index, bool fallback) {
        if (!given(a, index))
            return fallback;
        const int t = longArg(a[index], routine);
        return t == -2 ? fallback : t != 0;
    };
    return formatNumber(v, digits, tristate(2, true), parensAllowed && tristate(3, false), tristate(4, true));
}

} // namespace

void registerNumbers()
{
    addRoutine("Abs", 1, 1, [](CallArgs& a) {
        const Variant v = numericOf(a[0]);
        switch (v.kind()) {
        case Kind::Null: return v;
        // Widened to 64 bits first, as the absolute value of the smallest 32-bit integer does not
        // fit in an int.
        case Kind::Integer: return wholeResult(std::abs(int64_t(v.rawInt())), v.subtype()); // Abs(-32768) is a Long
        case Kind::Currency: return Variant(Currency::fromScaled(std::llabs(v.rawCurrency().scaled)));
        case Kind::Date: return Variant::fromDate(std::fabs(v.rawDouble()));
        default:
            if (v.subtype() == Variant::Subtype::Single)
                return Variant::single(std::fabs(float(v.rawDouble())));
            return Variant(std::fabs(v.toDouble()));
        }
    });
    addRoutine("Sgn", 1, 1, [](CallArgs& a) {
        const double d = doubleArg(a[0], "Sgn");
        return Variant::smallint(d > 0 ? 1 : d < 0 ? -1 : 0);
    });
    addRoutine("Sqr", 1, 1, [](CallArgs& a) { return math(a[0], "Sqr", [](double d) { return std::sqrt(d); }); });
    addRoutine("Exp", 1, 1, [](CallArgs& a) { return math(a[0], "Exp", [](double d) { return std::exp(d); }); });
    addRoutine("Log", 1, 1, [](CallArgs& a) {
        // For 0 the library's logarithm is minus infinity, which math would report as an overflow;
        // NaN makes it an invalid call, the same as for a negative number.
        return math(a[0], "Log", [](double d) { return d <= 0 ? std::nan("") : std::log(d); });
    });
    addRoutine("Sin", 1, 1, [](CallArgs& a) { return math(a[0], "Sin", [](double d) { return std::sin(d); }); });
    addRoutine("Cos", 1, 1, [](CallArgs& a) { return math(a[0], "Cos", [](double d) { return std::cos(d); }); });
    addRoutine("Tan", 1, 1, [](CallArgs& a) { return math(a[0], "Tan", [](double d) { return std::tan(d); }); });
    addRoutine("Atn", 1, 1, [](CallArgs& a) { return math(a[0], "Atn", [](double d) { return std::atan(d); }); });
    addRoutine("Rnd", 0, 1, [](CallArgs& a) {
        if (given(a, 0)) {
            const double n = doubleArg(a[0], "Rnd");
            // Zero repeats the latest number without moving the sequence on.
            if (n == 0)
                return Variant::single(float(double(randomState().seed) / 16777216.0));
            // A negative argument sets the seed from its own bits and then takes the next number,
            // so the same argument gives the same result each time. The top byte is added in
            // because the mask would otherwise discard it.
            if (n < 0) {
                const float f = float(n);
                uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                randomState().seed = (bits + (bits >> 24)) & 0xFFFFFFu;
            }
        }
        // The seed has 24 bits, as many as a float holds exactly, so the cast can't round the
        // number up to 1.
        return Variant::single(float(nextRandom()));
    });
    addRoutine("Randomize", 0, 1, [](CallArgs& a) {
        // Without an argument the seed comes from the seconds since midnight.
        const double n = given(a, 0) ? doubleArg(a[0], "Randomize")
                                     : Clock::current().now().time().msecsSinceStartOfDay() / 1000.0;
        seedFrom(n);
        return Variant();
    });
    addRoutine("FormatNumber", 1, 5, [](CallArgs& a) { return Variant(formattedNumber(a, "FormatNumber", 1)); });
    // The percent sign is added after the sign or parentheses, so a negative amount can read
    // (12.00)%.
    addRoutine("FormatPercent", 1, 5, [](CallArgs& a) { return Variant(formattedNumber(a, "FormatPercent", 100) + u'%'); });
    addRoutine("FormatCurrency", 1, 5, [](CallArgs& a) {
        // The amount without its sign, then the locale's currency form around it: where
        // the sign goes, its spacing, and the minus or the parentheses of a negative
        // amount (the parentheses argument overrides the locale's choice).
        QString number = formattedNumber(a, "FormatCurrency", 1, false);
        const bool negative = number.startsWith(u'-');
        if (negative)
            number.remove(0, 1);
        const FormatSettings& fs = localeSettings();
        const int parens = given(a, 3) ? longArg(a[3], "FormatCurrency") : -2;
        // An amount that is not negative, or no explicit choice of parentheses, leaves the form to
        // the locale.
        if (!negative || parens == -2)
            return Variant(currencyText(number, negative, fs));
        if (parens != 0)
            return Variant(u'(' + currencyText(number, false, fs) + u')');
        // The script refused parentheses but the locale's negative form uses them, so the positive
        // form is taken with a minus in front.
        if (fs.negativeCurrencyPattern.startsWith(u'('))
            return Variant(u'-' + currencyText(number, false, fs));
        return Variant(currencyText(number, true, fs));
    });
}

} // namespace vmo::script::vbscript::detail
