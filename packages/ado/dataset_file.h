#pragma once
// The file a data set saves to and loads from: JSON,
//   {"format": "velmora-ado-dataset", "version": 1,
//    "fields": [{"name": "ID", "type": "integer"}, ...],
//    "rows": [[1, "text", null], ...]}
// Types: integer, float, string, boolean, date, time, datetime. Integers beyond 2^53 are
// written as strings of digits; dates as ISO 8601 text ("2026-01-02", "13:45:06.000",
// "2026-01-02T13:45:06.000").

#include "packages/ado/odbc.h"

#include <QByteArray>

#include <stdexcept>
#include <vector>

namespace vmo::ado {

struct DataSetFileError : std::runtime_error {
    explicit DataSetFileError(const QString& why) : std::runtime_error(why.toStdString()), text(why) { }
    QString text;
};

struct DataSetFile {
    std::vector<OdbcColumn> columns;
    std::vector<std::vector<Variant>> rows;
};

QByteArray writeDataSetFile(const std::vector<OdbcColumn>& columns, const std::vector<std::vector<Variant>>& rows);
// Raises DataSetFileError on anything that is not such a file.
DataSetFile readDataSetFile(const QByteArray& bytes);

} // namespace vmo::ado
