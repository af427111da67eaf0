#pragma once
// A select statement read as an ordered list of rows, so that rows far down the list can be
// found and counted on the server instead of fetched one by one: one table, an ORDER BY of its
// columns, nothing that cuts or merges rows. Conditions on the sort key columns are added to
// the statement's own WHERE (which is kept whole, in parentheses); its select list and its
// ORDER BY stay as they are, and every value goes as a parameter.

#include "platform/db/client/column.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vmo::db {

struct OrderKey {
    int column = 0; // the output column (0-based)
    bool descending = false;
    bool nullsLast = false; // where NULLs stand (the server's default: first ascending, last descending)
    bool nullsWritten = false; // the statement said so itself
};

class OrderedSelect {
public:
    // The shape of `sql` with its output columns as the server describes them; nothing when
    // the statement is of another shape (several tables, UNION, FIRST, GROUP BY, an order
    // by expressions, ...).
    static std::optional<OrderedSelect> analyse(
        const QString& sql, const std::vector<client::Column>& columns);

    // The one table the rows come from, as stored (upper case unless it was quoted), and the
    // name its columns go by in the statement (its alias, else the table).
    const QString& table() const { return m_table; }
    const QString& tableAlias() const { return m_alias; }
    const std::vector<OrderKey>& keys() const { return m_keys; }
    // Parameter markers of the statement, and those in its select list (counting statements
    // leave the select list out).
    int markers() const { return m_markers; }
    int selectListMarkers() const { return m_selectListMarkers; }

    // The rows of the statement meeting `condition` as well (over column() names; empty for
    // all), in its order; the first `first` of them after skipping `skip` when first >= 0.
    QString rowsSql(const QString& condition, int first = -1, int skip = 0) const;
    // The count of those rows; of at most `cap` of them when cap > 0 (the server stops there).
    QString countSql(const QString& condition, int cap = -1) const;
    // An output column of the table in the conditions (the sort keys always are); empty for
    // an expression.
    QString column(int index) const;

    // Conditions relative to a row, given by its values of the sort key columns (in key
    // order): rows placed after it, before it, and it itself. Values are appended to params
    // in the order of the markers in the text.
    QString afterRow(const std::vector<client::Cell>& key, std::vector<client::Cell>& params) const;
    QString beforeRow(const std::vector<client::Cell>& key, std::vector<client::Cell>& params) const;
    QString sameRow(const std::vector<client::Cell>& key, std::vector<client::Cell>& params) const;

private:
    QString placed(const std::vector<client::Cell>& key, std::vector<client::Cell>& params, bool after) const;
    QString where(const QString& condition) const;

    QString m_selectList; // from after SELECT to the end of the table reference
    QString m_from; // FROM and the table reference
    QString m_where; // the statement's own condition (empty when it has none)
    QString m_orderBy; // ORDER BY to the end
    QString m_table;
    QString m_alias;
    std::vector<OrderKey> m_keys;
    QStringList m_columns; // the table column behind each output column, as SQL
    int m_markers = 0;
    int m_selectListMarkers = 0;
};

} // namespace vmo::db
