#pragma once
// What the server says about one column of a result or one parameter of a statement, and
// the value of one cell on our side of the wire.

#include "platform/base/codepage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace vmo::db::client {

// The kinds of values the data sets know.
enum class ValueKind : uint8_t {
    Unknown,    // a type we cannot show (arrays): read as NULL
    String,     // CHAR, VARCHAR with a character set other than OCTETS
    Octets,     // CHAR, VARCHAR CHARACTER SET OCTETS: bytes
    SmallInt,
    Integer,
    BigInt,
    Numeric,    // NUMERIC/DECIMAL: a scaled integer, never a float
    Float,      // FLOAT, DOUBLE PRECISION
    Date,
    Time,
    Timestamp,
    Boolean,
    TextBlob,   // BLOB SUB_TYPE TEXT
    BinaryBlob, // any other BLOB sub-type
};

// Character set ids of the server.
enum CharsetId : unsigned {
    csNone = 0,
    csOctets = 1,
    csAscii = 2,
    csUnicodeFss = 3,
    csUtf8 = 4,
    csIso8859_1 = 21,
    csWin1250 = 51,
    csWin1251 = 52,
};

// The charset id of a name ("UTF8", "WIN1251"); -1 when we cannot convert it.
int charsetId(const QString& name);
QString charsetName(unsigned id);
// Bytes one character takes at most in the character set.
int bytesPerChar(unsigned charset);
// Text of a character set as we hold it (NONE in the legacy code page).
QString decodeText(const char* data, qsizetype size, unsigned charset, CodePage legacy);
// Whether the decoded text starts with `prefix`, ignoring case as QString does; decodes only
// the bytes the comparison needs and allocates nothing (searches run it over every row).
bool textStartsWith(const char* data, qsizetype size, unsigned charset, CodePage legacy, QStringView prefix);
// Text for a character set; false in *ok when a character has no byte there.
QByteArray encodeText(QStringView text, unsigned charset, CodePage legacy, bool* ok = nullptr);

struct Column {
    QString name;          // the column in its relation (empty for an expression)
    QString alias;         // the output name
    QString relation;      // the table or view (empty for an expression)
    QString relationAlias; // the alias of the relation in the statement
    QString owner;
    unsigned sqlType = 0;  // SQL_TEXT, SQL_VARYING, ... without the null flag
    int subType = 0;
    int scale = 0;         // 0 or negative (digits after the point: -scale)
    unsigned length = 0;   // bytes in the message
    unsigned charset = 0;
    bool nullable = true;
    ValueKind kind = ValueKind::Unknown;

    // Characters for text columns, bytes for octets, 0 otherwise.
    int size() const;
    // The column as the statement addresses it: relation alias (or relation) and name,
    // each quoted where SQL needs it; empty for expressions.
    QString sqlName() const;
    bool isBlob() const { return kind == ValueKind::TextBlob || kind == ValueKind::BinaryBlob; }
    bool isText() const { return kind == ValueKind::String || kind == ValueKind::TextBlob; }
};

// The kind of a server type.
ValueKind kindOf(unsigned sqlType, int subType, int scale, unsigned charset);

// One value on our side: exact integers with their scale, text as text, bytes as bytes.
struct Cell {
    enum Type : uint8_t { Null, Int, Float, Date, Time, Timestamp, Bool, Text, Bytes };
    Type type = Null;
    int scale = 0;       // Int: the value is i × 10^scale (scale <= 0)
    int64_t i = 0;       // Int; Bool (0/1); Date: days of the server's calendar (ISC_DATE);
                         // Time: 1/10000 s; Timestamp: date in the high, time in the low 32 bits
    double f = 0;
    QString text;
    QByteArray bytes;

    static Cell null() { return Cell(); }
    static Cell integer(int64_t v, int scale = 0)
    {
        Cell c;
        c.type = Int;
        c.i = v;
        c.scale = scale;
        return c;
    }
    static Cell real(double v)
    {
        Cell c;
        c.type = Float;
        c.f = v;
        return c;
    }
    static Cell boolean(bool v)
    {
        Cell c;
        c.type = Bool;
        c.i = v ? 1 : 0;
        return c;
    }
    static Cell string(QString v)
    {
        Cell c;
        c.type = Text;
        c.text = std::move(v);
        return c;
    }
    static Cell binary(QByteArray v)
    {
        Cell c;
        c.type = Bytes;
        c.bytes = std::move(v);
        return c;
    }
    static Cell date(int32_t days)
    {
        Cell c;
        c.type = Date;
        c.i = days;
        return c;
    }
    static Cell time(uint32_t t)
    {
        Cell c;
        c.type = Time;
        c.i = t;
        return c;
    }
    static Cell timestamp(int32_t days, uint32_t t)
    {
        Cell c;
        c.type = Timestamp;
        c.i = (int64_t(days) << 32) | t;
        return c;
    }
    bool isNull() const { return type == Null; }
    int32_t datePart() const { return type == Timestamp ? int32_t(i >> 32) : int32_t(i); }
    uint32_t timePart() const { return type == Timestamp ? uint32_t(i & 0xFFFFFFFF) : uint32_t(i); }
    bool operator==(const Cell& o) const;
};

// Exact decimal text of a scaled integer ("-12.50" for -1250 at scale -2).
QString scaledToText(int64_t value, int scale);
// A scaled integer at `scale` from decimal text ("12,5" or "12.5"); rounds half away from
// zero past the scale; false on text that is no number or does not fit.
bool textToScaled(QStringView text, int scale, int64_t& value);
// Rescales, rounding half away from zero; false on overflow.
bool rescale(int64_t value, int from, int to, int64_t& out);

// The server's dates: days since 17 November 1858; times in 1/10000 s.
constexpr int32_t OleDateOffset = 15018; // day 0 of OLE dates (30 December 1899)
double toOle(const Cell& c);             // Date, Time and Timestamp cells
Cell fromOle(double ole, Cell::Type type);

} // namespace vmo::db::client
