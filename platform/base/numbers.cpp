/*
 * Turns text into integers, doubles and currency amounts scaled by 10^4, and turns those back into
 * text. The parsers trim blanks, insist that the whole text is used up, and write their output
 * argument only when they return true. Integers and currency stay in integer arithmetic, with
 * 128-bit intermediates so that the range can be tested before narrowing. A double going out first
 * becomes DecimalDigits, which carries the rounding to decimals; splitFixed then lays the digits
 * out around the point, and the formatters add sign, separators or exponent.
 */
#include "platform/base/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vmo {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Narrows the view without copying, so the result points into the caller's text and is valid no
// longer than that text. Text made of blanks alone comes back empty.
QStringView trimmed(QStringView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Splits "[-]digits[.digits][e[+-]digits]" into its parts; false when the text is not
// such a number. Only ASCII digits count.
struct NumberParts {
    bool negative = false;
    QByteArray digits; // integer and fraction digits together
    int pointPos = 0;  // digits before the decimal point
    int exponent = 0;
};

// Appends to p.digits and sets the sign only when one is present, so p must be freshly
// constructed. "-12.50e3" gives negative, digits "1250", pointPos 2 and exponent 3. A failed call
// can leave p partly filled.
bool splitNumber(QStringView s, QChar sep, NumberParts& p)
{
    s = trimmed(s);
    qsizetype i = 0;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        p.negative = s[i] == u'-';
        ++i;
    }
    bool any = false;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        p.digits.append(char(s[i].unicode()));
        ++i;
        any = true;
    }
    p.pointPos = int(p.digits.size());
    if (i < s.size() && s[i] == sep) {
        ++i;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
            p.digits.append(char(s[i].unicode()));
            ++i;
            any = true;
        }
    }
    // One digit on either side of the separator is enough: "5." and ".5" pass, "." and "-" do not.
    if (!any)
        return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
            neg = s[i] == u'-';
            ++i;
        }
        bool expDigits = false;
        int e = 0;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
            // The cap keeps e below 1000000, so a very long exponent cannot overflow int. The
            // remaining digits are still consumed, or the end-of-text test would fail.
            if (e < 100000)
                e = e * 10 + (s[i].unicode() - u'0');
            ++i;
            expDigits = true;
        }
        if (!expDigits)
            return false;
        p.exponent = neg ? -e : e;
    }
    return i == s.size();
}

} // namespace

QString decimalText(int64_t v)
{
    // The longest result, INT64_MIN, needs 19 digits and a sign. The buffer is filled from its end
    // because the digits come out lowest first.
    char16_t buf[24];
    int p = 24;
    // The magnitude is taken in unsigned arithmetic because -INT64_MIN does not fit int64_t;
    // modulo 2^64 the subtraction gives the right 2^63.
    uint64_t u = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    do {
        buf[--p] = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        buf[--p] = u'-';
    return QString(reinterpret_cast<const QChar*>(buf + p), 24 - p);
}

bool parseInteger(QStringView text, int64_t& out)
{
    QStringView s = trimmed(text);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    int base = 10;
    // The sign is read before the prefix, so "-$10" is -16 while "$-10" fails on the '-'.
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(u"0x") || s.startsWith(u"0X")) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty())
        return false;
    unsigned __int128 v = 0;
    for (QChar c : s) {
        const int d = base == 16 ? hexValue(c) : (c.unicode() >= u'0' && c.unicode() <= u'9' ? c.unicode() - u'0' : -1);
        if (d < 0)
            return false;
        v = v * unsigned(base) + unsigned(d);
        // v is at most 2^63 before each step, so multiplying by 16 stays well inside 128 bits.
        // 2^63 itself passes here because it is the magnitude of INT64_MIN; the sign decides
        // below. "$FFFFFFFFFFFFFFFF" is therefore refused, not wrapped to -1.
        if (v > (unsigned __int128)(uint64_t(INT64_MAX)) + 1)
            return false;
    }
    if (negative) {
        // 2^63 does not fit int64_t as a positive number, so that one magnitude maps straight to
        // INT64_MIN.
        out = v == (unsigned __int128)(uint64_t(INT64_MAX)) + 1 ? INT64_MIN : -int64_t(v);
        return true;
    }
    if (v > uint64_t(INT64_MAX))
        return false;
    out = int64_t(v);
    return true;
}

bool parseFloat(QStringView text, double& out, QChar decimalSeparator)
{
    // Checks the grammar on the way into an ASCII buffer, then lets from_chars convert.
    const QStringView s = trimmed(text);
    char buf[128];
    // Each input character puts at most one character into buf, so this one length check covers
    // all the writes below.
    if (s.isEmpty() || s.size() >= qsizetype(sizeof buf))
        return false;
    qsizetype n = 0, i = 0;
    if (s[i] == u'-' || s[i] == u'+')
        buf[n++] = char(s[i++].unicode());
    const qsizetype digitsFrom = n;
    bool any = false, point = false;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'0' && c <= u'9') {
            buf[n++] = char(c);
            any = true;
        } else if (s[i] == decimalSeparator && !point) {
            // from_chars knows only '.', whatever separator the caller uses. A second separator
            // ends the loop, and the end-of-text test then rejects the input.
            buf[n++] = '.';
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        buf[n++] = 'e';
        ++i;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
            buf[n++] = char(s[i++].unicode());
        bool expDigits = false;
        for (; i < s.size() && s[i].unicode() >= u'0' && s[i].unicode() <= u'9'; ++i) {
            buf[n++] = char(s[i].unicode());
            expDigits = true;
        }
        if (!expDigits)
            return false;
    }
    if (i != s.size())
        return false;
    const bool negative = buf[0] == '-';
    double v = 0;
    // from_chars takes no leading sign other than '-' and no '+'.
    const char* first = buf + digitsFrom;
    auto r = std::from_chars(first, buf + n, v);
    if (r.ptr != buf + n)
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is not a number we can hold.
        const char* e = static_cast<const char*>(memchr(first, 'e', size_t(buf + n - first)));
        // Fewer than 128 characters of plain digits stay within the range of double, so getting
        // here takes an exponent, and its sign tells the direction: "1e-400" reads as 0, "1e400"
        // fails.
        if (!e || e[1] != '-')
            return false;
        v = 0;
    } else if (r.ec != std::errc() || !std::isfinite(v)) {
        return false;
    }
    out = negative ? -v : v;
    return true;
}

bool parseCurrency(QStringView text, int64_t& scaled, QChar decimalSeparator)
{
    NumberParts p;
    if (!splitNumber(text, decimalSeparator, p))
        return false;
    // Value = digits × 10^(exponent - (digits - pointPos)); we want value × 10^4.
    const int shift = p.exponent - (int(p.digits.size()) - p.pointPos) + 4;
    // Drop leading zeros so the length check below means magnitude.
    QByteArray d = p.digits;
    while (d.size() > 1 && d.front() == '0')
        d.remove(0, 1);
    // Zero is settled before the length check, so "0e99999" is accepted despite its exponent.
    if (d == "0") {
        scaled = 0;
        return true;
    }
    // The sum is the number of digits before the rounding position. INT64_MAX has 19, so more than
    // 20 cannot fit; the limit also keeps v inside 128 bits and the scaling loop short.
    if (int(d.size()) + shift > 20)
        return false;
    unsigned __int128 v = 0;
    bool roundUp = false, exactHalf = false;
    if (shift >= 0) {
        for (char c : d)
            v = v * 10 + unsigned(c - '0');
        for (int i = 0; i < shift; ++i)
            v *= 10;
    } else {
        // Digits that survive the cut. "1.23456" has digits 123456 and shift -5 + 4 = -1, so keep
        // is 5: v becomes 12345, the dropped 6 rounds it up, and the result is 12346.
        const int keep = int(d.size()) + shift;
        for (int i = 0; i < keep; ++i)
            v = v * 10 + unsigned(d[i] - '0');
        // A negative keep means less than a tenth of the last unit, so v stays 0. With keep 0 the
        // first digit decides alone.
        if (keep >= 0) {
            const char first = d[keep];
            bool restZero = true;
            for (qsizetype i = keep + 1; i < d.size(); ++i)
                restZero = restZero && d[i] == '0';
            roundUp = first > '5' || (first == '5' && !restZero);
            exactHalf = first == '5' && restZero;
        }
        // Ties go to the even neighbour: "0.00015" leaves v = 1 and becomes 2, while "0.00025"
        // leaves v = 2 and stays.
        if (exactHalf && (v & 1))
            roundUp = true;
        if (roundUp)
            v += 1;
    }
    // Tested after rounding, since rounding up can push v past the end of the range. The negative
    // side reaches one further.
    const unsigned __int128 limit = (unsigned __int128)(uint64_t(INT64_MAX)) + (p.negative ? 1 : 0);
    if (v > limit)
        return false;
    scaled = p.negative ? int64_t(0 - uint64_t(v)) : int64_t(v);
    return true;
}

void DecimalDigits::roundToDecimals(int decimals)
{
    // The point sits exponent places into the digits, so this many digits lie at or before the
    // last decimal wanted. 12.345 has exponent 2, and two decimals keep 4 digits.
    const qsizetype keep = qsizetype(exponent) + decimals;
    if (keep >= digits.size())
        return;
    if (keep < 0) {
        digits.clear();
        exponent = 0;
        return;
    }
    // keep may be 0: 0.006 at two decimals has digits "6" and exponent -2, so nothing is kept, yet
    // the 6 still rounds up and the carry below yields 0.01.
    const bool up = digits[keep] >= '5';
    digits.truncate(keep);
    if (up) {
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        // The carry ran off the front. 9.996 at two decimals is cut to "999", turns into "000",
        // then "1000" with exponent 2, which is 10.
        if (i < 0) {
            digits.prepend('1');
            ++exponent;
        } else {
            digits[i] = char(digits[i] + 1);
        }
    }
    while (!digits.isEmpty() && digits.back() == '0')
        digits.chop(1);
    if (digits.isEmpty())
        exponent = 0;
}

// Uses the shortest text that reads back as the same double if it is short enough, else rounds to
// the digits asked for. 0.1 + 0.2 needs 17 digits, so at 15 it is rounded to 3.00000000000000e-01,
// giving digits "3" and exponent 0. NaN and infinities come back without digits, just like zero,
// so callers must test for them first.
DecimalDigits decimalDigits(double value, int significant)
{
    DecimalDigits d;
    d.negative = std::signbit(value);
    if (value == 0 || !std::isfinite(value))
        return d;
    significant = std::clamp(significant, 1, 17);
    char buf[64];
    // The shortest exact text is the answer whenever it has no more digits than asked for.
    {
        const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
        const char* e = static_cast<const char*>(memchr(buf, 'e', size_t(r.ptr - buf)));
        int count = 0;
        for (const char* c = buf; c < e; ++c)
            count += *c != '.';
        if (r.ec == std::errc() && e && count <= significant) {
            for (const char* c = buf; c < e; ++c)
                if (*c != '.')
                    d.digits.append(*c);
            int exp = 0;
            // from_chars rejects a leading '+', so it is skipped. The extra 1 below moves the
            // point in front of the first digit: 1.5e+20 gets exponent 21.
            std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp);
            d.exponent = exp + 1;
            while (!d.digits.isEmpty() && d.digits.back() == '0')
                d.digits.chop(1);
            return d;
        }
    }
    const int n = std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(value));
    const char* e = static_cast<const char*>(memchr(buf, 'e', size_t(n)));
    for (const char* c = buf; c < e; ++c)
        if (*c != '.')
            d.digits.append(*c);
    d.exponent = std::atoi(e + 1) + 1;
    while (!d.digits.isEmpty() && d.digits.back() == '0')
        d.digits.chop(1);
    return d;
}

namespace {

QString nonFinite(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Integer digits of d (at least "0") and its fraction digits, without rounding.
void splitFixed(const DecimalDigits& d, QString& intPart, QString& fracPart)
{
    intPart.clear();
    fracPart.clear();
    // Digits "15" with exponent 4 are padded to "1500"; digits "5" with exponent -2 become "0" and
    // "005".
    if (d.exponent > 0) {
        for (int i = 0; i < d.exponent; ++i)
            intPart.append(i < d.digits.size() ? QChar(d.digits[i]) : QChar(u'0'));
        for (qsizetype i = d.exponent; i < d.digits.size(); ++i)
            fracPart.append(QChar(d.digits[i]));
    } else {
        intPart = QStringLiteral("0");
        fracPart.fill(u'0', -d.exponent);
        fracPart.append(QString::fromLatin1(d.digits));
    }
}

QString groupThousands(const QString& digits, QChar sep)
{
    if (sep.isNull() || digits.size() <= 3)
        return digits;
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    // Length of the short first group. Seven digits give lead 1 and separators before indexes 1
    // and 4, as in 1,234,567; the i > 0 test stops a leading separator when lead is 0.
    const qsizetype lead = digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0)
            out.append(sep);
        out.append(digits[i]);
    }
    return out;
}

} // namespace

QString floatToStr(double value, QChar decimalSeparator, int precision)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const DecimalDigits d = decimalDigits(value, precision);
    if (d.isZero())
        return QStringLiteral("0");
    QString out;
    if (d.negative)
        out.append(u'-');
    // d.exponent is one above the exponent printed. At precision 15, 1E14 has 15 and stays fixed,
    // while 1E15 has 16 and switches; 0.0001 has -3 and stays fixed, 0.00001 has -4 and prints as
    // 1E-5.
    if (d.exponent > precision || d.exponent < -3) {
        out.append(QChar(d.digits[0]));
        if (d.digits.size() > 1) {
            out.append(decimalSeparator);
            out.append(QString::fromLatin1(d.digits.mid(1)));
        }
        out.append(u'E');
        out.append(QString::number(d.exponent - 1));
        return out;
    }
    QString ip, fp;
    splitFixed(d, ip, fp);
    out.append(ip);
    if (!fp.isEmpty()) {
        out.append(decimalSeparator);
        out.append(fp);
    }
    return out;
}

QString currToStr(int64_t scaled, QChar decimalSeparator)
{
    const bool negative = scaled < 0;
    const uint64_t mag = negative ? 0 - uint64_t(scaled) : uint64_t(scaled);
    QString out = negative ? QStringLiteral("-") : QString();
    out.append(QString::number(mag / 10000));
    uint64_t frac = mag % 10000;
    if (frac != 0) {
        // The leading zeros carry place value: a scaled 500 is 0.05, so "500" must become "0500"
        // before the trailing zeros go.
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        out.append(decimalSeparator);
        out.append(f);
    }
    return out;
}

QString floatToFixed(double value, int decimals, QChar decimalSeparator, QChar thousands)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    decimals = std::clamp(decimals, 0, 18);
    // Going through 15 digits first makes rounding follow the decimal text and not the binary
    // value: 1.005 is stored slightly below that, yet gives 1.01 at two decimals.
    DecimalDigits d = decimalDigits(value, 15);
    d.roundToDecimals(decimals);
    QString ip, fp;
    splitFixed(d, ip, fp);
    fp = fp.leftJustified(decimals, u'0', true);
    QString out;
    if (d.negative && !d.isZero())
        out.append(u'-');
    out.append(groupThousands(ip, thousands));
    if (decimals > 0) {
        out.append(decimalSeparator);
        out.append(fp);
    }
    return out;
}

} // namespace vmo
