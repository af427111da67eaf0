/*
 * Turns a data set's columns and rows into compact JSON and back. Writing reduces the ODBC column
 * types to seven names, and reading maps each name to one representative type, so a column may
 * come back wider than it was. Cell values follow the column type, with special handling for
 * nulls, large integers and dates. The reader checks header, fields and then rows, and throws
 * DataSetFileError at the first problem, so a caller never receives a partly read file.
 */
#include "packages/ado/dataset_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sql.h>
#include <sqlext.h>

namespace vmo::ado {

namespace {

const char* const kDataSetFormat = "velmora-ado-dataset";

// Several ODBC types share a name, so the exact type is not kept: SQL_SMALLINT is written as
// "integer" and read back as SQL_BIGINT, and SQL_DECIMAL returns as SQL_DOUBLE. Dates and times
// are matched under both their ODBC 2 and ODBC 3 codes.
QString adoTypeName(int sqlType)
{
    switch (sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
        return QStringLiteral("integer");
    case SQL_BIT:
        return QStringLiteral("boolean");
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return QStringLiteral("date");
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return QStringLiteral("time");
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return QStringLiteral("datetime");
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return QStringLiteral("float");
    // Types not listed above are carried as text.
    default:
        return QStringLiteral("string");
    }
}

// The inverse for the reader, which picks the widest type of each numeric group. 0 means an
// unknown name and is none of the codes returned here.
int adoSqlType(const QString& name)
{
    if (name == QLatin1String("integer"))
        return SQL_BIGINT;
    if (name == QLatin1String("float"))
        return SQL_DOUBLE;
    if (name == QLatin1String("string"))
        return SQL_VARCHAR;
    if (name == QLatin1String("boolean"))
        return SQL_BIT;
    if (name == QLatin1String("date"))
        return SQL_TYPE_DATE;
    if (name == QLatin1String("time"))
        return SQL_TYPE_TIME;
    if (name == QLatin1String("datetime"))
        return SQL_TYPE_TIMESTAMP;
    return 0;
}

// Dates as ISO 8601 text: the date, the time of day, or both.
const char* isoFormat(int sqlType)
{
    switch (sqlType) {
    case SQL_TYPE_DATE:
        return "yyyy-MM-dd";
    case SQL_TYPE_TIME:
        return "HH:mm:ss.zzz";
    default:
        return "yyyy-MM-ddTHH:mm:ss.zzz";
    }
}

// Knows only the ODBC 3 codes, which is enough because callers pass types that went through
// adoSqlType.
bool isDateType(int sqlType) { return sqlType == SQL_TYPE_DATE || sqlType == SQL_TYPE_TIME || sqlType == SQL_TYPE_TIMESTAMP; }

QJsonValue dateToJson(const Variant& v, int sqlType)
{
    if (v.kind() != Variant::Kind::Date)
        return v.toString(); // a value the driver gave as text stays text
    int year, month, day, hour, minute, second, msec;
    decodeDate(v.rawDouble(), year, month, day);
    decodeTime(v.rawDouble(), hour, minute, second, msec);
    const QDateTime dt(QDate(year, month, day), QTime(hour, minute, second, msec));
    // Parts that form no valid date and time fall back to the value's own text.
    return dt.isValid() ? dt.toString(QString::fromLatin1(isoFormat(sqlType))) : v.toString();
}

Variant dateFromJson(const QString& text, int sqlType)
{
    // A bare time is paired with 1899-12-30, day zero of OLE dates, only to make a valid
    // QDateTime; a bare date gets midnight.
    const QDateTime dt = sqlType == SQL_TYPE_DATE   ? QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0))
                         : sqlType == SQL_TYPE_TIME ? QDateTime(QDate(1899, 12, 30), QTime::fromString(text, Qt::ISODateWithMs))
                                                    : QDateTime::fromString(text, Qt::ISODateWithMs);
    // Text that does not parse is kept as text, matching dateToJson, which writes a driver's text
    // values unchanged.
    if (!dt.isValid())
        return Variant(text);
    try {
        const double date = sqlType == SQL_TYPE_TIME ? 0.0 : encodeDate(dt.date().year(), dt.date().month(), dt.date().day());
        const QTime t = dt.time();
        const double time = encodeTime(t.hour(), t.minute(), t.second(), t.msec());
        // Before day zero the time fraction counts away from zero: 1899-12-28 at 06:00 is day -2
        // with 0.25 of a day, stored as -2.25. Adding would give -1.75, which is another day.
        return Variant::fromDate(date >= 0 ? date + time : date - time);
    } catch (const VariantError&) {
        // A date outside the range the encoder accepts also stays as text.
        return Variant(text);
    }
}

} // namespace

// Each cell takes its type from the column at the same index, so a row must not have more values
// than there are columns.
QByteArray writeDataSetFile(const std::vector<OdbcColumn>& columns, const std::vector<std::vector<Variant>>& rows_)
{
    QJsonArray fields;
    for (const OdbcColumn& c : columns)
        fields.append(QJsonObject{ { QStringLiteral("name"), c.name }, { QStringLiteral("type"), adoTypeName(c.sqlType) } });
    QJsonArray rows;
    for (const auto& row : rows_) {
        QJsonArray r;
        for (size_t i = 0; i < row.size(); ++i) {
            const Variant& v = row[i];
            const QString type = adoTypeName(columns[i].sqlType);
            // Empty and Null are both written as null and both come back as Null.
            if (v.isEmptyOrNull())
                r.append(QJsonValue::Null);
            else if (type == QLatin1String("integer")) {
                // A JSON number holds integers exactly up to 2^53; larger ones go as text.
                const int64_t n = v.toInt64();
                const int64_t exact = int64_t(1) << 53;
                // 9007199254740991 is written as a number, but 9007199254740992 already as text:
                // from there on neighbouring integers can share one double.
                r.append(n > -exact && n < exact ? QJsonValue(double(n)) : QJsonValue(QString::number(n)));
            } else if (type == QLatin1String("float"))
                r.append(v.toDouble());
            else if (type == QLatin1String("boolean"))
                r.append(v.toBool());
            else if (isDateType(adoSqlType(type)))
                r.append(dateToJson(v, adoSqlType(type)));
            else
                r.append(v.toString());
        }
        rows.append(r);
    }
    // readDataSetFile checks format and version first, so a change of layout has to be made on
    // both sides.
    const QJsonObject doc{ { QStringLiteral("format"), QString::fromLatin1(kDataSetFormat) },
                           { QStringLiteral("version"), 1 },
                           { QStringLiteral("fields"), fields },
                           { QStringLiteral("rows"), rows } };
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

DataSetFile readDataSetFile(const QByteArray& bytes)
{
    // Always throws, and the checks below rely on that: none of them returns after calling it.
    auto bad = [](const QString& why) { throw DataSetFileError(why); };
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        bad(err.errorString());
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != QLatin1String(kDataSetFormat))
        bad(QStringLiteral("unknown format"));
    if (o.value(QStringLiteral("version")).toInt() != 1)
        bad(QStringLiteral("unknown version"));
    DataSetFile out;
    // A missing or mistyped "fields" entry reads as an empty array and is then refused as having
    // no fields.
    for (const QJsonValue& fv : o.value(QStringLiteral("fields")).toArray()) {
        const QJsonObject fo = fv.toObject();
        const int type = adoSqlType(fo.value(QStringLiteral("type")).toString());
        const QString name = fo.value(QStringLiteral("name")).toString();
        if (!type || name.isEmpty())
            bad(QStringLiteral("a field without a name or with an unknown type"));
        // The file holds just name and type; the remaining column members get fixed values.
        out.columns.push_back({ name, type, 0, 0, true, {}, {} });
    }
    if (out.columns.empty())
        bad(QStringLiteral("no fields"));
    for (const QJsonValue& rv : o.value(QStringLiteral("rows")).toArray()) {
        const QJsonArray r = rv.toArray();
        // A row that is not an array reads as empty and fails here too, since at least one column
        // is certain by now.
        if (r.size() != qsizetype(out.columns.size()))
            bad(QStringLiteral("a row of %1 values for %2 fields").arg(r.size()).arg(out.columns.size()));
        std::vector<Variant> row;
        row.reserve(out.columns.size());
        for (qsizetype i = 0; i < r.size(); ++i) {
            const QJsonValue v = r[i];
            const int type = out.columns[size_t(i)].sqlType;
            if (v.isNull())
                row.push_back(Variant::null());
            else if (type == SQL_BIGINT && v.isString()) {
                // Integers beyond 2^53 are written as text; text that is no 64-bit integer would load as 0.
                bool ok = false;
                // Parsed straight to 64 bits, so "9007199254740993" keeps its last digit, which a
                // double would lose.
                const qlonglong n = v.toString().toLongLong(&ok);
                if (!ok)
                    bad(QStringLiteral("not an integer: %1").arg(v.toString().left(40)));
                row.push_back(Variant(int64_t(n)));
            } else if (type == SQL_BIGINT) {
                // Beyond 64 bits a number has no integer value: the file is refused.
                const double d = v.toDouble();
                // The lower bound, -2^63, is a valid int64_t; the upper, 2^63, is one too many and
                // is excluded. Converting a double outside this range would be undefined. Written
                // as a negation so that NaN fails as well.
                if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
                    bad(QStringLiteral("an integer out of range: %1").arg(d));
                // A fraction is cut off: 2.9 loads as 2.
                row.push_back(Variant(int64_t(d)));
            } else if (type == SQL_DOUBLE)
                row.push_back(Variant(v.toDouble()));
            else if (type == SQL_BIT)
                row.push_back(Variant(v.isBool() ? v.toBool() : v.toDouble() != 0));
            else if (isDateType(type))
                row.push_back(dateFromJson(v.toString(), type));
            else
                row.push_back(Variant(v.toString()));
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

} // namespace vmo::ado
