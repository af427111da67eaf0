/*
 * Turns numbers, dates and argument lists into text for scripts, with a dot for decimals and a
 * comma for thousands whatever the system locale. The printf-like formatter reads its directives
 * left to right and draws values from one argument cursor, while the picture formatter for floats
 * first counts placeholders, then rounds, then puts the literal text back around the digits. Dates
 * are written letter run by letter run, and the composite letters call the same function again
 * with a simpler picture. General number output goes through floatToStr, which the other two
 * number formatters also fall back on.
 */
#include "platform/script/format.h"

#include "platform/script/error.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace vmo::script {

namespace {
[[noreturn]] void formatError(const QString& fmt)
{
    throw ScriptError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt), QStringLiteral("EConvertError"));
}

// Puts a comma wherever the digits still to come are a multiple of three: 1234567 becomes
// 1,234,567. Takes bare digits only; a sign would be counted as a digit and "-123" would come out
// as "-,123", so callers pass magnitudes.
QString groupThousands(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

QString fixed(double v, int prec, bool thousands)
{
    QString s = QString::number(std::fabs(v), 'f', std::clamp(prec, 0, 18));
    if (thousands) {
        const int dot = s.indexOf(u'.');
        s = groupThousands(dot < 0 ? s : s.left(dot)) + (dot < 0 ? QString() : s.mid(dot));
    }
    // The sign was dropped before rounding and returns only if a nonzero digit is left, so -0.004
    // with two decimals gives "0.00" and not "-0.00".
    return (v < 0 && s.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? QStringLiteral("-") : QString()) + s;
}
} // namespace

QString floatToStr(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Must come before the magnitude test below, which would send zero to the exponent form; it
    // also turns negative zero into a plain "0".
    if (v == 0)
        return QStringLiteral("0");
    const double a = std::fabs(v);
    if (a >= 1e15 || a < 1e-4) {
        QString s = QString::number(v, 'E', 14);
        // 1.23400000000000E+020 -> 1.234E20
        const int e = s.indexOf(u'E');
        QString mant = s.left(e), ex = s.mid(e + 1);
        if (mant.contains(u'.')) {
            while (mant.endsWith(u'0'))
                mant.chop(1);
            if (mant.endsWith(u'.'))
                mant.chop(1);
        }
        // Reading the exponent as a number drops its plus sign and leading zeros, so 0.00001234
        // ends as 1.234E-5 and not E-05.
        const int exp = ex.toInt();
        return mant + u'E' + (exp < 0 ? QStringLiteral("-") : QString()) + QString::number(std::abs(exp));
    }
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3".
    QString s = QString::number(v, 'g', 15);
    // Rounding to 15 digits can still carry into an exponent just below the limit:
    // 999999999999999.9 becomes 1e+15, so it is written again in fixed notation.
    if (s.contains(u'e'))
        s = QString::number(v, 'f', 15);
    // Zeros are stripped only behind a decimal point; otherwise 100 would shrink to 1.
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

// Each directive is read as %[index:][-][width][.precision]type. A single value counts as a list
// of one and an empty variant as no arguments. A directive that is cut off, has an unknown type or
// finds no argument raises EConvertError; surplus arguments are ignored.
QString formatText(const QString& fmt, const Variant& argsValue)
{
    std::vector<Variant> args;
    if (argsValue.isArray())
        args = argsValue.array().items();
    else if (!argsValue.isEmpty())
        args.push_back(argsValue);
    QString out;
    int next = 0;
    const int n = fmt.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = fmt[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= n)
            formatError(fmt);
        if (fmt[i] == u'%') {
            out += u'%';
            continue;
        }
        auto number = [&](int& value) {
            if (i < n && fmt[i] == u'*') {
                if (next >= int(args.size()))
                    formatError(fmt);
                value = args[size_t(next++)].toInt();
                ++i;
                return true;
            }
            bool any = false;
            value = 0;
            while (i < n && fmt[i].isDigit()) {
                // The cap is applied after each digit, so a long run of digits cannot overflow the
                // int.
                value = std::min(value * 10 + fmt[i].digitValue(), 100000);
                ++i;
                any = true;
            }
            return any;
        };
        int width = -1, prec = -1, tmp = 0;
        bool left = false;
        // [index:]
        const int save = i;
        if (number(tmp) && i < n && fmt[i] == u':') {
            // An explicit index moves the shared cursor, so later directives without one go on
            // from there: "%1:s %s" uses arguments 1 and 2, counted from 0.
            next = tmp;
            ++i;
        } else {
            // Digits without a colon behind them are a width, so go back and let the width step
            // below read them again.
            i = save;
        }
        if (i < n && fmt[i] == u'-') {
            left = true;
            ++i;
        }
        if (number(tmp))
            width = tmp;
        if (i < n && fmt[i] == u'.') {
            ++i;
            // The result is ignored on purpose: without digits tmp is set to 0, so "%.f" means no
            // decimals, while prec stays -1 when there is no dot at all.
            number(tmp);
            prec = tmp;
        }
        if (i >= n)
            formatError(fmt);
        const QChar type = fmt[i].toLower();
        if (next >= int(args.size()))
            formatError(fmt);
        const Variant& a = args[size_t(next++)];
        QString piece;
        try {
            switch (type.unicode()) {
            case 'd': {
                // Only whole numbers fit: a double is refused even when it has no fraction, and a
                // string must consist of digits with an optional sign.
                if (a.kind() == Variant::Kind::Double || (a.isString() && !a.rawString().trimmed().contains(QRegularExpression(QStringLiteral("^[-+]?\\d+$")))))
                    formatError(fmt);
                const int64_t v = a.toInt64();
                piece = QString::number(std::llabs(v));
                if (prec > piece.size())
                    piece = QString(prec - piece.size(), u'0') + piece;
                // The sign goes on after the zero padding, so precision counts digits only: -7
                // with "%.4d" gives "-0007".
                if (v < 0)
                    piece.prepend(u'-');
                break;
            }
            // Keeps the low 32 bits, so -1 prints as 4294967295.
            case 'u': piece = QString::number(uint32_t(a.toInt64())); break;
            case 'x': {
                // The mask keeps a negative 32-bit value from showing its sign extension: -1
                // prints as FFFFFFFF, and as sixteen F digits only when the variant is an Int64.
                piece = QString::number(uint64_t(a.toInt64()) & (a.kind() == Variant::Kind::Int64 ? ~0ull : 0xFFFFFFFFull), 16).toUpper();
                if (prec > piece.size())
                    piece = QString(prec - piece.size(), u'0') + piece;
                break;
            }
            case 'f': piece = fixed(a.toDouble(), prec < 0 ? 2 : prec, false); break;
            case 'n': piece = fixed(a.toDouble(), prec < 0 ? 2 : prec, true); break;
            case 'm': piece = fixed(a.toDouble(), prec < 0 ? 2 : prec, true); break;
            case 'e': {
                // Precision counts significant digits here, one of them before the dot, hence the
                // minus 1. The exponent gets a sign and at least three digits: 1234.5 with "%.3e"
                // gives 1.23E+003.
                QString s = QString::number(a.toDouble(), 'E', (prec < 0 ? 15 : std::clamp(prec, 1, 18)) - 1);
                const int e = s.indexOf(u'E');
                const int exp = s.mid(e + 1).toInt();
                piece = s.left(e) + QStringLiteral("E") + (exp < 0 ? u'-' : u'+') + QStringLiteral("%1").arg(std::abs(exp), 3, 10, QLatin1Char('0'));
                break;
            }
            case 'g': piece = prec < 0 ? floatToStr(a.toDouble()) : QString::number(a.toDouble(), 'g', prec).toUpper(); break;
            case 's':
                piece = a.isString() ? a.rawString() : a.toDisplayString();
                // For strings precision is a maximum length: "%.3s" cuts "abcdef" to "abc".
                if (prec >= 0)
                    piece = piece.left(prec);
                break;
            case 'p': piece = QString::number(quintptr(a.toInt64()), 16).toUpper().rightJustified(8, u'0'); break;
            default: formatError(fmt);
            }
        } catch (const VariantError&) {
            // A value that cannot be converted is reported as a format error too. The ScriptError
            // that formatError throws inside the try is no VariantError and passes this handler.
            formatError(fmt);
        }
        // Width only pads and never cuts; a width of -1, meaning none given, is never larger than
        // the text.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
    }
    return out;
}

// Formats by a picture such as "#,##0.00;(0.00);-", whose sections serve positive, negative and
// zero values. The digits are produced once as a block from the magnitude; literals before the
// first placeholder go in front of it, later ones behind it.
QString formatFloat(const QString& fmtAll, double value)
{
    // Infinity and NaN have no digits to place: their names, as FloatToStr gives them.
    if (!std::isfinite(value))
        return floatToStr(value);
    // Sections: positive;negative;zero
    QStringList sections;
    {
        QString curSec;
        QChar quote;
        for (QChar c : fmtAll) {
            // A semicolon inside quotes does not split. The quotes stay in the section because the
            // passes below must recognise literals again.
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                curSec += c;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
                curSec += c;
            } else if (c == u';') {
                sections << curSec;
                curSec.clear();
            } else {
                curSec += c;
            }
        }
        sections << curSec;
    }
    QString fmt = sections[0];
    bool negSection = false;
    // An empty or absent section falls back to the first. A negative section supplies its own
    // marking, so no minus is added later: -1.5 with "0.00;(0.00)" gives "(1.50)".
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        fmt = sections[1];
        negSection = true;
    } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        fmt = sections[2];
    }
    if (fmt.isEmpty())
        return floatToStr(value);
    // Analyse the digit placeholders.
    int intZeros = 0, decZeros = 0, decHashes = 0, expPos = -1;
    bool thousands = false, seenDot = false, anyDigit = false;
    {
        QChar quote;
        for (int i = 0; i < fmt.size(); ++i) {
            const QChar c = fmt[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'0' || c == u'#') {
                anyDigit = true;
                if (seenDot)
                    (c == u'0' ? decZeros : decHashes) += 1;
                else if (c == u'0')
                    ++intZeros;
            } else if (c == u'.') {
                seenDot = true;
            } else if (c == u',') {
                thousands = true;
            } else if ((c == u'E' || c == u'e') && i + 1 < fmt.size() && (fmt[i + 1] == u'+' || fmt[i + 1] == u'-')) {
                // E counts as an exponent only with a sign behind it. The scan stops here so that
                // the exponent's zeros are not taken for digits of the mantissa.
                expPos = i;
                break;
            }
        }
    }
    // Without a digit placeholder the section is pure text; only its quotes are removed.
    if (!anyDigit)
        return fmt.remove(u'"').remove(u'\'');
    const int decimals = decZeros + decHashes;
    QString digits;
    int exponent = 0;
    double v = std::fabs(value);
    if (expPos >= 0 && v != 0) {
        // Scales so that the mantissa has as many integer digits as the picture has zeros before
        // the dot, at least one. For 12345 and "0.00E+00" that is 4 - 1 + 1 = 4, giving 1.23E+04.
        // Zero is kept out because it has no logarithm.
        exponent = int(std::floor(std::log10(v))) - std::max(intZeros, 1) + 1;
        v /= std::pow(10.0, exponent);
    }
    digits = QString::number(v, 'f', decimals);
    QString intPart = digits.section(u'.', 0, 0);
    QString decPart = decimals ? digits.section(u'.', 1, 1) : QString();
    // Rounding used the room of both placeholder kinds; zeros that only a # asked for go again.
    // 2.5 with "0.0##" is "2.500" first, then "2.5".
    while (decPart.size() > decZeros && decPart.endsWith(u'0'))
        decPart.chop(1);
    // With no 0 before the dot a lone zero is dropped: 0.5 with "#.00" gives ".50".
    if (intPart == u"0" && intZeros == 0)
        intPart.clear();
    while (intPart.size() < intZeros)
        intPart.prepend(u'0');
    // Grouping follows the padding so that padded zeros are grouped too: 7 with "0,000" gives
    // "0,007".
    if (thousands)
        intPart = groupThousands(intPart);
    QString number = intPart + (decPart.isEmpty() ? QString() : u'.' + decPart);
    // As in fixed, a value that rounds to zero loses its minus.
    const bool negative = value < 0 && !negSection && (!number.isEmpty() && number.contains(QRegularExpression(QStringLiteral("[1-9]"))));
    // Rebuild: literal text before the first placeholder, the number, then the rest.
    QString out, prefix, suffix;
    bool inNumber = false, done = false;
    QChar quote;
    for (int i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (done || inNumber ? suffix : prefix) += c;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        if (i == expPos) {
            // "E+" always shows a sign, "E-" only a negative one. The zeros that follow set the
            // least number of exponent digits.
            const bool plus = fmt[i + 1] == u'+';
            int k = i + 2, ez = 0;
            while (k < fmt.size() && fmt[k] == u'0') {
                ++ez;
                ++k;
            }
            suffix += QString(c) + (exponent < 0 ? QStringLiteral("-") : (plus ? QStringLiteral("+") : QString()))
                + QString::number(std::abs(exponent)).rightJustified(ez, u'0');
            // Stops on the last zero, since the loop's own increment steps past it.
            i = k - 1;
            done = true;
            continue;
        }
        // Placeholders only mark where the number stands; their digits were counted above.
        if (c == u'0' || c == u'#' || c == u'.' || c == u',') {
            inNumber = true;
            continue;
        }
        (inNumber ? suffix : prefix) += c;
        if (inNumber)
            done = true;
    }
    out = prefix + number + suffix;
    return negative ? u'-' + out : out;
}

// Letters are read in runs, and the length of a run picks the form. The composite letters c, t and
// long d runs recurse with pictures that hold none of these themselves, so the recursion ends
// after one level.
QString formatDateTime(const QString& fmt, double oleDate)
{
    const QDateTime dt = fromOleDate(oleDate);
    const QDate d = dt.date();
    const QTime t = dt.time();
    static const char* shortMonths[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    static const char* longMonths[] = { "January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December" };
    static const char* shortDays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* longDays[] = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
    const QString f = fmt.isEmpty() ? QStringLiteral("c") : fmt;
    QString out;
    bool lastWasHour = false;
    const int n = f.size();
    auto count = [&](int i, QChar ch) {
        int k = i;
        while (k < n && f[k].toLower() == ch)
            ++k;
        return k - i;
    };
    // Has to be known before the loop, because the hour usually stands before the marker: 15:04
    // with "hh:nn am/pm" gives "03:04 pm".
    const bool ampm = f.contains(QLatin1String("am/pm"), Qt::CaseInsensitive) || f.contains(QLatin1String("ampm"), Qt::CaseInsensitive)
        || f.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
    for (int i = 0; i < n;) {
        const QChar c = f[i];
        const QChar lc = c.toLower();
        if (c == u'"' || c == u'\'') {
            int k = i + 1;
            while (k < n && f[k] != c)
                out += f[k++];
            // An unclosed quote runs to the end of the picture; i then passes n and the loop ends.
            i = k + 1;
            continue;
        }
        // The markers are tested before the single letters; otherwise the m in them would be read
        // as a month.
        if (f.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            if (f[i].isUpper())
                out.chop(2), out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 5;
            continue;
        }
        if (f.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 4;
            continue;
        }
        if (f.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
            out += t.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            i += 3;
            continue;
        }
        switch (lc.unicode()) {
        case 'c': {
            out += formatDateTime(QStringLiteral("dd.mm.yyyy"), oleDate);
            // A whole day number means midnight, and then only the date is shown.
            if (oleDate - std::floor(oleDate) != 0)
                out += u' ' + formatDateTime(QStringLiteral("hh:nn:ss"), oleDate);
            ++i;
            continue;
        }
        case 'y': {
            const int k = count(i, u'y');
            out += k <= 2 ? QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0')) : QString::number(d.year());
            i += k;
            continue;
        }
        case 'm': {
            const int k = count(i, u'm');
            // One or two m letters after an hour mean minutes, so "hh:mm" works like "hh:nn";
            // three or more still give the month name.
            if (lastWasHour && k <= 2) {
                out += k == 1 ? QString::number(t.minute()) : QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
            } else if (k == 1) {
                out += QString::number(d.month());
            } else if (k == 2) {
                out += QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0'));
            } else if (k == 3) {
                out += QLatin1String(shortMonths[d.month() - 1]);
            } else {
                out += QLatin1String(longMonths[d.month() - 1]);
            }
            lastWasHour = false;
            i += k;
            continue;
        }
        case 'd': {
            const int k = count(i, u'd');
            // Qt counts Monday as 1 and Sunday as 7; the remainder moves Sunday to 0, where the
            // name tables start.
            const int dow = d.dayOfWeek() % 7;
            if (k == 1)
                out += QString::number(d.day());
            else if (k == 2)
                out += QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
            else if (k == 3)
                out += QLatin1String(shortDays[dow]);
            else if (k == 4)
                out += QLatin1String(longDays[dow]);
            else if (k == 5)
                out += formatDateTime(QStringLiteral("dd.mm.yyyy"), oleDate);
            else
                out += formatDateTime(QStringLiteral("d mmmm yyyy"), oleDate);
            i += k;
            continue;
        }
        case 'h': {
            const int k = std::min(count(i, u'h'), 2);
            int h = t.hour();
            if (ampm) {
                // On the 12-hour clock 0 and 12 both show as 12, and 13 as 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += k == 1 ? QString::number(h) : QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
            lastWasHour = true;
            // Skips the whole run, not the k capped at 2 above; otherwise "hhh" would print the
            // hour twice.
            i += count(i, u'h');
            continue;
        }
        case 'n': {
            const int k = count(i, u'n');
            out += k == 1 ? QString::number(t.minute()) : QStringLiteral("%1").arg(t.minute(), 2, 10, QLatin1Char('0'));
            i += k;
            continue;
        }
        case 's': {
            const int k = count(i, u's');
            out += k == 1 ? QString::number(t.second()) : QStringLiteral("%1").arg(t.second(), 2, 10, QLatin1Char('0'));
            i += k;
            continue;
        }
        case 'z': {
            const int k = count(i, u'z');
            out += k < 3 ? QString::number(t.msec()) : QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
            i += k;
            continue;
        }
        case 't': {
            const int k = count(i, u't');
            out += formatDateTime(k == 1 ? QStringLiteral("hh:nn") : QStringLiteral("hh:nn:ss"), oleDate);
            i += k;
            continue;
        }
        // The slash stands for the date separator, a dot here: "dd/mm/yyyy" prints like
        // "dd.mm.yyyy".
        case '/': out += u'.'; ++i; continue;
        default: out += c; ++i; continue;
        }
    }
    return out;
}

} // namespace vmo::script
