// Date: a time value in milliseconds since 1970 (UTC), read and set in local time.
// Fields that run over (month 12, day 0) carry into the next larger one.
#include "platform/script/jscript/library.h"
#include "platform/script/jscript/runtime.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace vmo::script::js {

namespace {

constexpr double MsPerDay = 86400000.0;
// This is 100,000,000 days of 86,400,000 ms on either side of 1970. It lies below 2^53, so a
// double holds every whole millisecond in the range exactly.
constexpr double MaxTime = 8.64e15;

// NaN is the one mark of an invalid date. Whatever is stored as a date's time value passes through
// here, directly or through timeFrom and newDate.
double timeClip(double t)
{
    if (!std::isfinite(t) || std::fabs(t) > MaxTime)
        return NAN;
    // Adding 0.0 turns a negative zero into plain zero: -0.5 truncates to -0 and comes out as +0.
    return std::trunc(t) + 0.0;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
double daysFromCivil(double y, double m, double d) // m 1..12
{
    // Years are counted from March, so that the leap day is the last day of the year and no month
    // length depends on it. January and February therefore belong to the year before.
    y -= m <= 2;
    // floor, not truncation, keeps yoe within 0..399 for negative years too: year -1 gives era -1
    // and yoe 399.
    const double era = std::floor(y / 400);
    const double yoe = y - era * 400;
    const double mp = std::fmod(m + 9, 12);
    // The term (153 * mp + 2) / 5 is the number of days before month mp, with March as 0: 31 for
    // April, 61 for May. The result is the day of the March-based year, from 0.
    const double doy = std::floor((153 * mp + 2) / 5) + d - 1;
    const double doe = yoe * 365 + std::floor(yoe / 4) - std::floor(yoe / 100) + doy;
    // An era of 400 years has 146097 days, and 719468 is the day number of 1970-01-01 in this
    // count. For that date y is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 -
    // 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Day number of a date whose month counts from 0 and may lie outside 0..11. A NaN or infinite part
// yields NaN, which the callers let run through their sums.
double makeDay(double year, double month, double date)
{
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date))
        return NAN;
    // Whole years are taken out of the month first: month 12 of 2024 becomes month 0 of 2025, and
    // month -1 becomes month 11 of 2023.
    const double y = year + std::floor(month / 12);
    // fmod keeps the sign of the month, so a negative remainder is lifted by 12 to land in 0..11.
    const double m = std::fmod(month, 12) < 0 ? std::fmod(month, 12) + 12 : std::fmod(month, 12);
    // The date is added to the first of the month as a plain count of days, which is what lets it
    // run over: date 0 of March 2024 is February 29.
    return daysFromCivil(y, m + 1, 1) + date - 1;
}

// No part is limited to its usual range: 25 hours simply reach into the next day, and a NaN part
// makes the sum NaN.
double makeTime(double h, double m, double s, double ms) { return h * 3600000.0 + m * 60000.0 + s * 1000.0 + ms; }

// Broken-down time. The members are doubles so that NaN and values out of range survive until
// timeFrom combines them. Their order matters, as parseDate fills the struct by position.
struct Fields {
    // month counts from 0, date from 1, and day is the weekday with Sunday as 0. timeFrom ignores
    // day.
    double year, month, date, hours, minutes, seconds, ms, day;
};

// Offset of local time from UTC at a UTC time value, in ms.
double localOffsetAt(double t)
{
    // Beyond the range of dates (where the result is no date anyway) the offset at its edge:
    // the time must fit a whole number of milliseconds.
    const double edge = MaxTime + MsPerDay;
    // NaN and infinity are looked up as time 0, because converting them to an integer is
    // undefined.
    t = std::isfinite(t) ? std::clamp(t, -edge, edge) : 0.0;
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(int64_t(t), QTimeZone::systemTimeZone());
    return double(dt.offsetFromUtc()) * 1000.0;
}

// Inverse of timeFrom. t must be finite: the callers deal with NaN first, since the results are
// also used as indexes into the name tables.
Fields fieldsOf(double t, bool utc)
{
    const double local = utc ? t : t + localOffsetAt(t);
    // Rounding down keeps msInDay from going negative before 1970: t = -1 gives day -1 and
    // 86399999 ms, the last millisecond of 1969-12-31.
    double days = std::floor(local / MsPerDay);
    double msInDay = local - days * MsPerDay;
    // civil from days
    const double z = days + 719468;
    // The steps of daysFromCivil run backwards from here. Day 0 gives era 4, doe 135080, yoe 369,
    // doy 306 and mp 10, hence January 1, and the year goes up from 1969 to 1970.
    const double era = std::floor(z / 146097);
    const double doe = z - era * 146097;
    // The leap days passed so far are taken out of doe before dividing by 365; otherwise the last
    // days of a year late in the era would count as the next year.
    const double yoe = std::floor((doe - std::floor(doe / 1460) + std::floor(doe / 36524) - std::floor(doe / 146096)) / 365);
    double y = yoe + era * 400;
    const double doy = doe - (365 * yoe + std::floor(yoe / 4) - std::floor(yoe / 100));
    const double mp = std::floor((5 * doy + 2) / 153);
    const double d = doy - std::floor((153 * mp + 2) / 5) + 1;
    const double m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the civil year they were taken from.
    y += m <= 2;
    Fields f;
    f.year = y;
    f.month = m - 1;
    f.date = d;
    f.hours = std::floor(msInDay / 3600000.0);
    f.minutes = std::floor(std::fmod(msInDay, 3600000.0) / 60000.0);
    f.seconds = std::floor(std::fmod(msInDay, 60000.0) / 1000.0);
    f.ms = std::fmod(msInDay, 1000.0);
    // 1970-01-01 was a Thursday, hence the 4. The second fmod brings negative remainders into
    // 0..6: day -5 gives -1, then 6, a Saturday.
    f.day = std::fmod(std::fmod(days + 4, 7) + 7, 7);
    return f;
}

// A time value from local (or UTC) fields.
double timeFrom(const Fields& f, bool utc)
{
    // Out-of-range fields need no treatment of their own, since makeDay and makeTime carry them;
    // NaN in any of them makes the sum NaN.
    const double local = makeDay(f.year, f.month, f.date) * MsPerDay + makeTime(f.hours, f.minutes, f.seconds, f.ms);
    if (utc || std::isnan(local))
        return timeClip(local);
    // The offset that applies at that wall time (two tries cover a change of offset).
    double t = local - localOffsetAt(local);
    // The first try looks up the offset as if the wall time were UTC, which can fall on the wrong
    // side of a change. Say the zone goes from -5 to -4 hours at 07:00 UTC: for 03:30 local the
    // first try finds -5 and gives 08:30 UTC, where the second finds -4 and gives the right 07:30
    // UTC.
    t = local - localOffsetAt(t);
    return timeClip(t);
}

// Scripts can call a Date method on any value, so the prototype methods here fetch their object
// through this check before touching its time value.
JsObject& thisDate(NativeCall& c)
{
    JsObject* o = jsObjectOf(c.thisValue);
    if (!o || o->cls() != JsClass::Date)
        throwError(QStringLiteral("TypeError"), QStringLiteral("this is not a Date object."));
    return *o;
}

// The time value is kept as the object's primitive; NaN there means an invalid date.
double tv(JsObject& d) { return toNumber(d.primitive()); }

// Callers may pass any number, as clipping happens here; NaN creates an invalid date rather than
// an error.
Variant newDate(double t)
{
    JsObjectPtr d = newObjectOf(JsClass::Date, realm().dateProto());
    d->primitive() = Variant(timeClip(t));
    return Variant(ObjectPtr(d));
}

double nowMs() { return double(QDateTime::currentMSecsSinceEpoch()); }

// ISO text ("2024-03-05", "2024-03-05T10:20:30.123Z", "...+02:00"), else the forms
// toString and toUTCString write.
double parseDate(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral(
        "^([+-]\\d{6}|\\d{4})(?:-(\\d{2})(?:-(\\d{2}))?)?(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    const QString s = text.trimmed();
    const QRegularExpressionMatch m = iso.match(s);
    if (m.hasMatch()) {
        Fields f {};
        f.year = m.captured(1).toDouble();
        // A group that did not take part in the match is captured as empty text. A missing month
        // or day becomes the first one, and missing time parts read as 0.
        f.month = m.captured(2).isEmpty() ? 0 : m.captured(2).toDouble() - 1;
        f.date = m.captured(3).isEmpty() ? 1 : m.captured(3).toDouble();
        f.hours = m.captured(4).toDouble();
        f.minutes = m.captured(5).toDouble();
        f.seconds = m.captured(6).toDouble();
        // The fraction is padded and cut to three digits: "5" becomes 500 ms, "45" becomes 450,
        // and "123456" is cut to 123.
        f.ms = m.captured(7).isEmpty() ? 0 : std::floor((m.captured(7) + QStringLiteral("00")).left(3).toDouble());
        // timeFrom would carry fields that are too large, so text such as month 13 has to be
        // refused before it. Hour 24 passes and carries to the next day.
        if (f.month < 0 || f.month > 11 || f.date < 1 || f.date > 31 || f.hours > 24 || f.minutes > 59 || f.seconds > 59)
            return NAN;
        const QString zone = m.captured(8);
        const bool dateOnly = m.captured(4).isEmpty();
        if (zone.isEmpty())
            return timeFrom(f, dateOnly); // a date alone is UTC, a date and time local
        // The fields are first read as if they were UTC, then moved by the zone: 10:20 at +02:00
        // is 08:20 UTC, so a plus sign subtracts.
        double t = timeFrom(f, true);
        if (zone != QLatin1String("Z")) {
            // Without the colon, "+02:00" and "+0200" have their hours and minutes at the same
            // places.
            const QString z = QString(zone).remove(u':');
            const double off = (z.mid(1, 2).toDouble() * 60 + z.mid(3, 2).toDouble()) * 60000.0;
            t += z.startsWith(u'+') ? -off : off;
        }
        // Clipped again because moving by the zone can push a time past the limit.
        return timeClip(t);
    }
    // The first two forms are those of toString and toUTCString, the rest are common ways of
    // writing a date. The first one that fits the whole text wins.
    for (const QString& fmt : { QStringLiteral("ddd MMM dd yyyy HH:mm:ss"), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"),
                                QStringLiteral("MMM d, yyyy"), QStringLiteral("MMM d, yyyy HH:mm:ss"), QStringLiteral("yyyy/MM/dd"),
                                QStringLiteral("yyyy/MM/dd HH:mm:ss"), QStringLiteral("MM/dd/yyyy") }) {
        QString t = s;
        // The zone is cut off by hand, as none of the formats describes it. "GMT+0200" gives an
        // offset of 7200000 ms, while "GMT" alone leaves it at 0 but still marks the time as UTC.
        const qsizetype gmt = t.indexOf(QLatin1String(" GMT"));
        double offset = 0;
        bool hasZone = false;
        if (gmt >= 0) {
            const QString z = t.mid(gmt + 4, 5);
            hasZone = true;
            if (z.size() == 5)
                offset = (z.mid(1, 2).toDouble() * 60 + z.mid(3, 2).toDouble()) * 60000.0 * (z.startsWith(u'-') ? -1 : 1);
            t = t.left(gmt);
        }
        // The C locale keeps the English day and month names readable whatever the user's
        // language.
        const QDateTime dt = QLocale::c().toDateTime(t, fmt);
        if (dt.isValid()) {
            Fields f { double(dt.date().year()), double(dt.date().month() - 1), double(dt.date().day()), double(dt.time().hour()),
                       double(dt.time().minute()), double(dt.time().second()), 0, 0 };
            if (hasZone)
                return timeClip(timeFrom(f, true) - offset);
            return timeFrom(f, false);
        }
    }
    return NAN;
}

QString two(double v) { return QStringLiteral("%1").arg(int(v), 2, 10, QLatin1Char('0')); }

QString isoText(double t)
{
    const Fields f = fieldsOf(t, true);
    // Years 0 to 9999 take four digits, others a sign and six: -1 is written "-000001" and 12024
    // is "+012024".
    const QString year = f.year >= 0 && f.year <= 9999 ? QStringLiteral("%1").arg(int(f.year), 4, 10, QLatin1Char('0'))
                                                       : (f.year < 0 ? QStringLiteral("-") : QStringLiteral("+"))
                                                             + QStringLiteral("%1").arg(int(std::fabs(f.year)), 6, 10, QLatin1Char('0'));
    // The first arg call fills six places in one pass and leaves %7, which the second call fills
    // with its own width of three.
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(year, two(f.month + 1), two(f.date), two(f.hours), two(f.minutes), two(f.seconds))
        .arg(int(f.ms), 3, 10, QLatin1Char('0'));
}

// Indexed by Fields::day and Fields::month, so the order of both tables is fixed.
const char* const dayNames[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
const char* const monthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

// Text in local time with the date part, the time part or both. Milliseconds are not written, so
// parsing the text again loses them.
QString dateText(double t, bool date, bool time)
{
    if (std::isnan(t))
        return QStringLiteral("Invalid Date");
    const Fields f = fieldsOf(t, false);
    QString out;
    if (date)
        out = QStringLiteral("%1 %2 %3 %4")
                  .arg(QLatin1String(dayNames[int(f.day)]), QLatin1String(monthNames[int(f.month)]), two(f.date))
                  .arg(int(f.year), 4, 10, QLatin1Char('0'));
    if (time) {
        const int off = int(localOffsetAt(t) / 60000.0);
        // The sign is written apart and the digits come from the absolute value: -210 minutes
        // gives "GMT-0330", which parseDate can read back.
        const QString zone = QStringLiteral("GMT%1%2%3").arg(off < 0 ? u'-' : u'+').arg(two(std::abs(off) / 60), two(std::abs(off) % 60));
        if (!out.isEmpty())
            out += u' ';
        out += QStringLiteral("%1:%2:%3 %4").arg(two(f.hours), two(f.minutes), two(f.seconds), zone);
    }
    return out;
}

// Year, month[, date, hours, minutes, seconds, ms] of the constructor and Date.UTC: each
// argument read once; a NaN or infinite one makes the date invalid (makeDay, timeClip).
Fields fieldsOfArguments(NativeCall& c)
{
    Fields f {};
    double* parts[] = { &f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms };
    // The day defaults to 1, not 0, as day 0 would mean the last day of the month before.
    f.date = 1;
    for (int i = 0; i < 7 && i < c.argc; ++i) {
        const double v = toNumber(c.argv[i]);
        *parts[i] = std::isfinite(v) ? std::trunc(v) : v;
    }
    // Two-digit years mean the 1900s: 99 is 1999, but 100 stays 100. The test comes after
    // truncation, so 99.9 counts as 99, and NaN fails it and stays NaN.
    if (f.year >= 0 && f.year <= 99)
        f.year += 1900;
    return f;
}

Variant dateCtor(NativeCall& c)
{
    // Called without new, Date returns the current time as text and ignores its arguments.
    if (!c.isNew)
        return Variant(dateText(nowMs(), true, true));
    if (c.argc == 0)
        return newDate(nowMs());
    if (c.argc == 1) {
        Variant v = c.argv[0];
        // Copying the time value directly keeps the milliseconds, which a trip through text would
        // drop.
        if (JsObject* o = jsObjectOf(v); o && o->cls() == JsClass::Date)
            return newDate(tv(*o));
        // Only after conversion to a primitive is it known whether the argument is text to parse
        // or a number of milliseconds.
        v = toPrimitive(v);
        if (v.isString())
            return newDate(parseDate(v.rawString()));
        return newDate(toNumber(v));
    }
    return newDate(timeFrom(fieldsOfArguments(c), false));
}

Variant dateNow(NativeCall&) { return numberValue(nowMs()); }
Variant dateParse(NativeCall& c) { return numberValue(parseDate(toString(c.arg(0)))); }
Variant dateUTC(NativeCall& c) { return numberValue(timeFrom(fieldsOfArguments(c), true)); }

// Field is an index into the array v below, 7 being the weekday, which has no setter.
template <int Field, bool Utc>
Variant getField(NativeCall& c)
{
    const double t = tv(thisDate(c));
    if (std::isnan(t))
        return Variant(double(NAN));
    const Fields f = fieldsOf(t, Utc);
    const double v[] = { f.year, f.month, f.date, f.hours, f.minutes, f.seconds, f.ms, f.day };
    return numberValue(v[Field]);
}

// setX(a, b, ...): fields from First on, as many as given (up to Count).
template <int First, int Count, bool Utc>
Variant setFields(NativeCall& c)
{
    // The template arguments must keep First + Count within the seven entries of parts; setHours,
    // with 3 and 4, just reaches the end.
    JsObject& d = thisDate(c);
    double t = tv(d);
    if (std::isnan(t)) {
        // A setter that starts at the year can make an invalid date valid again, counting from
        // time 0. The others return NaN and leave the date invalid.
        if (First != 0)
            return Variant(double(NAN));
        t = 0;
    }
    Fields f = fieldsOf(t, Utc);
    double* parts[] = { &f.year, &f.month, &f.date, &f.hours, &f.minutes, &f.seconds, &f.ms };
    for (int i = 0; i < Count && i < c.argc; ++i) {
        const double v = toNumber(c.argv[i]);
        *parts[First + i] = std::isnan(v) ? NAN : std::trunc(v);
    }
    // Called without arguments, the setter makes the whole date invalid, as the NaN runs through
    // timeFrom.
    if (c.argc == 0)
        *parts[First] = NAN;
    d.primitive() = Variant(timeFrom(f, Utc));
    return numberValue(toNumber(d.primitive()));
}

Variant dateGetTime(NativeCall& c) { return numberValue(tv(thisDate(c))); }

Variant dateSetTime(NativeCall& c)
{
    JsObject& d = thisDate(c);
    d.primitive() = Variant(timeClip(toNumber(c.arg(0))));
    return numberValue(toNumber(d.primitive()));
}

Variant dateGetTimezoneOffset(NativeCall& c)
{
    const double t = tv(thisDate(c));
    // The sign is the reverse of the offset's: a zone two hours ahead of UTC gives -120.
    return std::isnan(t) ? Variant(double(NAN)) : numberValue(-localOffsetAt(t) / 60000.0);
}

Variant dateToISOString(NativeCall& c)
{
    const double t = tv(thisDate(c));
    // An invalid date is an error here, whereas toJSON answers null and the other text methods
    // "Invalid Date".
    if (std::isnan(t))
        throwError(QStringLiteral("RangeError"), QStringLiteral("Invalid time value"));
    return Variant(isoText(t));
}

Variant dateToJSON(NativeCall& c)
{
    const double t = tv(thisDate(c));
    return std::isnan(t) ? Variant::null() : Variant(isoText(t));
}

Variant dateToString(NativeCall& c) { return Variant(dateText(tv(thisDate(c)), true, true)); }
Variant dateToDateString(NativeCall& c) { return Variant(dateText(tv(thisDate(c)), true, false)); }
Variant dateToTimeString(NativeCall& c) { return Variant(dateText(tv(thisDate(c)), false, true)); }

Variant dateToUTCString(NativeCall& c)
{
    const double t = tv(thisDate(c));
    if (std::isnan(t))
        return Variant(QStringLiteral("Invalid Date"));
    const Fields f = fieldsOf(t, true);
    return Variant(QStringLiteral("%1, %2 %3 %4 %5:%6:%7 GMT")
                       .arg(QLatin1String(dayNames[int(f.day)]), two(f.date), QLatin1String(monthNames[int(f.month)]))
                       .arg(int(f.year))
                       .arg(two(f.hours), two(f.minutes), two(f.seconds)));
}

Variant dateToLocale(NativeCall& c, QLocale::FormatType, int what)
{
    const double t = tv(thisDate(c));
    if (std::isnan(t))
        return Variant(QStringLiteral("Invalid Date"));
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(int64_t(t));
    // This is the application's default locale, so unlike the other text methods the result varies
    // with the settings and is meant for display.
    const QLocale l;
    if (what == 0)
        return Variant(l.toString(dt.date(), QLocale::ShortFormat));
    if (what == 1)
        return Variant(l.toString(dt.time(), QLocale::LongFormat));
    return Variant(l.toString(dt, QLocale::ShortFormat));
}
Variant dateToLocaleDateString(NativeCall& c) { return dateToLocale(c, QLocale::ShortFormat, 0); }
Variant dateToLocaleTimeString(NativeCall& c) { return dateToLocale(c, QLocale::ShortFormat, 1); }
Variant dateToLocaleString(NativeCall& c) { return dateToLocale(c, QLocale::ShortFormat, 2); }

Variant dateGetYear(NativeCall& c)
{
    const double t = tv(thisDate(c));
    // Years count from 1900: 2024 gives 124 and 1899 gives -1.
    return std::isnan(t) ? Variant(double(NAN)) : numberValue(fieldsOf(t, false).year - 1900);
}

} // namespace

void addDateLibrary(Realm& r)
{
    const JsObjectPtr& p = r.dateProto();
    p->primitive() = Variant(double(NAN));
    // The template arguments choose the fields and UTC or local time. For the setters the arity
    // equals Count, so the two must be changed together. valueOf and toGMTString share the
    // functions of getTime and toUTCString.
    const struct {
        const char* name;
        NativeFn fn;
        int arity;
    } methods[] = {
        { "getTime", dateGetTime, 0 },
        { "valueOf", dateGetTime, 0 },
        { "setTime", dateSetTime, 1 },
        { "getFullYear", getField<0, false>, 0 },
        { "getMonth", getField<1, false>, 0 },
        { "getDate", getField<2, false>, 0 },
        { "getHours", getField<3, false>, 0 },
        { "getMinutes", getField<4, false>, 0 },
        { "getSeconds", getField<5, false>, 0 },
        { "getMilliseconds", getField<6, false>, 0 },
        { "getDay", getField<7, false>, 0 },
        { "getUTCFullYear", getField<0, true>, 0 },
        { "getUTCMonth", getField<1, true>, 0 },
        { "getUTCDate", getField<2, true>, 0 },
        { "getUTCHours", getField<3, true>, 0 },
        { "getUTCMinutes", getField<4, true>, 0 },
        { "getUTCSeconds", getField<5, true>, 0 },
        { "getUTCMilliseconds", getField<6, true>, 0 },
        { "getUTCDay", getField<7, true>, 0 },
        { "getYear", dateGetYear, 0 },
        { "setFullYear", setFields<0, 3, false>, 3 },
        { "setMonth", setFields<1, 2, false>, 2 },
        { "setDate", setFields<2, 1, false>, 1 },
        { "setHours", setFields<3, 4, false>, 4 },
        { "setMinutes", setFields<4, 3, false>, 3 },
        { "setSeconds", setFields<5, 2, false>, 2 },
        { "setMilliseconds", setFields<6, 1, false>, 1 },
        { "setUTCFullYear", setFields<0, 3, true>, 3 },
        { "setUTCMonth", setFields<1, 2, true>, 2 },
        { "setUTCDate", setFields<2, 1, true>, 1 },
        { "setUTCHours", setFields<3, 4, true>, 4 },
        { "setUTCMinutes", setFields<4, 3, true>, 3 },
        { "setUTCSeconds", setFields<5, 2, true>, 2 },
        { "setUTCMilliseconds", setFields<6, 1, true>, 1 },
        { "getTimezoneOffset", dateGetTimezoneOffset, 0 },
        { "toISOString", dateToISOString, 0 },
        { "toJSON", dateToJSON, 1 },
        { "toString", dateToString, 0 },
        { "toDateString", dateToDateString, 0 },
        { "toTimeString", dateToTimeString, 0 },
        { "toUTCString", dateToUTCString, 0 },
        { "toGMTString", dateToUTCString, 0 },
        { "toLocaleDateString", dateToLocaleDateString, 0 },
        { "toLocaleTimeString", dateToLocaleTimeString, 0 },
        { "toLocaleString", dateToLocaleString, 0 },
    };
    for (const auto& m : methods)
        defineMethod(p, m.name, m.fn, m.arity);
    // now, parse and UTC belong to the constructor, not to the prototype, and so can be added only
    // once it exists.
    auto ctor = defineConstructor(r, "Date", dateCtor, 7, p);
    defineMethod(ctor, "now", dateNow, 0);
    defineMethod(ctor, "parse", dateParse, 1);
    defineMethod(ctor, "UTC", dateUTC, 7);
}

} // namespace vmo::script::js
