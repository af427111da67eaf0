#pragma once
// Named parameters in SQL text: ":Name" markers (outside quotes, quoted identifiers and
// comments; "::" is no marker) become "?" for the driver, in order, so values are always
// bound and never spliced into the text.

#include <QString>
#include <QStringList>

namespace vmo::ado {

struct ParsedSql {
    QString text;       // with "?" in place of each marker
    QStringList names;  // the marker names in order (a name may repeat)
};

ParsedSql parseSqlParameters(const QString& sql);

// A table name as an SQL identifier in double quotes (inner quotes doubled).
QString quoteIdentifier(const QString& name);

} // namespace vmo::ado
