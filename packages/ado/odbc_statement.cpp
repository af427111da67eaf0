// Statements: parameters bound as ODBC types, columns bound where the driver allows it, and
// each value turned into a Variant of its kind.

#include "packages/ado/odbc.h"
#include "packages/ado/odbc_diag.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vmo::ado {

namespace {

// How a column's values are read: the C type asked for and what it becomes.
enum class CellKind { Integer, BigInt, Real, Bit, Date, Time, Timestamp, Text };

CellKind cellKindOf(int sqlType)
{
    switch (sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
        return CellKind::Integer;
    case SQL_BIGINT:
        return CellKind::BigInt;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return CellKind::Real;
    case SQL_BIT:
        return CellKind::Bit;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return CellKind::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return CellKind::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return CellKind::Timestamp;
    default:
        return CellKind::Text;
    }
}

SQLSMALLINT cTypeOf(CellKind k)
{
    switch (k) {
    case CellKind::Integer:
    case CellKind::BigInt:
        return SQL_C_SBIGINT;
    case CellKind::Real:
        return SQL_C_DOUBLE;
    case CellKind::Bit:
        return SQL_C_BIT;
    case CellKind::Date:
        return SQL_C_TYPE_DATE;
    case CellKind::Time:
        return SQL_C_TYPE_TIME;
    case CellKind::Timestamp:
        return SQL_C_TYPE_TIMESTAMP;
    case CellKind::Text:
        return SQL_C_CHAR;
    }
    return SQL_C_CHAR;
}

// Room for one value of a kind read into a buffer of its own.
size_t fixedSizeOf(CellKind k)
{
    switch (k) {
    case CellKind::Integer:
    case CellKind::BigInt:
        return sizeof(SQLBIGINT);
    case CellKind::Real:
        return sizeof(double);
    case CellKind::Bit:
        return sizeof(unsigned char);
    case CellKind::Date:
        return sizeof(SQL_DATE_STRUCT);
    case CellKind::Time:
        return sizeof(SQL_TIME_STRUCT);
    case CellKind::Timestamp:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case CellKind::Text:
        return 0;
    }
    return 0;
}

// Text columns up to this many characters are read into a bound buffer; longer and
// unsized ones piece by piece.
constexpr qint64 kBoundTextChars = 4000;

// A Date value of its parts; Null for parts no date holds.
Variant dateValue(int year, int month, int day, int hour, int minute, int second, int msec)
{
    try {
        const double date = year || month || day ? encodeDate(year, month, day) : 0.0;
        const double time = encodeTime(hour, minute, second, msec);
        return Variant::fromDate(date >= 0 ? date + time : date - time);
    } catch (const VariantError&) {
        return Variant::null();
    }
}

Variant valueOf(CellKind k, const unsigned char* data)
{
    switch (k) {
    case CellKind::Integer:
    case CellKind::BigInt: {
        SQLBIGINT v;
        std::memcpy(&v, data, sizeof v);
        if (k == CellKind::Integer && v >= INT32_MIN && v <= INT32_MAX)
            return Variant(int(v));
        return Variant(int64_t(v));
    }
    case CellKind::Real: {
        double v;
        std::memcpy(&v, data, sizeof v);
        return Variant(v);
    }
    case CellKind::Bit:
        return Variant(bool(*data));
    case CellKind::Date: {
        SQL_DATE_STRUCT d;
        std::memcpy(&d, data, sizeof d);
        return dateValue(d.year, d.month, d.day, 0, 0, 0, 0);
    }
    case CellKind::Time: {
        SQL_TIME_STRUCT t;
        std::memcpy(&t, data, sizeof t);
        return dateValue(0, 0, 0, t.hour, t.minute, t.second, 0);
    }
    case CellKind::Timestamp: {
        SQL_TIMESTAMP_STRUCT t;
        std::memcpy(&t, data, sizeof t);
        return dateValue(t.year, t.month, t.day, t.hour, t.minute, t.second, int(t.fraction / 1000000));
    }
    case CellKind::Text:
        break;
    }
    return Variant::null();
}

// A parameter's value in the buffer the driver reads it from (and writes it back to).
struct BoundParam {
    std::string bytes;
    SQLBIGINT whole = 0;
    double real = 0;
    unsigned char bit = 0;
    SQL_DATE_STRUCT date {};
    SQL_TIME_STRUCT time {};
    SQL_TIMESTAMP_STRUCT timestamp {};
    SQLLEN indicator = 0;
    CellKind kind = CellKind::Text;
};

// DATE, TIME or TIMESTAMP for a Date value: the target column's type when known, else a
// value without a time is a date, one without a date a time of day.
CellKind dateKindFor(const Variant& v, int sqlType)
{
    const CellKind target = cellKindOf(sqlType);
    if (target == CellKind::Date || target == CellKind::Time || target == CellKind::Timestamp)
        return target;
    const double ole = v.rawDouble();
    const double whole = std::trunc(ole);
    if (ole == whole)
        return CellKind::Date;
    return whole == 0 ? CellKind::Time : CellKind::Timestamp;
}

void fillDate(BoundParam& b, const Variant& v)
{
    int year, month, day, hour, minute, second, msec;
    decodeDate(v.rawDouble(), year, month, day);
    decodeTime(v.rawDouble(), hour, minute, second, msec);
    b.date = { SQLSMALLINT(year), SQLUSMALLINT(month), SQLUSMALLINT(day) };
    b.time = { SQLUSMALLINT(hour), SQLUSMALLINT(minute), SQLUSMALLINT(second) };
    b.timestamp = { SQLSMALLINT(year), SQLUSMALLINT(month), SQLUSMALLINT(day), SQLUSMALLINT(hour),
                    SQLUSMALLINT(minute), SQLUSMALLINT(second), SQLUINTEGER(msec) * 1000000u };
}

} // namespace

// One column's way of being read: its kind, and where its bound value lands (offset < 0:
// read with SQLGetData after each fetch).
struct OdbcStatement::Reader {
    CellKind kind = CellKind::Text;
    qptrdiff offset = -1;
    SQLLEN size = 0;
    SQLLEN indicator = 0;
};

OdbcStatement::OdbcStatement(OdbcConnection& connection) : m_connection(connection)
{
    if (!connection.isOpen())
        throw OdbcError(QStringLiteral("08003"), QStringLiteral("Connection not open"));
    SQLHSTMT st = SQL_NULL_HSTMT;
    check(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &st), SQL_HANDLE_DBC, connection.handle(), "SQLAllocHandle");
    m_stmt = st;
}

OdbcStatement::~OdbcStatement()
{
    if (m_stmt)
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
}

void OdbcStatement::readColumns()
{
    m_columns.clear();
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(m_stmt, &count), SQL_HANDLE_STMT, m_stmt, "SQLNumResultCols");
    for (SQLSMALLINT i = 1; i <= count; ++i) {
        SQLCHAR name[256];
        SQLSMALLINT nameLen = 0, type = 0, decimals = 0, nullable = 0;
        SQLULEN size = 0;
        check(SQLDescribeCol(m_stmt, SQLUSMALLINT(i), name, sizeof name, &nameLen, &type, &size, &decimals, &nullable),
              SQL_HANDLE_STMT, m_stmt, "SQLDescribeCol");
        OdbcColumn column { odbcText(name), type, qint64(size), decimals, nullable != SQL_NO_NULLS, {}, {} };
        // Not every driver knows these; without them the column is not written back.
        const auto attribute = [&](SQLUSMALLINT field) {
            SQLCHAR text[256] = {};
            SQLSMALLINT len = 0;
            if (!SQL_SUCCEEDED(SQLColAttribute(m_stmt, SQLUSMALLINT(i), field, text, sizeof text, &len, nullptr)))
                return QString();
            return odbcText(text, std::clamp<qsizetype>(len, 0, qsizetype(sizeof text) - 1));
        };
        column.baseTable = attribute(SQL_DESC_BASE_TABLE_NAME);
        column.baseColumn = attribute(SQL_DESC_BASE_COLUMN_NAME);
        m_columns.push_back(std::move(column));
    }
    bindColumns();
}

// Columns are bound where the driver allows reading the others with SQLGetData meanwhile:
// a fetch then fills them in one call instead of one call per value. Text is bound only
// when a value longer than its column says (some databases keep no length) can still be
// read whole from the bound column.
void OdbcStatement::bindColumns()
{
    SQLFreeStmt(m_stmt, SQL_UNBIND);
    m_readers.assign(m_columns.size(), Reader());
    m_rowBuffer.clear();
    const unsigned extensions = m_connection.getDataExtensions();
    const bool getDataOfBound = extensions & SQL_GD_BOUND;
    size_t room = 0;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        Reader& r = m_readers[c];
        r.kind = cellKindOf(m_columns[c].sqlType);
        // Dates and booleans are read value by value: one the driver cannot convert (text in
        // a DATE column of a database without types) is then kept as text, where a bound
        // one would fail the whole fetch.
        if (r.kind == CellKind::Bit || r.kind == CellKind::Date || r.kind == CellKind::Time || r.kind == CellKind::Timestamp)
            continue;
        const int type = m_columns[c].sqlType;
        const bool shortText = (type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_WCHAR || type == SQL_WVARCHAR)
                               && m_columns[c].size > 0 && m_columns[c].size <= kBoundTextChars;
        if (r.kind == CellKind::Text && !(shortText && getDataOfBound))
            continue;
        // UTF-8 takes up to four bytes a character, and the terminator one more.
        r.size = r.kind == CellKind::Text ? SQLLEN(m_columns[c].size * 4 + 1) : SQLLEN(fixedSizeOf(r.kind));
        r.offset = qptrdiff((room + 7) & ~size_t(7));
        room = size_t(r.offset) + size_t(r.size);
    }
    // Without SQL_GD_ANY_COLUMN the unbound columns must all come after the bound ones.
    if (!(extensions & SQL_GD_ANY_COLUMN)) {
        bool unboundSeen = false;
        for (const Reader& r : m_readers) {
            if (r.offset < 0)
                unboundSeen = true;
            else if (unboundSeen) {
                for (Reader& each : m_readers)
                    each.offset = -1;
                return;
            }
        }
    }
    m_rowBuffer.assign(room, 0);
    for (size_t c = 0; c < m_readers.size(); ++c) {
        Reader& r = m_readers[c];
        if (r.offset < 0)
            continue;
        if (!SQL_SUCCEEDED(SQLBindCol(m_stmt, SQLUSMALLINT(c + 1), cTypeOf(r.kind), m_rowBuffer.data() + r.offset, r.size, &r.indicator))) {
            // A driver that refuses a binding is read value by value.
            SQLFreeStmt(m_stmt, SQL_UNBIND);
            for (Reader& each : m_readers)
                each.offset = -1;
            return;
        }
    }
}

bool OdbcStatement::execute(const QString& sql, std::vector<OdbcParam>& params)
{
    const QByteArray text = sql.toUtf8();
    check(SQLPrepare(m_stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.constData())), SQLINTEGER(text.size())),
          SQL_HANDLE_STMT, m_stmt, "SQLPrepare");
    // Numbers, booleans and dates go as ODBC types, everything else as text, each in a buffer
    // of its own. Output parameters get room for their answer.
    std::vector<BoundParam> bound(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        OdbcParam& p = params[i];
        BoundParam& b = bound[i];
        SQLSMALLINT io = SQL_PARAM_INPUT;
        if (p.direction == ParamDirection::Output || p.direction == ParamDirection::ReturnValue)
            io = SQL_PARAM_OUTPUT;
        else if (p.direction == ParamDirection::InputOutput)
            io = SQL_PARAM_INPUT_OUTPUT;
        const Variant& v = p.value;
        const bool isNull = v.isEmpty() || v.isNull();
        const SQLUSMALLINT number = SQLUSMALLINT(i + 1);
        SQLRETURN rc;
        if (!isNull && (v.kind() == Variant::Kind::Integer || v.kind() == Variant::Kind::Int64)) {
            b.kind = CellKind::BigInt;
            b.whole = v.toInt64();
            rc = SQLBindParameter(m_stmt, number, io, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.whole, 0, &b.indicator);
        } else if (!isNull && v.kind() == Variant::Kind::Boolean) {
            // True is 1 in a BIT column, not the -1 of a Boolean turned into a number.
            b.kind = CellKind::Bit;
            b.bit = v.rawBool() ? 1 : 0;
            rc = SQLBindParameter(m_stmt, number, io, SQL_C_BIT, SQL_BIT, 1, 0, &b.bit, 0, &b.indicator);
        } else if (!isNull && (v.kind() == Variant::Kind::Double || v.kind() == Variant::Kind::Currency)) {
            b.kind = CellKind::Real;
            b.real = v.toDouble();
            rc = SQLBindParameter(m_stmt, number, io, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.real, 0, &b.indicator);
        } else if (!isNull && v.kind() == Variant::Kind::Date) {
            b.kind = dateKindFor(v, p.sqlType);
            fillDate(b, v);
            if (b.kind == CellKind::Date)
                rc = SQLBindParameter(m_stmt, number, io, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &b.date, 0, &b.indicator);
            else if (b.kind == CellKind::Time)
                rc = SQLBindParameter(m_stmt, number, io, SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, 0, &b.time, 0, &b.indicator);
            else
                rc = SQLBindParameter(m_stmt, number, io, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &b.timestamp, 0, &b.indicator);
        } else {
            if (!isNull)
                b.bytes = v.toString().toStdString();
            const size_t room = std::max<size_t>(b.bytes.size() + 1, io == SQL_PARAM_INPUT ? 1 : 4000);
            b.bytes.resize(room, '\0');
            b.indicator = isNull ? SQL_NULL_DATA : SQL_NTS;
            rc = SQLBindParameter(m_stmt, number, io, SQL_C_CHAR, SQL_VARCHAR, SQLULEN(room), 0, b.bytes.data(), SQLLEN(room), &b.indicator);
        }
        check(rc, SQL_HANDLE_STMT, m_stmt, "SQLBindParameter");
    }
    const SQLRETURN rc = SQLExecute(m_stmt);
    check(rc, SQL_HANDLE_STMT, m_stmt, "SQLExecute");
    readColumns();
    m_rowsAffected = -1;
    SQLLEN count = -1;
    if (SQL_SUCCEEDED(SQLRowCount(m_stmt, &count)))
        m_rowsAffected = qint64(count);
    bool outputs = false;
    for (const OdbcParam& p : params)
        outputs = outputs || p.direction != ParamDirection::Input;
    if (m_columns.empty() && outputs)
        SQLMoreResults(m_stmt); // output parameters arrive once the results are done
    for (size_t i = 0; i < params.size(); ++i) {
        OdbcParam& p = params[i];
        if (p.direction == ParamDirection::Input)
            continue;
        BoundParam& b = bound[i];
        if (b.indicator == SQL_NULL_DATA) {
            p.value = Variant::null();
            continue;
        }
        switch (b.kind) {
        case CellKind::Integer:
        case CellKind::BigInt: p.value = Variant(int64_t(b.whole)); break;
        case CellKind::Real: p.value = Variant(b.real); break;
        case CellKind::Bit: p.value = Variant(b.bit != 0); break;
        case CellKind::Date: p.value = valueOf(b.kind, reinterpret_cast<const unsigned char*>(&b.date)); break;
        case CellKind::Time: p.value = valueOf(b.kind, reinterpret_cast<const unsigned char*>(&b.time)); break;
        case CellKind::Timestamp: p.value = valueOf(b.kind, reinterpret_cast<const unsigned char*>(&b.timestamp)); break;
        case CellKind::Text: p.value = Variant(QString::fromUtf8(b.bytes.c_str())); break;
        }
    }
    return !m_columns.empty();
}

// A value read with SQLGetData: fixed-size kinds in one call, text in pieces.
Variant OdbcStatement::getData(size_t c)
{
    const SQLUSMALLINT col = SQLUSMALLINT(c + 1);
    const CellKind kind = m_readers[c].kind;
    SQLLEN ind = 0;
    if (kind != CellKind::Text) {
        alignas(8) unsigned char value[sizeof(SQL_TIMESTAMP_STRUCT)] = {};
        const SQLRETURN r = SQLGetData(m_stmt, col, cTypeOf(kind), value, sizeof value, &ind);
        // A value the driver cannot convert (text in a DATE column of a database without
        // types) is kept as the text it is.
        if (r == SQL_ERROR && kind != CellKind::Integer && kind != CellKind::BigInt && kind != CellKind::Real) {
            m_readers[c].kind = CellKind::Text;
            Variant text = getData(c);
            m_readers[c].kind = kind;
            return text;
        }
        check(r, SQL_HANDLE_STMT, m_stmt, "SQLGetData");
        const bool dateKind = kind == CellKind::Date || kind == CellKind::Time || kind == CellKind::Timestamp;
        if (ind == SQL_NULL_DATA && dateKind) {
            // Some drivers answer NULL for a date they cannot read; what is there is kept.
            m_readers[c].kind = CellKind::Text;
            Variant text = getData(c);
            m_readers[c].kind = kind;
            return text;
        }
        if (ind == SQL_NULL_DATA)
            return Variant::null();
        return valueOf(kind, value);
    }
    // Text in pieces: a long value comes in several calls.
    std::string value;
    char buf[4096];
    for (;;) {
        const SQLRETURN r = SQLGetData(m_stmt, col, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (r == SQL_NO_DATA)
            break;
        check(r, SQL_HANDLE_STMT, m_stmt, "SQLGetData");
        if (ind == SQL_NULL_DATA)
            break;
        const size_t got = (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof buf)) ? sizeof buf - 1 : size_t(ind);
        value.append(buf, got);
        if (r == SQL_SUCCESS)
            break;
    }
    if (ind == SQL_NULL_DATA)
        return Variant::null();
    return Variant(QString::fromUtf8(value.data(), qsizetype(value.size())));
}

Variant OdbcStatement::boundValue(size_t c)
{
    const Reader& r = m_readers[c];
    if (r.indicator == SQL_NULL_DATA)
        return Variant::null();
    const unsigned char* data = m_rowBuffer.data() + r.offset;
    if (r.kind != CellKind::Text)
        return valueOf(r.kind, data);
    // Longer than the buffer (a database that keeps no lengths): read whole once more.
    if (r.indicator == SQL_NO_TOTAL || r.indicator >= r.size)
        return getData(c);
    return Variant(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(r.indicator)));
}

bool OdbcStatement::fetch(std::vector<Variant>& row)
{
    const SQLRETURN rc = SQLFetch(m_stmt);
    if (rc == SQL_NO_DATA)
        return false;
    check(rc, SQL_HANDLE_STMT, m_stmt, "SQLFetch");
    row.resize(m_columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c)
        row[c] = m_readers[c].offset >= 0 ? boundValue(c) : getData(c);
    return true;
}

void OdbcStatement::tables()
{
    check(SQLTables(m_stmt, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>("TABLE")), SQL_NTS),
          SQL_HANDLE_STMT, m_stmt, "SQLTables");
    readColumns();
}

void OdbcStatement::primaryKeys(const QString& table)
{
    const QByteArray name = table.toUtf8();
    check(SQLPrimaryKeys(m_stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.constData())), SQLSMALLINT(name.size())),
          SQL_HANDLE_STMT, m_stmt, "SQLPrimaryKeys");
    readColumns();
}

void OdbcStatement::procedures()
{
    check(SQLProcedures(m_stmt, nullptr, 0, nullptr, 0, nullptr, 0), SQL_HANDLE_STMT, m_stmt, "SQLProcedures");
    readColumns();
}

} // namespace vmo::ado
