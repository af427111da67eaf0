// FormatDateTime, DateTimeToStr and StrToDateTime.
#include "platform/base/format.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vmo {

namespace {

const char* const EnglishShortMonths[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
const char* const EnglishLongMonths[] = { "January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December" };
const char* const EnglishShortDays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
const char* const EnglishLongDays[] = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };

// A name from the settings wins; English fills in when the list is empty or too short. The
// fallback is read unchecked, so the index must be valid for it: 0 to 11 for months, 0 to 6 for
// days.
QString nameOf(const QStringList& names, const char* const* fallback, int index)
{
    if (index >= 0 && index < names.size())
        return names[index];
    return QString::fromLatin1(fallback[index]);
}

struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfWeek = 1; // 1 = Sunday
    bool hasTime() const { return hour || minute || second || msec; }
};

Parts partsOf(double oleDate)
{
    Parts p;
    decodeDate(oleDate, p.year, p.month, p.day);
    decodeTime(oleDate, p.hour, p.minute, p.second, p.msec);
    // Qt counts Monday as 1 and Sunday as 7; the remainder turns that into Sunday 1, Monday 2,
    // Saturday 7. Without a positive year the default, Sunday, stays, which keeps the day name
    // index in range.
    if (p.year > 0)
        p.dayOfWeek = QDate(p.year, p.month, p.day).dayOfWeek() % 7 + 1;
    return p;
}

// Pads but never cuts: 5 at width 2 gives "05", while a longer number is kept whole.
QString pad(int v, int width) { return QString::number(v).rightJustified(width, u'0'); }

bool startsWithCi(const QString& s, qsizetype at, QLatin1StringView what)
{
    return QStringView(s).mid(at).startsWith(what, Qt::CaseInsensitive);
}

// After an hour specifier: does an am/pm marker follow before the next hour specifier?
bool twelveHourAhead(const QString& f, qsizetype from)
{
    bool quoted = false;
    QChar quote;
    for (qsizetype i = from; i < f.size(); ++i) {
        const QChar c = f[i];
        // Quoted text is skipped, so an "a" or "h" inside a literal does not decide the hour form.
        if (quoted) {
            if (c == quote)
                quoted = false;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quoted = true;
            quote = c;
        } else if (c == u'a' || c == u'A') {
            // The first unquoted "a" settles the answer, even if it starts no marker: "h:nn am/pm"
            // gives true, "h a am/pm" gives false.
            return startsWithCi(f, i, QLatin1StringView("am/pm")) || startsWithCi(f, i, QLatin1StringView("a/p"))
                || startsWithCi(f, i, QLatin1StringView("ampm"));
        } else if (c == u'h' || c == u'H') {
            return false;
        }
    }
    return false;
}

// Walks the format once, taking a whole run of the same letter as one specifier and appending to
// out. Specifiers that stand for a settings format call this method again on that format, one
// level deeper.
void appendFormatted(QString& out, const QString& f, const Parts& p, const FormatSettings& fs, int depth)
{
    // A settings format may itself contain "c", "t" or "ddddd" and so name itself. Levels 0 to 2
    // are written and deeper ones add nothing, which ends such a loop.
    if (depth > 2)
        return;
    QChar lastToken;
    bool use12 = false;
    qsizetype i = 0;
    while (i < f.size()) {
        const QChar c = f[i];
        const QChar up = c.toUpper();
        // Counts the run from i without regard to case, so "Mm" is a run of two. It does not move
        // i; each case does that itself.
        auto runLength = [&]() {
            qsizetype n = 1;
            while (i + n < f.size() && f[i + n].toUpper() == up)
                ++n;
            return int(n);
        };
        switch (up.unicode()) {
        case u'Y': {
            const int n = runLength();
            // One or two letters give the last two digits, three or more the full year: 2024
            // becomes "24" or "2024".
            out += n <= 2 ? pad(p.year % 100, 2) : pad(p.year, 4);
            i += n;
            break;
        }
        case u'M': {
            const int n = runLength();
            // Right after an hour, "m" and "mm" mean minutes: "hh:mm" at 10:05 gives "10:05", not
            // the month. Three or more letters still ask for a month name, which is left out when
            // the month is 0, as the index would be -1.
            if (lastToken == u'H' && n <= 2)
                out += n == 1 ? QString::number(p.minute) : pad(p.minute, 2);
            else if (n == 1)
                out += QString::number(p.month);
            else if (n == 2)
                out += pad(p.month, 2);
            else if (p.month >= 1)
                out += n == 3 ? nameOf(fs.shortMonthNames, EnglishShortMonths, p.month - 1)
                              : nameOf(fs.longMonthNames, EnglishLongMonths, p.month - 1);
            i += n;
            break;
        }
        case u'D': {
            const int n = runLength();
            if (n == 1)
                out += QString::number(p.day);
            else if (n == 2)
                out += pad(p.day, 2);
            else if (n == 3)
                out += nameOf(fs.shortDayNames, EnglishShortDays, p.dayOfWeek - 1);
            else if (n == 4)
                out += nameOf(fs.longDayNames, EnglishLongDays, p.dayOfWeek - 1);
            else if (n == 5)
                appendFormatted(out, fs.shortDateFormat, p, fs, depth + 1);
            else
                appendFormatted(out, fs.longDateFormat, p, fs, depth + 1);
            i += n;
            break;
        }
        case u'H': {
            const int n = runLength();
            // The search starts behind this run, or its own "h" would end it at once. Each hour
            // specifier is decided separately.
            use12 = twelveHourAhead(f, i + n);
            int h = p.hour;
            if (use12) {
                // On the 12-hour dial 0 and 12 both show as 12, and 13 shows as 1.
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += n == 1 ? QString::number(h) : pad(h, 2);
            i += n;
            break;
        }
        case u'N': {
            const int n = runLength();
            out += n == 1 ? QString::number(p.minute) : pad(p.minute, 2);
            i += n;
            break;
        }
        case u'S': {
            const int n = runLength();
            out += n == 1 ? QString::number(p.second) : pad(p.second, 2);
            i += n;
            break;
        }
        case u'Z': {
            const int n = runLength();
            // One letter gives the plain number, two or more give three digits: 7 ms is "7" or
            // "007".
            out += n == 1 ? QString::number(p.msec) : pad(p.msec, 3);
            i += n;
            break;
        }
        case u'T': {
            const int n = runLength();
            appendFormatted(out, n == 1 ? fs.shortTimeFormat : fs.longTimeFormat, p, fs, depth + 1);
            i += n;
            break;
        }
        case u'C': {
            appendFormatted(out, fs.shortDateFormat, p, fs, depth + 1);
            // At midnight the date stands alone, without the space or the time.
            if (p.hasTime()) {
                out += u' ';
                appendFormatted(out, fs.longTimeFormat, p, fs, depth + 1);
            }
            i += 1;
            break;
        }
        case u'A': {
            const bool pm = p.hour >= 12;
            if (startsWithCi(f, i, QLatin1StringView("am/pm"))) {
                // These two markers are copied out of the format, so they keep its case: "AM/PM"
                // gives "PM", "am/pm" gives "pm". Only "ampm" takes the settings' strings.
                const QString am = f.mid(i, 2), pmText = f.mid(i + 3, 2);
                out += pm ? pmText : am;
                i += 5;
            } else if (startsWithCi(f, i, QLatin1StringView("a/p"))) {
                out += pm ? f[i + 2] : f[i];
                i += 3;
            } else if (startsWithCi(f, i, QLatin1StringView("ampm"))) {
                out += pm ? fs.timePMString : fs.timeAMString;
                i += 4;
            } else {
                out += c;
                i += 1;
            }
            break;
        }
        case u'/':
            // The slash and the colon stand for the settings' separators; to write them literally
            // they must be quoted.
            out += fs.dateSeparator;
            i += 1;
            break;
        case u':':
            out += fs.timeSeparator;
            i += 1;
            break;
        case u'\'':
        case u'"': {
            // A literal without a closing quote runs to the end of the format; i then lands past
            // the end and the loop stops.
            qsizetype end = f.indexOf(c, i + 1);
            if (end < 0)
                end = f.size();
            out += QStringView(f).mid(i + 1, end - i - 1);
            i = end + 1;
            break;
        }
        default:
            out += c;
            i += 1;
            break;
        }
        // Separators and quoted text leave lastToken alone, which is how the "mm" in "hh:mm" still
        // finds the H before it.
        if (up.isLetter() && up.unicode() < 128)
            lastToken = up;
    }
}

} // namespace

QString formatDateTime(const QString& format, double oleDate, const FormatSettings& fs)
{
    QString out;
    // An empty format means "c", the general date and time form.
    appendFormatted(out, format.isEmpty() ? QStringLiteral("c") : format, partsOf(oleDate), fs, 0);
    return out;
}

QString formatDateTime(const QString& format, const QDateTime& dt, const FormatSettings& fs)
{
    return formatDateTime(format, toOleDate(dt), fs);
}

QString dateTimeToStr(double oleDate, const FormatSettings& fs)
{
    const Parts p = partsOf(oleDate);
    QString out;
    // A value without a date part is a time of day.
    if (std::trunc(oleDate) == 0 && p.hasTime()) {
        // For 0.5 only the noon time is written. An exact 0 has no time either, so it goes on to
        // the "c" form and shows its date.
        appendFormatted(out, fs.longTimeFormat, p, fs, 0);
        return out;
    }
    appendFormatted(out, QStringLiteral("c"), p, fs, 0);
    return out;
}

namespace {

bool parseTimeText(QStringView text, const FormatSettings& fs, double& time)
{
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{1,2}):(\\d{1,2})(?:[:](\\d{1,2})(?:[.,](\\d{1,3}))?)?\\s*(?:(AM|PM|A|P))?$"),
        QRegularExpression::CaseInsensitiveOption);
    QString t = text.trimmed().toString();
    t.replace(fs.timeSeparator, u':');
    // Locale AM/PM strings map to the English ones.
    if (!fs.timeAMString.isEmpty() && t.endsWith(fs.timeAMString, Qt::CaseInsensitive))
        t = t.chopped(fs.timeAMString.size()).trimmed() + QStringLiteral(" AM");
    else if (!fs.timePMString.isEmpty() && t.endsWith(fs.timePMString, Qt::CaseInsensitive))
        t = t.chopped(fs.timePMString.size()).trimmed() + QStringLiteral(" PM");
    const auto m = re.match(t);
    if (!m.hasMatch())
        return false;
    // Seconds that were not given are an empty capture, which toInt() turns into 0.
    int h = m.captured(1).toInt(), n = m.captured(2).toInt(), s = m.captured(3).toInt();
    QString ms = m.captured(4);
    // The digits are a decimal fraction, so they are filled up on the right: ".5" is 500 ms and
    // ".05" is 50 ms.
    const int z = ms.isEmpty() ? 0 : ms.leftJustified(3, u'0').toInt();
    const QString ampm = m.captured(5).toUpper();
    if (!ampm.isEmpty()) {
        // With a marker the hour must be 1 to 12. Then 12 AM becomes 0, 12 PM stays 12 and 1 PM
        // becomes 13.
        if (h < 1 || h > 12)
            return false;
        if (ampm.startsWith(u'P') && h != 12)
            h += 12;
        else if (ampm.startsWith(u'A') && h == 12)
            h = 0;
    }
    // The pattern lets through any two digits, so the ranges are checked here, before time is
    // written.
    if (h > 23 || n > 59 || s > 59)
        return false;
    time = encodeTime(h, n, s, z);
    return true;
}

bool makeDate(int y, int m, int d, int yearDigits, double& out)
{
    // The number of digits typed decides, not the value: "49" is 2049 and "50" is 1950, but "0049"
    // stays 49 and is refused below as a year under 100.
    if (yearDigits <= 2)
        y += y < 50 ? 2000 : 1900;
    if (y < 100 || y > 9999 || !QDate::isValid(y, m, d))
        return false;
    out = encodeDate(y, m, d);
    return true;
}

} // namespace

// Tries the ISO form, then the settings' short date, then a time alone. Text that fits a date
// pattern but holds an invalid date or time fails at once, without trying the next form. oleDate
// is written only on success.
bool parseDateTime(QStringView text, double& oleDate, const FormatSettings& fs)
{
    const QString s = text.trimmed().toString();
    if (s.isEmpty())
        return false;
    // ISO form first: it is what files and peers write.
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[T ](.+))?$"));
    if (const auto m = iso.match(s); m.hasMatch()) {
        double date = 0, time = 0;
        if (!makeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), 4, date))
            return false;
        if (m.hasCaptured(4) && !parseTimeText(m.captured(4), fs, time))
            return false;
        // In an OLE date the fraction counts away from zero, so before day 0 the time is
        // subtracted: day -2 at 06:00 is -2.25, while -1.75 would fall on day -1.
        oleDate = date >= 0 ? date + time : date - time;
        return true;
    }
    // The settings' short date: the order of d, m and y in its format, any of the date
    // separator, "/", "." or "-" between the numbers.
    const QString f = fs.shortDateFormat.toLower();
    // Only the first place of each letter matters: "dd.mm.yyyy" gives 0, 3 and 6. A letter that is
    // absent gives -1 and rules this form out.
    const qsizetype pd = f.indexOf(u'd'), pm = f.indexOf(u'm'), py = f.indexOf(u'y');
    QString sepClass = QRegularExpression::escape(QString(fs.dateSeparator)) + QStringLiteral("/.\\-");
    // Built on each call because the separator comes from the settings. The outer numbers may have
    // four digits, so the year can stand first or last; in the middle it has at most two. The two
    // separators need not be the same.
    const QRegularExpression dateRe(QStringLiteral("^(\\d{1,4})[%1](\\d{1,2})[%1](\\d{1,4})(?:\\s+(.+))?$").arg(sepClass));
    if (const auto m = dateRe.match(s); m.hasMatch() && pd >= 0 && pm >= 0 && py >= 0) {
        struct Field {
            qsizetype pos;
            char what;
        } order[3] = { { pd, 'd' }, { pm, 'm' }, { py, 'y' } };
        // Sorting by position ties each captured number to its meaning: with "mm/dd/yyyy" the
        // order is m, d, y, so "1/15/2024" reads as 15 January.
        std::sort(std::begin(order), std::end(order), [](const Field& a, const Field& b) { return a.pos < b.pos; });
        int d = 0, mo = 0, y = 0, yDigits = 4;
        for (int k = 0; k < 3; ++k) {
            const QString v = m.captured(k + 1);
            switch (order[k].what) {
            case 'd': d = v.toInt(); break;
            case 'm': mo = v.toInt(); break;
            default:
                y = v.toInt();
                // The typed length goes along, as makeDate() needs it to choose the century.
                yDigits = int(v.size());
            }
        }
        double date = 0, time = 0;
        if (!makeDate(y, mo, d, yDigits, date))
            return false;
        if (m.hasCaptured(4) && !parseTimeText(m.captured(4), fs, time))
            return false;
        oleDate = date >= 0 ? date + time : date - time;
        return true;
    }
    // A time alone gives a value without a date part, the kind dateTimeToStr() writes as a time
    // only.
    double time = 0;
    if (parseTimeText(s, fs, time)) {
        oleDate = time;
        return true;
    }
    return false;
}

} // namespace vmo
