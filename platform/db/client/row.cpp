/*
 * Converts between row byte blocks and typed cells, and turns a cell of one type into the type a
 * column holds. Reading picks the slot form by the column's kind and decodes text only then. On
 * the way back, coerce checks a value and gives it the column's type and scale, after which
 * writeCell or replaceCell stores it without further checks. Dates are counted in days from 17
 * November 1858 and times in ten-thousandths of a second, both in text output and in parsing.
 */
#include "platform/db/client/row.h"

#include "platform/db/client/db_error.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>

namespace vmo::db::client {

// One null bit per column, rounded up to whole bytes: 9 columns take (9 + 7) / 8 = 2 bytes, so the
// first slot starts at byte 2 and the header is 2 + 72 = 74 bytes long.
RowLayout::RowLayout(const std::vector<Column>& columns)
    : m_count(int(columns.size())), m_nullBytes((int(columns.size()) + 7) / 8)
{
    m_varying.reserve(columns.size());
    for (const Column& c : columns)
        m_varying.push_back(isVarying(c.kind));
}

QByteArray emptyRow(const RowLayout& layout)
{
    RowBuilder b(layout);
    for (int i = 0; i < layout.count(); ++i)
        b.setNull(i);
    return b.take();
}

Cell readCell(const RowLayout& layout, const QByteArray& row, int column, const Column& col, CodePage legacy)
{
    // The null flag has to be tested before the slot, since a null column's slot is left at zero
    // and would read as a real 0 or an empty text.
    if (RowLayout::isNull(row, column))
        return Cell::null();
    switch (col.kind) {
    case ValueKind::String:
    case ValueKind::TextBlob: {
        const QByteArrayView b = layout.bytes(row, column);
        return Cell::string(decodeText(b.data(), b.size(), col.charset, legacy));
    }
    case ValueKind::Octets:
    case ValueKind::BinaryBlob:
        return Cell::binary(layout.bytes(row, column).toByteArray());
    case ValueKind::SmallInt:
    case ValueKind::Integer:
    case ValueKind::BigInt:
    case ValueKind::Numeric:
        return Cell::integer(layout.integer(row, column), col.scale);
    case ValueKind::Float:
        return Cell::real(layout.real(row, column));
    case ValueKind::Date:
        return Cell::date(int32_t(layout.integer(row, column)));
    case ValueKind::Time:
        return Cell::time(uint32_t(layout.integer(row, column)));
    // The slot already holds day and time packed as a cell keeps them, so the value is passed on
    // whole instead of being split and joined again.
    case ValueKind::Timestamp: {
        Cell c;
        c.type = Cell::Timestamp;
        c.i = layout.integer(row, column);
        return c;
    }
    case ValueKind::Boolean:
        return Cell::boolean(layout.integer(row, column) != 0);
    case ValueKind::Unknown:
        break;
    }
    return Cell::null();
}

// Takes the cell field that the column's kind calls for and does not look at the cell's own type
// or scale. A cell that has not gone through coerce would be stored with a wrong scale or from an
// unset field.
void writeCell(RowBuilder& b, int column, const Column& col, const Cell& cell, CodePage legacy)
{
    if (cell.isNull()) {
        b.setNull(column);
        return;
    }
    switch (col.kind) {
    case ValueKind::String:
    case ValueKind::TextBlob: {
        const QByteArray bytes = encodeText(cell.text, col.charset, legacy);
        b.setBytes(column, bytes.constData(), bytes.size());
        break;
    }
    case ValueKind::Octets:
    case ValueKind::BinaryBlob:
        b.setBytes(column, cell.bytes.constData(), cell.bytes.size());
        break;
    case ValueKind::Float:
        b.setReal(column, cell.f);
        break;
    case ValueKind::Unknown:
        b.setNull(column);
        break;
    // Integers, scaled numbers, dates, times, timestamps and Booleans all travel in the cell's
    // integer field.
    default:
        b.setInteger(column, cell.i);
        break;
    }
}

// Builds a new row instead of patching the old one, because a text of another length would shift
// the bytes and offsets behind it. The variable bytes of the other columns are appended afresh,
// and those of the replaced column come last whatever its position; readers go by the offset, so
// the order does not matter.
QByteArray replaceCell(const RowLayout& layout, const QByteArray& row, int column, const Column& col, const Cell& cell,
                       CodePage legacy)
{
    RowBuilder b(layout);
    for (int i = 0; i < layout.count(); ++i) {
        if (i == column)
            continue;
        if (RowLayout::isNull(row, i)) {
            b.setNull(i);
        } else if (layout.varying(i)) {
            const QByteArrayView v = layout.bytes(row, i);
            b.setBytes(i, v.data(), v.size());
        } else {
            // Floating-point columns pass here too: the 8 bytes of the slot are copied as a bit
            // pattern and no number is converted.
            b.setInteger(i, layout.integer(row, i));
        }
    }
    writeCell(b, column, col, cell, legacy);
    return b.take();
}

namespace {

// Puts the column's alias, or else its name, before the message. It never returns, and the cases
// in coerce that end with it rely on that to need no break.
[[noreturn]] void fail(const Column& col, const QString& what)
{
    const QString name = col.alias.isEmpty() ? col.name : col.alias;
    throw DbError(name.isEmpty() ? what : QStringLiteral("%1: %2").arg(name, what));
}

// The bounds follow the storage type and not the kind, since a scaled number may sit in 16, 32 or
// 64 bits. Clearing the lowest bit drops Firebird's nullable flag, so 500 and 501 both give the
// 16-bit range.
int64_t limitOf(const Column& col, bool upper)
{
    switch (col.sqlType & ~1u) {
    case 500: // SQL_SHORT
        return upper ? std::numeric_limits<int16_t>::max() : std::numeric_limits<int16_t>::min();
    case 496: // SQL_LONG
        return upper ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
    default:
        return upper ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
}

QString cellText(const Cell& c)
{
    switch (c.type) {
    case Cell::Int:
        return scaledToText(c.i, c.scale);
    case Cell::Float:
        // 17 significant digits are enough for any double to be read back as the same value.
        return QString::number(c.f, 'g', 17);
    case Cell::Bool:
        return c.i ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Cell::Text:
        return c.text;
    case Cell::Bytes:
        return QString::fromLatin1(c.bytes);
    case Cell::Date:
        return QDate(1858, 11, 17).addDays(c.datePart()).toString(Qt::ISODate);
    case Cell::Time:
        // Ten-thousandths divided by 10 are the milliseconds QTime counts: 37235000 becomes
        // 3723500 ms, shown as 01:02:03.500.
        return QTime(0, 0).addMSecs(int(c.timePart() / 10)).toString(QStringLiteral("HH:mm:ss.zzz"));
    case Cell::Timestamp:
        return QDate(1858, 11, 17).addDays(c.datePart()).toString(Qt::ISODate) + u' '
            + QTime(0, 0).addMSecs(int(c.timePart() / 10)).toString(QStringLiteral("HH:mm:ss.zzz"));
    case Cell::Null:
        break;
    }
    return QString();
}

// Dates and times from text: ISO forms and the dd.mm.yyyy form users type.
bool textToDateTime(const QString& text, Cell::Type type, Cell& out)
{
    // Groups 1 to 3 are year, month, day; 4 to 6 are day, month, year; 7 to 10 are hour, minute,
    // second and fraction. Both the date and the time part are optional, so the pattern alone
    // would accept a blank text, which the next test refuses.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{4})-(\d{1,2})-(\d{1,2})|(\d{1,2})[./](\d{1,2})[./](\d{4}))?(?:[ T]?(\d{1,2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,4}))?)?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch() || text.trimmed().isEmpty())
        return false;
    int32_t days = 0;
    if (m.capturedLength(1) || m.capturedLength(6)) {
        const int y = (m.capturedLength(1) ? m.captured(1) : m.captured(6)).toInt();
        const int mo = (m.capturedLength(2) ? m.captured(2) : m.captured(5)).toInt();
        const int d = (m.capturedLength(3) ? m.captured(3) : m.captured(4)).toInt();
        const QDate date(y, mo, d);
        if (!date.isValid())
            return false;
        // A date before 17 November 1858 gives a negative count.
        days = int32_t(QDate(1858, 11, 17).daysTo(date));
    } else if (type != Cell::Time) {
        // Only a time can do without a date; a bare 12:30 is refused for a date or timestamp.
        return false;
    }
    uint32_t t = 0;
    if (m.capturedLength(7)) {
        const int h = m.captured(7).toInt();
        const int mi = m.captured(8).toInt();
        const int s = m.captured(9).toInt();
        QString frac = m.captured(10);
        // Padding on the right makes the digits ten-thousandths: .5 becomes 5000 and .05 becomes
        // 0500, while a missing fraction becomes 0000. So 01:02:03.5 gives 3723 * 10000 + 5000 =
        // 37235000.
        while (frac.size() < 4)
            frac.append(u'0');
        if (h > 23 || mi > 59 || s > 59)
            return false;
        t = uint32_t(((h * 60 + mi) * 60 + s) * 10000 + frac.toInt());
    }
    out = type == Cell::Date ? Cell::date(days) : type == Cell::Time ? Cell::time(t) : Cell::timestamp(days, t);
    return true;
}

} // namespace

// Switches on the column's kind first and on the cell's type within it. A null passes unchanged
// for every kind, and whether the column allows nulls is not checked here.
Cell coerce(const Column& col, const Cell& c, CodePage legacy)
{
    if (c.isNull())
        return c;
    switch (col.kind) {
    case ValueKind::String: {
        Cell out = Cell::string(cellText(c));
        // Characters and bytes are limited separately. With a size of 10 and a length of 40, 11
        // plain letters take only 11 bytes in UTF-8 and would pass the byte test, so the character
        // test is needed as well. A limit of zero switches its test off.
        const int size = col.size();
        if (size > 0 && out.text.size() > size)
            fail(col, QStringLiteral("text of %1 characters does not fit into %2").arg(out.text.size()).arg(size));
        bool ok = true;
        const QByteArray bytes = encodeText(out.text, col.charset, legacy, &ok);
        if (!ok)
            fail(col, QStringLiteral("the text has characters that the column's character set %1 cannot hold")
                          .arg(col.charset == csNone ? QStringLiteral("NONE (code page %1)").arg(int(legacy)) : charsetName(col.charset)));
        if (uint32_t(bytes.size()) > col.length && col.length > 0)
            fail(col, QStringLiteral("text of %1 bytes does not fit into %2").arg(bytes.size()).arg(col.length));
        return out;
    }
    case ValueKind::TextBlob: {
        Cell out = Cell::string(cellText(c));
        bool ok = true;
        // The encoded bytes are dropped because the call only tests that the character set can
        // hold the text; writeCell encodes it again when the row is built.
        encodeText(out.text, col.charset, legacy, &ok);
        if (!ok)
            fail(col, QStringLiteral("the text has characters that the column's character set cannot hold"));
        return out;
    }
    case ValueKind::Octets:
    case ValueKind::BinaryBlob: {
        if (c.type == Cell::Bytes)
            return c;
        const QString t = cellText(c);
        // Text whose characters all fit into one byte is taken as raw bytes, the reverse of how
        // cellText shows them. A single character above U+00FF turns the whole text to UTF-8, so
        // an é next to it then takes two bytes instead of one.
        bool latin = true;
        for (QChar ch : t)
            latin = latin && ch.unicode() <= 0xFF;
        QByteArray b = latin ? t.toLatin1() : t.toUtf8();
        if (col.kind == ValueKind::Octets && col.length > 0 && uint32_t(b.size()) > col.length)
            fail(col, QStringLiteral("%1 bytes do not fit into %2").arg(b.size()).arg(col.length));
        return Cell::binary(std::move(b));
    }
    case ValueKind::SmallInt:
    case ValueKind::Integer:
    case ValueKind::BigInt:
    case ValueKind::Numeric: {
        int64_t v = 0;
        bool ok = true;
        switch (c.type) {
        case Cell::Int:
            ok = rescale(c.i, c.scale, col.scale, v);
            break;
        case Cell::Bool:
            ok = rescale(c.i, 0, col.scale, v);
            break;
        case Cell::Float: {
            // Scales are powers of ten, so a column scale of -2 turns 12.5 into 1250. This product
            // serves only the range test, which stays just under the 64-bit limit of about
            // 9.22e18; the stored value comes from the decimal text below.
            const double scaled = c.f * std::pow(10.0, -col.scale);
            ok = std::isfinite(scaled) && std::fabs(scaled) < 9.2e18;
            // Half away from zero on the decimal digits the user sees, not on binary noise.
            if (ok)
                ok = textToScaled(QString::number(c.f, 'g', 15), col.scale, v);
            break;
        }
        case Cell::Text:
        case Cell::Bytes:
            ok = textToScaled(cellText(c), col.scale, v);
            if (!ok)
                fail(col, QStringLiteral("'%1' is not a number").arg(cellText(c)));
            break;
        default:
            fail(col, QStringLiteral("a date or time is not a number"));
        }
        // The comparison is on the scaled integer: 400 in a 16-bit column of scale -2 is 40000,
        // above 32767, and is refused.
        if (!ok || v > limitOf(col, true) || v < limitOf(col, false))
            fail(col, QStringLiteral("the number %1 is out of range").arg(cellText(c)));
        return Cell::integer(v, col.scale);
    }
    case ValueKind::Float:
        switch (c.type) {
        case Cell::Int:
            return Cell::real(double(c.i) * std::pow(10.0, c.scale));
        case Cell::Float:
            return c;
        case Cell::Bool:
            return Cell::real(double(c.i));
        case Cell::Text:
        case Cell::Bytes: {
            QString t = cellText(c).trimmed();
            // A decimal comma is accepted, so 1,5 reads as 1.5; a text with both separators, such
            // as 1,234.5, ends up with two points and is refused.
            t.replace(u',', u'.');
            bool ok = false;
            const double d = t.toDouble(&ok);
            if (!ok)
                fail(col, QStringLiteral("'%1' is not a number").arg(cellText(c)));
            return Cell::real(d);
        }
        default:
            fail(col, QStringLiteral("a date or time is not a number"));
        }
    case ValueKind::Date:
    case ValueKind::Time:
    case ValueKind::Timestamp: {
        const Cell::Type want = col.kind == ValueKind::Date ? Cell::Date : col.kind == ValueKind::Time ? Cell::Time : Cell::Timestamp;
        switch (c.type) {
        case Cell::Date:
        case Cell::Time:
        case Cell::Timestamp:
            // A part the source lacks is filled in: a bare time gets the day OleDateOffset, a bare
            // date gets midnight. A part the target lacks is dropped.
            if (want == Cell::Date)
                return Cell::date(c.type == Cell::Time ? int32_t(OleDateOffset) : c.datePart());
            if (want == Cell::Time)
                return Cell::time(c.type == Cell::Date ? 0 : c.timePart());
            return Cell::timestamp(c.type == Cell::Time ? int32_t(OleDateOffset) : c.datePart(), c.type == Cell::Date ? 0 : c.timePart());
        case Cell::Int:
        case Cell::Float: {
            // A number is read as an OLE date, that is, days with the time of day as the fraction.
            // The bound of 3 million days, some 8200 years either way, also keeps the conversion
            // to integers within range.
            const double ole = c.type == Cell::Float ? c.f : double(c.i) * std::pow(10.0, c.scale);
            if (!std::isfinite(ole) || std::fabs(ole) > 3e6)
                fail(col, QStringLiteral("%1 is not a date").arg(cellText(c)));
            return fromOle(ole, want);
        }
        case Cell::Text:
        case Cell::Bytes: {
            Cell out;
            if (!textToDateTime(cellText(c), want, out))
                fail(col, QStringLiteral("'%1' is not a valid date or time").arg(cellText(c)));
            return out;
        }
        default:
            fail(col, QStringLiteral("a Boolean is not a date"));
        }
    }
    case ValueKind::Boolean:
        switch (c.type) {
        case Cell::Bool:
            return c;
        case Cell::Int:
            return Cell::boolean(c.i != 0);
        case Cell::Float:
            return Cell::boolean(c.f != 0);
        case Cell::Text:
        case Cell::Bytes: {
            // Case and outer blanks do not matter, but only these eight spellings count; other
            // numbers as text, such as 2, are refused although the integer 2 is taken as true.
            const QString t = cellText(c).trimmed().toUpper();
            if (t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("1") || t == QLatin1String("Y"))
                return Cell::boolean(true);
            if (t == QLatin1String("FALSE") || t == QLatin1String("F") || t == QLatin1String("0") || t == QLatin1String("N"))
                return Cell::boolean(false);
            fail(col, QStringLiteral("'%1' is not a Boolean").arg(cellText(c)));
        }
        default:
            fail(col, QStringLiteral("a date or time is not a Boolean"));
        }
    case ValueKind::Unknown:
        fail(col, QStringLiteral("the column's type cannot be written"));
    }
    return c;
}

} // namespace vmo::db::client
