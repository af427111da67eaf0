#pragma once
// The statements that write one row of a data set back to its table. Values and the row's
// old values are bound parameters, never spliced into the text. A row is found by its
// primary key when the data set has every key column, else by all its original values.

#include "packages/ado/odbc.h"

#include <vector>

namespace vmo::ado {

struct RowTarget {
    QString table;
    // The table's column behind each column of the data set; empty where none (an
    // expression): such columns are neither written nor used to find the row.
    QStringList columns;
    // The ODBC type of each column (0 where unknown): dates are bound as their column's type.
    std::vector<int> types;
    // The data set's columns that make the primary key; empty: find by all original values.
    std::vector<int> keyColumns;
};

struct RowStatement {
    QString sql; // empty when there is nothing to write
    std::vector<OdbcParam> params;
};

// Only the columns whose value changed are set.
RowStatement updateStatement(const RowTarget& target, const std::vector<Variant>& original, const std::vector<Variant>& current);
// Columns never assigned (Empty) are left to the table's defaults.
RowStatement insertStatement(const RowTarget& target, const std::vector<Variant>& row);
RowStatement deleteStatement(const RowTarget& target, const std::vector<Variant>& original);

// Whether two field values are the same for writing back (Null and Empty are alike).
bool sameFieldValue(const Variant& a, const Variant& b);

} // namespace vmo::ado
