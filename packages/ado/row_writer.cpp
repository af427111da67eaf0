/*
 * Turns one edited row of a data set into an UPDATE, INSERT or DELETE text with "?" marks and a
 * matching parameter list. A value's position in the row also picks its column name and type in
 * RowTarget. The update and the delete share one WHERE builder, which appends to the caller's
 * parameter list, so text and parameters must grow in the same order. Nothing is executed here.
 */
#include "packages/ado/row_writer.h"

#include "packages/ado/sql_params.h"

namespace vmo::ado {

namespace {

bool writable(const RowTarget& t, size_t column) { return column < size_t(t.columns.size()) && !t.columns[qsizetype(column)].isEmpty(); }

// A types list shorter than the columns gives 0, the mark for an unknown type, for the rest.
OdbcParam valueParam(const RowTarget& t, size_t column, const Variant& value)
{
    return { t.columns[qsizetype(column)], value, ParamDirection::Input, column < t.types.size() ? t.types[column] : 0 };
}

// "WHERE a = ? AND b IS NULL" over the key columns, or over every writable column.
QString whereClause(const RowTarget& t, const std::vector<Variant>& original, std::vector<OdbcParam>& params)
{
    std::vector<int> by = t.keyColumns;
    if (by.empty())
        for (size_t i = 0; i < original.size(); ++i)
            if (writable(t, i))
                by.push_back(int(i));
    QStringList terms;
    for (const int i : by) {
        if (!writable(t, size_t(i)) || size_t(i) >= original.size())
            continue;
        const QString column = quoteIdentifier(t.columns[i]);
        // In SQL "= NULL" matches no row, so a missing value needs IS NULL and takes no parameter.
        if (original[size_t(i)].isEmptyOrNull()) {
            terms << column + QStringLiteral(" IS NULL");
        } else {
            terms << column + QStringLiteral(" = ?");
            params.push_back(valueParam(t, size_t(i), original[size_t(i)]));
        }
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

} // namespace

bool sameFieldValue(const Variant& a, const Variant& b)
{
    const bool an = a.isEmptyOrNull(), bn = b.isEmptyOrNull();
    if (an || bn)
        return an == bn;
    // This comes before the kind check so that an integer 5 and a float 5.0 count as unchanged.
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() == b.toDouble();
    if (a.kind() != b.kind())
        return false;
    return a.toString() == b.toString();
}

RowStatement updateStatement(const RowTarget& t, const std::vector<Variant>& original, const std::vector<Variant>& current)
{
    RowStatement out;
    QStringList sets;
    for (size_t i = 0; i < current.size() && i < original.size(); ++i) {
        if (!writable(t, i) || sameFieldValue(original[i], current[i]))
            continue;
        sets << quoteIdentifier(t.columns[qsizetype(i)]) + QStringLiteral(" = ?");
        out.params.push_back(valueParam(t, i, current[i].isEmpty() ? Variant::null() : current[i]));
    }
    if (sets.isEmpty()) {
        out.params.clear();
        return out;
    }
    // The SET marks come first in the text, so their parameters must be in the list before
    // whereClause adds its own. Renaming nut to bolt at key id 2 gives SET "name" = ? WHERE "id" =
    // ? with bolt, then 2.
    const QString where = whereClause(t, original, out.params);
    out.sql = QStringLiteral("UPDATE %1 SET %2%3").arg(quoteIdentifier(t.table), sets.join(QStringLiteral(", ")), where);
    return out;
}

RowStatement insertStatement(const RowTarget& t, const std::vector<Variant>& row)
{
    RowStatement out;
    QStringList names, marks;
    for (size_t i = 0; i < row.size(); ++i) {
        if (!writable(t, i) || row[i].isEmpty())
            continue;
        names << quoteIdentifier(t.columns[qsizetype(i)]);
        marks << QStringLiteral("?");
        out.params.push_back(valueParam(t, i, row[i]));
    }
    out.sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(t.table))
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(quoteIdentifier(t.table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    return out;
}

RowStatement deleteStatement(const RowTarget& t, const std::vector<Variant>& original)
{
    RowStatement out;
    const QString where = whereClause(t, original, out.params);
    // A DELETE without a WHERE would empty the table, so no condition means no statement.
    if (!where.isEmpty())
        out.sql = QStringLiteral("DELETE FROM %1%2").arg(quoteIdentifier(t.table), where);
    return out;
}

} // namespace vmo::ado
