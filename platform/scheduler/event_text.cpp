/*
 * Turns scheduler events into lines of text and back, and moves a whole Storage between memory and
 * a file. On the way out, values are escaped, so the tabs and line feeds left in the text are
 * separators alone. On the way in, the text is cut at those separators first; only then is each
 * value unescaped, range-checked and put into an Event, which must pass storedEventProblem as a
 * whole to be kept. A bad line costs only itself, while a file that cannot be opened or written
 * throws. Recurrence texts are a separate semicolon form, without escapes because their values are
 * numbers and dates.
 */
#include "platform/scheduler/event_text.h"

#include <QFile>
#include <QSaveFile>

#include <limits>
#include <stdexcept>

namespace vmo::scheduler {

namespace {

// Counted in UTF-16 units of the decoded text, not in bytes of the file: 1,048,576 of them.
// readEventText refuses a longer line before parsing it.
constexpr qsizetype kMaxLine = 1 << 20;
// Carries no zone, offset or fraction of a second, so a written time loses its milliseconds and
// gets its moment back only from the zone handed to the reader.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// Escapes the backslash too, or a value holding a real backslash followed by "t" would come back
// as a tab. The carriage return is escaped because readEventText cuts a bare one off the end of a
// line.
QString escapeValue(const QString& v)
{
    QString out;
    out.reserve(v.size());
    for (QChar c : v) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

// Undoes escapeValue and accepts nothing it would not write: a lone backslash at the end or an
// unknown letter after one fails. On failure `out` holds the part decoded so far, so callers must
// drop it.
bool unescapeValue(QStringView v, QString& out)
{
    out.clear();
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != u'\\') {
            out += v[i];
            continue;
        }
        // Steps onto the letter after the backslash; the loop's own increment then passes it, so
        // the second of two backslashes is not taken for the start of another escape.
        if (++i >= v.size())
            return false;
        switch (v[i].unicode()) {
        case u'\\': out += u'\\'; break;
        case u't': out += u'\t'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        default: return false;
        }
    }
    return true;
}

// An invalid time becomes an empty value, which eventFromLine then refuses as a bad start or
// finish.
QString timeText(const QDateTime& t)
{
    return t.isValid() ? t.toString(kTimeFormat) : QString();
}

} // namespace

// Both bounds are inclusive. Text that is not wholly a number, or overflows 64 bits, fails like
// one out of range, and `out` keeps its old value in each of these cases.
bool readInt(QStringView v, qint64 lo, qint64 hi, qint64& out)
{
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok || n < lo || n > hi)
        return false;
    out = n;
    return true;
}

// The enums are stored by their numeric values, so reordering their enumerators would change the
// meaning of texts already stored.
QString recurrenceToText(const RecurrenceInfo& r)
{
    QString text = QStringLiteral("kind=%1;period=%2;days=%3;day=%4;week=%5;weekday=%6;month=%7;end=%8;count=%9")
                       .arg(int(r.kind))
                       .arg(r.periodicity)
                       .arg(int(r.weekDays))
                       .arg(r.dayNumber)
                       .arg(r.weekOfMonth)
                       .arg(int(r.weekDay))
                       .arg(r.month)
                       .arg(int(r.end))
                       .arg(r.count);
    // An empty finish would be refused on reading, so a missing date is left out instead.
    if (r.finish.isValid())
        text += QStringLiteral(";finish=") + r.finish.toString(Qt::ISODate);
    return text;
}

// Fills a local pattern and copies it to `info` only at the end, so a failure leaves the caller's
// value alone. Items may come in any order, absent ones keep the defaults of RecurrenceInfo, and a
// repeated one takes the last value. Only single values are checked here; whether they fit
// together is for RecurrenceInfo::validate.
bool recurrenceFromText(QStringView text, RecurrenceInfo& info, QString* why)
{
    auto fail = [why](const QString& what) {
        if (why)
            *why = what;
        return false;
    };
    RecurrenceInfo r;
    bool hasKind = false;
    for (QStringView item : text.split(u';', Qt::SkipEmptyParts)) {
        // At most 0 covers both a missing "=" (-1) and an empty name, as in "=5" (0).
        const qsizetype eq = item.indexOf(u'=');
        if (eq <= 0)
            return fail(QStringLiteral("a recurrence item without a name"));
        const QStringView key = item.left(eq).trimmed();
        const QStringView v = item.mid(eq + 1).trimmed();
        qint64 n = 0;
        auto number = [&](qint64 lo, qint64 hi) { return readInt(v, lo, hi, n); };
        bool ok = true;
        // The range check runs first, so a refused number is never cast or stored. The trailing
        // `true` in the branches below matters because an assignment yields the assigned value:
        // "days=0" is valid, yet would count as a failure without it.
        if (key == u"kind")
            ok = number(0, 3) && (r.kind = RecurrenceKind(n), hasKind = true);
        else if (key == u"period")
            ok = number(1, 1000) && (r.periodicity = int(n), true);
        else if (key == u"days")
            ok = number(0, 127) && (r.weekDays = uint8_t(n), true);
        else if (key == u"day")
            ok = number(0, 31) && (r.dayNumber = int(n), true);
        else if (key == u"week")
            ok = number(0, 5) && (r.weekOfMonth = int(n), true);
        else if (key == u"weekday")
            ok = number(0, 127) && (r.weekDay = uint8_t(n), true);
        else if (key == u"month")
            ok = number(0, 12) && (r.month = int(n), true);
        else if (key == u"end")
            ok = number(0, 2) && (r.end = RecurrenceEnd(n), true);
        else if (key == u"count")
            ok = number(0, 1000000) && (r.count = int(n), true);
        else if (key == u"finish")
            ok = (r.finish = QDate::fromString(v.toString(), Qt::ISODate)).isValid();
        // Unknown keys are left for newer versions.
        if (!ok)
            return fail(QStringLiteral("a bad recurrence value of %1").arg(key));
    }
    // The kind is the one required item, so an empty text is refused here rather than read as a
    // default daily series.
    if (!hasKind)
        return fail(QStringLiteral("no recurrence"));
    info = r;
    return true;
}

// Leaves out optional fields that hold nothing, such as a negative label color or a parent of 0;
// the reader then keeps the defaults of Event for them. Start and finish are written every time
// because eventFromLine requires both.
QString eventToLine(const Event& e)
{
    QStringList f;
    // Only the value is escaped; the keys are literals that must stay free of "=", tabs and
    // backslashes.
    auto add = [&f](const char* key, const QString& value) { f << QLatin1String(key) + u'=' + escapeValue(value); };
    add("id", QString::number(e.id));
    add("type", QString::number(int(e.type)));
    if (e.parentId)
        add("parent", QString::number(e.parentId));
    if (e.recurrenceIndex >= 0)
        add("index", QString::number(e.recurrenceIndex));
    add("start", timeText(e.start));
    add("finish", timeText(e.finish));
    if (e.allDay)
        add("allday", QStringLiteral("1"));
    if (!e.subject.isEmpty())
        add("subject", e.subject);
    if (!e.location.isEmpty())
        add("location", e.location);
    if (!e.message.isEmpty())
        add("message", e.message);
    if (e.labelColor >= 0)
        add("label", QString::number(e.labelColor));
    add("state", QString::number(int(e.state)));
    if (e.reminder)
        add("reminder", QString::number(e.reminderMinutes));
    // One field per resource under the same key, which the reader appends in order, so names need
    // no list separator of their own.
    for (const QString& r : e.resources)
        add("resource", r);
    // The "r" prefix keeps the pattern's fields apart from the event's: "finish" is the event's
    // end time, "rfinish" the last date of the series.
    if (e.type == EventType::Pattern) {
        const RecurrenceInfo& r = e.recurrence;
        add("rkind", QString::number(int(r.kind)));
        add("rperiod", QString::number(r.periodicity));
        add("rdays", QString::number(r.weekDays));
        add("rday", QString::number(r.dayNumber));
        add("rweek", QString::number(r.weekOfMonth));
        add("rweekday", QString::number(r.weekDay));
        add("rmonth", QString::number(r.month));
        add("rend", QString::number(int(r.end)));
        add("rcount", QString::number(r.count));
        if (r.finish.isValid())
            add("rfinish", r.finish.toString(Qt::ISODate));
    }
    return f.join(u'\t');
}

// Reads fields in any order into one Event. The two lambdas throw on a bad value so that each
// branch can stay a plain assignment; the catch around the chain turns that into a null result
// naming the key, and no such exception leaves the function.
std::optional<Event> eventFromLine(QStringView line, const QTimeZone& zone, QString* why)
{
    auto fail = [why](const QString& text) -> std::optional<Event> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    Event e;
    bool hasStart = false;
    bool hasFinish = false;
    // Splitting comes before unescaping, so a tab inside a value, still written as an escape here,
    // does not cut the field. Empty parts are kept, so two tabs in a row make the line fail below.
    for (QStringView field : line.split(u'\t')) {
        const qsizetype eq = field.indexOf(u'=');
        if (eq <= 0)
            return fail(QStringLiteral("a field without a name"));
        const QStringView key = field.left(eq);
        QString v;
        // Only the first "=" separates: "subject=a=b" gives the value "a=b".
        if (!unescapeValue(field.mid(eq + 1), v))
            return fail(QStringLiteral("a bad escape in %1").arg(key));
        qint64 n = 0;
        auto number = [&](qint64 lo, qint64 hi) {
            if (!readInt(v, lo, hi, n))
                throw std::invalid_argument("bad number");
            return n;
        };
        // The parsed text supplies only a date and clock time; the zone then fixes the moment. The
        // same line read with another zone therefore names another moment.
        auto time = [&]() {
            const QDateTime naive = QDateTime::fromString(v, kTimeFormat);
            const QDateTime t = naive.isValid() ? QDateTime(naive.date(), naive.time(), zone) : QDateTime();
            if (!t.isValid())
                throw std::invalid_argument("bad time");
            return t;
        };
        try {
            if (key == u"id")
                e.id = number(0, std::numeric_limits<qint64>::max() / 2);
            else if (key == u"type")
                e.type = EventType(number(0, 4));
            else if (key == u"parent")
                e.parentId = number(0, std::numeric_limits<qint64>::max() / 2);
            else if (key == u"index")
                e.recurrenceIndex = int(number(0, 10000000));
            else if (key == u"start")
                e.start = time(), hasStart = true;
            else if (key == u"finish")
                e.finish = time(), hasFinish = true;
            else if (key == u"allday")
                e.allDay = number(0, 1) == 1;
            else if (key == u"subject")
                e.subject = v;
            else if (key == u"location")
                e.location = v;
            else if (key == u"message")
                e.message = v;
            else if (key == u"label")
                e.labelColor = int(number(0, 0xFFFFFF));
            else if (key == u"state")
                e.state = EventState(number(0, 3));
            else if (key == u"reminder")
                e.reminder = true, e.reminderMinutes = int(number(0, 60 * 24 * 365));
            else if (key == u"resource")
                e.resources << v;
            else if (key == u"rkind")
                e.recurrence.kind = RecurrenceKind(number(0, 3));
            else if (key == u"rperiod")
                e.recurrence.periodicity = int(number(1, 1000));
            else if (key == u"rdays")
                e.recurrence.weekDays = uint8_t(number(0, 127));
            else if (key == u"rday")
                e.recurrence.dayNumber = int(number(0, 31));
            else if (key == u"rweek")
                e.recurrence.weekOfMonth = int(number(0, 5));
            else if (key == u"rweekday")
                e.recurrence.weekDay = uint8_t(number(0, 127));
            else if (key == u"rmonth")
                e.recurrence.month = int(number(0, 12));
            else if (key == u"rend")
                e.recurrence.end = RecurrenceEnd(number(0, 2));
            else if (key == u"rcount")
                e.recurrence.count = int(number(0, 1000000));
            else if (key == u"rfinish") {
                e.recurrence.finish = QDate::fromString(v, Qt::ISODate);
                if (!e.recurrence.finish.isValid())
                    return fail(QStringLiteral("a bad date in rfinish"));
            }
            // Unknown keys are left for newer versions.
        } catch (const std::invalid_argument&) {
            return fail(QStringLiteral("a bad value of %1").arg(key));
        }
    }
    // Flags are needed because a missing field never reaches the time parser and so raises no
    // error there.
    if (!hasStart || !hasFinish)
        return fail(QStringLiteral("no start or finish"));
    // Checks that compare fields must wait until the whole line is read, since "type" may come
    // after "parent" or "start".
    const QString bad = storedEventProblem(e);
    if (!bad.isEmpty())
        return fail(bad);
    return e;
}

// Reports the first problem found. A finish equal to the start is accepted, so events without
// length can be stored.
QString storedEventProblem(const Event& e)
{
    if (!e.start.isValid() || !e.finish.isValid())
        return QStringLiteral("no start or finish");
    if (e.finish < e.start)
        return QStringLiteral("the finish lies before the start");
    // Occurrences are worked out from their pattern; writeEventText leaves them out for the same
    // reason.
    if (e.type == EventType::Occurrence)
        return QStringLiteral("an occurrence is never stored");
    // Index 0 is the first occurrence and valid, while a parent must be above 0: parent 7 with
    // index 0 passes, parent 0 with index 3 does not.
    if ((e.type == EventType::Exception || e.type == EventType::Custom) && (e.parentId <= 0 || e.recurrenceIndex < 0))
        return QStringLiteral("a changed occurrence without its series");
    if (e.type == EventType::Pattern)
        return e.recurrence.validate(e.start.date());
    return QString();
}

// Each line, the last one too, ends in a line feed; the empty piece this leaves after the final
// split is skipped by readEventText.
QByteArray writeEventText(const std::vector<Event>& events)
{
    QString text = QLatin1String(kEventTextHeader) + u'\n';
    for (const Event& e : events)
        if (e.type != EventType::Occurrence)
            text += eventToLine(e) + u'\n';
    return text.toUtf8();
}

std::vector<Event> readEventText(const QByteArray& bytes, const QTimeZone& zone, QStringList* problems)
{
    std::vector<Event> out;
    const QString text = QString::fromUtf8(bytes);
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        // Accepts files with CR LF line ends. A carriage return belonging to a value is written as
        // an escape, so it cannot be lost here.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The header counts only as the very first line and is not required: any other first line
        // is parsed as an event.
        if (i == 0 && line == QLatin1String(kEventTextHeader))
            continue;
        if (line.trimmed().isEmpty())
            continue;
        QString why;
        // A line over the limit leaves `why` empty, which is how the message below tells "too
        // long" from a parse failure.
        std::optional<Event> e = line.size() > kMaxLine ? std::nullopt : eventFromLine(line, zone, &why);
        if (!e) {
            if (problems)
                *problems << QStringLiteral("line %1: %2").arg(i + 1).arg(why.isEmpty() ? QStringLiteral("too long") : why);
            continue;
        }
        out.push_back(std::move(*e));
    }
    return out;
}

// Empties the storage before touching the file. A missing file thus means an empty storage and no
// error, while a file that exists but cannot be opened throws with the old events already gone.
void FileBackend::load(Storage& storage)
{
    m_problems.clear();
    storage.clear();
    storage.setIdSource(nullptr); // a table's generator no longer applies
    QFile f(m_path);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(m_path, f.errorString()).toStdString());
    for (Event& e : readEventText(f.readAll(), storage.timeZone(), &m_problems))
        storage.post(std::move(e));
    for (const QString& p : m_problems)
        qWarning("%s: %s skipped", qPrintable(m_path), qPrintable(p));
}

// The commit comes last in the chain, so a failed open or write never replaces the existing file;
// QSaveFile drops its temporary file when destroyed without a commit.
void FileBackend::save(const Storage& storage)
{
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || f.write(writeEventText(storage.events())) < 0 || !f.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(m_path, f.errorString()).toStdString());
}

} // namespace vmo::scheduler
