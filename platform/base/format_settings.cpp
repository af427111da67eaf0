#include "platform/base/variant.h"

#include <QLocale>

namespace vmo {

namespace {

// Qt's date-time pattern letters to the class library's: M is the month, m the minute,
// H the hour, AP the AM/PM marker.
QString fromQtPattern(const QString& qt)
{
    QString out;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        if (c == u'\'') {
            const qsizetype end = qt.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? qt.size() : end;
            out += u'"' + qt.mid(i + 1, stop - i - 1) + u'"';
            i = stop;
            continue;
        }
        switch (c.unicode()) {
        case u'M': out += u'm'; break;
        case u'm': out += u'n'; break;
        case u'H': out += u'h'; break;
        case u'A':
        case u'a':
            if (i + 1 < qt.size() && (qt[i + 1] == u'P' || qt[i + 1] == u'p')) {
                out += QStringLiteral("ampm");
                ++i;
            } else {
                out += QStringLiteral("ampm");
            }
            break;
        case u't': break; // time zone: not shown
        default: out += c;
        }
    }
    return out.trimmed();
}

QChar firstNonLetter(const QString& pattern, QChar fallback)
{
    for (QChar c : pattern)
        if (!c.isLetterOrNumber() && c != u' ' && c != u'\'' && c != u'"')
            return c;
    return fallback;
}

// The locale's form of one unit of its currency with "¤" for the sign and "#" for the
// amount; empty when the locale writes the one otherwise than as its digit one.
QString currencyPatternOf(const QLocale& loc, qlonglong unit)
{
    const QString text = loc.toCurrencyString(unit, QStringLiteral("¤"));
    const QString one = loc.toString(1);
    const qsizetype at = text.indexOf(one);
    if (at < 0 || !text.contains(u'¤'))
        return QString();
    return text.left(at) + u'#' + text.mid(at + one.size());
}

// The decimals the locale gives its currency: the digits after the point of an amount
// written with them.
int currencyDecimalsOf(const QLocale& loc)
{
    const QString text = loc.toCurrencyString(0.125, QStringLiteral("¤"));
    const QString point = loc.decimalPoint();
    const qsizetype at = point.isEmpty() ? -1 : text.indexOf(point);
    if (at < 0)
        return 0;
    int n = 0;
    for (qsizetype i = at + point.size(); i < text.size() && text[i].isDigit(); ++i)
        ++n;
    return n;
}

} // namespace

const FormatSettings& FormatSettings::invariant()
{
    static const FormatSettings fs;
    return fs;
}

FormatSettings FormatSettings::fromSystemLocale() { return fromLocale(QLocale::system()); }

FormatSettings FormatSettings::fromLocale(const QLocale& loc)
{
    FormatSettings fs;
    fs.decimalSeparator = loc.decimalPoint().isEmpty() ? QChar(u'.') : loc.decimalPoint().front();
    fs.thousandSeparator = loc.groupSeparator().isEmpty() ? QChar(u',') : loc.groupSeparator().front();
    const QString shortDate = loc.dateFormat(QLocale::ShortFormat);
    const QString shortTime = loc.timeFormat(QLocale::ShortFormat);
    fs.shortDateFormat = fromQtPattern(shortDate);
    fs.longDateFormat = fromQtPattern(loc.dateFormat(QLocale::LongFormat));
    fs.shortTimeFormat = fromQtPattern(shortTime);
    fs.longTimeFormat = fromQtPattern(loc.timeFormat(QLocale::LongFormat));
    fs.dateSeparator = firstNonLetter(shortDate, u'.');
    fs.timeSeparator = firstNonLetter(shortTime, u':');
    // The separators are written by "/" and ":" in the class library's patterns.
    fs.shortDateFormat.replace(fs.dateSeparator, u'/');
    fs.shortTimeFormat.replace(fs.timeSeparator, u':');
    fs.longTimeFormat.replace(fs.timeSeparator, u':');
    fs.timeAMString = loc.amText();
    fs.timePMString = loc.pmText();
    for (int m = 1; m <= 12; ++m) {
        fs.shortMonthNames << loc.monthName(m, QLocale::ShortFormat);
        fs.longMonthNames << loc.monthName(m, QLocale::LongFormat);
    }
    // Day names start on Sunday, as DayOfWeek counts.
    for (int d : { 7, 1, 2, 3, 4, 5, 6 }) {
        fs.shortDayNames << loc.dayName(d, QLocale::ShortFormat);
        fs.longDayNames << loc.dayName(d, QLocale::LongFormat);
    }
    fs.currencyString = loc.currencySymbol();
    const QString positive = currencyPatternOf(loc, 1), negative = currencyPatternOf(loc, -1);
    if (!positive.isEmpty() && !negative.isEmpty()) {
        fs.currencyPattern = positive;
        fs.negativeCurrencyPattern = negative;
    }
    fs.currencyDecimals = currencyDecimalsOf(loc);
    return fs;
}

} // namespace vmo
