// FormatFloat and Format.
#include "platform/base/format.h"

#include "platform/base/numbers.h"

#include <algorithm>
#include <cmath>

namespace vmo {

namespace {

// Cuts a format at each semicolon outside quotes. The quotes stay in the pieces, because shapeOf
// and applySection track them again. The last piece is added even when empty, so there is at least
// one entry and formatFloat can take sections[0] unchecked.
QStringList splitSections(const QString& f)
{
    QStringList out;
    QString cur;
    // The quote character now open, null outside quotes. The other kind of quote inside it is
    // plain text.
    QChar quote;
    for (QChar c : f) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

struct SectionShape {
    int intPlaceholders = 0;
    // Least number of integer digits: the placeholders from the first 0 on, so "#,##0" gives 1 and
    // "0###" gives 4.
    int minInt = 0;
    int fracPlaceholders = 0;
    // Place of the last 0 after the point: "0.0#" gives 1 and "0.#0" gives 2, since a zero also
    // claims the places before it.
    int minFrac = 0;
    bool thousands = false;
    bool scientific = false;
    int expDigits = 0;
};

// Counts what a section asks for without writing anything; render needs these totals before
// applySection can place the first digit. "#,##0.0#" gives four integer placeholders with minInt
// 1, two fraction placeholders with minFrac 1, and thousands set.
SectionShape shapeOf(const QString& s)
{
    SectionShape sh;
    bool afterPoint = false;
    int firstZero = -1;
    QChar quote;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++sh.fracPlaceholders;
                if (c == u'0')
                    sh.minFrac = sh.fracPlaceholders;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = sh.intPlaceholders;
                ++sh.intPlaceholders;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            sh.thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-')) {
            sh.scientific = true;
            // Steps over the letter and the sign to the zeros. The scan ends behind them, so later
            // placeholters are not counted; applySection writes those as plain characters.
            i += 2;
            while (i < s.size() && s[i] == u'0' && sh.expDigits < 4) {
                ++sh.expDigits;
                ++i;
            }
            break;
        }
    }
    sh.minInt = firstZero < 0 ? 0 : sh.intPlaceholders - firstZero;
    return sh;
}

// The digits of one value fitted to a section's shape, still without separators and literals.
struct Rendered {
    QString intDigits;
    QString fracDigits;
    QString exponent; // "E+03" etc., written where the E stands
    // Judged after rounding, so 0.004 at two decimals is zero. It drops the minus sign and selects
    // the zero section.
    bool zero = true;
};

// Expects a value without sign. DecimalDigits is read as a fraction 0.digits times ten to the
// exponent: 1234.5 is "12345" with exponent 4, and 0.05 is "5" with exponent -1.
Rendered render(const SectionShape& sh, const QString& section, double magnitude)
{
    Rendered r;
    if (sh.scientific) {
        const int intCount = std::max(1, sh.intPlaceholders);
        const int total = std::clamp(intCount + sh.fracPlaceholders, 1, 15);
        const DecimalDigits d = decimalDigits(magnitude, total);
        r.zero = d.isZero();
        // The integer placeholders take the first digits, and the exponent makes up for them:
        // 12345 in "0.00E+00" has d.exponent 5 and intCount 1, which gives 1.23E+04; "00.0E+00"
        // gives 12.3E+03.
        const int exp = d.isZero() ? 0 : d.exponent - intCount;
        for (int k = 0; k < intCount; ++k)
            r.intDigits += k < d.digits.size() ? QChar(d.digits[k]) : QChar(u'0');
        for (qsizetype k = intCount; k < d.digits.size(); ++k)
            r.fracDigits += QChar(d.digits[k]);
        r.fracDigits = r.fracDigits.leftJustified(sh.minFrac, u'0');
        // Exponent letter and sign as written in the format.
        qsizetype ePos = -1;
        for (qsizetype i = 0; i + 1 < section.size(); ++i)
            if ((section[i] == u'E' || section[i] == u'e') && (section[i + 1] == u'+' || section[i + 1] == u'-')) {
                ePos = i;
                break;
            }
        r.exponent += section[ePos];
        // A negative exponent shows its sign under either form; "E+" also marks the others, while
        // "E-" leaves them bare.
        if (exp < 0)
            r.exponent += u'-';
        else if (section[ePos + 1] == u'+')
            r.exponent += u'+';
        r.exponent += QString::number(std::abs(exp)).rightJustified(sh.expDigits, u'0');
        return r;
    }
    DecimalDigits d = decimalDigits(magnitude, 15);
    // Rounding comes before the digits are split, because zero and the integer digits must
    // describe the number as it will be shown.
    d.roundToDecimals(sh.fracPlaceholders);
    r.zero = d.isZero();
    if (d.exponent > 0) {
        for (int k = 0; k < d.exponent; ++k)
            r.intDigits += k < d.digits.size() ? QChar(d.digits[k]) : QChar(u'0');
        for (qsizetype k = d.exponent; k < d.digits.size(); ++k)
            r.fracDigits += QChar(d.digits[k]);
    } else if (!d.isZero()) {
        // Below one the zeros between the point and the first digit are put back: "5" with
        // exponent -1 becomes "05". The integer part stays empty, so "#.##" shows no leading zero.
        r.fracDigits = QString(-d.exponent, u'0') + QString::fromLatin1(d.digits);
    }
    if (r.intDigits.size() < sh.minInt)
        r.intDigits = r.intDigits.rightJustified(sh.minInt, u'0');
    if (r.fracDigits.size() < sh.minFrac)
        r.fracDigits = r.fracDigits.leftJustified(sh.minFrac, u'0');
    return r;
}

// Walks the section a second time and puts the rendered digits in place of its placeholders,
// copying literals between them: 1234 in "00-00" becomes "12-34". The sign goes before everything,
// literals included.
QString applySection(const QString& section, double magnitude, bool minus, const FormatSettings& fs)
{
    const SectionShape sh = shapeOf(section);
    const Rendered r = render(sh, section, magnitude);
    QString out;
    // A negative value that rounds to zero loses its sign: -0.001 in "0.00" shows as 0.00.
    if (minus && !r.zero)
        out += u'-';
    const int n = sh.intPlaceholders;
    const int len = int(r.intDigits.size());
    auto emitIntDigit = [&](int p) {
        out += r.intDigits[p];
        // Digits still to come on the right; a separator follows when that is a multiple of three,
        // so 1234567 gets one after the 1 and one after the 4.
        const int fromRight = len - 1 - p;
        if (sh.thousands && !sh.scientific && fromRight > 0 && fromRight % 3 == 0)
            out += fs.thousandSeparator;
    };
    int intSeen = 0, fracSeen = 0;
    bool afterPoint = false, expDone = false;
    QChar quote;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                out += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if ((c == u'0' || c == u'#') && !expDone) {
            if (afterPoint) {
                if (fracSeen < r.fracDigits.size())
                    out += r.fracDigits[fracSeen];
                ++fracSeen;
            } else {
                const int k = intSeen++;
                // A number longer than its placeholders is not cut: the first placeholder also
                // writes the surplus. With 1234 in "0", n is 1 and len is 4, so three digits go
                // out here and the fourth below.
                if (k == 0 && len > n)
                    for (int p = 0; p < len - n; ++p)
                        emitIntDigit(p);
                // Aligns digits to the right. With 12 in "###0" the first two placeholders get p
                // of -2 and -1 and write nothing, and the third gets p of 0.
                const int p = k - (n - len);
                if (p >= 0)
                    emitIntDigit(p);
            }
        } else if (c == u'.' && !afterPoint && !expDone) {
            afterPoint = true;
            // With no placeholder before the point nothing has written the integer digits yet, so
            // 12.5 in ".0" would lose its 12.
            if (n == 0 && len > 0)
                for (int p = 0; p < len; ++p)
                    emitIntDigit(p);
            if (!r.fracDigits.isEmpty())
                out += fs.decimalSeparator;
        } else if (c == u',' && !expDone) {
            // Thousands flag only.
        } else if (sh.scientific && !expDone && (c == u'E' || c == u'e') && i + 1 < section.size()
            && (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            out += r.exponent;
            // From here on placeholders, points and commas are ordinary characters.
            expDone = true;
            i += 1;
            while (i + 1 < section.size() && section[i + 1] == u'0')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// Sections are for positive, negative and zero values, in that order. An empty format, an infinity
// or a NaN goes to floatToStr instead, since there are no digits to place.
QString formatFloat(const QString& format, double value, const FormatSettings& fs)
{
    if (format.isEmpty() || !std::isfinite(value))
        return floatToStr(value, fs.decimalSeparator);
    const QStringList sections = splitSections(format);
    QString section = sections[0];
    bool minus = value < 0;
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
        section = sections[1];
        // The negative section shows the sign by its own literals: -5 in "0;(0)" gives (5). If
        // that section is empty, the first one is used with a minus.
        minus = false;
    }
    const double magnitude = std::fabs(value);
    if (sections.size() >= 3 && !sections[2].isEmpty()) {
        // The zero section is for values that show as zero in their own section.
        const SectionShape sh = shapeOf(section);
        // A trial rendering decides this, not a comparison with 0, so 0.01 in "0.0;-0.0;'nil'"
        // also gives nil.
        if (render(sh, section, magnitude).zero)
            return applySection(sections[2], 0, false, fs);
    }
    return applySection(section, magnitude, minus, fs);
}

namespace {

[[noreturn]] void badFormat(const QString& f)
{
    throw FormatError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(f).toStdString());
}

bool isIntegerKind(const Variant& v)
{
    return v.kind() == Variant::Kind::Integer || v.kind() == Variant::Kind::Int64;
}

bool isFloatKind(const Variant& v)
{
    return v.isNumeric() || v.kind() == Variant::Kind::Date;
}

// Pads with zeros behind the sign, so -42 with precision 5 becomes -00042. A precision of -1
// changes nothing.
QString withMinDigits(QString digits, int precision)
{
    const bool neg = digits.startsWith(u'-');
    if (neg)
        digits.remove(0, 1);
    if (precision > digits.size())
        digits = digits.rightJustified(precision, u'0');
    return neg ? u'-' + digits : digits;
}

// Here precision counts all digits, not decimals: 1500 with precision 3 gives 1.50E+003. The
// exponent has at least three digits.
QString scientific(double v, int precision, QChar sep)
{
    if (!std::isfinite(v))
        return floatToStr(v, sep);
    precision = std::clamp(precision, 1, 18);
    const DecimalDigits d = decimalDigits(v, std::min(precision, 17));
    QString out;
    if (d.negative && !d.isZero())
        out += u'-';
    // Padding fills places decimalDigits did not deliver, among them the eighteenth, as at most 17
    // are asked for. It also makes sure digits[0] exists.
    QString digits = QString::fromLatin1(d.digits).leftJustified(precision, u'0');
    out += digits[0];
    if (precision > 1) {
        out += sep;
        out += QStringView(digits).mid(1);
    }
    const int exp = d.isZero() ? 0 : d.exponent - 1;
    out += exp < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
    out += QString::number(std::abs(exp)).rightJustified(3, u'0');
    return out;
}

} // namespace

// Expands specifiers of the form % [index:] [-] [width] [.precision] type. Arguments are taken in
// order through next, and an index moves that position for the following specifiers as well. Too
// few arguments, a wrong kind or an unknown type raise FormatError.
QString format(const QString& f, const std::vector<Variant>& args, const FormatSettings& fs)
{
    QString out;
    size_t next = 0;
    auto takeArg = [&]() -> const Variant& {
        if (next >= args.size())
            throw FormatError(QStringLiteral("No argument for format '%1'").arg(f).toStdString());
        return args[next++];
    };
    // Reads digits or takes an argument for '*', and returns false with value 0 when neither is
    // there. Since '*' uses up an argument, "%*.*f" takes width, precision and number in that
    // order.
    auto readNumber = [&](qsizetype& i, int& value) -> bool {
        if (i < f.size() && f[i] == u'*') {
            const Variant& a = takeArg();
            if (!isIntegerKind(a))
                badFormat(f);
            value = a.toInt();
            ++i;
            return true;
        }
        bool any = false;
        value = 0;
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give
        // nonsense; hence the ASCII limit.
        while (i < f.size() && f[i].isDigit() && f[i].unicode() < 128) {
            // The cap keeps a long run of digits from overflowing int.
            value = std::min(value * 10 + (f[i].unicode() - u'0'), 100000);
            ++i;
            any = true;
        }
        return any;
    };
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        ++i;
        if (i >= f.size())
            badFormat(f);
        if (f[i] == u'%') {
            out += u'%';
            continue;
        }
        // [index ":"]
        qsizetype save = i;
        int number = 0;
        // A number is an index if a colon follows; otherwise the position goes back and it is read
        // again as the width, as in "%5d". A '*' must not be tried here, because the argument it
        // takes could not be given back.
        if (i < f.size() && f[i] != u'*' && readNumber(i, number) && i < f.size() && f[i] == u':') {
            next = size_t(std::max(number, 0));
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < f.size() && f[i] == u'-') {
            left = true;
            ++i;
        }
        // A negative precision stands for none given, and each type then picks its own default.
        int width = 0, precision = -1;
        readNumber(i, width);
        if (i < f.size() && f[i] == u'.') {
            ++i;
            if (!readNumber(i, precision))
                precision = 0;
        }
        if (i >= f.size())
            badFormat(f);
        const QChar type = f[i].toLower();
        const Variant& a = takeArg();
        QString text;
        try {
            switch (type.unicode()) {
            case u'd':
                if (!isIntegerKind(a))
                    badFormat(f);
                text = withMinDigits(QString::number(a.toInt64()), precision);
                break;
            case u'u':
                if (!isIntegerKind(a))
                    badFormat(f);
                // The raw value is widened by its own size: an Integer of -1 prints as 4294967295,
                // an Int64 of -1 as the 64-bit maximum.
                text = withMinDigits(a.kind() == Variant::Kind::Integer ? QString::number(uint32_t(a.rawInt()))
                                                                          : QString::number(uint64_t(a.rawInt64())),
                    precision);
                break;
            case u'x':
            case u'p': {
                if (!isIntegerKind(a))
                    badFormat(f);
                // Going through uint32_t stops sign extension, so an Integer of -1 gives FFFFFFFF
                // rather than sixteen digits.
                const uint64_t bits = a.kind() == Variant::Kind::Integer ? uint64_t(uint32_t(a.rawInt())) : uint64_t(a.rawInt64());
                text = QString::number(bits, 16).toUpper();
                text = text.rightJustified(type == u'p' ? 8 : std::max(precision, 0), u'0');
                break;
            }
            case u'e':
                if (!isFloatKind(a))
                    badFormat(f);
                text = scientific(a.toDouble(), precision < 0 ? 15 : precision, fs.decimalSeparator);
                break;
            case u'f':
                if (!isFloatKind(a))
                    badFormat(f);
                text = floatToFixed(a.toDouble(), precision < 0 ? 2 : precision, fs.decimalSeparator);
                break;
            case u'n':
                if (!isFloatKind(a))
                    badFormat(f);
                text = floatToFixed(a.toDouble(), precision < 0 ? 2 : precision, fs.decimalSeparator, fs.thousandSeparator);
                break;
            case u'm':
                if (!isFloatKind(a))
                    badFormat(f);
                text = floatToFixed(a.toDouble(), precision < 0 ? fs.currencyDecimals : precision, fs.decimalSeparator,
                    fs.thousandSeparator);
                // The minus is taken off, as the negative currency pattern supplies its own sign
                // or brackets.
                text = text.startsWith(u'-') ? currencyText(text.mid(1), true, fs) : currencyText(text, false, fs);
                break;
            case u'g':
                if (!isFloatKind(a))
                    badFormat(f);
                text = floatToStr(a.toDouble(), fs.decimalSeparator, precision <= 0 ? 15 : std::min(precision, 17));
                break;
            case u's':
                text = a.isNull() ? QString() : a.toString(fs);
                if (precision >= 0)
                    text.truncate(precision);
                break;
            default: badFormat(f);
            }
        } catch (const VariantError&) {
            badFormat(f);
        }
        // Width is a minimum; longer text is kept whole, and a negative width from '*' does
        // nothing.
        if (text.size() < width)
            text = left ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
        out += text;
    }
    return out;
}

// Fills a currency pattern, with # for the amount and ¤ for the sign. The amount must come without
// a minus: "-¤#" with "$" and "5.00" gives -$5.00.
QString currencyText(const QString& amount, bool negative, const FormatSettings& fs)
{
    const QString& pattern = negative ? fs.negativeCurrencyPattern : fs.currencyPattern;
    QString out;
    for (QChar c : pattern) {
        if (c == u'#')
            out += amount;
        else if (c == u'¤')
            out += fs.currencyString;
        else
            out += c;
    }
    // Without a sign its spacing goes too: "1 234,50 " is "1 234,50".
    return fs.currencyString.isEmpty() ? out.trimmed() : out;
}

} // namespace vmo
