/*
 * Converts date text and numeric date parts into OLE dates, the day count as a double with the
 * time of day as its fraction. parseDateText cuts a trailing time off the text, has parseDatePart
 * try a fixed list of patterns on the rest, and joins the two with combineDateTime. dateSerial and
 * timeSerial start from numbers and let out-of-range parts carry. Calendar checks are left to
 * encodeDate, whose VariantError makeDate turns into false.
 */
#include "platform/script/vbscript/dates.h"

#include "platform/base/variant.h"

#include <QRegularExpression>

#include <cmath>

namespace vmo::script::vbscript {

namespace {

// digits is the length of the year as written, so "24" becomes 2024 and "30" becomes 1930, while
// "0024" stays year 24.
int fullYear(int year, int digits)
{
    if (digits <= 2)
        return year < 30 ? 2000 + year : 1900 + year;
    return year;
}

int monthOfName(const QString& word)
{
    static const char* names[] = { "january", "february", "march", "april", "may", "june",
                                   "july", "august", "september", "october", "november", "december" };
    const QString w = word.toLower();
    // Three letters are the least that tell the months apart: "ma" would fit both March and May.
    if (w.size() < 3)
        return 0;
    for (int i = 0; i < 12; ++i) {
        const QString n = QString::fromLatin1(names[i]);
        if (n.startsWith(w)) // the full name or a prefix of three letters or more
            return i + 1;
    }
    return 0;
}

bool makeDate(int year, int month, int day, double& out)
{
    try {
        out = encodeDate(year, month, day);
        return true;
    } catch (const VariantError&) {
        return false;
    }
}

bool parseDatePart(const QString& s, double& out)
{
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})$"));
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{1,4})$"));
    static const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})[/-](\\d{1,2})[/-](\\d{1,4})$"));
    static const QRegularExpression monthFirst(QStringLiteral("^([A-Za-z]+)\\.?\\s+(\\d{1,2}),?\\s+(\\d{1,4})$"));
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})[\\s-]+([A-Za-z]+)\\.?[\\s,-]+(\\d{1,4})$"));
    QRegularExpressionMatch m;
    if ((m = iso.match(s)).hasMatch())
        return makeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), out);
    if ((m = dotted.match(s)).hasMatch())
        return makeDate(fullYear(m.captured(3).toInt(), int(m.captured(3).size())), m.captured(2).toInt(), m.captured(1).toInt(), out);
    if ((m = slashed.match(s)).hasMatch()) {
        int month = m.captured(1).toInt(), day = m.captured(2).toInt();
        // Swaps only when that yields a possible month: 31/1/2024 is read as 31 January, while
        // 13/13/2024 stays as it is and is left for makeDate to refuse.
        if (month > 12 && day <= 12)
            std::swap(month, day);
        return makeDate(fullYear(m.captured(3).toInt(), int(m.captured(3).size())), month, day, out);
    }
    if ((m = monthFirst.match(s)).hasMatch()) {
        const int month = monthOfName(m.captured(1));
        return month && makeDate(fullYear(m.captured(3).toInt(), int(m.captured(3).size())), month, m.captured(2).toInt(), out);
    }
    if ((m = dayFirst.match(s)).hasMatch()) {
        const int month = monthOfName(m.captured(2));
        return month && makeDate(fullYear(m.captured(3).toInt(), int(m.captured(3).size())), month, m.captured(1).toInt(), out);
    }
    return false;
}

} // namespace

// Day -1 with time 0.25 gives -1.25, which is 06:00 on 1899-12-29; plain addition would give
// -0.75, a time on another day.
double combineDateTime(double day, double time) { return day >= 0 ? day + time : day - time; }

bool parseDateText(const QString& text, double& oleDate)
{
    static const QRegularExpression timeRe(
        QStringLiteral("(?:^|[\\sT])(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm]?)?$"));
    QString s = text.trimmed();
    if (s.isEmpty() || s.size() > 64)
        return false;
    double time = 0;
    bool hasTime = false;
    const QRegularExpressionMatch t = timeRe.match(s);
    if (t.hasMatch()) {
        int h = t.captured(1).toInt();
        const int mi = t.captured(2).toInt(), se = t.captured(3).isEmpty() ? 0 : t.captured(3).toInt();
        const QString ampm = t.captured(4).toLower();
        if (!ampm.isEmpty()) {
            // With an AM/PM mark the hour must be 1 to 12; 2 PM becomes 14, 12 PM stays 12 and 12
            // AM becomes 0.
            if (h < 1 || h > 12)
                return false;
            if (ampm.startsWith(u'p') && h < 12)
                h += 12;
            if (ampm.startsWith(u'a') && h == 12)
                h = 0;
        }
        if (h > 23 || mi > 59 || se > 59)
            return false;
        time = (h * 3600 + mi * 60 + se) / 86400.0;
        hasTime = true;
        // The match begins at the blank or T before the time, so cutting there leaves just the
        // date for parseDatePart.
        s = s.left(t.capturedStart(0)).trimmed();
    }
    if (s.isEmpty()) {
        if (!hasTime)
            return false;
        oleDate = time;
        return true;
    }
    double day = 0;
    if (!parseDatePart(s, day))
        return false;
    oleDate = combineDateTime(day, time);
    return true;
}

bool dateSerial(int year, int month, int day, double& oleDate)
{
    if (year >= 0 && year < 100)
        year = fullYear(year, 2);
    // Months carry into years, then days count from the first of the month.
    int64_t m0 = int64_t(month) - 1;
    // Rounds down for negative months too: month 14 gives the next year and m0 1 (February), month
    // 0 gives the year before and m0 11 (December).
    int64_t y = int64_t(year) + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
    m0 = ((m0 % 12) + 12) % 12;
    if (y < 100 || y > 9999)
        return false;
    double first = 0;
    if (!makeDate(int(y), int(m0) + 1, 1, first))
        return false;
    oleDate = first + double(int64_t(day) - 1);
    // The day count can still leave the range after the year check, so it is tested again. oleDate
    // is already written here; callers must go by the return value.
    return oleDate >= -657434 && oleDate <= 2958465; // 100-01-01 .. 9999-12-31
}

double timeSerial(int hour, int minute, int second)
{
    // Summed in 64 bits, since a large hour times 3600 overflows an int. The result is not wrapped
    // to one day: 25 hours give about 1.04.
    const int64_t seconds = int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
    return double(seconds) / 86400.0;
}

} // namespace vmo::script::vbscript
