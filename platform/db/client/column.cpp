/*
 * Converts column data between the server's form and the program's: text by character set, type
 * codes to value kinds, scaled integers to and from decimal text, server dates to and from OLE
 * dates. The functions keep no state between calls; the text ones switch on the character set id
 * and use the legacy code page for NONE and unlisted ids. Decimal parsing and the comparison of
 * integer cells both go through rescale(), so its rounding and overflow rules hold for both.
 */
#include "platform/db/client/column.h"

#include "platform/db/client/sql_params.h"

#include <ibase.h>

#include <QStringDecoder>
#include <QVarLengthArray>

#include <cmath>
#include <limits>

namespace vmo::db::client {

namespace {

struct CharsetName {
    unsigned id;
    const char* name;
};
// Both name lookups search this table, but the conversions below have their own switches: a set
// added only here is found by name, then converted in the legacy code page.
const CharsetName charsets[] = {
    { csNone, "NONE" },       { csOctets, "OCTETS" },   { csAscii, "ASCII" },     { csUnicodeFss, "UNICODE_FSS" },
    { csUtf8, "UTF8" },       { csIso8859_1, "ISO8859_1" }, { csWin1250, "WIN1250" }, { csWin1251, "WIN1251" },
};

// Callers keep n at 18 or less: 10^18 fits in int64_t, 10^19 does not.
constexpr int64_t pow10(int n)
{
    int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

} // namespace

int charsetId(const QString& name)
{
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("UTF-8"))
        return csUtf8;
    for (const CharsetName& c : charsets)
        if (n == QLatin1String(c.name))
            return int(c.id);
    return -1;
}

QString charsetName(unsigned id)
{
    for (const CharsetName& c : charsets)
        if (c.id == id)
            return QString::fromLatin1(c.name);
    return QString::number(id);
}

int bytesPerChar(unsigned charset)
{
    switch (charset) {
    case csUtf8:
        return 4;
    case csUnicodeFss:
        return 3;
    default:
        return 1;
    }
}

QString decodeText(const char* data, qsizetype size, unsigned charset, CodePage legacy)
{
    switch (charset) {
    case csUtf8:
    case csUnicodeFss:
        return QString::fromUtf8(data, size);
    case csWin1251:
        return decode(QByteArrayView(data, size), CodePage::Windows1251);
    case csWin1250:
        return decode(QByteArrayView(data, size), CodePage::Windows1250);
    // OCTETS goes through Latin-1 because that maps each byte to the character of the same number,
    // so encodeText() can give the same bytes back.
    case csOctets:
    case csIso8859_1:
    case csAscii:
        return QString::fromLatin1(data, size);
    case csNone:
    default:
        return decode(QByteArrayView(data, size), legacy);
    }
}

// A byte loop settles plain ASCII without decoding; at the first non-ASCII character on either
// side, a decoded comparison starts again from the first byte. An empty prefix matches any text.
bool textStartsWith(const char* data, qsizetype size, unsigned charset, CodePage legacy, QStringView prefix)
{
    const qsizetype n = prefix.size();
    // Every character set we read keeps ASCII as it is: while both sides are ASCII, bytes and
    // characters are one to one and case is ASCII case.
    qsizetype i = 0;
    for (; i < n; ++i) {
        if (i >= size)
            return false;
        const auto b = static_cast<unsigned char>(data[i]);
        const char16_t p = prefix[i].unicode();
        // This is not yet a mismatch: under Unicode case folding a character outside ASCII can
        // equal an ASCII letter, as the Kelvin sign equals k, so the decoded comparison decides.
        if (b >= 0x80 || p >= 0x80)
            break;
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(b) != lower(p))
            return false;
    }
    if (i == n)
        return true;
    // Other characters: the first n units decoded into a buffer of our own.
    QVarLengthArray<char16_t, 256> text;
    switch (charset) {
    case csUtf8:
    case csUnicodeFss: {
        // A UTF-16 unit takes at most three bytes (a pair of them four): 3n + 3 bytes hold
        // the first n units whole; a character cut at the end decodes after them. A leading
        // byte order mark is dropped, as QString::fromUtf8 drops it: three more bytes.
        const qsizetype take = std::min(size, 3 * n + 6);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text.resize(decoder.requiredSpace(take));
        QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(text.data()), QByteArrayView(data, take));
        text.resize(reinterpret_cast<char16_t*>(end) - text.data());
        break;
    }
    case csOctets:
    case csIso8859_1:
    case csAscii:
        for (qsizetype k = 0; k < std::min(size, n); ++k)
            text.append(char16_t(static_cast<unsigned char>(data[k])));
        break;
    default: {
        const CodePage cp = charset == csWin1251 ? CodePage::Windows1251 : charset == csWin1250 ? CodePage::Windows1250 : legacy;
        for (qsizetype k = 0; k < std::min(size, n); ++k)
            text.append(toUnicode(static_cast<unsigned char>(data[k]), cp));
        break;
    }
    }
    return QStringView(text.data(), text.size()).startsWith(prefix, Qt::CaseInsensitive);
}

QByteArray encodeText(QStringView text, unsigned charset, CodePage legacy, bool* ok)
{
    if (ok)
        *ok = true;
    switch (charset) {
    case csUtf8:
    case csUnicodeFss:
        return text.toUtf8();
    case csWin1251:
        return encode(text, CodePage::Windows1251, ok);
    case csWin1250:
        return encode(text, CodePage::Windows1250, ok);
    case csOctets:
    case csIso8859_1:
    case csAscii: {
        QByteArray out(text.size(), Qt::Uninitialized);
        // A character of value 0xE9 is kept for ISO8859_1 and OCTETS, but for ASCII it becomes '?'
        // and clears *ok; the rest is still converted.
        const char16_t limit = charset == csAscii ? 0x7F : 0xFF;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c > limit && ok)
                *ok = false;
            out[i] = c > limit ? '?' : char(c);
        }
        return out;
    }
    case csNone:
    default:
        return encode(text, legacy, ok);
    }
}

// A negative scale is what marks NUMERIC and DECIMAL here; one stored as an integer without
// decimals is reported as the plain integer kind of its storage.
ValueKind kindOf(unsigned sqlType, int subType, int scale, unsigned charset)
{
    // The lowest bit of a type code is the null flag: 449 is SQL_VARYING, 448, with the flag set.
    switch (sqlType & ~1u) {
    case SQL_TEXT:
    case SQL_VARYING:
        // The low byte holds the character set and the byte above it the collation, so the mask
        // recognises OCTETS under any collation.
        return (charset & 0xFF) == csOctets ? ValueKind::Octets : ValueKind::String;
    case SQL_SHORT:
        return scale < 0 ? ValueKind::Numeric : ValueKind::SmallInt;
    case SQL_LONG:
        return scale < 0 ? ValueKind::Numeric : ValueKind::Integer;
    case SQL_INT64:
        return scale < 0 ? ValueKind::Numeric : ValueKind::BigInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return ValueKind::Float;
    case SQL_TYPE_DATE:
        return ValueKind::Date;
    case SQL_TYPE_TIME:
        return ValueKind::Time;
    case SQL_TIMESTAMP:
        return ValueKind::Timestamp;
    case SQL_BOOLEAN:
        return ValueKind::Boolean;
    case SQL_BLOB:
        return subType == isc_blob_text ? ValueKind::TextBlob : ValueKind::BinaryBlob;
    default:
        return ValueKind::Unknown;
    }
}

int Column::size() const
{
    switch (kind) {
    case ValueKind::String:
        return int(length) / bytesPerChar(charset);
    case ValueKind::Octets:
        return int(length);
    default:
        return 0;
    }
}

QString Column::sqlName() const
{
    if (name.isEmpty() || relation.isEmpty())
        return QString();
    // Once a statement gives its table an alias, SQL expects that alias as the qualifier, so it
    // goes before the relation name.
    const QString table = relationAlias.isEmpty() ? relation : relationAlias;
    return quoteIdentifier(table) + u'.' + quoteIdentifier(name);
}

// Two Null cells are equal, unlike in SQL; cells of different types are not, even an Int and a
// Float of the same value.
bool Cell::operator==(const Cell& o) const
{
    if (type != o.type)
        return false;
    switch (type) {
    case Null:
        return true;
    case Int: {
        int64_t a = 0;
        int64_t b = 0;
        // At the finer scale nothing is rounded: 125 at -1 becomes 1250 and equals 1250 at -2. A
        // value that overflows there cannot equal one that fits, so failure means unequal.
        const int s = std::min(scale, o.scale);
        return rescale(i, scale, s, a) && rescale(o.i, o.scale, s, b) && a == b;
    }
    case Float:
        return f == o.f;
    case Text:
        return text == o.text;
    case Bytes:
        return bytes == o.bytes;
    default:
        return i == o.i;
    }
}

QString scaledToText(int64_t value, int scale)
{
    if (scale >= 0) {
        QString s = QString::number(value);
        if (scale > 0)
            s.append(QString(scale, u'0'));
        return s;
    }
    const int digits = -scale;
    const bool negative = value < 0;
    // Work on the magnitude as unsigned so the smallest int64 keeps its digits.
    const uint64_t mag = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    QString s = QString::number(mag);
    // Zeros are added until one digit stands before the point: 5 at scale -2 becomes 005, then
    // 0.05.
    if (s.size() <= digits)
        s.prepend(QString(digits - s.size() + 1, u'0'));
    s.insert(s.size() - digits, u'.');
    if (negative)
        s.prepend(u'-');
    return s;
}

bool rescale(int64_t value, int from, int to, int64_t& out)
{
    if (from == to) {
        out = value;
        return true;
    }
    if (to < from) { // more decimals: multiply
        const int n = from - to;
        if (n > 18)
            return value == 0 ? (out = 0, true) : false;
        const int64_t m = pow10(n);
        // Dividing the limits finds an overflow before the multiplication, where it would be
        // undefined behaviour; out keeps its old value on failure.
        if (value > std::numeric_limits<int64_t>::max() / m || value < std::numeric_limits<int64_t>::min() / m)
            return false;
        out = value * m;
        return true;
    }
    const int n = to - from; // fewer decimals: divide, half away from zero
    if (n > 18) {
        out = 0;
        return true;
    }
    const int64_t d = pow10(n);
    int64_t q = value / d;
    const int64_t r = value % d;
    // -125 from scale -2 to -1 gives q = -12 and r = -5, and 10 >= 10 makes q -13. The direction
    // comes from value because q may be 0: -7 over 10 rounds to -1.
    if (r >= 0 ? r * 2 >= d : -r * 2 >= d)
        q += value < 0 ? -1 : 1;
    out = q;
    return true;
}

// Digits gather unsigned in mag and are rounded before the sign goes on, so a half moves away from
// zero: "12,345" at scale -2 gives 1234, then 1235. On failure value is left alone.
bool textToScaled(QStringView text, int scale, int64_t& value)
{
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        t = t.mid(1);
    }
    const int wanted = -std::min(scale, 0);
    // Digits, then an optional point or comma and more digits, then an optional exponent.
    uint64_t mag = 0;
    int decimals = 0;
    bool point = false;
    bool any = false;
    int roundDigit = -1; // the first digit past the wanted decimals
    qsizetype i = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' || c == u',') {
            if (point)
                return false;
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        any = true;
        const int digit = c.unicode() - u'0';
        // Only the first surplus digit is kept; later ones cannot change whether the rest reaches
        // a half.
        if (point && decimals >= wanted) {
            if (roundDigit < 0)
                roundDigit = digit;
            continue;
        }
        // Leaves room for the largest next digit, so mag * 10 + 9 cannot wrap.
        if (mag > (std::numeric_limits<uint64_t>::max() - 9) / 10)
            return false;
        mag = mag * 10 + uint64_t(digit);
        if (point)
            ++decimals;
    }
    if (!any)
        return false;
    int exponent = 0;
    if (i < t.size()) {
        if (t[i] != u'e' && t[i] != u'E')
            return false;
        bool ok = false;
        exponent = t.mid(i + 1).toInt(&ok);
        if (!ok || exponent > 40 || exponent < -40)
            return false;
        if (roundDigit >= 0 && exponent != 0)
            return false; // too many digits to shift exactly; not worth the generality
    }
    if (roundDigit >= 5)
        ++mag;
    if (mag > uint64_t(std::numeric_limits<int64_t>::max()))
        return false;
    int64_t v = negative ? -int64_t(mag) : int64_t(mag);
    // v is the number × 10^decimals × 10^-exponent; bring it to the wanted scale.
    return rescale(v, -decimals + exponent, scale > 0 ? scale : -wanted, value);
}

double toOle(const Cell& c)
{
    const double days = double(c.datePart() - OleDateOffset);
    const double time = double(c.timePart()) / (86400.0 * ISC_TIME_SECONDS_PRECISION);
    switch (c.type) {
    case Cell::Date:
        return days;
    case Cell::Time:
        return time;
    // 06:00 on 29 December 1899 is day -1 with fraction 0.25, which gives -1.25.
    case Cell::Timestamp:
        // OLE dates before day 0 keep the time as a positive fraction away from zero.
        return days < 0 ? days - time : days + time;
    default:
        return 0;
    }
}

Cell fromOle(double ole, Cell::Type type)
{
    // Truncating towards zero and dropping the fraction's sign matches how toOle() writes days
    // before day 0: -1.25 gives day -1 and 0.25.
    double whole = std::trunc(ole);
    double frac = std::fabs(ole - whole);
    // Whole milliseconds, carried into the next day when rounding reaches it.
    int64_t ms = std::llround(frac * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += ole < 0 ? -1 : 1;
    }
    const int32_t days = int32_t(whole) + OleDateOffset;
    const uint32_t t = uint32_t(ms * (ISC_TIME_SECONDS_PRECISION / 1000));
    switch (type) {
    case Cell::Date:
        return Cell::date(days);
    case Cell::Time:
        return Cell::time(t);
    default:
        return Cell::timestamp(days, t);
    }
}

} // namespace vmo::db::client
